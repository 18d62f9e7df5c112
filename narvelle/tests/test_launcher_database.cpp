// The launcher's database on real SQLite files: cards, slides, broken rows and pictures,
// missing files; the lightened card picture; what a card may start or open; the update decision.
#include "launch_targets.h"
#include "launcher_database.h"
#include "launcher_fixture.h"
#include "update_check.h"

#include "memory_budget.h"
#include "picture_fixtures.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <zlib.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace narvelle;
using namespace narvelle::testing;

namespace {

// Each test gets a fresh temporary folder and a Narvelle.db path in it that does not exist yet;
// both go with the fixture.
class NarvelleDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Made before any connection opens; later calls return the same object.
        application();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Narvelle.db"));
    }
    QTemporaryDir dir;
    QString path;
};

// The red channel of the centre pixel; the test pictures are grey, so it is their grey level, near
// 80 for makeDatabase's second slide.
int grey(const QImage &image)
{
    return qRed(image.pixel(image.width() / 2, image.height() / 2));
}

// A pattern in the top-left 400 x 400 pixels, grey beyond: the card's corner tells one pixel
// from another, and the rest deflates to almost nothing.
QRgb patternPixel(int x, int y)
{
    // Red repeats every 251 columns and green every 241 rows, so neighbouring pixels in a 160 x
    // 270 corner differ; (37, 269) gives (37, 28, 5).
    return x < 400 && y < 400 ? qRgb(x % 251, y % 241, (x + y) % 7) : qRgb(128, 128, 128);
}

// A width x height RGB PNG of patternPixel, made a row at a time: the picture itself is never
// held, so the test's own memory stays small. Interlaced, it is of one colour.
QByteArray patternPng(int width, int height, bool interlaced = false)
{
    // The PNG signature, then each chunk as a big-endian length, the type, the data and a CRC over
    // type plus data.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&png](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type, 4) + data;
        const quint32 length = quint32(data.size());
        // zlib's crc32 from 0 is the CRC that PNG chunks carry; the length counts the data alone,
        // not the type.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
        for (int i = 3; i >= 0; --i)
            png.append(char(length >> (8 * i)));
        png.append(body);
        for (int i = 3; i >= 0; --i)
            png.append(char(crc >> (8 * i)));
    };
    QByteArray header;
    for (const quint32 v : {quint32(width), quint32(height)})
        for (int i = 3; i >= 0; --i)
            header.append(char(v >> (8 * i)));
    header.append(interlaced ? QByteArray("\x08\x02\x00\x00\x01", 5) // 8 bits, RGB, Adam7
                             : QByteArray("\x08\x02\x00\x00\x00", 5));
    chunk("IHDR", header);

    // Level 1 favours speed; the large pictures still shrink to little because every row past 400
    // is the same.
    z_stream z{};
    deflateInit(&z, 1);
    if (interlaced) {
        // The seven passes' rows one after the other, each of its pass's width.
        const int x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
        const int y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
        QByteArray data;
        for (int pass = 0; pass < 7; ++pass) {
            // The pixels after the pass's start divided by its step, rounded up; a picture
            // narrower or shorter than the start gives an empty pass, which has no rows and no
            // filter bytes.
            const int w = width > x0[pass] ? (width - x0[pass] + dx[pass] - 1) / dx[pass] : 0;
            const int h = height > y0[pass] ? (height - y0[pass] + dy[pass] - 1) / dy[pass] : 0;
            // Each row is filter byte 0 and then w pixels of 0x50 in all three channels, which is
            // why these pictures are one colour.
            if (w > 0)
                for (int y = 0; y < h; ++y)
                    data.append('\0').append(QByteArray(w * 3, '\x50'));
        }
        // compressBound gives room enough for the whole stream, so one compress2 call holds it.
        QByteArray out(int(compressBound(uLong(data.size()))), '\0');
        uLongf size = uLongf(out.size());
        compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), 1);
        out.resize(int(size));
        deflateEnd(&z);
        chunk("IDAT", out);
        chunk("IEND", QByteArray());
        return png;
    }
    // One row buffer serves every row, and deflate output leaves in 64 KB pieces; only the
    // compressed stream grows.
    QByteArray row(1 + width * 3, '\0'), out, buffer(1 << 16, '\0');
    for (int y = 0; y < height; ++y) {
        uchar *p = reinterpret_cast<uchar *>(row.data()) + 1;
        // Row 400 itself is filled and is all grey, since patternPixel needs y < 400, so every
        // later row repeats a grey row.
        for (int x = 0; x < width && y <= 400; ++x, p += 3) { // rows below 400 stay as row 400
            const QRgb c = patternPixel(x, y);
            p[0] = uchar(qRed(c));
            p[1] = uchar(qGreen(c));
            p[2] = uchar(qBlue(c));
        }
        z.next_in = reinterpret_cast<Bytef *>(row.data());
        z.avail_in = uInt(row.size());
        // Only the last row finishes the stream; before it deflate may hold input back.
        const int flush = y == height - 1 ? Z_FINISH : Z_NO_FLUSH;
        // A full buffer means more output may be waiting, so deflate runs again until it leaves
        // room.
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IDAT", out);
    chunk("IEND", QByteArray());
    return png;
}

