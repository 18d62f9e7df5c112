#pragma once
// Colour comparison of background separation: hue, saturation and lightness per pixel, the
// mask of pixels that match no nearby background pixel, and the mask's noise removal.
//
// HSL array: three floats per pixel (hue in degrees 0 up to 360, saturation 0..1, lightness
// 0..1), pixel (x, y) at index (y * width + x) * 3, rows from the top.
// Mask: one byte per pixel, rows from the top; 255 marks the object, 0 the background.

#include <QImage>

#include <atomic>
#include <vector>

namespace ostrevo {

// Hue, saturation and lightness of the components c1, c2, c3 (0..1). Callers pass the bytes
// in storage order blue, green, red, so hue 0 lies at blue and 240 at red; every hue that is
// compared comes from here, and the tolerances work on this scale.
void RGB2HSL(float c1, float c2, float c3, float &h, float &s, float &l);

// The HSL array of a 24-bit picture (width * height * 3 floats).
std::vector<float> pictureHsl(const QImage &picture);

// For each pixel of cur: outside when its position shifted by (dx, dy) leaves the picture;
// else 0 when a pixel of back within rx columns and ry rows of the shifted position matches
// it (hue difference, taken round the circle, below tolH degrees, saturation below tolS,
// lightness below tolL, all strict), else 255. When stop becomes true the call ends early,
// leaving the mask incomplete.
void makeMask_HSL(const float *cur, const float *back, unsigned char *mask, int width, int height, int dx, int dy,
                  float tolH, float tolS, float tolL, int outside, int rx, int ry,
                  const std::atomic<bool> *stop = nullptr);

// Noise removal: for rows r .. height-r-2 and columns r .. width-r-2 each pixel becomes 255
// when the mean of the (2r+1) x (2r+1) box around it, in the mask as it was before the call,
// reaches percent of 255 (integer percent), else 0; all other pixels keep their values.
void analyzeMask(unsigned char *mask, int width, int height, int r, int percent,
                 const std::atomic<bool> *stop = nullptr);

} // namespace ostrevo
