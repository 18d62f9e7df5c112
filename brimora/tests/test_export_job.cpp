// The export of a turn: the job list, the file names, the fields' ranges, the viewer page
// and the export worker on real picture files.
#include "export_job.h"
#include "toolkit_reasons.h"

#include "key_frames.h"
#include "memory_budget.h"
#include "preview_geometry.h"
#include "picture_files.h"
#include "text_template.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <climits>

using namespace brimora;

namespace {

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "brimora_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

std::vector<int> frames(int n, int m)
{
    std::vector<int> k;
    for (int i = 1; i <= n; ++i)
        k.push_back(exportFrameOf(i, n, m));
    return k;
}

// A picture whose blue byte tells its number.
QImage numbered(int i, int w = 40, int h = 30)
{
    QImage img(w, h, QImage::Format_BGR888);
    img.fill(QColor(0, 100, i * 20));
    return img;
}

// jobs square side x side pictures of the whole 1200 x 900 picture src into folder: at 2000, each
// takes the worker long enough for a stop or a new start to come while it runs.
ExportPlan slowPlan(const QString &src, const QString &folder, int jobs, int side)
{
    ExportPlan plan;
    plan.crop = QRect(0, 0, 1200, 900);
    plan.width = plan.height = side;
    plan.folder = folder;
    for (int i = 0; i < jobs; ++i)
        plan.jobs.push_back({src, FrameTexts{"0", "0", "5", "0", "10", "0", "0"}});
    return plan;
}

// Runs the worker's queued calls until it ends.
ExportPicture::Outcome runExport(ExportPicture &worker, ExportPlan plan, int *progressCalls, QString *message)
{
    std::optional<ExportPicture::Outcome> outcome;
    worker.onProgress = [&](int, const QString &, const QImage &) { ++*progressCalls; };
    worker.onEnd = [&](ExportPicture::Outcome o, const QString &m) {
        outcome = o;
        *message = m;
    };
    worker.start(std::move(plan), std::make_unique<OutputSet>());
    for (int i = 0; i < 2000 && !outcome; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return outcome.value_or(ExportPicture::Outcome::Failed);
}

} // namespace

TEST(ExportJobs, FramesOfTheJobList)
{
    EXPECT_EQ(frames(4, 4), (std::vector<int>{0, 1, 2, 3})) << "N = M: every frame once";
    EXPECT_EQ(frames(7, 4), (std::vector<int>{0, 0, 1, 1, 2, 2, 3})) << "N = 2M - 1: twice but the last";
    EXPECT_EQ(frames(1, 5), (std::vector<int>{0})) << "N = 1: the first frame";
    EXPECT_EQ(frames(3, 1), (std::vector<int>{0, 0, 0})) << "M = 1: that frame";
    EXPECT_EQ(frames(3, 7), (std::vector<int>{0, 3, 6}));
    // The product of the largest counts stays exact in 64 bits.
    EXPECT_EQ(exportFrameOf(1000, 1000, INT_MAX), INT_MAX - 1);
}

TEST(ExportJobs, NamesAndFieldRanges)
{
    EXPECT_EQ(exportFileName("/out", 1, ExportJpeg), "/out/0001.jpg");
    EXPECT_EQ(exportFileName("/out", 100, ExportPng), "/out/0100.png");
    EXPECT_EQ(exportFileName("/out", 1000, ExportBmp), "/out/1000.bmp");

    struct Case {
        const char *text;
        int fallback, lo, hi, expected;
    } fields[] = {
        {"36", 100, 1, 1000, 36}, {"0", 100, 1, 1000, 1},      {"5000", 100, 1, 1000, 1000},
        {"x", 100, 1, 1000, 100}, {"", 200, 50, 2000, 200},    {"1", 200, 50, 2000, 50},
        {"99999999999", 200, 50, 2000, 2000},
    };
    for (const Case &c : fields)
        EXPECT_EQ(exportFieldValue(c.text, c.fallback, c.lo, c.hi), c.expected) << c.text;

    // The partner keeps the proportions whatever its size; an area of 0 leaves it alone.
    EXPECT_EQ(proportionalSize(400, 300, 600), 200);
    EXPECT_EQ(proportionalSize(2000, 2160, 3840), 1125);
    EXPECT_EQ(proportionalSize(2000, 3840, 2160), 3555);
    EXPECT_EQ(proportionalSize(2000, 100000, 1), 200000000);
    EXPECT_EQ(proportionalSize(50, 1, 100000), 0);
    EXPECT_EQ(proportionalSize(2000, 2000000000, 1), INT_MAX);
    EXPECT_FALSE(proportionalSize(400, 300, 0).has_value());
    EXPECT_FALSE(proportionalSize(400, 0, 300).has_value());
}

TEST(ExportJobs, JobsTakeThePicturesAndRowsOfTheirFrames)
{
    const QStringList pictures = {"/p/0.jpg", "/p/1.jpg", "/p/2.jpg", "/p/3.jpg"};
    KeyFrameTable keys;
    keys.readKeyframe({"/p/1.jpg", "10", "0", "0", "0", "0", "0", "0"});
    TuningGrid grid;
    grid.RestoreKeyframes(keys, pictures, 1, 3); // frames 1 .. 3 of the list
    const std::vector<ExportJob> jobs = exportJobs(5, pictures, 1, grid);
    ASSERT_EQ(jobs.size(), 5u);
    const char *paths[] = {"/p/1.jpg", "/p/1.jpg", "/p/2.jpg", "/p/2.jpg", "/p/3.jpg"};
    for (size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ(jobs[i].path, paths[i]) << i;
        EXPECT_EQ(jobs[i].texts[DX], "10") << i;
    }
}

TEST(ViewerPage, IntegerValuesOnlyAndTheTemplateFilled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tpl = dir.filePath("Zirn_Brimora.html");
    {
        QFile f(tpl);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("n=[ITEMS];t=\"[TYPE]\";w=[WIDTH];h=[HEIGHT];\n[ITEMS]\n");
    }
    // The sizes reach the page as integers, whatever a project file held in the fields.
    {
        OutputSet output;
        writeViewerPage(tpl, dir.path(), 36, ExportPng, 640, 480, output);
        EXPECT_FALSE(QFile::exists(dir.filePath("index.html")));
        output.commit();
    }
    QFile page(dir.filePath("index.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), "n=36;t=\"png\";w=640;h=480;\r\n36\r\n");

    const auto values = viewerPageValues(1, ExportJpeg, 50, 2000);
    EXPECT_EQ(values[1].second, "jpg");
    EXPECT_EQ(fillTemplate("[WIDTH]x[HEIGHT]", values), "50x2000");

    OutputSet output;
    EXPECT_THROW(writeViewerPage(dir.filePath("missing.html"), dir.path(), 1, 0, 50, 50, output), FileError);
}

TEST(ExportWorker, WritesEveryJobAndStopsCleanlyOnAFailure)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList pictures;
    for (int i = 0; i < 3; ++i) {
        pictures << dir.filePath(QStringLiteral("src%1.png").arg(i));
        ASSERT_TRUE(save_bitmap(numbered(i), pictures.last(), false, 90));
    }
    ExportPlan plan;
    plan.crop = QRect(0, 0, 40, 30);
    plan.width = 50;
    plan.height = 2000; // stretched to exactly this size
    plan.type = ExportBmp;
    plan.folder = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(plan.folder));
    for (int k : {0, 1, 2, 2})
        plan.jobs.push_back({pictures[k], FrameTexts{"0", "0", "0", "0", "0", "0", "0"}});