// Reads a /proc/self/status line such as "VmHWM:  1234 kB" and returns the number; -1 when the
// file or the field is missing.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resets the process's peak resident size to its present one and returns that, in KB.
qint64 startPeakMeasure()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    // The present resident size is the baseline peakResidentKb is measured against.
    return statusKb("VmRSS:");
}

qint64 peakResidentKb()
{
    return statusKb("VmHWM:");
}

} // namespace

TEST_F(NarvelleDatabase, CardsComeInIdOrderWithTheirTextsAndAtMostTwenty)
{
    struct Case {
        int rows;
        int cards;
    };
    // Each case rebuilds the file at the same path: 5 rows give 5 cards, 25 give only the first
    // 20, and an empty table gives none with ok still true.
    for (const Case c : {Case{5, 5}, Case{25, 20}, Case{0, 0}}) {
        ASSERT_TRUE(makeDatabase(path, c.rows));
        LauncherDatabase db;
        ASSERT_TRUE(db.open(path));
        const CardsResult result = db.loadCards();
        EXPECT_TRUE(result.ok) << c.rows;
        ASSERT_EQ(result.cards.size(), c.cards) << c.rows;
        for (int n = 0; n < c.cards; ++n) {
            const ProgramCard &card = result.cards[n];
            const ProgramRow row = programRow(n + 1);
            EXPECT_EQ(card.id, n + 1);
            EXPECT_EQ(card.program, row.program);
            EXPECT_EQ(card.exe, row.exe);
            EXPECT_EQ(card.help, row.help);
            EXPECT_EQ(card.help_url, row.help_url);
            EXPECT_EQ(card.task, row.task);
            EXPECT_EQ(card.result, row.result);
            EXPECT_EQ(card.normal.size(), QSize(160, 270));
            // programRow paints program n with green 40 + n, so card 3 reads (100, 43, 200) and
            // its light copy, 10 more in each channel, (110, 53, 210).
            EXPECT_EQ(card.normal.pixel(5, 5), QColor(100, 40 + n + 1, 200).rgb());
            EXPECT_EQ(card.light.pixel(5, 5), QColor(110, 50 + n + 1, 210).rgb());
        }
    }
}

