#include "frame_tuning.h"

#include "bitmap.h"
#include "picture_codecs.h"
#include "row_bands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace brimora {

namespace {

// src as a 24-bit picture: itself when it already is one (no copy), converted otherwise.
QImage as24Bit(const QImage &src)
{
    return src.format() == QImage::Format_BGR888 ? src : src.convertToFormat(QImage::Format_BGR888);
}

// Makes dst a w x h 24-bit picture, keeping its buffer when it already is one. False, with dst
// null, for an empty or oversized rectangle or when the memory cannot be had.
bool makeDestination(QImage &dst, int w, int h)
{
    if (w < 1 || h < 1 || w > picture_io::kMaxSide || h > picture_io::kMaxSide
        || qint64(w) * h > picture_io::pixel_limit()) {
        dst = QImage();
        return false;
    }
    if (dst.format() != QImage::Format_BGR888 || dst.width() != w || dst.height() != h)
        dst = QImage(w, h, QImage::Format_BGR888);
    return !dst.isNull();
}

void fillRun(uchar *row, int from, int to, const uchar *bgr)
{
    for (uchar *d = row + qsizetype(from) * 3, *end = row + qsizetype(to) * 3; d < end; d += 3) {
        d[0] = bgr[0];
        d[1] = bgr[1];
        d[2] = bgr[2];
    }
}

// The run [j0, j1) of columns 0 .. w - 1 on which all four tests of tests(j) hold, each test
// being monotone in j (true on a prefix, a suffix, everywhere or nowhere). Empty: j0 == j1.
template<typename Tests>
std::pair<int, int> insideRun(int w, const Tests &tests)
{
    const std::array<bool, 4> atFirst = tests(0), atLast = tests(w - 1);
    int j0 = 0, j1 = w;
    for (size_t k = 0; k < 4; ++k) {
        if (!atFirst[k] && !atLast[k])
            return {0, 0};
        if (atFirst[k] == atLast[k])
            continue;
        // The switch between the two ends: lo holds atFirst's answer, hi the other.
        int lo = 0, hi = w - 1;
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            (tests(mid)[k] == atFirst[k] ? lo : hi) = mid;
        }
        if (atFirst[k])
            j1 = std::min(j1, hi); // true on [0, hi)
        else
            j0 = std::max(j0, hi); // true on [hi, w)
    }
    return j0 < j1 ? std::pair{j0, j1} : std::pair{0, 0};
}

