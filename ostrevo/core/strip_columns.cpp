/*
 * Expresses each size-changing edit as a remap. remapColumns or remapRows builds a new picture in
 * which each output column or row is copied from one source index chosen by a small function, so
 * inserting repeats an index and deleting skips a range. The new picture is allocated and filled
 * before bmp is replaced, so a failed allocation leaves bmp untouched. Row copies run in bands
 * through forEachRowBand. The gradient writes into bmp in place, and smooth fills a caller's
 * buffer.
 */
#include "strip_columns.h"

#include "picture24.h"
#include "row_bands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace ostrevo {

namespace {

constexpr QImage::Format kFormat24 = QImage::Format_BGR888;

// out becomes a w x h picture, or empty when a side is 0 or less. False when the size does
// not fit an int or the memory cannot be had (a QImage that cannot allocate comes back null).
bool allocate(qint64 w, qint64 h, QImage &out)
{
    if (w <= 0 || h <= 0) {
        out = QImage();
        return true;
    }
    if (w > INT_MAX || h > INT_MAX)
        return false;
    out = QImage(int(w), int(h), kFormat24);
    return !out.isNull();
}

// dst becomes a picture of the given width and src's height whose column k is source column
// column(k); column() must give indexes inside src.
template<typename Column>
bool remapColumns(QImage &bmp, qint64 newWidth, Column column)
{
    // picture24 shares bmp's pixels when it is already 24-bit, so s stays valid even after bmp is
    // reassigned below.
    const QImage s = picture24(bmp);
    QImage d;
    if (!allocate(newWidth, s.height(), d))
        return false;
    if (!d.isNull()) {
        // The source index of each output column is computed once here, not once per row.
        std::vector<int> map(d.width());
        for (int k = 0; k < d.width(); ++k)
            map[k] = column(k);
        // Rows in bands on every core: a wide result is mostly the first touch of new memory.
        uchar *dst = d.bits();
        const qsizetype dstLine = d.bytesPerLine();
        // Bands hold about 65536 pixels. For example, a 4000-wide result gives bands of at least
        // 16 rows.
        forEachRowBand(d.height(), std::max(1, 65536 / d.width()), [&](int first, int end) {
            for (int y = first; y < end; ++y) {
                const uchar *sr = s.constScanLine(y);
                uchar *dr = dst + qsizetype(y) * dstLine;
                for (int k = 0; k < d.width(); ++k, dr += 3) {
                    const uchar *p = sr + qint64(map[k]) * 3;
                    dr[0] = p[0];
                    dr[1] = p[1];
                    dr[2] = p[2];
                }
            }
        });
    }
    bmp = d;
    return true;
}

// Each output row i is one memcpy of source row row(i). The width is unchanged, and bands hold
// about 64 KB of row bytes.
template<typename Row>
bool remapRows(QImage &bmp, qint64 newHeight, Row row)
{
    const QImage s = picture24(bmp);
    QImage d;
    if (!allocate(s.width(), newHeight, d))
        return false;
    const qsizetype bytes = qsizetype(s.width()) * 3;
    if (d.isNull()) {
        bmp = d;
        return true;
    }
    uchar *dst = d.bits();
    const qsizetype dstLine = d.bytesPerLine();
    forEachRowBand(d.height(), std::max<int>(1, int(65536 / std::max<qsizetype>(1, bytes))), [&](int first, int end) {
        for (int i = first; i < end; ++i)
            std::memcpy(dst + qsizetype(i) * dstLine, s.constScanLine(row(i)), size_t(bytes));
    });
    bmp = d;
    return true;
}

} // namespace

bool bitmapInsertCols(QImage &bmp, int x, int n)
{
    if (bmp.isNull() || n < 1)
        return true;
    const int W = bmp.width();
    x = std::clamp(x, 0, W - 1);
    // For example, W 5, x 2 and n 2 give width 7 with source columns 0,1,2,2,2,3,4, so column 2
    // appears once plus two copies.
    return remapColumns(bmp, qint64(W) + n, [=](int k) { return k < x ? k : (k < qint64(x) + n ? x : k - n); });
}

bool bitmapDeleteCols(QImage &bmp, int x, int n)
{
    if (bmp.isNull() || n < 1)
        return true;
    const int W = bmp.width();
    x = std::clamp(x, 0, W - 1);
    // For example, W 5, x 1 and n 2 give columns 0,3,4. With W 3, x 0 and n 5, the width is held
    // at 1, and min picks column 2, the last one.
    return remapColumns(bmp, std::max<qint64>(1, qint64(W) - n),
                        [=](int k) { return k < x ? k : int(std::min<qint64>(qint64(k) + n, W - 1)); });
}

bool bitmapInsertRows(QImage &bmp, int y, int n)
{
    const int H = bmp.isNull() ? 0 : bmp.height();
    if (y < 0 || n < 0 || y >= H)
        return true;
    // For example, H 4, y 1 and n 2 give rows 0,1,1,1,2,3.
    return remapRows(bmp, qint64(H) + n, [=](int i) { return i < y ? i : (i < qint64(y) + n ? y : i - n); });
}

