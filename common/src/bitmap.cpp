#include "bitmap.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr QImage::Format kFormat24 = QImage::Format_BGR888;

// src as a 24-bit picture: shares its data when it already is one. Holding this copy also
// keeps the source's pixels alive and unchanged when the destination is the same QImage.
QImage source24(const QImage &src)
{
    if (src.isNull() || src.format() == kFormat24)
        return src;
    return src.convertToFormat(kFormat24);
}

// dst becomes a w x h picture of the given format; its buffer is kept when it already fits.
void setSize(QImage &dst, int w, int h, QImage::Format format = kFormat24)
{
    if (w <= 0 || h <= 0) {
        dst = QImage();
        return;
    }
    if (dst.width() != w || dst.height() != h || dst.format() != format)
        dst = QImage(w, h, format);
}

// For the copies into a destination of its own size: false when either picture is empty;
// otherwise dst is made 24-bit, keeping its size and pixels.
bool intoDestination(const QImage &s, QImage &dst)
{
    if (s.isNull() || dst.isNull())
        return false;
    if (dst.format() != kFormat24)
        dst = dst.convertToFormat(kFormat24);
    return true;
}

// Row pointers without a detach check per call; offsets in 64 bits.
struct Rows {
    uchar *base;
    qsizetype stride;
    uchar *operator[](qint64 y) const { return base + y * stride; }
};
struct ConstRows {
    const uchar *base;
    qsizetype stride;
    const uchar *operator[](qint64 y) const { return base + y * stride; }
};
Rows rowsOf(QImage &img) { return {img.bits(), img.bytesPerLine()}; }
ConstRows rowsOf(const QImage &img) { return {img.constBits(), img.bytesPerLine()}; }

inline void copyPixel(uchar *d, const uchar *s)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

// Packs the 8 pixels at q[0..7] into 24 bytes at d with 8 loads of 4 bytes and 3 stores of
// 8 bytes. Each load takes one byte past its pixel: the byte after every pixel read must lie
// inside the picture.
inline void pack8(uchar *d, const uchar *const q[8])
{
    static_assert(std::endian::native == std::endian::little);
    const auto load = [](const uchar *p) {
        quint32 v;
        std::memcpy(&v, p, 4);
        return quint64(v & 0xFFFFFFu);
    };
    const auto store = [](uchar *p, quint64 v) { std::memcpy(p, &v, 8); };
    const quint64 a0 = load(q[0]), a1 = load(q[1]), a2 = load(q[2]), a3 = load(q[3]);
    const quint64 a4 = load(q[4]), a5 = load(q[5]), a6 = load(q[6]), a7 = load(q[7]);
    store(d, a0 | a1 << 24 | a2 << 48);
    store(d + 8, a2 >> 16 | a3 << 8 | a4 << 32 | a5 << 56);
    store(d + 16, a5 >> 8 | a6 << 16 | a7 << 40);
}

// pack8 of the pixels at p, p + step, ..., p + 7 * step.
inline void gather8(uchar *d, const uchar *p, qsizetype step)
{
    const uchar *const q[8] = {p, p + step, p + 2 * step, p + 3 * step, p + 4 * step, p + 5 * step, p + 6 * step, p + 7 * step};
    pack8(d, q);
}

// d receives the n pixels of s in reverse order.
void reverseRow(uchar *d, const uchar *s, int n)
{
    if (n <= 0)
        return;
    // The row's last pixel goes first and alone: a wide read there would pass the row's end.
    const uchar *p = s + qint64(n - 1) * 3;
    copyPixel(d, p);
    int i = 1;
    for (d += 3, p -= 3; i + 8 <= n; i += 8, d += 24, p -= 24)
        gather8(d, p, -3);
    for (; i < n; ++i, d += 3, p -= 3)
        copyPixel(d, p);
}

// d receives the n pixels of s as they are.
void copyRow(uchar *d, const uchar *s, int n)
{
    std::memcpy(d, s, size_t(n) * 3);
}

