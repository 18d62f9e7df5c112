#pragma once
// The nine shared styles of the hint bubbles. A cell stores only the number of its style;
// the preview draws hints with a style's font, colours and alignment, and the web export
// turns every style into a style-sheet class.

#include <QString>

#include <array>

namespace quellin {

struct HintStyleRecord {
    QString fontName;  // font family, as chosen or read; kept whatever the system has
    QString align;     // "Left", "Center", "Right" or "Justify"; other texts kept as read
    int size = 10;     // points
    int colour = 0;    // text colour, red in the low byte
    int background = 0xFFFFFF;
    bool bold = false;
    bool italic = false;
    bool rounded = false; // rounded edges (export only)
    bool shadow = false;  // drop shadow (export only)

    bool operator==(const HintStyleRecord &) const = default;
};

class HintStyle
{
public:
    static constexpr int kCount = 9;

    HintStyle() { Init(); }

    // Every style back to its default.
    void Init();
    // One style as a line: font;align;size;colour;background;bold;italic;rounded;shadow,
    // numbers in decimal and flags as "true"/"false".
    QString Encode(int k) const;
    // Reads such a line into style k; never fails: a missing field reads as an empty text,
    // 0 or false, a number field that holds no integer as 0, a flag as true only for "true".
    void Decode(int k, const QString &text);

    static QString GetStringFromBool(bool flag);
    static bool GetBoolFromString(const QString &text);

    // k is clamped into 0 .. 8.
    HintStyleRecord &operator[](int k);
    const HintStyleRecord &operator[](int k) const;

    bool operator==(const HintStyle &) const = default;

private:
    std::array<HintStyleRecord, kCount> m_styles;
};

// The text alignments a style may name, in the order of the editor's choice.
inline constexpr const char *kHintAligns[] = {"Left", "Center", "Right", "Justify"};
// Index of align among kHintAligns; -1 for any other text.
int hintAlignIndex(const QString &align);

} // namespace quellin
