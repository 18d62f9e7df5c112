/*
 * Prepares a frame for strip cutting with three transforms: a 24-bit copy, a bilinear rotation
 * about the centre, and a per-column vertical stretch. Each transform first normalises the source
 * through picture24, then writes a 24-bit destination. The rotation and the perspective split the
 * rows into bands for forEachRowBand; each band writes only its own destination rows while reading
 * the shared source.
 */
#include "strip_geometry.h"

#include "picture24.h"
#include "row_bands.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace ostrevo {

namespace {

constexpr QImage::Format kFormat24 = QImage::Format_BGR888;

// Rows of at least this many pixels per band keep the thread hand-out cheap.
constexpr int kBandPixels = 64 * 1024;
// Rows per band are 65536 / width, at least one; a 1000-pixel-wide picture gives bands of 65 rows.
int bandRows(int width) { return std::max(1, kBandPixels / std::max(1, width)); }

} // namespace

void bitmapCopy(const QImage &src, QImage &dst)
{
    dst = picture24(src);
}

void bitmapRotateAny(const QImage &src, QImage &dst, int angle)
{
    const QImage s = picture24(src);
    if (s.isNull()) {
        dst = QImage();
        return;
    }
    const int W = s.width(), H = s.height();
    // A fresh picture is made when dst's size or format differs, or when dst still shares s's
    // pixels (as when dst and src are the same QImage), so no row is written while it may still be
    // read.
    if (dst.width() != W || dst.height() != H || dst.format() != kFormat24 || dst.constBits() == s.constBits())
        dst = QImage(W, H, kFormat24);
    if (dst.isNull())
        return;
    const int cx = W / 2, cy = H / 2;
    // angle is in tenths of a degree, so 900 gives pi/2.
    const double a = angle * std::numbers::pi / 1800.0;
    const double sn = std::sin(a), cs = std::cos(a);
    const uchar *sBits = s.constBits();
    const qsizetype sStride = s.bytesPerLine();
    uchar *dBits = dst.bits();
    const qsizetype dStride = dst.bytesPerLine();
    // The terms of sx and sy that depend on the column alone.
    std::vector<double> colX(W), colY(W);
    for (int j = 0; j < W; ++j) {
        colX[j] = (j - cx) * cs;
        colY[j] = (j - cx) * sn;
    }
    forEachRowBand(H, bandRows(W), [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const int dy = i - cy;
            const double rowX = dy * sn, rowY = dy * cs;
            uchar *d = dBits + qint64(i) * dStride;
            for (int j = 0; j < W; ++j, d += 3) {
                // Destination pixel (j, i) reads the source at the inverse rotation; at angle 900
                // on a 10 x 10 picture (cx = cy = 5), j = 2, i = 3 gives sx = 0 + 2 + 5 = 7 and sy
                // = -3 + 0 + 5 = 2.
                const double sx = colX[j] - rowX + cx;
                const double sy = colY[j] + rowY + cy;
                // 0 < floor(sx) < W-1 and 0 < floor(sy) < H-1, decided before any conversion.
                if (!(sx >= 1.0 && sx < W - 1 && sy >= 1.0 && sy < H - 1)) {
                    d[0] = d[1] = d[2] = 255;
                    continue;
                }
                const int u = int(sx), v = int(sy);
                const double fx = sx - u, fy = sy - v;
                const uchar *p00 = sBits + qint64(v) * sStride + qint64(u) * 3;
                const uchar *p01 = p00 + sStride;
                for (int c = 0; c < 3; ++c) {
                    // Bilinear mix of the neighbours (u, v), (u+1, v), (u, v+1) and (u+1, v+1),
                    // channel by channel.
                    const double top = p00[c] + (p00[c + 3] - p00[c]) * fx;
                    const double bottom = p01[c] + (p01[c + 3] - p01[c]) * fx;
                    const double value = top + (bottom - top) * fy;
                    d[c] = uchar(std::clamp(int(value), 0, 255));
                }
            }
        }
    });
}

void bitmapPerspective(const QImage &src, QImage &dst, int k)
{
    const QImage s = picture24(src);
    // dst starts as the source copy, so every pixel skipped below keeps its source value.
    dst = s;
    if (s.isNull())
        return;
    const int W = s.width(), H = s.height();
    if (W < 2 || H < 2)
        return; // the stretch factor would divide by zero
    uchar *dBits = dst.bits(); // the copy dst writes into; null when it cannot be had
    if (!dBits) {
        dst = QImage();
        return;
    }
    const double y0 = H * 0.5;
    const double span = double(W - 1) * double(H - 1);
    std::vector<double> factor(W);
    for (int x = 0; x < W; ++x)
        factor[x] = 1.0 + 2.0 * k * x / span;
    const uchar *sBits = s.constBits();
    const qsizetype sStride = s.bytesPerLine();
    const qsizetype dStride = dst.bytesPerLine();
    forEachRowBand(H, bandRows(W), [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            uchar *d = dBits + qint64(i) * dStride;
            for (int x = 0; x < W; ++x) {
                // With y0 = 50.5 and factor 2, destination row 30 reads source row 9.5, mixing
                // rows 9 and 10 half and half.
                const double sy = y0 - (y0 - i) * factor[x];
                const double h = std::floor(sy);
                // Compared as doubles: a large k puts sy far outside the int range.
                if (!(h >= 2.0 && h < H - 1))
                    continue;
                const double f = sy - h;
                const uchar *p0 = sBits + qint64(h) * sStride + qint64(x) * 3;
                const uchar *p1 = p0 + sStride;
                for (int c = 0; c < 3; ++c)
                    d[x * 3 + c] = uchar(int(p0[c] + (p1[c] - p0[c]) * f));
            }
        }
    });
}

} // namespace ostrevo