// dst becomes the size of s; each of its rows is rowFn(dst row, source row, width), the
// source rows taken from the bottom up when upsideDown is set.
template <typename RowFn> void copyRows(const QImage &s, QImage &dst, bool upsideDown, RowFn rowFn)
{
    const int W = s.width(), H = s.height();
    setSize(dst, W, H);
    if (dst.isNull())
        return;
    const ConstRows from = rowsOf(s);
    const Rows to = rowsOf(dst);
    for (int y = 0; y < H; ++y)
        rowFn(to[y], from[upsideDown ? H - 1 - y : y], W);
}

// n pixels of one colour, doubling the filled part with each copy.
void fillPixels(uchar *d, qint64 n, uchar b, uchar g, uchar r)
{
    if (n <= 0)
        return;
    d[0] = b;
    d[1] = g;
    d[2] = r;
    qint64 done = 1;
    while (done < n) {
        const qint64 chunk = std::min(done, n - done);
        std::memcpy(d + done * 3, d, size_t(chunk) * 3);
        done += chunk;
    }
}

// dst becomes w x h; dst(i, j) = s(x + i, y + j) inside s, the colour (b, g, r) elsewhere.
void copyWithFill(const QImage &s, QImage &dst, int x, int y, int w, int h, uchar b, uchar g, uchar r)
{
    setSize(dst, w, h);
    if (dst.isNull())
        return;
    const qint64 W = s.width(), H = s.height();
    // Columns of the rectangle that lie inside s: [left, right) counted in dst.
    const qint64 left = std::clamp<qint64>(-qint64(x), 0, w);
    const qint64 right = std::clamp<qint64>(W - x, left, w);
    const ConstRows from = rowsOf(s);
    const Rows to = rowsOf(dst);
    for (int i = 0; i < h; ++i) {
        uchar *d = to[i];
        const qint64 sy = qint64(y) + i;
        if (sy < 0 || sy >= H || left == right) {
            fillPixels(d, w, b, g, r);
            continue;
        }
        fillPixels(d, left, b, g, r);
        std::memcpy(d + left * 3, from[sy] + (x + left) * 3, size_t(right - left) * 3);
        fillPixels(d + right * 3, w - right, b, g, r);
    }
}

// Fills dst so that dst(x, y) = *(origin + x * xStep + y * yStep): a transposition, read
// and written in tiles that stay in the first-level cache, eight pixels per step. The pixels
// of dst row narrowRow come from the source's last column and are read one by one.
void transposeInto(QImage &dst, const uchar *origin, qsizetype xStep, qsizetype yStep, int narrowRow)
{
    // 16 destination rows (source columns) by 64 destination columns (source rows) were the
    // fastest tile on a 24-megapixel picture.
    constexpr int kTileRows = 16, kTileCols = 64;
    const int dW = dst.width(), dH = dst.height();
    const Rows to = rowsOf(dst);
    for (int by = 0; by < dH; by += kTileRows) {
        const int yEnd = std::min(by + kTileRows, dH);
        for (int bx = 0; bx < dW; bx += kTileCols) {
            const int xEnd = std::min(bx + kTileCols, dW);
            for (int y = by; y < yEnd; ++y) {
                uchar *d = to[y] + qint64(bx) * 3;
                const uchar *p = origin + qint64(bx) * xStep + qint64(y) * yStep;
                int x = bx;
                if (y != narrowRow)
                    for (; x + 8 <= xEnd; x += 8, d += 24, p += 8 * xStep)
                        gather8(d, p, xStep);
                for (; x < xEnd; ++x, d += 3, p += xStep)
                    copyPixel(d, p);
            }
        }
    }
}

