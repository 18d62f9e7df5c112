#include "editor_fixtures.h"
#include "pixel_editor.h"
#include "strip_document.h"
#include "memory_budget.h"
#include "strip_tools.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrevo_editor;
using namespace editor_fixtures;
using strip_pictures::columnsOf;
using strip_pictures::pixel;
using strip_pictures::rowsOf;

namespace {

Layers deepCopy(const Layers &l)
{
    return {l.result.copy(), l.source.copy(), l.background.copy()};
}

// Source columns (blue byte & 255) of every layer agree and are returned once.
std::vector<int> columnsOfAll(const Layers &l)
{
    EXPECT_EQ(columnsOf(l.source), columnsOf(l.result));
    EXPECT_EQ(columnsOf(l.background), columnsOf(l.result));
    return columnsOf(l.result);
}

std::vector<int> range(int from, int to) // from .. to-1, & 255 as the labels hold them
{
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i & 255);
    return v;
}

} // namespace

TEST(EditorTools, NamesAndBands)
{
    EXPECT_EQ(toolName(Tool::Eraser), QStringLiteral("eraser"));
    EXPECT_EQ(toolName(Tool::HBackFill), QStringLiteral("h_back_fill"));
    EXPECT_EQ(toolCaption(Tool::Acceleration), QStringLiteral("Ускоренное движение"));
    struct Case {
        int a, b;
        double scale;
        int start, count;
    } cases[] = {
        {300, 240, 0.5, 480, 120}, // dragged left
        {240, 300, 0.5, 480, 120},
        {7, 7, 1.0, 7, 0},
        {10, 25, 3.0, 3, 5},
    };
    for (const Case &c : cases) {
        const Band band = bandBetween(c.a, c.b, c.scale);
        EXPECT_EQ(band.start, c.start) << c.a << " " << c.b;
        EXPECT_EQ(band.count, c.count) << c.a << " " << c.b;
    }
}

TEST(EditorTools, ColumnsInsertedAtTheDragStartAndDeletedFromZero)
{
    // Dragging from 300 to 240 at scale 0.5 inserts 120 copies of column 600 after it.
    Layers layers = tripleLayers(700, 4);
    const Band band = bandBetween(300, 240, 0.5);
    ASSERT_EQ(addColumns(layers, int(std::trunc(300 / 0.5)), band.count), ToolOutcome::Changed);
    std::vector<int> expected = range(0, 601);
    expected.insert(expected.end(), 120, 600 & 255);
    const std::vector<int> tail = range(601, 700);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(columnsOfAll(layers), expected);

    // Deleting 40 columns from 0 leaves 40 .. 99 in every layer.
    layers = tripleLayers(100, 4);
    ASSERT_EQ(deleteColumns(layers, 0, 40), ToolOutcome::Changed);
    EXPECT_EQ(columnsOfAll(layers), range(40, 100));
    // A band reaching past the right edge is clipped to it.
    ASSERT_EQ(deleteColumns(layers, 50, 500), ToolOutcome::Changed);
    EXPECT_EQ(columnsOfAll(layers), range(40, 90));
}

TEST(EditorTools, RowsAndFills)
{
    const Layers original = tripleLayers(30, 40);
    struct Case {
        const char *what;
        ToolOutcome (*tool)(Layers &, int, int);
        int start, count;
        std::vector<int> rows; // rows of the result afterwards, as labelled
    } cases[] = {
        {"insert", addRows, 5, 3, [] { auto v = range(0, 6); v.insert(v.end(), 3, 5); auto t = range(6, 40); v.insert(v.end(), t.begin(), t.end()); return v; }()},
        {"delete", deleteRows, 10, 10, [] { auto v = range(0, 10); auto t = range(20, 40); v.insert(v.end(), t.begin(), t.end()); return v; }()},
        {"delete clipped", deleteRows, 35, 100, range(0, 35)},
    };
    for (const Case &c : cases) {
        Layers layers = deepCopy(original);
        ASSERT_EQ(c.tool(layers, c.start, c.count), ToolOutcome::Changed) << c.what;
        EXPECT_EQ(rowsOf(layers.result), c.rows) << c.what;
        EXPECT_EQ(rowsOf(layers.source), c.rows) << c.what;
        EXPECT_EQ(rowsOf(layers.background), c.rows) << c.what;
    }

    // A horizontal fill of 10 rows takes exactly rows 5 .. 14 from the background.
    Layers layers = deepCopy(original);
    ASSERT_EQ(fillRowsFromBackground(layers, 5, 10), ToolOutcome::Changed);
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(pixel(layers.result, 7, y)[2], (y >= 5 && y < 15) ? 30 : 10) << y;
    EXPECT_TRUE(strip_pictures::samePixels(layers.source, original.source));

    // A vertical fill reaching past the right edge fills up to it.
    layers = deepCopy(original);
    ASSERT_EQ(fillColumnsFromBackground(layers, 25, 20), ToolOutcome::Changed);
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(pixel(layers.result, x, 39)[2], x >= 25 ? 30 : 10) << x;
}

