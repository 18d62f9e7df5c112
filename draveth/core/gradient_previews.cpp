/*
 * Builds the two gradient previews as BGR888 images of at least 1 x 1, each row filled by fillRow.
 * The corner gradient first mixes the left pair and the right pair of corners for each row. The
 * two-colour gradient renders one row and copies it down.
 */
#include "gradient_previews.h"

#include "drawing_filter.h"

#include <cstring>

namespace draveth {

namespace {

void fillRow(uchar *p, int w, int left, int right)
{
    for (int j = 0; j < w; ++j, p += 3) {
        // A single-pixel row takes the left colour alone. For w = 5, pixel 2 sits at t = 0.5.
        const int c = get_color_between(left, right, w > 1 ? double(j) / (w - 1) : 0.0);
        p[0] = uchar(c >> 16);
        p[1] = uchar(c >> 8);
        p[2] = uchar(c);
    }
}

} // namespace

QImage cornerGradient(int w, int h, const std::array<quint32, 4> &c)
{
    QImage img(qMax(w, 1), qMax(h, 1), QImage::Format_BGR888);
    for (int i = 0; i < img.height(); ++i) {
        // Row i's two ends are the left corners mixed at t and the right corners mixed at t.
        // fillRow then runs between those two ends.
        const double t = img.height() > 1 ? double(i) / (img.height() - 1) : 0.0;
        fillRow(img.scanLine(i), img.width(), get_color_between(int(c[0]), int(c[2]), t),
                get_color_between(int(c[1]), int(c[3]), t));
    }
    return img;
}

QImage twoColourGradient(int w, int h, quint32 first, quint32 second)
{
    QImage img(qMax(w, 1), qMax(h, 1), QImage::Format_BGR888);
    fillRow(img.scanLine(0), img.width(), int(first), int(second));
    // Every row is the same, so row 0 is copied byte for byte instead of being recomputed.
    for (int i = 1; i < img.height(); ++i)
        std::memcpy(img.scanLine(i), img.constScanLine(0), size_t(img.width()) * 3);
    return img;
}

} // namespace draveth
