#include "ffmpeg_runner.h"

#include "picture_files.h"
#include "support/test_video.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

namespace {

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "common_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

QStringList framesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(FfmpegRunner, FileArgumentsAndNumberedOutput)
{
    struct Case {
        const char *path;
        const char *expected;
    } files[] = {
        {"/v/clip.mp4", "/v/clip.mp4"},
        {"-y.mp4", "file:-y.mp4"},
        {"pipe:1", "file:pipe:1"},
        {"clip.mp4", "file:clip.mp4"},
    };
    for (const Case &c : files)
        EXPECT_EQ(FfmpegRunner::fileArgument(c.path), c.expected) << c.path;
    EXPECT_EQ(FfmpegRunner::numberedOutput("/p/100%", "%5d.jpg"), "/p/100%%/%5d.jpg");
    EXPECT_EQ(FfmpegRunner::numberedOutput("/p/a/", "%5d.png"), "/p/a/%5d.png");
    EXPECT_EQ(FfmpegRunner::numberedOutput("-out", "%5d.bmp"), "file:-out/%5d.bmp");
}

TEST(FfmpegRunner, ExtractsFramesOfHostileNamesAndReportsProgress)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Names a shell would take apart: quotes, "$", backticks, a leading "-" and a "%".
    const QString folder = dir.filePath("out 100% $(touch pwned) `touch pwned2`");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString video = "-i \"x\" $HOME.mp4"; // relative, as a user may type it
    ASSERT_TRUE(makeTestVideo(video, 5));

    FfmpegRunner runner;
    QSignalSpy progress(&runner, &FfmpegRunner::progress);
    QSignalSpy finished(&runner, &FfmpegRunner::finished);
    ASSERT_TRUE(runner.start("ffmpeg", {"-i", FfmpegRunner::fileArgument(video), "-y",
                                        FfmpegRunner::numberedOutput(folder, "%5d.jpg")}));
    EXPECT_FALSE(runner.start("ffmpeg", {})) << "a second run while one goes";
    EXPECT_TRUE(runner.waitForFinished(30000));
    QDir::setCurrent(oldCwd);

    EXPECT_EQ(runner.outcome(), FfmpegRunner::Outcome::Succeeded) << runner.lastErrorLine().toStdString();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_GE(progress.count(), 1);
    EXPECT_EQ(runner.framesDone(), 5);
    EXPECT_EQ(framesIn(folder), (QStringList{"00001.jpg", "00002.jpg", "00003.jpg", "00004.jpg", "00005.jpg"}));
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned2")));
}

TEST(FfmpegRunner, FailuresCarryTheLastErrorLine)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *program;
        QStringList arguments;
        const char *errorPart;
    } cases[] = {
        {"ffmpeg", {"-i", dir.filePath("missing.mp4"), "-y", dir.filePath("%5d.jpg")}, "missing.mp4"},
        {"/nonexistent/ffmpeg", {"-i", "x"}, "/nonexistent/ffmpeg"},
        // A named pipe as the input would hold ffmpeg for ever; a folder as the output name.
        {"ffmpeg", {"-i", dir.filePath("pipe.mp4"), "-y", dir.filePath("out.ogg")}, "not an ordinary file"},
        {"ffmpeg", {"-f", "lavfi", "-i", "sine=duration=0.1", "-y", dir.filePath("folder.ogg")}, "not to an ordinary file"},
    };
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("pipe.mp4")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ogg"));
    for (const Case &c : cases) {
        FfmpegRunner runner;
        QSignalSpy finished(&runner, &FfmpegRunner::finished);
        const QString last = c.arguments.last();
        ASSERT_TRUE(runner.start(c.program, c.arguments, {dir.path(), last.mid(last.lastIndexOf('/') + 1)}));
        EXPECT_TRUE(runner.waitForFinished(30000));
        EXPECT_EQ(runner.outcome(), FfmpegRunner::Outcome::Failed) << c.program;
        EXPECT_EQ(finished.count(), 1) << c.program;
        EXPECT_TRUE(runner.lastErrorLine().contains(c.errorPart)) << runner.lastErrorLine().toStdString();
    }
    FfmpegRunner runner;
    EXPECT_FALSE(runner.start("", {})) << "no program: nothing to start";
}

