// Ostrevo's main window offscreen: its settings file (missing, an unknown style, the order of
// the keys), a real video extracted by ffmpeg into the work folder, strips taken with the
// buttons and a ten-frame step, the triple saved, "Улучшить" starting Ostrevo_Editor on the
// saved file, the messages for a missing ffmpeg and a failing one, and the addresses the
// help and download buttons open.
#include "form1.h"

#include "form2.h"
#include "picture_files.h"
#include "picture_view.h"
#include "strip_engine.h"
#include "thumbnail_grid.h"
#include "support/test_video.h"
#include "support/dialog_answers.h"
#include "window_styles.h"
#include "window_test_support.h"
#include "work_folder.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QProgressDialog>

#include <csignal>
#include <sys/stat.h>

using namespace ostrevo;

namespace {

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

// Closes the settings dialog whenever it is the modal window.
class DialogCloser : public QObject
{
public:
    explicit DialogCloser(QDialog *dialog)
    {
        connect(&timer, &QTimer::timeout, this, [this, dialog] {
            if (QApplication::activeModalWidget() == dialog) {
                ++closed;
                dialog->reject();
            }
        });
        timer.start(5);
    }
    int closed = 0;
    QTimer timer;
};

// Presses "Отмена" of the extraction's progress dialog whenever it is the modal window.
class ExtractionCanceller : public QObject
{
public:
    ExtractionCanceller()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            // Once cancelled, the dialog stays without its button until ffmpeg has stopped.
            if (progress && progress->findChild<QPushButton *>()) {
                QCOMPARE(progress->findChild<QPushButton *>()->text(), QStringLiteral("Отмена"));
                ++cancelled;
                progress->findChild<QPushButton *>()->click();
            }
        });
        timer.start(20);
    }
    int cancelled = 0;
    QTimer timer;
};

// "Открыть видео" and, when it starts an extraction, the wait for its end (the window goes on
// handling events meanwhile); false when it does not end.
bool openVideo(TForm1 &w)
{
    w.N4Click();
    QDeadlineTimer deadline(60000);
    while (w.extracting() && !deadline.hasExpired())
        QTest::qWait(10);
    return !w.extracting();
}

