// Files that claim more than they hold, names that are no ordinary files, and the language of
// the reasons the toolkit gives: every refusal comes before anything of the claimed size is
// allocated, and names the size.

#include "memory_budget.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "picture_size.h"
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