bool bitmapDeleteRows(QImage &bmp, int y, int n)
{
    const int H = bmp.isNull() ? 0 : bmp.height();
    if (n < 0 || y >= H)
        return true;
    qint64 count = n;
    // A negative y eats into n. For example, y -2 and n 5 remove rows 0..2. With y -5 and n 3,
    // count becomes -2, so nothing is removed.
    if (y < 0) {
        count += y;
        y = 0;
        if (count <= 0)
            return true;
    }
    // When count reaches H, the new height is 0, and allocate leaves bmp as a null QImage.
    count = std::min<qint64>(count, H - y);
    return remapRows(bmp, H - count, [=](int i) { return i < y ? i : int(std::min<qint64>(i + count, H - 1)); });
}

void bitmapGradientCols(QImage &bmp, int x, int n)
{
    if (bmp.isNull() || x < 0 || x >= bmp.width())
        return;
    const int W = bmp.width();
    const qint64 f = std::min<qint64>(n, qint64(W) - x);
    // f counts columns from x up to the right edge. Fewer than 3 columns leave no column strictly
    // between the ends.
    if (f < 3)
        return;
    // Converting first ensures each scan line holds 3 bytes per pixel for the writes below.
    if (bmp.format() != kFormat24)
        bmp = picture24(bmp);
    for (int y = 0; y < bmp.height(); ++y) {
        uchar *row = bmp.scanLine(y);
        const uchar *left = row + qint64(x) * 3;
        const uchar *right = row + (x + f - 1) * 3;
        // For example, ends 0 and 100 with f 5 give 25, 50, 75. The integer division truncates
        // toward zero, so ends 100 and 0 with f 4 give 100 - 33 = 67 and then 34.
        for (qint64 m = 1; m <= f - 2; ++m)
            for (int c = 0; c < 3; ++c)
                row[(x + m) * 3 + c] = uchar(left[c] + (right[c] - left[c]) * m / (f - 1));
    }
}

qint64 accelerationWidth(const float *weights, int columns)
{
    double S = 0;
    for (int i = 0; i < columns; ++i)
        S += weights[i];
    // Both a non-finite sum and a sum of 2^31 or more would give a width that does not fit an int.
    if (!std::isfinite(S) || S >= 2147483648.0)
        return -1;
    return S < 1 ? 0 : qint64(S);
}

bool bitmapAcceleration(QImage &bmp, const float *weights)
{
    if (bmp.isNull())
        return true;
    const int W = bmp.width();
    const qint64 width = accelerationWidth(weights, W);
    if (width < 0)
        return false;
    const int newWidth = int(width);
    // Each slot starts at W - 1, so result columns that no weight reaches repeat the last source
    // column.
    std::vector<int> map(newWidth, W - 1);
    double T = 0;
    for (int i = 0; i < W; ++i) {
        // Both ends clamped into the result as doubles: partial sums may leave the int range.
        const double from = std::clamp(std::trunc(T), 0.0, double(newWidth));
        const double to = std::clamp(std::trunc(T + weights[i]), 0.0, double(newWidth));
        for (int k = int(from); k < int(to); ++k)
            map[k] = i;
        T += weights[i];
    }
    // When the width is 0, allocate yields an empty picture, so bmp becomes null.
    return remapColumns(bmp, newWidth, [&](int k) { return map[k]; });
}

// Copies the window plus a one-cell border into cells, so each output's 3x3 neighbourhood lies
// inside it. Output (m, t) reads cells t..t+2 and m..m+2, centred on the pixel (left + m + 1, top
// + t + 1), which is (cx - w/2 + m, cy - h/2 + t).
void smooth(const QImage &bmp, unsigned char *out, int w, int h, int cx, int cy)
{
    if (w <= 0 || h <= 0)
        return;
    const QImage s = picture24(bmp);
    const int W = s.isNull() ? 0 : s.width(), H = s.isNull() ? 0 : s.height();
    // Window of (w+2) x (h+2) cells, -1 where no pixel lies.
    const qint64 ww = qint64(w) + 2, wh = qint64(h) + 2;
    // qint16 leaves room for the -1 marker beside byte values 0..255.
    std::vector<qint16> cells(size_t(ww * wh * 3), -1);
    const qint64 left = qint64(cx) - w / 2 - 1, top = qint64(cy) - h / 2 - 1;
    for (qint64 a = 0; a < wh; ++a) {
        const qint64 y = top + a;
        if (y < 0 || y >= H)
            continue;
        const uchar *row = s.constScanLine(int(y));
        // b0 and b1 clip the copied cells to the picture's columns, just as the row test above
        // clips rows.
        const qint64 b0 = std::max<qint64>(0, -left), b1 = std::min<qint64>(ww, W - left);
        for (qint64 b = b0; b < b1; ++b)
            for (int c = 0; c < 3; ++c)
                cells[size_t((a * ww + b) * 3 + c)] = row[(left + b) * 3 + c];
    }
    for (qint64 t = 0; t < h; ++t) {
        for (qint64 m = 0; m < w; ++m) {
            int u = 0, sum[3] = {0, 0, 0};
            for (qint64 a = t; a < t + 3; ++a)
                for (qint64 b = m; b < m + 3; ++b) {
                    const qint16 *cell = &cells[size_t((a * ww + b) * 3)];
                    if (cell[0] < 0)
                        continue;
                    ++u;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += cell[c];
                }
            unsigned char *o = out + (t * w + m) * 3;
            // The rounding adds half the count. For example, a corner pixel with 4 neighbours
            // summing to 10 gives (10 + 2) / 4 = 3.
            for (int c = 0; c < 3; ++c)
                o[c] = uchar(u ? (sum[c] + u / 2) / u : 0);
        }
    }
}

} // namespace ostrevo
