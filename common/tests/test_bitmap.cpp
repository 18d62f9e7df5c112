/*
 * Checks the 24-bit picture operations of bitmap.h against plain pixel-by-pixel reference
 * mappings. Pictures come from randomPicture, whose row padding holds a byte value the random
 * pixels never take, so padding copied into pixel data shows up in samePixels or eachPixel, which
 * compare pixel bytes only. GuardedPicture places a packed picture right before an inaccessible
 * page, so reading past its last byte crashes the test. getRectColor is compared with
 * referenceRectColor, a direct area-weighted mean, on thousands of random rectangles.
 */
#include "bitmap.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using Pixel = std::array<uchar, 3>;

// Reads the three bytes of pixel x in stored order, which assumes 3 bytes per pixel as in
// Format_BGR888; the qint64 keeps x * 3 from overflowing int on wide rows.
Pixel at(const QImage &img, int x, int y)
{
    const uchar *p = img.constScanLine(y) + qint64(x) * 3;
    return {p[0], p[1], p[2]};
}

// A 24-bit picture of random pixels whose row padding holds 0xEE, so that padding that
// leaks anywhere shows up as a wrong colour.
QImage randomPicture(int w, int h, unsigned seed)
{
    QImage img(w, h, QImage::Format_BGR888);
    // Fills the whole buffer, padding included, before the pixels are written; a BGR888 row of
    // width 7 takes 21 bytes but is 24 bytes apart, so 3 bytes per row keep this value.
    std::memset(img.bits(), 0xEE, size_t(img.sizeInBytes()));
    // A fixed seed makes the picture repeatable: the same size and seed give the same pixels,
    // which the in-place test relies on to rebuild its original.
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        uchar *row = img.scanLine(y);
        for (int i = 0; i < w * 3; ++i)
            row[i] = uchar(rng() % 200); // never 0xEE
    }
    return img;
}

// Same size and same pixels; padding is not compared.
::testing::AssertionResult samePixels(const QImage &a, const QImage &b)
{
    // Sizes are compared first so the row comparison below never reads past the smaller picture.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.width() << "x" << a.height() << " and " << b.width()
                                             << "x" << b.height();
    // Only width * 3 bytes of each row are compared, leaving the padding out.
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 3) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

