// The windows with a stand-in decoder whose build decoders answer the open and then nothing at
// all: cancelling a build and closing the program must not wait for them, a preview decoder
// that does not settle after an open is given up in a few seconds, and one that refuses the
// frame count leaves no video open.
#include "build_pano.h"
#include "main_model.h"
#include "main_window.h"
#include "open_video.h"
#include "video_window.h"
#include "vintorel.h"
#include "window_test_support.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QProgressDialog>
#include <QTimer>
#include <QApplication>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <cstdlib>

using namespace talvex;
using talvex::fixture::openingDialog;
using talvex::fixture::openVideo;

namespace {

// Far below the minute each wait took before, far above what a stop needs on a busy machine.
constexpr qint64 GenerousMs = 5000;
const QString Video = QStringLiteral("reply:48 32 60 25"); // the stand-in's "video"

} // namespace

class TestSilentDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void cancelEndsTheBuildAtOnce();
    void previewThatNeverSettlesIsGivenUp();
    void frameCountRefusedIsAFailedOpen();
    void longOpenShowsItselfAndCanBeCancelled();
    void closingDuringAnOpenEndsAtOnce();
    void otherUsesOfThePreviewWaitForAnOpen();
    void closingDuringABuildEndsAtOnce();

private:
    void startBuild();
    void makeWindows();

    QTemporaryDir runtime_;
    MessageCatcher *messages_ = nullptr;
    TForm2 *form_ = nullptr;
};

void TestSilentDecoder::initTestCase()
{
    QVERIFY(runtime_.isValid());
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()).constData(), 1);
    // The build's decoders (shares TALVEX3D_0, TALVEX3D_1) stall; the preview's answers.
    ::setenv("VINTOREL_FAKE_STALL", "TALVEX3D_0,TALVEX3D_1", 1);
    ::unsetenv("VINTOREL_FAKE");
    messages_ = new MessageCatcher;
    makeWindows();
}

void TestSilentDecoder::makeWindows()
{
    Form1 = new TForm1(nullptr, QCoreApplication::applicationDirPath() + QStringLiteral("/vintorel_fake_decoder"));
    Form1->show();
    form_ = new TForm2(Form1);
    Form2 = form_;
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
}

void TestSilentDecoder::cleanupTestCase()
{
    delete Form1;
    Form2 = nullptr;
    delete messages_;
}

void TestSilentDecoder::init()
{
    messages_->texts.clear();
    if (!FR->Opened)
        QVERIFY(openVideo(form_, Video));
}

void TestSilentDecoder::startBuild()
{
    form_->ComboBox3->setCurrentIndex(1); // two workers
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QVERIFY(form_->Building());
    // Let the workers reach the waits for their silent decoders.
    QTest::qWait(500);
    QVERIFY(form_->Building());
}

void TestSilentDecoder::cancelEndsTheBuildAtOnce()
{
    startBuild();
    QElapsedTimer took;
    took.start();
    QTest::mouseClick(form_->BitBtn2, Qt::LeftButton);
    QVERIFY2(took.elapsed() < GenerousMs, qPrintable(QString::number(took.elapsed())));
    QVERIFY(!form_->Building());
    for (BuildPano *worker : buildPano)
        QVERIFY(!worker);
    // A stop is no error of the workers.
    QTest::qWait(50);
    QCOMPARE(messages_->texts, QStringList{QStringLiteral("Сборка отменена!")});
    QVERIFY(form_->BitBtn1->isEnabled());
}

