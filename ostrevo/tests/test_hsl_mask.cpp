// Hue, saturation and lightness, the background mask and its noise removal: the colour scale
// strips depend on, and the fast mask functions against the plain ones byte for byte.
#include "hsl_mask.h"
#include "naive_mask.h"
#include "picture_fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace ostrevo;

TEST(OstrevoHslMask, Rgb2HslOnTheBlueFirstScale)
{
    struct Case {
        float c1, c2, c3; // blue, green, red
        float h, s, l;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
        {0, 0, 0, 0, 0, 0},
        {1, 1, 1, 0, 0, 1},
        {1, 0, 0, 0, 1, 0.5f},   // blue
        {0, 1, 0, 120, 1, 0.5f}, // green
        {0, 0, 1, 240, 1, 0.5f}, // red
        {1, 0, 0.5f, 330, 1, 0.5f}, // first component largest, second below third
        {0.5f, 1, 0, 90, 1, 0.5f},
        {0.2f, 0.2f, 0.6f, 240, 0.5f, 0.4f},
    };
    for (const Case &c : cases) {
        // Starting from -1 makes a case fail if the call leaves any of the three outputs
        // unwritten.
        float h = -1, s = -1, l = -1;
        RGB2HSL(c.c1, c.c2, c.c3, h, s, l);
        EXPECT_FLOAT_EQ(h, c.h) << c.c1 << " " << c.c2 << " " << c.c3;
        EXPECT_FLOAT_EQ(s, c.s) << c.c1 << " " << c.c2 << " " << c.c3;
        EXPECT_FLOAT_EQ(l, c.l) << c.c1 << " " << c.c2 << " " << c.c3;
    }
}

TEST(OstrevoHslMask, PictureHslReadsBytesInStorageOrder)
{
    QImage img(2, 1, QImage::Format_BGR888);
    // Format_BGR888 stores blue first, so pixel 0 is pure blue and pixel 1 pure red; on this scale
    // they give hues 0 and 240.
    const uchar bytes[6] = {255, 0, 0, 0, 0, 255}; // blue, then red
    std::memcpy(img.scanLine(0), bytes, 6);
    const std::vector<float> hsl = pictureHsl(img);
    // Three floats per pixel, so the second pixel's hue sits at index 3.
    ASSERT_EQ(hsl.size(), 6u);
    EXPECT_FLOAT_EQ(hsl[0], 0);
    EXPECT_FLOAT_EQ(hsl[3], 240);
}

namespace {

// HSL arrays of two related photo-like pictures: the second is the first shifted by two
// pixels and darkened in places, so some pixels match nearby and some do not.
struct Pair {
    int w, h;
    // Each vector holds w * h triples of hue, saturation and lightness, in pixel order.
    std::vector<float> cur, back;
};

Pair makePair(int w, int h)
{
    const QImage a = fixtures::photo_like(w, h);
    // Cutting from a picture two columns wider and one row taller at (2, 1) gives a picture of the
    // same w x h size as a.
    QImage b = fixtures::photo_like(w + 2, h + 1).copy(2, 1, w, h);
    // x walks bytes, not pixels, so halving every seventh byte on every third row darkens blue,
    // green or red depending on x mod 3.
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w * 3; x += 7)
            b.scanLine(y)[x] = uchar(b.scanLine(y)[x] / 2);
    return {w, h, pictureHsl(a), pictureHsl(b)};
}

} // namespace

