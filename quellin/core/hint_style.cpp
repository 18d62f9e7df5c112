/*
 * Holds the nine hint styles. Init sets them to their defaults. Each style can be written as one
 * line separated by ";" and read back from such a line. Indexing clamps out-of-range style numbers
 * to the nearest style, and a lookup gives the position of an alignment name in the editor's list.
 */
#include "hint_style.h"

#include "key_value_file.h"
#include "paths.h"

#include <algorithm>

namespace quellin {

void HintStyle::Init()
{
    struct Default {
        int background;
        bool bold, italic, rounded, shadow;
    };
    // One row per style, in style order, giving its background and flags; font, alignment, size
    // and text colour are the same for every style.
    static constexpr Default defaults[kCount] = {
        {0xFFFFFF, false, false, true, true},  {0x00FFFF, true, false, false, false},
        {0x808080, true, false, true, true},   {0x0000FF, false, true, true, true},
        {0x008000, false, false, true, true},  {0xFF0000, false, false, true, true},
        {0xFFFFFF, false, false, true, true},  {0xFFFFFF, false, false, true, true},
        {0xFFFFFF, false, false, true, true},
    };
    for (int k = 0; k < kCount; ++k) {
        HintStyleRecord &s = m_styles[k];
        s.fontName = QStringLiteral("Arial");
        s.align = QStringLiteral("Left");
        s.size = 10;
        s.colour = 0;
        s.background = defaults[k].background;
        s.bold = defaults[k].bold;
        s.italic = defaults[k].italic;
        s.rounded = defaults[k].rounded;
        s.shadow = defaults[k].shadow;
    }
}

QString HintStyle::Encode(int k) const
{
    // The index is clamped, so k = 12 encodes style 8.
    const HintStyleRecord &s = (*this)[k];
    const QChar sep = u';';
    // The fields are joined without escaping, so Decode splits this line at every ";".
    return s.fontName + sep + s.align + sep + QString::number(s.size) + sep + QString::number(s.colour) + sep +
           QString::number(s.background) + sep + GetStringFromBool(s.bold) + sep + GetStringFromBool(s.italic) +
           sep + GetStringFromBool(s.rounded) + sep + GetStringFromBool(s.shadow);
}

void HintStyle::Decode(int k, const QString &text)
{
    HintStyleRecord &s = (*this)[k];
    const QString sep = QStringLiteral(";");
    auto field = [&](int i) { return getFieldFromString(i, text, sep); };
    s.fontName = field(0);
    s.align = field(1);
    // A size, colour or background that is not an integer reads as 0.
    s.size = keyValueInt(field(2), 0);
    s.colour = keyValueInt(field(3), 0);
    s.background = keyValueInt(field(4), 0);
    s.bold = GetBoolFromString(field(5));
    s.italic = GetBoolFromString(field(6));
    s.rounded = GetBoolFromString(field(7));
    s.shadow = GetBoolFromString(field(8));
}

QString HintStyle::GetStringFromBool(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

bool HintStyle::GetBoolFromString(const QString &text)
{
    // The comparison is exact and case-sensitive: "True" or " true" reads as false.
    return text == QLatin1String("true");
}

HintStyleRecord &HintStyle::operator[](int k)
{
    // For example, k = -1 gives style 0 and k = 9 gives style 8.
    return m_styles[std::clamp(k, 0, kCount - 1)];
}

const HintStyleRecord &HintStyle::operator[](int k) const
{
    return m_styles[std::clamp(k, 0, kCount - 1)];
}

int hintAlignIndex(const QString &align)
{
    // The match is exact and case-sensitive, so "left" gives -1.
    for (int i = 0; i < 4; ++i)
        if (align == QLatin1String(kHintAligns[i]))
            return i;
    return -1;
}

} // namespace quellin
