/*
 * Tests turning a source picture into a cell face, along with the helpers around that step.
 * renderCell is checked against fixed pixel expectations and against a step-by-step chain of
 * bitmapRotate, bitmapCrop and the three fitting functions. Other tests cover fixCropSize, the
 * refusal of too-small targets, loading by file extension, border-mask decoding and the border
 * overlay. The helpers in the unnamed namespace build inputs: settingsFor fills RenderSettings
 * over a fixed background, monoBmp writes BMP bytes by hand, and maskOf packs a BorderMask from a
 * predicate. Loading failures arrive as FileError or WrongFileType exceptions, whose reason text
 * follows the language given to setReasonLanguage.
 */
#include "borders.h"
#include "cell_render.h"
#include "test_support.h"

#include "bitmap.h"
#include "picture_files.h"
#include "toolkit_reasons.h"

#include <QFile>

#include <functional>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quellin;
using quellin_test::named;
using quellin_test::namedPixels;
using quellin_test::px;

namespace {

constexpr quint32 kBackground = 0x0000FF; // red, red in the low byte
constexpr quint32 kBackgroundPx = 0xFF0000; // as px reads it

// cropLeft and cropTop keep whatever RenderSettings starts them at; tests that need a crop offset
// set those fields afterwards. The angle defaults to 0 and the cell to 200 x 200.
RenderSettings settingsFor(QSize crop, int mode, int angle = 0, QSize cell = QSize(200, 200))
{
    RenderSettings s;
    s.angle = angle;
    s.cropWidth = crop.width();
    s.cropHeight = crop.height();
    s.width = cell.width();
    s.height = cell.height();
    s.insertion = mode;
    s.background = kBackground;
    return s;
}

// A 1-bit Windows bitmap as written by other programs: rows bottom-up (or top-down), padded
// to four bytes, with the palette given (the bits must be read as stored whatever it says).
QByteArray monoBmp(int w, int h, const std::function<bool(int, int)> &bit, bool topDown, quint32 palette0,
                   quint32 palette1, int bits = 1)
{
    // Each row holds w * bits bits, rounded up to whole 32-bit words. For w = 133 and one bit,
    // (133 + 31) / 32 = 5 words, which is 20 bytes a row.
    const int stride = (w * bits + 31) / 32 * 4;
    // Pixel data starts after the 14-byte file header, the 40-byte info header and a palette of
    // two 4-byte entries.
    const int offset = 14 + 40 + 8;
    QByteArray b(offset + stride * h, '\0');
    // Writes v little-endian into the n bytes starting at offset at, which is the byte order BMP
    // header fields use.
    auto put = [&](int at, quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + i] = char(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // The file size and the pixel data offset. A copy cut short with left(n) keeps these values,
    // so its header then promises more bytes than the file holds.
    put(2, b.size(), 4);
    put(10, offset, 4);
    put(14, 40, 4);
    put(18, w, 4);
    // A negative height marks top-down row order in a BMP.
    put(22, topDown ? quint32(-h) : quint32(h), 4);
    put(26, 1, 2);
    // The header takes its bits per pixel from the argument, but the pixel loop below always packs
    // one bit per pixel. With bits = 4 the result is only a file whose header the reader must
    // refuse.
    put(28, bits, 2);
    // Two palette colours are declared, matching the two entries written at offsets 54 and 58.
    put(46, 2, 4);
    put(54, palette0, 4);
    put(58, palette1, 4);
    for (int y = 0; y < h; ++y) {
        // A bottom-up file stores picture row y at file row h - 1 - y, so the same predicate
        // yields the same picture in either order.
        char *row = b.data() + offset + (topDown ? y : h - 1 - y) * stride;
        // The leftmost pixel of each group of eight goes in the most significant bit of its byte.
        for (int x = 0; x < w; ++x)
            if (bit(x, y))
                row[x >> 3] = char(uchar(row[x >> 3]) | (0x80 >> (x & 7)));
    }
    return b;
}

// An ASSERT_* failure here returns from this helper only, not from the calling test, so the caller
// carries on after a failed write.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Packs the predicate into rows of rowBytes() bytes each, leftmost pixel in the high bit, which is
// the layout getBits unpacks.
BorderMask maskOf(int w, int h, const std::function<bool(int, int)> &bit)
{
    BorderMask m;
    m.width = w;
    m.height = h;
    m.bits = QByteArray(m.rowBytes() * h, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (bit(x, y))
                m.bits[y * m.rowBytes() + (x >> 3)] = char(uchar(m.bits[y * m.rowBytes() + (x >> 3)]) | (0x80 >> (x & 7)));
    return m;
}

} // namespace

TEST(CellRender, LandscapeSourceIntoASquareCellInTheThreeModes)
{
    const QImage src = namedPixels(400, 300);
    QImage face;

    // inside: the centred 300 x 300 square covers the cell.
    ASSERT_TRUE(renderCell(src, settingsFor({400, 300}, 0), 0, 0, face));
    EXPECT_EQ(face.size(), QSize(200, 200));
    // The 300 x 300 square starts at x = (400 - 300) / 2 = 50. So cell (0, 0) shows source (50, 0)
    // and cell (199, 199) shows source (349, 299).
    EXPECT_EQ(px(face, 0, 0), named(50, 0));
    EXPECT_EQ(px(face, 199, 199), named(349, 299));
    // Cell coordinates scale by 299 / 199. In integer division 299 * 100 / 199 = 150, so cell
    // (100, 100) shows source (200, 150).
    EXPECT_EQ(px(face, 100, 100), named(50 + 299 * 100 / 199, 299 * 100 / 199));

    // outside: the whole picture, rows 0 .. 24 and 175 .. 199 in the background colour.
    ASSERT_TRUE(renderCell(src, settingsFor({400, 300}, 1), 0, 0, face));
    // The 400-wide picture scales by a half, so its 300 rows become 150 cell rows. They are
    // centred with (200 - 150) / 2 = 25 rows of background above and below.
    for (int y : {0, 24, 175, 199})
        for (int x : {0, 100, 199})
            EXPECT_EQ(px(face, x, y), kBackgroundPx) << x << "," << y;
    EXPECT_EQ(px(face, 0, 25), named(0, 0));
    // The last picture row in the cell, row 174, shows source row 298 rather than 299.
    EXPECT_EQ(px(face, 199, 174), named(399, 298));

    // stretch: squeezed whole, corners on corners.
    ASSERT_TRUE(renderCell(src, settingsFor({400, 300}, 2), 0, 0, face));
    EXPECT_EQ(px(face, 0, 0), named(0, 0));
    EXPECT_EQ(px(face, 199, 199), named(399, 299));
    // Each axis scales on its own: 100 * 399 / 199 = 200 and 100 * 299 / 199 = 150.
    EXPECT_EQ(px(face, 100, 100), named(200, 150));

    // The stand-alone insertion functions give the same pictures.
    QImage dst(200, 200, QImage::Format_BGR888);
    for (int mode = 0; mode < 3; ++mode) {
        ASSERT_TRUE(renderCell(src, settingsFor({400, 300}, mode), 0, 0, face));
        // Mode 0 uses bitmapPutOutside, mode 1 bitmapPutInside and mode 2 bitmapStretch, the same
        // mapping the chain test below uses.
        ASSERT_TRUE(mode == 0 ? bitmapPutOutside(src, dst)
                    : mode == 1 ? bitmapPutInside(src, dst, kBackground)
                                : bitmapStretch(src, dst));
        EXPECT_EQ(dst, face) << mode;
    }
}

TEST(CellRender, TurningCroppingAndShiftingMatchTheStepByStepChain)
{
    // The chain reads the turned picture's pixels straight from the source; it must equal
    // turning first, then cropping with the background, then fitting.
    const QImage src = namedPixels(300, 170);
    // The fields are the turn angle, insertion mode, crop left and top, crop width and height, the
    // shift passed to renderCell, and the cell size. The cases cover every angle and mode, square
    // and non-square cells, and negative shifts. Some crops start left of the picture (-30);
    // others run past its right and bottom edges, for example 250 + 10 + 120 > 300.
    struct Case {
        int angle, mode, left, top, cw, ch, dx, dy;
        QSize cell;
    } cases[] = {
        {0, 0, 0, 0, 300, 170, 0, 0, {200, 200}},     {90, 0, 0, 0, 170, 300, 0, 0, {200, 200}},
        {180, 1, 20, 10, 250, 120, 7, -5, {120, 90}}, {270, 2, 0, 0, 170, 300, 0, 0, {60, 200}},
        {90, 1, -30, 40, 200, 200, 10, 0, {200, 150}}, {270, 0, 100, 200, 150, 150, -3, 25, {64, 64}},
        {0, 2, 250, 100, 120, 120, 10, 10, {50, 50}},
    };
    for (const Case &c : cases) {
        RenderSettings s = settingsFor({c.cw, c.ch}, c.mode, c.angle, c.cell);
        s.cropLeft = c.left;
        s.cropTop = c.top;
        QImage face;
        ASSERT_TRUE(renderCell(src, s, c.dx, c.dy, face));

        // The fitting functions take their target size from the image passed in, so expected is
        // allocated at the cell size beforehand.
        QImage turned, crop, expected(c.cell, QImage::Format_BGR888);
        bitmapRotate(src, turned, c.angle);
        // The shift adds to the crop position, so the reference crop starts at (left + dx, top +
        // dy).
        bitmapCrop(turned, crop, c.left + c.dx, c.top + c.dy, c.cw, c.ch, kBackground);
        if (c.mode == 0)
            bitmapPutOutside(crop, expected);
        else if (c.mode == 1)
            bitmapPutInside(crop, expected, kBackground);
        else
            bitmapStretch(crop, expected);
        EXPECT_EQ(face, expected) << "angle " << c.angle << " mode " << c.mode << " left " << c.left;
    }
}

TEST(CellRender, AShiftMovesTheCropWindowAndTheFaceTheOtherWay)
{
    const QImage src = namedPixels(200, 200);
    QImage plain, shifted;
    ASSERT_TRUE(renderCell(src, settingsFor({200, 200}, 2), 0, 0, plain));
    // Stretching a 200 x 200 crop into a 200 x 200 cell maps pixel to pixel. A shift of 10
    // therefore starts the crop window at source x = 10, and face pixel x shows source x + 10.
    ASSERT_TRUE(renderCell(src, settingsFor({200, 200}, 2), 10, 0, shifted));
    EXPECT_EQ(px(plain, 50, 30), named(50, 30));
    EXPECT_EQ(px(shifted, 40, 30), named(50, 30)); // the same spot now 10 pixels further left
    EXPECT_EQ(px(shifted, 189, 30), named(199, 30));
    // Face column 190 reads source column 200, one column past the last.
    EXPECT_EQ(px(shifted, 190, 30), kBackgroundPx); // past the source's right edge
}

TEST(CellRender, CropSizeComesFromTheFirstTurnedPicture)
{
    // Starting from a 0 x 0 crop, fixCropSize takes the size of the picture after turning it by
    // the angle. So 400 x 300 turned 90 degrees gives 300 x 400, and the call returns true.
    RenderSettings s = settingsFor({0, 0}, 2, 90);
    EXPECT_TRUE(fixCropSize(s, QSize(400, 300)));
    EXPECT_EQ(QSize(s.cropWidth, s.cropHeight), QSize(300, 400));
    EXPECT_FALSE(fixCropSize(s, QSize(800, 800))); // set: later pictures are cut to it
    EXPECT_EQ(QSize(s.cropWidth, s.cropHeight), QSize(300, 400));

    // A smaller picture under that crop is filled with the background.
    QImage face;
    s.angle = 0;
    // Stretching the 300 x 400 crop into 200 x 200 puts crop corner (299, 399) at cell (199, 199),
    // which lies outside the 150 x 200 picture.
    ASSERT_TRUE(renderCell(namedPixels(150, 200), s, 0, 0, face));
    EXPECT_EQ(px(face, 0, 0), named(0, 0));
    EXPECT_EQ(px(face, 199, 199), kBackgroundPx);
}

TEST(CellRender, TargetsBelowTwoByTwoAreRefused)
{
    const QImage src = namedPixels(40, 30);
    QImage face(7, 7, QImage::Format_BGR888);
    face.fill(Qt::green);
    const QImage before = face;
    // A cell of 1 x 200 or 200 x 0 is refused before face is written, so face keeps its 7 x 7
    // green fill.
    EXPECT_FALSE(renderCell(src, settingsFor({40, 30}, 0, 0, {1, 200}), 0, 0, face));
    EXPECT_FALSE(renderCell(src, settingsFor({40, 30}, 0, 0, {200, 0}), 0, 0, face));
    EXPECT_EQ(face, before);
    // Each fitting function and bitmapSetBorder refuses a target under 2 pixels in either
    // direction, including an empty one.
    for (QSize size : {QSize(1, 5), QSize(5, 1), QSize(0, 0)}) {
        QImage dst(size, QImage::Format_BGR888);
        EXPECT_FALSE(bitmapPutOutside(src, dst));
        EXPECT_FALSE(bitmapPutInside(src, dst, 0));
        EXPECT_FALSE(bitmapStretch(src, dst));
        EXPECT_FALSE(bitmapSetBorder(dst, QImage(2, 2, QImage::Format_BGR888), maskOf(2, 2, [](int, int) { return false; })));
    }
    QImage dst(20, 20, QImage::Format_BGR888);
    // A null source is refused as well.
    EXPECT_FALSE(bitmapStretch(QImage(), dst));
    EXPECT_FALSE(bitmapPutInside(QImage(), dst, 0));
    // A source far wider than the cell still maps inside it.
    ASSERT_TRUE(renderCell(namedPixels(4000, 1), settingsFor({4000, 1}, 0, 0, {50, 600}), 0, 0, face));
    // This is the mirror case: a 1 x 4000 source in mode 1 with a wide cell. Both calls only check
    // for success.
    ASSERT_TRUE(renderCell(namedPixels(1, 4000), settingsFor({1, 4000}, 1, 0, {600, 50}), 0, 0, face));
}

TEST(CellRender, LoadingPicksTheReaderByExtension)
{
    QTemporaryDir dir;
    const QImage src = namedPixels(64, 48);
    // The upper-case a.PNG shows that the extension match ignores case.
    ASSERT_TRUE(save_bitmap(src, dir.filePath("a.PNG"), false, 90));
    ASSERT_TRUE(save_bitmap(src, dir.filePath("b.jpeg"), false, 95));
    ASSERT_TRUE(save_bitmap(src, dir.filePath("c.gif"), false, 90));
    // PNG keeps every pixel, so the loaded picture equals the source once converted. JPEG is
    // lossy, so only its size is compared.
    EXPECT_EQ(loadCellPicture(dir.filePath("a.PNG")).convertToFormat(QImage::Format_BGR888), src);
    EXPECT_EQ(loadCellPicture(dir.filePath("b.jpeg")).size(), QSize(64, 48));
    EXPECT_THROW(loadCellPicture(dir.filePath("c.gif")), WrongFileType); // not a grid picture
    // d.txt does not exist, yet it is refused as WrongFileType rather than FileError, so the
    // extension is judged before any read of the file.
    EXPECT_THROW(loadCellPicture(dir.filePath("d.txt")), WrongFileType);
    EXPECT_THROW(loadCellPicture(dir.filePath("missing.jpg")), FileError);
    writeFile(dir.filePath("broken.jpg"), "not a picture");
    // The WrongFileType handler comes first, so that type fails the test however the two exception
    // types are related. Only a plain FileError passes.
    try {
        loadCellPicture(dir.filePath("broken.jpg"));
        FAIL() << "a broken file must raise";
    } catch (const WrongFileType &) {
        FAIL() << "a broken JPEG is no wrong type";
    } catch (const FileError &) {
    }
}

TEST(BorderMask, RowsUnpackMostSignificantBitFirst)
{
    // 133 pixels: 16 whole bytes and 5 pixels of a 17th; a guard byte after them stays.
    uchar packed[17];
    // Each packed byte differs from its neighbours, so a shifted or reversed bit order shows up.
    for (int i = 0; i < 17; ++i)
        packed[i] = uchar(0xA5 ^ i);
    uchar out[134];
    // out[133] is a guard byte one past the 133 bytes getBits may write, and it must still hold 77
    // afterwards.
    out[133] = 77;
    getBits(packed, out, 133);
    // Pixel i comes from bit 7 - i % 8 of byte i / 8. It unpacks to 128 when the bit is set and to
    // 0 when it is clear.
    for (int i = 0; i < 133; ++i)
        ASSERT_EQ(out[i], ((packed[i / 8] >> (7 - i % 8)) & 1) ? 128 : 0) << i;
    EXPECT_EQ(out[133], 77);
}

TEST(BorderMask, ReadAsStoredWhateverThePaletteSays)
{
    QTemporaryDir dir;
    // The pattern varies along both x and y, so a flipped row order or bit order would not
    // reproduce it.
    auto bit = [](int x, int y) { return (x * 7 + y * 3) % 5 < 2; };
    // White as index 0 and black as index 1: the bits still count as stored.
    for (bool topDown : {false, true}) {
        const QString path = dir.filePath(topDown ? "top.bmp" : "bottom.bmp");
        writeFile(path, monoBmp(133, 4, bit, topDown, 0xFFFFFF, 0x000000));
        // Rows come back top row first, whichever order the file stores them in.
        const BorderMask m = readBorderMask(path);
        ASSERT_EQ(m.width, 133);
        ASSERT_EQ(m.height, 4);
        uchar out[133];
        for (int y = 0; y < 4; ++y) {
            // At 133 pixels, each row takes 17 bytes of bits, and the last byte is only partly
            // used.
            getBits(m.row(y), out, 133);
            for (int x = 0; x < 133; ++x)
                ASSERT_EQ(out[x] != 0, bit(x, y)) << x << "," << y << (topDown ? " top-down" : "");
        }
    }
    writeFile(dir.filePath("four.bmp"), monoBmp(16, 4, bit, false, 0, 0xFFFFFF, 4));
    // A 4-bit file is refused even though the rest of its header is well formed.
    EXPECT_THROW(readBorderMask(dir.filePath("four.bmp")), FileError);
    // The 133 x 40 file needs 62 + 20 * 40 = 862 bytes, so cutting it to 200 bytes ends it early
    // in the pixel rows.
    writeFile(dir.filePath("cut.bmp"), monoBmp(133, 40, bit, false, 0, 0xFFFFFF).left(200));
    EXPECT_THROW(readBorderMask(dir.filePath("cut.bmp")), FileError);
    EXPECT_THROW(readBorderMask(dir.filePath("missing.bmp")), FileError);
}

TEST(BorderMask, DamagedFilesAreRefusedWithoutReadingPastTheirEnd)
{
    // 21 pixels need (21 + 31) / 32 = 1 word, or 4 bytes a row, so the whole file is 62 + 4 * 5 =
    // 82 bytes.
    const QByteArray good = monoBmp(21, 5, [](int x, int y) { return (x + y) % 3 == 0; }, false, 0, 0xFFFFFF);
    const BorderMask whole = decodeBorderMask(good, "m.bmp");
    // Every cut-off and every header byte set to 0x00 or 0xFF either reads as a mask that
    // fits its size or is refused; under AddressSanitizer no byte past the data is read.
    for (qsizetype n = 0; n < good.size(); ++n) {
        // Every prefix, from the empty one up to one byte short, must be refused.
        EXPECT_THROW(decodeBorderMask(good.left(n), "m.bmp"), FileError) << n;
    }
    // Bytes 0 to 61 are the two headers and the palette. Each is set in turn to 0x00, 0xFF and
    // 0x80.
    for (int at = 0; at < 62; ++at)
        for (char v : {char(0), char(0xFF), char(0x80)}) {
            QByteArray bad = good;
            bad[at] = v;
            try {
                const BorderMask m = decodeBorderMask(bad, "m.bmp");
                // An accepted mask must hold exactly rowBytes() * height bytes, so reading any row
                // through it stays inside its data.
                EXPECT_EQ(m.bits.size(), qsizetype(m.rowBytes()) * m.height) << at;
            } catch (const FileError &) {
            }
        }
    // The undamaged file decodes at its full width.
    EXPECT_EQ(whole.width, 21);
}

TEST(BorderMask, ReasonsComeInTheProgramsLanguage)
{
    QTemporaryDir dir;
    auto bit = [](int x, int y) { return (x + y) % 2 == 0; };
    writeFile(dir.filePath("four.bmp"), monoBmp(16, 4, bit, false, 0, 0xFFFFFF, 4));
    writeFile(dir.filePath("cut.bmp"), monoBmp(133, 40, bit, false, 0, 0xFFFFFF).left(200));
    writeFile(dir.filePath("text.bmp"), "plain text, no bitmap");
    ASSERT_TRUE(save_bitmap(namedPixels(40, 30), dir.filePath("face.png"), false, 90));
    // Returns the reason of a FileError, or a fixed text when nothing was thrown, so a missing
    // failure shows as a mismatch. Exceptions of any other type leave the lambda and fail the
    // test.
    auto reason = [&](const std::function<void()> &run) {
        try {
            run();
        } catch (const FileError &e) {
            return e.reason();
        }
        return QStringLiteral("no failure");
    };
    // A 1 x 200 cell, which renderCellFile refuses with a FileError.
    RenderSettings tiny = settingsFor({40, 30}, 0, 0, {1, 200});
    // Each case pairs a failing call with the reason expected in English and in Russian.
    const struct {
        std::function<void()> run;
        const char *english;
        const char *russian;
    } cases[] = {
        {[&] { readBorderMask(dir.filePath("four.bmp")); },
         "a border mask must be an uncompressed bitmap of 1 bit a pixel",
         "маска рамки должна быть несжатым файлом BMP с 1 битом на пиксель"},
        {[&] { readBorderMask(dir.filePath("cut.bmp")); }, "the file ends before the picture is complete",
         "файл обрывается, не дойдя до конца изображения"},
        {[&] { readBorderMask(dir.filePath("text.bmp")); }, "the file is not a BMP picture",
         "файл не является изображением BMP"},
        {[&] { readBorderMask(dir.filePath("missing.bmp")); }, "the file cannot be opened: No such file or directory",
         "файл не открывается: нет такого файла или папки"},
        {[&] { renderCellFile(dir.filePath("face.png"), tiny, 0, 0); }, "a cell picture must be at least 2 x 2 pixels",
         "изображение ячейки должно быть не меньше 2 x 2 пикселей"},
    };
    // Both languages run over the same cases, and English is the language set last.
    for (Language language : {Language::Russian, Language::English}) {
        setReasonLanguage(language);
        for (const auto &c : cases)
            EXPECT_EQ(reason(c.run), QString::fromUtf8(language == Language::Russian ? c.russian : c.english));
    }
}

TEST(BorderOverlay, PortraitCellsTakeTheBorderAsItIsLandscapeOnesTurned)
{
    // The border picture is portrait, 200 x 300, the same size as the mask.
    const QImage border = namedPixels(200, 300);
    // Clear (drawn) everywhere but a window in the middle.
    const BorderMask mask = maskOf(200, 300, [](int x, int y) { return x >= 50 && x < 150 && y >= 50 && y < 250; });

    // Where a mask bit is set the cell's own pixel stays; where it is clear the border pixel
    // replaces it. Outside the window the portrait cell therefore shows the border pixel for
    // pixel.
    QImage portrait(200, 300, QImage::Format_BGR888);
    portrait.fill(Qt::black);
    ASSERT_TRUE(bitmapSetBorder(portrait, border, mask));
    EXPECT_EQ(px(portrait, 10, 20), named(10, 20));
    EXPECT_EQ(px(portrait, 199, 299), named(199, 299));
    EXPECT_EQ(px(portrait, 100, 150), 0u); // the window shows the cell

    // The landscape cell has the portrait size with width and height swapped.
    QImage landscape(300, 200, QImage::Format_BGR888);
    landscape.fill(Qt::black);
    ASSERT_TRUE(bitmapSetBorder(landscape, border, mask));
    // Cell (x, y) takes border row x, column y: turned on its diagonal.
    EXPECT_EQ(px(landscape, 20, 10), named(10, 20));
    EXPECT_EQ(px(landscape, 299, 199), named(199, 299));
    // Cell (290, 5) reads border and mask at (5, 290), which is outside the window, so it shows
    // the border.
    EXPECT_EQ(px(landscape, 290, 5), named(5, 290));
    // Cell (150, 100) reads mask position (100, 150), which is inside the window, so the black
    // cell shows through.
    EXPECT_EQ(px(landscape, 150, 100), 0u);

    // A mask of another size than its picture is refused and changes nothing.
    QImage cell(200, 300, QImage::Format_BGR888);
    cell.fill(Qt::black);
    const QImage before = cell;
    // A 133 x 200 mask matches neither the 200 x 300 cell nor its turned size of 300 x 200.
    EXPECT_FALSE(bitmapSetBorder(cell, border, maskOf(133, 200, [](int, int) { return false; })));
    EXPECT_EQ(cell, before);
}

TEST(BorderOverlay, TheInstalledBordersLoadWithMatchingMasks)
{
    // Each border found next to the test binary must be a 200 x 300 picture in BGR888 with a mask
    // of the same size.
    const auto borders = loadBorders(quellin_test::binFolder() + QStringLiteral("/borders"));
    for (const Border &b : borders) {
        EXPECT_EQ(b.picture.size(), QSize(200, 300));
        EXPECT_EQ(b.picture.format(), QImage::Format_BGR888);
        ASSERT_EQ(QSize(b.mask.width, b.mask.height), QSize(200, 300));
        // The corner is border, the centre shows the picture.
        uchar row[200];
        // A clear bit (0) marks border and a set bit (128) marks where the cell shows.
        getBits(b.mask.row(0), row, 200);
        EXPECT_EQ(row[0], 0);
        getBits(b.mask.row(150), row, 200);
        EXPECT_EQ(row[100], 128);
    }

    QTemporaryDir dir;
    // Copies each numbered pair, a .jpg picture and a .bmp mask, into the temporary folder so
    // single files can be damaged there.
    for (int k = 1; k <= kBorderCount; ++k) {
        QFile::copy(quellin_test::binFolder() + QStringLiteral("/borders/%1.jpg").arg(k), dir.filePath(QStringLiteral("%1.jpg").arg(k)));
        QFile::copy(quellin_test::binFolder() + QStringLiteral("/borders/%1.bmp").arg(k), dir.filePath(QStringLiteral("%1.bmp").arg(k)));
    }
    QFile::remove(dir.filePath("4.bmp"));
    // Border 4 gets a 133 x 200 mask, and the FileError must name that file.
    writeFile(dir.filePath("4.bmp"), monoBmp(133, 200, [](int, int) { return true; }, false, 0, 0xFFFFFF));
    try {
        loadBorders(dir.path());
        FAIL() << "a mask of the wrong size must be refused";
    } catch (const FileError &e) {
        EXPECT_TRUE(e.fileName().endsWith("/4.bmp"));
    }
    QFile::remove(dir.filePath("7.jpg"));
    EXPECT_THROW(loadBorders(dir.path()), FileError);
}
