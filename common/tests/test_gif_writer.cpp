/*
 * Tests GifWriter by writing frames to a temporary file and reading them back through giflib with
 * the fixture helpers slurp, frame_picture, control_of and loop_count. Each test calls open, then
 * addFrame one or more times, then close, and checks the frames, delays, palettes, loop extension
 * and disposal that come back. flat_blocks makes pictures of a few known colours, so a lossless
 * round trip can be compared pixel for pixel. still_round_trip and channel_difference cover single
 * frames whose colours may be reduced. The last tests check that a refused open, frame or close
 * leaves an existing file as it was.
 */
#include "gif_writer.h"
#include "gif_read_back.h"
#include "picture_fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace fixtures;

namespace {

// img written as a GIF of one frame and read back as giflib sees it.
QImage still_round_trip(const QString &path, const QImage &img)
{
    GifWriter writer;
    // A loop count of -1 writes no looping extension, as LoopCountOrNoLoopingExtension reads back.
    writer.open(path, img.width(), img.height(), -1);
    writer.addFrame(img, 0);
    writer.close();
    GifPtr gif = slurp(path);
    // A file giflib cannot read gives a null picture, which the callers assert against.
    return gif ? frame_picture(gif.get(), 0) : QImage();
}

// The largest difference of the two colours in any of red, green and blue.
int channel_difference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Colour index (x * n / w + y) % n cuts each row into n equal bands and shifts them by one per
// row. For example, with w = 40 and n = 2, row 0 has colour 0 at x 0..19 and colour 1 at x 20..39,
// and row 1 has them swapped.
QImage flat_blocks(int w, int h, std::initializer_list<QRgb> colours)
{
    // BGR888 has no alpha channel, so every pixel is opaque and no transparent entry is needed.
    QImage img(w, h, QImage::Format_BGR888);
    const int n = int(colours.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, colours.begin()[(x * n / w + y) % n]);
    return img;
}

} // namespace

TEST(GifWriter, WritesAnAnimationFrameByFrame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("anim.gif");
    const QImage frames[3] = {flat_blocks(40, 30, {qRgb(255, 0, 0), qRgb(0, 0, 255)}),
                              flat_blocks(40, 30, {qRgb(1, 2, 3), qRgb(250, 251, 252), qRgb(9, 200, 9)}),
                              flat_blocks(40, 30, {qRgb(7, 7, 7)})};
    const int delays[3] = {10, 25, 300};
    GifWriter writer;
    // With no loop count given, the test expects the looping extension with a count of 0.
    writer.open(path, 40, 30);
    for (int i = 0; i < 3; ++i)
        writer.addFrame(frames[i], delays[i]);
    EXPECT_EQ(writer.frameCount(), 3);
    writer.close();
    EXPECT_FALSE(writer.isOpen());

    EXPECT_TRUE(load_bytes(path).startsWith("GIF89a"));
    GifPtr gif = slurp(path);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->ImageCount, 3);
    EXPECT_EQ(loop_count(gif.get()), 0);
    ASSERT_TRUE(gif->SColorMap);
    EXPECT_FALSE(gif->SavedImages[0].ImageDesc.ColorMap); // the first frame uses the global palette
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            // Only frames after the first are expected to carry a local colour map of their own.
            EXPECT_TRUE(gif->SavedImages[i].ImageDesc.ColorMap);
        }
        const GraphicsControlBlock gcb = control_of(gif.get(), i);
        EXPECT_EQ(gcb.DelayTime, delays[i]);
        EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
        // frame_picture's result is compared in ARGB32, so equality also requires full alpha on
        // every pixel.
        EXPECT_EQ(frame_picture(gif.get(), i), frames[i].convertToFormat(QImage::Format_ARGB32));
    }
}

TEST(GifWriter, LoopCountOrNoLoopingExtension)
{
    QTemporaryDir dir;
    const QImage frame = flat_blocks(8, 8, {qRgb(1, 1, 1)});
    for (const int loops : {0, 5, -1}) {
        SCOPED_TRACE(loops);
        const QString path = dir.filePath(QStringLiteral("loop%1.gif").arg(loops));
        GifWriter writer;
        writer.open(path, 8, 8, loops);
        writer.addFrame(frame, 5);
        writer.close();
        GifPtr gif = slurp(path);
        ASSERT_TRUE(gif);
        EXPECT_EQ(loop_count(gif.get()), loops);
    }
}

