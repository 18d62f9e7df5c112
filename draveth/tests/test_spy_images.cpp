// The folder watcher over real folders of real picture files, with its five workers delivering
// thumbnails through the event loop as the window receives them.

#include "spy_images.h"
#include "thumbnail_updater.h"
#include "memory_budget.h"
#include "paths.h"
#include "picture_files.h"
#include "picture_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace draveth;

namespace {

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "draveth_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

QImage solid(int w, int h, uchar b, uchar g, uchar r)
{
    QImage img(w, h, QImage::Format_BGR888);
    img.fill(QColor(r, g, b));
    return img;
}

void setTime(const QString &path, time_t seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A watcher, its workers and the window side that stores what they deliver.
struct Pane
{
    SpyImages si;
    QObject window;
    std::mutex renderedMutex;
    std::map<int, int> rendered; // entry index -> times rendered, counted on the workers
    int stored = 0;
    std::vector<std::unique_ptr<ThumbnailUpdater>> workers; // last: joined before the rest goes

    explicit Pane(int workerCount = ThumbnailUpdater::PerWatcher)
    {
        ensureApp();
        for (int k = 0; k < workerCount; ++k) {
            auto w = std::make_unique<PhotoUpdater>(si);
            // Counted on the worker before the thumbnail is posted to the window: slots run in
            // the order they were connected, and the window may store the thumbnail (and the
            // test read the counts) before the worker goes on to a slot connected after.
            QObject::connect(w.get(), &ThumbnailUpdater::Update, w.get(), [this](const Thumbnail &t) {
                std::lock_guard lock(renderedMutex);
                ++rendered[t.index];
            }, Qt::DirectConnection);
            QObject::connect(w.get(), &ThumbnailUpdater::Update, &window,
                             [this](const Thumbnail &t) { stored += si.StoreThumbnail(t); }, Qt::QueuedConnection);
            w->start();
            workers.push_back(std::move(w));
        }
    }

    ~Pane()
    {
        for (auto &w : workers)
            w->RequestStop();
    }

    // Runs the event loop until every entry has its thumbnail (at most 10 s).
    bool drain()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            QCoreApplication::processEvents();
            bool all = si.Pending() == 0;
            for (int i = 0; all && i < si.Count(); ++i)
                all = !si.Cell(i).isNull();
            if (all)
                return true;
            QThread::msleep(1);
        }
        return false;
    }

    // Watches dir and waits until every file has its thumbnail.
    bool watch(const QString &dir)
    {
        si.SetDirectory(dir);
        return si.Reload() && drain();
    }

    int renders()
    {
        std::lock_guard lock(renderedMutex);
        int n = 0;
        for (const auto &[index, times] : rendered)
            n += times;
        return n;
    }
};

struct Folder
{
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    void picture(const QString &name, const QImage &img) const
    {
        ASSERT_TRUE(save_bitmap(img, path(name), false, 90));
    }
};

// Bounding box of the cell's pixels that are not the grey of an empty cell.
QRect drawnPart(const QImage &cell)
{
    QRect box;
    for (int y = 0; y < cell.height(); ++y) {
        const uchar *p = cell.constScanLine(y);
        for (int x = 0; x < cell.width(); ++x, p += 3)
            if (p[0] != 50 || p[1] != 50 || p[2] != 50)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

} // namespace

TEST(SpyImages, EmptyMissingAndUnsetFolders)
{
    Folder f;
    Pane pane;
    // No folder yet: nothing listed (not the root folder).
    EXPECT_TRUE(pane.si.Reload());
    EXPECT_EQ(pane.si.Count(), 0);

    pane.si.SetDirectory(f.dir.path());
    EXPECT_TRUE(pane.si.Reload()); // a new folder always rebuilds, empty or not
    EXPECT_EQ(pane.si.Count(), 0);
    EXPECT_EQ(pane.si.Queued(), 0);
    EXPECT_FALSE(pane.si.Reload());

    pane.si.SetDirectory(f.path("missing"));
    EXPECT_TRUE(pane.si.Reload());
    EXPECT_EQ(pane.si.Count(), 0);
    EXPECT_FALSE(pane.si.Reload());
}

TEST(SpyImages, ListsPictureFilesSortedWithoutCaseWithTheirInfos)
{
    Folder f;
    f.picture("b.JPG", solid(64, 48, 0, 0, 255));
    f.picture("A.png", solid(40, 30, 0, 255, 0));
    f.picture("d.jpeg", solid(10, 20, 255, 0, 0));
    f.picture("e.GIF", solid(7, 7, 9, 9, 9));
    f.picture("f.bmp", solid(3, 5, 9, 9, 9));
    f.picture(".hidden.png", solid(3, 5, 9, 9, 9));
    fixtures::save_bytes(f.path("c.txt"), "text");
    ASSERT_TRUE(QDir(f.dir.path()).mkdir("g.jpg"));

    Pane pane;
    pane.si.SetDirectory(f.dir.path() + "/");
    ASSERT_TRUE(pane.si.Reload());
    ASSERT_EQ(pane.si.Count(), 5);
    ASSERT_TRUE(pane.drain());
    const QStringList names{"A.png", "b.JPG", "d.jpeg", "e.GIF", "f.bmp"};
    const QStringList infos{"PNG 40x30", "JPG 64x48", "JPEG 10x20", "GIF 7x7", "BMP 3x5"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pane.si.Path(i), f.path(names[i]));
        EXPECT_EQ(pane.si.Entry(i).split('\t').size(), 3);
        EXPECT_EQ(pane.si.Info(i), infos[i]);
        EXPECT_EQ(pane.si.Cell(i).size(), QSize(SpyImages::DefaultSize, SpyImages::DefaultSize));
    }
    EXPECT_EQ(pane.si.Search(pane.si.Entry(3)), 3);
    EXPECT_EQ(pane.si.Search(pane.si.Entry(3).toUpper()), -1);
    EXPECT_FALSE(pane.si.Reload());
}

