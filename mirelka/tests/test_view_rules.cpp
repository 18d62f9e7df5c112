// The window rules that need no widget: zoom steps, mouse mapping, the crop frame, saved file
// names, palette anchors, resize fields; and the resize of the source by area means.

#include "source_operations.h"
#include "view_rules.h"

#include <gtest/gtest.h>

using namespace mirelka;

TEST(MirelkaViewRules, ZoomSteps)
{
    struct Case {
        int level, percent, in, out;
    } cases[] = {
        {FitZoom, 37, 1, 0},       // fit at 37 %: up to 50 %, down to 25 %
        {FitZoom, 24, 0, FitZoom}, // nothing smaller than 25 %
        {FitZoom, 25, 1, FitZoom},
        {FitZoom, 100, 3, 1},
        {FitZoom, 500, FitZoom, 4},
        {FitZoom, 501, FitZoom, 5},
        {5, 0, 5, 4},
        {0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zoomIn(c.level, c.percent), c.in) << c.level << " " << c.percent;
        EXPECT_EQ(zoomOut(c.level, c.percent), c.out) << c.level << " " << c.percent;
    }
    EXPECT_EQ(zoomedSize(QSize(1001, 603), 0), QSize(250, 150));
    EXPECT_EQ(zoomedSize(QSize(1001, 603), 1), QSize(500, 301));
    EXPECT_EQ(zoomedSize(QSize(1001, 603), 3), QSize(2002, 1206));
    EXPECT_EQ(zoomPercent(QSize(800, 600), QSize(4000, 1000)), 20);
    EXPECT_EQ(fittedSize(QSize(4000, 1000), QSize(800, 600)), QSize(800, 200));
    EXPECT_EQ(fittedSize(QSize(100, 100), QSize(800, 600)), QSize(600, 600));
}

TEST(MirelkaViewRules, MouseMapsToPixels)
{
    // A 200 x 100 picture fitted into 400 x 400: scale 2, shown from y = 100 to 300.
    const QSize control(400, 400), picture(200, 100);
    EXPECT_EQ(pictureAt({200, 200}, control, picture), QPoint(100, 50));
    EXPECT_EQ(pictureAt({0, 100}, control, picture), QPoint(0, 0));
    EXPECT_EQ(pictureAt({399, 299}, control, picture), QPoint(199, 99));
    EXPECT_EQ(pictureAt({-50, 500}, control, picture), QPoint(0, 99)); // clamped
    // Zoomed: the control has the picture's zoomed size.
    EXPECT_EQ(pictureAt({31, 7}, QSize(400, 200), picture), QPoint(15, 3));
    // Shown smaller: the control's last column and row give the picture's last, the ones
    // before them the mapping's own. 2560 x 1600 in 1000 x 625 (scale 0.390625); a quarter.
    const QSize large(2560, 1600);
    EXPECT_EQ(pictureAt({999, 624}, QSize(1000, 625), large), QPoint(2559, 1599));
    EXPECT_EQ(pictureAt({998, 623}, QSize(1000, 625), large), QPoint(2554, 1594));
    EXPECT_EQ(pictureAt({639, 399}, QSize(640, 400), large), QPoint(2559, 1599));
    // With a margin below (1000 x 700: shown 625 rows from y = 37), the last row the picture is
    // shown on gives its last row; the one before it the mapping's own, the margin the last.
    EXPECT_EQ(pictureAt({500, 661}, QSize(1000, 700), large), QPoint(1280, 1599));
    EXPECT_EQ(pictureAt({500, 660}, QSize(1000, 700), large), QPoint(1280, 1593));
    EXPECT_EQ(pictureAt({500, 690}, QSize(1000, 700), large), QPoint(1280, 1599));
    EXPECT_EQ(pictureAt({999, 37}, QSize(1000, 700), large), QPoint(2559, 0));
    EXPECT_EQ(cropRectangle({500, 300}, {999, 661}, QSize(1000, 700), large),
              QRect(QPoint(1280, 672), QPoint(2559, 1599)));
}

