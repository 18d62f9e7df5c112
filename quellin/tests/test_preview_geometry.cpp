/*
 * Tests the geometry of the preview. previewCell picks the grid cell for a mouse offset from the
 * picture's centre. previewColumnLines and previewRowLines give the screen positions of the lines
 * between areas, and previewHintRect places a cell's hint bubble. chanceComesUp decides a
 * percentage chance from a number.
 */
#include "preview_geometry.h"

#include <gtest/gtest.h>

using namespace quellin;

TEST(PreviewGeometry, MouseOffsetsChooseCellsWithinTheGrid)
{
    GridSettings s; // 3 x 3, areas 200 x 200, centre (1, 1)
    GridSettings wide;
    wide.columns = 5;
    wide.rows = 2;
    wide.centerColumn = 2;
    wide.centerRow = 0;
    const struct {
        const GridSettings *settings;
        int dx, dy;
        QPoint cell;
    } cases[] = {
        {&s, 0, 0, {1, 1}},      {&s, 99, 0, {1, 1}},     {&s, 100, 0, {2, 1}},   {&s, 500, 0, {2, 1}},
        {&s, -100, 0, {1, 1}},   {&s, -101, 0, {0, 1}},   {&s, -5000, -5000, {0, 0}}, {&s, 0, 300, {1, 2}},
        {&wide, 0, 5000, {2, 1}}, {&wide, 0, -99, {2, 0}}, {&wide, 299, 100, {3, 1}}, {&wide, 300, 0, {4, 0}},
    };
    // The centre area covers offsets -100 to 99, and each further 200 pixels is one more area.
    // Offsets past the grid clamp to its edge, as -5000 and 5000 show.
    for (const auto &c : cases)
        EXPECT_EQ(previewCell(*c.settings, c.dx, c.dy), c.cell) << c.dx << "," << c.dy;
}

TEST(PreviewGeometry, AreaLinesLieBetweenNeighbouringAreas)
{
    GridSettings s;
    s.width = 160;
    s.height = 120;
    s.areaWidth = 100;
    s.areaHeight = 50;
    s.columns = 4;
    s.rows = 2;
    s.centerColumn = 1;
    s.centerRow = 0;
    // The picture's centre is at x = 100 + 80 = 180; the centre area spans 130 .. 230.
    EXPECT_EQ(previewColumnLines(s, 100), (std::vector<int>{130, 230, 330}));
    // The centre row sits at y = 10 + 60 = 70, so the centre area spans 45 to 95; with only two
    // rows, the single line falls at 95.
    EXPECT_EQ(previewRowLines(s, 10), (std::vector<int>{95}));
    // The lines are where the chosen column changes.
    for (int x : previewColumnLines(s, 100))
        EXPECT_NE(previewCell(s, x - 1 - 180, 0).x(), previewCell(s, x - 180, 0).x()) << x;
}

TEST(PreviewGeometry, HintBubbleIsCentredOnThePictureCentreMovedByItsOffset)
{
    Cell cell;
    cell.hintLeft = -30;
    cell.hintTop = 15;
    cell.hintWidth = 101;
    cell.hintHeight = 40;
    // The centre (150, 70) moves by (-30, 15) to (120, 85). The 101 x 40 bubble is centred there
    // with 101 / 2 = 50 pixels to the left.
    EXPECT_EQ(previewHintRect(QRect(50, 20, 200, 100), cell), QRect(50 + 100 - 30 - 50, 20 + 50 + 15 - 20, 101, 40));
}

TEST(PreviewGeometry, ChancesMeanWhatTheySay)
{
    // Over the 1000 values from 0 to 999, a chance of p percent must come up exactly 10 * p times.
    for (int p : {0, 1, 37, 99, 100}) {
        int hits = 0;
        for (quint32 r = 0; r < 1000; ++r)
            hits += chanceComesUp(r, p);
        EXPECT_EQ(hits, 10 * p) << p;
    }
}