TEST(SpyImages, TwentyOneFilesEachRenderedOnceIntoItsOwnEntry)
{
    Folder f;
    // File k is k + 1 pixels wide, so each info names its file.
    for (int k = 0; k < 21; ++k)
        f.picture(QStringLiteral("p%1.png").arg(k, 2, 10, QLatin1Char('0')), solid(k + 1, 9, 0, uchar(k * 10), 0));
    Pane pane;
    pane.si.SetSize(80);
    pane.si.SetDirectory(f.dir.path());
    ASSERT_TRUE(pane.si.Reload());
    ASSERT_EQ(pane.si.Count(), 21);
    ASSERT_TRUE(pane.drain());
    for (int k = 0; k < 21; ++k)
        EXPECT_EQ(pane.si.Info(k), QStringLiteral("PNG %1x9").arg(k + 1)) << k;
    EXPECT_EQ(pane.si.Path(20), f.path("p20.png"));
    EXPECT_EQ(pane.stored, 21);
    EXPECT_EQ(pane.renders(), 21);
    for (const auto &[index, times] : pane.rendered)
        EXPECT_EQ(times, 1) << index;
}

TEST(SpyImages, FileRewrittenWithinTheSameSecondIsRenderedAgainAndTheOthersKept)
{
    Folder f;
    for (const char *name : {"a.png", "b.png", "c.png"})
        f.picture(name, solid(20, 10, 0, 0, 200));
    for (const char *name : {"a.png", "b.png", "c.png"})
        setTime(f.path(name), 1700000000, 100);
    Pane pane;
    pane.si.SetDirectory(f.dir.path());
    ASSERT_TRUE(pane.si.Reload());
    ASSERT_TRUE(pane.drain());
    const qint64 keyA = pane.si.Cell(0).cacheKey(), keyC = pane.si.Cell(2).cacheKey();

    // b is rewritten with a picture of another size in the same second.
    f.picture("b.png", solid(10, 20, 200, 0, 0));
    setTime(f.path("b.png"), 1700000000, 900);
    ASSERT_TRUE(pane.si.Reload());
    EXPECT_EQ(pane.si.Queued(), 1);
    EXPECT_TRUE(pane.si.Cell(1).isNull());
    EXPECT_EQ(pane.si.Cell(0).cacheKey(), keyA);
    EXPECT_EQ(pane.si.Cell(2).cacheKey(), keyC);
    ASSERT_TRUE(pane.drain());
    EXPECT_EQ(pane.si.Info(1), "PNG 10x20");
    EXPECT_EQ(pane.si.Info(0), "PNG 20x10");
    EXPECT_EQ(pane.renders(), 4);

    // A new file before the others moves them; they keep their thumbnails.
    f.picture("0.png", solid(5, 5, 0, 0, 0));
    ASSERT_TRUE(pane.si.Reload());
    EXPECT_EQ(pane.si.Queued(), 1);
    EXPECT_EQ(pane.si.Cell(1).cacheKey(), keyA);
    EXPECT_EQ(pane.si.Cell(3).cacheKey(), keyC);
    EXPECT_EQ(pane.si.Info(3), "PNG 20x10");
}