// A run refused before it started ends later, from the event loop; cancelled before that and
// followed by a new run, its late end must not end the new run as Failed.
TEST(FfmpegRunner, ARefusedRunsLateEndLeavesTheNextRunAlone)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("pipe.mp4")).constData(), 0600), 0);
    FfmpegRunner runner;
    QSignalSpy finished(&runner, &FfmpegRunner::finished);
    ASSERT_TRUE(runner.start("ffmpeg", {"-i", dir.filePath("pipe.mp4"), "-f", "null", "-"}));
    runner.cancel();
    ASSERT_EQ(runner.outcome(), FfmpegRunner::Outcome::Cancelled);
    const QString out = dir.filePath("tone.wav");
    ASSERT_TRUE(runner.start("ffmpeg", {"-f", "lavfi", "-i", "sine=duration=0.2", "-y", out}, {dir.path(), "tone.wav"}));
    QCoreApplication::processEvents(); // the refused run's end is due now
    EXPECT_TRUE(runner.waitForFinished(30000));
    EXPECT_EQ(runner.outcome(), FfmpegRunner::Outcome::Succeeded) << runner.lastErrorLine().toStdString();
    EXPECT_EQ(finished.count(), 2);
}

TEST(FfmpegRunner, CancelEndsAnEndlessRun)
{
    ensureApp();
    FfmpegRunner runner;
    QSignalSpy progress(&runner, &FfmpegRunner::progress);
    QSignalSpy finished(&runner, &FfmpegRunner::finished);
    ASSERT_TRUE(runner.start("ffmpeg", {"-re", "-f", "lavfi", "-i", "testsrc=size=32x32:rate=10", "-f", "null", "-"}));
    // The run is under way once it reports progress (ffmpeg reports about twice a second).
    ASSERT_TRUE(progress.wait(10000));
    EXPECT_TRUE(runner.isRunning());
    runner.cancel();
    EXPECT_TRUE(runner.waitForFinished(10000));
    EXPECT_EQ(runner.outcome(), FfmpegRunner::Outcome::Cancelled);
    EXPECT_EQ(finished.count(), 1);
}

namespace {

// Every file in folder reads as a whole picture; their names.
QStringList wholePictures(const QString &folder)
{
    QStringList names;
    for (const QString &name : framesIn(folder)) {
        QImage picture;
        try {
            EXPECT_TRUE(read_bitmap(picture, QDir(folder).filePath(name))) << name.toStdString();
        } catch (const FileError &e) {
            ADD_FAILURE() << e.what();
        }
        names << name;
    }
    return names;
}

} // namespace