    QObject context;
    ExportPicture windowSide(&context);
    int progress = 0;
    QString message;
    EXPECT_EQ(runExport(windowSide, plan, &progress, &message), ExportPicture::Outcome::Finished) << message.toStdString();
    EXPECT_EQ(progress, 4);
    for (int i = 1; i <= 4; ++i) {
        QImage out;
        ASSERT_TRUE(read_bitmap(out, exportFileName(plan.folder, i, ExportBmp))) << i;
        EXPECT_EQ(out.size(), QSize(50, 2000));
        const int k = i == 4 ? 2 : i - 1;
        EXPECT_EQ(out.pixelColor(25, 1000), QColor(0, 100, k * 20)) << i;
    }

    // A source that names no picture format ends the export at that job, names the file, and
    // puts nothing of the export in place.
    plan.folder = dir.filePath("out2");
    ASSERT_TRUE(QDir().mkpath(plan.folder));
    plan.jobs[2].path = dir.filePath("notes.txt");
    progress = 0;
    EXPECT_EQ(runExport(windowSide, plan, &progress, &message), ExportPicture::Outcome::Failed);
    EXPECT_TRUE(message.contains("notes.txt")) << message.toStdString();
    EXPECT_TRUE(message.contains("Wrong file type!")) << message.toStdString();
    // A first export: there are no earlier files to speak of.
    EXPECT_FALSE(message.contains(reasonText(Reason::EarlierOutputUnchanged))) << message.toStdString();
    EXPECT_EQ(QDir(plan.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // Over the earlier export the message says they are unchanged, once.
    plan.folder = dir.filePath("out");
    EXPECT_EQ(runExport(windowSide, plan, &progress, &message), ExportPicture::Outcome::Failed);
    EXPECT_EQ(message.count(reasonText(Reason::EarlierOutputUnchanged)), 1) << message.toStdString();
    plan.folder = dir.filePath("out2");

    // An unreadable picture is reported with its name too.
    plan.folder = dir.filePath("out3");
    ASSERT_TRUE(QDir().mkpath(plan.folder));
    plan.jobs[2].path = dir.filePath("missing.png");
    EXPECT_EQ(runExport(windowSide, plan, &progress, &message), ExportPicture::Outcome::Failed);
    EXPECT_TRUE(message.contains("missing.png")) << message.toStdString();
    EXPECT_EQ(QDir(plan.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST(ExportWorker, StopEndsAfterThePictureUnderWay)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.filePath("big.jpg");
    ASSERT_TRUE(save_bitmap(numbered(1, 1200, 900), src, false, 90));
    const ExportPlan plan = slowPlan(src, dir.path(), 200, 2000);
    QObject context;
    ExportPicture worker(&context);
    std::optional<ExportPicture::Outcome> outcome;
    worker.onEnd = [&](ExportPicture::Outcome o, const QString &) { outcome = o; };
    worker.start(plan, std::make_unique<OutputSet>());
    worker.stop();
    worker.join();
    EXPECT_FALSE(worker.isRunning());
    for (int i = 0; i < 100 && !outcome; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(outcome, ExportPicture::Outcome::Stopped);
    // Nothing of the stopped export is left, not even the pictures written before the stop.
    EXPECT_EQ(QDir(dir.path()).entryList({"0*.jpg", ".~*"}, QDir::Files | QDir::Dirs | QDir::Hidden), QStringList());
}

// "Export" pressed again while an export runs: the first one is stopped, and what it had
// queued to report (progress, its end) never reaches the window as the new export's.
TEST(ExportWorker, ASecondStartHearsNothingOfTheFirst)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.filePath("src.jpg");
    ASSERT_TRUE(save_bitmap(numbered(1, 1200, 900), src, false, 90));
    auto planFor = [&](const QString &name, int jobs, int side) {
        EXPECT_TRUE(QDir().mkpath(dir.filePath(name)));
        return slowPlan(src, dir.filePath(name), jobs, side);
    };
    QObject context;
    ExportPicture worker(&context);
    std::vector<int> progress;
    std::vector<ExportPicture::Outcome> ends;
    worker.onProgress = [&](int done, const QString &, const QImage &) { progress.push_back(done); };
    worker.onEnd = [&](ExportPicture::Outcome o, const QString &) { ends.push_back(o); };
    worker.start(planFor("first", 400, 2000), std::make_unique<OutputSet>());
    // The first export reports while the window thread is away.
    QThread::msleep(300);
    ASSERT_TRUE(worker.isRunning());
    worker.start(planFor("second", 3, 100), std::make_unique<OutputSet>());
    for (int i = 0; i < 1000 && ends.empty(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, std::vector<ExportPicture::Outcome>{ExportPicture::Outcome::Finished});
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(QDir(dir.filePath("second")).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(QDir(dir.filePath("first")).entryList(QDir::Files), QStringList());
}

// A size is refused before anything is made when its type cannot hold it, or when the picture
// and the crop's tuned frames together pass the memory budget.
TEST(ExportSize, RefusedByTheTypeAndByThePictureBesideTheCropFrames)
{
    const qint64 picture = qint64(960000) * 2000 * 3;
    const qint64 frames = qint64(480) * 1 * 3 * kTunedFramesKept;
    setMemoryBudget(picture + frames);
    struct Case {
        int type, width, height;
        QSize crop;
        ExportSizeProblem expected;
    } const cases[] = {
        {ExportJpeg, 960000, 2000, QSize(480, 1), ExportSizeProblem::OverFormat},
        {ExportJpeg, 2000, 65501, QSize(480, 1), ExportSizeProblem::OverFormat},
        {ExportJpeg, 65500, 50, QSize(480, 1), ExportSizeProblem::None},
        {ExportPng, 960000, 2000, QSize(480, 1), ExportSizeProblem::None},
        {ExportPng, 960000, 2000, QSize(481, 1), ExportSizeProblem::OverMemory},
        {ExportBmp, 960000, 2001, QSize(), ExportSizeProblem::OverMemory},
        {ExportBmp, 960000, 2000, QSize(), ExportSizeProblem::None},
        {ExportPng, 0, 2000, QSize(480, 1), ExportSizeProblem::NoPictures},
        {ExportPng, 2000, -5, QSize(480, 1), ExportSizeProblem::NoPictures},
        {ExportPng, INT_MAX, INT_MAX, QSize(480, 1), ExportSizeProblem::OverFormat},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exportSizeProblem(c.type, c.width, c.height, c.crop), c.expected)
            << c.type << " " << c.width << "x" << c.height << " crop " << c.crop.width() << "x" << c.crop.height();
    setMemoryBudget(0);
}

// A composition told to stop ends without making the whole picture.
TEST(ExportSize, CompositionStopsWhenAsked)
{
    ExportPlan plan;
    plan.crop = QRect(0, 0, 40, 1);
    plan.width = 4000;
    plan.height = 3000;
    const ExportJob job{QString(), FrameTexts{"0", "0", "0", "0", "0", "0", "0"}};
    QImage out;
    std::atomic<bool> stop{true};
    EXPECT_FALSE(composeExportPicture(job, plan, numbered(1), out, &stop));
    stop = false;
    EXPECT_TRUE(composeExportPicture(job, plan, numbered(1), out, &stop));
    EXPECT_EQ(out.size(), QSize(4000, 3000));
    EXPECT_EQ(out.pixelColor(3999, 2999), QColor(0, 100, 20));
}
