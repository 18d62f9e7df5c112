#pragma once
// The hue sets of Mirelka: ten lists of picked tones, each with a range width and a gradient
// palette that recolours a qualifying pixel at the level of its brightest channel, so the
// shading of the photo survives.
//
// Every colour here is red, green, blue (the pictures hold blue, green, red; callers swap).

#include <array>
#include <cstdint>

namespace mirelka {

struct Rgb {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

// A 256-entry gradient through up to ten anchors; anchor k sits at level 255 * k / 9.
// Anchors 0 and 9 always take part, whatever their flags say.
class MYPALETTE
{
public:
    static constexpr int Anchors = 10;

    MYPALETTE() { clear(); }

    // Anchor 0 black, anchor 9 white, anchors 1 to 8 out of the gradient (their colours stay).
    void clear();
    // Anchor k (0 to 9) := (r, g, b) and takes part.
    void set(int k, unsigned char r, unsigned char g, unsigned char b);
    // Anchor k (0 to 9) leaves the gradient; for 0 and 9 the gradient stays as it is.
    void unset(int k);
    // Rebuilds table from the anchors that take part, straight lines between them.
    void calculate();

    static constexpr int level(int k) { return 255 * k / 9; }

    std::array<bool, Anchors> used{};
    std::array<Rgb, Anchors> anchors{};
    std::array<Rgb, 256> table{};
};

struct HueSet {
    static constexpr int MaxTones = 100;
    static constexpr int DefaultRange = 50;

    std::array<Rgb, MaxTones> tones{}; // entries count and above are stale
    MYPALETTE palette;
    int range = DefaultRange;
    int count = 0;
};

// The bank of ten hue sets. The set index s is 0 to 9 at every call.
//
// A tone matches a colour when every channel differs from it by at most the range (a box, not
// a sphere). With matching the colour qualifies when some tone matches (an empty set
// qualifies nothing); without, when no tone matches (an empty set qualifies everything).
// The range given to the colour operations is the caller's, not necessarily the set's own.
class RCOLORS
{
public:
    static constexpr int Sets = 10;
    // getColorDistance of a set without tones: beyond every real distance (at most 441), so
    // desaturation treats every pixel as far from an empty set.
    static constexpr int NoToneDistance = 442;

    RCOLORS() { clearAllColors(); }

    void clearAllColors();
    // No tones, range 50, palette cleared.
    void clearColor(int s);
    // Appends the tone (channels clamped to 0..255); false, changing nothing, on a full set.
    // Duplicates are accepted.
    bool addTone(int s, int r, int g, int b);
    // Removes tone i (0 <= i < count), later tones moving down; other indexes change nothing.
    void deleteTone(int s, int i);

    bool checkColor(int s, int range, bool matching, unsigned char r, unsigned char g,
                    unsigned char b) const;
    // When the colour qualifies and the low byte of opacity is not 0, it is moved toward the
    // palette entry at its brightest channel by opacity / 255 (255 gives the entry exactly).
    // Returns whether it qualified.
    bool getColor(int s, int range, bool matching, unsigned char &r, unsigned char &g,
                  unsigned char &b, int opacity) const;
    // Euclidean distances (integer part) to the tones from the first on: the first one within
    // range, else the last tone's; NoToneDistance for an empty set.
    int getColorDistance(int s, int range, unsigned char r, unsigned char g, unsigned char b) const;

    std::array<HueSet, Sets> sets;
};

// c moved toward target by opacity / 255, per channel, truncated toward zero. Opacity is
// 0 to 255.
inline unsigned char blendChannel(int c, int target, int opacity)
{
    return static_cast<unsigned char>(c + (target - c) * opacity / 255);
}

// The hue test of one set at one range, made once per dab: for each channel a table from the
// channel's value to the bitmask of the tones within range on that channel, so a colour
// matches some tone exactly when the three masks share a bit. Gives the same answers as
// RCOLORS::checkColor with the same set and range.
class ToneTables
{
public:
    void build(const HueSet &set, int range);

    bool matches(unsigned char r, unsigned char g, unsigned char b) const
    {
        return ((m_red[r].lo & m_green[g].lo & m_blue[b].lo)
                | (m_red[r].hi & m_green[g].hi & m_blue[b].hi))
               != 0;
    }
    bool qualifies(unsigned char r, unsigned char g, unsigned char b, bool matching) const
    {
        return matches(r, g, b) == matching;
    }

    struct Mask {
        std::uint64_t lo = 0; // tones 0 to 63
        std::uint64_t hi = 0; // tones 64 to 99
    };
    // The tones within range on all three channels, one bit each.
    Mask masks(unsigned char r, unsigned char g, unsigned char b) const
    {
        return {m_red[r].lo & m_green[g].lo & m_blue[b].lo, m_red[r].hi & m_green[g].hi & m_blue[b].hi};
    }

private:
    static void buildChannel(std::array<Mask, 256> &table, const HueSet &set, int range,
                             unsigned char Rgb::*channel);

    std::array<Mask, 256> m_red{};
    std::array<Mask, 256> m_green{};
    std::array<Mask, 256> m_blue{};
};

} // namespace mirelka
