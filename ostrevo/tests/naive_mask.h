/*
 * Builds the HSL mask and then thresholds it with a box count, by direct nested loops.
 * makeMask_HSL gives 0 to a pixel when some background pixel in a window around its shifted
 * position matches it within all three tolerances, and 255 otherwise. analyzeMask takes such a
 * mask and sets each inner pixel from the share of 255 in its box.
 */
#pragma once
// The mask functions written the plain way, pixel by pixel and box by box: the reference the
// fast forms must equal byte for byte (tests) and the baseline they are timed against
// (benchmark).

#include <cmath>
#include <cstring>
#include <vector>

namespace naive {

// Pixels are three floats each: H, S, L. A pixel whose shifted position falls outside the picture
// gets `outside`. Window cells outside the picture are skipped, and the search stops at the first
// match. The hue difference wraps around: 350 against 10 gives 340, which becomes 20. The
// comparisons are strict, so a tolerance of 0 never matches.
inline void makeMask_HSL(const float *cur, const float *back, unsigned char *mask, int width, int height, int dx,
                         int dy, float tolH, float tolS, float tolL, int outside, int rx, int ry)
{
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            const long p = long(i) * width + j;
            if (j + dx < 0 || j + dx >= width || i + dy < 0 || i + dy >= height) {
                mask[p] = (unsigned char)outside;
                continue;
            }
            mask[p] = 255;
            bool found = false;
            for (int D = i + dy - ry; D <= i + dy + ry && !found; ++D)
                for (int l = j + dx - rx; l <= j + dx + rx && !found; ++l) {
                    if (D < 0 || D >= height || l < 0 || l >= width)
                        continue;
                    const long q = long(D) * width + l;
                    float dh = std::fabs(cur[p * 3] - back[q * 3]);
                    if (dh >= 180)
                        dh = 360 - dh;
                    if (tolH > dh && tolS > std::fabs(cur[p * 3 + 1] - back[q * 3 + 1])
                        && tolL > std::fabs(cur[p * 3 + 2] - back[q * 3 + 2])) {
                        mask[p] = 0;
                        found = true;
                    }
                }
        }
}

// Sums are read from a copy, so new values never feed later boxes. The first r and the last r + 1
// rows and columns are left as they were. For example, with r = 1 the box is 2295; five pixels at
// 255 give 127500 / 2295 = 55, which reaches a percent of 50.
inline void analyzeMask(unsigned char *mask, int width, int height, int r, int percent)
{
    const std::vector<unsigned char> copy(mask, mask + long(width) * height);
    const long box = long(2 * r + 1) * (2 * r + 1) * 255;
    for (int i = r; i <= height - r - 2; ++i)
        for (int j = r; j <= width - r - 2; ++j) {
            long g = 0;
            for (int y = i - r; y <= i + r; ++y)
                for (int x = j - r; x <= j + r; ++x)
                    g += copy[long(y) * width + x];
            mask[long(i) * width + j] = g * 100 / box >= percent ? 255 : 0;
        }
}

} // namespace naive