// Checks every pixel of dst against expected(x, y), which gives the source pixel or nullopt
// for a pixel of the given fill colour.
template <typename Fn> ::testing::AssertionResult eachPixel(const QImage &dst, Fn expected)
{
    // Stops at the first wrong pixel so a failure names one coordinate instead of flooding the
    // log.
    for (int y = 0; y < dst.height(); ++y)
        for (int x = 0; x < dst.width(); ++x)
            if (at(dst, x, y) != expected(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
}

// Odd sizes, and widths of 4k pixels whose rows have no padding at all.
const QSize kOddSizes[] = {{1, 1}, {1, 7}, {7, 1}, {3, 2}, {7, 5}, {67, 131}, {130, 65}, {12, 9}, {16, 41}};

} // namespace

TEST(BitmapRotate, FollowsTheMappingForEveryAngle)
{
    for (const QSize size : kOddSizes) {
        const QImage src = randomPicture(size.width(), size.height(), 1);
        const int W = src.width(), H = src.height();
        QImage dst;
        // Angle 0 is a plain copy of the source.
        bitmapRotate(src, dst, 0);
        EXPECT_TRUE(samePixels(dst, src));
        bitmapRotate(src, dst, 90);
        ASSERT_EQ(dst.size(), QSize(H, W));
        // For 90 degrees, dst(x, y) = src(y, H - 1 - x): with a 3x2 source, dst(0, 0) is src(0, 1)
        // and dst(1, 2) is src(2, 0).
        EXPECT_TRUE(eachPixel(dst, [&](int x, int y) { return at(src, y, H - 1 - x); })) << W << "x" << H << " by 90";
        bitmapRotate(src, dst, 180);
        ASSERT_EQ(dst.size(), QSize(W, H));
        // For 180 degrees both axes reverse: in a 7x5 picture dst(0, 0) is src(6, 4).
        EXPECT_TRUE(eachPixel(dst, [&](int x, int y) { return at(src, W - 1 - x, H - 1 - y); })) << W << "x" << H;
        bitmapRotate(src, dst, 270);
        ASSERT_EQ(dst.size(), QSize(H, W));
        // For 270 degrees, dst(x, y) = src(W - 1 - y, x): with a 3x2 source, dst(0, 0) is src(2,
        // 0).
        EXPECT_TRUE(eachPixel(dst, [&](int x, int y) { return at(src, W - 1 - y, x); })) << W << "x" << H << " by 270";
    }
}

TEST(BitmapRotate, CornersOfASmallPictureAndOtherAngles)
{
    const QImage src = randomPicture(3, 2, 2);
    QImage dst;
    bitmapRotate(src, dst, 90);
    ASSERT_EQ(dst.size(), QSize(2, 3));
    EXPECT_EQ(at(dst, 0, 0), at(src, 0, 1)); // the source's bottom-left
    bitmapRotate(src, dst, 270);
    EXPECT_EQ(at(dst, 0, 0), at(src, 2, 0)); // the source's top-right

    const QImage before = randomPicture(5, 4, 3);
    // Angles outside 0, 90, 180 and 270 are expected to leave the destination as it was, including
    // 360 and the negative -90.
    for (int angle : {45, -90, 360}) {
        QImage untouched = before.copy();
        bitmapRotate(src, untouched, angle);
        EXPECT_TRUE(samePixels(untouched, before)) << angle;
    }
}

TEST(BitmapRotate, TurnsComposeBackToTheOriginal)
{
    for (const QSize size : kOddSizes) {
        const QImage src = randomPicture(size.width(), size.height(), 4);
        QImage a, b;
        bitmapRotate(src, a, 90);
        bitmapRotate(a, b, 270);
        EXPECT_TRUE(samePixels(b, src)) << "90 then 270, " << size.width() << "x" << size.height();

        QImage turned = src;
        for (int i = 0; i < 4; ++i) {
            bitmapRotate(turned, a, 90);
            // A deep copy, so the next call's source and destination never share pixel data;
            // sharing is checked in its own test.
            turned = a.copy();
        }
        EXPECT_TRUE(samePixels(turned, src)) << "four times 90";

        // Two quarter turns must give the same picture as one call with 180.
        bitmapRotate(src, a, 90);
        bitmapRotate(a, b, 90);
        QImage half;
        bitmapRotate(src, half, 180);
        EXPECT_TRUE(samePixels(b, half)) << "90 twice is 180";
    }
}

TEST(BitmapRotate, SourceAndDestinationMayBeOnePicture)
{
    const QImage original = randomPicture(7, 5, 5);
    QImage img = original.copy();
    // Source and destination are the same object here, so the rotation must read all of the source
    // before overwriting it.
    bitmapRotate(img, img, 90);
    QImage expected;
    bitmapRotate(original, expected, 90);
    EXPECT_TRUE(samePixels(img, expected));

    // A destination that shares its data with the source must not change the source.
    QImage shared = original;
    // shared holds the same data as original through implicit sharing; writing into shared must
    // not change original, which is checked against a freshly made picture of the same seed.
    bitmapMirrorVert(original, shared);
    EXPECT_TRUE(samePixels(original, randomPicture(7, 5, 5)));
}

TEST(BitmapMirror, BothAxes)
{
    for (const QSize size : kOddSizes) {
        const QImage src = randomPicture(size.width(), size.height(), 6);
        const int W = src.width(), H = src.height();
        QImage dst, back;
        bitmapMirrorHor(src, dst);
        // bitmapMirrorHor reverses the order of the rows: row y comes from row H - 1 - y.
        EXPECT_TRUE(eachPixel(dst, [&](int x, int y) { return at(src, x, H - 1 - y); }));
        bitmapMirrorVert(src, dst);
        // bitmapMirrorVert reverses each row: column x comes from column W - 1 - x.
        EXPECT_TRUE(eachPixel(dst, [&](int x, int y) { return at(src, W - 1 - x, y); }));
        // Mirroring twice across the same axis must give back the source.
        bitmapMirrorVert(dst, back);
        EXPECT_TRUE(samePixels(back, src));
    }
}

TEST(BitmapMirror, ReadsPicturesOfOtherFormatsAsTwentyFourBits)
{
    // A 32-bit source is read as 24 bits; the result must be in Format_BGR888.
    QImage src(3, 1, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(10, 20, 30));
    src.setPixel(1, 0, qRgb(40, 50, 60));
    src.setPixel(2, 0, qRgb(70, 80, 90));
    QImage dst;
    bitmapMirrorVert(src, dst);
    EXPECT_EQ(dst.format(), QImage::Format_BGR888);
    // The first output pixel is the last source pixel, qRgb(70, 80, 90), stored blue first as 90,
    // 80, 70.
    EXPECT_EQ(at(dst, 0, 0), (Pixel{90, 80, 70}));
    EXPECT_EQ(at(dst, 2, 0), (Pixel{30, 20, 10}));
}

TEST(BitmapCut, CopiesTheRectangleAndBlackOutside)
{
    const QImage src = randomPicture(20, 10, 7);
    QImage dst;
    // bitmapCut takes x, y, width, height: here dst(0, 0) is src(3, 2) and dst(4, 3) is src(7, 5).
    bitmapCut(src, 3, 2, 5, 4, dst);
    ASSERT_EQ(dst.size(), QSize(5, 4));
    EXPECT_TRUE(eachPixel(dst, [&](int x, int y) { return at(src, 3 + x, 2 + y); }));

    // Reaching past the source reads nothing outside it.
    bitmapCut(src, 17, 8, 6, 5, dst);
    // The output keeps the asked 6x5 size even though only 3x2 of it lies in the 20x10 source;
    // dst(3, 0) maps to source column 20, past the edge, and must be black.
    ASSERT_EQ(dst.size(), QSize(6, 5));
    EXPECT_TRUE(eachPixel(dst, [&](int x, int y) {
        return 17 + x < 20 && 8 + y < 10 ? at(src, 17 + x, 8 + y) : Pixel{0, 0, 0};
    }));
}

TEST(BitmapCrop, ClampsTheRectangleIntoTheSource)
{
    struct Case {
        QRect asked;  // x, y, w, h as passed
        QRect result; // the clamped rectangle of the source that dst holds
    };
    // Each rectangle is clamped into the 100x40 source: x 200 becomes 99 with width 1, a width or
    // height of zero or less becomes 1, and x 90 with width 50 is cut to width 10.
    const Case cases[] = {
        {{10, 5, 20, 8}, {10, 5, 20, 8}},
        {{-5, 0, 0, 4}, {0, 0, 1, 4}},     // x below 0, w of 0
        {{200, 0, 3, 4}, {99, 0, 1, 4}},    // x past the right edge: the last column
        {{90, 35, 50, 50}, {90, 35, 10, 5}}, // cut at the right and bottom edges
        {{0, 0, 1000, 1000}, {0, 0, 100, 40}},
        {{5, -3, -2, -7}, {5, 0, 1, 1}},
    };
    const QImage src = randomPicture(100, 40, 8);
    for (const Case &c : cases) {
        QImage dst;
        bitmapCrop(src, dst, c.asked.x(), c.asked.y(), c.asked.width(), c.asked.height());
        // The output takes the clamped size, not the asked one.
        ASSERT_EQ(dst.size(), c.result.size()) << c.asked.x() << "," << c.asked.y();
        EXPECT_TRUE(eachPixel(dst, [&](int x, int y) { return at(src, c.result.x() + x, c.result.y() + y); }));
    }
}

TEST(BitmapCrop, BackgroundFillsWhatLiesOutside)
{
    const QImage src = randomPicture(30, 20, 9);
    const quint32 color = 0x00112233; // red 0x33, green 0x22, blue 0x11
    // The same colour as the quint32 above, in stored byte order with blue first, as at() returns
    // it.
    const Pixel fill{0x11, 0x22, 0x33};
    // The rectangles lie inside, overlap an edge, span the whole width, or lie wholly outside; a
    // wholly outside one must give a picture of the asked size made only of the fill colour.
    const QRect rects[] = {{5, 5, 10, 10}, {-4, -3, 12, 9}, {25, 15, 10, 10}, {-10, 5, 50, 3},
                           {100, 100, 7, 3}, {-20, -20, 5, 5}, {0, 0, 30, 20}};
    for (const QRect &r : rects) {
        QImage dst;
        bitmapCrop(src, dst, r.x(), r.y(), r.width(), r.height(), color);
        // Unlike the clamping overload, this one keeps the asked size.
        ASSERT_EQ(dst.size(), r.size());
        EXPECT_TRUE(eachPixel(dst, [&](int x, int y) {
            const int sx = r.x() + x, sy = r.y() + y;
            return sx >= 0 && sx < 30 && sy >= 0 && sy < 20 ? at(src, sx, sy) : fill;
        })) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
}

TEST(BitmapCopyRect, RectangleBoundsAreInclusiveAndClipped)
{
    const QImage src = randomPicture(12, 9, 10);
    const QImage background = randomPicture(10, 8, 11);
    struct Case {
        int x, y;
        QRect r;
    };
    // Built from two corners, so right and bottom are inclusive: rect(0, 0, 0, 0) is one pixel
    // wide and rect(4, 1, 8, 3) is five.
    const auto rect = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
    const Case cases[] = {
        {0, 0, rect(0, 0, 0, 0)},       // exactly one pixel
        {2, 3, rect(4, 1, 4 + 5 - 1, 3)}, // five columns, three rows
        {-3, -2, rect(0, 0, 11, 8)},      // starts before the destination
        {6, 5, rect(8, 6, 20, 20)},       // reaches past both pictures
        {1, 1, rect(-2, -2, 3, 3)},       // starts before the source
        {0, 0, rect(5, 5, 4, 4)},         // Right < Left: nothing
        {20, 0, rect(0, 0, 3, 3)},        // wholly outside the destination
    };
    for (const Case &c : cases) {
        // A fresh copy per case, so pixels written by one case cannot make the next one pass.
        QImage dst = background.copy();
        bitmapCopyRect(dst, c.x, c.y, src, c.r);
        ASSERT_EQ(dst.size(), background.size());
        EXPECT_TRUE(eachPixel(dst, [&](int dx, int dy) {
            // Destination (dx, dy) receives source (left + dx - x, top + dy - y); for the case at
            // 2, 3 with left 4, top 1, dst(2, 3) gets src(4, 1); it is written only where that
            // source pixel lies in both the rectangle and the source.
            const int sx = c.r.left() + dx - c.x, sy = c.r.top() + dy - c.y;
            const bool copied = sx >= c.r.left() && sx <= c.r.right() && sy >= c.r.top() && sy <= c.r.bottom() &&
                                sx >= 0 && sx < src.width() && sy >= 0 && sy < src.height();
            return copied ? at(src, sx, sy) : at(background, dx, dy);
        })) << "at " << c.x << "," << c.y;
    }
}

TEST(BitmapCopyRect, ScaledIsNearestNeighbourOverTheWholeDestination)
{
    const QSize pairs[][2] = {{{7, 5}, {13, 11}}, {{100, 60}, {9, 4}},   {{5, 5}, {5, 5}},
                              {{1, 1}, {4, 3}},   {{640, 3}, {2, 2}},    {{33, 17}, {33, 2}},
                              {{3001, 3}, {4100, 5}}, {{5000, 2}, {2050, 3}}}; // wide: several column bands
    for (const auto &pair : pairs) {
        const QImage src = randomPicture(pair[0].width(), pair[0].height(), 12);
        QImage dst = randomPicture(pair[1].width(), pair[1].height(), 13);
        // This overload scales the whole source onto the whole destination, keeping the
        // destination's size.
        bitmapCopyRect(src, dst);
        ASSERT_EQ(dst.size(), pair[1]);
        const qint64 sW = src.width(), sH = src.height(), dW = dst.width(), dH = dst.height();
        EXPECT_TRUE(eachPixel(dst, [&](int x, int y) {
            // Nearest neighbour by truncating integer division, so corners map to corners: 7 wide
            // onto 13 wide sends x 12 to 12 * 6 / 12 = 6 and x 5 to 30 / 12 = 2. No pair here has
            // a one-pixel destination side, which would divide by zero.
            return at(src, int(x * (sW - 1) / (dW - 1)), int(y * (sH - 1) / (dH - 1)));
        })) << sW << "x" << sH << " onto " << dW << "x" << dH;
        // The bottom-right pixels must match, which truncation errors in the scale would break
        // first.
        EXPECT_EQ(at(dst, int(dW - 1), int(dH - 1)), at(src, int(sW - 1), int(sH - 1)));
    }
}

TEST(BitmapCopyRect, ScaledOntoOnePixelWideOrHighTakesTheFirstColumnOrRow)
{
    const QImage src = randomPicture(9, 7, 14);
    QImage column = randomPicture(1, 4, 15);
    bitmapCopyRect(src, column);
    // A one-pixel-wide destination takes source column 0; its 4 rows step through the 7 source
    // rows by 6 / 3, so row 3 reads source row 6.
    EXPECT_TRUE(eachPixel(column, [&](int, int y) { return at(src, 0, y * 6 / 3); }));
    QImage row = randomPicture(5, 1, 16);
    bitmapCopyRect(src, row);
    // A one-pixel-high destination takes source row 0; x 4 reads source column 4 * 8 / 4 = 8, the
    // last.
    EXPECT_TRUE(eachPixel(row, [&](int x, int) { return at(src, x * 8 / 4, 0); }));
}

namespace {

// A packed 24-bit picture (rows w * 3 bytes apart, no padding, as a PixelMatrix wrapped in a
// QImage) whose last byte lies just before an inaccessible page: an operation that reads
// past the picture ends the test with a crash.
class GuardedPicture
{
public:
    GuardedPicture(const QImage &pixels)
    {
        const int w = pixels.width(), h = pixels.height();
        // The mapping is the pixel bytes rounded up to whole pages plus one page for the guard;
        // with a 4096-byte page a 7x5 picture of 105 bytes maps 8192 bytes.
        const size_t bytes = size_t(w) * h * 3, page = size_t(sysconf(_SC_PAGESIZE));
        m_size = (bytes + page - 1) / page * page + page;
        m_base = static_cast<uchar *>(mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(m_base, MAP_FAILED);
        // The last page becomes inaccessible, so any access there ends the process.
        EXPECT_EQ(mprotect(m_base + m_size - page, page, PROT_NONE), 0);
        // Pixel data ends exactly at the guard page: for the 7x5 case it starts 3991 bytes into
        // the mapping.
        uchar *data = m_base + m_size - page - bytes;
        for (int y = 0; y < h; ++y)
            std::memcpy(data + size_t(y) * w * 3, pixels.constScanLine(y), size_t(w) * 3);
        // The QImage wraps the buffer with rows w * 3 bytes apart and no padding; it does not own
        // the buffer, so the buffer must outlive it.
        image = QImage(static_cast<const uchar *>(data), w, h, qsizetype(w) * 3, QImage::Format_BGR888);
    }
    ~GuardedPicture()
    {
        // The image is released before the memory is unmapped, so it never refers to unmapped
        // pages.
        image = QImage();
        munmap(m_base, m_size);
    }
    QImage image;

private:
    // Start of the mapping, guard page included.
    uchar *m_base;
    // Length of the whole mapping, the guard page included.
    size_t m_size;
};

} // namespace

TEST(BitmapPacked, OperationsReadNothingPastAPackedPicture)
{
    using Op = std::function<void(const QImage &src, QImage &dst)>;
    // Each operation is run on the packed picture and on the padded one, and both results must
    // agree; the cut, crop and rectangle cases reach past the source on every side.
    const std::pair<const char *, Op> ops[] = {
        {"rotate 0", [](const QImage &s, QImage &d) { bitmapRotate(s, d, 0); }},
        {"rotate 90", [](const QImage &s, QImage &d) { bitmapRotate(s, d, 90); }},
        {"rotate 180", [](const QImage &s, QImage &d) { bitmapRotate(s, d, 180); }},
        {"rotate 270", [](const QImage &s, QImage &d) { bitmapRotate(s, d, 270); }},
        {"mirror hor", [](const QImage &s, QImage &d) { bitmapMirrorHor(s, d); }},
        {"mirror vert", [](const QImage &s, QImage &d) { bitmapMirrorVert(s, d); }},
        {"cut", [](const QImage &s, QImage &d) { bitmapCut(s, -1, -1, s.width() + 2, s.height() + 2, d); }},
        {"crop", [](const QImage &s, QImage &d) { bitmapCrop(s, d, -2, -2, s.width() + 4, s.height() + 4, 0x123456); }},
        {"scaled 37x1", [](const QImage &s, QImage &d) { d = QImage(37, 1, QImage::Format_BGR888); bitmapCopyRect(s, d); }},
        {"scaled 40x33", [](const QImage &s, QImage &d) { d = QImage(40, 33, QImage::Format_BGR888); bitmapCopyRect(s, d); }},
        {"rectangle", [](const QImage &s, QImage &d) {
             d = QImage(s.width() + 4, s.height() + 4, QImage::Format_BGR888);
             d.fill(Qt::black);
             // Source rectangle from (-1, -1) to (width, height) overreaches the source by one
             // pixel on each side, placed at (2, 2) in a black picture 4 pixels larger.
             bitmapCopyRect(d, 2, 2, s, QRect(QPoint(-1, -1), QPoint(s.width(), s.height())));
         }},
    };
    // One pixel wide, and widths whose rows end on a 4-byte boundary.
    for (const QSize size : {QSize(1, 1), QSize(1, 9), QSize(4, 3), QSize(8, 2), QSize(16, 5), QSize(7, 5)}) {
        const QImage padded = randomPicture(size.width(), size.height(), 21);
        // The padded picture and this packed copy hold the same pixels; only row spacing and what
        // follows the last byte differ.
        const GuardedPicture packed(padded);
        for (const auto &[name, op] : ops) {
            QImage fromPacked, fromPadded;
            op(packed.image, fromPacked);
            op(padded, fromPadded);
            EXPECT_TRUE(samePixels(fromPacked, fromPadded)) << name << " of " << size.width() << "x" << size.height();
        }
    }
}

TEST(RectWithAspect, CoversTheBoxCentred)
{
    struct Case {
        int w, h, boxW, boxH, outW, outH, x, y;
    };
    const Case cases[] = {
        {200, 100, 100, 100, 200, 100, -50, 0},
        {100, 200, 100, 100, 100, 200, 0, -50},
        {640, 480, 640, 480, 640, 480, 0, 0},
        {300, 100, 50, 20, 60, 20, -5, 0},
        {101, 300, 40, 40, 40, 118, 0, -39},
    };
    for (const Case &c : cases) {
        int outW = -1, outH = -1, x = -1, y = -1;
        // The result covers the box and is centred on it: 300x100 into 50x20 scales to 60x20 at x
        // = (50 - 60) / 2 = -5, and 101x300 into 40x40 gives height 300 * 40 / 101 truncated to
        // 118 at y = -39.
        get_rect_with_aspect(c.w, c.h, c.boxW, c.boxH, 1, outW, outH, x, y);
        EXPECT_EQ((std::array{outW, outH, x, y}), (std::array{c.outW, c.outH, c.x, c.y}))
            << c.w << "x" << c.h << " into " << c.boxW << "x" << c.boxH;
    }
}

namespace {

// The weighted mean, pixel by pixel as the definition reads.
Pixel referenceRectColor(const std::vector<uchar> &m, int width, double x1, double y1, double x2, double y2)
{
    const double area = (x2 - x1) * (y2 - y1);
    // A rectangle of zero or negative area gives white.
    if (area <= 0)
        return {255, 255, 255};
    double sum[3] = {0, 0, 0};
    // Visits every pixel that overlaps [x1, x2) by [y1, y2); the weight is the overlap width times
    // height, so x from 0.5 to 2 gives column 0 weight 0.5 and column 1 weight 1.
    for (int i = int(std::floor(y1)); i <= int(std::ceil(y2)) - 1; ++i)
        for (int j = int(std::floor(x1)); j <= int(std::ceil(x2)) - 1; ++j) {
            const double wy = std::min(i + 1.0, y2) - std::max(double(i), y1);
            const double wx = std::min(j + 1.0, x2) - std::max(double(j), x1);
            for (int c = 0; c < 3; ++c)
                sum[c] += m[(size_t(i) * width + j) * 3 + c] * wy * wx;
        }
    Pixel p;
    for (int c = 0; c < 3; ++c)
        p[c] = uchar(std::min(sum[c] / area + 1e-6, 255.0));
    return p;
}

} // namespace

TEST(GetRectColor, MatchesTheWeightedMeanOnRandomRectangles)
{
    const int W = 37, H = 23;
    std::mt19937 rng(17);
    std::vector<uchar> m(size_t(W) * H * 3);
    for (uchar &v : m)
        v = uchar(rng());
    std::uniform_real_distribution<double> ux(0, W), uy(0, H);
    for (int n = 0; n < 2000; ++n) {
        double x1 = ux(rng), x2 = ux(rng), y1 = uy(rng), y2 = uy(rng);
        if (x1 > x2)
            std::swap(x1, x2);
        if (y1 > y2)
            std::swap(y1, y2);
        // Every fourth rectangle has whole-pixel bounds, where the weights are all 0 or 1.
        if (n % 4 == 0) { // pixel-aligned bounds too
            x1 = std::floor(x1), x2 = std::ceil(x2), y1 = std::floor(y1), y2 = std::ceil(y2);
        }
        const Pixel expected = referenceRectColor(m, W, x1, y1, x2, y2);
        // The struct overload returns named b, g and r fields; the array overload below must
        // agree, writing bytes in stored order.
        const RectColor got = getRectColor(m.data(), W, H, x1, y1, x2, y2);
        ASSERT_EQ((Pixel{got.b, got.g, got.r}), expected) << "[" << x1 << ", " << x2 << "] x [" << y1 << ", " << y2 << "]";
        uchar out[3];
        getRectColor(m.data(), W, H, x1, y1, x2, y2, out);
        ASSERT_EQ((Pixel{out[0], out[1], out[2]}), expected);
    }
}

TEST(GetRectColor, SpecialRectangles)
{
    const int W = 4, H = 3;
    std::vector<uchar> m(size_t(W) * H * 3);
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = uchar(i * 7);
    // The rectangle from (2, 1) to (3, 2) covers exactly one pixel and must return it unchanged.
    const RectColor one = getRectColor(m.data(), W, H, 2, 1, 3, 2);
    EXPECT_EQ((Pixel{one.b, one.g, one.r}), (Pixel{m[(1 * W + 2) * 3], m[(1 * W + 2) * 3 + 1], m[(1 * W + 2) * 3 + 2]}));
    // Each of these has zero width or zero height, so the mean is white.
    for (const auto &r : {std::array{1.0, 1.5, 3.0, 1.5}, std::array{1.0, 1.0, 1.0, 1.0}, std::array{0.5, 2.0, 2.5, 2.0}}) {
        const RectColor white = getRectColor(m.data(), W, H, r[0], r[1], r[2], r[3]);
        EXPECT_EQ((Pixel{white.b, white.g, white.r}), (Pixel{255, 255, 255}));
    }
}

TEST(GetRectColor, UniformMatrixGivesItsColourOnAnyRectangle)
{
    const int W = 16, H = 9;
    std::vector<uchar> m(size_t(W) * H * 3);
    for (size_t i = 0; i < m.size(); i += 3)
        m[i] = 201, m[i + 1] = 37, m[i + 2] = 255;
    const RectColor quarter = getRectColor(m.data(), W, H, 0.25, 0.25, 0.75, 0.75);
    EXPECT_EQ((Pixel{quarter.b, quarter.g, quarter.r}), (Pixel{201, 37, 255}));
    std::mt19937 rng(18);
    std::uniform_real_distribution<double> ux(0, W), uy(0, H);
    for (int n = 0; n < 500; ++n) {
        const double x1 = ux(rng), y1 = uy(rng);
        // The far corner is capped at the matrix edge, and the added 0.001 keeps every area above
        // zero.
        const double x2 = std::min(x1 + ux(rng) / 3 + 1e-3, double(W)), y2 = std::min(y1 + uy(rng) / 3 + 1e-3, double(H));
        const RectColor c = getRectColor(m.data(), W, H, x1, y1, x2, y2);
        ASSERT_EQ((Pixel{c.b, c.g, c.r}), (Pixel{201, 37, 255})) << x1 << " " << y1 << " " << x2 << " " << y2;
    }
}

TEST(PixelMatrix, RowPaddingNeverLeaks)
{
    for (const QSize size : kOddSizes) {
        const int W = size.width(), H = size.height();
        const QImage img = randomPicture(W, H, 19); // padding bytes hold 0xEE
        // Sixteen guard bytes after the packed W * H * 3 bytes must stay untouched.
        std::vector<uchar> m(size_t(W) * H * 3 + 16, 0xAB);
        makeMatrixFromBitmap(img, m.data());
        for (int y = 0; y < H; ++y)
            ASSERT_EQ(std::memcmp(m.data() + size_t(y) * W * 3, img.constScanLine(y), size_t(W) * 3), 0) << "row " << y;
        for (size_t i = size_t(W) * H * 3; i < m.size(); ++i)
            ASSERT_EQ(m[i], 0xAB) << "written past the matrix";

        QImage back;
        // Depth 24 must rebuild a BGR888 picture equal to the original.
        makeBitmapFromMatrix(back, m.data(), W, H, 24);
        EXPECT_EQ(back.format(), QImage::Format_BGR888);
        EXPECT_TRUE(samePixels(back, img)) << W << "x" << H;
    }
}

TEST(PixelMatrix, ThirtyTwoBitsAndUnknownDepths)
{
    const int W = 3, H = 2;
    std::vector<uchar> m(size_t(W) * H * 4);
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = uchar(i * 11);
    QImage bmp;
    // Depth 32 gives ARGB32 with each row copied from the matrix rows, 4 bytes per pixel.
    makeBitmapFromMatrix(bmp, m.data(), W, H, 32);
    ASSERT_EQ(bmp.format(), QImage::Format_ARGB32);
    ASSERT_EQ(bmp.size(), QSize(W, H));
    for (int y = 0; y < H; ++y)
        EXPECT_EQ(std::memcmp(bmp.constScanLine(y), m.data() + size_t(y) * W * 4, size_t(W) * 4), 0);

    const QImage before = randomPicture(5, 5, 20);
    QImage untouched = before.copy();
    // Depth 16 must leave the destination picture as it was.
    makeBitmapFromMatrix(untouched, m.data(), W, H, 16);
    EXPECT_TRUE(samePixels(untouched, before));
}
