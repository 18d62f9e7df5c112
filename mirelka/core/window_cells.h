#pragma once
// The cells a dab works on: square windows of a picture read into packed buffers (3 bytes a
// cell, blue, green, red, rows from the top), and the neighbourhood sums of smoothing and blur
// computed on them. Each fast form here has the plain definition beside it, which the tests
// and the benchmark hold it to.

#include <QImage>

#include <cstdint>
#include <vector>

namespace mirelka {

// cells := the (2 * half + 1)^2 pixels of pic (Format_BGR888, not empty) around (cx, cy), each
// position clamped into the picture, so cells outside it repeat the edge pixels. By rows.
void readWindow(const QImage &pic, int cx, int cy, int half, std::vector<unsigned char> &cells);

// Writes the cells of a (2 * half + 1)^2 window around (cx, cy) whose reach flag is set into pic
// (Format_BGR888), skipping cells whose position lies outside the picture.
void writeReached(QImage &pic, int cx, int cy, int half, const unsigned char *values,
                  const unsigned char *reach);

inline int squaredDistance(const unsigned char *a, const unsigned char *b)
{
    const int d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// Whether one of the eight neighbours of cell (x, y) of a w x h buffer lies farther than limit
// (a squared colour distance) from it. Neighbours outside the buffer are clamped onto it.
inline bool checkNearest(const unsigned char *buffer, int w, int h, int x, int y, int limit)
{
    const unsigned char *c = buffer + (std::size_t(y) * w + x) * 3;
    if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
        const std::size_t row = std::size_t(w) * 3;
        const unsigned char *up = c - row, *down = c + row;
        return squaredDistance(c, up - 3) > limit || squaredDistance(c, up) > limit
               || squaredDistance(c, up + 3) > limit || squaredDistance(c, c - 3) > limit
               || squaredDistance(c, c + 3) > limit || squaredDistance(c, down - 3) > limit
               || squaredDistance(c, down) > limit || squaredDistance(c, down + 3) > limit;
    }
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx < 0 ? 0 : (x + dx >= w ? w - 1 : x + dx);
            const int ny = y + dy < 0 ? 0 : (y + dy >= h ? h - 1 : y + dy);
            if (squaredDistance(c, buffer + (std::size_t(ny) * w + nx) * 3) > limit)
                return true;
        }
    return false;
}

// The plain definition of the smoothed value: per channel the sum over the (2s + 1)^2 cells
// around (x, y) without the centre, divided by (2s + 1)^2 - 1. Positions are clamped into the
// buffer and a clamped position equal to the centre is skipped; the divisor stays.
void diffusedValue(const unsigned char *buffer, int w, int h, int x, int y, int s,
                   unsigned char &red, unsigned char &green, unsigned char &blue);

// Summed-area table of a w x h window, per channel: any square's sum in four lookups.
class SummedArea
{
public:
    void build(const unsigned char *buffer, int w, int h);
    // diffusedValue for a cell whose (2s + 1)^2 square lies inside the window, written as
    // blue, green, red to out.
    void diffused(const unsigned char *buffer, int x, int y, int s, unsigned char *out) const;

private:
    int m_stride = 0; // w + 1 entries a row
    std::vector<std::uint32_t> m_sums; // (h + 1) x (w + 1) x 3, a zero row and column first
};

// Blur of a side x side window: for every cell of the inner (side - 2b)^2 square, whose window
// position is (b + i, b + j), the per-channel mean of the flagged cells of the (2b + 1)^2 square
// around it. out gets blue, green, red per inner cell and filled 1 where the square held a
// flagged cell; an inner cell without one gets filled 0 and out 0. Running sums over columns
// and then along each row.
void flaggedBoxMeans(const unsigned char *cells, const unsigned char *flags, int side, int b,
                     unsigned char *out, unsigned char *filled);
// The same by plain sums over every square.
void flaggedBoxMeansDirect(const unsigned char *cells, const unsigned char *flags, int side, int b,
                           unsigned char *out, unsigned char *filled);

} // namespace mirelka
