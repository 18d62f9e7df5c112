// Cutting turned and scaled rectangles, the colour curve and the interlaced overlay, checked
// pixel by pixel on pictures whose pixels name their place.
#include "frame_tuning.h"
#include "place_pixels.h"

#include "bitmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace brimora;
using namespace brimora::fixture;

namespace {

constexpr quint32 kRed = 0x0000FF; // red in the low byte: bytes blue 0, green 0, red 255

bool sameBytes(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 3) != 0)
            return false;
    return true;
}

} // namespace

TEST(BitmapSet, AngleAndScaleZeroCopyTheRectangleWithBackgroundOutside)
{
    const QImage src = placePicture(20, 16);
    QImage dst;
    ASSERT_TRUE(bitmapSet(src, dst, -2, 12, 8, 6, kRed, 0, 0));
    ASSERT_EQ(dst.size(), QSize(8, 6));
    ASSERT_EQ(dst.format(), QImage::Format_BGR888);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 8; ++j) {
            const int sx = j - 2, sy = i + 12;
            if (sx >= 0 && sy < 16)
                EXPECT_TRUE(holdsPlace(dst, j, i, sx, sy)) << j << "," << i;
            else
                EXPECT_TRUE(holdsColour(dst, j, i, kRed)) << j << "," << i;
        }
}

TEST(BitmapSet, Scale500ShowsTwiceTheAreaAboutTheSameCentre)
{
    const QImage src = placePicture(400, 400);
    QImage dst;
    ASSERT_TRUE(bitmapSet(src, dst, 150, 150, 100, 100, kRed, 0, 500));
    // s = 2: dst(j, i) samples (200 + 2 (j - 50), 200 + 2 (i - 50)).
    EXPECT_TRUE(holdsPlace(dst, 0, 0, 100, 100));
    EXPECT_TRUE(holdsPlace(dst, 50, 50, 200, 200));
    EXPECT_TRUE(holdsPlace(dst, 99, 99, 298, 298));
    EXPECT_TRUE(holdsPlace(dst, 99, 0, 298, 100));
    // -500 halves it: dst(0, 0) samples 200 - 25.
    ASSERT_TRUE(bitmapSet(src, dst, 150, 150, 100, 100, kRed, 0, -500));
    EXPECT_TRUE(holdsPlace(dst, 0, 0, 175, 175));
}

TEST(BitmapSet, Angle90TurnsTheSamplingGridClockwise)
{
    const QImage src = placePicture(40, 40);
    QImage dst;
    ASSERT_TRUE(bitmapSet(src, dst, 10, 10, 20, 20, kRed, 90, 0));
    EXPECT_TRUE(holdsPlace(dst, 10, 10, 20, 20));        // the centre stays
    EXPECT_TRUE(holdsPlace(dst, 11, 10, 20, 21));        // right of it: the point below
    EXPECT_TRUE(holdsPlace(dst, 10, 8, 22, 20));         // above it: the point to the right
}

TEST(BitmapSet, SamplesTruncateTowardZero)
{
    const QImage src = placePicture(8, 8);
    QImage dst;
    // w = h = 3 (half 1), scale -300 (s = 0.7): column 0 samples x - 0.7.
    ASSERT_TRUE(bitmapSet(src, dst, -1, -1, 3, 3, kRed, 0, -300));
    EXPECT_TRUE(holdsPlace(dst, 0, 0, 0, 0)); // (-0.7, -0.7) is pixel (0, 0), not background
    EXPECT_TRUE(holdsPlace(dst, 2, 2, 0, 0)); // (0.7, 0.7)
    ASSERT_TRUE(bitmapSet(src, dst, -2, 0, 3, 3, kRed, 0, -300));
    EXPECT_TRUE(holdsColour(dst, 0, 1, kRed)); // -1.7
    EXPECT_TRUE(holdsColour(dst, 1, 1, kRed)); // -1 exactly
    EXPECT_TRUE(holdsPlace(dst, 2, 1, 0, 1));  // -0.3
}