// Adds the blue, green and red bytes of the pixels in [p, end) to sums[0..2]. Sixteen pixels
// at a time go to 48 lanes that the compiler keeps in vector registers.
void addChannelSums(const uchar *p, const uchar *end, quint64 sums[3])
{
    constexpr int kBlock = 48;
    // A 32-bit lane takes at most 2^24 blocks of 255 before it could overflow.
    constexpr qint64 kBlocksPerFlush = qint64(1) << 24;
    while (end - p >= kBlock) {
        quint32 lanes[kBlock] = {};
        const uchar *stop = p + std::min<qint64>((end - p) / kBlock, kBlocksPerFlush) * kBlock;
        for (; p < stop; p += kBlock)
            for (int c = 0; c < kBlock; ++c)
                lanes[c] += p[c];
        for (int c = 0; c < kBlock; ++c)
            sums[c % 3] += lanes[c];
    }
    for (; p < end; p += 3) {
        sums[0] += p[0];
        sums[1] += p[1];
        sums[2] += p[2];
    }
}

} // namespace

void bitmapRotate(const QImage &src, QImage &dst, int angle)
{
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270)
        return;
    const QImage s = source24(src);
    const int W = s.width(), H = s.height();
    const ConstRows from = rowsOf(s);
    switch (angle) {
    case 0:
        copyRows(s, dst, false, copyRow);
        break;
    case 180:
        copyRows(s, dst, true, reverseRow);
        break;
    case 90: // dst(x, y) = src(y, H - 1 - x)
        setSize(dst, H, W);
        if (!dst.isNull())
            transposeInto(dst, from[H - 1], -from.stride, 3, W - 1);
        break;
    case 270: // dst(x, y) = src(W - 1 - y, x)
        setSize(dst, H, W);
        if (!dst.isNull())
            transposeInto(dst, from[0] + qint64(W - 1) * 3, from.stride, -3, 0);
        break;
    }
}

void bitmapMirrorHor(const QImage &src, QImage &dst)
{
    copyRows(source24(src), dst, true, copyRow);
}

void bitmapMirrorVert(const QImage &src, QImage &dst)
{
    copyRows(source24(src), dst, false, reverseRow);
}

void bitmapCut(const QImage &src, int x, int y, int w, int h, QImage &dst)
{
    copyWithFill(source24(src), dst, x, y, w, h, 0, 0, 0);
}

void bitmapCrop(const QImage &src, QImage &dst, int x, int y, int w, int h)
{
    const QImage s = source24(src);
    const int W = s.width(), H = s.height();
    if (s.isNull()) {
        dst = QImage();
        return;
    }
    x = std::clamp(x, 0, W - 1);
    y = std::clamp(y, 0, H - 1);
    w = int(std::clamp<qint64>(w, 1, W - x));
    h = int(std::clamp<qint64>(h, 1, H - y));
    copyWithFill(s, dst, x, y, w, h, 0, 0, 0);
}

void bitmapCrop(const QImage &src, QImage &dst, int x, int y, int w, int h, quint32 color)
{
    copyWithFill(source24(src), dst, x, y, w, h, uchar(color >> 16), uchar(color >> 8), uchar(color));
}

