// Column and row edits of the strip editor on labelled pictures: which source column or row
// lands where, the sizes that reach 0 or overflow, and the eraser's smoothing at the edges.
#include "strip_columns.h"
#include "strip_pictures.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <vector>

using namespace ostrevo;
using namespace strip_pictures;
using Cols = std::vector<int>;

TEST(OstrevoStripColumns, InsertAndDeleteColumns)
{
    struct Case {
        bool insert;
        int x, n;
        Cols expected;
    };
    const Case cases[] = {
        {true, 1, 2, {0, 1, 1, 1, 2, 3, 4}},
        {true, 4, 1, {0, 1, 2, 3, 4, 4}},
        {true, 99, 2, {0, 1, 2, 3, 4, 4, 4}}, // x clamped to the last column
        {true, -5, 1, {0, 0, 1, 2, 3, 4}},
        {true, 2, 0, {0, 1, 2, 3, 4}},
        {false, 1, 2, {0, 3, 4}},
        {false, 0, 5, {4}},  // everything removed: one column, the last one
        {false, 0, 99, {4}},
        {false, 4, 3, {0, 1}}, // width shrinks by n even past the edge
        {false, -3, 1, {1, 2, 3, 4}},
        {false, 2, 0, {0, 1, 2, 3, 4}},
        {false, 2, -4, {0, 1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        QImage img = labelled(5, 3);
        ASSERT_TRUE(c.insert ? bitmapInsertCols(img, c.x, c.n) : bitmapDeleteCols(img, c.x, c.n));
        EXPECT_EQ(columnsOf(img), c.expected) << (c.insert ? "insert " : "delete ") << c.x << " " << c.n;
        EXPECT_EQ(rowsOf(img), (Cols{0, 1, 2}));
    }
}

TEST(OstrevoStripColumns, InsertAndDeleteRows)
{
    struct Case {
        bool insert;
        int y, n;
        Cols expected; // empty: the picture is empty
    };
    const Case cases[] = {
        {true, 1, 2, {0, 1, 1, 1, 2, 3}},
        {true, 4, 1, {0, 1, 2, 3}}, // y = height: nothing
        {true, -1, 1, {0, 1, 2, 3}},
        {true, 1, -1, {0, 1, 2, 3}},
        {true, 3, 1, {0, 1, 2, 3, 3}},
        {false, 1, 2, {0, 3}},
        {false, 2, 100, {0, 1}},
        {false, -1, 2, {1, 2, 3}}, // a negative start shortens the count
        {false, -2, 2, {0, 1, 2, 3}},
        {false, 4, 1, {0, 1, 2, 3}},
        {false, 1, -1, {0, 1, 2, 3}},
        {false, 0, 4, {}},
        {false, 0, INT_MAX, {}},
    };
    for (const Case &c : cases) {
        QImage img = labelled(3, 4);
        ASSERT_TRUE(c.insert ? bitmapInsertRows(img, c.y, c.n) : bitmapDeleteRows(img, c.y, c.n));
        if (c.expected.empty()) {
            EXPECT_TRUE(img.isNull()) << c.y << " " << c.n;
            continue;
        }
        EXPECT_EQ(rowsOf(img), c.expected) << (c.insert ? "insert " : "delete ") << c.y << " " << c.n;
        EXPECT_EQ(columnsOf(img), (Cols{0, 1, 2}));
    }
}

TEST(OstrevoStripColumns, SizesThatCannotBeAllocatedLeaveThePictureUnchanged)
{
    const QImage original = labelled(5, 3);
    QImage img = original;
    EXPECT_FALSE(bitmapInsertCols(img, 2, INT_MAX));
    EXPECT_FALSE(bitmapInsertRows(img, 1, INT_MAX));
    EXPECT_FALSE(bitmapInsertCols(img, 2, INT_MAX / 8)); // fits an int, not in memory
    const float huge[5] = {1e9f, 1e9f, 1e9f, 1, 1};
    EXPECT_FALSE(bitmapAcceleration(img, huge));
    const float nan[5] = {1, std::numeric_limits<float>::quiet_NaN(), 1, 1, 1};
    EXPECT_FALSE(bitmapAcceleration(img, nan));
    EXPECT_TRUE(samePixels(img, original));
}

TEST(OstrevoStripColumns, EmptyPicturesAreLeftEmpty)
{
    QImage img;
    EXPECT_TRUE(bitmapInsertCols(img, 0, 3));
    EXPECT_TRUE(bitmapDeleteCols(img, 0, 3));
    EXPECT_TRUE(bitmapInsertRows(img, 0, 3));
    EXPECT_TRUE(bitmapDeleteRows(img, 0, 3));
    bitmapGradientCols(img, 0, 3);
    EXPECT_TRUE(bitmapAcceleration(img, nullptr));
    EXPECT_TRUE(img.isNull());
}

TEST(OstrevoStripColumns, GradientBlendsBetweenTheEndColumns)
{
    struct Case {
        int x, n;
        Cols expected; // blue of row 0 after the blend
    };
    // Columns hold blue 0, 10, 20, ... 70 before the blend; row 0's column 3 is set to 90.
    const Case cases[] = {
        {1, 1, {0, 10, 20, 90, 40, 50, 60, 70}},
        {1, 2, {0, 10, 20, 90, 40, 50, 60, 70}},
        {1, 3, {0, 10, 50, 90, 40, 50, 60, 70}},
        {3, 3, {0, 10, 20, 90, 70, 50, 60, 70}},
        {1, 5, {0, 10, 20, 30, 40, 50, 60, 70}},
        {4, 99, {0, 10, 20, 90, 40, 50, 60, 70}}, // cut at the edge: 40 .. 70 already linear
        {2, 99, {0, 10, 20, 30, 40, 50, 60, 70}},
        {0, 4, {0, 30, 60, 90, 40, 50, 60, 70}},
        {-1, 4, {0, 10, 20, 90, 40, 50, 60, 70}},
        {8, 4, {0, 10, 20, 90, 40, 50, 60, 70}},
    };
    for (const Case &c : cases) {
        QImage img = labelled(8, 2);
        for (int x = 0; x < 8; ++x)
            img.scanLine(0)[x * 3] = uchar(x * 10);
        img.scanLine(0)[9] = 90;
        bitmapGradientCols(img, c.x, c.n);
        EXPECT_EQ(columnsOf(img), c.expected) << c.x << " " << c.n;
    }
    // Falling blends truncate toward zero: from 90 down to 0 over 4 steps gives 68, 45, 23.
    QImage img = labelled(5, 1);
    img.scanLine(0)[0] = 90;
    img.scanLine(0)[12] = 0;
    bitmapGradientCols(img, 0, 5);
    EXPECT_EQ(columnsOf(img), (Cols{90, 68, 45, 23, 0}));
}

TEST(OstrevoStripColumns, AccelerationRepeatsAndDropsColumnsByWeight)
{
    struct Case {
        std::vector<float> weights;
        Cols expected; // empty: the picture is empty
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, {0, 1, 2, 3}},
        {{2.5f, 0.4f, 1.1f, 1}, {0, 0, 2, 2, 3}}, // 0.4 after 2.5 gives no column of its own
        {{0.4f, 0.4f, 0.4f, 0.4f}, {2}},
        {{3, 3, 3, 1.9f}, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3}}, // 10.9 -> 10
        {{0, 0, 0, 0}, {}},
        {{5, -3, 1, 1}, {0, 0, 2, 3}}, // a negative weight moves later columns back
        {{-5, -5, 1, 1}, {}},
    };
    for (const Case &c : cases) {
        QImage img = labelled(4, 2);
        ASSERT_TRUE(bitmapAcceleration(img, c.weights.data()));
        if (c.expected.empty()) {
            EXPECT_TRUE(img.isNull());
            continue;
        }
        EXPECT_EQ(columnsOf(img), c.expected);
        EXPECT_EQ(rowsOf(img), (Cols{0, 1}));
    }
}