TEST(BitmapSet, DegenerateArgumentsNeverFault)
{
    const QImage src = placePicture(16, 16);
    QImage dst;
    // Scale 1000, where the factor has no value: the formula's limit, all background.
    ASSERT_TRUE(bitmapSet(src, dst, 0, 0, 16, 16, kRed, 30, 1000));
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            ASSERT_TRUE(holdsColour(dst, j, i, kRed));
    // Samples beyond the int range, and values that are no numbers, take the background.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto &[x, angle, scale] : {std::tuple{INT_MAX - 4, 0.0, 0.0}, std::tuple{INT_MIN, 0.0, 0.0},
                                          std::tuple{0, 0.0, 999.9999999999}, std::tuple{0, nan, 0.0},
                                          std::tuple{0, 0.0, nan}}) {
        ASSERT_TRUE(bitmapSet(src, dst, x, 0, 8, 8, kRed, angle, scale));
        EXPECT_TRUE(holdsColour(dst, 0, 0, kRed)) << x << " " << angle << " " << scale;
        EXPECT_TRUE(holdsColour(dst, 7, 7, kRed)) << x << " " << angle << " " << scale;
    }
    // An empty rectangle and one larger than a picture may be give no picture at all.
    for (const auto &[w, h] : {std::pair{0, 5}, std::pair{5, -1}, std::pair{100000, 100000}, std::pair{INT_MAX, 2}}) {
        dst = src;
        EXPECT_FALSE(bitmapSet(src, dst, 0, 0, w, h, kRed, 0, 0)) << w << "x" << h;
        EXPECT_TRUE(dst.isNull());
    }
    // An empty source gives background everywhere.
    ASSERT_TRUE(bitmapSet(QImage(), dst, 0, 0, 2, 2, kRed, 0, 0));
    EXPECT_TRUE(holdsColour(dst, 1, 1, kRed));
}

// The sampling formula pixel by pixel, as plainly as it reads.
QImage sampledByTheFormula(const QImage &src, int x, int y, int w, int h, quint32 colour, double angle, double scale)
{
    QImage dst(w, h, QImage::Format_BGR888);
    const double a = angle * M_PI / 180, S = std::sin(a), C = std::cos(a);
    const double s = scale > 0 ? 1000 / (1000 - scale) : (scale + 1000) / 1000;
    const int hw = w / 2, hh = h / 2;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const double sx = x + hw + s * ((j - hw) * C - (i - hh) * S);
            const double sy = y + hh + s * ((j - hw) * S + (i - hh) * C);
            uchar *d = dst.scanLine(i) + j * 3;
            if (sx > -1 && sx < src.width() && sy > -1 && sy < src.height())
                std::memcpy(d, src.constScanLine(int(sy)) + int(sx) * 3, 3);
            else {
                d[0] = uchar(colour >> 16);
                d[1] = uchar(colour >> 8);
                d[2] = uchar(colour);
            }
        }
    return dst;
}

TEST(BitmapSet, EveryPixelAsTheFormulaSamplesIt)
{
    const QImage src = placePicture(57, 43);
    struct Case {
        int x, y, w, h;
        double angle, scale;
    };
    const Case cases[] = {
        {0, 0, 57, 43, 90, 0},    {-9, 5, 40, 50, -90, 0},    {3, -4, 61, 39, 180, 0},  {10, 10, 30, 20, 45, 300},
        {-30, -20, 90, 80, -17.25, -350}, {20, 15, 1, 1, 33, 0}, {5, 5, 64, 1, 12, 0},  {5, 5, 1, 48, -77, 0},
        {0, 0, 57, 43, 270, 1500}, {0, 0, 50, 40, 0, -1600},   {-60, 0, 40, 40, 5, 0},   {0, 0, 200, 200, 1, 900},
    };
    for (const Case &c : cases) {
        QImage dst;
        ASSERT_TRUE(bitmapSet(src, dst, c.x, c.y, c.w, c.h, kRed, c.angle, c.scale, 2));
        EXPECT_TRUE(sameBytes(dst, sampledByTheFormula(src, c.x, c.y, c.w, c.h, kRed, c.angle, c.scale)))
            << c.x << " " << c.y << " " << c.w << "x" << c.h << " angle " << c.angle << " scale " << c.scale;
    }
}

