// Free rotation, perspective and copy against the formulas written out literally, with the
// margins and sizes that stored strips depend on.
#include "picture_fixtures.h"
#include "strip_geometry.h"
#include "strip_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

using namespace ostrevo;
using namespace strip_pictures;

namespace {

// Reference rotation: each destination pixel (j, i) takes its offset from the centre (W/2, H/2),
// turns it by the angle and samples the source there bilinearly. Pixels whose source corner falls
// on the outer ring or outside become white.
QImage literalRotate(const QImage &src, int angle)
{
    const int W = src.width(), H = src.height(), cx = W / 2, cy = H / 2;
    // Angles come in tenths of a degree: 900 gives a = pi/2, so s = 1 and c = 0.
    const double a = angle * std::numbers::pi / 1800.0, s = std::sin(a), c = std::cos(a);
    QImage dst(W, H, QImage::Format_BGR888);
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            const int dx = j - cx, dy = i - cy;
            const double sx = dx * c - dy * s + cx, sy = dx * s + dy * c + cy;
            const int u = int(std::floor(sx)), v = int(std::floor(sy));
            uchar *d = dst.scanLine(i) + j * 3;
            // Both bounds are strict, so a source corner in row 0 or column 0 also gives white,
            // and u + 1 and v + 1 stay inside the picture. At angle 0 this whitens exactly the
            // border.
            if (0 < u && u < W - 1 && 0 < v && v < H - 1) {
                const double fx = sx - u, fy = sy - v;
                for (int k = 0; k < 3; ++k) {
                    const double p00 = pixel(src, u, v)[k], p10 = pixel(src, u + 1, v)[k];
                    const double p01 = pixel(src, u, v + 1)[k], p11 = pixel(src, u + 1, v + 1)[k];
                    const double top = p00 + (p10 - p00) * fx, bottom = p01 + (p11 - p01) * fx;
                    // int() truncates before the clamp, so the tested code must truncate the same
                    // way for samePixels to hold.
                    d[k] = uchar(std::clamp(int(top + (bottom - top) * fy), 0, 255));
                }
            } else {
                d[0] = d[1] = d[2] = 255;
            }
        }
    return dst;
}

// Reference perspective: column x stretches its rows about the middle row by 1 + 2kx / ((W - 1)(H
// - 1)). A pixel whose source row floor is below 2, or is H - 1 or more, keeps the source's pixel
// from the copy.
QImage literalPerspective(const QImage &src, int k)
{
    QImage dst = src.copy();
    const int W = src.width(), H = src.height();
    const double y0 = H * 0.5;
    for (int i = 0; i < H; ++i)
        for (int x = 0; x < W; ++x) {
            // 2.0 * k makes the product a double, so INT_MAX and INT_MIN do not overflow. For W =
            // 23, H = 19, k = 1, x = 22 the factor is 1 + 44/396 ≈ 1.111, and row 0 reads from 9.5
            // - 10.56 ≈ -1.06, so it is kept.
            const double sy = y0 - (y0 - i) * (1 + 2.0 * k * x / (double(W - 1) * (H - 1)));
            const double h = std::floor(sy);
            if (h >= 2 && h < H - 1)
                for (int c = 0; c < 3; ++c) {
                    const int p0 = pixel(src, x, int(h))[c], p1 = pixel(src, x, int(h) + 1)[c];
                    // The blend lies between p0 and p1, so it needs no clamp.
                    dst.scanLine(i)[x * 3 + c] = uchar(int(p0 + (p1 - p0) * (sy - h)));
                }
        }
    return dst;
}

bool isWhite(const QImage &img, int x, int y)
{
    const uchar *p = pixel(img, x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

} // namespace

// At angle 0 the source point is the pixel itself with zero fractions, so the inside copies
// exactly. The 2 x 2 and 1 x 1 pictures have no inside and come out all white.
TEST(OstrevoStripGeometry, RotateAtZeroKeepsTheInsideAndWhitensEveryBorder)
{
    for (const QSize size : {QSize(7, 5), QSize(3, 3), QSize(2, 2), QSize(1, 1)}) {
        const QImage src = labelled(size.width(), size.height());
        QImage dst;
        bitmapRotateAny(src, dst, 0);
        ASSERT_EQ(dst.size(), src.size());
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x) {
                const bool border = x == 0 || y == 0 || x == src.width() - 1 || y == src.height() - 1;
                if (border)
                    EXPECT_TRUE(isWhite(dst, x, y)) << x << "," << y;
                else
                    EXPECT_EQ(std::memcmp(pixel(dst, x, y), pixel(src, x, y), 3), 0) << x << "," << y;
            }
    }
}