TEST(SpyImages, NewSizeRendersEverythingAgainAndTheSameSizeNothing)
{
    Folder f;
    f.picture("a.png", solid(20, 10, 0, 0, 200));
    f.picture("b.png", solid(20, 10, 0, 0, 200));
    Pane pane;
    pane.si.SetDirectory(f.dir.path());
    ASSERT_TRUE(pane.si.Reload());
    ASSERT_TRUE(pane.drain());
    pane.si.SetSize(SpyImages::DefaultSize);
    EXPECT_FALSE(pane.si.Reload());
    pane.si.SetSize(100);
    EXPECT_EQ(pane.si.Count(), 0);
    ASSERT_TRUE(pane.si.Reload());
    EXPECT_EQ(pane.si.Queued(), 2);
    ASSERT_TRUE(pane.drain());
    EXPECT_EQ(pane.si.Cell(1).size(), QSize(100, 100));
    EXPECT_EQ(pane.renders(), 4);
}

TEST(SpyImages, ResultsForAListThatChangedAreDropped)
{
    Folder f;
    f.picture("a.png", solid(20, 10, 0, 0, 200));
    f.picture("b.png", solid(20, 10, 0, 0, 200));
    Pane pane(0); // the test hands out the jobs itself
    pane.si.SetDirectory(f.dir.path());
    ASSERT_TRUE(pane.si.Reload());

    const auto render = [&] {
        ThumbnailJob job;
        EXPECT_TRUE(pane.si.TakeJob(job, *QThread::currentThread()));
        Thumbnail t{job.generation, job.index, QImage(), QString()};
        t.info = SpyImages::MakeImagePreview(job.path, t.cell, job.size);
        return t;
    };
    Thumbnail t = render();
    pane.si.SetSize(90); // another size
    EXPECT_FALSE(pane.si.StoreThumbnail(t));
    ASSERT_TRUE(pane.si.Reload());

    t = render();
    f.picture("0.png", solid(20, 10, 0, 0, 200)); // a rescan moves every entry
    ASSERT_TRUE(pane.si.Reload());
    EXPECT_FALSE(pane.si.StoreThumbnail(t));
    EXPECT_TRUE(pane.si.Cell(1).isNull());

    t = render();
    pane.si.SetDirectory(f.dir.path()); // the folder set again
    EXPECT_FALSE(pane.si.StoreThumbnail(t));
    ASSERT_TRUE(pane.si.Reload());
    t = render();
    EXPECT_TRUE(pane.si.StoreThumbnail(t));
    t.index = 3;
    EXPECT_FALSE(pane.si.StoreThumbnail(t));
}

TEST(SpyImages, UnreadablePictureGetsAGreyCellAndTheWorkerGoesOn)
{
    Folder f;
    fixtures::save_bytes(f.path("a_damaged.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not a jpeg at all"));
    fixtures::save_bytes(f.path("b_empty.png"), QByteArray());
    f.picture("c.png", solid(20, 10, 0, 0, 200));
    Pane pane(1); // one worker must get past both
    ASSERT_TRUE(pane.watch(f.dir.path()));
    EXPECT_EQ(pane.si.Info(0), "JPG: " + SpyImages::ReadErrorText);
    EXPECT_EQ(pane.si.Info(1), "PNG: " + SpyImages::ReadErrorText);
    EXPECT_EQ(drawnPart(pane.si.Cell(0)), QRect());
    EXPECT_EQ(pane.si.Info(2), "PNG 20x10");
}

TEST(SpyImages, PictureOverTheMemoryBudgetGetsAGreyCellAndTheOthersTheirThumbnails)
{
    setMemoryBudget(qint64(4) << 20);
    const auto restore = qScopeGuard([] { setMemoryBudget(0); });
    Folder f;
    // A 35-byte GIF claiming a 46000 x 46000 screen, and a real picture just over the budget.
    fixtures::save_bytes(f.path("a_bomb.gif"), fixtures::gif_screen_bomb(46000, 46000));
    f.picture("b_over.bmp", solid(1400, 1000, 0, 200, 0));
    // Large pictures inside the budget, decoded reduced: the thumbnail's nearest pixels,
    // placed as the whole picture would place them.
    const QImage photo = fixtures::photo_like(997, 613);
    f.picture("c_photo.png", photo);
    f.picture("d_photo.gif", photo);
    f.picture("e_photo.bmp", photo);
    f.picture("f_small.png", solid(20, 10, 0, 0, 200));
    Pane pane(1); // one worker must get past both
    ASSERT_TRUE(pane.watch(f.dir.path()));
    EXPECT_EQ(pane.si.Info(0), "GIF: " + SpyImages::ReadErrorText);
    EXPECT_EQ(drawnPart(pane.si.Cell(0)), QRect());
    EXPECT_EQ(pane.si.Info(1), "BMP: " + SpyImages::ReadErrorText);
    EXPECT_EQ(drawnPart(pane.si.Cell(1)), QRect());
    EXPECT_EQ(pane.si.Info(5), "PNG 20x10");

    const int size = pane.si.Size(), tw = size, th = size * 613 / 997;
    for (int i = 2; i <= 4; ++i) {
        QImage whole;
        ASSERT_TRUE(read_bitmap(whole, pane.si.Path(i)));
        QImage expected(size, size, QImage::Format_BGR888);
        expected.fill(QColor(50, 50, 50));
        for (int r = 0; r < th; ++r)
            for (int k = 0; k < tw; ++k)
                expected.setPixel((size - tw) / 2 + k, (size - th) / 2 + r, whole.pixel(997 * k / tw, 613 * r / th));
        EXPECT_EQ(pane.si.Cell(i), expected) << i;
        EXPECT_EQ(pane.si.Info(i), pane.si.Path(i).section('.', -1).toUpper() + " 997x613");
    }
}

