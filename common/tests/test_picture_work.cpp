// The work and the data a picture needs, held to what a read may spend: files whose data ends
// long before their picture, files of very many scans or passes, and reads for a box beyond
// what a box may spend, refused early; real pictures of every kind still load.

#include "memory_budget.h"
#include "picture_files.h"
#include "picture_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

struct Budget
{
    explicit Budget(qint64 bytes) { setMemoryBudget(bytes); }
    ~Budget() { setMemoryBudget(0); }
};

void one_colour(int, uchar *row, int w)
{
    for (int x = 0; x < w; ++x) {
        row[3 * x] = 200;
        row[3 * x + 1] = 140;
        row[3 * x + 2] = 30;
    }
}

void noisy(int y, uchar *row, int w)
{
    for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
            row[3 * x + c] = uchar((x * 7 + y * 13 + (x * y) % 31 + c * 50) & 255);
}

template <typename Fill>
void make_jpeg(const QString &path, int w, int h, const JpegCoding &coding, Fill fill)
{
    write_jpeg_made(path, w, h, coding, [&](int y, uchar *row) { fill(y, row, w); });
}

// A small arithmetic-coded picture whose frame header claims w x h, its scan cut 20 bytes in
// and closed with an end marker.
QByteArray arithmetic_bomb(const QString &path, quint32 w, quint32 h)
{
    make_jpeg(path, 64, 48, {.arithmetic = true}, noisy);
    QByteArray jpg = load_bytes(path);
    const int sof = jpg.indexOf(QByteArray("\xFF\xC9", 2)); // arithmetic, sequential
    const int sos = jpg.indexOf(QByteArray("\xFF\xDA", 2));
    EXPECT_GT(sof, 0);
    EXPECT_GT(sos, 0);
    put_be(jpg, sof + 5, h, 2);
    put_be(jpg, sof + 7, w, 2);
    const int scan = sos + 2 + (uchar(jpg[sos + 2]) << 8 | uchar(jpg[sos + 3]));
    return jpg.left(scan + 20) + QByteArray("\xFF\xD9", 2);
}

// A picture of ours whose frame header claims w x h.
QByteArray claiming(const QByteArray &bytes, const char *frameMarker, quint32 w, quint32 h)
{
    QByteArray jpg = bytes;
    const int sof = jpg.indexOf(QByteArray(frameMarker, 2));
    EXPECT_GT(sof, 0);
    put_be(jpg, sof + 5, h, 2);
    put_be(jpg, sof + 7, w, 2);
    return jpg;
}

// An interlaced grey PNG of one shade, at deflate's fastest.
void write_interlaced_grey(const QString &path, int w, int h)
{
    FILE *f = std::fopen(path.toLocal8Bit().constData(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    std::vector<uchar> row(size_t(w), 90);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y)
            png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

enum class Read { Whole, ForBox };

QString refusal_of(const QString &path, Read how, QSize *got = nullptr)
{
    QImage img;
    try {
        if (how == Read::Whole) {
            read_bitmap(img, path);
        } else {
            QSize full;
            read_bitmap_for_box(img, path, 320, 240, full);
        }
    } catch (const FileError &e) {
        return e.reason();
    }
    if (got)
        *got = img.size();
    return QString();
}

} // namespace

TEST(PictureWork, WorkAndDataAreBoundedAsTheFileIsRead)
{
    QTemporaryDir tmp;
    auto dir = [&](const char *name) { return tmp.filePath(QString::fromLatin1(name)); };
    // Large enough that no case is refused for memory alone.
    const Budget budget(qint64(1) << 40);

    make_jpeg(dir("source.jpg"), 64, 48, {.progressive = true}, noisy);
    const QByteArray progressive = load_bytes(dir("source.jpg"));
    save_bytes(dir("bomb.jpg"), arithmetic_bomb(dir("small.jpg"), 20000, 20000));
    save_bytes(dir("slide-20000.jpg"), claiming(progressive, "\xFF\xC2", 20000, 20000));
    make_jpeg(dir("arith-photo.jpg"), 4000, 3000, {.arithmetic = true}, noisy);
    make_jpeg(dir("arith-one-colour.jpg"), 12000, 12000, {.arithmetic = true}, one_colour);
    make_jpeg(dir("many-scans.jpg"), 512, 512, {.scanPerCoefficient = true, .fullColour = true}, noisy);
    make_jpeg(dir("progressive-12000.jpg"), 12000, 8000, {.progressive = true}, one_colour);
    make_jpeg(dir("progressive-photo.jpg"), 3000, 2000, {.progressive = true}, noisy);
    write_interlaced_grey(dir("interlaced-photo.png"), 3000, 2000);
    write_interlaced_grey(dir("interlaced-16000.png"), 16000, 16000);

    const struct
    {
        const char *name;
        Read how;
        const char *refusedWith; // null: loads
        QSize size = {};         // the size loaded
    } cases[] = {
        // The scan's data ends 20 bytes in: refused at once, not made up from zeros.
        {"bomb.jpg", Read::Whole, "premature end"},
        {"bomb.jpg", Read::ForBox, "premature end"},
        {"arith-photo.jpg", Read::Whole, nullptr, {4000, 3000}},
        // Its data rightly ends in the first rows: one colour codes to a few bytes.
        {"arith-one-colour.jpg", Read::Whole, nullptr, {12000, 12000}},
        // 190 scans go through the blocks 64 times: refused when the bound is passed.
        {"many-scans.jpg", Read::Whole, "more work than may be spent"},
        // JPEGs read for a box come at 1/8, 1/4 or 1/2 of their size.
        {"progressive-12000.jpg", Read::ForBox, nullptr, {1500, 1000}},
        {"progressive-photo.jpg", Read::ForBox, nullptr, {375, 250}},
        {"progressive-photo.jpg", Read::Whole, nullptr, {3000, 2000}},
        {"interlaced-photo.png", Read::ForBox, nullptr, {320, 213}},
        // Over what a box may spend, though the machine could take the whole picture.
        {"slide-20000.jpg", Read::ForBox, "more memory than may be used (640 MB)"},
        {"interlaced-16000.png", Read::ForBox, "more work than may be spent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.how == Read::Whole ? " whole" : " for a box"));
        QSize got;
        const QString reason = refusal_of(dir(c.name), c.how, &got);
        if (c.refusedWith) {
            EXPECT_TRUE(reason.contains(QLatin1String(c.refusedWith))) << reason.toStdString();
        } else {
            EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
            EXPECT_EQ(got, c.size);
        }
    }
}