// "Открыть видео" with "Отмена" pressed once frames are being written into folder; false when
// the extraction does not end.
bool openVideoCancelledOnceWritten(TForm1 &w, const QString &folder)
{
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (progress && progress->findChild<QPushButton *>() && countFrameRun(folder) >= 3)
            progress->findChild<QPushButton *>()->click();
    });
    canceller.start(10);
    return openVideo(w);
}

} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        ini = dir->filePath("Ostrevo.ini");
        work = dir->filePath("work") + "/";
        QVERIFY(QDir().mkpath(work));
    }
    void cleanup() { dir.reset(); }

    void settingsWithoutAFileAndWithAnUnknownStyle()
    {
        {
            TForm1 w(ini);
            QCOMPARE(w.checkedStyle(), QStringLiteral("Cyan Night"));
            QCOMPARE(currentWindowStyle(), QStringLiteral("Cyan Night"));
            QVERIFY(w.FFMPEG.isEmpty());
            QVERIFY(w.TEMP_DIR.endsWith("/"));
            QVERIFY(w.close());
            QCOMPARE(readAll(ini), "[COMMON]\nFFMPEG=\nTEMP_DIR=" + w.TEMP_DIR + "\n\n[FORM]\nSTYLE=Cyan Night\n");
        }
        writeFile(ini, "[FORM]\nSTYLE=Glossy\n[COMMON]\nTEMP_DIR=/data/x\nFFMPEG=/opt/ffmpeg\n");
        {
            TForm1 w(ini);
            QCOMPARE(w.checkedStyle(), QStringLiteral("Cyan Night"));
            QCOMPARE(currentWindowStyle(), QStringLiteral("Cyan Night"));
            QCOMPARE(w.TEMP_DIR, QStringLiteral("/data/x/"));
            QVERIFY(w.close());
            QCOMPARE(readAll(ini), QStringLiteral("[FORM]\nSTYLE=Cyan Night\n[COMMON]\nTEMP_DIR=/data/x/\nFFMPEG=/opt/ffmpeg\n"));
        }
        writeFile(ini, "[FORM]\nSTYLE=Luna\n");
        {
            TForm1 w(ini);
            QCOMPARE(w.checkedStyle(), QStringLiteral("Luna"));
            QCOMPARE(currentWindowStyle(), QStringLiteral("Luna"));
            // Choosing a style from the menu applies it and closing stores it.
            w.findChild<QAction *>("MetropolisUIBlack1")->trigger();
            QCOMPARE(currentWindowStyle(), QStringLiteral("Metropolis UI Black"));
            QVERIFY(w.close());
            QVERIFY(readAll(ini).contains("STYLE=Metropolis UI Black\n"));
        }
    }

    void videoToStripsToTheTripleAndTheEditor()
    {
        QVERIFY(writeFfmpegSettings());
        const QString video = dir->filePath("clip 'one' $(x).mp4");
        QVERIFY(makeTestVideo(video, 50, 64, 48));
        writeFile(work + "pic00077.bmp", "an old frame of another video");
        writeFile(work + "keep.bmp", "the user's own file");

        TForm1 w(ini);
        w.EditorProgram = QStringLiteral(OSTREVO_EDITOR_PROGRAM);
        w.show();
        MessageCatcher messages;
        w.askVideoFile = [&] { return video; };
        QVERIFY(openVideo(w));
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("\n")));
        StripEngine &e = w.engine();
        QVERIFY(e.loaded());
        QCOMPARE(e.pictures(), 50);
        QVERIFY(!QFile::exists(work + "pic00077.bmp"));
        QVERIFY(QFile::exists(work + "keep.bmp"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Ostrevo - clip 'one' $(x).mp4"));
        QCOMPARE(w.StatusBar1[0]->text(), QStringLiteral("Кадр 1 из 50"));
        QCOMPARE(w.StatusBar1[1]->text(), QStringLiteral("Размеры видео: 64x48"));
        QCOMPARE(w.DrawGrid1->cellSize(), QSize(100, 75));

        // "Улучшить" before any save asks for a name; cancelling starts nothing.
        int asked = 0;
        w.askSaveFile = [&](int &) { ++asked; return QString(); };
        w.BitBtn5->click();
        QCOMPARE(asked, 1);
        QCOMPARE(w.EditorPid, qint64(0));

        QTest::mouseClick(w.BitBtn3, Qt::LeftButton); // "Далее"
        QCOMPARE(e.position(), 2);
        w.findChild<QAction *>("N102")->trigger(); // "Далее (10)"
        QTRY_VERIFY(!e.busy());
        QCOMPARE(e.position(), 12);
        QCOMPARE(w.TrackBar1->value(), 12);
        QCOMPARE(e.frames(), 13);
        QCOMPARE(w.StatusBar1[2]->text(), QStringLiteral("Размеры пано: 260x48"));
        // "Уместить по высоте" fits the panorama to the view's height.
        w.N22->trigger();
        const int fitted = w.ScrollBox1->height() - 23;
        QCOMPARE(w.ScrollBox1->displaySize(), QSize(260 * fitted / 48, fitted));
        w.N22->trigger();
        QCOMPARE(w.ScrollBox1->displaySize(), QSize(260, 48));
        // The thumbnail row: a click on the third cell moves two frames on.
        w.DrawGrid1Click(2);
        QCOMPARE(e.position(), 14);
        QTRY_VERIFY(!w.DrawGrid1->cellPicture(49).isNull());

        // A background frame: the triple is written.
        w.Form9->Button1Click();
        QVERIFY(!w.Form9->model().backgroundFileName().isEmpty());
        w.askSaveFile = [&](int &filter) {
            filter = 1;
            return dir->filePath("strip.JPG");
        };
        w.BitBtn5->click(); // saves first, then starts the editor
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("\n")));
        const QString saved = dir->filePath("strip.jpg");
        QCOMPARE(w.SavedFileName, saved);
        for (const QString &name : {saved, dir->filePath("strip_background.jpg"), dir->filePath("strip_foreground.jpg")}) {
            QImage picture;
            QVERIFY2(read_bitmap(picture, name), qPrintable(name));
            QCOMPARE(picture.size(), QSize(e.panoramaWidth(), 48));
        }
        QVERIFY(!QFile::exists(dir->filePath("strip.JPG")));

        QVERIFY(w.EditorPid > 0);
        const QString cmdline = readAll(QStringLiteral("/proc/%1/cmdline").arg(w.EditorPid));
        ::kill(pid_t(w.EditorPid), SIGKILL);
        QCOMPARE(cmdline, w.EditorProgram + QChar(0) + saved + QChar(0));
        QVERIFY(w.close());
    }

    void missingAndFailingFfmpeg()
    {
        writeFile(ini, ("[COMMON]\nFFMPEG=" + dir->filePath("no-ffmpeg") + "\nTEMP_DIR=" + work + "\n").toUtf8());
        TForm1 w(ini);
        w.show();
        MessageCatcher messages;
        DialogCloser closer(w.Form2);
        int asked = 0;
        w.askVideoFile = [&] { ++asked; return dir->filePath("video.mp4"); };
        QVERIFY(openVideo(w));
        QCOMPARE(messages.texts, QStringList{QStringLiteral("Укажите в настройках путь к FFMPEG.exe")});
        QCOMPARE(closer.closed, 1);
        QCOMPARE(asked, 0);
        // A file that cannot be run, with the frames of an earlier video in the work folder: the
        // same message, and the frames stay.
        writeFile(dir->filePath("not-a-program"), "#!/bin/sh\n");
        writeFile(work + "/pic00001.bmp", "an earlier frame");
        w.FFMPEG = dir->filePath("not-a-program");
        messages.texts.clear();
        QVERIFY(openVideo(w));
        QCOMPARE(messages.texts, QStringList{QStringLiteral("Укажите в настройках путь к FFMPEG.exe")});
        QCOMPARE(asked, 0);
        QCOMPARE(QDir(work).entryList(QDir::Files), QStringList{QStringLiteral("pic00001.bmp")});
        QVERIFY(QFile::remove(work + "/pic00001.bmp"));

        // A "video" ffmpeg cannot read: its error line, no frames, nothing loaded.
        w.FFMPEG = QStandardPaths::findExecutable("ffmpeg");
        writeFile(dir->filePath("video.mp4"), "not a video");
        messages.texts.clear();
        QVERIFY(openVideo(w));
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains("video.mp4:\n") && messages.texts[0].size() > 40, qPrintable(messages.texts[0]));
        QVERIFY(!w.engine().loaded());
        QCOMPARE(QDir(work).entryList(QDir::Files), QStringList());
        // Opening the empty work folder tells so.
        messages.texts.clear();
        w.N33Click();
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(messages.texts[0].startsWith(QStringLiteral("В рабочей папке нет кадров")));
        QVERIFY(!w.engine().loaded());
    }

    void cancellingTheExtractionLeavesNothingLoaded()
    {
        // A video that is a named pipe would hold ffmpeg for ever: refused at once.
        const QString pipe = dir->filePath("pipe.mp4");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        writeFfmpegSettings();
        TForm1 w(ini);
        w.show();
        MessageCatcher messages;
        w.askVideoFile = [&] { return pipe; };
        {
            ExtractionCanceller canceller;
            QVERIFY(openVideo(w));
            QCOMPARE(canceller.cancelled, 0);
        }
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains("pipe.mp4"), qPrintable(messages.texts[0]));
        messages.texts.clear();

        // An ffmpeg that never ends by itself: only "Отмена" ends the run.
        QCOMPARE(cancelledOpen(w), 1);
        QVERIFY(messages.texts.isEmpty());
        QVERIFY(!w.engine().loaded());
        QCOMPARE(w.StatusBar1[0]->text(), QStringLiteral("Отменено"));
    }

    // With a script in ffmpeg's place that ignores the stop request and runs ffmpeg as a child
    // of its own, "Отмена" ends ffmpeg too: the next video opens with its own frames only.
    void afterACancelTheNextVideoHasOnlyItsFrames()
    {
        QVERIFY(writeFfmpegSettings());
        const QString longVideo = dir->filePath("long.mp4"), shortVideo = dir->filePath("short.mp4");
        QVERIFY(makeTestVideo(longVideo, 600, 320, 240));
        QVERIFY(makeTestVideo(shortVideo, 15, 64, 48));
        // It reads in real time (10 frames a second), so a run left going is still writing when
        // the next video is opened.
        const QString wrapper = dir->filePath("ffmpeg-wrapper");
        writeFile(wrapper, "#!/bin/bash\ntrap '' TERM\n\"" + QFile::encodeName(QStandardPaths::findExecutable("ffmpeg"))
                               + "\" -re \"$@\"\n");
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TForm1 w(ini);
        w.show();
        MessageCatcher messages;
        w.FFMPEG = wrapper;
        w.askVideoFile = [&] { return longVideo; };
        QVERIFY(openVideoCancelledOnceWritten(w, work));
        QCOMPARE(w.StatusBar1[0]->text(), QStringLiteral("Отменено"));
        w.askVideoFile = [&] { return shortVideo; };
        QVERIFY(openVideo(w));
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("\n")));
        QCOMPARE(w.engine().pictures(), 15);
        QCOMPARE(w.StatusBar1[1]->text(), QStringLiteral("Размеры видео: 64x48"));
        QTest::qWait(300);
        QCOMPARE(QDir(work).entryList({"pic*.bmp"}, QDir::Files).size(), 15);
        QVERIFY(w.close());
    }

    // An extraction into another folder by a script that leaves a process out of ffmpeg's group,
    // cancelled and given up on, holds that folder only: the work folder of the open panorama
    // takes a new video. Every refusal comes before the frames of the work folder go.
    void aRunGivenUpOnHoldsOnlyItsFolderAndNothingGoesBeforeARefusal()
    {
        QVERIFY(writeFfmpegSettings());
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        TForm1 w(ini);
        w.show();
        MessageCatcher messages;
        QVERIFY(!openTestVideo(w, "clip.mp4", 2).isEmpty());
        StripEngine &e = w.engine();
        const QStringList frames = QDir(work).entryList({"pic*.bmp"}, QDir::Files);
        QCOMPARE(frames.size(), 12);

        // A video that is a named pipe is refused with the frames untouched: the panorama steps on.
        const QString pipe = dir->filePath("pipe.mp4");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        w.askVideoFile = [&] { return pipe; };
        QVERIFY(openVideo(w));
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains("pipe.mp4"), qPrintable(messages.texts[0]));
        QCOMPARE(QDir(work).entryList({"pic*.bmp"}, QDir::Files), frames);
        messages.texts.clear();
        QTest::mouseClick(w.BitBtn3, Qt::LeftButton); // "Далее"
        QCOMPARE(e.position(), 4);
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("\n")));

        // Into folder B, cancelled once frames are written: the process out of the group
        // outlives the kill.
        const QString other = dir->filePath("other") + "/", wrapper = dir->filePath("leaves-group");
        QVERIFY(QDir().mkpath(other));
        writeFile(wrapper, "#!/bin/bash\nset -m\nsleep 120 &\necho $! > \"$0.pid\"\nset +m\nexec \""
                               + QFile::encodeName(ffmpeg) + "\" -re \"$@\"\n");
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString longVideo = dir->filePath("long.mp4");
        QVERIFY(makeTestVideo(longVideo, 600, 64, 48));
        qint64 sleeper = 0;
        const auto killSleeper = qScopeGuard([&] {
            if (sleeper > 0)
                ::kill(pid_t(sleeper), SIGKILL);
        });
        w.FFMPEG = wrapper;
        w.TEMP_DIR = other;
        w.askVideoFile = [&] { return longVideo; };
        QVERIFY(openVideoCancelledOnceWritten(w, other));
        sleeper = readAll(wrapper + ".pid").trimmed().toLongLong();
        QVERIFY(sleeper > 0);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(QString::number(sleeper)), qPrintable(messages.texts[0]));
        messages.texts.clear();
        const QStringList framesOfB = QDir(other).entryList({"pic*.bmp"}, QDir::Files);
        QVERIFY(!framesOfB.isEmpty());

        // Back in the work folder, a video opens there.
        w.FFMPEG = ffmpeg;
        w.TEMP_DIR = work;
        QVERIFY(!openTestVideo(w, "next.mp4", 0).isEmpty());
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("\n")));
        QCOMPARE(e.pictures(), 12);

        // Folder B is held while that process lives: refused before a video is asked for, with
        // a message naming it, and its frames stay.
        w.TEMP_DIR = other;
        int asked = 0;
        w.askVideoFile = [&] { ++asked; return longVideo; };
        w.N4Click();
        QCOMPARE(asked, 0);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].at(0).isUpper(), qPrintable(messages.texts[0]));
        QVERIFY2(messages.texts[0].contains(QString::number(sleeper)) && messages.texts[0].contains("/other"),
                 qPrintable(messages.texts[0]));
        QCOMPARE(QDir(other).entryList({"pic*.bmp"}, QDir::Files), framesOfB);
        QVERIFY(e.loaded());
        QVERIFY(w.close());
    }

    void thePanoramaSurvivesClearingTheFramesAndAFailedOpen()
    {
        QVERIFY(writeFfmpegSettings());
        TForm1 w(ini);
        w.show();
        MessageCatcher messages;
        const QString video = openTestVideo(w, "clip.mp4", 2);
        QVERIFY(!video.isEmpty());
        StripEngine &e = w.engine();
        const QImage panorama = e.resultPanorama().copy();
        const QString sizeText = w.StatusBar1[2]->text();
        const QString title = w.windowTitle();
        const auto samePanorama = [&] {
            QVERIFY(e.loaded());
            QCOMPARE(e.resultPanorama(), panorama);
            QCOMPARE(w.StatusBar1[2]->text(), sizeText);
            QCOMPARE(w.windowTitle(), title);
            QCOMPARE(e.position(), 3);
        };

        w.findChild<QAction *>("N30")->trigger(); // "Очистить рабочую папку"
        QCOMPARE(QDir(work).entryList(QDir::Files), QStringList());
        samePanorama();
        // A frame the panorama needs is gone: moving to it says so, even when another video's
        // frame lies under its name by now.
        QImage other(64, 48, QImage::Format_RGB888);
        other.fill(Qt::red);
        QVERIFY(save_bitmap(other, work + "pic00005.bmp", false, 90));
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("\n")));
        w.TrackBar1->setValue(5);
        QCOMPARE(messages.texts, QStringList{QStringLiteral("Не удалось прочитать кадр ") + work + "pic00005.bmp"});
        samePanorama();
        QCOMPARE(w.TrackBar1->value(), 3);
        // Opening the work folder, which holds no first frame now, keeps the panorama.
        messages.texts.clear();
        w.findChild<QAction *>("N33")->trigger(); // "Открыть изображения в рабочей папке"
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(messages.texts[0].startsWith(QStringLiteral("В рабочей папке нет кадров")));
        samePanorama();
        QCOMPARE(e.frames(), 4);
        // Stepping back to a frame that is gone says so and removes no strip: F2 ("Назад (10)")
        // and "Назад".
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        for (const QString &back : {QStringLiteral("F2"), QStringLiteral("Назад")}) {
            messages.texts.clear();
            if (back == "F2")
                QTest::keyClick(&w, Qt::Key_F2);
            else
                QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
            QCOMPARE(messages.texts.size(), 1);
            QVERIFY2(messages.texts[0].startsWith(QStringLiteral("Не удалось прочитать кадр ")), qPrintable(back));
            samePanorama();
            QCOMPARE(e.frames(), 4);
            QCOMPARE(w.TrackBar1->value(), 3);
            QVERIFY(!e.busy());
        }
        // "Сохранить" writes it.
        w.askSaveFile = [&](int &filter) {
            filter = 2;
            return dir->filePath("kept.png");
        };
        w.BitBtn4->click();
        QImage saved;
        QVERIFY(read_bitmap(saved, dir->filePath("kept.png")));
        QCOMPARE(saved.convertToFormat(panorama.format()), panorama);

        // A video ffmpeg cannot read, then an extraction cancelled: the panorama as it was.
        writeFile(dir->filePath("bad.mp4"), "not a video");
        w.askVideoFile = [&] { return dir->filePath("bad.mp4"); };
        messages.texts.clear();
        QVERIFY(openVideo(w));
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(messages.texts[0].startsWith(QStringLiteral("ffmpeg не смог извлечь кадры")));
        samePanorama();
        QCOMPARE(cancelledOpen(w), 1);
        samePanorama();

        // A video extracted whole replaces it.
        w.askVideoFile = [&] { return video; };
        QVERIFY(openVideo(w));
        QVERIFY(e.loaded());
        QCOMPARE(e.position(), 1);
        QCOMPARE(e.pictures(), 12);
        QVERIFY(e.resultPanorama().width() < panorama.width());
        QVERIFY(w.close());
    }

    void helpAndDownloadAddresses()
    {
        UrlCatcher urls;
        QDesktopServices::setUrlHandler("file", &urls, "open");
        QDesktopServices::setUrlHandler("https", &urls, "open");
        TForm1 w(ini);
        w.N9Click();
        w.Form2->BitBtn6Click();
        QDesktopServices::unsetUrlHandler("file");
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(urls.opened.size(), 2);
        QCOMPARE(urls.opened[0], QUrl::fromLocalFile(w.CurPath + "/Ostrevo.chm"));
        QCOMPARE(urls.opened[1], QUrl(TForm2::downloadAddress()));
    }

    void theSeparationWindowReadsTheFramesThePanoramaWasOpenedFrom()
    {
        QVERIFY(writeFfmpegSettings());
        TForm1 w(ini);
        w.show();
        MessageCatcher messages;
        QVERIFY(!openTestVideo(w, "box.mp4", 2).isEmpty());
        StripEngine &e = w.engine();
        const QImage boxFrame = w.Form9->model().currentFrame().copy();
        QCOMPARE(boxFrame.size(), QSize(64, 48));

        // The work folder set to another one that holds another video's frames.
        const QString other = dir->filePath("other") + "/";
        QVERIFY(QDir().mkpath(other));
        QImage red(80, 60, QImage::Format_RGB888);
        red.fill(Qt::red);
        for (int i = 1; i <= 5; ++i)
            QVERIFY(save_bitmap(red, other + QStringLiteral("pic%1.bmp").arg(i, 5, 10, QChar('0')), false, 90));
        w.TEMP_DIR = other;
        QAction *load = w.Form9->findChild<QAction *>(QStringLiteral("N1"));
        QVERIFY(load);
        QCOMPARE(load->text(), QStringLiteral("Загрузить текущий кадр"));
        load->trigger();
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("\n")));
        QCOMPARE(w.Form9->model().currentFileName(), work + "pic00003.bmp");
        QCOMPARE(w.Form9->model().currentFrame(), boxFrame);
        // Clearing that other folder leaves the panorama's frames readable.
        w.findChild<QAction *>("N30")->trigger(); // "Очистить рабочую папку"
        QCOMPARE(QDir(other).entryList(QDir::Files), QStringList());
        QTest::mouseClick(w.BitBtn3, Qt::LeftButton); // "Далее"
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join("\n")));
        QCOMPARE(e.position(), 4);
        QCOMPARE(w.Form9->model().currentFileName(), work + "pic00004.bmp");
        const QImage fourth = w.Form9->model().currentFrame().copy();

        // A cancelled open deleted the frames; another video's frame under their name is
        // refused as moving to it is.
        w.TEMP_DIR = work;
        QCOMPARE(cancelledOpen(w), 1);
        QVERIFY(save_bitmap(red, work + "pic00004.bmp", false, 90));
        messages.texts.clear();
        load->trigger();
        QCOMPARE(messages.texts, QStringList{QStringLiteral("Не удалось прочитать кадр ") + work + "pic00004.bmp"});
        QCOMPARE(w.Form9->model().currentFrame(), fourth);
        const int frames = e.frames();
        QTest::mouseClick(w.BitBtn3, Qt::LeftButton); // "Далее" cannot take another video's strip
        QCOMPARE(e.frames(), frames);
        QVERIFY(w.close());
    }

    void theSaveDialogKeepsItsTypeAndAsksAboutTheFilesItWrites()
    {
        QVERIFY(writeFfmpegSettings());
        TForm1 w(ini);
        w.show();
        QVERIFY(!openTestVideo(w, "clip.mp4", 1).isEmpty());
        w.Form9->Button1Click(); // a background frame: the triple is written
        const QString o = dir->filePath("o");
        const QStringList triple{o + ".bmp", o + "_background.bmp", o + "_foreground.bmp"};
        // "Сохранить" through the real dialog: the type it shows first, the type chosen, "o" typed.
        const auto save = [&](const QString &bitmaps) {
            QString shown;
            answerNextDialog<QFileDialog>([&](QFileDialog *d) {
                shown = d->selectedNameFilter();
                d->selectNameFilter(bitmaps);
                d->selectFile(o);
                return true;
            });
            w.N19Click();
            return shown;
        };
        const QString bitmaps = QStringLiteral("Bitmaps (*.bmp)");
        QCOMPARE(save(bitmaps), QStringLiteral("JPEG Image File (*.jpg)"));
        QByteArrayList before;
        for (const QString &name : triple) {
            QVERIFY2(QFile::exists(name), qPrintable(name));
            before.append(bytesOf(name));
        }
        QCOMPARE(w.SavedFileName, o + ".bmp");

        // The panorama grows; a save under "o" again asks once, naming the three files.
        QTest::mouseClick(w.BitBtn3, Qt::LeftButton);
        QString question;
        answerNextMessageBox(QMessageBox::No, &question);
        QCOMPARE(save(bitmaps), bitmaps);
        QCOMPARE(question, QStringLiteral("Уже существуют файлы:\n%1\nЗаменить их?").arg(triple.join("\n")));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(bytesOf(triple[i]), before[i]);
        answerNextMessageBox(QMessageBox::Yes, &question);
        QCOMPARE(save(bitmaps), bitmaps);
        for (int i = 0; i < 3; ++i) {
            QImage saved;
            QVERIFY(read_bitmap(saved, triple[i]));
            QCOMPARE(saved.width(), w.engine().panoramaWidth());
        }
        QCOMPARE(QDir(dir->path()).entryList({"o*"}, QDir::Files | QDir::CaseSensitive).size(), 3);
        QVERIFY(w.close());
    }