TEST(OstrevoHslMask, MaskEqualsThePlainSearch)
{
    const Pair p = makePair(53, 37);
    struct Case {
        int dx, dy;
        float tolH, tolS, tolL;
        int rx, ry;
    };
    const Case cases[] = {
        {0, 0, 15, 0.15f, 0.15f, 1, 1},  {0, 0, 15, 0.15f, 0.15f, 0, 0}, {0, 0, 5, 0.05f, 0.05f, 10, 10},
        {0, 0, 100, 1, 1, 2, 0},         {3, -2, 15, 0.15f, 0.15f, 1, 2}, {-60, 0, 15, 0.15f, 0.15f, 1, 1},
        {0, 0, 0, 0.15f, 0.15f, 1, 1},   {0, 0, 15, 0, 0.15f, 1, 1},      {0, 0, 15, 0.15f, 0.15f, 40, 40},
        {0, 0, 15, 0.15f, 0.15f, -1, 1}, {2, 5, 30, 0.3f, 0.2f, 6, 3},    {0, 0, 180, 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        // The two masks start from different fills, 1 and 2, so any byte that either function
        // leaves unwritten shows up as a mismatch.
        std::vector<unsigned char> fast(size_t(p.w) * p.h, 1), plain(size_t(p.w) * p.h, 2);
        // The 128 argument is the value written where the shifted background falls outside the
        // picture, as the next test shows with 77.
        makeMask_HSL(p.cur.data(), p.back.data(), fast.data(), p.w, p.h, c.dx, c.dy, c.tolH, c.tolS, c.tolL, 128,
                     c.rx, c.ry);
        naive::makeMask_HSL(p.cur.data(), p.back.data(), plain.data(), p.w, p.h, c.dx, c.dy, c.tolH, c.tolS,
                            c.tolL, 128, c.rx, c.ry);
        EXPECT_EQ(fast, plain) << c.dx << "," << c.dy << " tol " << c.tolH << " r " << c.rx << "," << c.ry;
    }
}

TEST(OstrevoHslMask, MaskOfAFrameAgainstItselfIsBackgroundAndAShiftOutIsOutside)
{
    const Pair p = makePair(20, 12);
    std::vector<unsigned char> mask(20 * 12, 7);
    // Background and current are the same array at zero shift, so every pixel matches itself and
    // the mask is all 0.
    makeMask_HSL(p.cur.data(), p.cur.data(), mask.data(), 20, 12, 0, 0, 15, 0.15f, 0.15f, 128, 1, 1);
    EXPECT_EQ(mask, std::vector<unsigned char>(20 * 12, 0));
    // Shifts of exactly the width or height, or far past it, move every pixel outside, so every
    // byte takes the given value 77.
    for (const QPoint shift : {QPoint(20, 0), QPoint(-20, 0), QPoint(0, 12), QPoint(0, -99)}) {
        makeMask_HSL(p.cur.data(), p.cur.data(), mask.data(), 20, 12, shift.x(), shift.y(), 15, 0.15f, 0.15f, 77, 1,
                     1);
        EXPECT_EQ(mask, std::vector<unsigned char>(20 * 12, 77)) << shift.x() << "," << shift.y();
    }
}

TEST(OstrevoHslMask, NoiseRemovalEqualsThePlainBoxSum)
{
    // A fixed seed keeps the masks the same on each run. About a third of the pixels are 255, 2 in
    // 15 are 128 and the rest are 0.
    std::mt19937 rng(7);
    for (const QSize size : {QSize(41, 29), QSize(5, 4), QSize(64, 3), QSize(17, 90)}) {
        const int w = size.width(), h = size.height();
        std::vector<unsigned char> mask(size_t(w) * h);
        for (auto &m : mask)
            m = (rng() % 3 == 0) ? 255 : (rng() % 5 == 0 ? 128 : 0);
        // Radii up to 40 reach past the small sizes, and percents 0 and 101 lie at and beyond the
        // ends of 0..100.
        for (int r : {0, 1, 2, 6, 13, 40})
            for (int percent : {0, 1, 50, 99, 100, 101}) {
                std::vector<unsigned char> fast = mask, plain = mask;
                analyzeMask(fast.data(), w, h, r, percent);
                naive::analyzeMask(plain.data(), w, h, r, percent);
                EXPECT_EQ(fast, plain) << w << "x" << h << " r " << r << " percent " << percent;
            }
    }
}

TEST(OstrevoHslMask, NoiseRemovalAtRadiusZeroAndPercentZeroKeepsTheLastRowAndColumn)
{
    const int w = 6, h = 4;
    // Filling with 9 tells untouched pixels apart from the 255 and 0 that analyzeMask writes.
    std::vector<unsigned char> mask(w * h, 9);
    analyzeMask(mask.data(), w, h, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(mask[y * w + x], (x == w - 1 || y == h - 1) ? 9 : 255) << x << "," << y;
}
