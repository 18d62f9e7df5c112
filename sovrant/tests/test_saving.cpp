// Target names, the written files, Sovrant.ini and the batch on real picture files.
#include "batch.h"
#include "memory_budget.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "settings.h"
#include "toolkit_reasons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace sovrant;

namespace {

QString writePicture(const QString &path, int w = 40, int h = 30)
{
    save_bitmap(fixtures::photo_like(w, h), path, false, 95);
    return path;
}

} // namespace

TEST(TargetName, FourOperationsAndFormats)
{
    QTemporaryDir dir;
    const QString src = writePicture(dir.filePath("a.png"));
    struct Case { int operation, fileType; QString expected; };
    const Case cases[] = {
        {OverwriteSource, 0, dir.filePath("a.png")},
        {OverwriteSource, 2, dir.filePath("a.jpg")},
        {IntoFolder, 0, dir.filePath("out/deep/a.png")},
        {IntoFolder, 4, dir.filePath("out/deep/a.gif")},
        {IntoSubfolder, 0, dir.filePath("Result/a.png")},
        {IntoSubfolder, 1, dir.filePath("Result/a.bmp")},
        {AddSuffix, 2, dir.filePath("a_res.jpg")},
        {AddSuffix, 3, dir.filePath("a_res.png")},
        {AddSuffix, 7, dir.filePath("a_res.png")}, // no format chosen: the source's
    };
    for (const Case &k : cases) {
        SaveSettings s;
        s.operation = k.operation;
        s.fileType = k.fileType;
        s.folder = dir.filePath("out/deep");
        QString error;
        EXPECT_EQ(targetFileName(src, s, error), k.expected) << k.operation << " " << k.fileType;
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("Result")).isDir());
    EXPECT_TRUE(QFileInfo(dir.filePath("out/deep")).isDir());
}

TEST(TargetName, RefusesUnsoundTargets)
{
    QTemporaryDir dir;
    const QString src = writePicture(dir.filePath("a.png"));
    QFile::link(src, dir.filePath("link.png"));
    QFile(dir.filePath("noext")).open(QIODevice::WriteOnly);
    struct Case { QString source; int operation; QString suffix, folder; };
    const Case cases[] = {
        {dir.filePath("noext"), OverwriteSource, "_res", dir.path()},
        {src, AddSuffix, "", dir.path()},              // the suffix gives the source's own name
        {src, IntoFolder, "_res", dir.path()},          // the output folder is the source's
        {dir.filePath("link.png"), IntoFolder, "_res", dir.path() + "/./"},
        {src, IntoFolder, "_res", ""},
        {src, IntoFolder, "_res", "   "},               // blanks name no folder
        {src, IntoSubfolder, "_res", ""},               // subfolder "": the source's own folder
        {src, IntoSubfolder, "_res", " "},
    };
    // Nothing is made in the current folder for a name of blanks.
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    for (const Case &k : cases) {
        SaveSettings s;
        s.operation = k.operation;
        s.suffix = k.suffix;
        s.folder = k.folder;
        if (k.operation == IntoSubfolder)
            s.subfolder = k.folder;
        // Another format: a target beside the source would not be the source itself.
        s.fileType = k.operation == IntoSubfolder ? 2 : 0;
        QString error;
        EXPECT_EQ(targetFileName(k.source, s, error), QString()) << k.source.toStdString() << " " << k.operation;
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QDir::setCurrent(before);
    SaveSettings named;
    named.operation = IntoFolder;
    named.folder = "   ";
    QString error;
    targetFileName(src, named, error);
    EXPECT_EQ(error, reasonText(Reason::NameNotGiven).arg(QStringLiteral("Сохранять в каталог")));
}

TEST(SaveResult, FormatsKeepOrDropAlpha)
{
    QTemporaryDir dir;
    FrameSettings f; // transparent black background, translucent black shadow, black frames
    const QImage canvas = composeFrame(fixtures::photo_like(60, 40), f);
    for (const char *name : {"r.png", "r.gif", "r.bmp", "r.jpg"}) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(saveResult(canvas, path));
        QImage back;
        ASSERT_TRUE(read_bitmap(back, path));
        EXPECT_EQ(back.size(), canvas.size()) << name;
        const bool keepsAlpha = QString(name) != "r.jpg";
        EXPECT_EQ(back.hasAlphaChannel(), keepsAlpha) << name;
        if (keepsAlpha) {
            const QImage a = back.convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(qAlpha(a.pixel(0, 0)), 0) << name;                 // the background
            EXPECT_EQ(qAlpha(a.pixel(0, a.height() - 1)), 255) << name; // frame 1, black too
        }
    }
    EXPECT_FALSE(saveResult(canvas, dir.filePath("r.tif")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("r.tif")));
}