TEST(MirelkaViewRules, CropFrame)
{
    const QSize control(200, 100), picture(200, 100);
    const QRect forward = cropRectangle({20, 10}, {60, 50}, control, picture);
    EXPECT_EQ(forward, QRect(QPoint(20, 10), QPoint(60, 50)));
    EXPECT_EQ(cropRectangle({60, 50}, {20, 10}, control, picture), forward);
    EXPECT_EQ(cropRectangle({60, 10}, {20, 50}, control, picture), forward);
    EXPECT_EQ(cropRectangle({150, 80}, {900, 700}, control, picture), QRect(QPoint(150, 80), QPoint(199, 99)));
    const QRect click = cropRectangle({30, 30}, {30, 30}, control, picture);
    EXPECT_EQ(click.left(), click.right()); // a click crops nothing
}

TEST(MirelkaViewRules, SaveNames)
{
    struct Case {
        const char *chosen;
        int entry;
        const char *saved;
    } cases[] = {
        {"/p/a.JPG", 4, "/p/a.JPG"},
        {"/p/photo", 3, "/p/photo.png"},
        {"/p/photo.jpg", 1, "/p/photo.jpg.bmp"},
        {"/p/photo.jpeg", 5, "/p/photo.jpeg"},
        {"/p/photo.jpeg", 4, "/p/photo.jpeg.jpg"},
        {"/p/x.Gif", 2, "/p/x.Gif"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(saveFileName(c.chosen, c.entry), QString(c.saved)) << c.chosen;
    EXPECT_EQ(saveFilter().split(";;").size(), 5);
}

TEST(MirelkaViewRules, PaletteAnchors)
{
    for (int width : {100, 180, 256, 1000}) {
        EXPECT_EQ(paletteAnchorAt(0, width), 0) << width;
        EXPECT_EQ(paletteAnchorAt(width - 1, width), 9) << width;
        EXPECT_EQ(paletteAnchorAt(width / 2, width), 5) << width;
        EXPECT_EQ(paletteAnchorAt(width + 40, width), 9) << width;
    }
    EXPECT_EQ(paletteAnchorColumn(9), 255);
    EXPECT_EQ(paletteAnchorColumn(1), 28);
}

TEST(MirelkaViewRules, ResizeFields)
{
    EXPECT_EQ(resizeFieldValue("960", 1920), 960);
    EXPECT_EQ(resizeFieldValue("abc", 1920), 1920);
    EXPECT_EQ(resizeFieldValue("", 1080), 1080);
    EXPECT_EQ(resizeFieldValue("0", 1920), 1);
    EXPECT_EQ(resizeFieldValue("-5", 1920), 1);
    EXPECT_EQ(resizeFieldValue("99999999999", 1920), 65535);
    EXPECT_EQ(proportionalSide(960, 1920, 1080), 540);
    EXPECT_EQ(proportionalSide(540, 1080, 1920), 960);
    EXPECT_EQ(proportionalSide(1, 60000, 10), 1);         // never below 1
    EXPECT_EQ(proportionalSide(65535, 1, 65535), 65535); // 64-bit product, held to 65535
    EXPECT_EQ(proportionalSide(10, 0, 10), 0);
    EXPECT_EQ(colourText(255, 128, 0), "FF8000 (255,128,0)");
}

TEST(MirelkaSourceOperations, ResizeTakesAreaMeans)
{
    QImage src(4, 4, QImage::Format_BGR888);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uchar *p = src.scanLine(y) + 3 * x;
            p[0] = uchar(10 * x + 40 * y);
            p[1] = uchar(x == y ? 200 : 0);
            p[2] = 100;
        }
    QImage out;
    ASSERT_EQ(resizeByArea(src, 2, 2, out), QString());
    ASSERT_EQ(out.size(), QSize(2, 2));
    const uchar *p = out.constScanLine(0);
    EXPECT_EQ(int(p[0]), (0 + 10 + 40 + 50) / 4);
    EXPECT_EQ(int(p[1]), 100);
    EXPECT_EQ(int(p[2]), 100);
    const uchar *q = out.constScanLine(1) + 3;
    EXPECT_EQ(int(q[0]), (100 + 110 + 140 + 150) / 4);

    QImage kept = src;
    EXPECT_NE(resizeByArea(src, 0, 5, kept), QString());
    EXPECT_NE(resizeByArea(src, 65535, 65535, kept), QString()); // over the picture limit
    EXPECT_EQ(kept, src);
}