TEST(FfmpegRunner, ACancelledRunLeavesNoUnfinishedFile)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Real ffmpeg writing large frames, cancelled while it writes them: it is asked to stop,
    // finishes the frame under way, and every frame left is whole.
    {
        const QString folder = dir.filePath("frames");
        ASSERT_TRUE(QDir().mkpath(folder));
        FfmpegRunner runner;
        QSignalSpy progress(&runner, &FfmpegRunner::progress);
        ASSERT_TRUE(runner.start("ffmpeg",
                                 {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-frames:v", "100000", "-y",
                                  FfmpegRunner::numberedOutput(folder, "%5d.png")},
                                 {folder, "%5d.png"}));
        while (runner.framesDone() < 3 && progress.wait(60000)) {
        }
        ASSERT_TRUE(runner.isRunning());
        runner.cancel();
        EXPECT_TRUE(runner.waitForFinished(20000));
        EXPECT_EQ(runner.outcome(), FfmpegRunner::Outcome::Cancelled);
        EXPECT_GE(wholePictures(folder).size(), 3);
    }

    // A single output cut short by the cancel is removed.
    {
        FfmpegRunner runner;
        QSignalSpy progress(&runner, &FfmpegRunner::progress);
        const QString sound = dir.filePath("sound.wav");
        ASSERT_TRUE(runner.start("ffmpeg", {"-re", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "600", "-y", sound},
                                 {dir.path(), "sound.wav"}));
        ASSERT_TRUE(progress.wait(10000));
        ASSERT_TRUE(QFile::exists(sound));
        runner.cancel();
        EXPECT_TRUE(runner.waitForFinished(20000));
        EXPECT_EQ(runner.outcome(), FfmpegRunner::Outcome::Cancelled);
        EXPECT_FALSE(QFile::exists(sound));
    }

    // A program that does not stop when asked is killed after the wait, and the file it was
    // writing is removed; the whole ones before it and files of other names stay. The wait is
    // spent in the event loop: cancel() returns while the program still runs, events go on
    // being handled, and the run ends later with finished().
    {
        const QString folder = dir.filePath("stubborn");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(save_bitmap(QImage(4, 4, QImage::Format_BGR888), QDir(folder).filePath("pic00001.bmp"), false, 90));
        ASSERT_TRUE(save_bitmap(QImage(4, 4, QImage::Format_BGR888), QDir(folder).filePath("other00009.bmp"), false, 90));
        const QString script = dir.filePath("stubborn.sh");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n"
                   "trap '' TERM\n"
                   "cd \"$(dirname \"$0\")/stubborn\"\n"
                   "cp pic00001.bmp pic00002.bmp\n"
                   "printf 'BM half' > pic00003.bmp\n"
                   "printf 'frame=3\\nprogress=continue\\n'\n"
                   "exec sleep 60\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FfmpegRunner runner;
        QSignalSpy progress(&runner, &FfmpegRunner::progress);
        QSignalSpy finished(&runner, &FfmpegRunner::finished);
        ASSERT_TRUE(runner.start(script, {}, {folder, "pic%05d.bmp"}));
        ASSERT_TRUE(progress.wait(10000));
        runner.cancel();
        EXPECT_TRUE(runner.isRunning());
        EXPECT_EQ(finished.count(), 0);
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath("pic00003.bmp"))) << "taken back before the program ended";
        runner.cancel(); // a second cancel neither waits nor ends the run
        EXPECT_TRUE(runner.isRunning());

        int ticks = 0, ticksBeforeEnd = -1;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        QObject::connect(&runner, &FfmpegRunner::finished, [&] { ticksBeforeEnd = ticks; });
        ticker.start(50);
        EXPECT_TRUE(finished.wait(30000));
        EXPECT_GE(ticksBeforeEnd, 1) << "no event was handled while the program was being stopped";
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(runner.outcome(), FfmpegRunner::Outcome::Cancelled);
        EXPECT_EQ(wholePictures(folder), (QStringList{"other00009.bmp", "pic00001.bmp", "pic00002.bmp"}));
    }
}

namespace {

// An executable script at path.
void writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The processes still alive (zombies aside) whose command line holds text.
QStringList processesNaming(const QString &text)
{
    QStringList found;
    const QByteArray wanted = QFile::encodeName(text);
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid.toLongLong() <= 0 || pid.toLongLong() == QCoreApplication::applicationPid())
            continue;
        QFile stat("/proc/" + pid + "/stat"), cmdline("/proc/" + pid + "/cmdline");
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        const qsizetype close = fields.lastIndexOf(')');
        if (close < 0 || fields.mid(close + 2, 1) == "Z")
            continue;
        QByteArray command = cmdline.readAll();
        command.replace('\0', ' ');
        if (command.contains(wanted))
            found << pid + ": " + QString::fromLocal8Bit(command);
    }
    return found;
}