TEST_F(NarvelleDatabase, InterlacedCameraSizeCardsLoadAndABrokenOneKeepsTheCardsBeforeIt)
{
    // Interlaced pictures decode every pass however little of them a card shows: the seven
    // passes together decode each pixel once, which a picture of any size a camera makes may
    // take, with alpha or without.
    const struct
    {
        QSize size;
        int channels;
    } cameraCards[] = {{{1600, 1200}, 3}, {{1920, 1080}, 3}, {{4000, 3000}, 4},
                       {{6000, 4000}, 3}, {{6000, 4000}, 4}, {{8000, 6000}, 4}};
    {
        LauncherDatabaseWriter writer;
        ASSERT_TRUE(writer.create(path));
        int id = 0;
        for (const auto &c : cameraCards) {
            ProgramRow row = programRow(++id);
            // Each camera card is one interlaced colour, 0x50, in 3 or 4 channels, so the card's
            // bottom-right pixel (159, 269) must be that grey.
            row.pic = fixtures::one_colour_interlaced_png(c.size.width(), c.size.height(), 0x50, c.channels);
            ASSERT_TRUE(writer.addProgram(row));
        }
        writer.close();
    }
    {
        LauncherDatabase db;
        ASSERT_TRUE(db.open(path));
        const CardsResult result = db.loadCards();
        EXPECT_TRUE(result.ok);
        ASSERT_EQ(result.cards.size(), std::size(cameraCards));
        for (const ProgramCard &card : result.cards) {
            EXPECT_EQ(card.normal.size(), QSize(160, 270)) << card.id;
            EXPECT_EQ(card.normal.pixel(159, 269), QColor(0x50, 0x50, 0x50).rgb()) << card.id;
        }
    }

    // Broken, or interlaced over 46000 x 46000 pixels (6 GB of work from 8 MB), the card is
    // refused at once; the cards before it stay.
    const QByteArray bomb = fixtures::one_colour_interlaced_png(46000, 46000, 0x50);
    // A null array leaves programRow's own picture, so nothing breaks; text that is no PNG and the
    // oversized interlaced picture are the two bad cases.
    for (const QByteArray &bad : {QByteArray(), QByteArray("not a png at all"), bomb}) {
        {
            QFile::remove(path);
            LauncherDatabaseWriter writer;
            ASSERT_TRUE(writer.create(path));
            for (int id = 1; id <= 5; ++id) {
                ProgramRow row = programRow(id);
                // Cards 1 to 3 are interlaced pictures of 400 x 300, 800 x 600 and 1200 x 900,
                // each one colour, checked at the same pixel below.
                if (id <= 3)
                    row.pic = patternPng(400 * id, 300 * id, true);
                if (id == 4 && !bad.isNull())
                    row.pic = bad;
                ASSERT_TRUE(writer.addProgram(row));
            }
            writer.close();
        }
        LauncherDatabase db;
        ASSERT_TRUE(db.open(path));
        const CardsResult result = db.loadCards();
        // With a bad fourth card ok is false and only cards 1 to 3 come back; card 5 is absent
        // too.
        EXPECT_EQ(result.ok, bad.isNull());
        ASSERT_EQ(result.cards.size(), bad.isNull() ? 5 : 3);
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(result.cards[n].normal.pixel(159, 269), QColor(0x50, 0x50, 0x50).rgb()) << n;
    }
}

TEST_F(NarvelleDatabase, AnOversizedCardKeepsOnlyTheCornerItShowsAndOneOverTheBudgetStopsTheCards)
{
    // A 6000 x 6000 card: 108 MB decoded, a few hundred kilobytes as PNG.
    const int side = 6000;
    {
        LauncherDatabaseWriter writer;
        ASSERT_TRUE(writer.create(path));
        for (int id = 1; id <= 4; ++id) {
            ProgramRow row = programRow(id);
            // Card 3 is a 6000 x 6000 RGB pattern; cards 1, 2 and 4 keep their plain pictures.
            if (id == 3)
                row.pic = patternPng(side, side);
            ASSERT_TRUE(writer.addProgram(row));
        }
        writer.close();
    }
    LauncherDatabase db;
    ASSERT_TRUE(db.open(path));
    // The baseline is taken after opening, so only the growth during loadCards counts.
    const qint64 before = startPeakMeasure();
    const CardsResult result = db.loadCards();
    // Only a pass/fail bound, far above the corner's few hundred kilobytes and far below the
    // whole card: the picture is never held whole, not even for a moment.
    EXPECT_LT(peakResidentKb() - before, 40 * 1024);
    EXPECT_TRUE(result.ok);
    ASSERT_EQ(result.cards.size(), 4);
    const QImage &card = result.cards[2].normal;
    ASSERT_EQ(card.size(), QSize(160, 270));
    // The card is the picture's top-left 160 x 270 corner, neither scaled nor moved: each pixel
    // checked equals patternPixel at the same place, e.g. (159, 0) is (159, 0, 5).
    for (const QPoint p : {QPoint(0, 0), QPoint(159, 0), QPoint(37, 269), QPoint(159, 269)})
        EXPECT_EQ(card.pixel(p), patternPixel(p.x(), p.y())) << p.x() << "," << p.y();
    EXPECT_EQ(result.cards[2].light.size(), card.size());
    EXPECT_EQ(result.cards[1].normal.size(), QSize(160, 270));

    // Over the memory budget the card is a load failure; the cards before it stay.
    setMemoryBudget(qint64(side) * side * 3 - 1);
    // The guard sets the budget back to 0 on every way out of the test, a failed ASSERT included.
    const auto restore = qScopeGuard([] { setMemoryBudget(0); });
    const CardsResult refused = db.loadCards();
    EXPECT_FALSE(refused.ok);
    // Cards 1 and 2, those before the refused one, remain.
    EXPECT_EQ(refused.cards.size(), 2);
}

