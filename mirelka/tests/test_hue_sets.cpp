// Hue sets and palettes: the gradient, the tone list, the box test, recolouring and the
// distance walk; and the per-dab tone tables held to the tone-by-tone test.

#include "hue_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using mirelka::HueSet;
using mirelka::MYPALETTE;
using mirelka::RCOLORS;
using mirelka::Rgb;
using mirelka::ToneTables;

namespace {

// The casts keep only the low byte, so callers pass values already in 0 to 255. The tone-table
// test clamps before it calls this.
Rgb rgb(int r, int g, int b)
{
    return {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
            static_cast<unsigned char>(b)};
}

} // namespace

// A new palette maps each of its 256 levels to the grey of that level, with anchor 9 in use and
// anchor 4 not.
TEST(MirelkaPalette, FreshPaletteIsAGreyRamp)
{
    MYPALETTE p;
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(p.table[i], rgb(i, i, i)) << i;
    EXPECT_FALSE(p.used[4]);
    EXPECT_TRUE(p.used[9]);
}

// Anchor k sits at level k * 255 / 9, truncated (4 -> 113, 1 -> 28, 5 -> 141). Anchors 0 and 9
// hold levels 0 and 255. Between two anchors each channel runs from one anchor's value to the
// next. For example, 200 * 56 / 113 = 99.1 gives 99 at level 56. Above anchor 4 the run climbs to
// the default white at 255.
TEST(MirelkaPalette, GradientThroughAnchors)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, Rgb>> anchors;
        std::vector<std::pair<int, Rgb>> expected; // level, colour
    };
    const std::vector<Case> cases = {
        {"red top", {{9, rgb(255, 0, 0)}}, {{0, rgb(0, 0, 0)}, {100, rgb(100, 0, 0)}, {255, rgb(255, 0, 0)}}},
        {"anchor 4", {{4, rgb(200, 100, 0)}},
         {{0, rgb(0, 0, 0)}, {56, rgb(99, 49, 0)}, {113, rgb(200, 100, 0)}, {255, rgb(255, 255, 255)}}},
        // Falling segments truncate toward zero: 255 - 255 * 1 / 28 = 245.9 -> 246.
        {"white bottom, black at 1", {{0, rgb(255, 255, 255)}, {1, rgb(0, 0, 0)}, {9, rgb(0, 0, 0)}},
         {{0, rgb(255, 255, 255)}, {1, rgb(246, 246, 246)}, {28, rgb(0, 0, 0)}, {200, rgb(0, 0, 0)}}},
        {"every anchor", {{1, rgb(10, 0, 0)}, {2, rgb(20, 0, 0)}, {3, rgb(30, 0, 0)}, {4, rgb(40, 0, 0)}, {5, rgb(50, 0, 0)},
                          {6, rgb(60, 0, 0)}, {7, rgb(70, 0, 0)}, {8, rgb(80, 0, 0)}, {9, rgb(90, 0, 0)}},
         {{28, rgb(10, 0, 0)}, {56, rgb(20, 0, 0)}, {85, rgb(30, 0, 0)}, {113, rgb(40, 0, 0)},
          {141, rgb(50, 0, 0)}, {255, rgb(90, 0, 0)}}},
    };
    // Each case starts from a fresh palette, so anchors it leaves alone keep their defaults: black
    // at 0 and white at 9.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MYPALETTE p;
        for (const auto &[k, colour] : c.anchors)
            p.set(k, colour.red, colour.green, colour.blue);
        for (const auto &[level, colour] : c.expected)
            EXPECT_EQ(p.table[level], colour) << "level " << level;
    }
}

TEST(MirelkaPalette, UnsetAndClear)
{
    MYPALETTE p;
    p.set(4, 200, 100, 0);
    p.set(9, 255, 0, 0);
    const auto withAnchor4 = p.table;
    p.unset(9); // anchors 0 and 9 always take part
    EXPECT_EQ(p.table, withAnchor4);
    p.unset(0);
    EXPECT_EQ(p.table, withAnchor4);
    // With anchor 4 out, level 113 lies on the straight run from black to the red anchor 9, so its
    // red is 255 * 113 / 255 = 113.
    p.unset(4);
    EXPECT_EQ(p.table[113], rgb(113, 0, 0));
    // clear brings the whole table back to the grey ramp, even though anchor 9 was set to red.
    p.clear();
    EXPECT_EQ(p.table[113], rgb(113, 113, 113));
    EXPECT_EQ(p.anchors[4], rgb(200, 100, 0)); // kept, out of the gradient
}

