/*
 * Converts pictures to HSL arrays and builds the foreground mask from them. pictureHsl stores hue
 * in degrees and saturation and lightness in 0..1 per pixel; makeMask_HSL compares each frame
 * pixel with a window of background pixels, writing 0 on a match and 255 otherwise, and
 * analyzeMask then redraws the mask by a percentage vote over square boxes. Per band of rows, the
 * background is copied into NaN-padded planes so anyMatch tests four pixels at once with SSE2, or
 * one at a time without it, under the same strict comparisons.
 */
#include "hsl_mask.h"

#include "picture24.h"
#include "row_bands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrevo {

// Channels are in 0..1: (1, 0.5, 0) gives d 1, h = 0.5*60 = 30, s = 1/(1 - |1 - 1|) = 1, l = 0.5;
// equal channels give h = s = 0, which also keeps the divisor away from zero.
void RGB2HSL(float c1, float c2, float c3, float &h, float &s, float &l)
{
    const float mx = std::max({c1, c2, c3});
    const float mn = std::min({c1, c2, c3});
    const float d = mx - mn;
    if (mx == mn) {
        h = 0;
        s = 0;
    } else {
        if (c1 == mx) {
            h = (c2 - c3) * 60 / d;
            // A negative difference wraps into 0..360: (1, 0, 0.5) gives -30 + 360 = 330.
            if (c2 < c3)
                h += 360;
        } else if (c2 == mx) {
            h = (c3 - c1) * 60 / d + 120;
        } else {
            h = (c1 - c2) * 60 / d + 240;
        }
        s = d / (1 - std::fabs(1 - (mx + mn)));
    }
    l = (mx + mn) * 0.5f;
}

std::vector<float> pictureHsl(const QImage &picture)
{
    const QImage p = picture24(picture);
    if (p.isNull())
        return {};
    const int W = p.width();
    // Row-major, three floats per pixel; a null picture gives an empty array.
    std::vector<float> hsl(size_t(W) * p.height() * 3);
    forEachRowBand(p.height(), std::max(1, 32768 / W), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar *row = p.constScanLine(y);
            float *o = hsl.data() + size_t(y) * W * 3;
            for (int x = 0; x < W; ++x, row += 3, o += 3)
                RGB2HSL(row[0] / 255.0f, row[1] / 255.0f, row[2] / 255.0f, o[0], o[1], o[2]);
        }
    });
    return hsl;
}

namespace {

// The background rows a band of the mask reads, as three planes (hue, saturation,
// lightness). Each plane row holds column l at index l + rx, with NaN on both sides: a NaN
// matches nothing, so the search over 2rx+1 columns needs no bounds checks, and the last
// group of four lanes may run 3 entries past the window.
struct BackgroundPlanes {
    int firstRow = 0;
    qint64 stride = 0;
    std::vector<float> h, s, l;

    void fill(const float *back, int width, int rx, int first, int end)
    {
        firstRow = first;
        // Padding of rx on each side plus 4 keeps the last SSE group, reading up to 3 entries past
        // the window, inside the row: width 640 and rx 1 give stride 646, with column 0 at index
        // 1.
        stride = qint64(width) + 2 * qint64(rx) + 4;
        const size_t size = size_t(stride * (end - first));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        h.assign(size, nan);
        s.assign(size, nan);
        l.assign(size, nan);
        for (int row = first; row < end; ++row) {
            const float *src = back + size_t(row) * width * 3;
            const size_t base = size_t((row - first) * stride + rx);
            for (int x = 0; x < width; ++x) {
                h[base + x] = src[x * 3];
                s[base + x] = src[x * 3 + 1];
                l[base + x] = src[x * 3 + 2];
            }
        }
    }
};

struct Tolerance {
    float h, s, l;
};

// Whether any of the n background pixels starting at plane index at matches (h0, s0, l0).
inline bool anyMatch(const BackgroundPlanes &b, size_t at, int n, float h0, float s0, float l0, Tolerance tol)
{
    const float *ph = b.h.data() + at, *ps = b.s.data() + at, *pl = b.l.data() + at;
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 vh = _mm_set1_ps(h0), vs = _mm_set1_ps(s0), vl = _mm_set1_ps(l0);
    const __m128 th = _mm_set1_ps(tol.h), ts = _mm_set1_ps(tol.s), tl = _mm_set1_ps(tol.l);
    const __m128 half = _mm_set1_ps(180.0f), full = _mm_set1_ps(360.0f);
    for (int k = 0; k < n; k += 4) {
        // Absolute differences by clearing the sign bit; a hue difference of 180 or more is
        // measured the other way round, so 350 against 10 gives 20.
        __m128 dh = _mm_andnot_ps(sign, _mm_sub_ps(vh, _mm_loadu_ps(ph + k)));
        const __m128 wrap = _mm_cmpge_ps(dh, half);
        dh = _mm_or_ps(_mm_and_ps(wrap, _mm_sub_ps(full, dh)), _mm_andnot_ps(wrap, dh));
        const __m128 ds = _mm_andnot_ps(sign, _mm_sub_ps(vs, _mm_loadu_ps(ps + k)));
        const __m128 dl = _mm_andnot_ps(sign, _mm_sub_ps(vl, _mm_loadu_ps(pl + k)));
        const __m128 hit = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(dh, th), _mm_cmplt_ps(ds, ts)), _mm_cmplt_ps(dl, tl));
        int bits = _mm_movemask_ps(hit);
        // Lanes past n can be real background pixels outside the window (rx 1 makes n 3, and the
        // fourth lane is background column sx + 2), so their bits are cleared.
        if (n - k < 4)
            bits &= (1 << (n - k)) - 1;
        if (bits)
            return true;
    }
    return false;