TEST(BitmapSet, SourceAndDestinationMayBeOnePicture)
{
    QImage img = placePicture(30, 20);
    QImage expected;
    ASSERT_TRUE(bitmapSet(img, expected, 5, 3, 12, 9, kRed, 17, -120));
    ASSERT_TRUE(bitmapSet(img, img, 5, 3, 12, 9, kRed, 17, -120));
    EXPECT_TRUE(sameBytes(img, expected));
}

TEST(BitmapSet, RowsSharedBetweenThreadsGiveTheSameBytes)
{
    const QImage src = placePicture(500, 420);
    const ColorCurve curve(20, -35, 40);
    for (const auto &[angle, scale] : {std::pair{0.0, 0.0}, std::pair{-33.3, 120.0}, std::pair{90.0, -400.0}}) {
        QImage one, many, curved;
        ASSERT_TRUE(bitmapSet(src, one, 40, -10, 380, 400, kRed, angle, scale, 1));
        ASSERT_TRUE(bitmapSet(src, many, 40, -10, 380, 400, kRed, angle, scale, 7));
        EXPECT_TRUE(sameBytes(one, many)) << angle;
        // In one pass with the curve: the bytes of bitmapSet and then bitmapColor.
        ASSERT_TRUE(bitmapSetWithCurve(src, curved, 40, -10, 380, 400, kRed, angle, scale, curve, 5));
        bitmapColor(one, 20, -35, 40, 3);
        EXPECT_TRUE(sameBytes(one, curved)) << angle;
    }
}

TEST(BitmapRotateInBands, TheBytesOfTheToolkitsTurn)
{
    const QImage src = placePicture(203, 331); // bands of uneven heights on every thread count
    for (const int angle : {0, 90, 180, 270}) {
        QImage expected;
        bitmapRotate(src, expected, angle);
        for (const int threads : {1, 3, 8}) {
            QImage turned;
            bitmapRotateInBands(src, turned, angle, threads);
            EXPECT_TRUE(sameBytes(turned, expected)) << angle << " on " << threads;
        }
    }
    QImage kept = placePicture(4, 4), empty;
    bitmapRotateInBands(src, kept, 45); // no quarter turn: dst as it was
    EXPECT_EQ(kept.size(), QSize(4, 4));
    bitmapRotateInBands(QImage(), empty, 90);
    EXPECT_TRUE(empty.isNull());
}

TEST(BitmapMakeInterlace, OddRowsFromAEvenRowsFromBStretchedAlike)
{
    const QImage a = placePicture(10, 7);
    QImage b(10, 7, QImage::Format_BGR888);
    b.fill(QColor(0, 0, 255)); // blue
    QImage out(5, 4, QImage::Format_BGR888);
    bitmapMakeInterlace(a, b, out);
    ASSERT_EQ(out.size(), QSize(5, 4));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) {
            if (i % 2)
                EXPECT_TRUE(holdsPlace(out, j, i, j * 9 / 4, i * 6 / 3)) << j << "," << i;
            else
                EXPECT_TRUE(holdsColour(out, j, i, 0xFF0000)) << j << "," << i;
        }
}

TEST(BitmapMakeInterlace, BOfAnotherSizeIsCutOrPaddedWithBlack)
{
    const QImage a = placePicture(6, 6);
    const QImage small = placePicture(3, 2);
    QImage out(6, 6, QImage::Format_BGR888);
    bitmapMakeInterlace(a, small, out);
    EXPECT_TRUE(holdsPlace(out, 2, 0, 2, 0));
    EXPECT_TRUE(holdsColour(out, 3, 0, 0));   // right of b: black
    EXPECT_TRUE(holdsColour(out, 0, 2, 0));   // below b: black
    EXPECT_TRUE(holdsPlace(out, 4, 1, 4, 1)); // odd rows are a's
    const QImage large = placePicture(50, 40);
    bitmapMakeInterlace(a, large, out);
    EXPECT_TRUE(holdsPlace(out, 5, 4, 5, 4)); // b's own pixel, not stretched
}