bool bitmapCopyRect(const QImage &src, QImage &dst, const std::atomic<bool> *stop)
{
    const QImage s = source24(src);
    if (!intoDestination(s, dst))
        return true;
    const int sW = s.width(), sH = s.height(), dW = dst.width(), dH = dst.height();
    const ConstRows from = rowsOf(s);
    const Rows to = rowsOf(dst);

    // Source index k * (srcN - 1) / (dstN - 1) for k = 0, 1, ... without a division per step:
    // quotient and remainder advance by the whole and the fractional step.
    struct Stepper {
        int den, whole, frac, value = 0, acc = 0;
        Stepper(int srcN, int dstN)
            : den(std::max(dstN - 1, 1)), whole(dstN > 1 ? (srcN - 1) / den : 0), frac(dstN > 1 ? (srcN - 1) % den : 0)
        {
        }
        void next()
        {
            value += whole;
            acc += frac;
            if (acc >= den) {
                ++value;
                acc -= den;
            }
        }
    };

    // The column mapping is the same for every row: it is worked out once per band of
    // columns, on the stack, and the band is filled row by row.
    constexpr int kBand = 2048;
    quint32 offsets[kBand]; // byte offsets into a source row (a QImage row stays below 2^31 bytes)
    Stepper col(sW, dW);
    for (int x0 = 0; x0 < dW; x0 += kBand) {
        const int n = std::min(kBand, dW - x0);
        for (int i = 0; i < n; ++i, col.next())
            offsets[i] = quint32(col.value) * 3;
        // Columns that take src's last column stay out of the eight-pixel steps: the byte
        // after that pixel may lie past the picture. They are the band's last ones, and all
        // of them when src is one pixel wide.
        int safe = n;
        while (safe > 0 && offsets[safe - 1] == quint32(sW - 1) * 3)
            --safe;
        const int wide = safe / 8 * 8;
        Stepper row(sH, dH);
        int lastSourceRow = -1;
        for (int y = 0; y < dH; ++y, row.next()) {
            if (stop && y % 1024 == 0 && stop->load(std::memory_order_relaxed))
                return false;
            uchar *d = to[y] + qint64(x0) * 3;
            if (row.value == lastSourceRow) { // a row stretched over several: copy the one made
                std::memcpy(d, to[y - 1] + qint64(x0) * 3, size_t(n) * 3);
                continue;
            }
            lastSourceRow = row.value;
            const uchar *line = from[row.value];
            int i = 0;
            for (; i < wide; i += 8, d += 24) {
                const uchar *const q[8] = {line + offsets[i],     line + offsets[i + 1], line + offsets[i + 2],
                                           line + offsets[i + 3], line + offsets[i + 4], line + offsets[i + 5],
                                           line + offsets[i + 6], line + offsets[i + 7]};
                pack8(d, q);
            }
            for (; i < n; ++i, d += 3)
                copyPixel(d, line + offsets[i]);
        }
    }
    return true;
}

void bitmapCopyRect(QImage &dst, int x, int y, const QImage &src, QRect r)
{
    const QImage s = source24(src);
    if (!intoDestination(s, dst))
        return;
    const qint64 sW = s.width(), sH = s.height(), dW = dst.width(), dH = dst.height();
    const qint64 left = r.left(), top = r.top();
    // Rows Row of src with Row and y + Row - top inside both pictures.
    const qint64 rowFirst = std::max({qint64(r.top()), qint64(0), top - y});
    const qint64 rowLast = std::min({qint64(r.bottom()), sH - 1, dH - 1 - y + top});
    // Offsets j of the rectangle's columns with left + j and x + j inside both pictures.
    const qint64 jFirst = std::max({qint64(0), -left, -qint64(x)});
    const qint64 jLast = std::min({qint64(r.right()) - left, sW - 1 - left, dW - 1 - x});
    if (rowFirst > rowLast || jFirst > jLast)
        return;
    const ConstRows from = rowsOf(s);
    const Rows to = rowsOf(dst);
    for (qint64 Row = rowFirst; Row <= rowLast; ++Row)
        std::memcpy(to[y + Row - top] + (x + jFirst) * 3, from[Row] + (left + jFirst) * 3,
                    size_t(jLast - jFirst + 1) * 3);
}

void get_rect_with_aspect(int w, int h, int boxW, int boxH, int /*mode*/, int &outW, int &outH, int &x, int &y)
{
    if (w <= 0 || h <= 0 || boxW <= 0 || boxH <= 0) { // no shape to keep: fill the box
        outW = std::max(boxW, 0);
        outH = std::max(boxH, 0);
        x = y = 0;
        return;
    }
    const double aspect = double(w) / double(h);
    const double boxAspect = double(boxW) / double(boxH);
    if (aspect >= boxAspect) {
        outH = boxH;
        outW = int(std::min(aspect * boxH, double(INT_MAX)));
        x = int((qint64(boxW) - outW) / 2);
        y = 0;
    } else {
        outW = boxW;
        outH = int(std::min(boxW / aspect, double(INT_MAX)));
        x = 0;
        y = int((qint64(boxH) - outH) / 2);
    }
}