TEST(EditorTools, GradientOnAllThreeLayers)
{
    Layers layers = tripleLayers(20, 3);
    ASSERT_EQ(gradientColumns(layers, 2, 2), ToolOutcome::Unchanged); // no column between the ends
    ASSERT_EQ(gradientColumns(layers, 10, 30), ToolOutcome::Changed);  // blends up to the last column
    for (const QImage *l : {&layers.result, &layers.source, &layers.background}) {
        EXPECT_EQ(pixel(*l, 9, 1)[0], 9);
        EXPECT_EQ(pixel(*l, 10, 1)[0], 10);
        EXPECT_EQ(pixel(*l, 19, 1)[0], 19);
        EXPECT_EQ(pixel(*l, 14, 1)[0], 10 + 9 * 4 / 9);
    }
}

TEST(EditorTools, RefusedActionsLeaveTheLayersAlone)
{
    const Layers original = tripleLayers(30, 20);
    Layers layers = deepCopy(original);
    EXPECT_EQ(deleteRows(layers, 0, 20), ToolOutcome::Emptied); // every row
    EXPECT_EQ(deleteRows(layers, -5, 40), ToolOutcome::Emptied);
    EXPECT_EQ(accelerate(layers, std::vector<float>(30, 0.01f)), ToolOutcome::Emptied); // 0.3 columns
    EXPECT_EQ(deleteColumns(layers, 12, 0), ToolOutcome::Unchanged);
    EXPECT_EQ(deleteColumns(layers, 40, 5), ToolOutcome::Unchanged);
    EXPECT_EQ(fillRowsFromBackground(layers, 3, 0), ToolOutcome::Unchanged);
    EXPECT_EQ(addColumns(layers, 3, 0), ToolOutcome::Unchanged);
    EXPECT_EQ(addRows(layers, 20, 5), ToolOutcome::Unchanged);
    EXPECT_EQ(accelerate(layers, std::vector<float>(29, 1.0f)), ToolOutcome::Unchanged); // one short
    EXPECT_TRUE(sameLayers(layers, original));
    EXPECT_FALSE(toolMessage(ToolOutcome::Emptied).isEmpty());
    EXPECT_TRUE(toolMessage(ToolOutcome::Unchanged).isEmpty());

    // Layers of different sizes: no tool touches them.
    Layers odd = deepCopy(original);
    odd.background = tagged(31, 20, 30);
    const Layers oddCopy = deepCopy(odd);
    EXPECT_EQ(addColumns(odd, 3, 4), ToolOutcome::Unchanged);
    EXPECT_EQ(fillColumnsFromBackground(odd, 0, 5), ToolOutcome::Unchanged);
    EXPECT_EQ(gradientColumns(odd, 0, 10), ToolOutcome::Unchanged);
    EXPECT_TRUE(sameLayers(odd, oddCopy));

    // Columns or rows dragged out at a small zoom, more than the budget holds beside the old
    // layers: refused before anything is made.
    setMemoryBudget(qint64(1) << 20);
    EXPECT_EQ(addColumns(layers, 3, 100000), ToolOutcome::NoMemory);
    EXPECT_EQ(addRows(layers, 3, 100000), ToolOutcome::NoMemory);
    EXPECT_EQ(addColumns(layers, 3, 10), ToolOutcome::Changed);
    setMemoryBudget(0);
    EXPECT_FALSE(toolMessage(ToolOutcome::NoMemory).isEmpty());
}