TEST(Settings, DefaultsRoundTripAndOutOfRange)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Sovrant.ini");
    const Settings d = loadSettings(ini);
    EXPECT_EQ(d.frame.thickness[0], 1);
    EXPECT_EQ(d.frame.shadowThickness, 5);
    EXPECT_EQ(d.frame.shadowDirection, 5);
    EXPECT_EQ(d.frame.shadowTransparency, 50);
    EXPECT_EQ(d.save.folder, QDir::homePath() + "/Output");
    EXPECT_EQ(d.save.subfolder, "Result");
    EXPECT_EQ(d.save.suffix, "_res");
    EXPECT_EQ(d.widthText, "1000");
    EXPECT_TRUE(d.frame.keepProportions && d.autoClose && d.stretch);

    Settings s = d;
    s.frame.thickness[2] = 7;
    s.frame.colour[1] = 0x123456;
    s.frame.background = 0xFF000080u; // negative as a signed value
    s.frame.shadowDirection = 8;
    s.save.operation = 3;
    s.save.fileType = 4;
    s.save.suffix = "_рамка";
    s.frame.type = 2;
    s.widthText = "abc"; // written as 1000
    s.heightText = "720";
    s.stretch = false;
    saveSettings(s, ini);
    const Settings r = loadSettings(ini);
    EXPECT_EQ(r.frame.thickness[2], 7);
    EXPECT_EQ(r.frame.colour[1], 0x123456u);
    EXPECT_EQ(r.frame.background, 0xFF000080u);
    EXPECT_EQ(r.frame.shadowDirection, 8);
    EXPECT_EQ(r.save.operation, 3);
    EXPECT_EQ(r.save.fileType, 4);
    EXPECT_EQ(r.save.suffix, "_рамка");
    EXPECT_EQ(r.frame.type, 2);
    EXPECT_EQ(r.widthText, "1000");
    EXPECT_EQ(r.frame.targetHeight, 720);
    EXPECT_FALSE(r.stretch);

    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[SAVE]\nOPERATION=9\nFILE_TYPE_INDEX=-1\n[TRANSFORMATION]\nTYPE=4\nWIDTH=wide\n"
            "[SHADOWS]\nDIRECTION=20\nTHICKNESS=-3\n");
    f.close();
    const Settings o = loadSettings(ini);
    EXPECT_EQ(o.save.operation, 0);
    EXPECT_EQ(o.save.fileType, 0);
    EXPECT_EQ(o.frame.type, 0);
    EXPECT_EQ(o.frame.shadowDirection, 8);
    EXPECT_EQ(o.frame.shadowThickness, 0);
    EXPECT_EQ(compositionSettings(o).targetWidth, 640);
}

TEST(Batch, SavesEveryPictureReportsFailuresInListOrder)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << writePicture(dir.filePath(QString("p%1.png").arg(i)), 50 + i, 40);
    QFile broken(dir.filePath("broken.jpg"));
    broken.open(QIODevice::WriteOnly);
    broken.write("\xFF\xD8\xFF\xE0 not really a jpeg");
    broken.close();
    files.insert(2, broken.fileName());
    files.insert(4, dir.filePath("missing.png"));
    files.insert(5, writePicture(dir.filePath("x.tif.png")).replace(".tif.png", ".tif"));
    QFile::rename(dir.filePath("x.tif.png"), dir.filePath("x.tif"));

    SaveSettings save;
    save.operation = AddSuffix;
    save.fileType = 3;
    BatchRun run(files, FrameSettings(), save, 3);
    EXPECT_EQ(run.workerCount(), 3);
    run.wait();
    ASSERT_TRUE(run.finished());
    const std::vector<ItemOutcome> out = run.takeReady();
    ASSERT_EQ(int(out.size()), files.size());
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(out[size_t(i)].source, files[i]);
    EXPECT_EQ(out[2].state, ItemOutcome::Failed);
    EXPECT_EQ(out[4].state, ItemOutcome::Failed);
    EXPECT_EQ(out[5].state, ItemOutcome::Skipped);
    int saved = 0;
    for (const ItemOutcome &o : out)
        if (o.state == ItemOutcome::Saved) {
            ++saved;
            QImage back;
            ASSERT_TRUE(read_bitmap(back, o.target));
            EXPECT_EQ(back.size(), QSize(o.sourceSize.width() + 11, o.sourceSize.height() + 11));
            EXPECT_TRUE(o.target.endsWith("_res.png"));
        }
    EXPECT_EQ(saved, 6);
    EXPECT_TRUE(run.takeReady().empty());
}

TEST(Batch, ACanvasOverTheMemoryBudgetFailsItsRowAndTheBatchGoesOn)
{
    // A 50000 x 50000 target: a 40 x 30 photo would make a 50000 x 37500 canvas (7.5 GB), a
    // 4 x 8000 one a 25 x 50000 canvas (5 MB).
    QTemporaryDir dir;
    const QStringList files = {writePicture(dir.filePath("wide.png"), 40, 30),
                               writePicture(dir.filePath("thin.png"), 4, 8000)};
    FrameSettings frame;
    frame.type = FitRectangle;
    frame.targetWidth = frame.targetHeight = 50000;
    SaveSettings save;
    save.operation = AddSuffix;
    setMemoryBudget(qint64(64) << 20);
    BatchRun run(files, frame, save, 1);
    run.wait();
    setMemoryBudget(0);
    const std::vector<ItemOutcome> out = run.takeReady();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].state, ItemOutcome::Failed);
    EXPECT_TRUE(out[0].message.contains("50000x")) << out[0].message.toStdString();
    EXPECT_TRUE(out[0].message.contains("64 МБ")) << out[0].message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("wide_res.png")));
    ASSERT_EQ(out[1].state, ItemOutcome::Saved) << out[1].message.toStdString();
    QImage back;
    ASSERT_TRUE(read_bitmap(back, out[1].target));
    EXPECT_EQ(back.height(), 50000);
}

