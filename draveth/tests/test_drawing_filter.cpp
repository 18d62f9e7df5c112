// The drawing filter: colour interpolation, sizes of the resampling methods, the edge test in
// every direction and sign, pencils, backgrounds, and pictures saved with and without alpha.

#include "drawing_filter.h"
#include "memory_budget.h"
#include "picture_files.h"
#include "picture_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

using namespace draveth;

namespace {

// Colours are 0x00BBGGRR, the order colourAt returns, so red is the low byte and blue the high
// one.
constexpr quint32 kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// Rows are filled through scanLine, leaving alone the padding QImage keeps when a row's bytes are
// not a multiple of 4: 101 pixels are 303 bytes in a 304-byte row.
QImage uniform(int w, int h, uchar b, uchar g, uchar r)
{
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
    return img;
}

void setGrey(QImage &img, int x, int y, uchar v)
{
    uchar *p = img.scanLine(y) + x * 3;
    p[0] = p[1] = p[2] = v;
}

// 0x00BBGGRR of a pixel of a 24- or 32-bit picture.
quint32 colourAt(const QImage &img, int x, int y)
{
    // depth / 8 is 3 for BGR888 and 4 for ARGB32; in both the first three bytes are blue, green,
    // red on little-endian machines, and alpha is not read.
    const uchar *p = img.constScanLine(y) + x * (img.depth() / 8);
    return quint32(p[2]) | quint32(p[1]) << 8 | quint32(p[0]) << 16;
}

// Strokes drawn red on white, as rows of '#' (stroke) and '.'.
DrawingSettings strokeMap()
{
    // Keep leaves the drawing at the photo's size, so its rows line up with the photo's; with
    // every direction off a test turns on the one it checks, and threshold 0 lets any nonzero
    // difference stroke.
    DrawingSettings s;
    s.method = Resampling::Keep;
    s.directions = {false, false, false, false};
    s.threshold = 0;
    s.pencil = PencilType::Colour;
    s.pencilColour = kRed;
    s.background = BackgroundType::Colour;
    s.backgroundColour = kWhite;
    return s;
}

std::vector<std::string> rowsOf(const QImage &img)
{
    std::vector<std::string> rows;
    for (int y = 0; y < img.height(); ++y) {
        std::string row;
        for (int x = 0; x < img.width(); ++x)
            row += colourAt(img, x, y) == kRed ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Alpha is not read, so on ARGB32 a count of 0 says nothing of transparency.
int countNot(const QImage &img, quint32 colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += colourAt(img, x, y) != colour;
    return n;
}

} // namespace

TEST(DrawingFilter, ColourBetweenHoldsTAndTruncatesTheWholeSum)
{
    struct Case { int a, b; double t; int expected; };
    const Case cases[] = {
        {0x102030, 0x405060, 0.0, 0x102030},
        {0x102030, 0x405060, 1.0, 0x405060},
        {0x102030, 0x405060, -3.0, 0x102030},
        {0x102030, 0x405060, 7.0, 0x405060},
        {int(0xFF000000), 0x00FFFFFF, 1.0, 0xFFFFFF}, // no top byte
        {0x0000C8, 0x000064, 0.5005, 0x000095},        // 200 - 50.05 = 149.95 -> 149
        {0x000000, 0x0000FF, 0.5, 0x00007F},           // 127.5 -> 127
    };
    for (const Case &c : cases)
        EXPECT_EQ(get_color_between(c.a, c.b, c.t), c.expected) << std::hex << c.a << " " << c.b << " " << c.t;
}

TEST(DrawingFilter, ResampledSizes)
{
    struct Case { Resampling method; int w, h, tw, th; qint64 ew, eh; };
    // Fit takes the smaller of 640 / 4000 = 0.16 and 480 / 1000 = 0.48, giving 640 x 160; Cover
    // takes the larger, giving 1920 x 480. For 1 x 100000 Cover scales by 640, and 640 x 64000000
    // pixels are past 32 bits.
    const Case cases[] = {
        {Resampling::Keep, 4000, 1000, 640, 480, 4000, 1000},
        {Resampling::Exact, 4000, 1000, 640, 480, 640, 480},
        {Resampling::Fit, 4000, 1000, 640, 480, 640, 160},
        {Resampling::Fit, 1000, 4000, 640, 480, 120, 480},
        {Resampling::Cover, 4000, 1000, 640, 480, 1920, 480},
        {Resampling::Cover, 1000, 4000, 640, 480, 640, 2560},
        {Resampling::Fit, 100000, 1, 640, 480, 640, 1},  // never 0
        {Resampling::Exact, 10, 10, 0, -5, 1, 1},          // targets at least 1
        {Resampling::Cover, 1, 100000, 640, 480, 640, 64000000}, // 64 bits
    };
    for (const Case &c : cases) {
        DrawingSettings s;
        s.method = c.method;
        s.width = c.tw;
        s.height = c.th;
        const DrawingSize size = resampledSize(c.w, c.h, s);
        EXPECT_EQ(size.width, c.ew) << c.w << "x" << c.h << " method " << int(c.method);
        EXPECT_EQ(size.height, c.eh) << c.w << "x" << c.h << " method " << int(c.method);
    }
}

TEST(DrawingFilter, TooLargeResultIsRefusedWithAMessage)
{
    DrawingSettings s;
    s.method = Resampling::Cover;
    // Cover resamples the 1 x 100000 photo to 640 x 64000000, as in ResampledSizes, and the
    // message carries that width and height.
    const DrawingResult r = makeDrawing(uniform(1, 100000, 1, 2, 3), s);
    EXPECT_TRUE(r.picture.isNull());
    EXPECT_EQ(r.error, TooLargeText.arg(640).arg(64000000));
    // Within the limits but over the memory budget, which the resampled photo and the
    // drawing share.
    setMemoryBudget(qint64(1) << 20);
    s.method = Resampling::Fit;
    const DrawingResult over = makeDrawing(uniform(400, 300, 1, 2, 3), s);
    setMemoryBudget(0);
    EXPECT_TRUE(over.picture.isNull());
    EXPECT_TRUE(over.error.contains(QStringLiteral("(1 МБ)"))) << over.error.toStdString();

    // A photo of padded rows is read through a packed copy of it, which the budget counts too.
    s.method = Resampling::Exact;
    s.width = s.height = 50;
    const QImage padded = uniform(101, 100, 1, 2, 3);
    // 50 x 50 x 6 = 15000 bytes for the resampled photo and the drawing, plus 101 x 100 x 3 =
    // 30300 for the packed copy, make 45300: one byte less refuses the drawing, exactly that much
    // allows it.
    setMemoryBudget(50 * 50 * 6 + 101 * 100 * 3 - 1);
    EXPECT_TRUE(makeDrawing(padded, s).picture.isNull());
    setMemoryBudget(50 * 50 * 6 + 101 * 100 * 3);
    EXPECT_EQ(makeDrawing(padded, s).picture.size(), QSize(50, 50));
    setMemoryBudget(0);
}

TEST(DrawingFilter, UniformPictureDrawsNoStrokeWithEveryBackgroundAndResampling)
{
    // 1003 x 701 does not divide into 640 x 480: the boxes of the last row and column reach
    // past the picture, and a mean that counted the outside would draw a line there.
    const QImage photo = uniform(1003, 701, 40, 90, 200);
    for (Resampling method : {Resampling::Keep, Resampling::Fit, Resampling::Exact, Resampling::Cover}) {
        for (BackgroundType bg : {BackgroundType::Colour, BackgroundType::Gradient, BackgroundType::Tile,
                                  BackgroundType::Picture, BackgroundType::Transparent}) {
            DrawingSettings s;
            s.method = method;
            s.directions = {true, true, true, true};
            s.threshold = 0;
            s.pencil = PencilType::Colour;
            // Green background, corners, tile and picture under a red pencil: one red pixel
            // anywhere fails countNot.
            s.pencilColour = kRed;
            s.background = bg;
            s.backgroundColour = kGreen;
            s.corners = {kGreen, kGreen, kGreen, kGreen};
            s.tile = uniform(7, 5, 0, 255, 0);
            s.backgroundPicture = uniform(333, 77, 0, 255, 0);
            const DrawingResult r = makeDrawing(photo, s);
            ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
            if (bg == BackgroundType::Transparent) {
                ASSERT_EQ(r.picture.format(), QImage::Format_ARGB32);
                // colourAt skips alpha, so the pixel() check adds that the bottom-right pixel,
                // where the last row and column compare with themselves, has alpha 0 as well.
                EXPECT_EQ(countNot(r.picture, 0), 0) << "method " << int(method);
                EXPECT_EQ(r.picture.pixel(r.picture.width() - 1, r.picture.height() - 1), 0u);
            } else {
                ASSERT_EQ(r.picture.format(), QImage::Format_BGR888);
                EXPECT_EQ(countNot(r.picture, kGreen), 0) << "method " << int(method) << " bg " << int(bg);
            }
        }
    }
}

TEST(DrawingFilter, DirectionsSignsAndEdges)
{
    // One bright pixel on black; a stroke is where a pixel differs from its neighbour in a
    // chosen direction. Differences are centre minus neighbour.
    struct Case { const char *what; int x, y; int direction; StrokeSign sign; std::vector<std::string> expected; };
    // For below-left the neighbour of (x, y) is (x - 1, y + 1): (3, 1) has the bright (2, 2) as
    // neighbour, and (2, 2) differs from its own, (1, 3), so rows 1 and 2 get one stroke each.
    // Positive keeps only (2, 2), where 200 - 0 > 0; Negative only (2, 1), where 0 - 200 < 0.
    const std::vector<Case> cases = {
        {"below, any", 2, 2, 0, StrokeSign::Any, {".....", "..#..", "..#..", ".....", "....."}},
        {"right, any", 2, 2, 1, StrokeSign::Any, {".....", ".....", ".##..", ".....", "....."}},
        {"below-right, any", 2, 2, 2, StrokeSign::Any, {".....", ".#...", "..#..", ".....", "....."}},
        {"below-left, any", 2, 2, 3, StrokeSign::Any, {".....", "...#.", "..#..", ".....", "....."}},
        {"below, positive", 2, 2, 0, StrokeSign::Positive, {".....", ".....", "..#..", ".....", "....."}},
        {"below, negative", 2, 2, 0, StrokeSign::Negative, {".....", "..#..", ".....", ".....", "....."}},
        // The last row and column compare with themselves.
        {"corner, below", 4, 4, 0, StrokeSign::Any, {".....", ".....", ".....", "....#", "....."}},
        {"corner, right", 4, 4, 1, StrokeSign::Any, {".....", ".....", ".....", ".....", "...#."}},
        {"corner, below-right", 4, 4, 2, StrokeSign::Any, {".....", ".....", ".....", "...#.", "....."}},
        {"bottom row, below-left", 2, 4, 3, StrokeSign::Any, {".....", ".....", ".....", "...#.", "....."}},
        // The first column compares with itself in the below-left direction.
        {"first column, below-left", 0, 2, 3, StrokeSign::Any, {".....", ".#...", ".....", ".....", "....."}},
    };
    for (const Case &c : cases) {
        QImage photo = uniform(5, 5, 0, 0, 0);
        setGrey(photo, c.x, c.y, 200);
        DrawingSettings s = strokeMap();
        // Directions are indexed 0 below, 1 right, 2 below-right, 3 below-left, as the cases name
        // them.
        s.directions[size_t(c.direction)] = true;
        s.sign = c.sign;
        // One thread; RowBandsGiveTheSameDrawingAsOneThread checks that other counts draw the same
        // picture.
        const DrawingResult r = makeDrawing(photo, s, 1);
        EXPECT_EQ(rowsOf(r.picture), c.expected) << c.what;
    }
    // No direction: no stroke at all.
    QImage photo = uniform(5, 5, 0, 0, 0);
    setGrey(photo, 2, 2, 200);
    EXPECT_EQ(countNot(makeDrawing(photo, strokeMap()).picture, kWhite), 0);
}

TEST(DrawingFilter, ThresholdIsStrict)
{
    // Column 1 differs from column 0 by diff in one channel only.
    struct Case { int threshold, diff; bool stroke; };
    // A stroke needs a difference above the threshold: 101 over 100 strokes, 100 does not, and a
    // difference of 0 never strokes, even at threshold 0.
    const Case cases[] = {{100, 100, false}, {100, 101, true}, {0, 1, true}, {0, 0, false}, {30, 31, true}, {30, 30, false}};
    for (const Case &c : cases) {
        QImage photo = uniform(2, 1, 50, 50, 50);
        // Column 1 starts at byte 3, so byte 4 is its green; 50 + 101 = 151 still fits a uchar.
        photo.scanLine(0)[4] = uchar(50 + c.diff); // green of column 1
        DrawingSettings s = strokeMap();
        s.directions[1] = true;
        s.threshold = c.threshold;
        const QImage out = makeDrawing(photo, s).picture;
        // Only column 0 is read; column 1, the last, compares with itself.
        EXPECT_EQ(colourAt(out, 0, 0) == kRed, c.stroke) << "T " << c.threshold << " d " << c.diff;
    }
}

TEST(DrawingFilter, PencilColours)
{
    // The stroke pixel is column 0 (its right neighbour is black) with the colour given.
    struct Case { PencilType pencil; int norm; uchar b, g, r; quint32 expected; };
    // The Gradient cases fit t = largest channel / norm, held at 1: 254 / 255 takes each channel
    // of the blend from 0 to 0xFFFFFF to 254, and 50 / 100 gives 127.5, truncated to 0x7F. Own
    // writes the photo's blue 10, green 20, red 200 as 0x0A14C8.
    const Case cases[] = {
        {PencilType::Own, 1, 10, 20, 200, 0x0A14C8},
        {PencilType::Colour, 1, 10, 20, 200, kBlue},
        {PencilType::Gradient, 255, 0, 0, 255, kWhite},      // a channel of 255 reaches colour 2
        {PencilType::Gradient, 255, 254, 100, 0, 0xFEFEFE},   // 254 / 255 of the way
        {PencilType::Gradient, 1, 1, 0, 0, kWhite},           // norm 1: every non-black pixel
        {PencilType::Gradient, 100, 50, 0, 0, 0x7F7F7F},      // half way, truncated
    };
    for (const Case &c : cases) {
        QImage photo = uniform(2, 1, 0, 0, 0);
        uchar *p = photo.scanLine(0);
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        DrawingSettings s = strokeMap();
        s.directions[1] = true;
        s.pencil = c.pencil;
        s.pencilColour = kBlue;
        s.pencilGradient1 = 0;
        s.pencilGradient2 = kWhite;
        s.norm = c.norm;
        EXPECT_EQ(colourAt(makeDrawing(photo, s).picture, 0, 0), c.expected) << int(c.pencil) << " norm " << c.norm;
    }
}

TEST(DrawingFilter, Backgrounds)
{
    DrawingSettings s = strokeMap(); // no direction: all background
    const QImage photo = uniform(4, 3, 9, 9, 9);

    s.background = BackgroundType::Gradient;
    // Corners go top-left, top-right, bottom-left, bottom-right: row i blends down the left and
    // right edges by i / 2, the height less one, then across by j / 3, the width less one.
    s.corners = {kRed, kGreen, kBlue, kWhite};
    QImage out = makeDrawing(photo, s).picture;
    EXPECT_EQ(colourAt(out, 0, 0), kRed);
    EXPECT_EQ(colourAt(out, 3, 0), kGreen);
    EXPECT_EQ(colourAt(out, 0, 2), kBlue);
    EXPECT_EQ(colourAt(out, 3, 2), kWhite);
    for (int i = 0; i < 3; ++i) {
        const int left = get_color_between(kRed, kBlue, i / 2.0), right = get_color_between(kGreen, kWhite, i / 2.0);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(colourAt(out, j, i), quint32(get_color_between(left, right, j / 3.0))) << j << "," << i;
    }

    s.background = BackgroundType::Tile;
    s.tile = fixtures::photo_like(3, 2);
    out = makeDrawing(photo, s).picture;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(colourAt(out, x, y), colourAt(s.tile, x % 3, y % 2)) << x << "," << y;

    // Covering: a 200 x 100 picture over 100 x 100 shows its middle half, which is blue.
    s.background = BackgroundType::Picture;
    s.placement = PicturePlacement::Cover;
    QImage bg = uniform(200, 100, 255, 0, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (x < 40 || x >= 160)
                bg.scanLine(y)[x * 3] = 0, bg.scanLine(y)[x * 3 + 2] = 255;
    s.backgroundPicture = bg;
    // Cover scales 200 x 100 by the larger of 100 / 200 and 100 / 100, that is 1, and keeps the
    // middle columns 50..149, all inside the blue 40..159.
    out = makeDrawing(uniform(100, 100, 9, 9, 9), s).picture;
    EXPECT_EQ(countNot(out, kBlue), 0);
    // Stretching shows all of it: red at both sides.
    s.placement = PicturePlacement::Stretch;
    // Stretch squeezes 200 columns into 100, so columns 0 and 99 come from the red sides and
    // column 50 from the middle.
    out = makeDrawing(uniform(100, 100, 9, 9, 9), s).picture;
    EXPECT_EQ(colourAt(out, 0, 50), kRed);
    EXPECT_EQ(colourAt(out, 99, 99), kRed);
    EXPECT_EQ(colourAt(out, 50, 50), kBlue);

    s.backgroundPicture = QImage();
    // A Picture or Tile background with no picture gives an error text instead of a drawing.
    EXPECT_EQ(makeDrawing(photo, s).error, NoBackgroundText);
    s.background = BackgroundType::Tile;
    s.tile = QImage();
    EXPECT_EQ(makeDrawing(photo, s).error, NoTileText);
}

TEST(DrawingFilter, OnePixelPictures)
{
    // A 1 x 1 photo spread over 640 x 480 and every background on a 1-pixel result: no
    // division by zero, every pixel the photo's colour or the first corner's.
    const QImage dot = uniform(1, 1, 30, 60, 90);
    const QImage one = resampleBoxes(dot, 7, 5);
    // 0x1E3C5A is the dot's blue 30, green 60, red 90 in colourAt's order, copied into every one
    // of the 7 x 5 boxes.
    EXPECT_EQ(countNot(one, 0x1E3C5A), 0);
    QImage pair = uniform(2, 1, 0, 0, 0);
    setGrey(pair, 1, 0, 255);
    // (0 + 255) / 2 = 127.5 is truncated to 127.
    EXPECT_EQ(colourAt(resampleBoxes(pair, 1, 1), 0, 0), 0x7F7F7Fu); // one box over both

    for (BackgroundType bg : {BackgroundType::Gradient, BackgroundType::Picture}) {
        DrawingSettings s = strokeMap();
        s.background = bg;
        s.corners = {kBlue, kRed, kRed, kRed};
        s.backgroundPicture = uniform(1, 1, 255, 0, 0);
        s.method = Resampling::Keep;
        DrawingResult r = makeDrawing(dot, s);
        ASSERT_EQ(r.picture.size(), QSize(1, 1));
        // A 1-pixel result shows the gradient's first corner, and the 1-pixel picture's blue,
        // which is the same colour.
        EXPECT_EQ(colourAt(r.picture, 0, 0), kBlue);
        s.method = Resampling::Exact;
        r = makeDrawing(dot, s);
        ASSERT_EQ(r.picture.size(), QSize(640, 480));
        // At 640 x 480 the gradient's bottom-right pixel is the fourth corner, red, while the
        // 1-pixel blue picture covers the whole drawing.
        EXPECT_EQ(colourAt(r.picture, 639, 479), bg == BackgroundType::Picture ? kBlue : kRed);
    }
}

TEST(DrawingFilter, RowBandsGiveTheSameDrawingAsOneThread)
{
    const QImage photo = fixtures::photo_like(700, 523);
    DrawingSettings s;
    s.directions = {true, true, true, true};
    s.pencil = PencilType::Gradient;
    s.pencilGradient1 = kBlue;
    s.pencilGradient2 = kRed;
    s.norm = 200;
    s.background = BackgroundType::Picture;
    s.backgroundPicture = fixtures::photo_like(211, 97);
    s.placement = PicturePlacement::Cover;
    s.method = Resampling::Fit;
    s.width = 500;
    s.height = 500;
    // Fit gives 500 x 373: the 700-pixel width fills 500, and 523 x 500 / 700 = 373.57 is
    // truncated.
    const QImage one = makeDrawing(photo, s, 1).picture;
    ASSERT_EQ(one.size(), QSize(500, 373));
    // Over 1000 non-black pixels make the comparison below one of real drawings, not of two empty
    // ones.
    EXPECT_GT(countNot(one, 0), 1000);
    for (int threads : {2, 5, 0})
        EXPECT_EQ(makeDrawing(photo, s, threads).picture, one) << threads;
}

TEST(DrawingFilter, TransparentBackgroundSavedAsPngKeepsAlphaAndAsJpegIsBlack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage photo = uniform(16, 16, 0, 0, 0);
    for (int y = 0; y < 16; ++y)
        setGrey(photo, 8, y, 255);
    DrawingSettings s = strokeMap();
    // Strokes to the right land on column 7, whose right neighbour is bright, and on column 8,
    // whose right neighbour is black; the rest stays transparent.
    s.directions[1] = true;
    s.pencilColour = kWhite;
    s.background = BackgroundType::Transparent;
    const QImage drawing = makeDrawing(photo, s).picture;
    ASSERT_EQ(drawing.format(), QImage::Format_ARGB32);

    const QString png = dir.filePath("d.png"), jpg = dir.filePath("d.jpg");
    ASSERT_TRUE(save_bitmap(drawing, png, true, 90));
    ASSERT_TRUE(save_bitmap(drawing, jpg, true, 100));
    QImage back;
    ASSERT_TRUE(read_bitmap(back, png));
    ASSERT_TRUE(back.hasAlphaChannel());
    EXPECT_EQ(qAlpha(back.pixel(7, 3)), 255); // the stroke: left of the bright column
    EXPECT_EQ(qAlpha(back.pixel(8, 3)), 255);
    EXPECT_EQ(qAlpha(back.pixel(2, 3)), 0);
    ASSERT_TRUE(read_bitmap(back, jpg));
    EXPECT_FALSE(back.hasAlphaChannel());
    // JPEG keeps no alpha, so the transparent pixels read back as their black colour; the bounds 8
    // and 200 leave room for JPEG's loss.
    EXPECT_LT(qGray(back.pixel(2, 3)), 8);
    EXPECT_GT(qGray(back.pixel(8, 3)), 200);
}

TEST(DrawingFilter, DrawingPathAndSameFile)
{
    // The drawing takes the output folder and the lower-case extension of the type, replacing only
    // the last suffix of the photo's name; a trailing slash is not doubled.
    EXPECT_EQ(drawingPath("/in/IMG_1.JPG", "/out", "PNG"), "/out/IMG_1.png");
    EXPECT_EQ(drawingPath("/in/a.b.jpeg", "/out/", "JPG"), "/out/a.b.jpg");
    EXPECT_TRUE(sameFile("/in/IMG_1.JPG", "/in/img_1.jpg"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = dir.filePath("in/p.jpg");
    ASSERT_TRUE(QDir(dir.path()).mkpath("in"));
    // "also" is a symbolic link to "in", so also/p.jpg names the photo itself.
    ASSERT_TRUE(QFile::link(dir.filePath("in"), dir.filePath("also")));
    fixtures::save_bytes(photo, "x");
    EXPECT_TRUE(sameFile(photo, drawingPath(photo, dir.filePath("also"), "JPG")));
    EXPECT_TRUE(sameFile(photo, dir.filePath("in/../in/p.jpg")));
    // Only the JPG drawing would land on the photo; the PNG is another file.
    EXPECT_FALSE(sameFile(photo, drawingPath(photo, dir.filePath("also"), "PNG")));
    // ".." after a link to in/deep goes back to in, for a drawing not written yet as well.
    ASSERT_TRUE(QDir(dir.path()).mkpath("in/deep"));
    ASSERT_TRUE(QFile::link(dir.filePath("in/deep"), dir.filePath("ldeep")));
    EXPECT_TRUE(sameFile(photo, dir.filePath("ldeep/../p.jpg")));
    // in/q.png does not exist, so this match comes from the name alone, compared without case.
    EXPECT_TRUE(sameFile(dir.filePath("in/q.png"), dir.filePath("ldeep/../Q.PNG")));
    EXPECT_FALSE(sameFile(dir.filePath("q.png"), dir.filePath("ldeep/../q.png")));
    // A second name of the same file in another folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath("out"));
    // POSIX link() makes a hard link and returns 0 on success; out/p.jpg is then the photo's data
    // under a second name.
    ASSERT_EQ(::link(QFile::encodeName(photo).constData(), QFile::encodeName(dir.filePath("out/p.jpg")).constData()), 0);
    EXPECT_TRUE(sameFile(photo, drawingPath(photo, dir.filePath("out"), "JPG")));
}
