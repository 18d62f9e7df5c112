#pragma once
// Desaturation around a hue set: pixels whose distance to the set's tones lies within the
// range keep their colour, pixels beyond the range plus a soft band move toward grey at their
// brightest channel by a percent, and pixels inside the band by a share of it.

#include "hue_sets.h"

#include <QImage>

namespace mirelka {

struct DesaturationSettings {
    int set = 0;
    int percent = 100; // a, 0 to 100
    int softBand = 30; // b, 0 to 100
    int range = 50;    // c, 0 to 100
};

// The new value of one channel x of a pixel at distance e (RCOLORS::getColorDistance) whose
// brightest channel is g.
inline int desaturatedChannel(int x, int g, int e, const DesaturationSettings &d)
{
    if (e <= d.range)
        return x;
    const int h = e > d.range + d.softBand ? d.percent : d.percent * (e - d.range) / d.softBand;
    return x + (g - x) * h / 100;
}

// result := from desaturated; both Format_BGR888 of one size (from may be result itself).
// Rows are shared out among threads (threads <= 0: one per core); the outcome is the same for
// any count.
void desaturate(const RCOLORS &colors, const DesaturationSettings &settings, const QImage &from,
                QImage &result, int threads = 0);

// The plain rule, pixel by pixel through getColorDistance: what desaturate must equal.
void desaturateDirect(const RCOLORS &colors, const DesaturationSettings &settings,
                      const QImage &from, QImage &result);

} // namespace mirelka
