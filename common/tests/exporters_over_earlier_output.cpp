// The three exporters whose output is a page with its pictures (Quellin's web export, Talvex_3D's
// HTML publishing, Brimora's export), each run over an earlier output of the same names and
// made to fail: stopped halfway, with one earlier picture that cannot be replaced, and on a
// nearly full disk. Every file of the earlier output stays byte for byte, nothing of the new
// run is left, no folder it made stays; with room again the new output replaces the earlier.

#include "small_file_system.h"

#include "export_images.h" // Quellin
#include "export_job.h"    // Brimora
#include "main_model.h"    // Talvex_3D
#include "publish_html.h"
#include "saving.h"        // Sovrant

#include "ordinary_file.h"
#include "output_set.h"
#include "picture_files.h"
#include "toolkit_reasons.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void ensureApp()
{
    static int argc = 1;
    static char name[] = "exporters";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
}

void waitFor(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(120000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A picture of noise (it compresses badly, so an export takes room), different per version.
QImage noise(int width, int height, quint32 seed)
{
    QImage picture(width, height, QImage::Format_BGR888);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        uchar *row = picture.scanLine(y);
        for (int x = 0; x < width * 3; x += 4) {
            const quint32 v = random.generate();
            for (int k = 0; k < 4 && x + k < width * 3; ++k)
                row[x + k] = uchar(v >> (8 * k));
        }
    }
    return picture;
}

// The source pictures of both versions, outside the folders the exports write to.
QString source(int version, int i)
{
    static QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("v%1-%2.png").arg(version).arg(i));
    if (!QFile::exists(name))
        save_bitmap(noise(200, 150, quint32(version * 100 + i + 1)), name, false, 90, 1);
    return name;
}

// What an export may be told: go through, or stop while it runs (at once after its start, so
// that it is always under way: the pictures are written by threads of their own meanwhile).
enum class Going { Through, StopHalfway };

// The export of version into site; the message it ended with, empty when it was put in place.
using Export = std::function<QString(const QString &site, int version, Going run)>;

QString quellinExport(const QString &site, int version, Going how)
{
    using namespace quellin;
    ProjectData data;
    data.settings.columns = 4;
    data.settings.rows = 3;
    data.settings.width = 200;
    data.settings.height = 150;
    data.settings.exportJpegQuality = 95;
    for (int i = 0; i < 12; ++i)
        data.cells[cellIndex(i / 4, i % 4)].picName = source(version, i % 5);
    const ExportJob job{data, *exportNames(site + QStringLiteral("/face.qen.prj"))};
    WebExport exporter;
    WebExport::Result result;
    bool ended = false;
    QObject::connect(&exporter, &WebExport::finished, [&](const WebExport::Result &r) {
        result = r;
        ended = true;
    });
    try {
        exporter.start(job);
    } catch (const FileError &e) {
        return QString::fromUtf8(e.what());
    }
    if (how == Going::StopHalfway)
        exporter.stop();
    waitFor([&] { return ended; });
    if (result.pageWritten)
        return {};
    // The export's window says once what became of the earlier files.
    return (result.stopped ? QStringLiteral("stopped ") : QString()) + result.errors.join(QLatin1Char('\n'))
           + (result.earlierFiles ? QStringLiteral("\n") + reasonText(Reason::EarlierOutputUnchanged) : QString());
}

QString talvexPublish(const QString &site, int version, Going)
{
    using namespace talvex;
    MAIN m;
    if (!m.ResizePano(600, 150, 3))
        return QStringLiteral("no panorama");
    const QImage picture = noise(600, 150 * 3, quint32(version + 7));
    for (int y = 0; y < 450; ++y)
        std::memcpy(m.Buffer.data() + qint64(y) * 600 * 3, picture.constScanLine(y), 600 * 3);
    FILE_PANO fp;
    fp.LimitJPG = 200;
    fp.JpegQuality = 95;
    const QString page = site + QStringLiteral("/pano.html");
    const PanoPage values{"600", "150", "pano", ".jpg", 3, 600, fp.LimitJPG, 0, 1, false};
    auto job = std::make_unique<PublishHTML>(m, fp, ImageFolder(page, QStringLiteral("pano")), QStringLiteral(".jpg"));
    const QString problem = PreparePublication(QStringLiteral(TALVEX_HTML_SOURCE), QLatin1String(PanoTemplateName), page,
                                               QStringLiteral("pano"), PanoPageValues(values), job->Output());
    if (!problem.isEmpty())
        return problem;
    JobRunner runner;
    QString error = QStringLiteral("<no finish>");
    job->OnFinish = [&error](const QString &e) { error = e; };
    if (!runner.Start(std::move(job)))
        return QStringLiteral("<not started>");
    waitFor([&] { return !runner.Busy(); });
    return error;
}