TEST(EditorTools, AccelerationWeights)
{
    struct Case {
        int y, level, a, h;
        float weight;
    } cases[] = {
        {200, 400, 5, 800, 3.0f}, // 5 * 200 div 400 + 1
        {400, 400, 5, 800, 1.0f},
        {0, 400, 5, 800, 6.0f},
        {399, 400, 5, 800, 1.0f},
        {600, 400, 5, 800, 1.0f / 3},
        {799, 400, 5, 800, 1.0f / 5},
        {0, 0, 5, 800, 1.0f},   // a drag from the first row
        {500, 0, 5, 800, 1.0f / 4},
        {799, 799, 5, 800, 1.0f}, // from the last row
        {0, 799, 10, 800, 11.0f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(accelerationWeight(c.y, c.level, c.a, c.h), c.weight) << c.y << " " << c.level;
}

TEST(EditorTools, AccelerationDrags)
{
    // Kept on the start line: every weight 1, the width unchanged.
    AccelerationDrag drag;
    drag.begin(10, 400, 600, 800);
    drag.move(300, 400, 1.0, 5);
    drag.move(590, 400, 1.0, 5);
    EXPECT_EQ(drag.weights(), std::vector<float>(600, 1.0f));

    // 200 pixels above a start line at 400: weights 3 widen that stretch threefold.
    drag.begin(100, 400, 600, 800);
    drag.move(100, 200, 1.0, 5);
    drag.move(300, 200, 1.0, 5);
    drag.move(250, 100, 1.0, 5); // a move to the left changes nothing
    for (int c = 0; c < 600; ++c)
        ASSERT_FLOAT_EQ(drag.weights()[size_t(c)], c >= 100 && c <= 300 ? 3.0f : 1.0f) << c;
    Layers layers = tripleLayers(600, 2);
    ASSERT_EQ(accelerate(layers, drag.takeWeights()), ToolOutcome::Changed);
    std::vector<int> expected = range(0, 100);
    for (int c = 100; c <= 300; ++c)
        expected.insert(expected.end(), 3, c & 255);
    const std::vector<int> tail = range(301, 600);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(columnsOfAll(layers), expected);

    // Weights run from the previous height's to the new one's; at half scale control pixels
    // are two picture columns.
    drag.begin(0, 400, 100, 800);
    drag.move(20, 0, 0.5, 5); // columns 0 .. 40 from 1 to 6
    EXPECT_FLOAT_EQ(drag.weights()[0], 1.0f);
    EXPECT_FLOAT_EQ(drag.weights()[20], 3.5f);
    EXPECT_FLOAT_EQ(drag.weights()[40], 6.0f);
    EXPECT_FLOAT_EQ(drag.weights()[41], 1.0f);

    // From the first row and from the last: the tool still works, heights stay in the control.
    drag.begin(0, -30, 100, 800);
    EXPECT_EQ(drag.level(), 0);
    drag.move(50, 0, 1.0, 5);
    drag.move(99, 900, 1.0, 5); // clamped to 799: 1 / (5 * 799 div 800 + 1) = 1/5
    EXPECT_FLOAT_EQ(drag.weights()[49], 1.0f);
    EXPECT_FLOAT_EQ(drag.weights()[99], 1.0f / 5);
    drag.begin(0, 900, 100, 800);
    EXPECT_EQ(drag.level(), 799);
    drag.move(300, 0, 1.0, 5); // columns past the picture are left out
    EXPECT_FLOAT_EQ(drag.weights()[0], 1.0f);
    EXPECT_GT(drag.weights()[99], 1.0f);
    layers = tripleLayers(100, 2);
    EXPECT_EQ(accelerate(layers, drag.weights()), ToolOutcome::Changed);
    EXPECT_GT(layers.result.width(), 100);
}

TEST(PixelEditor, WindowArithmetic)
{
    struct Case {
        QSize panel;
        int zoom, cx, cy;
        QSize picture;
        int x0, y0, a, b;
    } cases[] = {
        {{659, 517}, 10, 500, 300, {2000, 1000}, 468, 275, 65, 51},
        {{659, 517}, 10, 1995, 999, {2000, 1000}, 1935, 949, 65, 51}, // right and bottom edges
        {{659, 517}, 10, 3, 2, {2000, 1000}, 0, 0, 65, 51},
        {{659, 517}, 5, 10, 10, {40, 30}, 0, 0, 131, 103}, // a picture smaller than the view
    };
    for (const Case &c : cases) {
        const PixelWindow w = pixelWindow(c.panel, c.zoom, c.cx, c.cy, c.picture);
        EXPECT_EQ(w.x0, c.x0);
        EXPECT_EQ(w.y0, c.y0);
        EXPECT_EQ(w.a, c.a);
        EXPECT_EQ(w.b, c.b);
    }
    // The view copies what lies inside the picture and is black beyond it.
    const QImage result = labelled(40, 30);
    const PixelWindow w = pixelWindow({659, 517}, 5, 10, 10, result.size());
    const QImage view = pixelView(result, w);
    ASSERT_EQ(view.size(), QSize(131, 103));
    EXPECT_EQ(pixel(view, 39, 29)[0], 39);
    EXPECT_EQ(pixel(view, 39, 29)[2], 200);
    EXPECT_EQ(pixel(view, 40, 29)[2], 0);
    EXPECT_EQ(pixel(view, 3, 30)[2], 0);
}

TEST(PixelEditor, Modes)
{
    Layers layers = tripleLayers(20, 20);
    // Source red 40, background red 221 at the painted pixels.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            layers.source.scanLine(y)[x * 3 + 2] = 40;
            layers.background.scanLine(y)[x * 3 + 2] = 221;
        }
    const PixelWindow w{5, 5, 10, 10};
    struct Case {
        int mode, mix, red;
    } cases[] = {
        {PixelMix, 0, 40}, {PixelMix, 10, 221}, {PixelMix, 5, (40 * 5 + 221 * 5 + 5) / 10},
        {PixelBackground, 0, 221}, {PixelSource, 7, 40},
    };
    for (const Case &c : cases) {
        QImage view = pixelView(layers.result, w);
        ASSERT_TRUE(paintPixel(view, layers, w, 2, 3, c.mode, c.mix));
        EXPECT_EQ(pixel(view, 2, 3)[2], c.red) << c.mode << " " << c.mix;
        EXPECT_EQ(pixel(layers.result, 7, 8)[2], c.red) << c.mode << " " << c.mix;
    }
    QImage view = pixelView(layers.result, w);
    EXPECT_FALSE(paintPixel(view, layers, w, 2, 3, PixelNone, 0));
    EXPECT_FALSE(paintPixel(view, layers, w, 10, 3, PixelSource, 0));

    // Smoothing a corner cell: the cell four times, its edge neighbours twice, the diagonal once.
    uchar *r = layers.result.scanLine(5) + 5 * 3;
    r[0] = 90;      // (5,5), view cell (0,0)
    r[3] = 18;      // (6,5)
    layers.result.scanLine(6)[5 * 3] = 27; // (5,6)
    layers.result.scanLine(6)[6 * 3] = 1;  // (6,6)
    view = pixelView(layers.result, w);
    ASSERT_TRUE(paintPixel(view, layers, w, 0, 0, PixelSmooth, 0));
    EXPECT_EQ(pixel(view, 0, 0)[0], (90 * 4 + 18 * 2 + 27 * 2 + 1 + 5) / 9);
    EXPECT_EQ(pixel(layers.result, 5, 5)[0], (90 * 4 + 18 * 2 + 27 * 2 + 1 + 5) / 9);

    // A view reaching past the picture: the cells beyond it are not painted, and a cell at the
    // picture's edge smooths as at the view's edge (not with the black cells beyond).
    layers.result.scanLine(18)[18 * 3] = 0;
    layers.result.scanLine(18)[19 * 3] = 0;
    layers.result.scanLine(19)[18 * 3] = 0;
    layers.result.scanLine(19)[19 * 3] = 90;
    const PixelWindow edge{15, 15, 10, 10};
    view = pixelView(layers.result, edge);
    EXPECT_FALSE(paintPixel(view, layers, edge, 5, 0, PixelSource, 0));
    ASSERT_TRUE(paintPixel(view, layers, edge, 4, 4, PixelSmooth, 0));
    EXPECT_EQ(pixel(layers.result, 19, 19)[0], (90 * 4 + 5) / 9);
}

TEST(PixelEditor, CancelBringsBackTheStateItBeganOn)
{
    QTemporaryDir dir;
    const Layers original = tripleLayers(40, 20);
    writeTriple(dir.filePath(QStringLiteral("p")), QStringLiteral(".bmp"), original);
    StripDocument doc(dir.path());
    QStringList messages;
    ASSERT_TRUE(doc.open(dir.filePath(QStringLiteral("p.bmp")), messages));
    const PixelWindow w{0, 0, 10, 10};
    const auto paint = [&](int cx, int cy) {
        Layers &layers = doc.pixelEditLayers();
        QImage view = pixelView(layers.result, w);
        ASSERT_TRUE(paintPixel(view, layers, w, cx, cy, PixelBackground, 0));
    };

    // A mirror, which the history does not record, stays: cancelled with and without paints.
    doc.mirror();
    const Layers mirrored = doc.layers();
    ASSERT_FALSE(sameLayers(mirrored, original));
    doc.beginPixelEdit();
    doc.revertPixelEdit();
    EXPECT_TRUE(sameLayers(doc.layers(), mirrored));
    doc.beginPixelEdit();
    paint(3, 3);
    paint(4, 3);
    ASSERT_FALSE(sameLayers(doc.layers(), mirrored));
    doc.revertPixelEdit();
    EXPECT_TRUE(sameLayers(doc.layers(), mirrored));
    EXPECT_EQ(doc.history().undoList().size(), 1);
    EXPECT_TRUE(doc.history().redoList().isEmpty());

    // A change made elsewhere while it is open keeps the paints before it.
    doc.beginPixelEdit();
    paint(3, 3);
    doc.mirror();
    const Layers kept = doc.layers();
    paint(5, 5);
    doc.revertPixelEdit();
    EXPECT_TRUE(sameLayers(doc.layers(), kept));

    // Paints kept by ending the session are not dropped by a later cancel.
    doc.beginPixelEdit();
    paint(6, 6);
    doc.endPixelEdit();
    const Layers painted = doc.layers();
    doc.revertPixelEdit();
    EXPECT_TRUE(sameLayers(doc.layers(), painted));
}
