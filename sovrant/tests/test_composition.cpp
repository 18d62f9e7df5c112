// The frame and shadow composition: canvas sizes, layer positions and alphas, the photo's
// pixels for each transformation.
#include "composition.h"
#include "memory_budget.h"
#include "picture_fixtures.h"

#include <gtest/gtest.h>

#include <array>

using namespace sovrant;

namespace {

// Reads canvas pixels by bytes, as the files see them: blue, green, red, alpha.
QRgb at(const QImage &canvas, int x, int y) { return reinterpret_cast<const QRgb *>(canvas.constScanLine(y))[x]; }

bool photoAt(const QImage &canvas, const QImage &photo, int x0, int y0)
{
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const uchar *s = photo.constScanLine(y) + x * 3;
            const QRgb p = at(canvas, x0 + x, y0 + y);
            if (qBlue(p) != s[0] || qGreen(p) != s[1] || qRed(p) != s[2] || qAlpha(p) != 255)
                return false;
        }
    return true;
}

FrameSettings noFrames()
{
    FrameSettings s;
    s.thickness[0] = s.thickness[1] = s.thickness[2] = 0;
    s.shadowThickness = 0;
    s.shadowDirection = 0;
    return s;
}

} // namespace

TEST(GetShadow, TableOfDirections)
{
    const int expected[9][4] = {{0, 0, 0, 0},  {0, 7, 0, -7}, {0, 0, 0, 7},  {0, 0, 7, 7},  {0, 0, 7, 0},
                                {0, 7, 7, -7}, {7, 0, -7, 7}, {7, 0, -7, 0}, {7, 7, -7, -7}};
    for (int d = 0; d < 9; ++d) {
        int px = -1, py = -1, sdx = -1, sdy = -1;
        get_shadow(d, 7, px, py, sdx, sdy);
        EXPECT_EQ((std::array{px, py, sdx, sdy}), (std::array{expected[d][0], expected[d][1], expected[d][2], expected[d][3]}))
            << "direction " << d;
    }
    int px = 42, py = 42, sdx = 42, sdy = 42;
    get_shadow(9, 7, px, py, sdx, sdy);
    get_shadow(-1, 7, px, py, sdx, sdy);
    EXPECT_EQ((std::array{px, py, sdx, sdy}), (std::array{42, 42, 42, 42}));
}

// Outer frames 1, 1, 1 and a 5-pixel shadow to the top right on 100 x 80.
TEST(Composition, OuterFramesWithShadowTopRight)
{
    const QImage photo = fixtures::photo_like(100, 80);
    FrameSettings s; // the defaults: frames 1, 1, 1, shadow 5 direction 5, transparency 50
    s.colour[0] = 0x0000FF;  // red
    s.colour[1] = 0x00FF00;  // green
    s.colour[2] = 0xFF0000;  // blue
    s.shadowColour = 0x808080;
    s.background = 0x112233;
    const QImage c = composeFrame(photo, s);
    ASSERT_EQ(c.size(), QSize(111, 91));
    EXPECT_EQ(c.format(), QImage::Format_ARGB32);
    EXPECT_TRUE(photoAt(c, photo, 3, 8));
    EXPECT_EQ(at(c, 0, 0), qRgba(0x33, 0x22, 0x11, 0));       // background, its alpha the top byte
    EXPECT_EQ(at(c, 110, 0), qRgba(0x80, 0x80, 0x80, 205));    // shadow at (5, 0), 255 - 50
    EXPECT_EQ(at(c, 5, 0), qRgba(0x80, 0x80, 0x80, 205));
    EXPECT_EQ(at(c, 4, 0), qRgba(0x33, 0x22, 0x11, 0));
    EXPECT_EQ(at(c, 0, 5), qRgba(255, 0, 0, 255));             // frame 1 at (0, 5), 106 x 86
    EXPECT_EQ(at(c, 105, 90), qRgba(255, 0, 0, 255));
    EXPECT_EQ(at(c, 106, 90), qRgba(0x33, 0x22, 0x11, 0));
    EXPECT_EQ(at(c, 110, 85), qRgba(0x80, 0x80, 0x80, 205));
    EXPECT_EQ(at(c, 0, 4), qRgba(0x33, 0x22, 0x11, 0));
    EXPECT_EQ(at(c, 1, 6), qRgba(0, 255, 0, 255));             // frame 2
    EXPECT_EQ(at(c, 2, 7), qRgba(0, 0, 255, 255));             // frame 3
    EXPECT_EQ(at(c, 103, 88), qRgba(0, 0, 255, 255));
}