TEST(GifWriter, TransparentPixelsShareOneEntryAndAreClearedAfterTheirFrame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("transparent.gif");
    QImage alpha = flat_blocks(20, 10, {qRgb(10, 20, 30), qRgb(200, 100, 0)}).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < 20; ++x)
        alpha.setPixel(x, 4, qRgba(x * 10, 0, 0, x < 10 ? 0 : 127)); // alpha below 128 is transparent
    const QImage keyed = flat_blocks(20, 10, {qRgb(10, 20, 30), qRgb(0, 255, 0)});
    const QImage opaque = flat_blocks(20, 10, {qRgb(5, 5, 5)});

    GifWriter writer;
    writer.open(path, 20, 10);
    writer.addFrame(alpha, 10);
    // The key colour fills the second band of keyed, so those pixels should become transparent.
    writer.addFrame(keyed, 10, qRgb(0, 255, 0));
    writer.addFrame(opaque, 10, qRgb(0, 255, 0)); // the key colour does not occur
    writer.close();

    GifPtr gif = slurp(path);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->ImageCount, 3);
    const QImage first = frame_picture(gif.get(), 0), second = frame_picture(gif.get(), 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(qAlpha(first.pixel(x, y)), y == 4 ? 0 : 255) << x << "," << y;
            if (y != 4) {
                ASSERT_EQ(first.pixel(x, y), alpha.pixel(x, y));
            }
            const bool key = keyed.pixel(x, y) == qRgb(0, 255, 0);
            ASSERT_EQ(qAlpha(second.pixel(x, y)), key ? 0 : 255);
            // Only the colour bits are compared, so keyed pixels must still read back as (0, 255,
            // 0) while their alpha is 0.
            ASSERT_EQ(second.pixel(x, y) & 0xFFFFFF, keyed.pixel(x, y) & 0xFFFFFF);
        }
    // The frames with transparent pixels are expected to use background disposal.
    EXPECT_EQ(control_of(gif.get(), 0).DisposalMode, DISPOSE_BACKGROUND);
    EXPECT_EQ(control_of(gif.get(), 1).DisposalMode, DISPOSE_BACKGROUND);
    // A key colour that never occurs leaves the frame with no transparent index and no disposal.
    EXPECT_EQ(control_of(gif.get(), 2).TransparentColor, NO_TRANSPARENT_COLOR);
    EXPECT_EQ(control_of(gif.get(), 2).DisposalMode, DISPOSE_DO_NOT);
}

TEST(GifWriter, ExactUpTo256ColoursAndReducedBeyond)
{
    QTemporaryDir dir;
    // 256 distinct colours fill the palette exactly; one more forces a reduction whose
    // error stays small because the colours are close together.
    for (const int colours : {256, 257}) {
        SCOPED_TRACE(colours);
        QImage img(colours, 4, QImage::Format_BGR888);
        for (int x = 0; x < colours; ++x)
            for (int y = 0; y < 4; ++y)
                img.setPixel(x, y, qRgb(x % 256, x / 256 * 8, 100));
        const QImage back = still_round_trip(dir.filePath(QStringLiteral("c%1.gif").arg(colours)), img);
        ASSERT_FALSE(back.isNull());
        int worst = 0;
        for (int x = 0; x < colours; ++x)
            worst = std::max(worst, channel_difference(back.pixel(x, 0), img.pixel(x, 0)));
        if (colours <= 256) {
            EXPECT_EQ(worst, 0);
        } else {
            EXPECT_GT(worst, 0);
            EXPECT_LE(worst, 4);
        }
    }
}

TEST(GifWriter, FailuresLeaveTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.gif");
    save_bytes(path, "old");
    // Hidden entries are listed too, so a temporary file left beside kept.gif would also fail the
    // check.
    auto untouched = [&] {
        EXPECT_EQ(load_bytes(path), QByteArray("old"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.gif"});
    };

    // A width of 65536 is one past what a GIF's 16-bit size field holds.
    EXPECT_THROW(GifWriter().open(path, 65536, 10), FileError);
    EXPECT_THROW(GifWriter().open(path, 10, 0), FileError);
    untouched();

    {
        GifWriter writer;
        writer.open(path, 10, 10);
        // A frame of another size is refused; the file stays open for the next one.
        EXPECT_THROW(writer.addFrame(QImage(11, 10, QImage::Format_BGR888), 0), FileError);
        EXPECT_TRUE(writer.isOpen());
    }
    untouched();

    {
        GifWriter writer;
        writer.open(path, 10, 10);
        writer.addFrame(flat_blocks(10, 10, {qRgb(1, 2, 3)}), 0);
        // Destroyed before close: the frames written so far are thrown away.
    }
    untouched();

    {
        GifWriter writer;
        writer.open(path, 10, 10);
        // A file with no frames is refused at close instead of being written.
        EXPECT_THROW(writer.close(), FileError); // no frame
    }
    untouched();
}

TEST(GifWriter, TransparencyInAPatternDoesNotHideTheOpaquePixelsFromTheReduction)
{
    // Over half a million pixels, so the reduction looks at a sample of them; every other
    // column is transparent, the others hold far more than 256 colours.
    QTemporaryDir dir;
    // The picture has 1024 x 1024 = 1,048,576 pixels. Its odd columns take red x / 4 and green y /
    // 4, up to 256 x 256 colours, far beyond one palette.
    const int w = 1024, h = 1024;
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = x % 2 ? qRgb(x / 4, y / 4, 128) : qRgba(0, 0, 0, 0);
    }
    const QImage back = still_round_trip(dir.filePath("comb.gif"), img);
    ASSERT_FALSE(back.isNull());
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb a = back.pixel(x, y), b = img.pixel(x, y);
            // Even columns must come back fully transparent and odd ones fully opaque, wherever
            // the reduction put their colours.
            ASSERT_EQ(qAlpha(a), x % 2 ? 255 : 0) << x << "," << y;
            if (x % 2)
                worst = std::max(worst, channel_difference(a, b));
        }
    // Odd columns alone are measured, since the transparent ones have no colour to keep.
    EXPECT_LE(worst, 16);
}
