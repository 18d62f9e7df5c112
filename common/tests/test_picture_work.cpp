// The work and the data a picture needs, held to what a read may spend: files whose data ends
// long before their picture, files of very many scans or passes, and reads for a box beyond
// what a box may spend, refused early; real pictures of every kind still load.

#include "memory_budget.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "picture_size.h"
#include "process_usage.h"

#include <QFile>
#include <QFileInfo>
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

// A progressive JPEG of w x h pixels of one grey, made by hand to the given scans (components
// by their index in the frame): one component, or three whose first is at full size and the
// others at full size too or halved both ways. Each block of a DC scan takes one bit; an AC
// scan's blocks all end at once (runs of 32767 empty blocks), so that every scan goes through
// all of its blocks however little data it holds, and the file is made at once at any size.
QByteArray blank_progressive_jpeg(int w, int h, int components, bool halfColour,
                                  const std::vector<jpeg_scan_info> &scans)
{
    QByteArray jpg("\xFF\xD8", 2);
    auto segment = [&jpg](uchar marker, const QByteArray &body) {
        QByteArray length(2, '\0');
        put_be(length, 0, quint32(body.size() + 2), 2);
        jpg.append(char(0xFF)).append(char(marker)).append(length).append(body);
    };
    segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    const int most = halfColour ? 2 : 1; // the largest sampling factor
    auto factor = [&](int c) { return c == 0 ? most : 1; };
    QByteArray frame(6, '\0');
    frame[0] = 8;
    put_be(frame, 1, quint32(h), 2);
    put_be(frame, 3, quint32(w), 2);
    frame[5] = char(components);
    for (int c = 0; c < components; ++c)
        frame.append(char(c + 1)).append(char(factor(c) * 0x11)).append('\0');
    segment(0xC2, frame);
    // One code of one bit each: DC difference 0, and an end-of-band run with 14 more bits.
    segment(0xC4, QByteArray("\x00\x01", 2) + QByteArray(15, '\0') + QByteArray(1, '\0'));
    segment(0xC4, QByteArray("\x10\x01", 2) + QByteArray(15, '\0') + QByteArray(1, '\xE0'));
    // The blocks of component c alone, and of a scan through every component (whole MCUs).
    auto blocksOf = [&](int c) {
        const qint64 cw = (qint64(w) * factor(c) + most - 1) / most, ch = (qint64(h) * factor(c) + most - 1) / most;
        return ((cw + 7) / 8) * ((ch + 7) / 8);
    };
    const qint64 mcus = ((w + 8 * most - 1) / (8 * most)) * qint64((h + 8 * most - 1) / (8 * most));
    const qint64 blocksPerMcu = qint64(most) * most + components - 1;
    for (const jpeg_scan_info &scan : scans) {
        QByteArray header(1, char(scan.comps_in_scan));
        for (int k = 0; k < scan.comps_in_scan; ++k)
            header.append(char(scan.component_index[k] + 1)).append('\0');
        header.append(char(scan.Ss)).append(char(scan.Se)).append(char(scan.Ah << 4 | scan.Al));
        segment(0xDA, header);
        const qint64 blocks = scan.comps_in_scan > 1 ? mcus * blocksPerMcu : blocksOf(scan.component_index[0]);
        if (scan.Ss == 0) {
            jpg.append(QByteArray((blocks + 7) / 8, '\0'));
            continue;
        }
        // Code 0 then fourteen 1 bits, a run of 32767 blocks; as bytes, with a zero after each 0xFF.
        QByteArray bits;
        for (qint64 runs = (blocks + 32766) / 32767; runs > 0; --runs)
            bits.append('0').append(QByteArray(14, '1'));
        while (bits.size() % 8)
            bits.append('1');
        for (qsizetype i = 0; i < bits.size(); i += 8) {
            const uchar byte = uchar(bits.mid(i, 8).toUInt(nullptr, 2));
            jpg.append(char(byte));
            if (byte == 0xFF)
                jpg.append('\0');
        }
    }
    return jpg.append("\xFF\xD9", 2);
}