TEST(OstrevoStripGeometry, RotateByNinetyDegreesKeepsTheSizeOfANonSquarePicture)
{
    const QImage src = labelled(8, 4); // centre (4, 2)
    QImage dst;
    bitmapRotateAny(src, dst, 900);
    ASSERT_EQ(dst.size(), QSize(8, 4));
    // dst(j, i) comes from source (cx - dy, cy + dx).
    EXPECT_EQ(pixel(dst, 3, 2)[0], 4);
    EXPECT_EQ(pixel(dst, 3, 2)[1], 1);
    EXPECT_EQ(pixel(dst, 4, 1)[0], 5);
    EXPECT_EQ(pixel(dst, 4, 1)[1], 2);
    // Columns whose source row leaves the picture are white from top to bottom.
    for (int x : {0, 1, 2, 6, 7})
        for (int y = 0; y < 4; ++y)
            EXPECT_TRUE(isWhite(dst, x, y)) << x << "," << y;
}

TEST(OstrevoStripGeometry, RotateMatchesTheFormulaAtAnyAngleAndInPlace)
{
    const QImage src = fixtures::photo_like(31, 17);
    // Negative angles and angles past a full turn need no reduction, since sin and cos take any
    // value.
    for (int angle : {0, 17, -45, 450, 900, -900, 1800, 3599, 123456}) {
        const QImage expected = literalRotate(src, angle);
        QImage dst;
        bitmapRotateAny(src, dst, angle);
        EXPECT_TRUE(samePixels(dst, expected)) << angle;
        // Source and destination are the same image here, yet the result must equal a rotation
        // read from the untouched source.
        QImage same = src;
        bitmapRotateAny(same, same, angle);
        EXPECT_TRUE(samePixels(same, expected)) << "in place " << angle;
    }
}

TEST(OstrevoStripGeometry, PerspectiveMatchesTheFormulaAndZeroCopies)
{
    const QImage src = fixtures::photo_like(23, 19);
    QImage dst;
    // k = 0 makes the factor 1, so each pixel reads its own row.
    bitmapPerspective(src, dst, 0);
    EXPECT_TRUE(samePixels(dst, src));
    for (int k : {1, 7, -7, 40, -300, 1000, INT_MAX, INT_MIN}) {
        bitmapPerspective(src, dst, k);
        EXPECT_TRUE(samePixels(dst, literalPerspective(src, k))) << k;
        // At x = 0 the factor is 1 for any k, so the first column never moves.
        for (int y = 0; y < src.height(); ++y)
            EXPECT_EQ(std::memcmp(pixel(dst, 0, y), pixel(src, 0, y), 3), 0) << "column 0 moved, k " << k;
    }
}

// With a width or height of 1 the divisor (W - 1)(H - 1) is zero, so these sizes are checked
// against the source itself rather than literalPerspective.
TEST(OstrevoStripGeometry, PerspectiveOnAOnePixelSideCopies)
{
    for (const QSize size : {QSize(1, 9), QSize(9, 1), QSize(1, 1)}) {
        const QImage src = labelled(size.width(), size.height());
        QImage dst;
        bitmapPerspective(src, dst, 25);
        EXPECT_TRUE(samePixels(dst, src)) << size.width() << "x" << size.height();
    }
}

TEST(OstrevoStripGeometry, EmptyAndForeignFormatSources)
{
    QImage dst = labelled(3, 3);
    // An empty source empties dst even though dst held a picture.
    bitmapRotateAny(QImage(), dst, 10);
    EXPECT_TRUE(dst.isNull());
    bitmapPerspective(QImage(), dst, 10);
    EXPECT_TRUE(dst.isNull());
    const QImage argb = labelled(6, 4).convertToFormat(QImage::Format_ARGB32);
    bitmapCopy(argb, dst);
    EXPECT_EQ(dst.format(), QImage::Format_BGR888);
    EXPECT_TRUE(samePixels(dst, labelled(6, 4)));
}
