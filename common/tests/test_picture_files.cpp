/*
 * Tests reading and writing picture files by extension, covering PNG, JPEG, GIF and BMP. Each test
 * works in a temporary folder. Exact formats are checked with same_picture and lossy ones with
 * psnr. read_error and expect_refused check that a read which throws FileError leaves the bitmap
 * it was given unchanged. The tests cover format choice, round trips, compression and quality
 * settings, alpha handling, format conversion, many fixture-built variants of each format, damaged
 * and oversized files, and saves that must replace the old file whole or leave it alone.
 */
#include "file_size_limit.h"
#include "picture_files.h"
#include "picture_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include <sys/resource.h>

using namespace fixtures;

namespace {

// Same format, size and pixel bytes; reports the first pixel that differs.
::testing::AssertionResult same_picture(const QImage &actual, const QImage &expected)
{
    // The format is compared first, so the bytes per pixel taken from one image's depth also fit
    // the other.
    if (actual.format() != expected.format())
        return ::testing::AssertionFailure() << "format " << actual.format() << ", expected " << expected.format();
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << ", expected "
                                             << expected.width() << "x" << expected.height();
    // depth()/8 gives 3 bytes for BGR888 and 4 for ARGB32. Comparing each pixel, rather than whole
    // scan lines, skips the padding QImage adds to align each line to 4 bytes. For example, 37
    // BGR888 pixels use 111 bytes of a 112-byte line.
    const int bytes = actual.depth() / 8;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (std::memcmp(actual.constScanLine(y) + x * bytes, expected.constScanLine(y) + x * bytes, bytes) != 0)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << "," << y << ") is " << std::hex << actual.pixel(x, y) << ", expected "
                       << expected.pixel(x, y);
    return ::testing::AssertionSuccess();
}

// Peak signal-to-noise ratio of the colour channels, in dB.
double psnr(const QImage &a, const QImage &b)
{
    // Both images are brought to three bytes per pixel, so alpha and format differences drop out
    // and only colour is measured. The inner loop stops at width*3 and never reads line padding.
    const QImage x = a.convertToFormat(QImage::Format_BGR888), y = b.convertToFormat(QImage::Format_BGR888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 3; ++i) {
            const double d = double(x.constScanLine(row)[i]) - y.constScanLine(row)[i];
            sum += d * d;
        }
    // The mean is taken over every colour sample. For a 2x1 picture with one sample off by 10, the
    // sum is 100 and mse is 100/6 ≈ 16.7, giving 10·log10(65025/16.7) ≈ 35.9 dB.
    const double mse = sum / (double(x.width()) * x.height() * 3);
    // Identical pictures would make mse zero and the log infinite. 99 is returned instead, which
    // passes every threshold these tests use (at most 36).
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

QImage loaded(const QString &path)
{
    // Uses EXPECT rather than ASSERT so the test goes on. A failed read returns a null image,
    // which then fails the caller's own comparison.
    QImage img;
    EXPECT_TRUE(read_bitmap(img, path));
    return img;
}

// The FileError a read of path raises; the bitmap passed in must come back untouched.
FileError read_error(const QString &path)
{
    // A small red bitmap is filled so that any change made by a failed read shows up in the
    // comparison.
    QImage img(3, 2, QImage::Format_BGR888);
    img.fill(Qt::red);
    // copy() takes a deep copy, so the reference keeps its own pixels even if the read writes into
    // img.
    const QImage before = img.copy();
    try {
        read_bitmap(img, path);
    } catch (const FileError &e) {
        EXPECT_TRUE(same_picture(img, before)) << "bitmap changed by a failed read";
        // Only a thrown FileError counts. A read that returns normally, true or false, falls
        // through to the failure below.
        return e;
    }
    ADD_FAILURE() << "no FileError for " << path.toStdString();
    // The empty reason lets the caller's contains() checks fail too, without ending the test.
    return FileError(path, QString());
}

// Maps bare file names into a temporary folder that QTemporaryDir deletes with everything in it
// when the Dir goes out of scope.
struct Dir
{
    QTemporaryDir tmp;
    QString operator()(const QString &name) const { return tmp.filePath(name); }
};

// Each file, written under its name, is refused with a reason that contains words.
void expect_refused(const Dir &dir, std::initializer_list<std::pair<const char *, QByteArray>> files,
                    const char *words)
{
    // Each pair is written as raw bytes under its name, then read. The trace labels any failure
    // with the file's name.
    for (const auto &[name, bytes] : files) {
        SCOPED_TRACE(name);
        save_bytes(dir(name), bytes);
        const FileError e = read_error(dir(name));
        EXPECT_TRUE(e.reason().contains(QLatin1String(words))) << e.reason().toStdString();
    }
}

} // namespace

// Each case pairs a name with the leading bytes its format must start with. This shows that the
// written format follows the extension, not the letter case.
TEST(PictureFiles, ChoosesTheFormatByExtensionWhateverItsCase)
{
    Dir dir;
    const QImage img = photo_like(40, 30);
    const struct
    {
        const char *name;
        QByteArray signature;
    } cases[] = {{"photo.JPG", QByteArray("\xFF\xD8\xFF")}, {"photo.Png", QByteArray("\x89PNG")},
                 {"a.jpeg", QByteArray("\xFF\xD8\xFF")},    {"b.GIF", QByteArray("GIF89a")},
                 {"c.Bmp", QByteArray("BM")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(save_bitmap(img, dir(c.name), false, 90));
        // Checking the signature bytes, not just that the read works, catches a save that wrote a
        // different format than the name asks for.
        EXPECT_TRUE(load_bytes(dir(c.name)).startsWith(c.signature));
        EXPECT_EQ(loaded(dir(c.name)).size(), img.size());
    }
}

TEST(PictureFiles, UnknownExtensionReadsAndWritesNothing)
{
    Dir dir;
    const QImage img = photo_like(8, 8);
    // No case has a known extension in its final part. "folder.png/file" has .png only on a
    // folder, and "trailingdot." has an empty one.
    for (const char *name : {"x.tif", "noextension", "folder.png/file", "trailingdot."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(save_bitmap(img, dir(name), true, 90));
        EXPECT_FALSE(QFile::exists(dir(name)));
    }
    // An empty folder also shows that no temporary file was left behind by the refused saves.
    EXPECT_TRUE(QDir(dir.tmp.path()).isEmpty());

    // A real PNG under an unknown name is not read, and the bitmap keeps what it had.
    ASSERT_TRUE(save_bitmap(img, dir("real.png"), false, 90));
    QFile::copy(dir("real.png"), dir("real.tif"));
    QImage target(5, 4, QImage::Format_ARGB32);
    target.fill(Qt::blue);
    const QImage before = target.copy();
    // An unknown extension makes read_bitmap return false rather than throw, even when the content
    // is a valid PNG.
    EXPECT_FALSE(read_bitmap(target, dir("real.tif")));
    EXPECT_TRUE(same_picture(target, before));
}

TEST(PictureFiles, MissingFileRaisesFileErrorNamingIt)
{
    Dir dir;
    const QString path = dir("missing.png");
    const FileError e = read_error(path);
    EXPECT_EQ(e.fileName(), path);
    EXPECT_FALSE(e.reason().isEmpty());
    // what() must be the path and the reason joined by ": ".
    EXPECT_EQ(QString::fromUtf8(e.what()), path + ": " + e.reason());
}

TEST(PictureFiles, BmpAndPngRoundTripsAreExact)
{
    Dir dir;
    // Odd widths exercise row padding; the alpha picture holds fully transparent pixels.
    const QImage rgb = photo_like(37, 23), argb = photo_like(37, 23, true);
    const struct
    {
        const char *name;
        const QImage &img;
        bool alpha;
    } cases[] = {{"rgb.bmp", rgb, false}, {"argb.bmp", argb, false}, {"rgb.png", rgb, false}, {"argb.png", argb, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects back the exact format and bytes it saved. So argb.bmp returns its
        // alpha even though it was saved with the flag off.
        ASSERT_TRUE(save_bitmap(c.img, dir(c.name), c.alpha, 90));
        EXPECT_TRUE(same_picture(loaded(dir(c.name)), c.img));
    }
}

TEST(PictureFiles, PngCompressionLevelChangesTheSizeNotThePixels)
{
    Dir dir;
    const QImage img = photo_like(200, 150);
    qint64 sizes[3] = {};
    // -1 is passed as the default level, between 0 (stored) and 9.
    const int levels[3] = {0, -1, 9};
    for (int i = 0; i < 3; ++i) {
        const QString name = dir(QStringLiteral("level%1.png").arg(i));
        ASSERT_TRUE(save_bitmap(img, name, false, 90, levels[i]));
        EXPECT_TRUE(same_picture(loaded(name), img));
        sizes[i] = QFileInfo(name).size();
    }
    // Level 0 stores the rows uncompressed; 9 is never larger than the default.
    EXPECT_GT(sizes[0], qint64(200) * 150 * 3);
    EXPECT_LT(sizes[1], sizes[0]);
    EXPECT_LE(sizes[2], sizes[1]);
}

TEST(PictureFiles, PngAlphaFlagDecidesTheAlphaChannel)
{
    Dir dir;
    const QImage argb = photo_like(16, 9, true);
    // The test relies on the fixture making pixel (0,0) fully transparent, so a lost alpha channel
    // would show.
    ASSERT_EQ(qAlpha(argb.pixel(0, 0)), 0);
    const QImage rgb = photo_like(16, 9);
    // IHDR colour type: 2 RGB, 6 RGBA.
    auto colourType = [&](const char *name) { return int(load_bytes(dir(name)).at(25)); };

    ASSERT_TRUE(save_bitmap(argb, dir("with.png"), true, 90));
    EXPECT_EQ(colourType("with.png"), 6);
    EXPECT_TRUE(same_picture(loaded(dir("with.png")), argb));

    // Without alpha the colours stay as they are, even under fully transparent pixels.
    ASSERT_TRUE(save_bitmap(argb, dir("without.png"), false, 90));
    EXPECT_EQ(colourType("without.png"), 2);
    // The expected picture takes the first three bytes of each 4-byte ARGB32 pixel. On a
    // little-endian machine these are blue, green and red, the same order as BGR888.
    QImage colours(argb.size(), QImage::Format_BGR888);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            std::memcpy(colours.scanLine(y) + 3 * x, argb.constScanLine(y) + 4 * x, 3);
    EXPECT_TRUE(same_picture(loaded(dir("without.png")), colours));

    // Asking for alpha on an opaque picture still writes RGBA, and every pixel comes back with
    // full alpha.
    ASSERT_TRUE(save_bitmap(rgb, dir("opaque.png"), true, 90));
    EXPECT_EQ(colourType("opaque.png"), 6);
    EXPECT_TRUE(same_picture(loaded(dir("opaque.png")), rgb.convertToFormat(QImage::Format_ARGB32)));

    // An RGB32 picture has no alpha whatever its fourth bytes hold (fill(0) leaves zeros).
    QImage rgb32 = rgb.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb32.height(); ++y)
        for (int x = 0; x < rgb32.width(); ++x)
            rgb32.scanLine(y)[4 * x + 3] = 0;
    // Zeroed fourth bytes would read as transparent if they were taken for alpha. The opaque
    // expectation shows that RGB32 is treated as having none.
    ASSERT_TRUE(save_bitmap(rgb32, dir("rgb32.png"), true, 90));
    EXPECT_TRUE(same_picture(loaded(dir("rgb32.png")), rgb.convertToFormat(QImage::Format_ARGB32)));
}

TEST(PictureFiles, OtherImageFormatsAreSavedThroughConvertedRows)
{
    Dir dir;
    // Over 4 MB, so the rows are converted in more than one band.
    const QImage big = photo_like(1000, 1200).convertToFormat(QImage::Format_RGB888);
    QImage premultiplied = photo_like(50, 40, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage grey = photo_like(30, 20).convertToFormat(QImage::Format_Grayscale8);
    const QImage indexed = photo_like(30, 20).convertToFormat(QImage::Format_Indexed8);
    const QImage rgb32 = photo_like(30, 20).convertToFormat(QImage::Format_RGB32);
    const struct
    {
        const char *name;
        const QImage &img;
        bool alpha;
        // The expected format follows from the source: premultiplied pictures saved with alpha
        // come back as ARGB32, and the rest come back as BGR888.
        QImage::Format expected;
    } cases[] = {{"big.bmp", big, false, QImage::Format_BGR888},
                 {"big.png", big, false, QImage::Format_BGR888},
                 {"pre.png", premultiplied, true, QImage::Format_ARGB32},
                 {"pre.bmp", premultiplied, true, QImage::Format_ARGB32},
                 {"grey.bmp", grey, false, QImage::Format_BGR888},
                 {"indexed.png", indexed, false, QImage::Format_BGR888},
                 {"rgb32.bmp", rgb32, false, QImage::Format_BGR888}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(save_bitmap(c.img, dir(c.name), c.alpha, 90));
        // The source's own QImage conversion serves as the reference, so row-by-row conversion
        // must match it byte for byte.
        EXPECT_TRUE(same_picture(loaded(dir(c.name)), c.img.convertToFormat(c.expected)));
    }
    ASSERT_TRUE(save_bitmap(big, dir("big.jpg"), false, 95));
    // JPEG is lossy, so the converted big picture is checked against a PSNR floor rather than
    // exactly.
    EXPECT_GT(psnr(loaded(dir("big.jpg")), big), 35);
}

TEST(PictureFiles, JpegRoundTripStaysCloseAndFollowsQuality)
{
    Dir dir;
    const QImage img = photo_like(320, 240);
    ASSERT_TRUE(save_bitmap(img, dir("q95.jpg"), false, 95));
    ASSERT_TRUE(save_bitmap(img, dir("q100.jpg"), false, 100));
    ASSERT_TRUE(save_bitmap(img, dir("q10.jpg"), false, 10));
    // Quality outside 1..100 is clamped, not refused.
    ASSERT_TRUE(save_bitmap(img, dir("q0.jpg"), false, 0));
    const QImage q95 = loaded(dir("q95.jpg"));
    EXPECT_EQ(q95.format(), QImage::Format_BGR888);
    // The picture's fine noise in colour is lost to chroma subsampling at any quality.
    EXPECT_GT(psnr(q95, img), 36);
    EXPECT_GT(psnr(loaded(dir("q100.jpg")), img), psnr(q95, img));
    EXPECT_GT(psnr(loaded(dir("q10.jpg")), img), 25);
    // Quality 10 must at least halve the file size of quality 95.
    EXPECT_LT(QFileInfo(dir("q10.jpg")).size(), QFileInfo(dir("q95.jpg")).size() / 2);
    EXPECT_GT(psnr(loaded(dir("q0.jpg")), img), 15);

    // Alpha is ignored: the colours of an ARGB32 picture are written.
    const QImage argb = photo_like(320, 240, true);
    ASSERT_TRUE(save_bitmap(argb, dir("argb.jpg"), true, 95));
    // The result is compared with the opaque picture. This relies on photo_like giving its alpha
    // and opaque versions the same colours.
    EXPECT_GT(psnr(loaded(dir("argb.jpg")), img), 36);
}

TEST(PictureFiles, LargePicturesOnMemoryOfTheirOwnLoadAndShareLikeAnyOther)
{
    // Over 8 MB: the picture gets memory of its own, filled while a helper faults it in.
    Dir dir;
    // As BGR888, each 2001-pixel row takes 6003 bytes padded to 6004. 1500 rows make 9,006,000
    // bytes, over the 8 MB the comment names.
    const QImage img = photo_like(2001, 1500); // odd width: padded rows
    ASSERT_TRUE(save_bitmap(img, dir("big.bmp"), false, 90));
    ASSERT_TRUE(save_bitmap(img, dir("big.jpg"), false, 95));
    QImage bmp = loaded(dir("big.bmp"));
    EXPECT_TRUE(same_picture(bmp, img));
    // Equal bytesPerLine shows the picture loaded on its own memory keeps QImage's usual 4-byte
    // line padding.
    EXPECT_EQ(bmp.bytesPerLine(), img.bytesPerLine());
    // A copy written to gets its own pixels; the loaded picture stays as it was.
    QImage copy = bmp;
    // Writing through scanLine on a shared copy makes the copy detach, so the loaded picture must
    // keep its pixels.
    copy.scanLine(0)[0] = uchar(~bmp.constScanLine(0)[0]);
    EXPECT_NE(copy.constScanLine(0)[0], bmp.constScanLine(0)[0]);
    EXPECT_TRUE(same_picture(bmp, img));
    // Loading into the same bitmap again releases the previous picture's memory.
    read_bitmap(bmp, dir("big.jpg"));
    // The JPEG loaded over the BMP brings its own format and lossy pixels, checked by format and
    // PSNR.
    EXPECT_EQ(bmp.format(), QImage::Format_BGR888);
    EXPECT_GT(psnr(bmp, img), 36);
}

TEST(PictureFiles, GifKeepsUpTo256ColoursExactlyWithTheLowerLeftColourTransparent)
{
    Dir dir;
    QImage img(64, 48, QImage::Format_BGR888);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // With 64x48 = 3072 pixels, the index (x*7 + y*3) mod 256 reaches every value from 0
            // to 255. The colour is built from the index, so exactly 256 colours fit one palette.
            const int i = (x * 7 + y * 3) % 256; // all 256 colours occur
            img.setPixel(x, y, qRgb(i, 255 - i, (i * 37) % 256));
        }
    ASSERT_TRUE(save_bitmap(img, dir("exact.gif"), false, 90));
    const QImage back = loaded(dir("exact.gif"));
    ASSERT_EQ(back.format(), QImage::Format_ARGB32);
    // The colour at the lower-left pixel becomes the transparent one. Every pixel of that colour
    // must come back with alpha 0, and every other pixel opaque.
    const QRgb key = img.pixel(0, img.height() - 1);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // The mask compares red, green and blue only, leaving alpha to the next check.
            ASSERT_EQ(back.pixel(x, y) & 0xFFFFFF, img.pixel(x, y) & 0xFFFFFF) << x << "," << y;
            ASSERT_EQ(qAlpha(back.pixel(x, y)), img.pixel(x, y) == key ? 0 : 255) << x << "," << y;
        }

    // Saving what was read keeps both the colours and the transparency.
    ASSERT_TRUE(save_bitmap(back, dir("again.gif"), false, 90));
    EXPECT_TRUE(same_picture(loaded(dir("again.gif")), back));

    // A premultiplied picture's lower-left colour is matched as its rows are read.
    QImage pre(4, 3, QImage::Format_ARGB32);
    // Only (0,0) differs, so the lower-left pixel (0,2) holds the fill colour. Every fill pixel,
    // such as (3,2) and (1,1), must turn transparent even though the picture is stored
    // premultiplied.
    pre.fill(QColor(200, 100, 50, 200));
    pre.setPixel(0, 0, qRgb(1, 2, 3));
    ASSERT_TRUE(save_bitmap(pre.convertToFormat(QImage::Format_ARGB32_Premultiplied), dir("pre.gif"), false, 90));
    const QImage preBack = loaded(dir("pre.gif"));
    EXPECT_EQ(qAlpha(preBack.pixel(3, 2)), 0);
    EXPECT_EQ(qAlpha(preBack.pixel(1, 1)), 0);
    EXPECT_EQ(preBack.pixel(0, 0), qRgb(1, 2, 3));
}

TEST(PictureFiles, GifOfAPhotoIsReducedTo256ColoursFaithfully)
{
    Dir dir;
    const QImage img = photo_like(256, 192);
    ASSERT_TRUE(save_bitmap(img, dir("photo.gif"), false, 90));
    // Photo-like content needs more than 256 colours, so only closeness is checked, at above 32
    // dB.
    EXPECT_GT(psnr(loaded(dir("photo.gif")), img), 32);
}

TEST(PictureFiles, ReadsEveryKindOfPng)
{
    Dir dir;
    // Every PNG colour type is covered at its allowed bit depths, with and without interlacing and
    // tRNS transparency. The odd 19x13 size makes low-bit rows end mid-byte.
    const PngKind kinds[] = {
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},      {"grey2", PNG_COLOR_TYPE_GRAY, 2, false, false},
        {"grey4", PNG_COLOR_TYPE_GRAY, 4, false, false},      {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},    {"grey8trns", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"grey16trns", PNG_COLOR_TYPE_GRAY, 16, false, true}, {"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"greyalpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},        {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"rgb8trns", PNG_COLOR_TYPE_RGB, 8, false, true},     {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
        {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false}, {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
        {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false, false}, {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, false},
        {"palette8trns", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"interlaced-rgb8", PNG_COLOR_TYPE_RGB, 8, true, false},
        {"interlaced-palette4trns", PNG_COLOR_TYPE_PALETTE, 4, true, true},
        {"interlaced-rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
        {"interlaced-grey1", PNG_COLOR_TYPE_GRAY, 1, true, false},
    };
    for (const PngKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString path = dir(QString::fromLatin1(kind.name) + ".png");
        // write_png writes the file and returns the picture a correct reader must produce from it.
        const QImage expected = write_png(path, kind, 19, 13);
        EXPECT_TRUE(same_picture(loaded(path), expected));
    }
}

TEST(PictureFiles, ReadsEveryKindOfBmp)
{
    Dir dir;
    // Bit depths 1 to 32 are covered, with both row orders and several header sizes, at an odd
    // 21x11 size that leaves row padding.
    const BmpKind kinds[] = {
        {"bits1", 1, false, 40, false},         {"bits4", 4, false, 40, false},
        {"bits8", 8, false, 40, false},         {"bits8-topdown", 8, true, 40, false},
        {"bits8-core", 8, false, 12, false},    {"bits16-565", 16, false, 40, true},
        {"bits24", 24, false, 40, false},       {"bits24-topdown", 24, true, 40, false},
        {"bits32-no-alpha", 32, false, 40, false}, {"bits32-alpha", 32, true, 108, true},
    };
    for (const BmpKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString path = dir(QString::fromLatin1(kind.name) + ".bmp");
        const QImage expected = write_bmp(path, kind, 21, 11);
        EXPECT_TRUE(same_picture(loaded(path), expected));
    }
}

namespace {

QImage rle_expected(const std::vector<std::vector<int>> &rowsFromTop)
{
    // Rows are given from the top, while the RLE data starts at the bottom row. Index i becomes
    // colour (16i, 255-16i, i); for example, 3 gives (48, 207, 3).
    QImage img(int(rowsFromTop[0].size()), int(rowsFromTop.size()), QImage::Format_BGR888);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int i = rowsFromTop[size_t(y)][size_t(x)];
            img.setPixel(x, y, qRgb(i * 16, 255 - i * 16, i));
        }
    return img;
}

} // namespace

TEST(PictureFiles, ReadsRunLengthBmps)
{
    Dir dir;
    // Bottom row: a run, three literal indices (padded), end of line; then a delta that skips
    // the middle row; a run on the top row; end of picture.
    const QByteArray rle8("\x02\x01" "\x00\x03\x02\x03\x01\x00" "\x00\x00" "\x00\x02\x02\x01" "\x03\x04" "\x00\x01", 18);
    const QImage expected8 = rle_expected({{0, 0, 4, 4, 4}, {0, 0, 0, 0, 0}, {1, 1, 2, 3, 1}});
    // Alternating nibbles in a run, three literal nibbles, a run past the right edge, and
    // the end of the picture before its top row.
    const QByteArray rle4("\x05\x12" "\x00\x00" "\x00\x03\x34\x50" "\x04\x66" "\x00\x01", 12);
    const QImage expected4 = rle_expected({{0, 0, 0, 0, 0}, {3, 4, 5, 6, 6}, {1, 2, 1, 2, 1}});
    const struct
    {
        const char *name;
        int bits;
        QByteArray data;
        const QImage &expected;
    } cases[] = {{"rle8.bmp", 8, rle8, expected8}, {"rle4.bmp", 4, rle4, expected4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        save_bytes(dir(c.name), rle_bmp(c.bits, 5, 3, c.data));
        EXPECT_TRUE(same_picture(loaded(dir(c.name)), c.expected));
        // Cut off before the top row is reached.
        save_bytes(dir(c.name), rle_bmp(c.bits, 5, 3, c.data.left(8)));
        EXPECT_TRUE(read_error(dir(c.name)).reason().contains(QLatin1String("ends before")));
    }
}

TEST(PictureFiles, ReadsGreyAndCmykJpegsAsColour)
{
    Dir dir;
    const int w = 64, h = 48;
    std::vector<uchar> grey(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grey[size_t(y * w + x)] = uchar(x * 4);
    write_jpeg_raw(dir("grey.jpg"), grey, w, h, JCS_GRAYSCALE, 1);
    const QImage g = loaded(dir("grey.jpg"));
    ASSERT_EQ(g.format(), QImage::Format_BGR888);
    for (int x = 0; x < w; x += 9) {
        const QRgb c = g.pixel(x, h / 2);
        EXPECT_EQ(qRed(c), qGreen(c));
        EXPECT_EQ(qRed(c), qBlue(c));
        EXPECT_NEAR(qRed(c), x * 4, 3);
    }

    // Four flat blocks of stored CMYK values, which the Adobe marker marks as inverted ink.
    const uchar blocks[4][4] = {{255, 255, 255, 255}, {0, 255, 255, 255}, {255, 255, 0, 255}, {255, 255, 255, 128}};
    const QRgb colours[4] = {qRgb(255, 255, 255), qRgb(0, 255, 255), qRgb(255, 255, 0), qRgb(128, 128, 128)};
    std::vector<uchar> cmyk(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(&cmyk[size_t(y * w + x) * 4], blocks[x / 16], 4);
    write_jpeg_raw(dir("cmyk.jpg"), cmyk, w, h, JCS_CMYK, 4);
    const QImage c = loaded(dir("cmyk.jpg"));
    ASSERT_EQ(c.format(), QImage::Format_BGR888);
    for (int i = 0; i < 4; ++i) {
        // Each block is sampled at its centre column, 8 pixels in, away from edges where JPEG
        // blurs across blocks.
        const QRgb got = c.pixel(i * 16 + 8, h / 2);
        EXPECT_NEAR(qRed(got), qRed(colours[i]), 4) << i;
        EXPECT_NEAR(qGreen(got), qGreen(colours[i]), 4) << i;
        EXPECT_NEAR(qBlue(got), qBlue(colours[i]), 4) << i;
    }
}

TEST(PictureFiles, ReadsTheFirstGifFrameOnItsScreen)
{
    Dir dir;
    // The cases cover a full frame, interlacing, a frame placed on a larger screen, a transparent
    // colour, a frame overrunning its screen, and a frame with its own colour table.
    const GifKind kinds[] = {
        {"full", 20, 13, 0, 0, 20, 13, false, -1},
        {"interlaced", 20, 13, 0, 0, 20, 13, true, -1},
        {"placed-on-background", 30, 20, 5, 3, 20, 13, false, -1},
        {"placed-transparent", 30, 20, 5, 3, 20, 13, true, 4},
        {"past-the-screen", 10, 10, 5, 3, 20, 13, false, -1}, // the screen grows to hold it
        {"own-colours-on-background", 30, 20, 5, 3, 20, 13, false, -1, true},
    };
    for (const GifKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString path = dir(QString::fromLatin1(kind.name) + ".gif");
        // write_gif returns the first frame as it should look on its screen.
        const QImage expected = write_gif(path, kind);
        EXPECT_TRUE(same_picture(loaded(path), expected));
    }
}

TEST(PictureFiles, DamagedFilesRaiseFileErrorAndLeaveTheBitmap)
{
    Dir dir;
    const QImage img = photo_like(64, 48, true);
    // Damaged files are built from the bytes of a good save, so each format gets the same five
    // kinds of damage.
    for (const char *ext : {".png", ".jpg", ".gif", ".bmp"}) {
        const QString good = dir(QStringLiteral("good") + ext);
        ASSERT_TRUE(save_bitmap(img, good, true, 90));
        const QByteArray bytes = load_bytes(good);
        const struct
        {
            const char *name;
            QByteArray content;
            bool truncated;
        } cases[] = {
            {"empty", QByteArray(), false},
            {"half", bytes.left(bytes.size() / 2), true},
            {"header-only", bytes.left(30), false},
            {"garbage", QByteArray(500, '\x5A'), false},
            {"signature-then-garbage", bytes.left(8) + QByteArray(400, '\xEE'), false},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(ext) + " " + c.name);
            const QString path = dir(QString::fromLatin1(c.name) + ext);
            save_bytes(path, c.content);
            const FileError e = read_error(path);
            EXPECT_EQ(e.fileName(), path);
            EXPECT_FALSE(e.reason().isEmpty());
            // Only the cut-in-half file is sure to reach the end of its data while reading, so
            // only it must name that cause.
            if (c.truncated) {
                EXPECT_TRUE(e.reason().contains(QLatin1String("ends before"))) << e.reason().toStdString();
            }
        }
    }
}

TEST(PictureFiles, PngNamedJpgIsRefusedNamingWhatItHolds)
{
    Dir dir;
    ASSERT_TRUE(save_bitmap(photo_like(8, 8), dir("real.png"), false, 90));
    QFile::copy(dir("real.png"), dir("fake.jpg"));
    const FileError e = read_error(dir("fake.jpg"));
    // The content is identified from its bytes, so the reason must name PNG even though the
    // extension says JPEG.
    EXPECT_TRUE(e.reason().contains(QLatin1String("PNG"))) << e.reason().toStdString();
}

namespace {

void put_le_at(QByteArray &b, int at, quint32 v, int bytes)
{
    // Writes the lowest byte first. For example, 65535 over 2 bytes becomes FF FF.
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char(v >> (8 * i));
}

} // namespace

TEST(PictureFiles, EnormousDeclaredSizesAreRefusedBeforeAllocating)
{
    Dir dir;
    const QImage img = photo_like(16, 16);
    for (const char *ext : {".png", ".jpg", ".gif", ".bmp"})
        ASSERT_TRUE(save_bitmap(img, dir(QStringLiteral("small") + ext), false, 90));

    QByteArray png = load_bytes(dir("small.png"));
    // Width and height sit at bytes 16 and 20: 8 signature bytes, 4 length and 4 "IHDR" come
    // first.
    put_be(png, 16, 100000, 4); // IHDR width and height
    put_be(png, 20, 100000, 4);
    // The CRC covers the chunk type and its 13 data bytes, which is 17 bytes from offset 12,
    // written at 29. Without it the file would be refused for its checksum, not its size.
    put_be(png, 29, crc32_of(png.mid(12, 17)), 4);
    // One very long side: refused before the library sets up rows that long.
    QByteArray widePng = load_bytes(dir("small.png"));
    put_be(widePng, 16, 0x7FFFFFFF, 4);
    put_be(widePng, 20, 1, 4);
    put_be(widePng, 29, crc32_of(widePng.mid(12, 17)), 4);
    QByteArray jpg = load_bytes(dir("small.jpg"));
    // The SOF0 segment has the marker (2 bytes), length (2) and precision (1), then height at +5
    // and width at +7.
    const int sof = jpg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    put_be(jpg, sof + 5, 65500, 2);
    put_be(jpg, sof + 7, 65500, 2);
    QByteArray gif = load_bytes(dir("small.gif"));
    // GIF keeps the screen width and height little-endian right after its 6-byte signature.
    put_le_at(gif, 6, 65535, 2);
    put_le_at(gif, 8, 65535, 2);
    QByteArray bmp = load_bytes(dir("small.bmp"));
    // BMP width and height follow the 14-byte file header and the 4-byte header size, at 18 and
    // 22.
    put_le_at(bmp, 18, 0x7FFFFFFF, 4);
    put_le_at(bmp, 22, 0x7FFFFFFF, 4);

    expect_refused(dir,
                   {{"huge.png", png}, {"wide.png", widePng}, {"huge.jpg", jpg}, {"huge.gif", gif}, {"huge.bmp", bmp}},
                   "too large");
}

TEST(PictureFiles, JpegWhoseScanEndsBeforeThePictureIsRefused)
{
    // A scan cut short and closed with an end marker is no more a whole picture than a file
    // cut short; finishing it in grey would let a few hundred bytes stand for a picture of
    // any size.
    Dir dir;
    ASSERT_TRUE(save_bitmap(photo_like(64, 48), dir("whole.jpg"), false, 90));
    const QByteArray whole = load_bytes(dir("whole.jpg"));
    const int sos = whole.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(sos, 0);
    // The SOS length counts its own two bytes, so this offset is where the compressed scan data
    // begins.
    const int scan = sos + 2 + (uchar(whole[sos + 2]) << 8 | uchar(whole[sos + 3]));
    const QByteArray end("\xFF\xD9", 2);
    QByteArray huge = whole.left(scan) + end; // no scan data at all, and a size of 4000 x 4000
    const int sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    put_be(huge, sof + 5, 4000, 2);
    put_be(huge, sof + 7, 4000, 2);
    // One file keeps half the scan data and the other keeps none. Each is closed with an end
    // marker, and both must be refused.
    expect_refused(dir, {{"half-scan.jpg", whole.left(scan + (whole.size() - scan) / 2) + end}, {"no-scan.jpg", huge}},
                   "premature end");
}

TEST(PictureFiles, SizesTheFormatCannotHoldAreRefusedBeforeWriting)
{
    Dir dir;
    // JPEG takes up to 65500 pixels per side and GIF up to 65535, so these widths are one past
    // each bound. The pixels stay unfilled because nothing is written.
    const QImage wideJpeg(65501, 2, QImage::Format_BGR888), wideGif(65536, 1, QImage::Format_BGR888);
    for (const auto &[name, img] : {std::pair{"old.jpg", wideJpeg}, std::pair{"old.gif", wideGif}}) {
        SCOPED_TRACE(name);
        save_bytes(dir(name), "the old file");
        EXPECT_THROW(save_bitmap(img, dir(name), false, 90), FileError);
        EXPECT_EQ(load_bytes(dir(name)), QByteArray("the old file"));
    }
    // Only the two old files remain, so the refused saves left no temporary file.
    EXPECT_EQ(QDir(dir.tmp.path()).entryList(QDir::Files).size(), 2);

    QImage edge(65500, 1, QImage::Format_BGR888);
    edge.fill(Qt::darkGreen);
    ASSERT_TRUE(save_bitmap(edge, dir("edge.jpg"), false, 90));
    EXPECT_EQ(loaded(dir("edge.jpg")).width(), 65500);

    // PNG has no such bound: a side of over a million pixels is written and read back.
    for (const QSize size : {QSize(1200000, 1), QSize(1, 1200000)}) {
        SCOPED_TRACE(size.width());
        QImage strip(size, QImage::Format_BGR888);
        strip.fill(Qt::darkGreen);
        ASSERT_TRUE(save_bitmap(strip, dir("strip.png"), false, 90));
        EXPECT_EQ(loaded(dir("strip.png")).size(), size);
    }
}

TEST(PictureFiles, SavingReplacesAFileWholeOrNotAtAll)
{
    Dir dir;
    const QImage img = photo_like(30, 20);
    save_bytes(dir("pic.png"), "old");
    ASSERT_TRUE(save_bitmap(img, dir("pic.png"), false, 90));
    EXPECT_TRUE(same_picture(loaded(dir("pic.png")), img));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pic.png"});

    // A folder that does not exist: FileError, nothing created.
    try {
        save_bitmap(img, dir("no/such/folder/pic.bmp"), false, 90);
        ADD_FAILURE() << "no FileError";
    } catch (const FileError &e) {
        EXPECT_EQ(e.fileName(), dir("no/such/folder/pic.bmp"));
    }
    // A null picture is refused with FileError before any file is made.
    EXPECT_THROW(save_bitmap(QImage(), dir("null.png"), false, 90), FileError);
    EXPECT_FALSE(QFile::exists(dir("null.png")));
}

TEST(PictureFiles, AWriteThatFailsHalfwayKeepsTheOldFile)
{
    // Files may grow to 64 KB only, so writing a large picture fails part of the way.
    Dir dir;
    const QImage img = photo_like(800, 600); // over 128 KB in every format
    for (const char *name : {"old.png", "old.jpg", "old.gif", "old.bmp"})
        save_bytes(dir(name), "the old file");
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // A 64 KB limit lies below the 128 KB the comment gives for every format, so each save fails
    // partway through.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const char *name : {"old.png", "old.jpg", "old.gif", "old.bmp"}) {
        SCOPED_TRACE(name);
        try {
            save_bitmap(img, dir(name), false, 100);
            ADD_FAILURE() << "no FileError";
        } catch (const FileError &e) {
            EXPECT_EQ(e.fileName(), dir(name));
        }
        EXPECT_EQ(load_bytes(dir(name)), QByteArray("the old file"));
    }
    // The saved limit and signal handler are put back before the folder is checked, so later files
    // and tests are not limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(QDir(dir.tmp.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"old.bmp", "old.gif", "old.jpg", "old.png"}));
}

TEST(PictureFiles, AFailedWriteOfASmallPictureIsSeen)
{
    // A small file is held in the write buffer to the end, so its failure comes only when
    // the file is put in place.
    Dir dir;
    const QImage img = photo_like(40, 30);
    for (const char *name : {"old.png", "old.jpg", "old.gif", "old.bmp"})
        save_bytes(dir(name), "the old file");
    FileSizeLimit limit(64);
    ASSERT_TRUE(limit.ok());
    for (const char *name : {"old.png", "old.jpg", "old.gif", "old.bmp"}) {
        SCOPED_TRACE(name);
        // Each save must throw, and the old file must still hold exactly its old bytes.
        EXPECT_THROW(save_bitmap(img, dir(name), false, 90), FileError);
        EXPECT_EQ(load_bytes(dir(name)), QByteArray("the old file"));
    }
}