#else
    for (int k = 0; k < n; ++k) {
        float dh = std::fabs(h0 - ph[k]);
        if (dh >= 180)
            dh = 360 - dh;
        if (tol.h > dh && tol.s > std::fabs(s0 - ps[k]) && tol.l > std::fabs(l0 - pl[k]))
            return true;
    }
    return false;
#endif
}

} // namespace

void makeMask_HSL(const float *cur, const float *back, unsigned char *mask, int width, int height, int dx, int dy,
                  float tolH, float tolS, float tolL, int outside, int rx, int ry, const std::atomic<bool> *stop)
{
    if (width <= 0 || height <= 0)
        return;
    // The comparisons are strict: a tolerance of 0 or less (or NaN) matches nothing, and a
    // negative radius searches nothing.
    const bool searchable = tolH > 0 && tolS > 0 && tolL > 0 && rx >= 0 && ry >= 0;
    const Tolerance tol{tolH, tolS, tolL};
    const int lanes = 2 * rx + 1;
    // Each band of max(1, 16384 / width) rows copies only the background rows its shifted rows can
    // reach, clamped to the picture.
    forEachRowBand(height, std::max(1, 16384 / width), [&](int first, int end) {
        BackgroundPlanes planes;
        if (searchable) {
            const qint64 top = std::max<qint64>(0, qint64(first) + dy - ry);
            const qint64 bottom = std::min<qint64>(height, qint64(end - 1) + dy + ry + 1);
            if (top < bottom)
                planes.fill(back, width, rx, int(top), int(bottom));
        }
        for (int i = first; i < end; ++i) {
            if (stop && stop->load(std::memory_order_relaxed))
                return;
            const qint64 sy = qint64(i) + dy;
            unsigned char *m = mask + size_t(i) * width;
            const float *c = cur + size_t(i) * width * 3;
            for (int j = 0; j < width; ++j, c += 3) {
                const qint64 sx = qint64(j) + dx;
                if (sx < 0 || sx >= width || sy < 0 || sy >= height) {
                    m[j] = uchar(outside);
                    continue;
                }
                // Foreground until a background pixel within all three tolerances is found; when
                // the fields make searching impossible every inside pixel stays 255.
                m[j] = 255;
                if (!searchable)
                    continue;
                // The shifted row first: a background like the frame matches there at once.
                // Which matching pixel is found first does not change the mask.
                const qint64 d0 = std::max<qint64>(0, sy - ry), d1 = std::min<qint64>(height - 1, sy + ry);
                const auto rowMatches = [&](qint64 D) {
                    // Plane index sx is background column sx - rx, the left end of the window, in
                    // row D of the band's planes.
                    const size_t at = size_t((D - planes.firstRow) * planes.stride + sx);
                    return anyMatch(planes, at, lanes, c[0], c[1], c[2], tol);
                };
                if (rowMatches(sy)) {
                    m[j] = 0;
                    continue;
                }
                for (qint64 D = d0; D <= d1; ++D) {
                    if (D != sy && rowMatches(D)) {
                        m[j] = 0;
                        break;
                    }
                }
            }
        }
    }, stop);
}

void analyzeMask(unsigned char *mask, int width, int height, int r, int percent, const std::atomic<bool> *stop)
{
    if (r < 0 || width <= 0 || height <= 0)
        return;
    // Boxes are centred on rows r..H-r-2 and columns r..W-r-2; the rest keeps its values, and a
    // mask too small for one box is left unchanged. W = 10 with r = 1 writes columns 1 to 7.
    const qint64 lastRow = qint64(height) - r - 2, lastCol = qint64(width) - r - 2;
    if (lastRow < r || lastCol < r)
        return;
    // Boxes read this copy, so pixels already rewritten never feed their neighbours' votes.
    const std::vector<unsigned char> copy(mask, mask + size_t(width) * height);
    // The box sum when every byte is 255: 9 * 255 = 2295 for r = 1.
    const qint64 box = (2 * qint64(r) + 1) * (2 * qint64(r) + 1) * 255;
    const int rows = int(lastRow - r + 1);
    forEachRowBand(rows, std::max(1, 16384 / width), [&](int first, int end) {
        // Running sums, exact in 64 bits: column sums over the box's rows, then a window
        // sliding along them.
        std::vector<qint64> column(width, 0);
        // Band rows first..end-1 are mask rows r+first..r+end-1; their column sums start over the
        // 2r+1 rows around the first.
        const int i0 = r + first;
        for (int y = i0 - r; y <= i0 + r; ++y) {
            const unsigned char *src = copy.data() + size_t(y) * width;
            for (int x = 0; x < width; ++x)
                column[x] += src[x];
        }
        for (int i = i0; i < r + end; ++i) {
            if (stop && stop->load(std::memory_order_relaxed))
                return;
            unsigned char *out = mask + size_t(i) * width;
            qint64 g = 0;
            for (int x = 0; x <= 2 * r; ++x)
                g += column[x];
            for (qint64 j = r;; ++j) {
                // With r 1 and percent 50, five 255 bytes give 1275*100/2295 = 55 and set 255,
                // four give 44 and set 0; percent 0 sets every box centre to 255.
                out[j] = g * 100 / box >= percent ? 255 : 0;
                if (j == lastCol)
                    break;
                // Slides the window one column right; breaking first at lastCol keeps column j + r
                // + 1 inside the row.
                g += column[j + r + 1] - column[j - r];
            }
            // Rolls the column sums down one row, only when another row of this band follows.
            if (i + 1 < r + end) {
                const unsigned char *add = copy.data() + size_t(i + r + 1) * width;
                const unsigned char *sub = copy.data() + size_t(i - r) * width;
                for (int x = 0; x < width; ++x)
                    column[x] += add[x] - sub[x];
            }
        }
    }, stop);
}

} // namespace ostrevo