TEST_F(NarvelleDatabase, ALargeSlideComesNoLargerThanNeededToFillItsBox)
{
    {
        LauncherDatabaseWriter writer;
        ASSERT_TRUE(writer.create(path));
        ASSERT_TRUE(writer.addProgram(programRow(1)));
        ASSERT_TRUE(writer.addSlide(SlideRow{1, 1, jpegBytes(plainPicture(4000, 3000, QColor(90, 90, 90)), 80),
                                             QStringLiteral("большой"), QString()}));
        writer.close();
    }
    LauncherDatabase db;
    ASSERT_TRUE(db.open(path));
    struct Case { QSize box, expected; };
    // The expected sizes are the 4000 x 3000 slide divided by 8 for the 448 x 300 box and by 4 for
    // 900 x 900; one more halving, 250 or 500 wide, would be narrower than the box. An invalid box
    // keeps the full size.
    for (const Case c : {Case{QSize(448, 300), QSize(500, 375)}, Case{QSize(900, 900), QSize(1000, 750)},
                         Case{QSize(), QSize(4000, 3000)}}) {
        Slide slide;
        bool found = false;
        ASSERT_TRUE(db.slide(1, 0, slide, found, c.box));
        ASSERT_TRUE(found);
        EXPECT_EQ(slide.picture.size(), c.expected) << c.box.width();
        // JPEG at quality 80 moves the grey a little, hence the tolerance of 3.
        EXPECT_NEAR(grey(slide.picture), 90, 3);
    }
    // Over the memory budget the slide is refused.
    setMemoryBudget(4000 * 3000 * 3 - 1);
    const auto restore = qScopeGuard([] { setMemoryBudget(0); });
    Slide slide;
    bool found = false;
    EXPECT_FALSE(db.slide(1, 0, slide, found, QSize(448, 300)));
}

TEST_F(NarvelleDatabase, AMissingColumnIsALoadFailureWithoutCards)
{
    LauncherDatabaseWriter writer;
    ASSERT_TRUE(writer.create(path));
    // The programs table is remade with only two columns, so loading fails and no partial list of
    // cards comes back.
    ASSERT_TRUE(writer.exec(QStringLiteral("drop table programs")));
    ASSERT_TRUE(writer.exec(QStringLiteral("create table programs (id integer, program text)")));
    writer.close();
    LauncherDatabase db;
    ASSERT_TRUE(db.open(path));
    const CardsResult result = db.loadCards();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cards.isEmpty());
}

TEST_F(NarvelleDatabase, AMissingOrForeignFileIsNotOpenedAndNotCreated)
{
    LauncherDatabase missing;
    // Opening a missing path must not leave an empty database file behind it.
    EXPECT_FALSE(missing.open(path));
    EXPECT_FALSE(QFile::exists(path));

    EXPECT_FALSE(LauncherDatabase().open(dir.path())); // a folder
    // A named pipe: SQLite would wait on it for a writer that never comes.
    const QString pipe = dir.filePath(QStringLiteral("pipe.db"));
    // Owner read and write; mkfifo returning 0 means the pipe exists.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(LauncherDatabase().open(pipe));

    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // A 4096-byte text file, with no SQLite header, is refused as well.
    text.write(QByteArray(4096, 'x'));
    text.close();
    EXPECT_FALSE(LauncherDatabase().open(path));
}

TEST_F(NarvelleDatabase, SlidesComeInOrderIdOrderAndCountPerProgram)
{
    // Three programs with 3, 0 and 1 slides, each program's order_ids written from the highest
    // down.
    ASSERT_TRUE(makeDatabase(path, 3, {3, 0, 1}));
    LauncherDatabase db;
    ASSERT_TRUE(db.open(path));
    // Program 99 does not exist, which counts as zero slides rather than a failure.
    for (const auto &[id, expected] : {std::pair{1, 3}, std::pair{2, 0}, std::pair{3, 1}, std::pair{99, 0}}) {
        int count = -1;
        ASSERT_TRUE(db.slideCount(id, count));
        EXPECT_EQ(count, expected) << id;
    }
    for (int num = 0; num < 3; ++num) {
        Slide slide;
        bool found = false;
        ASSERT_TRUE(db.slide(1, num, slide, found));
        ASSERT_TRUE(found);
        EXPECT_EQ(slide.comment, QStringLiteral("Слайд %1").arg(num + 1));
        EXPECT_EQ(slide.url, QStringLiteral("/gallery/1_%1.html").arg(num + 1));
        // Slide num is the one with order_id num + 1, so its grey is 40, 80 and 120 in turn.
        EXPECT_NEAR(grey(slide.picture), 40 * (num + 1), 3);
    }
    Slide slide;
    bool found = true;
    // Past the last slide the call still succeeds but sets found to false; found starts true to
    // show that the call sets it.
    EXPECT_TRUE(db.slide(1, 3, slide, found));
    EXPECT_FALSE(found);
}

