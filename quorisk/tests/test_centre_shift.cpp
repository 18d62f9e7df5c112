// The cyclic shift, the click and zoom arithmetic and the re-centred picture's files.
#include "centre_shift.h"
#include "memory_budget.h"
#include "picture_files.h"
#include "picture_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <sys/stat.h>

using namespace quorisk;

namespace {

// Pixel (x, y) of source shown at ((x + sx) mod W, (y + sy) mod H), one pixel at a time.
QImage shiftedByPixel(const QImage &source, int sx, int sy)
{
    QImage out(source.size(), source.format());
    const int w = source.width(), h = source.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(out.scanLine(((y + sy) % h + h) % h) + (((x + sx) % w + w) % w) * 3,
                        source.constScanLine(y) + x * 3, 3);
    return out;
}

double psnr(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
        for (int i = 0; i < a.width() * 3; ++i)
            sum += double(p[i] - q[i]) * (p[i] - q[i]);
    }
    const double mse = sum / (double(a.width()) * a.height() * 3);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

QImage readJpeg(const QString &path)
{
    QImage image;
    read_jpeg_file(image, path);
    return image;
}

} // namespace

struct ShiftCase {
    int w, h, sx, sy;
};

class ShiftInPlace : public testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftInPlace, MatchesPixelByPixelShift)
{
    const ShiftCase c = GetParam();
    const QImage source = fixtures::photo_like(c.w, c.h);
    QImage picture = source.copy();
    std::vector<uchar> spare; // grows to a row
    shiftInPlace(picture, {c.sx, c.sy}, spare);
    EXPECT_EQ(picture, shiftedByPixel(source, c.sx, c.sy));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShiftInPlace,
                         testing::Values(ShiftCase{37, 11, 0, 0}, ShiftCase{37, 11, 1, 0},
                                         ShiftCase{37, 11, 36, 0}, ShiftCase{37, 11, 0, 5},
                                         ShiftCase{37, 11, 19, 10}, ShiftCase{37, 11, 37, 11},
                                         ShiftCase{37, 11, 37, 3}, ShiftCase{1, 1, 1, 1},
                                         ShiftCase{1, 9, 0, 4}, ShiftCase{129, 1, 64, 1},
                                         ShiftCase{33, 7, -5, -1},
                                         // The rows in several cycles: gcd(12, 8) = 4, gcd(12, 6) = 6.
                                         ShiftCase{23, 12, 5, 8}, ShiftCase{23, 12, 0, 6},
                                         ShiftCase{23, 12, 22, 9},
                                         // A large picture: 2801 rows of 12 KB in one cycle.
                                         ShiftCase{3999, 2801, 1235, 77}),
                         [](const testing::TestParamInfo<ShiftCase> &info) {
                             const ShiftCase &c = info.param;
                             auto n = [](int v) { return v < 0 ? "m" + std::to_string(-v) : std::to_string(v); };
                             return n(c.w) + "x" + n(c.h) + "_by_" + n(c.sx) + "_" + n(c.sy);
                         });

// Shifts made one after another add up: the picture is the opened one shifted by their sum,
// pixel for pixel, and back at the start it is the opened one exactly.
TEST(ShiftInPlaceSequence, SuccessiveShiftsAddUp)
{
    const QImage source = fixtures::photo_like(61, 24);
    QImage picture = source.copy();
    std::vector<uchar> spare(61 * 3);
    const uchar *row = spare.data();
    int sx = 0, sy = 0;
    for (const Shift by : {Shift{7, 0}, Shift{0, 9}, Shift{-20, 16}, Shift{61, 24}, Shift{-48, -25}, Shift{1, 1}}) {
        shiftInPlace(picture, by, spare);
        sx += by.x;
        sy += by.y;
        EXPECT_EQ(picture, shiftedByPixel(source, sx, sy)) << sx << " " << sy;
    }
    shiftInPlace(picture, {-sx, -sy}, spare);
    EXPECT_EQ(picture, source);
    EXPECT_EQ(spare.data(), row); // a spare row of a row's size is used as it is
}

struct ClickCase {
    const char *what;
    Shift before;
    ShiftMode mode;
    QSize picture, shown;
    qint64 x, y;
    Shift after;
};

