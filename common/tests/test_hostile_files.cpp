// Files that claim more than they hold, names that are no ordinary files, and the language of
// the reasons the toolkit gives: every refusal comes before anything of the claimed size is
// allocated, and names the size.

#include "gif_writer.h"
#include "memory_budget.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "picture_size.h"
#include "process_usage.h"
#include "toolkit_reasons.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace fixtures;

namespace {

struct Dir
{
    QTemporaryDir tmp;
    QString operator()(const QString &name) const { return tmp.filePath(name); }
};

// Sets the memory budget for one test and restores the machine's own at the end.
struct Budget
{
    explicit Budget(qint64 bytes) { setMemoryBudget(bytes); }
    ~Budget() { setMemoryBudget(0); }
};

struct ReasonLanguage
{
    explicit ReasonLanguage(Language language) { setReasonLanguage(language); }
    ~ReasonLanguage() { setReasonLanguage(Language::English); }
};

// A 35-byte GIF: a 1 x 1 frame on a logical screen of w x h.
QByteArray gif_screen(int w, int h)
{
    QByteArray b("GIF89a");
    put_le(b, uint32_t(w), 2);
    put_le(b, uint32_t(h), 2);
    b.append("\x80\x00\x00", 3);             // a global table of two colours
    b.append("\x00\x00\x00\xFF\xFF\xFF", 6); // black, white
    b.append("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    b.append("\x02\x02\x44\x01\x00", 5); // one pixel of colour 0
    b.append(';');
    return b;
}

// A picture of ours, saved small, with the size in its header replaced by w x h.
QByteArray png_claiming(const Dir &dir, quint32 w, quint32 h)
{
    EXPECT_TRUE(save_bitmap(photo_like(16, 16), dir("small.png"), false, 90));
    QByteArray png = load_bytes(dir("small.png"));
    put_be(png, 16, w, 4);
    put_be(png, 20, h, 4);
    put_be(png, 29, crc32_of(png.mid(12, 17)), 4);
    return png;
}

QByteArray jpeg_claiming(const Dir &dir, quint32 w, quint32 h)
{
    EXPECT_TRUE(save_bitmap(photo_like(16, 16), dir("small.jpg"), false, 90));
    QByteArray jpg = load_bytes(dir("small.jpg"));
    const int sof = jpg.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(sof, 0);
    put_be(jpg, sof + 5, h, 2);
    put_be(jpg, sof + 7, w, 2);
    return jpg;
}

// The reason read(path) is refused with; empty (and a failure) when it is not refused.
QString refusal(const std::function<void()> &read)
{
    try {
        read();
    } catch (const FileError &e) {
        return e.reason();
    }
    ADD_FAILURE() << "not refused";
    return QString();
}

} // namespace

TEST(HostileFiles, SizesBeyondTheDataOrTheBudgetAreRefusedNamingThem)
{
    Dir dir;
    const qint64 large = qint64(1) << 40, small = qint64(64) << 20;
    const struct
    {
        const char *name;
        QByteArray bytes;
        qint64 budget;
        const char *words; // in the reason, besides the size
        const char *size;
        bool reducedToo = true; // also refused when read reduced for a box
    } cases[] = {
        // 6 GB of screen from one pixel of data.
        {"screen.gif", gif_screen(46000, 46000), large, "more than the file's data", "46000 x 46000"},
        // 6 GB declared by a run-length BMP whose data ends at once.
        {"short-rle.bmp", rle_bmp(8, 46340, 46340, QByteArray("\x00\x01", 2)), large, "more than the file's data",
         "46340 x 46340"},
        // Headers that are true to their data in kind but ask for more than the budget.
        {"over.png", png_claiming(dir, 8000, 8000), small, "more memory than may be used", "8000 x 8000"},
        // Refused read reduced for a box as well, though only an eighth of it would be decoded.
        {"over.jpg", jpeg_claiming(dir, 8000, 8000), small, "more memory than may be used", "8000 x 8000"},
        {"over.bmp", rle_bmp(8, 8000, 8000, QByteArray(1 << 20, '\x01')), small, "more memory than may be used",
         "8000 x 8000"},
        // Within the budget, but a few hundred bytes cannot make 300 MB.
        {"beyond.png", png_claiming(dir, 10000, 10000), large, "more than the file's data", "10000 x 10000"},
        {"beyond.jpg", jpeg_claiming(dir, 10000, 10000), large, "more than the file's data", "10000 x 10000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Budget budget(c.budget);
        const QString path = dir(QString::fromLatin1(c.name));
        save_bytes(path, c.bytes);
        QImage img(2, 2, QImage::Format_BGR888);
        QStringList reasons = {refusal([&] { read_bitmap(img, path); })};
        if (c.reducedToo)
            reasons << refusal([&] {
                QSize full;
                read_bitmap_for_box(img, path, 100, 100, full);
            });
        for (const QString &reason : reasons) {
            EXPECT_TRUE(reason.contains(QLatin1String(c.words))) << reason.toStdString();
            EXPECT_TRUE(reason.contains(QLatin1String(c.size))) << reason.toStdString();
        }
        EXPECT_EQ(img.size(), QSize(2, 2));
    }
}

TEST(HostileFiles, TheHeaderIsCheckedBeforeTheRestIsRead)
{
    // Large files (sparse: they take no room on the disk) named as pictures: refused from
    // their first bytes, or from the size their header names, without the rest being read,
    // which would take more memory than the test has.
    Dir dir;
    const Budget budget(qint64(64) << 20);
    save_bytes(dir("text.jpg"), QByteArray());
    save_bytes(dir("over.png"), png_claiming(dir, 8000, 8000));
    for (const char *name : {"text.jpg", "over.png"}) {
        QFile f(dir(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(qint64(64) << 30));
    }
    QImage img(2, 2, QImage::Format_BGR888);
    EXPECT_EQ(refusal([&] { read_bitmap(img, dir("text.jpg")); }), QStringLiteral("the file is not a JPEG picture"));
    EXPECT_TRUE(refusal([&] { read_bitmap(img, dir("over.png")); }).contains(QLatin1String("8000 x 8000")));
    EXPECT_EQ(img.size(), QSize(2, 2));
    // A GIF whose screen gives no size takes it from its frame, as before.
    save_bytes(dir("no-screen.gif"), gif_screen(0, 0));
    ASSERT_TRUE(read_bitmap(img, dir("no-screen.gif")));
    EXPECT_EQ(img.size(), QSize(1, 1));
}

TEST(HostileFiles, HighlyCompressedRealPicturesStillLoad)
{
    // One colour over 9500 x 9500 pixels: 270 MB decoded from about 270 KB, as close to
    // deflate's greatest compression as a real file comes.
    Dir dir;
    const Budget budget(qint64(1) << 40);
    QImage plain(9500, 9500, QImage::Format_BGR888);
    plain.fill(QColor(30, 140, 200));
    ASSERT_TRUE(save_bitmap(plain, dir("plain.png"), false, 90, 9));
    EXPECT_LT(QFileInfo(dir("plain.png")).size(), 400 * 1024);
    plain = QImage();
    QImage loaded;
    ASSERT_TRUE(read_bitmap(loaded, dir("plain.png")));
    EXPECT_EQ(loaded.size(), QSize(9500, 9500));
    EXPECT_EQ(loaded.pixelColor(9499, 9499), QColor(30, 140, 200));
}

namespace {

// A PNG chunk of the given type and data, with its length and checksum.
QByteArray png_chunk(const char *type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    put_be(chunk, 0, quint32(data.size()), 4);
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    put_be(crc, 0, crc32_of(body), 4);
    return chunk + body + crc;
}

// A 1 x 1 colour PNG (signature and header, 33 bytes) and then a chunk of the given type whose
// length claims `claimed` bytes, 16 of them there: 57 bytes in all.
QByteArray png_claiming_chunk(const char *type, quint32 claimed)
{
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8)
                     + png_chunk("IHDR", QByteArray("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13));
    QByteArray length(4, '\0');
    put_be(length, 0, claimed, 4);
    return png + length + QByteArray(type, 4) + QByteArray("keyword\0text....", 16);
}

// png with the chunks put in right after its header.
QByteArray png_with(const QByteArray &png, const QByteArray &chunks)
{
    return png.left(33) + chunks + png.mid(33);
}

QByteArray zlib_of(const QByteArray &bytes)
{
    return qCompress(bytes).mid(4); // Qt puts the length in front of the zlib stream
}

// Random-looking colour rows, the densest a JPEG codes: at quality 100 without halved colour.
void dense_jpeg(const QString &path, int w, int h, bool progressive)
{
    uint32_t seed = 99;
    write_jpeg_rows(
        path, w, h, JCS_EXT_BGR, 3,
        [&](jpeg_compress_struct &cinfo) {
            jpeg_set_quality(&cinfo, 100, TRUE);
            cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
            if (progressive)
                jpeg_simple_progression(&cinfo);
        },
        [&](int, uchar *row) {
            for (int i = 0; i < w * 3; ++i) {
                seed = seed * 1664525u + 1013904223u;
                row[i] = uchar(seed >> 24);
            }
        });
}

} // namespace

TEST(HostileFiles, ClaimedChunksAndTailsTakeLittleMemory)
{
    // Files that claim far more than they hold (a chunk longer than the file), and pictures
    // followed by a gigabyte of something else (sparse: no room on the disk), beside the real
    // files at the edge of each rule: refused or read with a few megabytes, whatever they claim
    // or carry.
    Dir dir;
    const qint64 gigabyte = qint64(1) << 30;
    PngKind rgb{"rgb", PNG_COLOR_TYPE_RGB, 8, false, false};
    const QImage pngPicture = write_png(dir("plain.png"), rgb, 300, 200);
    const QByteArray png = load_bytes(dir("plain.png"));
    // Large ancillary chunks that are in the file: 20 MB of text, text that inflates to 64 MB, a
    // colour profile.
    const QByteArray bigText = png_chunk("tEXt", "Comment" + QByteArray(1, '\0') + QByteArray(20 << 20, 'x'));
    const QByteArray inflating =
        png_chunk("zTXt", "Comment" + QByteArray(2, '\0') + zlib_of(QByteArray(64 << 20, 'y')));
    const QByteArray profile = png_chunk("iCCP", "ICC" + QByteArray(2, '\0') + zlib_of(QByteArray(3 << 20, 'z')));

    // Five frames of 16 colours, each another: only the first is shown, read whole.
    auto gifFrame = [](int i) {
        QImage f(120, 80, QImage::Format_RGB32);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                f.setPixel(x, y, qRgb(((x / 8 + y / 8 + i) % 16) * 16, 255 - (x / 8 + i) % 16 * 16, 128));
        return f;
    };
    {
        GifWriter gif;
        gif.open(dir("frames.gif"), 120, 80, 0);
        for (int i = 0; i < 5; ++i)
            gif.addFrame(gifFrame(i), 10);
        gif.close();
    }
    const QImage bmpPicture = write_bmp(dir("plain.bmp"), BmpKind{"24", 24, false, 40, false}, 61, 37);
    QByteArray zeroSizes = load_bytes(dir("plain.bmp"));
    zeroSizes.replace(2, 4, QByteArray(4, '\0'));  // the file's size
    zeroSizes.replace(34, 4, QByteArray(4, '\0')); // the rows' size
    // A run-length picture: each row one run of entry 3, ended; the last row's end code missing.
    QByteArray runs;
    for (int y = 0; y < 30; ++y)
        runs += QByteArray("\x28\x03", 2) + (y < 29 ? QByteArray("\0\0", 2) : QByteArray());
    QImage rlePicture(40, 30, QImage::Format_RGB32);
    rlePicture.fill(qRgb(48, 255 - 48, 3));

    dense_jpeg(dir("dense.jpg"), 480, 320, false);
    dense_jpeg(dir("dense-progressive.jpg"), 480, 320, true);
    QImage jpegPicture;
    ASSERT_TRUE(read_bitmap(jpegPicture, dir("dense.jpg")));
    QByteArray unended = load_bytes(dir("dense.jpg")), progressiveUnended = load_bytes(dir("dense-progressive.jpg"));
    ASSERT_TRUE(unended.endsWith("\xFF\xD9") && progressiveUnended.endsWith("\xFF\xD9"));
    unended.chop(2);
    progressiveUnended.chop(2);

    const struct
    {
        const char *name;
        QByteArray bytes;
        qint64 tail;         // zero bytes after them
        QImage picture;      // null: refused
    } cases[] = {
        // Chunks libpng would allocate (and clear) a buffer of their length for.
        {"text.png", png_claiming_chunk("tEXt", 0x3fffffff), 0, {}},
        {"ztext.png", png_claiming_chunk("zTXt", 0x3fffffff), 0, {}},
        {"itext.png", png_claiming_chunk("iTXt", 0x3fffffff), 0, {}},
        {"palette.png", png_claiming_chunk("sPLT", 0x3fffffff), 0, {}},
        {"calibration.png", png_claiming_chunk("pCAL", 0x3fffffff), 0, {}},
        {"scale.png", png_claiming_chunk("sCAL", 0x3fffffff), 0, {}},
        {"exif.png", png_claiming_chunk("eXIf", 0x3fffffff), 0, {}},
        {"profile.png", png_claiming_chunk("iCCP", 0x3fffffff), 0, {}},
        {"unknown.png", png_claiming_chunk("abCd", 0x3fffffff), 0, {}},
        // Large chunks that the file does hold load, as the picture without them.
        {"big-text.png", png_with(png, bigText), 0, pngPicture},
        {"inflating-text.png", png_with(png, inflating + profile), 0, pngPicture},
        // Tails after pictures that end where their structure says.
        {"frames.gif", load_bytes(dir("frames.gif")), gigabyte, gifFrame(0)},
        {"plain.bmp", load_bytes(dir("plain.bmp")), gigabyte, bmpPicture},
        {"zero-sizes.bmp", zeroSizes, gigabyte, bmpPicture},
        {"zero-sizes-whole.bmp", zeroSizes, 0, bmpPicture},
        {"rle.bmp", rle_bmp(8, 40, 30, runs), gigabyte, rlePicture},
        // The end marker missing: the densest data a scan can hold is read, and no more. A
        // progressive picture looks for the marker after its last scan and is refused.
        {"unended.jpg", unended, gigabyte, jpegPicture},
        {"unended-progressive.jpg", progressiveUnended, gigabyte, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir(QLatin1String("case-") + QLatin1String(c.name));
        save_bytes(path, c.bytes);
        if (c.tail > 0) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.resize(f.size() + c.tail));
        }
        QImage img;
        QString reason;
        const usage::Cost cost = usage::cost_of([&] {
            try {
                read_bitmap(img, path);
            } catch (const FileError &e) {
                reason = e.reason();
            }
        });
        if (c.picture.isNull()) {
            EXPECT_FALSE(reason.isEmpty());
        } else {
            EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
            EXPECT_EQ(img.convertToFormat(QImage::Format_RGB32), c.picture.convertToFormat(QImage::Format_RGB32));
        }
        // Every picture here is small: beyond the bytes a file really holds for it, a read takes
        // a few MB at most.
        const qint64 held = c.tail > 0 || c.bytes.size() < 1024 ? 0 : c.bytes.size();
        if (cost.read >= 0) {
            EXPECT_LT(cost.read, held + (qint64(12) << 20));
        }
        if (cost.peakRise >= 0) {
            EXPECT_LT(cost.peakRise, 3 * held + (qint64(24) << 20));
        }
        QFile::remove(path);
    }
}

TEST(HostileFiles, OnlyOrdinaryFilesAreReadAndReplaced)
{
    Dir dir;
    const QString fifo = dir("pipe.png"), folder = dir("folder.png");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.tmp.path()).mkdir(QStringLiteral("folder.png")));
    QImage img;
    QSize size;
    // No writer ever opens the pipe: a reader that waited for one would never return.
    for (const QString &reason :
         {refusal([&] { read_bitmap(img, fifo); }), refusal([&] { read_jpeg_file(img, fifo); }),
          refusal([&] { read_picture_size(size, fifo); }), refusal([&] { read_bitmap(img, folder); })})
        EXPECT_TRUE(reason.contains(QLatin1String("not an ordinary file"))) << reason.toStdString();

    // Links to a device, a link to nothing, a pipe and a folder as the name to save: refused,
    // the device stays a device and nothing is made where the link points.
    const QImage picture = photo_like(8, 8);
    QStringList targets = {fifo, folder, dir("broken.png")};
    ASSERT_TRUE(QFile::link(dir("nothing.png"), dir("broken.png")));
    // The device the links name is one of the test's own where it may make one (as root, where a
    // save that went wrong would otherwise replace the system's /dev/null); elsewhere /dev/null,
    // whose folder such a user cannot write into.
    QString device = dir("null-device");
    if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        device = QStringLiteral("/dev/null");
    for (const char *name : {"device.bmp", "device.gif", "device.jpg", "device.png"}) {
        ASSERT_TRUE(QFile::link(device, dir(QString::fromLatin1(name))));
        targets << dir(QString::fromLatin1(name));
    }
    for (const QString &target : targets) {
        SCOPED_TRACE(target.toStdString());
        const QString reason = refusal([&] { save_bitmap(picture, target, false, 90); });
        EXPECT_TRUE(reason.contains(QLatin1String("not to an ordinary file"))) << reason.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(device).constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_FALSE(QFileInfo::exists(dir("nothing.png")));

    // A link to an ordinary file: the file it names is replaced, the link stays a link.
    ASSERT_TRUE(save_bitmap(photo_like(4, 4), dir("target.png"), false, 90));
    ASSERT_TRUE(QFile::link(dir("target.png"), dir("link.png")));
    ASSERT_TRUE(save_bitmap(picture, dir("link.png"), false, 90));
    EXPECT_TRUE(QFileInfo(dir("link.png")).isSymLink());
    QImage back;
    ASSERT_TRUE(read_bitmap(back, dir("target.png")));
    EXPECT_EQ(back.size(), QSize(8, 8));
}

TEST(HostileFiles, ReasonsComeInTheLanguageSet)
{
    Dir dir;
    save_bytes(dir("text.jpg"), QByteArray("not a picture at all"));
    QImage img;
    EXPECT_EQ(refusal([&] { read_bitmap(img, dir("text.jpg")); }), QStringLiteral("the file is not a JPEG picture"));
    {
        const ReasonLanguage russian(Language::Russian);
        EXPECT_EQ(refusal([&] { read_bitmap(img, dir("text.jpg")); }),
                  QStringLiteral("файл не является изображением JPEG"));
        EXPECT_EQ(refusal([&] { read_bitmap(img, dir("missing.png")); }),
                  QStringLiteral("файл не открывается: нет такого файла или папки"));
        const Budget budget(qint64(64) << 20);
        save_bytes(dir("over.png"), png_claiming(dir, 8000, 8000));
        EXPECT_EQ(refusal([&] { read_bitmap(img, dir("over.png")); }),
                  QStringLiteral("изображению 8000 x 8000 пикселей нужно больше памяти, чем можно занять (64 МБ)"));
    }
    EXPECT_EQ(refusal([&] { read_bitmap(img, dir("missing.png")); }),
              QStringLiteral("the file cannot be opened: No such file or directory"));
    // Every reason has its text in both languages, with the same values put in.
    for (int r = 0; r < int(Reason::Count); ++r) {
        const QString english = reasonText(Reason(r), Language::English);
        const QString russian = reasonText(Reason(r), Language::Russian);
        EXPECT_FALSE(english.isEmpty()) << r;
        EXPECT_NE(russian, english) << r;
        for (const char *marker : {"%1", "%2", "%3", "%4", "%5"})
            EXPECT_EQ(russian.contains(QLatin1String(marker)), english.contains(QLatin1String(marker))) << r << marker;
    }
}