QString brimoraExport(const QString &site, int version, Going how)
{
    using namespace brimora;
    ExportPlan plan;
    for (int i = 0; i < 8; ++i)
        plan.jobs.push_back({source(version, i % 5), FrameTexts{"0", "0", "0", "0", "0", "0", "0"}});
    plan.crop = QRect(0, 0, 200, 150);
    plan.width = 200;
    plan.height = 150;
    plan.type = ExportJpeg;
    plan.quality = 95;
    plan.folder = site + QStringLiteral("/turn");
    auto output = std::make_unique<OutputSet>();
    try {
        output->makeFolder(plan.folder);
        writeViewerPage(QStringLiteral(BRIMORA_TEMPLATE), plan.folder, 8, ExportJpeg, 200, 150, *output);
    } catch (const FileError &e) {
        return output->shown(e.fileName()) + QStringLiteral(": ") + e.reason();
    }
    QObject context;
    ExportPicture worker(&context);
    std::optional<ExportPicture::Outcome> outcome;
    QString message;
    worker.onEnd = [&](ExportPicture::Outcome o, const QString &m) {
        outcome = o;
        message = m;
    };
    worker.start(std::move(plan), std::move(output));
    if (how == Going::StopHalfway)
        worker.stop();
    waitFor([&] { return outcome.has_value(); });
    if (outcome == ExportPicture::Outcome::Finished)
        return {};
    return (outcome == ExportPicture::Outcome::Stopped ? QStringLiteral("stopped ") : QString()) + message;
}

struct Exporter {
    const char *name;
    Export run;
    bool canStop;        // Talvex_3D's publishing has no "Stop"
    const char *picture; // an earlier picture in the middle of the output
    const char *other;   // another one, before it
    const char *page;    // the page, put in place last
};

const Exporter kExporters[] = {
    {"Quellin export", quellinExport, true, "face/006.jpg", "face/002.jpg", "face.html"},
    {"Talvex_3D publishing", talvexPublish, false, "pano/img_2_2.jpg", "pano/img_1_1.jpg", "pano.html"},
    {"Brimora export", brimoraExport, true, "turn/0004.jpg", "turn/0002.jpg", "turn/index.html"},
};

void PrintTo(const Exporter &exporter, std::ostream *os)
{
    *os << exporter.name;
}