TEST(ClickShift, Table)
{
    const ClickCase cases[] = {
        // 4000 shown 1000 wide: 0 - 4000 * 750 / 1000 = -3000, brought to 1000.
        {"quarter width", {0, 0}, ShiftMode::Horizontal, {4000, 1000}, {1000, 250}, 250, 60, {1000, 0}},
        {"centre of even width", {700, 0}, ShiftMode::Horizontal, {4000, 1000}, {1000, 250}, 500, 10, {700, 0}},
        {"centre from zero keeps zero", {0, 0}, ShiftMode::Horizontal, {4000, 1000}, {1000, 250}, 500, 125, {0, 0}},
        {"left edge", {0, 0}, ShiftMode::Horizontal, {4000, 1000}, {1000, 250}, 0, 0, {2000, 0}},
        {"vertical ignores x", {0, 0}, ShiftMode::Vertical, {4000, 1000}, {1000, 250}, 999, 25, {0, 400}},
        {"vertical centre", {0, 300}, ShiftMode::Vertical, {4000, 1000}, {1000, 250}, 3, 125, {0, 300}},
        {"both", {0, 0}, ShiftMode::Both, {4000, 1000}, {1000, 250}, 250, 25, {1000, 400}},
        {"adds to the shift before", {1000, 0}, ShiftMode::Horizontal, {4000, 1000}, {1000, 250}, 250, 0, {2000, 0}},
        {"shift of W kept", {4000, 0}, ShiftMode::Vertical, {4000, 1000}, {1000, 250}, 500, 125, {4000, 0}},
        {"many widths below", {0, 0}, ShiftMode::Horizontal, {100, 10}, {1, 1}, 7, 0, {0, 0}},
        {"shown 0 wide counts as 1", {0, 0}, ShiftMode::Both, {100, 50}, {0, 0}, 0, 0, {0, 0}},
        {"huge picture in 64 bits", {0, 0}, ShiftMode::Horizontal, {60000, 100}, {60000, 100}, 59999, 0, {30001, 0}},
    };
    for (const ClickCase &c : cases) {
        const Shift got = clickShift(c.before, c.mode, c.picture, c.shown, c.x, c.y);
        EXPECT_EQ(got.x, c.after.x) << c.what;
        EXPECT_EQ(got.y, c.after.y) << c.what;
    }
}

// The click brings the clicked column to the middle of the shown picture.
TEST(ClickShift, ClickedColumnEndsInTheMiddle)
{
    const QSize picture(4000, 1000), shown(1000, 250);
    const Shift s = clickShift({}, ShiftMode::Horizontal, picture, shown, 250, 0);
    const int clickedColumn = 250 * 4000 / 1000;
    EXPECT_EQ((clickedColumn + s.x) % picture.width(), 2000);
}

TEST(ShownSize, Table)
{
    const QSize pano(4000, 1000), box(1016, 700);
    const struct {
        Zoom zoom;
        QSize picture, box, shown;
    } cases[] = {
        {Zoom::P5, pano, box, {200, 50}},
        {Zoom::P10, pano, box, {400, 100}},
        {Zoom::P25, pano, box, {1000, 250}},
        {Zoom::P50, pano, box, {2000, 500}},
        {Zoom::P100, pano, box, {4000, 1000}},
        {Zoom::P150, {3001, 1001}, box, {4501, 1501}},
        {Zoom::P200, pano, box, {8000, 2000}},
        {Zoom::FitWidth, pano, box, {1000, 250}},
        {Zoom::FitHeight, pano, box, {2720, 680}},
        {Zoom::FitBoth, pano, box, {1000, 250}},
        // Too high for the box: the height becomes SH - 16.
        {Zoom::FitBoth, {1000, 4000}, box, {171, 684}},
        {Zoom::P5, {19, 7}, box, {1, 1}},
        {Zoom::FitWidth, pano, {10, 10}, {1, 1}},
        {Zoom::FitHeight, pano, {10, 10}, {1, 1}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shownSize(c.zoom, c.picture, c.box), c.shown) << int(c.zoom) << " " << c.picture.width();
}

TEST(Quality, FromText)
{
    const struct {
        const char *text;
        int quality;
    } cases[] = {{"100", 100}, {"75", 75}, {"0", 1}, {"-5", 1}, {"250", 100}, {"abc", 100},
                 {"", 100}, {" 42 ", 42}, {"12abc", 100}, {"99999999999999999999", 100}};
    for (const auto &c : cases)
        EXPECT_EQ(qualityFromText(QString::fromLatin1(c.text)), c.quality) << c.text;
}

class CentreShiftFiles : public testing::Test
{
protected:
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QString writePano(const char *name, int w, int h)
    {
        const QString p = path(name);
        save_jpeg_file(fixtures::photo_like(w, h), p, 100);
        return p;
    }
    QTemporaryDir dir;
};

// Open, click, save and reopen: the file holds the shifted picture at full size.
TEST_F(CentreShiftFiles, SavedFileHoldsShiftedPicture)
{
    const QString file = writePano("pano.jpg", 401, 120);
    CentreShift pano;
    pano.open(file);
    const QImage opened = readJpeg(file);
    pano.click(ShiftMode::Both, {100, 30}, 20, 5);
    const Shift s = pano.shift();
    EXPECT_NE(s, Shift{});
    pano.save(path("out.jpg"), 95);
    const QImage saved = readJpeg(path("out.jpg"));
    ASSERT_EQ(saved.size(), QSize(401, 120));
    EXPECT_GT(psnr(saved, shiftedByPixel(opened, s.x, s.y)), 35.0);
    EXPECT_LT(psnr(saved, opened), 20.0);
    // Shifts always start from the opened picture: back to 0 gives it exactly.
    pano.reset();
    EXPECT_EQ(pano.shifted(), opened);
}

// Clicks in every mode, at several shown sizes, one after another: the picture is always the
// opened one shifted by the shifts shown, pixel for pixel, in the memory the open read it into
// (a large picture's own memory included).
TEST_F(CentreShiftFiles, ClicksStayPixelExact)
{
    const struct {
        ShiftMode mode;
        QSize shown;
        int x, y;
    } clicks[] = {
        {ShiftMode::Horizontal, {100, 30}, 20, 5}, {ShiftMode::Vertical, {100, 30}, 99, 2},
        {ShiftMode::Both, {401, 120}, 400, 119},   {ShiftMode::Both, {802, 240}, 401, 120},
        {ShiftMode::Horizontal, {20, 6}, 0, 0},    {ShiftMode::Vertical, {100, 30}, 50, 29},
        {ShiftMode::Both, {1, 1}, 0, 0},
    };
    for (const QSize size : {QSize(401, 120), QSize(2100, 1400)}) {
        const QString file = writePano("pano.jpg", size.width(), size.height());
        CentreShift pano;
        pano.open(file);
        const QImage opened = readJpeg(file);
        EXPECT_EQ(pano.shifted(), opened);
        const uchar *bits = pano.shifted().constBits();
        for (const auto &c : clicks) {
            pano.click(c.mode, c.shown, c.x, c.y);
            const Shift s = pano.shift();
            EXPECT_EQ(pano.shifted(), shiftedByPixel(opened, s.x, s.y)) << size.width() << ": " << s.x << "," << s.y;
        }
        EXPECT_EQ(pano.shifted().constBits(), bits);
        pano.reset();
        EXPECT_EQ(pano.shifted(), opened);
    }
}

// JPEG whatever the extension, and a grey-scale JPEG opens as 24-bit colour.
TEST_F(CentreShiftFiles, JpegWhateverTheExtension)
{
    std::vector<uchar> grey(64 * 16);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uchar(i * 7);
    fixtures::write_jpeg_raw(path("grey.png"), grey, 64, 16, JCS_GRAYSCALE, 1);
    CentreShift pano;
    pano.open(path("grey.png"));
    EXPECT_EQ(pano.shifted().format(), QImage::Format_BGR888);
    pano.click(ShiftMode::Horizontal, {64, 16}, 0, 0);
    pano.save(path("x.png"), 100);
    const QByteArray bytes = fixtures::load_bytes(path("x.png"));
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));
    EXPECT_EQ(readJpeg(path("x.png")).size(), QSize(64, 16));
}