TEST(Composition, NoShadowLeavesNoMargin)
{
    const QImage photo = fixtures::photo_like(40, 30);
    for (const auto &[direction, thickness] : {std::pair{0, 5}, std::pair{5, 0}}) {
        FrameSettings s;
        s.shadowDirection = direction;
        s.shadowThickness = thickness;
        s.background = 0xFFFFFF;
        const QImage c = composeFrame(photo, s);
        ASSERT_EQ(c.size(), QSize(46, 36));
        EXPECT_TRUE(photoAt(c, photo, 3, 3));
        for (const QPoint p : {QPoint(0, 0), QPoint(45, 0), QPoint(0, 35), QPoint(45, 35)})
            EXPECT_EQ(at(c, p.x(), p.y()), qRgba(0, 0, 0, 255)) << "frame 1 covers the shadow";
    }
}

TEST(Composition, FramesOverPictureWithNothingIsTheSource)
{
    const QImage photo = fixtures::photo_like(61, 33); // rows padded in the QImage
    FrameSettings s = noFrames();
    s.type = FramesOverPicture;
    const QImage c = composeFrame(photo, s);
    ASSERT_EQ(c.size(), photo.size());
    EXPECT_TRUE(photoAt(c, photo, 0, 0));
}

TEST(Composition, FramesOverPictureKeepThePhotoInPlace)
{
    const QImage photo = fixtures::photo_like(50, 40);
    FrameSettings s;
    s.type = FramesOverPicture;
    s.shadowDirection = 3; // bottom right, 5 pixels
    const QImage c = composeFrame(photo, s);
    ASSERT_EQ(c.size(), photo.size());
    // The photo area is 50 - 5 - 6 = 39 x 29 at (3, 3), showing the source's own pixels there.
    EXPECT_TRUE(photoAt(c, photo.copy(3, 3, 39, 29), 3, 3));
    EXPECT_EQ(qAlpha(at(c, 49, 39)), 205);           // the shadow's corner
    EXPECT_EQ(at(c, 44, 34), qRgba(0, 0, 0, 255));   // frame 1's corner
}

struct FitCase {
    int type;
    QSize source, target;
    bool keep;
    QSize canvas;
};

TEST(Composition, FitSizes)
{
    const FitCase cases[] = {
        {FitRectangle, {2000, 1000}, {1000, 1000}, true, {1000, 500}},
        {FitRectangle, {2000, 1000}, {1000, 1000}, false, {1000, 1000}},
        {FitRectangle, {1000, 2000}, {1000, 1000}, true, {500, 1000}},
        {FitRectangle, {1000, 1}, {100, 100}, true, {100, 1}},      // never a side of 0
        {FitCurrentSize, {300, 200}, {1, 1}, true, {300, 200}},
    };
    for (const FitCase &k : cases) {
        const QImage photo(k.source, QImage::Format_BGR888);
        FrameSettings s = noFrames();
        s.type = k.type;
        s.targetWidth = k.target.width();
        s.targetHeight = k.target.height();
        s.keepProportions = k.keep;
        const CanvasLayout l = canvasLayout(k.source.width(), k.source.height(), s);
        EXPECT_EQ(QSize(int(l.width), int(l.height)), k.canvas) << k.source.width() << "x" << k.source.height();
    }
}