// A new bank has every set empty, with range 50 and a grey palette. clearColor resets count, range
// and palette for one set only, and set 4 keeps its tone until clearAllColors.
TEST(MirelkaHueSets, FreshBankAndClearing)
{
    RCOLORS c;
    for (const HueSet &s : c.sets) {
        EXPECT_EQ(s.count, 0);
        EXPECT_EQ(s.range, 50);
        EXPECT_EQ(s.palette.table[77], rgb(77, 77, 77));
    }
    c.addTone(3, 1, 2, 3);
    c.sets[3].range = 20;
    c.sets[3].palette.set(9, 255, 0, 0);
    c.addTone(4, 1, 2, 3);
    c.clearColor(3);
    EXPECT_EQ(c.sets[3].count, 0);
    EXPECT_EQ(c.sets[3].range, 50);
    EXPECT_EQ(c.sets[3].palette.table[255], rgb(255, 255, 255));
    EXPECT_EQ(c.sets[4].count, 1);
    c.clearAllColors();
    EXPECT_EQ(c.sets[4].count, 0);
}

TEST(MirelkaHueSets, AddingAndDeletingTones)
{
    RCOLORS c;
    // A set holds 100 tones. Once it is full, addTone returns false and leaves the tone list as it
    // was.
    for (int i = 0; i < HueSet::MaxTones; ++i)
        ASSERT_TRUE(c.addTone(0, i, i, i));
    const auto full = c.sets[0].tones;
    EXPECT_FALSE(c.addTone(0, 7, 7, 7));
    EXPECT_EQ(c.sets[0].count, 100);
    EXPECT_EQ(c.sets[0].tones, full);

    c.addTone(1, 10, 0, 0);
    c.addTone(1, 20, 0, 0);
    c.addTone(1, 20, 0, 0); // duplicates are kept
    // 300 becomes 255 and -5 becomes 0.
    c.addTone(1, 300, -5, 0); // clamped into a byte
    EXPECT_EQ(c.sets[1].tones[3], rgb(255, 0, 0));
    // Deleting index 0 shifts the later tones down one place, and the two duplicates survive.
    // Indices outside 0 to count - 1 change nothing.
    c.deleteTone(1, 0);
    ASSERT_EQ(c.sets[1].count, 3);
    EXPECT_EQ(c.sets[1].tones[0], rgb(20, 0, 0));
    EXPECT_EQ(c.sets[1].tones[1], rgb(20, 0, 0));
    for (int bad : {-1, 3, 100})
        c.deleteTone(1, bad);
    EXPECT_EQ(c.sets[1].count, 3);
}

// A colour qualifies when every channel is within range of the same tone, borders included. A
// negative range admits nothing, not even the tone itself, and 255 admits every colour.
TEST(MirelkaHueSets, QualifyingTest)
{
    RCOLORS c;
    c.addTone(0, 100, 150, 200);
    struct Case {
        int range;
        Rgb colour;
        bool matches;
    };
    const Case cases[] = {
        {0, rgb(100, 150, 200), true},  {0, rgb(101, 150, 200), false}, {10, rgb(110, 140, 210), true},
        {10, rgb(110, 140, 211), false}, // a box: each channel on its own
        {255, rgb(0, 0, 0), true},       {255, rgb(255, 255, 255), true}, {-1, rgb(100, 150, 200), false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "range " << k.range << " colour " << int(k.colour.red) << ","
                                        << int(k.colour.green) << "," << int(k.colour.blue));
        EXPECT_EQ(c.checkColor(0, k.range, true, k.colour.red, k.colour.green, k.colour.blue), k.matches);
        // In every case here, turning matching off inverts the answer.
        EXPECT_EQ(c.checkColor(0, k.range, false, k.colour.red, k.colour.green, k.colour.blue), !k.matches);
    }
    // An empty set: nothing qualifies when matching, everything otherwise; and getColor never
    // recolours with matching.
    for (int range : {0, 50, 255}) {
        EXPECT_FALSE(c.checkColor(5, range, true, 9, 9, 9));
        EXPECT_TRUE(c.checkColor(5, range, false, 9, 9, 9));
        unsigned char r = 9, g = 9, b = 9;
        // With no tones nothing qualifies, so getColor returns false and leaves the channels
        // untouched.
        EXPECT_FALSE(c.getColor(5, range, true, r, g, b, 255));
        EXPECT_EQ(rgb(r, g, b), rgb(9, 9, 9));
    }
}

