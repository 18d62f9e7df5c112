#pragma once
// A panorama whose pixels name their own place, so that after an edit every pixel tells where
// it came from.

#include "main_model.h"

namespace talvex::fixture {

// Gives m a width x height x layers panorama in which pixel (layer l, row y, column x) has
// blue = x, green = y and red = l, each modulo 256. False when the panorama cannot be had.
inline bool fillNamedPixels(MAIN &m, int width, int height, int layers)
{
    if (!m.ResizePano(width, height, layers))
        return false;
    for (int l = 0; l < layers; ++l)
        for (int y = 0; y < height; ++y) {
            unsigned char *p = m.Layer(l) + qint64(y) * m.RowBytes();
            for (int x = 0; x < width; ++x, p += 3) {
                p[0] = (unsigned char)x;
                p[1] = (unsigned char)y;
                p[2] = (unsigned char)l;
            }
        }
    return true;
}

} // namespace talvex::fixture