void TestSilentDecoder::previewThatNeverSettlesIsGivenUp()
{
    // A preview decoder that answers the open and nothing after it.
    ::setenv("VINTOREL_FAKE_STALL", "TALVEX3D_", 1);
    const pid_t pid = FR->DecoderPid();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QTRY_VERIFY(!FR->DecoderAlive());
    QElapsedTimer took;
    took.start();
    QVERIFY(!openVideo(form_, Video));
    QVERIFY2(took.elapsed() < GenerousMs, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(messages_->texts, QStringList{QStringLiteral("Ошибка открытия файла!")});
    QVERIFY(!FR->Opened);
    QCOMPARE(form_->windowTitle(), QStringLiteral("Talvex - видео"));

    // The next preview decoder answers again.
    ::setenv("VINTOREL_FAKE_STALL", "TALVEX3D_0,TALVEX3D_1", 1);
    QCOMPARE(::kill(FR->DecoderPid(), SIGTERM), 0);
    QTRY_VERIFY(!FR->DecoderAlive());
}

void TestSilentDecoder::frameCountRefusedIsAFailedOpen()
{
    // The video opens, but the decoder refuses the preview's frame count: no frame block, so
    // no video either.
    ::setenv("VINTOREL_FAKE", "refuse_frames", 1);
    QCOMPARE(::kill(FR->DecoderPid(), SIGTERM), 0);
    QTRY_VERIFY(!FR->DecoderAlive());
    QVERIFY(!openVideo(form_, Video));
    ::unsetenv("VINTOREL_FAKE");
    QCOMPARE(messages_->texts, QStringList{QStringLiteral("Ошибка открытия файла!")});
    QVERIFY(!FR->Opened);
    QCOMPARE(form_->windowTitle(), QStringLiteral("Talvex - видео"));
    QVERIFY(form_->Panels[0]->text().isEmpty());
    messages_->texts.clear();
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QCOMPARE(messages_->texts, QStringList{QStringLiteral("Сначала откройте видео файл!")});
    QCOMPARE(::kill(FR->DecoderPid(), SIGTERM), 0);
    QTRY_VERIFY(!FR->DecoderAlive());
}

void TestSilentDecoder::longOpenShowsItselfAndCanBeCancelled()
{
    // The stand-in never answers the open of "silent": the window stays drawn, says that the
    // video is opening and offers to cancel; cancelling leaves no video and shows no error.
    QString label, button;
    QTimer look;
    connect(&look, &QTimer::timeout, [&] {
        QProgressDialog *dialog = openingDialog(form_);
        if (!dialog || !dialog->isVisible())
            return;
        label = dialog->findChild<QLabel *>()->text();
        QPushButton *cancel = dialog->findChild<QPushButton *>();
        button = cancel->text();
        look.stop();
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    look.start(50);
    QElapsedTimer took;
    took.start();
    QVERIFY(!openVideo(form_, QStringLiteral("silent")));
    QVERIFY2(took.elapsed() < GenerousMs, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(label, QStringLiteral("Открывается видео..."));
    QCOMPARE(button, QStringLiteral("Отмена"));
    QVERIFY(messages_->texts.isEmpty());
    QVERIFY(!FR->Opened);
    QCOMPARE(form_->windowTitle(), QStringLiteral("Talvex - видео"));
    // The decoder was told to stop, and opens the next video.
    QVERIFY(openVideo(form_, Video));
    QVERIFY(FR->Opened);
}

void TestSilentDecoder::closingDuringAnOpenEndsAtOnce()
{
    // The program closes (its main window) while the video window waits for an open that is
    // never answered: the open is cancelled and joined, and no error is shown.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        QProgressDialog *dialog = openingDialog(form_);
        if (dialog && dialog->isVisible()) {
            closer.stop();
            Form1->close();
        }
    });
    closer.start(50);
    QElapsedTimer took;
    took.start();
    QVERIFY(!openVideo(form_, QStringLiteral("silent")));
    QVERIFY2(took.elapsed() < GenerousMs, qPrintable(QString::number(took.elapsed())));
    QVERIFY(!FR);
    QVERIFY(!main);
    QVERIFY(messages_->texts.isEmpty());
    QCOMPARE(form_->windowTitle(), QStringLiteral("Talvex - видео"));
    // The following tests get windows of their own.
    delete Form1;
    makeWindows();
}

void TestSilentDecoder::otherUsesOfThePreviewWaitForAnOpen()
{
    // While an open that is never answered runs (before its dialog is up, the windows still
    // take input): "Открыть" again is refused and leaves the open alone; the main window's
    // "Новый" withdraws the open and closes the video. No message either way.
    QSignalSpy ended(form_, &TForm2::videoOpened);
    QVERIFY(form_->OpenVideo(QStringLiteral("silent")));
    QVERIFY(!form_->OpenVideo(Video));
    QTest::qWait(50);
    QVERIFY(form_->Opening());
    QVERIFY(ended.isEmpty());
    Form1->N47Click();
    QVERIFY(ended.size() == 1 || ended.wait(GenerousMs));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().toBool(), false);
    QVERIFY(talvex::fixture::previewSettled(form_));
    QVERIFY(messages_->texts.isEmpty());
    QVERIFY(!FR->Opened);
    form_->showInFront();
    QVERIFY(openVideo(form_, Video));
    QVERIFY(FR->Opened);
}

void TestSilentDecoder::closingDuringABuildEndsAtOnce()
{
    startBuild();
    QElapsedTimer took;
    took.start();
    QVERIFY(Form1->close());
    QVERIFY2(took.elapsed() < GenerousMs, qPrintable(QString::number(took.elapsed())));
    // The workers were joined before the model went.
    for (BuildPano *worker : buildPano)
        QVERIFY(!worker);
    QVERIFY(!main);
    QVERIFY(!FR);
}

QTEST_MAIN(TestSilentDecoder)
#include "ui_silent_decoder.moc"