TEST(MirelkaHueSets, Recolouring)
{
    struct Case {
        const char *name;
        bool redRamp;
        Rgb colour;
        int opacity;
        Rgb expected;
    };
    // Each channel moves opacity / 255 of the way to the palette colour, and the step is truncated
    // toward zero. On the grey ramp the target here is (100,100,100): 50 + 50 * 128 / 255 = 75.09
    // gives 75, and 20 + 80 * 128 / 255 gives 60. On the red ramp the step for green is -19.6,
    // which truncates to -19 and gives 31.
    const Case cases[] = {
        {"grey ramp, 128", false, rgb(100, 50, 20), 128, rgb(100, 75, 60)},
        {"grey ramp, 255", false, rgb(100, 50, 20), 255, rgb(100, 100, 100)},
        {"grey ramp, 0", false, rgb(100, 50, 20), 0, rgb(100, 50, 20)},
        {"grey ramp, 256 is its low byte 0", false, rgb(100, 50, 20), 256, rgb(100, 50, 20)},
        {"red ramp, 100", true, rgb(200, 50, 20), 100, rgb(200, 31, 13)},
        {"red ramp, 255", true, rgb(200, 50, 20), 255, rgb(200, 0, 0)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RCOLORS c;
        c.addTone(2, k.colour.red, k.colour.green, k.colour.blue);
        if (k.redRamp)
            c.sets[2].palette.set(9, 255, 0, 0);
        unsigned char r = k.colour.red, g = k.colour.green, b = k.colour.blue;
        // Range 0 still qualifies, because the colour equals the set's only tone.
        EXPECT_TRUE(c.getColor(2, 0, true, r, g, b, k.opacity));
        EXPECT_EQ(rgb(r, g, b), k.expected);
    }
    // A colour that does not qualify stays as it is.
    RCOLORS c;
    c.addTone(0, 0, 0, 0);
    unsigned char r = 100, g = 50, b = 20;
    EXPECT_FALSE(c.getColor(0, 10, true, r, g, b, 255));
    EXPECT_EQ(rgb(r, g, b), rgb(100, 50, 20));
}

TEST(MirelkaHueSets, DistanceWalk)
{
    RCOLORS c;
    // Tones at distances 70, 40 and 90 from black.
    c.addTone(0, 70, 0, 0);
    c.addTone(0, 0, 40, 0);
    c.addTone(0, 0, 0, 90);
    // The walk takes the tones in order and stops at the first whose distance is within range,
    // border included, as 70 at range 70 shows. Here the first tone, at 70, exceeds 50, so the
    // second one's 40 comes back.
    EXPECT_EQ(c.getColorDistance(0, 50, 0, 0, 0), 40);
    EXPECT_EQ(c.getColorDistance(0, 30, 0, 0, 0), 90); // the last tone's, not the smallest
    EXPECT_EQ(c.getColorDistance(0, 70, 0, 0, 0), 70);
    // The integer part of the Euclidean distance: sqrt(3 * 255^2) = 441.67.
    c.clearColor(1);
    c.addTone(1, 255, 255, 255);
    EXPECT_EQ(c.getColorDistance(1, 0, 0, 0, 0), 441);
    c.addTone(1, 3, 4, 0);
    // At range 0 neither tone is close enough, so the last tone's distance comes back: 5, from the
    // 3-4-5 triangle.
    EXPECT_EQ(c.getColorDistance(1, 0, 0, 0, 0), 5);
    // No tones: beyond every real distance.
    EXPECT_EQ(c.getColorDistance(2, 1000, 0, 0, 0), RCOLORS::NoToneDistance);
    EXPECT_GT(RCOLORS::NoToneDistance, 441);
}

// The tone tables answer exactly as the tone-by-tone test, for sets of 0 to 100 tones (both
// halves of the bitmask), ranges from none to everything, and colours at the range borders.
TEST(MirelkaHueSets, ToneTablesAgreeWithCheckColor)
{
    // A fixed seed gives the same colours on every run. The top byte of the 32-bit state falls in
    // 0 to 255.
    std::uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return int(seed >> 24);
    };
    for (int count : {0, 1, 3, 63, 64, 65, 100}) {
        RCOLORS c;
        for (int i = 0; i < count; ++i)
            c.addTone(0, next(), next(), next());
        // Ranges -1 and 1000 lie outside the byte range, so the tables must treat them just as
        // checkColor does.
        for (int range : {-1, 0, 1, 7, 50, 254, 255, 1000}) {
            ToneTables t;
            // The tables are built for one set at one range, so they are rebuilt for every range.
            t.build(c.sets[0], range);
            // Random colours, and each tone moved to just inside and just outside its box.
            std::vector<Rgb> colours;
            for (int i = 0; i < 2000; ++i)
                colours.push_back(rgb(next(), next(), next()));
            for (int i = 0; i < count; ++i)
                for (int d : {-range - 1, -range, range, range + 1}) {
                    const Rgb &tone = c.sets[0].tones[i];
                    colours.push_back(rgb(std::clamp(tone.red + d, 0, 255), tone.green,
                                          std::clamp(tone.blue - d, 0, 255)));
                }
            for (const Rgb &k : colours)
                for (bool matching : {true, false})
                    ASSERT_EQ(t.qualifies(k.red, k.green, k.blue, matching),
                              c.checkColor(0, range, matching, k.red, k.green, k.blue))
                        << count << " tones, range " << range << ", colour " << int(k.red) << ","
                        << int(k.green) << "," << int(k.blue);
        }
    }
}
