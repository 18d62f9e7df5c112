// The work folder and Ostrevo.ini: which files are Ostrevo's frames, deleting only those,
// counting the frames, the ffmpeg arguments for names a shell would take apart, a real
// extraction of such a video, and the settings file's defaults and key order.
#include "work_folder.h"

#include "ffmpeg_runner.h"
#include "picture_files.h"
#include "frame_folder_fixture.h"
#include "small_file_system.h"
#include "support/test_video.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ostrevo;

namespace {

// Creates an empty file. A failing ASSERT only leaves this helper, so the test runs on.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

QString readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty string.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(WorkFolder, OnlyFrameFilesAreDeletedAndTheRunIsCounted)
{
    // As the table shows, a frame name is lower-case pic, five or more digits and .bmp, with
    // nothing before or after: pic100000.bmp counts, while pic0001.bmp and pic00004.BMP do not.
    const struct {
        const char *name;
        bool frame;
    } cases[] = {
        {"pic00001.bmp", true},   {"pic00002.bmp", true},  {"pic00003.bmp", true},  {"pic00005.bmp", true},
        {"pic100000.bmp", true},  {"pic0001.bmp", false},  {"pic1.bmp", false},     {"picture.bmp", false},
        {"pic00004.BMP", false},  {"pic00004.bmp.keep", false}, {"holiday.bmp", false}, {"notes.txt", false},
        {"xpic00004.bmp", false}, {"pic0000a.bmp", false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/";
    for (const auto &c : cases) {
        EXPECT_EQ(isFrameFileName(c.name), c.frame) << c.name;
        touch(folder + c.name);
    }
    // A directory named like a frame must survive the deletion, which is checked once the frame
    // files are gone.
    ASSERT_TRUE(QDir(folder).mkdir("pic00006.bmp")); // a folder is no frame file
    // The run counts from pic00001.bmp up to the first missing number, so pic00005.bmp and
    // pic100000.bmp are not in it.
    EXPECT_EQ(countFrameRun(folder), 3) << "pic00004.bmp is missing, so the run ends at 3";

    EXPECT_EQ(deleteFrameFiles(folder), 0);
    for (const auto &c : cases)
        EXPECT_EQ(QFile::exists(folder + c.name), !c.frame) << c.name;
    EXPECT_TRUE(QDir(folder + "pic00006.bmp").exists());
    EXPECT_EQ(countFrameRun(folder), 0);
}

// Each name stays one list item, never a shell string, so blanks, quotes and $(...) stay in it. A
// video name starting with - or written like pipe:0 gets file: in front so ffmpeg reads it as a
// file. A % in the folder is doubled, since ffmpeg treats % in the output name as the start of a
// number pattern such as %05d.
TEST(WorkFolder, ExtractionArgumentsKeepEveryNameOneFileArgument)
{
    const struct {
        QString video, folder;
        QStringList expected;
    } cases[] = {
        {"/v/a b.mp4", "/w/", {"-i", "/v/a b.mp4", "-y", "/w/pic%05d.bmp"}},
        {"/v/it's \"$(rm -rf x)\" `id`.mp4", "/w/", {"-i", "/v/it's \"$(rm -rf x)\" `id`.mp4", "-y", "/w/pic%05d.bmp"}},
        {"-y.mp4", "/w/", {"-i", "file:-y.mp4", "-y", "/w/pic%05d.bmp"}},
        {"pipe:0", "/w/", {"-i", "file:pipe:0", "-y", "/w/pic%05d.bmp"}},
        {"/v/a.mp4", "/w/100% $x/", {"-i", "/v/a.mp4", "-y", "/w/100%% $x/pic%05d.bmp"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(extractionArguments(c.video, c.folder), c.expected) << c.video.toStdString();
}

TEST(WorkFolder, AVideoWithAHostileNameGivesOnlyItsFrames)
{
    frame_folder_fixture::ensureApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = dir.filePath("it's $(touch pwned) `touch pwned2`.mp4");
    ASSERT_TRUE(makeTestVideo(video, 3));
    const QString work = dir.filePath("work 100%") + "/";
    ASSERT_TRUE(QDir().mkpath(work));

    FfmpegRunner runner;
    const QString oldCwd = QDir::currentPath();
    // The extraction runs in the test folder, so a name passed through a shell would leave the
    // files pwned and pwned2 there.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ASSERT_TRUE(runner.start("ffmpeg", extractionArguments(video, work)));
    EXPECT_TRUE(runner.waitForFinished(30000));
    QDir::setCurrent(oldCwd);

    EXPECT_EQ(runner.outcome(), FfmpegRunner::Outcome::Succeeded) << runner.lastErrorLine().toStdString();
    EXPECT_EQ(QDir(work).entryList(QDir::Files, QDir::Name),
              (QStringList{"pic00001.bmp", "pic00002.bmp", "pic00003.bmp"}));
    EXPECT_EQ(countFrameRun(work), 3);
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned2")));
    // Apart from the work folder, which QDir::Files leaves out, the video must be the only file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(video).fileName()});
}

TEST(OstrevoSettings, DefaultsAndTheOrderOfTheKeys)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("Ostrevo.ini");

    // With no file, fileFound is false and every value takes its default.
    const OstrevoSettings missing = readOstrevoSettings(ini);
    EXPECT_FALSE(missing.fileFound);
    EXPECT_TRUE(missing.ffmpeg.isEmpty());
    EXPECT_EQ(missing.workFolder, defaultWorkFolder());
    EXPECT_TRUE(missing.workFolder.endsWith("/"));
    EXPECT_EQ(missing.style, "Cyan Night");

    OstrevoSettings s;
    s.ffmpeg = "/usr/bin/ffmpeg";
    s.workFolder = "/data/frames/";
    s.style = "Luna";
    writeOstrevoSettings(ini, s);
    // Keys are written in this order, with [COMMON] before [FORM] and a blank line between them.
    EXPECT_EQ(readAll(ini).toStdString(), "[COMMON]\nFFMPEG=/usr/bin/ffmpeg\nTEMP_DIR=/data/frames/\n\n[FORM]\nSTYLE=Luna\n");

    // A folder typed without its final "/" gets one; a missing key takes its default.
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[COMMON]\nTEMP_DIR=/data/frames\n");
    f.close();
    const OstrevoSettings partial = readOstrevoSettings(ini);
    EXPECT_TRUE(partial.fileFound);
    EXPECT_EQ(partial.workFolder, "/data/frames/");
    EXPECT_TRUE(partial.ffmpeg.isEmpty());
    EXPECT_EQ(partial.style, "Cyan Night");

    // A folder of blanks is none: the frames would go to "   /" below the current folder (the
    // settings file's values come without their blanks).
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[COMMON]\nTEMP_DIR=   \n");
    f.close();
    EXPECT_EQ(readOstrevoSettings(ini).workFolder, defaultWorkFolder());
}

TEST(WorkFolder, ACancelledExtractionLeavesWholeFramesOnly)
{
    frame_folder_fixture::ensureApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A short video repeated twenty times by copying its stream: quick to make, and long
    // enough (6000 frames) to be well under way when cancelled.
    const QString part = dir.filePath("part.avi"), video = dir.filePath("long.avi");
    ASSERT_TRUE(makeTestVideo(part, 300, 640, 360));
    QProcess repeat;
    // -stream_loop 19 reads the input 20 times and -c copy copies its stream, giving 6000 frames
    // without encoding.
    repeat.start("ffmpeg", {"-nostdin", "-v", "error", "-stream_loop", "19", "-i", part, "-c", "copy", video});
    ASSERT_TRUE(repeat.waitForFinished(30000) && repeat.exitCode() == 0);
    const QString work = dir.filePath("work") + "/";
    ASSERT_TRUE(QDir().mkpath(work));

    FfmpegRunner runner;
    QSignalSpy progress(&runner, &FfmpegRunner::progress);
    ASSERT_TRUE(runner.start("ffmpeg", extractionArguments(video, work), extractionOutput(work)));
    // Waits until 3 frames are done. A wait that times out after a minute also ends the loop, and
    // the next check catches an extraction that has already ended.
    while (runner.framesDone() < 3 && progress.wait(60000)) {
    }
    ASSERT_TRUE(runner.isRunning()) << "the extraction ended before it could be cancelled";
    runner.cancel();
    EXPECT_TRUE(runner.waitForFinished(20000));
    EXPECT_EQ(runner.outcome(), FfmpegRunner::Outcome::Cancelled);

    const QStringList frames = QDir(work).entryList(QDir::Files, QDir::Name);
    EXPECT_GE(frames.size(), 3);
    // Equal counts mean the files form one run from pic00001.bmp, with no gap and nothing else;
    // the loop below reads each as a whole 640 x 360 frame.
    EXPECT_EQ(countFrameRun(work), frames.size());
    for (const QString &name : frames) {
        QImage frame;
        EXPECT_NO_THROW(read_bitmap(frame, work + name)) << name.toStdString();
        EXPECT_EQ(frame.size(), QSize(640, 360)) << name.toStdString();
    }
}

// An extraction that fails part of the way (a full disk cuts the frame it writes short) leaves
// only whole frames, numbered without a gap: the real ffmpeg on a small disk where one can be
// mounted, and a program in its place that fails so.
TEST(WorkFolder, AFailedExtractionLeavesWholeFramesOnly)
{
    frame_folder_fixture::ensureApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = dir.filePath("clip.avi");
    ASSERT_TRUE(makeTestVideo(video, 20, 640, 360)); // frames of 691,254 bytes as BMP files

    SmallFileSystem disk(3 * 1024);
    const QString work = dir.filePath("work") + "/", whole = dir.filePath("whole.bmp"), script = dir.filePath("fails");
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(save_bitmap(QImage(64, 48, QImage::Format_BGR888), whole, false, 90));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script writes two whole copies of whole.bmp and a third cut to its first 100 bytes,
        // prints a no-space message on stderr and exits with 1.
        file.write("#!/bin/sh\n"
                   "cd \"$(dirname \"$0\")/work\" || exit 1\n"
                   "cp ../whole.bmp pic00001.bmp && cp ../whole.bmp pic00002.bmp && head -c 100 ../whole.bmp > pic00003.bmp\n"
                   "echo 'pic00003.bmp: No space left on device' >&2\n"
                   "exit 1\n");
        file.close();
        // Owner execute permission lets the runner start the script as a program.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const struct {
        const char *name;
        QString program, folder;
    } cases[] = {
        {"full disk", "ffmpeg", disk.ok() ? disk.path() + "/" : QString()},
        {"failing program", script, work},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folder.isEmpty())
            continue; // no small disk can be mounted here
        FfmpegRunner runner;
        ASSERT_TRUE(runner.start(c.program, extractionArguments(video, c.folder), extractionOutput(c.folder)));
        EXPECT_TRUE(runner.waitForFinished(30000));
        // Both cases must count as failed and keep the message the program printed last.
        EXPECT_EQ(runner.outcome(), FfmpegRunner::Outcome::Failed);
        EXPECT_TRUE(runner.lastErrorLine().contains("No space left on device")) << runner.lastErrorLine().toStdString();

        QStringList frames = QDir(c.folder).entryList({"pic*.bmp"}, QDir::Files, QDir::Name);
        EXPECT_GE(frames.size(), 1);
        // In the script case the cut pic00003.bmp must be gone; only then do the files form an
        // unbroken run that each read back.
        EXPECT_EQ(countFrameRun(c.folder), frames.size());
        for (const QString &name : frames) {
            QImage frame;
            EXPECT_NO_THROW(read_bitmap(frame, c.folder + name)) << name.toStdString();
        }
    }
}