// A file that fails to open keeps the picture, shifts and everything before it.
TEST_F(CentreShiftFiles, FailedOpenKeepsPicture)
{
    CentreShift pano;
    pano.open(writePano("a.jpg", 50, 20));
    pano.click(ShiftMode::Horizontal, {50, 20}, 10, 0);
    const Shift s = pano.shift();
    const QImage shown = pano.shifted();
    fixtures::save_bytes(path("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not really", 16));
    save_bitmap(fixtures::photo_like(10, 10), path("picture.png"), false, 100);
    for (const char *name : {"broken.jpg", "picture.png", "missing.jpg"}) {
        EXPECT_THROW(pano.open(path(name)), FileError) << name;
        EXPECT_TRUE(pano.loaded());
        EXPECT_EQ(pano.shift(), s);
        EXPECT_EQ(pano.shifted(), shown);
    }
    // The picture is shifted where it lies, so one that fits the budget opens; one over it is
    // refused before it is read, and the picture open stays.
    const QString big = writePano("big.jpg", 200, 100);
    setMemoryBudget(200 * 100 * 3 - 1);
    EXPECT_THROW(pano.open(big), FileError);
    EXPECT_EQ(pano.shifted(), shown);
    setMemoryBudget(200 * 100 * 3);
    EXPECT_NO_THROW(pano.open(big));
    setMemoryBudget(0);
    EXPECT_EQ(pano.shifted().size(), QSize(200, 100));

    CentreShift empty;
    EXPECT_THROW(empty.open(path("broken.jpg")), FileError);
    EXPECT_FALSE(empty.loaded());
    empty.click(ShiftMode::Both, {10, 10}, 3, 3);
    EXPECT_EQ(empty.shift(), Shift{});
}

// Saving over the opened file keeps its permissions and writes through a symbolic link to
// its target; a failed save leaves the file as it was.
TEST_F(CentreShiftFiles, SaveOverOpenedFile)
{
    const QString target = writePano("target.jpg", 80, 40);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(target, path("link.jpg")));
    CentreShift pano;
    pano.open(path("link.jpg"));
    pano.click(ShiftMode::Horizontal, {80, 40}, 0, 0);
    pano.save(path("link.jpg"), 100);
    EXPECT_TRUE(QFileInfo(path("link.jpg")).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_GT(psnr(readJpeg(target), pano.shifted()), 35.0);

    const QByteArray before = fixtures::load_bytes(target);
    EXPECT_THROW(pano.save(path("missing/x.jpg"), 100), FileError);
    EXPECT_EQ(fixtures::load_bytes(target), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no leftovers
}