TEST(Batch, CancelStopsHandingOutRowsAndTinyBudgetRunsOneAtATime)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << writePicture(dir.filePath(QString("p%1.png").arg(i)), 80, 60);
    SaveSettings save;
    save.operation = IntoSubfolder;
    {
        // A budget of one byte: every picture runs alone, all of them still get done.
        BatchRun run(files, FrameSettings(), save, 4, 1);
        run.wait();
        EXPECT_EQ(int(run.takeReady().size()), 12);
    }
    // Cancelled at once: one worker finishes at most the row it has begun, and no row after
    // the reported ones is written.
    save.operation = AddSuffix;
    save.suffix = "_c";
    BatchRun run(files, FrameSettings(), save, 1);
    run.cancel();
    run.wait();
    EXPECT_TRUE(run.finished());
    const std::vector<ItemOutcome> out = run.takeReady();
    EXPECT_LE(out.size(), 2u);
    for (int i = int(out.size()); i < files.size(); ++i)
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QString("p%1_c.png").arg(i)))) << i;
}

TEST(Batch, RowsOnTheSameFileGiveTheResultOfARunInListOrder)
{
    // Every frame of the default settings adds 11 pixels each way, so the size of a result
    // tells which row wrote it last. Each case lists rows that meet on one file under different
    // spellings; run several times, a race or a missed meeting shows as a wrong size.
    struct Case {
        const char *name;
        int operation;
        std::vector<std::pair<const char *, QSize>> rows; // the pictures written, in list order
        std::vector<const char *> listed;                 // the rows, as listed
        std::vector<std::pair<const char *, QSize>> results;
    };
    const Case cases[] = {
        // Overwriting the sources as PNG: p.jpg becomes p.png, which the next row frames
        // again; q.png is listed twice, once as sub/../q.png.
        {"overwrite",
         OverwriteSource,
         {{"p.jpg", {100, 80}}, {"p.png", {60, 50}}, {"o0.png", {70, 40}}, {"o1.png", {70, 40}},
          {"o2.png", {70, 40}}, {"o3.png", {70, 40}}, {"q.png", {40, 30}}},
         {"p.jpg", "p.png", "o0.png", "o1.png", "o2.png", "o3.png", "q.png", "sub/../q.png"},
         {{"p.png", {122, 102}}, {"q.png", {62, 52}}, {"o3.png", {81, 51}}}},
        // Into a subfolder not made yet, once through a link to the folder: both rows write
        // d/Result/p.png, the second last.
        {"linked folder",
         IntoSubfolder,
         {{"d/p.jpg", {100, 80}}, {"d/p.png", {60, 50}}},
         {"d/p.jpg", "ld/p.png"},
         {{"d/Result/p.png", {71, 61}}}},
        // ".." after a link to sub/deep goes back to sub: both rows overwrite sub/p.png.
        {"link then ..",
         OverwriteSource,
         {{"sub/p.png", {40, 30}}},
         {"sub/p.png", "lsd/../p.png"},
         {{"sub/p.png", {62, 52}}}},
    };
    for (const Case &c : cases) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(round));
            QTemporaryDir dir;
            ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
            ASSERT_TRUE(QDir(dir.path()).mkdir("d"));
            ASSERT_TRUE(QFile::link(dir.filePath("d"), dir.filePath("ld")));
            ASSERT_TRUE(QDir(dir.path()).mkdir("sub/deep"));
            ASSERT_TRUE(QFile::link(dir.filePath("sub/deep"), dir.filePath("lsd")));
            for (const auto &[name, size] : c.rows)
                writePicture(dir.filePath(name), size.width(), size.height());
            QStringList files;
            for (const char *name : c.listed)
                files << dir.filePath(name);
            SaveSettings save;
            save.operation = c.operation;
            save.fileType = 3;
            BatchRun run(files, FrameSettings(), save, 4);
            run.wait();
            const std::vector<ItemOutcome> out = run.takeReady();
            ASSERT_EQ(int(out.size()), files.size());
            for (const ItemOutcome &o : out)
                EXPECT_EQ(o.state, ItemOutcome::Saved) << o.message.toStdString();
            for (const auto &[name, size] : c.results) {
                QImage back;
                EXPECT_TRUE(read_bitmap(back, dir.filePath(name))) << name;
                EXPECT_EQ(back.size(), size) << name;
            }
        }
    }
}