private:
    // "Открыть видео" of a video whose extraction runs until "Отмена" ends it (a program in
    // ffmpeg's place that never ends by itself); w's ffmpeg is as it was afterwards. How often
    // the extraction was cancelled, or -1 when it did not end.
    int cancelledOpen(TForm1 &w)
    {
        const QString never = dir->filePath("never.mp4");
        writeFile(never, "a video");
        const QString slow = dir->filePath("slow-ffmpeg");
        writeFile(slow, "#!/bin/sh\nexec sleep 60\n");
        QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString ffmpeg = w.FFMPEG;
        w.FFMPEG = slow;
        w.askVideoFile = [never] { return never; };
        ExtractionCanceller canceller;
        const bool ended = openVideo(w);
        w.FFMPEG = ffmpeg;
        return ended ? canceller.cancelled : -1;
    }

    // Makes a 12-frame 64 x 48 video named name in the test folder, opens it in w (whose settings
    // name the real ffmpeg) and moves steps frames on with "Далее"; the video's path, or "" when
    // any of it fails.
    QString openTestVideo(TForm1 &w, const char *name, int steps)
    {
        const QString video = dir->filePath(QString::fromLatin1(name));
        w.askVideoFile = [video] { return video; };
        if (!makeTestVideo(video, 12, 64, 48) || !openVideo(w) || !w.engine().loaded())
            return QString();
        for (int i = 0; i < steps; ++i)
            QTest::mouseClick(w.BitBtn3, Qt::LeftButton); // "Далее"
        return w.engine().position() == steps + 1 ? video : QString();
    }

    // The settings file with the ffmpeg found on the path and the work folder; false when
    // there is no ffmpeg.
    bool writeFfmpegSettings()
    {
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        writeFile(ini, ("[COMMON]\nFFMPEG=" + ffmpeg + "\nTEMP_DIR=" + work + "\n").toUtf8());
        return !ffmpeg.isEmpty();
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString ini, work;
};

QTEST_MAIN(TestForm1)
#include "ui_form1.moc"