TEST(SpyImages, ThumbnailGeometry)
{
    Folder f;
    struct Case { const char *name; int w, h, size; QRect drawn; };
    const Case cases[] = {
        {"portrait.png", 1000, 4000, 100, QRect(37, 0, 25, 100)},
        {"landscape.png", 4000, 1000, 100, QRect(0, 37, 100, 25)},
        {"portrait.jpg", 1000, 4000, 100, QRect(37, 0, 25, 100)}, // decoded at 1/8
        {"square.bmp", 3, 3, 80, QRect(0, 0, 80, 80)},             // enlarged
        {"thread.gif", 1, 900, 80, QRect(39, 0, 1, 80)},           // never 0 wide
    };
    for (const Case &c : cases) {
        f.picture(c.name, solid(c.w, c.h, 0, 0, 250));
        QImage cell;
        const QString info = SpyImages::MakeImagePreview(f.path(c.name), cell, c.size);
        EXPECT_EQ(info, QString(c.name).section('.', -1).toUpper() + QStringLiteral(" %1x%2").arg(c.w).arg(c.h));
        ASSERT_EQ(cell.size(), QSize(c.size, c.size));
        EXPECT_EQ(drawnPart(cell), c.drawn) << c.name;
        EXPECT_GT(qRed(cell.pixel(c.drawn.center())), 230) << c.name;
    }
    QImage cell;
    EXPECT_EQ(SpyImages::MakeImagePreview(f.path("x.tif"), cell, 50), QString());
    EXPECT_EQ(drawnPart(cell), QRect());
}

TEST(SpyImages, ListsReplacedWhileWorkersRenderLeaveOnlyCurrentThumbnails)
{
    Folder f;
    for (int k = 0; k < 30; ++k)
        f.picture(QStringLiteral("p%1.png").arg(k, 2, 10, QLatin1Char('0')), solid(k + 1, 40, 0, 0, 200));
    Pane pane;
    pane.si.SetDirectory(f.dir.path());
    // New sizes and new files while the workers are busy with the lists they were given.
    for (int round = 0; round < 12; ++round) {
        if (round % 3 == 2)
            f.picture(QStringLiteral("n%1.png").arg(round), solid(5, 5, 0, 0, 0));
        else
            pane.si.SetSize(pane.si.Size() == 80 ? 90 : 80);
        ASSERT_TRUE(pane.si.Reload());
        for (int k = 0; k < 3; ++k)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(pane.drain());
    const int size = pane.si.Size();
    for (int i = 0; i < pane.si.Count(); ++i) {
        EXPECT_EQ(pane.si.Cell(i).size(), QSize(size, size)) << i;
        const QString name = get_file_name(pane.si.Path(i));
        EXPECT_EQ(pane.si.Info(i), name.startsWith('n') ? QStringLiteral("PNG 5x5")
                                                        : QStringLiteral("PNG %1x40").arg(name.mid(1, 2).toInt() + 1))
            << name.toStdString();
    }
}

TEST(SpyImages, WorkersStopWhileWorkIsQueued)
{
    Folder f;
    for (int k = 0; k < 40; ++k)
        f.picture(QStringLiteral("p%1.png").arg(k), solid(300, 200, 0, 0, uchar(k)));
    auto pane = std::make_unique<Pane>();
    pane->si.SetDirectory(f.dir.path());
    ASSERT_TRUE(pane->si.Reload());
    pane.reset(); // joins all five, whatever they were doing
    SUCCEED();
}
