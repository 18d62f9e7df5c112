/*
 * Tests the text form of HintStyle. Encode(k) writes style k as nine semicolon-separated fields
 * (font name, alignment, size, colour, background and four flags), and Decode(k, text) reads them
 * back into slot k. The checks cover the default encodings, a round trip for every slot, and how
 * Decode handles short, malformed or empty text.
 */
#include "hint_style.h"

#include <gtest/gtest.h>

using namespace quellin;

TEST(HintStyle, DefaultsAndTheirTextForm)
{
    const HintStyle hs;
    // The slots start with different defaults, here in the fifth field and the four flags.
    EXPECT_EQ(hs.Encode(0), "Arial;Left;10;0;16777215;false;false;true;true");
    EXPECT_EQ(hs.Encode(1), "Arial;Left;10;0;65535;true;false;false;false");
    EXPECT_EQ(hs.Encode(3), "Arial;Left;10;0;255;false;true;true;true");
    EXPECT_EQ(hs.Encode(5), "Arial;Left;10;0;16711680;false;false;true;true");
    EXPECT_EQ(hs.Encode(8), hs.Encode(0));
}

TEST(HintStyle, EveryStyleSurvivesItsTextForm)
{
    HintStyle edited;
    edited[2] = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Justify"), 14, 0x102030, 0x405060, true, true, false, false};
    for (int k = 0; k < HintStyle::kCount; ++k) {
        HintStyle back;
        // Each slot is decoded into a fresh HintStyle, so a round trip that relied on the defaults
        // would fail for the edited slot 2.
        back.Decode(k, edited.Encode(k));
        EXPECT_EQ(back[k], edited[k]) << k;
    }
}

TEST(HintStyle, DecodingIsForgiving)
{
    HintStyle hs;
    // Fields missing from the end become empty, zero or false.
    hs.Decode(4, QStringLiteral("Times;Center;12;255"));
    EXPECT_EQ(hs[4], (HintStyleRecord{QStringLiteral("Times"), QStringLiteral("Center"), 12, 255, 0, false, false, false, false}));

    // Numbers that don't parse, including big, 1.5 and an empty field, become 0. A flag is true
    // only for exactly lowercase true, so True, TRUE and a value with a trailing space all read
    // false.
    hs.Decode(4, QStringLiteral("Arial;left;big;;1.5;True;TRUE;true ;true"));
    EXPECT_EQ(hs[4].align, "left"); // kept as read
    EXPECT_EQ(hs[4].size, 0);
    EXPECT_EQ(hs[4].colour, 0);
    EXPECT_EQ(hs[4].background, 0);
    EXPECT_FALSE(hs[4].bold);
    EXPECT_FALSE(hs[4].italic);
    EXPECT_FALSE(hs[4].rounded);
    EXPECT_TRUE(hs[4].shadow);

    hs.Decode(4, QString());
    EXPECT_EQ(hs[4], (HintStyleRecord{QString(), QString(), 0, 0, 0, false, false, false, false}));

    // A ";" inside a font name moves every later field along.
    HintStyle semi;
    semi[0].fontName = QStringLiteral("A;B");
    HintStyle back;
    back.Decode(0, semi.Encode(0));
    EXPECT_EQ(back[0].fontName, "A");
    EXPECT_EQ(back[0].align, "B");
}
