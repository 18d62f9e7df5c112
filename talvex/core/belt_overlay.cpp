/*
 * Builds a viewable picture from a 24-bit frame and paints vertical belt markers down all of its
 * rows. framePicture rotates the frame first, then applies each requested mirror to the rotated
 * result. drawBeltOverlay turns every view point into runs of columns: a red band beltWidth wide
 * starting at belts[i] and a one-pixel black edge on either side, each clipped to the picture's
 * width. Only the first row is painted; every other row copies just those runs.
 */
#include "belt_overlay.h"

#include "bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace talvex {

namespace {

// A run of columns painted in one colour; runs are applied in order, so later ones win.
struct Run {
    int x;
    int count;
    bool red;
};

void addRun(std::vector<Run> &runs, qint64 x, qint64 count, bool red, int width)
{
    // Clipping, for example: x = -2, count = 5, width 10 gives from 0 and to 3, a run of 3
    // columns; a run wholly outside is dropped.
    const qint64 from = std::max<qint64>(x, 0);
    const qint64 to = std::min<qint64>(x + count, width);
    if (from < to)
        runs.push_back({int(from), int(to - from), red});
}

} // namespace

QImage framePicture(const uchar *frame, int width, int height, int angle, bool flipLeftRight,
                    bool flipUpDown)
{
    QImage source;
    makeBitmapFromMatrix(source, frame, width, height, 24);
    QImage picture;
    bitmapRotate(source, picture, angle);
    if (flipLeftRight)
        bitmapMirrorVert(picture, picture);
    if (flipUpDown)
        bitmapMirrorHor(picture, picture);
    return picture;
}

void drawBeltOverlay(QImage &picture, const int *belts, int viewPoints, int beltWidth)
{
    // Only BGR888 is painted, since the bytes are written as blue, green, red.
    if (picture.isNull() || picture.format() != QImage::Format_BGR888 || viewPoints < 1
        || beltWidth < 1)
        return;
    const int width = picture.width();
    std::vector<Run> runs;
    runs.reserve(size_t(viewPoints) * 3);
    for (int i = 0; i < viewPoints; ++i) {
        const qint64 b = belts[i];
        addRun(runs, b, beltWidth, true, width);
        if (b > 0)
            addRun(runs, b - 1, 1, false, width);
        // The right edge is added only when its column lies before the last one.
        if (b + beltWidth < width - 1)
            addRun(runs, b + beltWidth, 1, false, width);
    }
    if (runs.empty())
        return;

    // One row is painted, the others copy its painted runs.
    uchar *first = picture.scanLine(0);
    // Runs are painted in order, so an edge of a later belt overwrites an earlier red band where
    // they meet.
    for (const Run &r : runs) {
        uchar *p = first + qint64(r.x) * 3;
        for (int k = 0; k < r.count; ++k, p += 3) {
            p[0] = 0;
            p[1] = 0;
            p[2] = r.red ? 255 : 0;
        }
    }
    // Pixels outside the runs keep their own values in every row.
    for (int y = 1; y < picture.height(); ++y) {
        uchar *row = picture.scanLine(y);
        for (const Run &r : runs)
            std::memcpy(row + qint64(r.x) * 3, first + qint64(r.x) * 3, size_t(r.count) * 3);
    }
}

} // namespace talvex