void getRectColor(const unsigned char *matrix, int width, int height, double x1, double y1, double x2, double y2,
                  unsigned char *bgrOut)
{
    const double area = (x2 - x1) * (y2 - y1);
    if (!(area > 0) || !matrix || width <= 0 || height <= 0) {
        bgrOut[0] = bgrOut[1] = bgrOut[2] = 255;
        return;
    }
    // Rows and columns the rectangle touches, kept inside the matrix.
    const auto cell = [](double v, int limit) { return int(std::clamp(v, -1.0, double(limit) + 1.0)); };
    const int i0 = std::max(cell(std::floor(y1), height), 0), i1 = std::min(cell(std::ceil(y2), height) - 1, height - 1);
    const int j0 = std::max(cell(std::floor(x1), width), 0), j1 = std::min(cell(std::ceil(x2), width) - 1, width - 1);
    const auto overlap = [](int k, double lo, double hi) { return std::min(k + 1.0, hi) - std::max(double(k), lo); };

    double sum[3] = {0, 0, 0};
    if (i0 <= i1 && j0 <= j1) {
        const double wFirst = overlap(j0, x1, x2), wLast = overlap(j1, x1, x2);
        for (int i = i0; i <= i1; ++i) {
            const double wy = overlap(i, y1, y2);
            const uchar *row = matrix + (qint64(i) * width) * 3;
            // Columns strictly between the first and the last have the weight 1: whole sums.
            quint64 inner[3] = {0, 0, 0};
            if (j1 > j0 + 1)
                addChannelSums(row + qint64(j0 + 1) * 3, row + qint64(j1) * 3, inner);
            const uchar *first = row + qint64(j0) * 3, *last = row + qint64(j1) * 3;
            for (int c = 0; c < 3; ++c) {
                double rowSum = wFirst * first[c];
                if (j1 > j0)
                    rowSum += double(inner[c]) + wLast * last[c];
                sum[c] += wy * rowSum;
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        // A small allowance so that a mean that is a whole number in exact arithmetic (a
        // uniform colour over a fractional rectangle) is not cut to the number below it.
        const double mean = sum[c] / area + 1e-6;
        bgrOut[c] = uchar(std::min(mean, 255.0));
    }
}

RectColor getRectColor(const unsigned char *matrix, int width, int height, double x1, double y1, double x2, double y2)
{
    unsigned char bgr[3];
    getRectColor(matrix, width, height, x1, y1, x2, y2, bgr);
    return {bgr[0], bgr[1], bgr[2]};
}

void makeBitmapFromMatrix(QImage &bmp, const unsigned char *matrix, int width, int height, int bits)
{
    if (bits != 24 && bits != 32)
        return;
    const int bytesPerPixel = bits / 8;
    setSize(bmp, width, height, bits == 24 ? kFormat24 : QImage::Format_ARGB32);
    if (bmp.isNull() || !matrix)
        return;
    const size_t rowBytes = size_t(width) * bytesPerPixel;
    const Rows to = rowsOf(bmp);
    for (int y = 0; y < height; ++y)
        std::memcpy(to[y], matrix + qint64(y) * qint64(rowBytes), rowBytes);
}

void makeMatrixFromBitmap(const QImage &bmp, unsigned char *matrix)
{
    const QImage s = source24(bmp);
    if (s.isNull() || !matrix)
        return;
    const size_t rowBytes = size_t(s.width()) * 3;
    const ConstRows from = rowsOf(s);
    for (int y = 0; y < s.height(); ++y)
        std::memcpy(matrix + qint64(y) * qint64(rowBytes), from[y], rowBytes);
}