TEST_F(NarvelleDatabase, ASlideThatIsNoJpegOrAMissingTableFails)
{
    {
        LauncherDatabaseWriter writer;
        ASSERT_TRUE(writer.create(path));
        ASSERT_TRUE(writer.addProgram(programRow(1)));
        SlideRow bad = slideRow(1, 1);
        // A PNG where the slide's JPEG belongs makes the slide call fail.
        bad.pic = pngBytes(plainPicture(8, 8, Qt::red));
        ASSERT_TRUE(writer.addSlide(bad));
        writer.close();
    }
    LauncherDatabase db;
    ASSERT_TRUE(db.open(path));
    Slide slide;
    bool found = false;
    EXPECT_FALSE(db.slide(1, 0, slide, found));

    LauncherDatabaseWriter writer;
    const QString other = dir.filePath(QStringLiteral("other.db"));
    ASSERT_TRUE(writer.create(other));
    // Dropping images leaves programs in place, so the file still opens and only the slide calls
    // fail.
    ASSERT_TRUE(writer.exec(QStringLiteral("drop table images")));
    writer.close();
    LauncherDatabase noImages;
    ASSERT_TRUE(noImages.open(other));
    int count = 0;
    EXPECT_FALSE(noImages.slideCount(1, count));
    EXPECT_FALSE(noImages.slide(1, 0, slide, found));
}

// Another program holding the write lock: each statement fails within the busy limit set on
// the connection, where the driver's default would wait five seconds, and reads again once the
// lock goes.
TEST_F(NarvelleDatabase, ALockedDatabaseFailsEachStatementAtOnce)
{
    ASSERT_TRUE(makeDatabase(path, 2, {2}));
    LauncherDatabase db;
    ASSERT_TRUE(db.open(path));
    // The connection reports the 100 ms limit set by addSqliteConnection, not the driver's
    // default.
    EXPECT_EQ(db.busyTimeout(), kBusyTimeoutMs);
    int count = -1;
    Slide slide;
    bool found = false;
    {
        // While the lock lives every read fails, and so does opening a new connection on the file.
        DatabaseLock lock(path);
        ASSERT_TRUE(lock.locked());
        EXPECT_FALSE(db.loadCards().ok);
        EXPECT_FALSE(db.slideCount(1, count));
        EXPECT_FALSE(db.slide(1, 0, slide, found));
        LauncherDatabase starting;
        EXPECT_FALSE(starting.open(path));
    }
    // Once the lock is rolled back and its connection removed, the same connection reads normally
    // again.
    EXPECT_EQ(db.loadCards().cards.size(), 2);
    ASSERT_TRUE(db.slideCount(1, count));
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(db.slide(1, 0, slide, found));
    EXPECT_TRUE(found);
}

TEST(NarvelleMoreLight, RaisesColourChannelsAndCapsThemLeavingAlpha)
{
    struct Case {
        int in, out;
    };
    QImage image(8, 1, QImage::Format_ARGB32);
    // Each channel gains 10 and stops at 255: 244 becomes 254, and 245 already reaches 255.
    const Case cases[] = {{0, 10}, {100, 110}, {244, 254}, {245, 255}, {250, 255}, {255, 255}};
    for (int x = 0; x < 6; ++x)
        image.setPixel(x, 0, qRgba(cases[x].in, cases[5 - x].in, cases[x].in, 77));
    moreLight(image);
    for (int x = 0; x < 6; ++x) {
        const QRgb p = image.pixel(x, 0);
        EXPECT_EQ(qRed(p), cases[x].out) << cases[x].in;
        EXPECT_EQ(qGreen(p), cases[5 - x].out);
        EXPECT_EQ(qBlue(p), cases[x].out);
        EXPECT_EQ(qAlpha(p), 77);
    }
    // A 24-bit picture becomes 32 bits first.
    QImage rgb(2, 2, QImage::Format_RGB888);
    rgb.fill(QColor(1, 2, 3));
    moreLight(rgb);
    EXPECT_EQ(rgb.depth(), 32);
    // (1, 2, 3) becomes (11, 12, 13) in the picture, now 32 bits deep.
    EXPECT_EQ(rgb.pixel(1, 1), QColor(11, 12, 13).rgb());
}

