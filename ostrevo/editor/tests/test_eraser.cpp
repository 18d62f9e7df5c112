/*
 * Checks the eraser's brush bytes, how each mode blends the result with the source or background,
 * clipping at the picture's edges, and the Eraser worker's queue of points. Layers are flat greys
 * in BGR888, so one byte of a pixel stands for its colour.
 */
#include "editor_fixtures.h"
#include "eraser.h"
#include "strip_columns.h"

#include <gtest/gtest.h>

using namespace ostrevo_editor;
using namespace editor_fixtures;

namespace {

// Three flat layers of one colour each.
Layers flat(int w, int h, uchar result, uchar source, uchar background)
{
    Layers l{QImage(w, h, QImage::Format_BGR888), QImage(w, h, QImage::Format_BGR888),
             QImage(w, h, QImage::Format_BGR888)};
    l.result.fill(QColor(result, result, result));
    l.source.fill(QColor(source, source, source));
    l.background.fill(QColor(background, background, background));
    return l;
}

void paint(Layers &l, const EraserPoint &point)
{
    erasePoint(writablePixels(l.result), writablePixels(l.source), writablePixels(l.background), point);
}

// The first byte of pixel (x, y); on the flat greys it equals the other two.
int at(const QImage &img, int x, int y) { return img.constScanLine(y)[x * 3]; }

} // namespace

TEST(EditorEraser, BrushBytes)
{
    // Radius 10 gives a square 21 pixels wide: 0 at the centre keeps none of the result, 63 at
    // distance 5, and 255 at or beyond the radius keeps all of it.
    const auto brush = makeBrush(10);
    ASSERT_EQ(brush->size, 21);
    EXPECT_EQ(brush->at(10, 10), 0);
    EXPECT_EQ(brush->at(15, 10), 63);
    EXPECT_EQ(brush->at(10, 5), 63);
    EXPECT_EQ(brush->at(0, 10), 255);
    EXPECT_EQ(brush->at(2, 3), 255);
    EXPECT_EQ(makeBrush(0)->bytes, std::vector<unsigned char>{0});
}

TEST(EditorEraser, BlendModes)
{
    // result 100, source 40, background 220; at the centre (brush byte 0) and at distance 5
    // (brush byte 63).
    struct Case {
        EraserMode mode;
        int opacity, centre, half;
    } cases[] = {
        {EraserMode::Mix, 100, 220, (100 * 63 + (192 * 220 * 100) / 100) / 255},
        {EraserMode::Mix, 0, 40, (100 * 63 + (192 * 40 * 100) / 100) / 255},
        {EraserMode::Mix, 80, (255 * (40 * 20 + 220 * 80) / 100) / 255, (100 * 63 + (192 * (40 * 20 + 220 * 80)) / 100) / 255},
        {EraserMode::Background, 0, 220, (100 * 63 + 220 * 192) / 255},
        {EraserMode::Source, 100, 40, (100 * 63 + 40 * 192) / 255},
        {EraserMode::Smooth, 50, 100, 100}, // a flat result stays flat
    };
    for (const Case &c : cases) {
        Layers l = flat(41, 41, 100, 40, 220);
        paint(l, {20, 20, c.mode, c.opacity, makeBrush(10)});
        EXPECT_EQ(at(l.result, 20, 20), c.centre) << int(c.mode) << " " << c.opacity;
        EXPECT_EQ(at(l.result, 25, 20), c.half) << int(c.mode) << " " << c.opacity;
        EXPECT_EQ(at(l.result, 30, 20), 100) << int(c.mode); // on the radius: kept
        EXPECT_EQ(at(l.result, 9, 20), 100) << int(c.mode);
    }
}

TEST(EditorEraser, SmoothingUsesTheResultAroundThePoint)
{
    Layers l = flat(30, 30, 0, 0, 0);
    l.result = labelled(30, 30);
    const QImage before = l.result.copy();
    paint(l, {15, 15, EraserMode::Smooth, 80, makeBrush(3)});
    std::vector<uchar> expected(7 * 7 * 3);
    // The centre pixel takes the whole smoothed value, since the brush byte there is 0, whatever
    // the opacity.
    ostrevo::smooth(before, expected.data(), 7, 7, 15, 15);
    EXPECT_EQ(l.result.constScanLine(15)[15 * 3], expected[(3 * 7 + 3) * 3]);
    EXPECT_EQ(l.result.constScanLine(15)[15 * 3 + 1], expected[(3 * 7 + 3) * 3 + 1]);
}

TEST(EditorEraser, NearTheEdgesOnlyPixelsInsideChange)
{
    // Centred 3 pixels from the left edge, and at every corner beyond it.
    for (QPoint p : {QPoint(3, 10), QPoint(-9, -9), QPoint(29, 19), QPoint(35, 25), QPoint(-11, 5)}) {
        Layers l = flat(30, 20, 100, 0, 200);
        paint(l, {p.x(), p.y(), EraserMode::Background, 0, makeBrush(10)});
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                const int dx = x - p.x(), dy = y - p.y();
                const bool inside = dx * dx + dy * dy < 100;
                ASSERT_EQ(at(l.result, x, y) != 100, inside) << p.x() << "," << p.y() << " at " << x << "," << y;
            }
    }
}

TEST(EditorEraser, WorkerPaintsQueuedPointsWithTheirOwnBrush)
{
    Layers l = flat(60, 20, 100, 0, 200);
    Eraser eraser;
    eraser.setLayers(&l.result, &l.source, &l.background);
    auto big = makeBrush(8);
    eraser.post({10, 10, EraserMode::Background, 0, big});
    big.reset(); // the window moved "Радиус": the queued point keeps its brush
    eraser.post({40, 10, EraserMode::Source, 0, makeBrush(2)});
    eraser.drain();
    EXPECT_FALSE(eraser.busy());
    EXPECT_EQ(at(l.result, 10, 10), 200);
    // At distance 6 from the radius-8 brush the byte is 143: 143/255 of the result 100 and 112/255
    // of the background 200.
    EXPECT_EQ(at(l.result, 16, 10), (100 * 143 + 200 * 112) / 255);
    EXPECT_EQ(at(l.result, 40, 10), 0);
    // Distance 3 lies beyond the radius-2 brush, so the result stays.
    EXPECT_EQ(at(l.result, 43, 10), 100);
}