bool setRows(const QImage &srcIn, QImage &dst, int x, int y, int w, int h, quint32 colour, double angle,
             double scale, const uchar *curve, int threads)
{
    // The source is held (and converted when needed) before dst is touched, so that src and dst
    // may be the same picture.
    const QImage src = as24Bit(srcIn);
    if (!makeDestination(dst, w, h))
        return false;

    const uchar background[3] = {uchar(colour >> 16), uchar(colour >> 8), uchar(colour)};
    const uchar fill[3] = {curve ? curve[background[0]] : background[0], curve ? curve[background[1]] : background[1],
                           curve ? curve[background[2]] : background[2]};
    uchar *const dstBits = dst.bits(); // detached once, here, before the bands write
    const qsizetype dstStride = dst.bytesPerLine();

    if (scale == 1000.0) {
        // s = 1000 / (1000 - scale) grows without bound as scale nears 1000: every sample
        // leaves the source.
        forRowBands(h, threads, [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                fillRun(dstBits + i * dstStride, 0, w, fill);
        });
        return true;
    }

    const double a = angle * std::numbers::pi / 180.0;
    const double S = std::sin(a), C = std::cos(a);
    const double s = scale > 0 ? 1000.0 / (1000.0 - scale) : (scale + 1000.0) / 1000.0;
    const int hw = w / 2, hh = h / 2;
    const double X = double(x) + double(hw), Y = double(y) + double(hh);
    const double W = src.width(), H = src.height();
    const uchar *const srcBits = src.constBits();
    const qsizetype srcStride = src.bytesPerLine();

    // The column terms of the sampling formula, the same products it forms per pixel.
    std::vector<double> colC(static_cast<size_t>(w)), colS(static_cast<size_t>(w));
    for (int j = 0; j < w; ++j) {
        colC[size_t(j)] = double(j - hw) * C;
        colS[size_t(j)] = double(j - hw) * S;
    }

    forRowBands(h, threads, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const double rowS = double(i - hh) * S, rowC = double(i - hh) * C;
            auto sampleX = [&](int j) { return X + s * (colC[size_t(j)] - rowS); };
            auto sampleY = [&](int j) { return Y + s * (colS[size_t(j)] + rowC); };
            // Truncation toward zero lands inside exactly when -1 < sx < W. Each of the four
            // tests holds on one run of columns (the sample moves monotonically along a row,
            // rounding included), so the row splits into background, samples, background.
            // The tests are made in double: a point beyond the int range (or not a number)
            // never reaches the conversion.
            const auto [j0, j1] = insideRun(w, [&](int j) {
                const double sx = sampleX(j), sy = sampleY(j);
                return std::array<bool, 4>{sx > -1.0, sx < W, sy > -1.0, sy < H};
            });
            uchar *const row = dstBits + i * dstStride;
            fillRun(row, 0, j0, fill);
            uchar *d = row + qsizetype(j0) * 3;
            for (int j = j0; j < j1; ++j, d += 3) {
                const uchar *p = srcBits + qsizetype(int(sampleY(j))) * srcStride + qsizetype(int(sampleX(j))) * 3;
                if (curve) {
                    d[0] = curve[p[0]];
                    d[1] = curve[p[1]];
                    d[2] = curve[p[2]];
                } else {
                    d[0] = p[0];
                    d[1] = p[1];
                    d[2] = p[2];
                }
            }
            fillRun(row, j1, w, fill);
        }
    });
    return true;
}

} // namespace

bool bitmapSet(const QImage &src, QImage &dst, int x, int y, int w, int h, quint32 colour, double angle, double scale,
               int threads)
{
    return setRows(src, dst, x, y, w, h, colour, angle, scale, nullptr, threads);
}

bool bitmapSetWithCurve(const QImage &src, QImage &dst, int x, int y, int w, int h, quint32 colour, double angle,
                        double scale, const ColorCurve &curve, int threads)
{
    return setRows(src, dst, x, y, w, h, colour, angle, scale, curve.isIdentity() ? nullptr : curve.table(),
                   threads);
}

void bitmapRotateInBands(const QImage &srcIn, QImage &dst, int angle, int threads)
{
    if (angle != 90 && angle != 180 && angle != 270) {
        bitmapRotate(srcIn, dst, angle);
        return;
    }
    const QImage src = as24Bit(srcIn);
    const int W = src.width(), H = src.height();
    const bool quarter = angle != 180;
    if (!makeDestination(dst, quarter ? H : W, quarter ? W : H))
        return;
    uchar *const out = dst.bits(); // detached once, here, before the bands write
    const qsizetype outStride = dst.bytesPerLine();
    const uchar *const in = src.constBits();
    const qsizetype inStride = src.bytesPerLine();
    forRowBands(H, threads, [&](int r0, int r1) {
        // Source rows r0 .. r1 - 1 land in dst columns H - r1 .. H - r0 - 1 (90 degrees),
        // columns r0 .. r1 - 1 (270) or rows H - r1 .. H - r0 - 1 (180); both pictures below
        // are views of those bytes, so the toolkit's turn writes straight into dst.
        const QImage strip(in + qsizetype(r0) * inStride, W, r1 - r0, inStride, QImage::Format_BGR888);
        const int rows = r1 - r0;
        QImage part;
        if (angle == 90)
            part = QImage(out + qsizetype(H - r1) * 3, rows, W, outStride, QImage::Format_BGR888);
        else if (angle == 270)
            part = QImage(out + qsizetype(r0) * 3, rows, W, outStride, QImage::Format_BGR888);
        else
            part = QImage(out + qsizetype(H - r1) * outStride, W, rows, outStride, QImage::Format_BGR888);
        bitmapRotate(strip, part, angle);
    });
}