TEST(NarvelleLaunchTargets, OnlyExecutableFilesInsideTheFolderAreStarted)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString root = dir.path();
    auto makeFile = [](const QString &path, bool executable) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                    : QFile::ReadOwner | QFile::WriteOwner);
    };
    makeFile(root + "/Prog", true);
    makeFile(root + "/notes.txt", false);
    QDir(root).mkdir("sub");
    makeFile(root + "/sub/Tool", true);
    makeFile(outside.path() + "/x", true);
    // A link inside the folder pointing at an executable outside it.
    QFile::link(outside.path() + "/x", root + "/escape");

    struct Case {
        QString name;
        bool started;
    };
    // Names are taken relative to the folder; parent steps, absolute paths and a link leading out
    // are all refused, even when they end at an executable.
    const Case cases[] = {
        {"Prog", true},
        {"sub/Tool", true},
        {"./Prog", true},
        {"notes.txt", false},                       // not executable
        {"sub", false},                             // a folder
        {"Missing", false},
        {"", false},
        {"../" + QFileInfo(outside.path()).fileName() + "/x", false},
        {"../x", false},
        {outside.path() + "/x", false},              // absolute
        {"/bin/sh", false},
        {"escape", false},                          // a link pointing out of the folder
        {"sub/../../x", false},
    };
    for (const Case &c : cases) {
        const QString path = programInFolder(root, c.name);
        EXPECT_EQ(!path.isEmpty(), c.started) << c.name.toStdString();
        if (c.started) {
            // A started program's path is canonical and lies inside the folder's canonical path.
            EXPECT_TRUE(path.startsWith(QFileInfo(root).canonicalFilePath() + "/"));
        }
    }
    // fileInFolder takes the non-executable text file but refuses the same escapes.
    EXPECT_FALSE(fileInFolder(root, "notes.txt").isEmpty());
    EXPECT_TRUE(fileInFolder(root, "../x").isEmpty());
    EXPECT_TRUE(fileInFolder(root, "escape").isEmpty());
}

TEST(NarvelleLaunchTargets, LinksArePagesOnTheSiteOrWholeHttpAddresses)
{
    const QString site = "http://127.0.0.1:8080";
    struct Case {
        QString link;
        QString url; // "" : nothing is opened
    };
    // A relative link, with or without a leading slash, joins the site; an https address stays as
    // it is; other schemes and blanks give an empty URL.
    const Case cases[] = {
        {"/help/a.html", "http://127.0.0.1:8080/help/a.html"},
        {"help/a.html", "http://127.0.0.1:8080/help/a.html"},
        {"https://other.example/page", "https://other.example/page"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"mailto:a@b.c", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(siteLink(c.link, site).toString(), c.url) << c.link.toStdString();
}

TEST(NarvelleUpdateCheck, OnlyAnotherVersionIsAnnounced)
{
    struct Case {
        bool ok;
        QString reply;
        QString announced;
    };
    // Any version other than "1.1" is announced, an older "1.0" too; whitespace round the reply is
    // ignored.
    const Case cases[] = {
        {true, "1.1", ""},
        {true, "1.1\n", ""},
        {true, " 1.1\r\n", ""},
        {true, "1.2", "1.2"},
        {true, "2.0.1\n", "2.0.1"},
        {true, "1.0", "1.0"},
        {true, "", ""},
        {true, "<html><body>Not here</body></html>", ""},
        {true, "1.2 beta", ""},
        {true, QString(21, '1'), ""},
        {false, "1.2", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(newVersionFromReply(c.ok, c.reply), c.announced) << c.reply.toStdString();
    EXPECT_EQ(versionUrl("http://127.0.0.1:5").toString(), "http://127.0.0.1:5/version.php?id=72");
    EXPECT_EQ(productUrl("http://127.0.0.1:5").toString(), "http://127.0.0.1:5/product.php?id=72");
}
