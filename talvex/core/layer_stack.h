#pragma once
// The layers a background job reads: the panorama's or the table pictures', laid out as the
// model keeps them (layer l, row y, column x at ((l * height + y) * width + x) * 3, bytes
// blue, green, red). A job takes one when it is made and reads the model's buffer in place
// while it runs; the windows keep the buffer as it is until the job has ended.

#include <QImage>

namespace talvex {

class MAIN;

struct LayerStack
{
    const unsigned char *pixels = nullptr;
    int width = 0;
    int height = 0;
    int layers = 0; // never more than the buffer holds

    static LayerStack Pano(const MAIN &model);
    static LayerStack Table(const MAIN &model);

    // Layer i (0 .. layers - 1) as a picture reading the buffer in place.
    QImage Layer(int i) const;
};

} // namespace talvex