TEST(OstrevoStripColumns, SmoothAveragesOnlyTheNeighboursThatExist)
{
    QImage img(4, 3, QImage::Format_BGR888);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            uchar *p = img.scanLine(y) + x * 3;
            p[0] = uchar(10 * (y * 4 + x)); // 0 .. 110
            p[1] = uchar(x == 0 ? 1 : 0);
            p[2] = 255;
        }
    // A 3x3 window on (1, 1): output (m, t) is centred on pixel (m, t).
    std::vector<unsigned char> out(3 * 3 * 3, 7);
    smooth(img, out.data(), 3, 3, 1, 1);
    // Pixel (1, 1): the mean of all nine around it (0..20, 40..60, 80..100) is 50.
    EXPECT_EQ(out[(1 * 3 + 1) * 3], 50);
    // Pixel (0, 0): only (0,0), (1,0), (0,1), (1,1) exist: (0 + 10 + 40 + 50) / 4 = 25.
    EXPECT_EQ(out[0], 25);
    // Green: two of the four neighbours of (0, 0) are in column 0, (2 + 2) / 4 rounds to 1.
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 255);
    // A window wholly outside the picture is black.
    std::vector<unsigned char> far(2 * 2 * 3, 7);
    smooth(img, far.data(), 2, 2, 100, -100);
    EXPECT_EQ(far, std::vector<unsigned char>(12, 0));
    // Pixel (3, 2), the far corner, of a window reaching past it: (60+70+100+110)/4 = 85.
    std::vector<unsigned char> corner(3 * 3 * 3, 7);
    smooth(img, corner.data(), 3, 3, 3, 2);
    EXPECT_EQ(corner[(1 * 3 + 1) * 3], 85);
    // Pixel (4, 3) lies outside; of its neighbours only (3, 2) exists.
    EXPECT_EQ(corner[(2 * 3 + 2) * 3], 110);
}
