/*
 * Moves square windows of a BGR888 picture into and out of packed 3-byte buffers and computes
 * neighbourhood means on them. readWindow fills a buffer with edge-clamped pixels, the smoothing
 * and blur sums work on that buffer, and writeReached copies flagged cells back, skipping those
 * off the picture. SummedArea::diffused gives diffusedValue's result in four lookups once build
 * has run over the same buffer, and flaggedBoxMeans gives flaggedBoxMeansDirect's by running sums.
 */
#include "window_cells.h"

#include <algorithm>
#include <cstring>

namespace mirelka {

namespace {

// Writes count copies of the 3-byte pixel p from d onward; a count of 0 writes nothing.
void repeatPixel(unsigned char *d, const unsigned char *p, int count)
{
    for (int i = 0; i < count; ++i, d += 3) {
        d[0] = p[0];
        d[1] = p[1];
        d[2] = p[2];
    }
}

} // namespace

void readWindow(const QImage &pic, int cx, int cy, int half, std::vector<unsigned char> &cells)
{
    const int n = 2 * half + 1;
    const int w = pic.width(), h = pic.height();
    cells.resize(std::size_t(n) * std::size_t(n) * 3);
    const int left = cx - half;
    // Columns left of the picture, inside it and right of it.
    const int before = std::clamp(-left, 0, n);
    // Capping after at n - before keeps inside at zero or more. With w 10 and half 3, cx 1 gives
    // left -2: two repeated columns, then picture columns 0 to 4; cx 8 copies columns 5 to 9, then
    // column 9 twice.
    const int after = std::clamp(left + n - w, 0, n - before);
    const int inside = n - before - after;
    unsigned char *d = cells.data();
    for (int j = 0; j < n; ++j, d += std::size_t(n) * 3) {
        // Rows are clamped the same way, so rows above or below the picture repeat its edge row.
        const uchar *row = pic.constScanLine(std::clamp(cy - half + j, 0, h - 1));
        repeatPixel(d, row, before);
        if (inside > 0)
            std::memcpy(d + before * 3, row + std::size_t(left + before) * 3, std::size_t(inside) * 3);
        repeatPixel(d + std::size_t(before + inside) * 3, row + std::size_t(w - 1) * 3, after);
    }
}

void writeReached(QImage &pic, int cx, int cy, int half, const unsigned char *values,
                  const unsigned char *reach)
{
    const int n = 2 * half + 1;
    const int w = pic.width(), h = pic.height();
    // i0..i1 and j0..j1 are the window columns and rows whose picture position lies inside; with w
    // 10, half 3 and cx 1 the columns run from 2 to 6.
    const int i0 = std::max(0, half - cx), i1 = std::min(n - 1, w - 1 - cx + half);
    const int j0 = std::max(0, half - cy), j1 = std::min(n - 1, h - 1 - cy + half);
    for (int j = j0; j <= j1; ++j) {
        // row is addressed as window column 0, and only its columns i0..i1 are touched.
        uchar *row = pic.scanLine(cy - half + j) + std::ptrdiff_t(cx - half) * 3;
        const std::size_t base = std::size_t(j) * n;
        for (int i = i0; i <= i1; ++i) {
            if (!reach[base + i])
                continue;
            const unsigned char *v = values + (base + i) * 3;
            uchar *p = row + i * 3;
            p[0] = v[0];
            p[1] = v[1];
            p[2] = v[2];
        }
    }
}

void diffusedValue(const unsigned char *buffer, int w, int h, int x, int y, int s,
                   unsigned char &red, unsigned char &green, unsigned char &blue)
{
    int sum[3] = {0, 0, 0};
    for (int dy = -s; dy <= s; ++dy)
        for (int dx = -s; dx <= s; ++dx) {
            const int nx = std::clamp(x + dx, 0, w - 1), ny = std::clamp(y + dy, 0, h - 1);
            // At corner (0,0) with s 1, four positions clamp onto the centre and are skipped, five
            // are summed, and the divisor stays 8.
            if (nx == x && ny == y)
                continue;
            const unsigned char *p = buffer + (std::size_t(ny) * w + nx) * 3;
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
    const int count = (2 * s + 1) * (2 * s + 1) - 1;
    blue = static_cast<unsigned char>(sum[0] / count);
    green = static_cast<unsigned char>(sum[1] / count);
    red = static_cast<unsigned char>(sum[2] / count);
}

void SummedArea::build(const unsigned char *buffer, int w, int h)
{
    // Entry (y + 1, x + 1) holds the per-channel sum of rows 0..y and columns 0..x; the zero first
    // row and column let a square that starts at 0 be read without a special case.
    m_stride = w + 1;
    m_sums.assign(std::size_t(h + 1) * m_stride * 3, 0);
    for (int y = 0; y < h; ++y) {
        const unsigned char *p = buffer + std::size_t(y) * w * 3;
        const std::uint32_t *above = m_sums.data() + std::size_t(y) * m_stride * 3;
        std::uint32_t *cur = m_sums.data() + std::size_t(y + 1) * m_stride * 3;
        std::uint32_t run[3] = {0, 0, 0};
        for (int x = 0; x < w; ++x, p += 3) {
            for (int c = 0; c < 3; ++c) {
                run[c] += p[c];
                cur[(x + 1) * 3 + c] = above[(x + 1) * 3 + c] + run[c];
            }
        }
    }
}

void SummedArea::diffused(const unsigned char *buffer, int x, int y, int s, unsigned char *out) const
{
    const int w = m_stride - 1;
    const std::uint32_t *top = m_sums.data() + std::size_t(y - s) * m_stride * 3;
    const std::uint32_t *bottom = m_sums.data() + std::size_t(y + s + 1) * m_stride * 3;
    // The square's sum is bottom-right minus bottom-left minus top-right plus top-left, which is
    // why the whole (2s + 1)^2 square has to lie inside the window.
    const int l = (x - s) * 3, r = (x + s + 1) * 3;
    const unsigned char *c = buffer + (std::size_t(y) * w + x) * 3;
    const std::uint32_t count = std::uint32_t((2 * s + 1) * (2 * s + 1) - 1);
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<unsigned char>(
            (bottom[r + k] - bottom[l + k] - top[r + k] + top[l + k] - c[k]) / count);
}

void flaggedBoxMeans(const unsigned char *cells, const unsigned char *flags, int side, int b,
                     unsigned char *out, unsigned char *filled)
{
    // With side 9 and b 2, n is 5, and inner cell (i, j) averages window rows j..j+4 and columns
    // i..i+4.
    const int n = side - 2 * b;
    const int k = 2 * b + 1;
    // Per window column: blue, green, red and count of the flagged cells in the current band of
    // k rows.
    std::vector<std::uint32_t> column(std::size_t(side) * 4, 0);
    auto addRow = [&](int row, int sign) {
        const unsigned char *p = cells + std::size_t(row) * side * 3;
        const unsigned char *f = flags + std::size_t(row) * side;
        std::uint32_t *c = column.data();
        for (int x = 0; x < side; ++x, p += 3, c += 4) {
            // m is 0 for an unflagged cell and otherwise sign taken as unsigned, so the same pass
            // both adds and removes a row.
            const std::uint32_t m = std::uint32_t(f[x] != 0) * std::uint32_t(sign);
            c[0] += m * p[0];
            c[1] += m * p[1];
            c[2] += m * p[2];
            c[3] += m;
        }
    };
    // The first band is rows 0..2b; each later j adds row j + 2b and drops row j - 1.
    for (int row = 0; row < k; ++row)
        addRow(row, 1);
    for (int j = 0; j < n; ++j) {
        if (j > 0) {
            addRow(j + 2 * b, 1);
            addRow(j - 1, -1); // unsigned wrap-around subtracts exactly
        }
        std::uint32_t s[4] = {0, 0, 0, 0};
        // The first box of a row sums columns 0..2b; each later step adds column i + 2b and drops
        // column i - 1.
        for (int x = 0; x < k; ++x)
            for (int c = 0; c < 4; ++c)
                s[c] += column[std::size_t(x) * 4 + c];
        unsigned char *o = out + std::size_t(j) * n * 3;
        unsigned char *f = filled + std::size_t(j) * n;
        for (int i = 0; i < n; ++i, o += 3) {
            if (i > 0) {
                const std::uint32_t *in = column.data() + std::size_t(i + 2 * b) * 4;
                const std::uint32_t *gone = column.data() + std::size_t(i - 1) * 4;
                for (int c = 0; c < 4; ++c)
                    s[c] += in[c] - gone[c];
            }
            // A square without flagged cells yields 0 and filled 0, which avoids dividing by zero.
            if (s[3] == 0) {
                o[0] = o[1] = o[2] = 0;
                f[i] = 0;
                continue;
            }
            o[0] = static_cast<unsigned char>(s[0] / s[3]);
            o[1] = static_cast<unsigned char>(s[1] / s[3]);
            o[2] = static_cast<unsigned char>(s[2] / s[3]);
            f[i] = 1;
        }
    }
}

void flaggedBoxMeansDirect(const unsigned char *cells, const unsigned char *flags, int side, int b,
                           unsigned char *out, unsigned char *filled)
{
    const int n = side - 2 * b;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            std::uint32_t s[3] = {0, 0, 0};
            std::uint32_t count = 0;
            // Sums each (2b + 1)^2 square directly, which costs that many reads for every inner
            // cell; this is the reference that flaggedBoxMeans is held to.
            for (int y = j; y <= j + 2 * b; ++y)
                for (int x = i; x <= i + 2 * b; ++x) {
                    if (!flags[std::size_t(y) * side + x])
                        continue;
                    const unsigned char *p = cells + (std::size_t(y) * side + x) * 3;
                    s[0] += p[0];
                    s[1] += p[1];
                    s[2] += p[2];
                    ++count;
                }
            unsigned char *o = out + (std::size_t(j) * n + i) * 3;
            // filled marks a square that held any flagged cell; an empty square writes 0, as
            // flaggedBoxMeans does.
            filled[std::size_t(j) * n + i] = count != 0;
            for (int c = 0; c < 3; ++c)
                o[c] = count ? static_cast<unsigned char>(s[c] / count) : 0;
        }
}

} // namespace mirelka