TEST(Composition, FitResamplesByAreaMeans)
{
    // A 4 x 2 picture of two-pixel blocks halved: every result pixel is its block's mean.
    QImage photo(4, 2, QImage::Format_BGR888);
    const uchar values[2][4] = {{0, 100, 200, 200}, {50, 150, 10, 30}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            std::fill_n(photo.scanLine(y) + x * 3, 3, values[y][x]);
    FrameSettings s = noFrames();
    s.type = FitRectangle;
    s.targetWidth = 2;
    s.targetHeight = 1;
    s.keepProportions = false;
    const QImage c = composeFrame(photo, s, 1);
    ASSERT_EQ(c.size(), QSize(2, 1));
    EXPECT_EQ(at(c, 0, 0), qRgba(75, 75, 75, 255));
    EXPECT_EQ(at(c, 1, 0), qRgba(110, 110, 110, 255));

    // Fit into the current size with frames: the whole picture lands in the smaller area.
    const QImage big = fixtures::photo_like(200, 100);
    FrameSettings f;
    f.type = FitCurrentSize;
    f.keepProportions = true;
    const QImage c2 = composeFrame(big, f);
    const CanvasLayout l = canvasLayout(200, 100, f);
    EXPECT_EQ(c2.size(), QSize(int(l.width), int(l.height)));
    EXPECT_EQ(l.areaHeight, 100 - 5 - 6);
    EXPECT_EQ(l.areaWidth, 2 * 89);
    EXPECT_EQ(l.width, 2 * 89 + 5 + 6);
}

TEST(Composition, NoRoomLeavesBackgroundShadowAndFrames)
{
    const QImage photo = fixtures::photo_like(20, 20);
    FrameSettings s;
    s.type = FramesOverPicture;
    s.thickness[0] = s.thickness[1] = s.thickness[2] = 30;
    s.colour[0] = 0x0000FF;
    const QImage c = composeFrame(photo, s);
    ASSERT_EQ(c.size(), QSize(20, 20));
    // Frame 1 covers its whole rectangle; frames 2 and 3 and the photo have no room.
    EXPECT_EQ(at(c, 7, 12), qRgba(255, 0, 0, 255));
    EXPECT_EQ(at(c, 0, 5), qRgba(255, 0, 0, 255));
}

TEST(Composition, ShadowAndColourAlphas)
{
    const QImage photo = fixtures::photo_like(10, 10);
    struct Case { int transparency; quint32 shadow, background; int shadowAlpha, backgroundAlpha; };
    const Case cases[] = {
        {0, 0x404040, 0, 255, 0},
        {255, 0x404040, 0, 0, 0},
        {100, 0x404040, 0xFF000000u, 155, 255},
        {0, 0x01404040, 0x80FFFFFFu, 0, 128}, // the top byte takes part, modulo 256
    };
    for (const Case &k : cases) {
        FrameSettings s;
        s.shadowDirection = 3;
        s.shadowTransparency = k.transparency;
        s.shadowColour = k.shadow;
        s.background = k.background;
        const QImage c = composeFrame(photo, s);
        EXPECT_EQ(qAlpha(at(c, c.width() - 1, c.height() - 1)), k.shadowAlpha) << k.transparency;
        EXPECT_EQ(qAlpha(at(c, c.width() - 1, 0)), k.backgroundAlpha) << k.transparency;
    }
}

TEST(Composition, RefusesImpossibleCanvases)
{
    const QImage photo = fixtures::photo_like(10, 10);
    FrameSettings s;
    s.type = FitRectangle;
    for (const QSize target : {QSize(0, 100), QSize(100, -5), QSize(70000, 70000)}) {
        s.targetWidth = target.width();
        s.targetHeight = target.height();
        s.keepProportions = false;
        EXPECT_THROW(composeFrame(photo, s), CompositionError) << target.width() << "x" << target.height();
    }
}

// The memory check counts the canvas beside the photo it is made from, and beside the packed
// copy and column bounds that resampling a photo of padded rows takes.
TEST(Composition, TheCanvasIsCountedBesideThePhoto)
{
    struct Case {
        QSize photo;
        int type;
        qint64 beside; // bytes counted beside the canvas
    } const cases[] = {
        {QSize(100, 100), AddOuterFrames, 100 * 100 * 3},
        {QSize(101, 100), FitRectangle, 304 * 100 + 101 * 100 * 3 + 51 * 8}, // 50 x 50: packed, resampled
    };
    for (const Case &c : cases) {
        const QImage photo = fixtures::photo_like(c.photo.width(), c.photo.height());
        FrameSettings s = noFrames();
        s.type = c.type;
        s.targetWidth = s.targetHeight = 50;
        s.keepProportions = false;
        const CanvasLayout l = canvasLayout(photo.width(), photo.height(), s);
        setMemoryBudget(l.width * l.height * 4 + c.beside - 1);
        EXPECT_THROW(composeFrame(photo, s), CompositionError) << c.photo.width();
        setMemoryBudget(l.width * l.height * 4 + c.beside);
        EXPECT_EQ(composeFrame(photo, s).size(), QSize(int(l.width), int(l.height))) << c.photo.width();
    }
    setMemoryBudget(0);
}

TEST(Composition, AnyPixelFormatAndOutOfRangeSettings)
{
    // A grey picture composes as its 24-bit form; stored values out of range are brought in.
    QImage grey(30, 20, QImage::Format_Grayscale8);
    grey.fill(90);
    FrameSettings s;
    s.thickness[0] = 99;   // taken as 30
    s.shadowDirection = 12; // taken as none
    const QImage c = composeFrame(grey, s);
    EXPECT_EQ(c.size(), QSize(30 + 2 * 32, 20 + 2 * 32));
    EXPECT_EQ(at(c, 32, 32), qRgba(90, 90, 90, 255));
}
