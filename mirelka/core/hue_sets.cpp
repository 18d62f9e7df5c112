/*
 * Keeps the ten hue sets and their palettes and answers colour questions about them. MYPALETTE
 * rebuilds its 256-entry gradient from the anchors after every change, and getColor reads that
 * gradient at a pixel's brightest channel. RCOLORS edits the tone lists and tests colours either
 * by a per-channel box (checkColor) or by Euclidean distance (getColorDistance). ToneTables turns
 * one set and range into per-channel tone bitmasks once, so each later test is three lookups and
 * an AND instead of a loop over the tones.
 */
#include "hue_sets.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace mirelka {

// ---- MYPALETTE ------------------------------------------------------------------------------

void MYPALETTE::clear()
{
    // Anchor 0 is not flagged here; calculate always starts from it, and never reads its flag.
    for (int k = 1; k < Anchors - 1; ++k)
        used[k] = false;
    used[Anchors - 1] = true;
    anchors[0] = {0, 0, 0};
    anchors[Anchors - 1] = {255, 255, 255};
    calculate();
}

void MYPALETTE::set(int k, unsigned char r, unsigned char g, unsigned char b)
{
    Q_ASSERT(k >= 0 && k < Anchors);
    anchors[k] = {r, g, b};
    used[k] = true;
    calculate();
}

void MYPALETTE::unset(int k)
{
    Q_ASSERT(k >= 0 && k < Anchors);
    used[k] = false;
    calculate();
}

void MYPALETTE::calculate()
{
    int p = 0;
    int from = 0;
    for (int k = 1; k < Anchors; ++k) {
        // Anchor 9 always closes the gradient, so the table is filled up to 255 whatever its flag
        // says.
        if (!used[k] && k != Anchors - 1)
            continue;
        const int to = level(k);
        const int span = to - from; // levels rise strictly, so never 0
        const Rgb a = anchors[p];
        const Rgb b = anchors[k];
        // Both ends of a stretch are filled, so a shared level is written twice with the same
        // colour, since t = span gives b exactly. After clear, the one stretch from black to white
        // gives table[i] = (i, i, i).
        for (int i = from; i <= to; ++i) {
            const int t = i - from;
            table[i] = {static_cast<unsigned char>(a.red + (b.red - a.red) * t / span),
                        static_cast<unsigned char>(a.green + (b.green - a.green) * t / span),
                        static_cast<unsigned char>(a.blue + (b.blue - a.blue) * t / span)};
        }
        p = k;
        from = to;
    }
}

// ---- RCOLORS --------------------------------------------------------------------------------

void RCOLORS::clearAllColors()
{
    for (int s = 0; s < Sets; ++s)
        clearColor(s);
}

void RCOLORS::clearColor(int s)
{
    Q_ASSERT(s >= 0 && s < Sets);
    HueSet &set = sets[s];
    set.count = 0;
    set.range = HueSet::DefaultRange;
    set.palette.clear();
}

bool RCOLORS::addTone(int s, int r, int g, int b)
{
    Q_ASSERT(s >= 0 && s < Sets);
    HueSet &set = sets[s];
    if (set.count >= HueSet::MaxTones)
        return false;
    set.tones[set.count++] = {static_cast<unsigned char>(std::clamp(r, 0, 255)),
                              static_cast<unsigned char>(std::clamp(g, 0, 255)),
                              static_cast<unsigned char>(std::clamp(b, 0, 255))};
    return true;
}

void RCOLORS::deleteTone(int s, int i)
{
    Q_ASSERT(s >= 0 && s < Sets);
    HueSet &set = sets[s];
    if (i < 0 || i >= set.count)
        return;
    // The old last slot keeps a copy of its tone, which the lowered count now excludes.
    std::copy(set.tones.begin() + i + 1, set.tones.begin() + set.count, set.tones.begin() + i);
    --set.count;
}

bool RCOLORS::checkColor(int s, int range, bool matching, unsigned char r, unsigned char g,
                         unsigned char b) const
{
    Q_ASSERT(s >= 0 && s < Sets);
    const HueSet &set = sets[s];
    for (int i = 0; i < set.count; ++i) {
        const Rgb &t = set.tones[i];
        if (std::abs(r - t.red) <= range && std::abs(g - t.green) <= range
            && std::abs(b - t.blue) <= range)
            return matching;
    }
    return !matching;
}

bool RCOLORS::getColor(int s, int range, bool matching, unsigned char &r, unsigned char &g,
                       unsigned char &b, int opacity) const
{
    if (!checkColor(s, range, matching, r, g, b))
        return false;
    // Only the low byte counts, so an opacity of 256 acts as 0 and leaves the colour unchanged.
    const int o = opacity & 0xFF;
    if (o == 0)
        return true;
    // The brightest channel (0 to 255) indexes the palette, so pixels with the same peak take the
    // same target colour.
    const Rgb &p = sets[s].palette.table[std::max({r, g, b})];
    r = blendChannel(r, p.red, o);
    g = blendChannel(g, p.green, o);
    b = blendChannel(b, p.blue, o);
    return true;
}

int RCOLORS::getColorDistance(int s, int range, unsigned char r, unsigned char g,
                              unsigned char b) const
{
    Q_ASSERT(s >= 0 && s < Sets);
    const HueSet &set = sets[s];
    int d = NoToneDistance;
    // d is overwritten by each tone in turn, so the loop ends on the first tone within range or
    // else on the last tone.
    for (int i = 0; i < set.count; ++i) {
        const Rgb &t = set.tones[i];
        const int dr = r - t.red, dg = g - t.green, db = b - t.blue;
        // Below 2^18, so the square root of a perfect square is exact and the floor is right.
        d = static_cast<int>(std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db)));
        if (d <= range)
            break;
    }
    return d;
}

// ---- ToneTables -----------------------------------------------------------------------------

void ToneTables::buildChannel(std::array<Mask, 256> &table, const HueSet &set, int range,
                              unsigned char Rgb::*channel)
{
    // Each tone covers one interval of values; its bit is toggled on where the interval starts
    // and off just past its end, and a running XOR along the values spreads it.
    std::array<Mask, 257> toggle{};
    // A negative range leaves every toggle clear, so no value matches any tone.
    if (range >= 0) {
        range = std::min(range, 255);
        for (int i = 0; i < set.count; ++i) {
            const int v = set.tones[i].*channel;
            // Tones 0 to 63 use bit i in lo, and tones from 64 on use bit i - 64 in hi.
            const std::uint64_t bit = std::uint64_t(1) << (i & 63);
            Mask &start = toggle[std::max(0, v - range)];
            // Example: a tone value of 10 at range 50 starts at 0 and stops at 61, so values 0 to
            // 60 carry its bit. An end past 255 lands in entry 256, which the loop below never
            // reads.
            Mask &past = toggle[std::min(256, v + range + 1)];
            (i < 64 ? start.lo : start.hi) ^= bit;
            (i < 64 ? past.lo : past.hi) ^= bit;
        }
    }
    Mask running;
    for (int v = 0; v < 256; ++v) {
        running.lo ^= toggle[v].lo;
        running.hi ^= toggle[v].hi;
        table[v] = running;
    }
}

void ToneTables::build(const HueSet &set, int range)
{
    // Two 64-bit words hold at most 128 tone bits.
    static_assert(HueSet::MaxTones <= 128);
    buildChannel(m_red, set, range, &Rgb::red);
    buildChannel(m_green, set, range, &Rgb::green);
    buildChannel(m_blue, set, range, &Rgb::blue);
}

} // namespace mirelka