TEST(BitmapMakeInterlace, DegenerateSizesNeverFault)
{
    const QImage a = placePicture(8, 6);
    // One row high: row 0 of b; one column wide: column 0.
    QImage row(4, 1, QImage::Format_BGR888);
    bitmapMakeInterlace(a, a, row);
    EXPECT_TRUE(holdsPlace(row, 3, 0, 7, 0));
    QImage column(1, 3, QImage::Format_BGR888);
    bitmapMakeInterlace(a, a, column);
    EXPECT_TRUE(holdsPlace(column, 0, 2, 0, 5));
    // An empty a or output: nothing written.
    QImage kept(2, 2, QImage::Format_BGR888);
    kept.fill(QColor(1, 2, 3));
    bitmapMakeInterlace(QImage(), a, kept);
    EXPECT_TRUE(holdsColour(kept, 1, 1, 0x030201));
    QImage empty;
    bitmapMakeInterlace(a, a, empty);
    EXPECT_TRUE(empty.isNull());
}

TEST(GetColor, TheCurveAtTheValuesTheEditorOffers)
{
    struct Case {
        double b, k, g;
        int v, expected;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 1},       {0, 0, 0, 254, 254},  // no pass through the formula
        {0, -100, 0, 0, 127},  {0, -100, 0, 255, 127}, // mid grey: 0.5 * 255 truncated
        {-100, 0, 0, 255, 0},  {100, 0, 0, 59, 255},  {100, 0, 0, 58, 251},
        {0, 100, 0, 127, 125}, {0, 100, 0, 128, 129}, {0, 100, 0, 160, 255}, {0, 100, 0, 90, 0},
        {0, 0, -100, 128, 4},  {0, 0, 100, 64, 202},  {0, 0, 100, 0, 0},
        {10, 0, 0, 200, 255},  {-50, 20, -30, 200, 55},
    };
    for (const Case &c : cases)
        EXPECT_EQ(curveByte(c.v, c.b, c.k, c.g), c.expected) << c.b << " " << c.k << " " << c.g << " v " << c.v;
    // The table is the curve, byte for byte; all zeros keep every byte.
    for (const auto &[b, k, g] : {std::tuple{0.0, 0.0, 0.0}, std::tuple{-37.5, 12.0, 88.0}, std::tuple{100.0, 100.0, -100.0}}) {
        const ColorCurve curve(b, k, g);
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(curve[v], curveByte(v, b, k, g)) << v;
        EXPECT_EQ(curve.isIdentity(), b == 0 && k == 0 && g == 0);
    }
    int c1 = 10, c2 = 128, c3 = 255;
    getColor(c1, c2, c3, 0, -100, 0);
    EXPECT_EQ(c1, 127);
    EXPECT_EQ(c2, 127);
    EXPECT_EQ(c3, 127);
}

TEST(GetColor, GammaThatWouldDivideByZeroGivesTheLimit)
{
    // G + kg = 0 at gamma -120: t raised to an infinite power, 0 below 1 and 1 at 1.
    EXPECT_EQ(curveByte(254, 0, 0, -120), 0);
    EXPECT_EQ(curveByte(255, 0, 0, -120), 255);
    EXPECT_EQ(curveByte(0, 0, 0, -120), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(curveByte(100, nan, 0, 0), 0);
}

TEST(BitmapColor, EveryByteOfEveryPixelThroughTheCurve)
{
    const QImage src = placePicture(64, 70);
    QImage img = src;
    bitmapColor(img, 25, -10, 35, 4);
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 5) {
            const uchar *from = src.constScanLine(y) + x * 3;
            int b = from[0], g = from[1], r = from[2];
            getColor(b, g, r, 25, -10, 35);
            const uchar *p = img.constScanLine(y) + x * 3;
            ASSERT_EQ(p[0], b);
            ASSERT_EQ(p[1], g);
            ASSERT_EQ(p[2], r);
        }
    // All zeros: untouched and not even detached.
    QImage same = src;
    bitmapColor(same, 0, 0, 0);
    EXPECT_EQ(same.constBits(), src.constBits());
}