// Every entry under root (folders too, as "name/"), with the bytes of each file.
std::map<QString, QByteArray> snapshot(const QString &root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = path.mid(root.size() + 1);
        if (name == QLatin1String(".filler") || name == QLatin1String("lost+found"))
            continue;
        if (it.fileInfo().isDir()) {
            files[name + QLatin1Char('/')] = {};
        } else {
            QFile f(path);
            files[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
    }
    return files;
}

// The names that differ between two snapshots, for a failure's message.
std::string differences(const std::map<QString, QByteArray> &a, const std::map<QString, QByteArray> &b)
{
    QStringList names;
    for (const auto &[name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes)
            names << name;
    for (const auto &[name, bytes] : b)
        if (!a.count(name))
            names << QStringLiteral("+") + name;
    return names.join(QLatin1Char(' ')).toStdString();
}

// A file made immutable (even root cannot rename or replace it) while this lives.
class Immutable
{
public:
    explicit Immutable(const QString &file) : m_file(file) { m_ok = set(true); }
    ~Immutable()
    {
        if (m_ok)
            set(false);
    }
    bool ok() const { return m_ok; }

private:
    bool set(bool on)
    {
        const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    QString m_file;
    bool m_ok = false;
};

class ExportersOverEarlierOutput : public ::testing::TestWithParam<Exporter>
{
protected:
    void SetUp() override { ensureApp(); }

    // The earlier output and a file of the user's own beside it.
    void makeEarlier(const QString &site)
    {
        ASSERT_EQ(GetParam().run(site, 0, Going::Through), QString());
        QFile own(site + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("the user's own file");
    }

    // The new version fails; the folder is as it was, byte for byte. Returns the failure.
    QString expectFailureKeepsEarlier(const QString &site, Going how, const char *failure)
    {
        const std::map<QString, QByteArray> before = snapshot(site);
        const QString message = GetParam().run(site, 1, how);
        EXPECT_FALSE(message.isEmpty());
        if (failure)
            EXPECT_TRUE(message.contains(QLatin1String(failure))) << message.toStdString();
        const std::map<QString, QByteArray> after = snapshot(site);
        EXPECT_TRUE(after == before) << differences(before, after);
        return message;
    }

    // With nothing in the way the new version replaces the earlier one.
    void expectNewReplacesEarlier(const QString &site)
    {
        const std::map<QString, QByteArray> before = snapshot(site);
        ASSERT_EQ(GetParam().run(site, 1, Going::Through), QString());
        const std::map<QString, QByteArray> after = snapshot(site);
        EXPECT_NE(after.at(QLatin1String(GetParam().picture)), before.at(QLatin1String(GetParam().picture)));
        EXPECT_EQ(after.size(), before.size()) << differences(before, after);
        EXPECT_EQ(after.at(QStringLiteral("notes.txt")), "the user's own file");
    }
};

TEST_P(ExportersOverEarlierOutput, StoppedHalfway)
{
    if (!GetParam().canStop)
        GTEST_SKIP() << "no stop";
    QTemporaryDir site;
    makeEarlier(site.path());
    expectFailureKeepsEarlier(site.path(), Going::StopHalfway, "stopped");
    // A first export stopped leaves no folder behind.
    QTemporaryDir empty;
    expectFailureKeepsEarlier(empty.path(), Going::StopHalfway, "stopped");
}

TEST_P(ExportersOverEarlierOutput, APictureThatCannotBeReplaced)
{
    QTemporaryDir site;
    makeEarlier(site.path());
    {
        Immutable locked(site.filePath(QLatin1String(GetParam().picture)));
        if (!locked.ok())
            GTEST_SKIP() << "files cannot be made immutable here";
        expectFailureKeepsEarlier(site.path(), Going::Through, GetParam().picture);
    }
    expectNewReplacesEarlier(site.path());
}

// An earlier picture its user made read-only is not replaced: the export is refused before
// anything is moved, naming it, as a single save would be. Made writable again, it is replaced.
TEST_P(ExportersOverEarlierOutput, AnEarlierPictureMadeReadOnly)
{
    QTemporaryDir site;
    makeEarlier(site.path());
    QFile picture(site.filePath(QLatin1String(GetParam().picture)));
    const QFileDevice::Permissions writable = picture.permissions();
    ASSERT_TRUE(picture.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString message = expectFailureKeepsEarlier(site.path(), Going::Through, GetParam().picture);
    EXPECT_EQ(message.count(reasonText(Reason::EarlierOutputUnchanged)), 1) << message.toStdString();
    EXPECT_FALSE(picture.permissions() & QFileDevice::WriteOwner);
    ASSERT_TRUE(picture.setPermissions(writable));
    expectNewReplacesEarlier(site.path());
}

TEST_P(ExportersOverEarlierOutput, ANearlyFullDisk)
{
    SmallFileSystem disk(3072);
    if (!disk.ok())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    makeEarlier(disk.path());
    // A little room is left: the new output starts to be written and runs out of it.
    const QString spare = disk.path() + QStringLiteral("/spare");
    {
        QFile f(spare);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(96 * 1024, 's'));
    }
    ASSERT_TRUE(disk.fill());
    QFile::remove(spare);
    expectFailureKeepsEarlier(disk.path(), Going::Through, nullptr);
    // On a disk with no room at all, a first output leaves no folder.
    ASSERT_TRUE(disk.fill());
    const QString first = disk.path() + QStringLiteral("/first");
    ASSERT_TRUE(QDir().mkdir(first));
    expectFailureKeepsEarlier(first, Going::Through, nullptr);
    disk.makeRoom();
    expectNewReplacesEarlier(disk.path());
}

// An earlier picture that is a symbolic link to a file elsewhere, and one that has a second
// name elsewhere, are written as a single save writes them: through the link to its target, and
// in place, so that the other name shows the new picture too. A failure after they were written
// puts their earlier content back.
TEST_P(ExportersOverEarlierOutput, LinkedEarlierPicturesAreWrittenThrough)
{
    QTemporaryDir site, elsewhere;
    makeEarlier(site.path());
    const QString linked = site.filePath(QLatin1String(GetParam().picture));
    const QString hard = site.filePath(QLatin1String(GetParam().other));
    const QString target = elsewhere.filePath(QStringLiteral("target.jpg"));
    const QString second = elsewhere.filePath(QStringLiteral("second name.jpg"));
    ASSERT_TRUE(QFile::rename(linked, target));
    ASSERT_TRUE(QFile::link(target, linked));
    ASSERT_EQ(::link(QFile::encodeName(hard).constData(), QFile::encodeName(second).constData()), 0);
    const QByteArray oldTarget = snapshot(elsewhere.path()).at(QStringLiteral("target.jpg"));
    const QByteArray oldSecond = snapshot(elsewhere.path()).at(QStringLiteral("second name.jpg"));

    ASSERT_EQ(GetParam().run(site.path(), 1, Going::Through), QString());
    const std::map<QString, QByteArray> written = snapshot(elsewhere.path());
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(QFileInfo(linked).symLinkTarget(), target);
    EXPECT_NE(written.at(QStringLiteral("target.jpg")), oldTarget);
    EXPECT_NE(written.at(QStringLiteral("second name.jpg")), oldSecond);
    EXPECT_EQ(snapshot(site.path()).at(QLatin1String(GetParam().other)), written.at(QStringLiteral("second name.jpg")));
    struct stat a {}, b {};
    ASSERT_EQ(::stat(QFile::encodeName(hard).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(second).constData(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(b.st_nlink, 2u);
    // Nothing of the run is left beside them.
    for (const auto &[name, bytes] : snapshot(site.path()))
        EXPECT_FALSE(name.contains(QLatin1String(".~"))) << name.toStdString();

    // The page cannot be replaced: it comes last, after both were written, and both go back.
    const std::map<QString, QByteArray> before = snapshot(site.path());
    {
        Immutable locked(site.filePath(QLatin1String(GetParam().page)));
        if (!locked.ok())
            GTEST_SKIP() << "files cannot be made immutable here";
        EXPECT_FALSE(GetParam().run(site.path(), 0, Going::Through).isEmpty());
    }
    EXPECT_TRUE(snapshot(site.path()) == before) << differences(before, snapshot(site.path()));
    EXPECT_TRUE(snapshot(elsewhere.path()) == written) << differences(written, snapshot(elsewhere.path()));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    ASSERT_EQ(::stat(QFile::encodeName(hard).constData(), &a), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
}

// What a failure says of the earlier files: that they are unchanged once, and only when there
// were any.
TEST_P(ExportersOverEarlierOutput, TheEarlierFilesAreNamedOnlyWhenThereWereAny)
{
    const QString note = reasonText(Reason::EarlierOutputUnchanged);
    SmallFileSystem disk(3072);
    if (!disk.ok())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // A first output on a full disk.
    ASSERT_TRUE(disk.fill());
    const QString first = disk.path() + QStringLiteral("/first");
    ASSERT_TRUE(QDir().mkdir(first));
    const QString message = GetParam().run(first, 1, Going::Through);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(message.contains(note)) << message.toStdString();
    disk.makeRoom();
    // Over an earlier output: said once.
    makeEarlier(disk.path());
    {
        QFile f(disk.path() + QStringLiteral("/spare"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(96 * 1024, 's'));
    }
    ASSERT_TRUE(disk.fill());
    QFile::remove(disk.path() + QStringLiteral("/spare"));
    const QString again = GetParam().run(disk.path(), 1, Going::Through);
    EXPECT_EQ(again.count(note), 1) << again.toStdString();
}

// Every entry of folder itself (not below it), for "nothing new here".
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// An empty name, or one of blanks only, where the folder or the page of an output is to be
// named: refused at once, saying so, and nothing is written anywhere: not in the root (where an
// empty folder joined to a file's name would put it), the current folder or the program's.
TEST(ExportersWithoutAName, RefusedAtOnceAndNothingIsWritten)
{
    ensureApp();
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    const QString program = QCoreApplication::applicationDirPath();
    const QStringList rootBefore = entries(QStringLiteral("/")), programBefore = entries(program);

    struct Case {
        const char *name;
        std::function<QString(const QString &)> run; // the refusal's text; "" when it went on
    };
    const Case cases[] = {
        {"an output set's folder (Brimora's export and import)", [](const QString &folder) {
             OutputSet out;
             try {
                 out.makeFolder(folder);
             } catch (const FileError &e) {
                 return e.reason();
             }
             return QString();
         }},
        {"Sovrant's output folder field", [](const QString &folder) {
             sovrant::SaveSettings settings;
             settings.operation = sovrant::IntoFolder;
             settings.folder = folder;
             QString error;
             const QString target = sovrant::targetFileName(QStringLiteral("photo.jpg"), settings, error);
             return target.isEmpty() ? error : QString();
         }},
        {"Quellin's export of a project of that name", [](const QString &name) {
             return quellin::exportNames(name + QStringLiteral(".qen.prj")) ? QString() : QStringLiteral("refused");
         }},
        {"Talvex_3D's publication under that name", [](const QString &name) {
             QStringList problems;
             for (const QString &page : {name, name + QStringLiteral(".html")}) {
                 OutputSet output;
                 problems << talvex::PreparePublication(QStringLiteral(TALVEX_HTML_SOURCE),
                                                        QLatin1String(talvex::PanoTemplateName), page,
                                                        QStringLiteral("pano"), {}, output);
             }
             const QString expected = reasonText(Reason::NameNotGiven).arg(QStringLiteral("Имя файла"));
             return problems == QStringList{expected, expected} ? expected : QString();
         }},
    };
    for (const Case &c : cases) {
        for (const QString &name : {QString(), QStringLiteral("   "), QStringLiteral("\t")}) {
            const QString refusal = c.run(name);
            EXPECT_FALSE(refusal.isEmpty()) << c.name << " with \"" << name.toStdString() << "\"";
        }
        EXPECT_EQ(entries(work.path()), QStringList()) << c.name;
        EXPECT_EQ(entries(QStringLiteral("/")), rootBefore) << c.name;
        EXPECT_EQ(entries(program), programBefore) << c.name;
    }
    // The field's refusal names it; a set's says what is missing.
    {
        sovrant::SaveSettings settings;
        settings.operation = sovrant::IntoFolder;
        settings.folder = QStringLiteral(" ");
        QString error;
        EXPECT_EQ(sovrant::targetFileName(QStringLiteral("photo.jpg"), settings, error), QString());
        EXPECT_EQ(error, reasonText(Reason::NameNotGiven).arg(QStringLiteral("Сохранять в каталог")));
    }
    OutputSet out;
    EXPECT_THROW(out.makeFolder(QString()), FileError);
    EXPECT_TRUE(out.isEmpty());

    // The names at the edge go through: a relative folder is made in the current one, a name
    // with blanks around it is a name, "." is the current folder named on purpose.
    for (const QString &folder : {QStringLiteral("out"), QStringLiteral(" out "), QStringLiteral(".")}) {
        OutputSet set;
        set.makeFolder(folder);
        writeWholeFile(set.path(folder + QStringLiteral("/page.html"), OutputSet::Last), "page");
        set.commit();
        EXPECT_TRUE(QFileInfo(work.filePath(folder + QStringLiteral("/page.html"))).isFile()) << folder.toStdString();
    }
    EXPECT_TRUE(quellin::exportNames(QStringLiteral(" face .qen.prj")).has_value());
}

INSTANTIATE_TEST_SUITE_P(Exporters, ExportersOverEarlierOutput, ::testing::ValuesIn(kExporters),
                         [](const ::testing::TestParamInfo<Exporter> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.remove(QLatin1Char(' ')).remove(QLatin1Char('_'));
                             return name.toStdString();
                         });

} // namespace
