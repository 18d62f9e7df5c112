// Composing tuned frames from real picture files, as the tuned preview and the export do.
#include "frame_tuning.h"
#include "place_pixels.h"
#include "preview_geometry.h"
#include "tuned_frame.h"

#include "bitmap.h"
#include "file_error.h"
#include "memory_budget.h"
#include "picture_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

using namespace brimora;
using namespace brimora::fixture;

namespace {

bool sameBytes(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 3) != 0)
            return false;
    return true;
}

FrameTexts texts(const char *dx, const char *dy, const char *alpha, const char *scale, const char *b = "0",
                 const char *k = "0", const char *g = "0")
{
    return {dx, dy, alpha, scale, b, k, g};
}

} // namespace

TEST(TunedFrame, ComposedFromAPictureFileTurnedMovedAndColoured)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage original = placePicture(60, 40);
    const QString png = dir.filePath("frame 01.PNG"), bmp = dir.filePath("frame 02.bmp");
    ASSERT_TRUE(save_bitmap(original, png, false, 90));
    ASSERT_TRUE(save_bitmap(original, bmp, false, 90));

    QImage turned;
    ASSERT_TRUE(loadTurnPicture(png, 90, turned));
    ASSERT_EQ(turned.size(), QSize(40, 60));
    EXPECT_TRUE(holdsPlace(turned, 39, 0, 0, 0)); // a clockwise quarter turn
    QImage plain;
    ASSERT_TRUE(loadTurnPicture(bmp, 0, plain));
    EXPECT_TRUE(sameBytes(plain, original));

    // DX 10 moves the picture right, DY -5 up; the crop keeps its size.
    const TuneBlock moved = tuneBlock(4, 6, 20, 30, 0x0000FF, texts(" 10.75", "-5", "0", "0"));
    EXPECT_EQ(moved.minusDx, -10);
    EXPECT_EQ(moved.minusDy, 5);
    QImage out;
    ASSERT_TRUE(composeTunedFrame(turned, moved, out));
    ASSERT_EQ(out.size(), QSize(20, 30));
    EXPECT_TRUE(holdsColour(out, 5, 0, 0x0000FF)); // source column 4 - 10 + 5 < 0
    QImage expected;
    bitmapCut(turned, 4 - 10, 6 + 5, 20, 30, expected);
    for (int y = 0; y < 30; ++y)
        for (int x = 6; x < 20; ++x)
            ASSERT_EQ(std::memcmp(out.constScanLine(y) + x * 3, expected.constScanLine(y) + x * 3, 3), 0);

    // A turn, a scale and the colours: bitmapSet with minus Alpha and minus Scale, then the curve.
    const TuneBlock tuned = tuneBlock(4, 6, 20, 30, 0x00FF00, texts("3", "2", "12.5", "-250", "20", "-10", "35"));
    ASSERT_TRUE(composeTunedFrame(turned, tuned, out, 3));
    ASSERT_TRUE(bitmapSet(turned, expected, 1, 4, 20, 30, 0x00FF00, -12.5, 250));
    bitmapColor(expected, 20, -10, 35);
    EXPECT_TRUE(sameBytes(out, expected));
}

TEST(TunedFrame, ValuesOutsideTheEditorsRangesAreHeldThere)
{
    const TuneBlock block = tuneBlock(0, 0, 8, 8, 0, texts("-2147483648", "nan", "500", "-1000", "1e999", "-300", "abc"));
    EXPECT_EQ(block.minusDx, INT_MAX); // minus the int range's end, held inside it
    EXPECT_EQ(block.minusDy, 0);
    EXPECT_EQ(block.angle, -180);
    EXPECT_EQ(block.scale, 1000);
    EXPECT_EQ(block.brightness, 0);
    EXPECT_EQ(block.contrast, -100);
    EXPECT_EQ(block.gamma, 0);
    // Scale -1000, the lower end: every pixel is background, none is divided by zero.
    QImage out;
    ASSERT_TRUE(composeTunedFrame(placePicture(8, 8), block, out));
    EXPECT_TRUE(holdsColour(out, 4, 4, 0x7F7F7F)); // black under contrast -100: mid grey

    // An offset that would carry the crop past the int range stays in it: background only.
    const TuneBlock far = tuneBlock(INT_MAX - 2, 0, 4, 4, 0x0000FF, texts("-100", "0", "0", "0"));
    ASSERT_TRUE(composeTunedFrame(placePicture(8, 8), far, out));
    EXPECT_TRUE(holdsColour(out, 0, 0, 0x0000FF));
    // An empty crop gives no picture.
    EXPECT_FALSE(composeTunedFrame(placePicture(8, 8), tuneBlock(0, 0, 0, 8, 0, texts("0", "0", "0", "0")), out));
    EXPECT_TRUE(out.isNull());
}

TEST(TunedFrame, OnlyTheTurnsPictureTypesLoad)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString gif = dir.filePath("frame.gif");
    ASSERT_TRUE(save_bitmap(placePicture(4, 4), gif, false, 90));
    QImage picture = placePicture(2, 2);
    EXPECT_FALSE(loadTurnPicture(gif, 0, picture)); // "Wrong file type!"
    EXPECT_FALSE(loadTurnPicture(dir.filePath("frame.tif"), 0, picture));
    EXPECT_EQ(picture.size(), QSize(2, 2));
    EXPECT_THROW(loadTurnPicture(dir.filePath("missing.jpg"), 0, picture), FileError);
    EXPECT_EQ(picture.size(), QSize(2, 2));
}

TEST(TunedFrame, ACropOverTheMemoryBudgetIsRefusedBeforeAllocating)
{
    setMemoryBudget(6 << 20);
    QImage picture(200, 150, QImage::Format_BGR888);
    picture.fill(Qt::blue);
    QImage out(10, 10, QImage::Format_BGR888);
    // 40000 x 40000 would take 4.8 GB: refused at once, out null.
    EXPECT_FALSE(composeTunedFrame(picture, tuneBlock(0, 0, 40000, 40000, 0, {}), out));
    EXPECT_TRUE(out.isNull());
    EXPECT_FALSE(cropFitsMemory({40000, 40000}));
    // Inside the budget as before, the rest filled with the background.
    ASSERT_TRUE(composeTunedFrame(picture, tuneBlock(0, 0, 1000, 1000, 0x0000FF, {}), out));
    EXPECT_EQ(out.size(), QSize(1000, 1000));
    EXPECT_EQ(out.pixelColor(999, 999), QColor(Qt::red));
    // The preview and the export keep four frames of the crop's size: the crop's limit is a
    // quarter of one picture's (6 MB / 12 bytes a pixel).
    EXPECT_TRUE(cropFitsMemory({724, 724}));
    EXPECT_FALSE(cropFitsMemory({724, 725}));
    EXPECT_TRUE(cropFitsMemory({0, 0}));
    setMemoryBudget(0);
}