// Whether process pid is there and not a zombie.
bool alive(qint64 pid)
{
    QFile stat("/proc/" + QString::number(pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const qsizetype close = fields.lastIndexOf(')');
    return close >= 0 && fields.mid(close + 2, 1) != "Z";
}

std::string joined(const QStringList &list)
{
    return list.join(" | ").toStdString();
}

} // namespace

// Scripts in ffmpeg's place that run the real one as a child of theirs: one that ignores the
// stop request, one that does not hand its process over to ffmpeg ("exec"). A cancelled run
// ends only when no process of it is left, and nothing writes after that.
TEST(FfmpegRunner, ACancelledRunEndsWithEveryProcessItStarted)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray ffmpeg = QFile::encodeName(QStandardPaths::findExecutable("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty());
    const struct {
        const char *name;
        QByteArray script;
    } wrappers[] = {
        {"ignores-stop", "#!/bin/bash\ntrap '' TERM\n\"" + ffmpeg + "\" \"$@\"\necho ended\n"},
        {"no-exec", "#!/bin/sh\n\"" + ffmpeg + "\" \"$@\"\n"},
    };
    for (const auto &w : wrappers) {
        SCOPED_TRACE(w.name);
        const QString script = dir.filePath(w.name), folder = dir.filePath(QString(w.name) + "-frames");
        writeScript(script, w.script);
        ASSERT_TRUE(QDir().mkpath(folder));
        FfmpegRunner runner;
        QSignalSpy progress(&runner, &FfmpegRunner::progress);
        QSignalSpy finished(&runner, &FfmpegRunner::finished);
        // Real time, and at most 300 frames: a run that is not stopped ends by itself.
        ASSERT_TRUE(runner.start(script,
                                 {"-re", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-frames:v", "300", "-y",
                                  FfmpegRunner::numberedOutput(folder, "pic%05d.bmp")},
                                 {folder, "pic%05d.bmp"}));
        while (runner.framesDone() < 3 && progress.wait(60000)) {
        }
        ASSERT_TRUE(runner.isRunning());
        runner.cancel();
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_EQ(runner.outcome(), FfmpegRunner::Outcome::Cancelled) << runner.lastErrorLine().toStdString();
        EXPECT_EQ(joined(processesNaming(folder)), "");
        const QStringList frames = wholePictures(folder);
        EXPECT_GE(frames.size(), 3);
        QThread::msleep(600); // more than a frame's time
        EXPECT_EQ(joined(framesIn(folder)), joined(frames)) << "written after the run ended";
    }
}

// A process of the run that left its group is out of reach of the stop request and the kill:
// the run ends as Failed naming it, and no run (of this runner or another) starts over its files
// until it has gone.
TEST(FfmpegRunner, AProcessOutlivingTheKillFailsTheRunAndHoldsItsFiles)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath("leaves-group"), folder = dir.filePath("frames");
    // With job control on, bash puts its background job in a process group of its own.
    writeScript(script, "#!/bin/bash\nset -m\nsleep 120 &\necho $! > \"$0.pid\"\nset +m\nexec ffmpeg \"$@\"\n");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList arguments = {"-re", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "300", "-y",
                                   FfmpegRunner::numberedOutput(folder, "pic%05d.bmp")};
    const FfmpegRunner::Output output{folder, "pic%05d.bmp"};

    FfmpegRunner runner;
    QSignalSpy progress(&runner, &FfmpegRunner::progress);
    QSignalSpy finished(&runner, &FfmpegRunner::finished);
    ASSERT_TRUE(runner.start(script, arguments, output));
    ASSERT_TRUE(progress.wait(10000));
    QFile pidFile(script + ".pid");
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const qint64 sleeper = pidFile.readAll().trimmed().toLongLong();
    ASSERT_GT(sleeper, 0);
    runner.cancel();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(runner.outcome(), FfmpegRunner::Outcome::Failed);
    EXPECT_TRUE(runner.lastErrorLine().contains(QString::number(sleeper))) << runner.lastErrorLine().toStdString();
    EXPECT_EQ(joined(processesNaming(folder)), "") << "ffmpeg itself was in the group";

    // Over the same files: refused, by this runner and by another, with nothing started.
    const QStringList before = framesIn(folder);
    FfmpegRunner other;
    for (FfmpegRunner *r : {&runner, &other}) {
        QSignalSpy ended(r, &FfmpegRunner::finished);
        ASSERT_TRUE(r->start("ffmpeg", arguments, output));
        EXPECT_TRUE(r->waitForFinished(10000));
        EXPECT_EQ(r->outcome(), FfmpegRunner::Outcome::Failed);
        EXPECT_TRUE(r->lastErrorLine().contains(QString::number(sleeper))) << r->lastErrorLine().toStdString();
        EXPECT_EQ(ended.count(), 1);
    }
    EXPECT_EQ(framesIn(folder), before);
    // Another folder is free, for the runner that gave the run up as for any other.
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    for (FfmpegRunner *r : {&runner, &other}) {
        ASSERT_TRUE(r->start("ffmpeg", {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "2", "-y",
                                        FfmpegRunner::numberedOutput(elsewhere, "pic%05d.bmp")},
                             {elsewhere, "pic%05d.bmp"}));
        EXPECT_TRUE(r->waitForFinished(30000));
        EXPECT_EQ(r->outcome(), FfmpegRunner::Outcome::Succeeded) << r->lastErrorLine().toStdString();
    }
    EXPECT_EQ(FfmpegRunner::refusal({}, {elsewhere, "pic%05d.bmp"}), "");
    EXPECT_NE(FfmpegRunner::refusal({}, {folder, "pic%05d.bmp"}), "");
    EXPECT_EQ(framesIn(folder), before);

    // Once it has gone, the folder is free again.
    ASSERT_EQ(::kill(pid_t(sleeper), SIGKILL), 0);
    for (int i = 0; i < 200 && alive(sleeper); ++i)
        QThread::msleep(20);
    ASSERT_TRUE(runner.start("ffmpeg", {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "2", "-y",
                                        FfmpegRunner::numberedOutput(folder, "pic%05d.bmp")}, output));
    EXPECT_TRUE(runner.waitForFinished(30000));
    EXPECT_EQ(runner.outcome(), FfmpegRunner::Outcome::Succeeded) << runner.lastErrorLine().toStdString();
}

// Scripts in ffmpeg's place that leave a process behind when ffmpeg has written every frame: in
// the run's group (one that stops when asked, one that does not) or out of it. The run ends by
// how ffmpeg ended, with every frame; what is left in the group is ended, and one out of it
// holds the run's folder while it lives. "Cancel" pressed once ffmpeg has ended takes back no
// whole frame.
TEST(FfmpegRunner, AProcessLeftBehindWhenFfmpegHasEndedDoesNotHoldTheRun)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray ffmpeg = QFile::encodeName(QStandardPaths::findExecutable("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty());
    const QByteArray stubborn = "(trap '' TERM; exec sleep 120) &\n";
    const struct {
        const char *name;
        QByteArray leaves; // script lines that start the process left behind
        bool cancelAfterEnd;
        bool outsideGroup;
    } cases[] = {
        {"in-group", "sleep 120 &\n", false, false},
        {"in-group-ignoring-stop", stubborn, false, false},
        {"in-group-ignoring-stop-cancelled", stubborn, true, false},
        {"out-of-group", "set -m\nsleep 120 &\nset +m\n", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = dir.filePath(c.name), folder = dir.filePath(QString(c.name) + "-frames");
        writeScript(script, "#!/bin/bash\n" + c.leaves + "echo $! > \"$0.pid\"\nexec \"" + ffmpeg + "\" \"$@\"\n");
        ASSERT_TRUE(QDir().mkpath(folder));
        const FfmpegRunner::Output output{folder, "pic%05d.bmp"};
        const QStringList arguments = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "5", "-y",
                                       FfmpegRunner::numberedOutput(folder, "pic%05d.bmp")};
        FfmpegRunner runner;
        QSignalSpy finished(&runner, &FfmpegRunner::finished);
        ASSERT_TRUE(runner.start(script, arguments, output));
        qint64 left = 0;
        const QDeadlineTimer started(10000);
        while (left <= 0 && !started.hasExpired()) {
            QFile pidFile(script + ".pid");
            if (pidFile.open(QIODevice::ReadOnly))
                left = pidFile.readAll().trimmed().toLongLong();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_GT(left, 0);
        if (c.cancelAfterEnd) {
            // Once ffmpeg itself has gone, with every frame written.
            const QDeadlineTimer deadline(30000);
            while ((!processesNaming(folder).isEmpty() || framesIn(folder).size() < 5) && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_TRUE(runner.isRunning());
            runner.cancel();
        }
        EXPECT_TRUE(runner.waitForFinished(30000));
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(runner.outcome(),
                  c.cancelAfterEnd ? FfmpegRunner::Outcome::Cancelled : FfmpegRunner::Outcome::Succeeded)
            << runner.lastErrorLine().toStdString();
        EXPECT_EQ(joined(wholePictures(folder)), "pic00001.bmp | pic00002.bmp | pic00003.bmp | pic00004.bmp | pic00005.bmp");
        if (!c.outsideGroup) {
            EXPECT_FALSE(alive(left)) << "what ffmpeg left in its group was ended";
            EXPECT_EQ(FfmpegRunner::refusal(arguments, output), "");
        } else {
            // Out of reach: it holds the folder until it has gone.
            EXPECT_TRUE(FfmpegRunner::refusal(arguments, output).contains(QString::number(left)));
            ::kill(pid_t(left), SIGKILL);
            for (const QDeadlineTimer gone(10000); alive(left) && !gone.hasExpired();)
                QThread::msleep(20);
            EXPECT_EQ(FfmpegRunner::refusal(arguments, output), "");
        }
        ::kill(pid_t(left), SIGKILL);
    }
}

namespace {

// Set in the environment, this test program is instead a program that extracts frames into the
// folder it names with the ffmpeg runner, in real time for a minute, and is killed meanwhile.
constexpr char kRunningProgram[] = "ZIRN_FFMPEG_RUNNER_PROGRAM";

const bool runsAsProgram = [] {
    const char *folder = std::getenv(kRunningProgram);
    if (!folder)
        return false;
    int argc = 1;
    char name[] = "runner_program";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    FfmpegRunner runner;
    const QString frames = QFile::decodeName(folder);
    runner.start("ffmpeg",
                 {"-re", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "1500", "-y",
                  FfmpegRunner::numberedOutput(frames, "pic%05d.bmp")},
                 {frames, "pic%05d.bmp"});
    runner.waitForFinished(-1);
    std::_Exit(0);
}();

} // namespace

// A program killed mid-run (a crash, its terminal closed) takes its ffmpeg with it.
TEST(FfmpegRunner, FfmpegEndsWithItsProgram)
{
    ensureApp();
    ASSERT_FALSE(runsAsProgram);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("frames");
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kRunningProgram, folder);
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Under way once it has written frames.
    for (const QDeadlineTimer deadline(30000); framesIn(folder).size() < 3 && !deadline.hasExpired();)
        QThread::msleep(20);
    ASSERT_GE(framesIn(folder).size(), 3);
    ASSERT_NE(joined(processesNaming(folder)), "");
    program.kill();
    ASSERT_TRUE(program.waitForFinished(10000));
    QStringList left = processesNaming(folder);
    for (const QDeadlineTimer deadline(10000); !left.isEmpty() && !deadline.hasExpired(); left = processesNaming(folder))
        QThread::msleep(20);
    EXPECT_EQ(joined(left), "") << "ffmpeg outlived its program";
    for (const QString &process : left)
        ::kill(pid_t(process.section(':', 0, 0).toLongLong()), SIGKILL);
}