void bitmapMakeInterlace(const QImage &aIn, const QImage &bIn, QImage &out)
{
    const int aw = aIn.width(), ah = aIn.height();
    const int ow = out.width(), oh = out.height();
    if (aw < 1 || ah < 1 || ow < 1 || oh < 1)
        return;
    const QImage a = as24Bit(aIn);
    QImage b;
    if (bIn.width() == aw && bIn.height() == ah)
        b = as24Bit(bIn);
    else
        bitmapCut(bIn, 0, 0, aw, ah, b); // cut, or padded with black
    if (out.format() != QImage::Format_BGR888)
        out = QImage(ow, oh, QImage::Format_BGR888);
    if (out.isNull() || b.isNull())
        return;

    // Index i of n output places maps to i * (size - 1) / (n - 1); one place maps to 0.
    auto mapIndex = [](qint64 i, qint64 size, qint64 n) { return n > 1 ? int(i * (size - 1) / (n - 1)) : 0; };
    std::vector<int> column(static_cast<size_t>(ow));
    for (int j = 0; j < ow; ++j)
        column[size_t(j)] = mapIndex(j, aw, ow) * 3;
    for (int i = 0; i < oh; ++i) {
        const uchar *from = (i % 2 ? a : b).constScanLine(mapIndex(i, ah, oh));
        uchar *d = out.scanLine(i);
        for (int j = 0; j < ow; ++j, d += 3)
            std::memcpy(d, from + column[size_t(j)], 3);
    }
}

int curveByte(int v, double B, double K, double G)
{
    if (B == 0 && K == 0 && G == 0)
        return v;
    const double kb = B < 0 ? 100 : 30;
    const double kk = K < 0 ? 100 : 30;
    const double kg = G < 0 ? 120 : 20;
    double t = v / 255.0;
    t = t * (B + kb) / kb;
    t = (t - 0.5) * (K + kk) / kk + 0.5;
    if (!(t > 0)) // also a value that is not a number
        t = 0;
    // kg / (G + kg) has no value at G = -kg; the power's limit there is 0 below 1 and 1 at 1.
    const double exponent = G + kg == 0 ? std::numeric_limits<double>::infinity() : kg / (G + kg);
    t = std::pow(t, exponent);
    if (t > 1)
        return 255;
    return t >= 0 ? int(t * 255) : 0;
}

void getColor(int &c1, int &c2, int &c3, double brightness, double contrast, double gamma)
{
    c1 = curveByte(c1, brightness, contrast, gamma);
    c2 = curveByte(c2, brightness, contrast, gamma);
    c3 = curveByte(c3, brightness, contrast, gamma);
}

ColorCurve::ColorCurve(double brightness, double contrast, double gamma)
{
    for (int v = 0; v < 256; ++v) {
        m_table[size_t(v)] = uchar(curveByte(v, brightness, contrast, gamma));
        m_identity = m_identity && m_table[size_t(v)] == v;
    }
}

void bitmapColor(QImage &bmp, double brightness, double contrast, double gamma, int threads)
{
    if ((brightness == 0 && contrast == 0 && gamma == 0) || bmp.isNull())
        return;
    const ColorCurve curve(brightness, contrast, gamma);
    if (curve.isIdentity())
        return;
    if (bmp.format() != QImage::Format_BGR888)
        bmp = bmp.convertToFormat(QImage::Format_BGR888);
    uchar *const bits = bmp.bits();
    const qsizetype stride = bmp.bytesPerLine();
    const qsizetype rowBytes = qsizetype(bmp.width()) * 3;
    const uchar *const table = curve.table();
    forRowBands(bmp.height(), threads, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            uchar *p = bits + i * stride;
            for (qsizetype k = 0; k < rowBytes; ++k)
                p[k] = table[p[k]];
        }
    });
}

} // namespace brimora