// A progressive grey JPEG of w x h pixels with the given number of scans: its DC, then each
// following scan through all AC coefficients of every block.
QByteArray many_scans_bomb(int w, int h, int scans)
{
    std::vector<jpeg_scan_info> list{{1, {0, 0, 0, 0}, 0, 0, 0, 0}};
    list.resize(size_t(scans), {1, {0, 0, 0, 0}, 1, 63, 0, 0});
    return blank_progressive_jpeg(w, h, 1, false, list);
}

// bytes with one 0x00 put in at the given place.
QByteArray stray_byte_at(const QByteArray &bytes, qsizetype at)
{
    return bytes.left(at) + QByteArray(1, '\0') + bytes.mid(at);
}

enum class Read { Whole, ForBox, Size };

QString refusal_of(const QString &path, Read how, QSize *got = nullptr)
{
    QImage img;
    try {
        if (how == Read::Whole) {
            read_bitmap(img, path);
        } else if (how == Read::Size) {
            QSize size;
            read_picture_size(size, path);
            img = QImage(size, QImage::Format_BGR888);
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

TEST(PictureWork, LegitimatePicturesLoadWhileBombsAreRefused)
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
    make_jpeg(dir("many-scans.jpg"), 512, 512, {.fullColour = true, .scans = scan_per_coefficient(3, {63, 63, 63})}, noisy);
    // As jpegtran -scans makes them: 64 scans of a tiny grey picture, 97 of a colour one.
    make_jpeg(dir("64-scans.jpg"), 64, 40, {.grey = true, .scans = scan_per_coefficient(1, {63})}, noisy);
    make_jpeg(dir("97-scans.jpg"), 1920, 1200, {.scans = scan_per_coefficient(3, {63, 16, 14})}, noisy);
    make_jpeg(dir("progressive-12000.jpg"), 12000, 8000, {.progressive = true}, one_colour);
    make_jpeg(dir("progressive-photo.jpg"), 3000, 2000, {.progressive = true}, noisy);
    // A zero byte where libjpeg skips it: right after the start marker, between two header
    // segments, and before the frame header.
    make_jpeg(dir("plain.jpg"), 640, 480, {}, noisy);
    const QByteArray plain = load_bytes(dir("plain.jpg"));
    save_bytes(dir("stray-after-start.jpg"), stray_byte_at(plain, 2));
    const qsizetype secondSegment = plain.indexOf(QByteArray("\xFF\xDB", 2));
    save_bytes(dir("stray-between.jpg"), stray_byte_at(plain, secondSegment));
    save_bytes(dir("stray-before-frame.jpg"), stray_byte_at(plain, plain.indexOf(QByteArray("\xFF\xC0", 2))));
    for (const QSize size : {QSize(1600, 1200), QSize(1920, 1080), QSize(4000, 3000)})
        write_interlaced_png(tmp.filePath(QStringLiteral("interlaced-%1.png").arg(size.width())), size.width(),
                             size.height(), [&](int y, uchar *row) { noisy(y, row, size.width()); });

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
        {"arith-photo.jpg", Read::ForBox, nullptr, {500, 375}},
        // Its data rightly ends in the first rows: one colour codes to a few bytes.
        {"arith-one-colour.jpg", Read::Whole, nullptr, {12000, 12000}},
        // Many scans over few blocks are little work.
        {"many-scans.jpg", Read::Whole, nullptr, {512, 512}},
        {"64-scans.jpg", Read::Whole, nullptr, {64, 40}},
        {"64-scans.jpg", Read::ForBox, nullptr, {64, 40}},
        {"97-scans.jpg", Read::Whole, nullptr, {1920, 1200}},
        {"97-scans.jpg", Read::ForBox, nullptr, {480, 300}},
        {"stray-after-start.jpg", Read::Whole, nullptr, {640, 480}},
        {"stray-after-start.jpg", Read::Size, nullptr, {640, 480}},
        {"stray-after-start.jpg", Read::ForBox, nullptr, {320, 240}},
        {"stray-between.jpg", Read::Whole, nullptr, {640, 480}},
        {"stray-between.jpg", Read::Size, nullptr, {640, 480}},
        {"stray-before-frame.jpg", Read::Whole, nullptr, {640, 480}},
        {"stray-before-frame.jpg", Read::Size, nullptr, {640, 480}},
        // JPEGs read for a box come at 1/8, 1/4 or 1/2 of their size.
        {"progressive-12000.jpg", Read::ForBox, nullptr, {1500, 1000}},
        {"progressive-photo.jpg", Read::ForBox, nullptr, {375, 250}},
        {"progressive-photo.jpg", Read::Whole, nullptr, {3000, 2000}},
        // Interlaced camera-size pictures: the seven passes decode each pixel once.
        {"interlaced-1600.png", Read::Whole, nullptr, {1600, 1200}},
        {"interlaced-1920.png", Read::ForBox, nullptr, {320, 180}},
        {"interlaced-4000.png", Read::Whole, nullptr, {4000, 3000}},
        {"interlaced-4000.png", Read::ForBox, nullptr, {320, 240}},
        // Over what a box may hold, though the machine could take the whole picture.
        {"slide-20000.jpg", Read::ForBox, "more memory than may be used (640 MB)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.how == Read::Whole ? " whole" : c.how == Read::Size ? " size" : " for a box"));
        QSize got;
        const QString reason = refusal_of(dir(c.name), c.how, &got);
        if (c.refusedWith) {
            EXPECT_TRUE(reason.contains(QLatin1String(c.refusedWith))) << reason.toStdString();
        } else {
            EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
            EXPECT_EQ(got, c.size);
        }
    }
    // What a stray byte leaves out of the picture: nothing.
    QImage plainPicture, strayPicture;
    ASSERT_TRUE(read_bitmap(plainPicture, dir("plain.jpg")));
    ASSERT_TRUE(read_bitmap(strayPicture, dir("stray-between.jpg")));
    EXPECT_EQ(plainPicture, strayPicture);
}

TEST(PictureWork, APictureIsReadToItsOwnEndAndNoFurther)
{
    // A photo whose EXIF segment holds a thumbnail with an end marker of its own, followed by
    // 2 GB of something else (sparse: no room on the disk): only the picture is read.
    QTemporaryDir tmp;
    auto dir = [&](const char *name) { return tmp.filePath(QString::fromLatin1(name)); };
    make_jpeg(dir("thumb.jpg"), 160, 90, {}, noisy);
    make_jpeg(dir("photo.jpg"), 800, 450, {.progressive = true}, noisy);
    const QByteArray photo = load_bytes(dir("photo.jpg"));
    QByteArray exif = QByteArray("Exif\0\0", 6) + load_bytes(dir("thumb.jpg"));
    QByteArray app1("\xFF\xE1..", 4);
    put_be(app1, 2, quint32(exif.size() + 2), 2);
    const QByteArray withThumbnail = photo.left(2) + app1 + exif + photo.mid(2);
    PngKind kind{"rgb", PNG_COLOR_TYPE_RGB, 8, false, false};
    write_png(dir("picture.png"), kind, 300, 200);
    save_bytes(dir("tailed.jpg"), withThumbnail);
    save_bytes(dir("tailed.png"), load_bytes(dir("picture.png")));
    for (const char *name : {"tailed.jpg", "tailed.png"}) {
        QFile f(dir(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() + (qint64(2) << 30)));
    }
    if (usage::bytes_read() < 0)
        GTEST_SKIP() << "no /proc/self/io";
    const struct
    {
        const char *name;
        QSize size;
        qint64 picture;
    } cases[] = {{"tailed.jpg", {800, 450}, withThumbnail.size()},
                 {"tailed.png", {300, 200}, QFileInfo(dir("picture.png")).size()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = usage::bytes_read();
        QImage img;
        ASSERT_TRUE(read_bitmap(img, dir(c.name)));
        const qint64 read = usage::bytes_read() - before;
        EXPECT_EQ(img.size(), c.size);
        // The header is read once more before the rest; the first read takes a few MB at most.
        EXPECT_LT(read, qint64(8) << 20);
        EXPECT_GE(read, c.picture);
    }
    // What is read is the whole picture.
    QImage plain, tailed;
    ASSERT_TRUE(read_bitmap(plain, dir("photo.jpg")));
    ASSERT_TRUE(read_bitmap(tailed, dir("tailed.jpg")));
    EXPECT_EQ(plain, tailed);
}

// A read for a box still decodes every scan and every interlace pass of its file, so it takes
// whatever the whole read takes: photos of the sizes cameras make, re-saved with a scan for each
// coefficient or interlaced, load both ways. A file over what the whole read may spend is
// refused both ways; an interlaced picture whose passes alone go far beyond a camera's (a
// whole read would hold 6 GB of it) is refused as a box before any pass is decoded.
TEST(PictureWork, AReadForABoxTakesEveryFileTheWholeReadTakes)
{
    QTemporaryDir tmp;
    auto dir = [&](const char *name) { return tmp.filePath(QString::fromLatin1(name)); };
    const Budget budget(qint64(1) << 40);
    save_bytes(dir("interlaced-rgb-24mp.png"), one_colour_interlaced_png(6000, 4000, 90, 3));
    save_bytes(dir("interlaced-rgba-24mp.png"), one_colour_interlaced_png(6000, 4000, 90, 4));
    save_bytes(dir("interlaced-rgba-48mp.png"), one_colour_interlaced_png(8000, 6000, 90, 4));
    save_bytes(dir("97-scans-24mp.jpg"),
               blank_progressive_jpeg(6000, 4000, 3, false, scan_per_coefficient(3, {63, 16, 15})));
    save_bytes(dir("100-scans-42mp.jpg"),
               blank_progressive_jpeg(7952, 5304, 3, true, scan_per_coefficient(3, {63, 18, 16})));
    save_bytes(dir("499-scans.jpg"), many_scans_bomb(16000, 16000, 499));
    save_bytes(dir("interlaced-46000.png"), one_colour_interlaced_png(46000, 46000, 90));

    const char *tooMuchWork = "more work than may be spent";
    const struct
    {
        const char *name;
        QSize whole; // as loaded whole; empty: refused for too much work, or not tried
        QSize box;   // as loaded for a 320 x 240 box; empty: refused for too much work
        bool tryWhole = true;
    } cases[] = {
        {"interlaced-rgb-24mp.png", {6000, 4000}, {320, 213}},
        {"interlaced-rgba-24mp.png", {6000, 4000}, {320, 213}},
        {"interlaced-rgba-48mp.png", {8000, 6000}, {320, 240}},
        {"97-scans-24mp.jpg", {6000, 4000}, {750, 500}},
        {"100-scans-42mp.jpg", {7952, 5304}, {994, 663}},
        // 499 scans through 4 million blocks each: refused before any is decoded.
        {"499-scans.jpg", {}, {}},
        {"interlaced-46000.png", {}, {}, false},
    };
    // An empty size expects the refusal for too much work; a size, that picture.
    auto expect = [&](const QString &reason, QSize got, QSize expected) {
        if (expected.isEmpty()) {
            EXPECT_TRUE(reason.contains(QLatin1String(tooMuchWork))) << reason.toStdString();
        } else {
            EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
            EXPECT_EQ(got, expected);
        }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSize box;
        const QString boxRefusal = refusal_of(dir(c.name), Read::ForBox, &box);
        expect(boxRefusal, box, c.box);
        if (!c.tryWhole)
            continue;
        QSize whole;
        const QString wholeRefusal = refusal_of(dir(c.name), Read::Whole, &whole);
        expect(wholeRefusal, whole, c.whole);
        if (wholeRefusal.isEmpty()) {
            EXPECT_TRUE(boxRefusal.isEmpty()) << "taken whole, refused for a box: " << boxRefusal.toStdString();
        }
    }
}
