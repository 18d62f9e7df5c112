/*
 * These are the brush window's geometry and reach rule, and the stroke mask's border blend. init
 * precomputes, for every cell, a step one ring nearer the centre and whether it lies in the round
 * footprint. calculate then combines these with the dab's marks. BUFPIX collects changed pixels
 * and their box through change. improve later reads that mask to blend the unchanged pixels that
 * border it.
 */
#include "brush_window.h"

#include "bitmap.h"

#include <algorithm>
#include <cstring>

namespace mirelka {

namespace {

int towardZero(int d)
{
    // This is the unit offset that moves d one step toward zero.
    return d > 0 ? -1 : (d < 0 ? 1 : 0);
}

} // namespace

// ---- BUFPERO --------------------------------------------------------------------------------

void BUFPERO::init(int r)
{
    r = std::clamp(r, 1, MaxRadius);
    radius = r;
    side = 2 * r + 1;
    cells = side * side;
    step.assign(cells, 0);
    disc.assign(cells, 0);
    reach.assign(cells, 0);
    marks.assign(cells, 0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int dx = x - r, dy = y - r;
            const int ax = std::abs(dx), ay = std::abs(dy);
            int sx = x, sy = y;
            // When both offsets are equal, both branches run and the step is diagonal. For
            // example, with r = 2, cell (4, 3) has dx = 2 and dy = 1, so it steps to (3, 3), index
            // 18, on ring 1. The centre maps to itself.
            if (ax >= ay)
                sx += towardZero(dx);
            if (ay >= ax)
                sy += towardZero(dy);
            step[y * side + x] = sy * side + sx;
            // The comparison is strict, so with r = 2 the axis cell at dx = 2, dy = 0 (4 < 4
            // false) lies outside the disc.
            disc[y * side + x] = dx * dx + dy * dy < r * r;
        }
    }
}

void BUFPERO::clear()
{
    std::fill(marks.begin(), marks.end(), 0);
    std::fill(reach.begin(), reach.end(), 0);
}

void BUFPERO::calculate(bool lineOfSight)
{
    // An uninitialised window has no cells, so the dab writes nothing.
    if (cells == 0)
        return;
    if (!lineOfSight) {
        for (int i = 0; i < cells; ++i)
            reach[i] |= marks[i] & disc[i];
        return;
    }
    const int r = radius;
    const int centre = r * side + r;
    // The centre needs no disc check, since 0 < r * r for every r of 1 or more.
    if (marks[centre])
        reach[centre] = 1;
    // Ring by ring outwards: a cell's step lies on the ring before, already decided.
    auto visit = [this](int i) {
        if (marks[i] && disc[i] && reach[step[i]])
            reach[i] = 1;
    };
    // The top and bottom rows span the ring's full width and the side columns skip the corners, so
    // each cell of ring k is visited once, e.g. 3 + 3 + 1 + 1 = 8 for k = 1.
    for (int k = 1; k <= r; ++k) {
        const int top = (r - k) * side, bottom = (r + k) * side;
        for (int x = r - k; x <= r + k; ++x) {
            visit(top + x);
            visit(bottom + x);
        }
        for (int y = r - k + 1; y <= r + k - 1; ++y) {
            visit(y * side + r - k);
            visit(y * side + r + k);
        }
    }
}

// ---- BUFPIX ---------------------------------------------------------------------------------

void BUFPIX::init(int w, int h)
{
    width = std::max(w, 0);
    height = std::max(h, 0);
    // The box starts inverted, so the first change sets all four bounds and isEmpty holds until
    // then.
    minX = width;
    maxX = 0;
    minY = height;
    maxY = 0;
    mask.assign(std::size_t(width) * std::size_t(height), 0);
}

void BUFPIX::improve(QImage &bmp, int s, int max) const
{
    if (s <= 0 || isEmpty() || bmp.width() != width || bmp.height() != height)
        return;
    if (bmp.format() != QImage::Format_BGR888)
        bmp.convertTo(QImage::Format_BGR888);
    // For example, max = 10 and s = 3 give a weight of 8; any s of max or more gives 1, the
    // strongest blend.
    const int weight = max - std::min(s, max) + 1;

    // The blended pixels lie in the box grown by one; their neighbours in the box grown by two.
    const int x0 = std::max(0, minX - 2), x1 = std::min(width - 1, maxX + 2);
    const int y0 = std::max(0, minY - 2), y1 = std::min(height - 1, maxY + 2);
    QImage work;
    bitmapCut(bmp, x0, y0, x1 - x0 + 1, y1 - y0 + 1, work);

    auto clampX = [this](int x) { return std::clamp(x, 0, width - 1); };
    auto clampY = [this](int y) { return std::clamp(y, 0, height - 1); };
    auto marked = [this](int x, int y) {
        return mask[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0;
    };
    auto at = [&work, x0, y0](int x, int y) { return work.scanLine(y - y0) + (x - x0) * 3; };

    // j and k may lie one pixel off the picture; clamping makes them revisit edge pixels, which
    // are then blended again.
    for (int j = minY - 1; j <= maxY + 1; ++j) {
        const int cy = clampY(j);
        const int ny[3] = {clampY(cy - 1), cy, clampY(cy + 1)};
        for (int k = minX - 1; k <= maxX + 1; ++k) {
            const int cx = clampX(k);
            if (marked(cx, cy))
                continue;
            const int nx[3] = {clampX(cx - 1), cx, clampX(cx + 1)};
            int sum[3] = {0, 0, 0};
            int count = 0;
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b) {
                    if ((a == 1 && b == 1) || !marked(nx[b], ny[a]))
                        continue;
                    const uchar *p = at(nx[b], ny[a]);
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    ++count;
                }
            }
            if (count == 0)
                continue;
            uchar *c = at(cx, cy);
            for (int ch = 0; ch < 3; ++ch)
                c[ch] = uchar((weight * c[ch] + sum[ch]) / (weight + count));
        }
    }
    // Only the grown box is copied back, so pixels outside it are never touched.
    bitmapCopyRect(bmp, x0, y0, work, QRect(0, 0, work.width(), work.height()));
}

} // namespace mirelka
