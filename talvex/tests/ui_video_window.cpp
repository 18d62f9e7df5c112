// The video window driven offscreen with the real decoder: opening a video, the preview and
// its navigation, the parameters reaching the model, and builds with one and several workers.
#include "belt_overlay.h"
#include "bitmap.h"
#include "build_pano.h"
#include "main_model.h"
#include "held_job.h"
#include "main_window.h"
#include "memory_budget.h"
#include "open_video.h"
#include "window_test_support.h"
#include "picture_view.h"
#include "video_window.h"
#include "vintorel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QMenuBar>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QPointer>
#include <QSignalSpy>

#include <csignal>
#include <cstring>
#include <vector>

using namespace talvex;
using talvex::fixture::HeldJob;
using talvex::fixture::openingDialog;
using talvex::fixture::openVideo;
using talvex::fixture::previewSettled;

namespace {

constexpr int VideoWidth = 48;
constexpr int VideoHeight = 32;
constexpr int VideoFrames = 60;

QString binDir()
{
    const QString dir = qEnvironmentVariable("ZIRN_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../bin") : dir;
}

// While it lives, every file dialog that opens is counted and closed unanswered.
struct FileDialogWatch {
    FileDialogWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                ++shown;
                dialog->reject();
            }
        });
        timer.start(5);
    }
    int shown = 0;
    QTimer timer;
};

} // namespace

class TestVideoWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void openedVideoStatusAndCaption();
    void navigationButtons_data();
    void navigationButtons();
    void draggingReadsOnlyTheNewestPosition();
    void previewFollowsRotationWithBelts();
    void beltMarksShowAtDisplayScale();
    void defaultsReachTheModel();
    void typedValuesActAtOnce();
    void reversedFrameRangeIsSwappedBeforeTheBuild();
    void closeDuringBuildAsksToWait();
    void cancelStopsTheBuild();
    void oneAndThreeWorkersGiveTheToolkitsBelts();
    void workerErrorsAreShownAndTheBuildEnds();
    void tooManyViewPointsStartNoBuild();
    void workersThatCannotHoldAFrameAreNotStarted();
    void oneFrameVideo();
    void failedOpenLeavesNoVideo();
    void ownShortcutsActInTheVideoWindow();
    void previewDecoderThatEndedIsStartedAgain();
    void refusedReadKeepsThePictureAndSaysSo();
    void secondOpenAndBuildWaitForAnOpen();
    void withdrawnOpenNeverShowsItsVideo_data();
    void withdrawnOpenNeverShowsItsVideo();
    void slowFrameKeepsTheWindowAnswering();
    void closingTheProgramDuringAnOpen_data();
    void closingTheProgramDuringAnOpen();

private:
    QString makeVideo(const QString &name, int frames);
    // A video whose last frames take long to reach: H.264 with a single key frame.
    QString makeSlowVideo(const QString &name, int frames);
    void makeWindows();
    void waitForBuild();
    QString frameRow(const QImage &picture, int column) const;

    QTemporaryDir dir_;
    QString video_;
    MessageCatcher *messages_ = nullptr;
    TForm2 *form_ = nullptr;
};

void TestVideoWindow::initTestCase()
{
    QVERIFY(dir_.isValid());
    video_ = makeVideo(QStringLiteral("test.avi"), VideoFrames);
    QVERIFY(!video_.isEmpty());

    messages_ = new MessageCatcher;
    makeWindows();
}

void TestVideoWindow::makeWindows()
{
    // The main window owns the model and the preview decoder; the video window stays above it.
    Form1 = new TForm1(nullptr, binDir() + QStringLiteral("/Vintorel"));
    Form1->show();
    form_ = new TForm2(Form1);
    Form2 = form_;
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
}

QString TestVideoWindow::makeSlowVideo(const QString &name, int frames)
{
    const QString path = dir_.filePath(name);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x360:rate=25"), QStringLiteral("-frames:v"),
                  QString::number(frames), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                  QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-x264-params"),
                  QStringLiteral("keyint=infinite:scenecut=0:bframes=0"), path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

QString TestVideoWindow::makeVideo(const QString &name, int frames)
{
    const QString path = dir_.filePath(name);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=%1x%2:rate=25").arg(VideoWidth).arg(VideoHeight),
                  QStringLiteral("-frames:v"), QString::number(frames), QStringLiteral("-c:v"),
                  QStringLiteral("ffv1"), path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

void TestVideoWindow::cleanupTestCase()
{
    delete Form1; // the video window with it
    Form1 = nullptr;
    Form2 = nullptr;
    delete messages_;
}

void TestVideoWindow::init()
{
    messages_->texts.clear();
    if (!FR->Opened)
        QVERIFY(openVideo(form_, video_));
    form_->N11->trigger();
    Form1->N3->trigger(); // "Открыть видео" of the main window shows this window
    QVERIFY(form_->isVisible());
    QVERIFY(previewSettled(form_));
}

void TestVideoWindow::waitForBuild()
{
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Building(), 30000);
    QTRY_VERIFY(messages_->texts.contains(QStringLiteral("Сборка завершена!")));
}

void TestVideoWindow::openedVideoStatusAndCaption()
{
    QCOMPARE(form_->windowTitle(), QStringLiteral("Видео - ") + video_);
    QCOMPARE(form_->Panels[0]->text(), QStringLiteral("Видео: 48x32@25"));
    // 60 frames at 25 per second last two whole seconds.
    QCOMPARE(form_->Panels[1]->text(), QStringLiteral("Продолжительность: 0:00:02 (2 sec)"));
    QCOMPARE(form_->Panels[2]->text(), QStringLiteral("Кадр: 0 из 60"));
    QCOMPARE(form_->SpinEdit2->maximum(), VideoFrames - 1);
    QCOMPARE(form_->SpinEdit3->value(), VideoFrames - 1);
    QCOMPARE(form_->TrackBar1->maximum(), VideoFrames - 1);
    QCOMPARE(main->VideoWidth, VideoWidth);
    QCOMPARE(main->VideoFrames, qint64(VideoFrames));
    QVERIFY(messages_->texts.isEmpty());
}

void TestVideoWindow::navigationButtons_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");
    // One second is 25 frames; the ends are kept.
    QTest::newRow(">> near the end") << VideoFrames - 10 << ">>" << VideoFrames - 1;
    QTest::newRow(">> in the middle") << 30 << ">>" << 55;
    QTest::newRow("<< near the start") << 10 << "<<" << 0;
    QTest::newRow("<< in the middle") << 30 << "<<" << 5;
    QTest::newRow("< at the start") << 0 << "<" << 0;
    QTest::newRow("> at the end") << VideoFrames - 1 << ">" << VideoFrames - 1;
    QTest::newRow("> steps") << 7 << ">" << 8;
    QTest::newRow("|<") << 33 << "|<" << 0;
    QTest::newRow(">|") << 3 << ">|" << VideoFrames - 1;
}

void TestVideoWindow::navigationButtons()
{
    QFETCH(int, start);
    QFETCH(QString, button);
    QFETCH(int, expected);
    form_->TrackBar1->setValue(start);
    QTRY_COMPARE(form_->Panels[2]->text(), QStringLiteral("Кадр: %1 из 60").arg(start));
    QPushButton *target = nullptr;
    for (QPushButton *b : {form_->BitBtn3, form_->BitBtn4, form_->BitBtn5, form_->BitBtn6, form_->BitBtn7,
                           form_->BitBtn8})
        if (b->text() == button)
            target = b;
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton);
    QCOMPARE(form_->TrackBar1->value(), expected);
    QTRY_COMPARE(form_->Panels[2]->text(), QStringLiteral("Кадр: %1 из 60").arg(expected));
}

void TestVideoWindow::draggingReadsOnlyTheNewestPosition()
{
    form_->TrackBar1->setSliderDown(true);
    for (int position : {10, 20, 30})
        form_->TrackBar1->setValue(position);
    // Nothing is read while the positions arrive; the window then reads the last one.
    QCOMPARE(form_->Panels[2]->text(), QStringLiteral("Кадр: 0 из 60"));
    QTRY_COMPARE(form_->Panels[2]->text(), QStringLiteral("Кадр: 30 из 60"));
    form_->TrackBar1->setSliderDown(false);
}

QString TestVideoWindow::frameRow(const QImage &picture, int column) const
{
    QString s;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar *p = picture.constScanLine(y) + column * 3;
        s += (p[0] == 0 && p[1] == 0 && p[2] == 255) ? QLatin1Char('R') : QLatin1Char('.');
    }
    return s;
}

void TestVideoWindow::previewFollowsRotationWithBelts()
{
    QCOMPARE(form_->Image1->picture().size(), QSize(VideoWidth, VideoHeight));
    form_->ComboBox1->setCurrentIndex(1); // turned by 90: the picture stands upright
    form_->ComboBox2->setCurrentIndex(2); // three view points
    QVERIFY(previewSettled(form_));
    const QImage picture = form_->Image1->picture();
    QCOMPARE(picture.size(), QSize(VideoHeight, VideoWidth));
    QCOMPARE(main->RotationAngle, 90);
    const QString red(VideoWidth, QLatin1Char('R'));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(main->Belts[i] >= 0 && main->Belts[i] < VideoHeight);
        QCOMPARE(frameRow(picture, main->Belts[i]), red);
    }
}

void TestVideoWindow::beltMarksShowAtDisplayScale()
{
    // A red 1080p frame shown ten times smaller: a one-column belt would vanish in the scaled
    // picture; its mark is a red band between black display columns.
    QImage frame(1920, 1080, QImage::Format_BGR888);
    frame.fill(QColor(255, 0, 0));
    PreviewPicture preview;
    preview.resize(192, 120);
    preview.setPicture(frame, {960, 1919}, 1);
    QCOMPARE(preview.pictureRect(), QRect(0, 6, 192, 108));
    const QImage shown = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(192, 120));
    auto at = [&](int x) {
        const QRgb c = shown.pixel(x, 60);
        return qRed(c) == 255 && qGreen(c) == 0 && qBlue(c) == 0 ? 'R' : c == qRgb(0, 0, 0) ? 'K' : '?';
    };
    QString row;
    for (int x = 93; x <= 100; ++x)
        row += QLatin1Char(at(x));
    QCOMPARE(row, QStringLiteral("RRKRRKRR"));
    // A belt in the last column: its band and left edge stay inside the picture.
    QCOMPARE(QString(QLatin1Char(at(190))) + QLatin1Char(at(191)), QStringLiteral("KR"));
    QCOMPARE(preview.picture(), frame); // the picture itself keeps its pixels
}

void TestVideoWindow::defaultsReachTheModel()
{
    form_->SpinEdit1->setValue(7);
    form_->TrackBar2->setValue(200);
    form_->ComboBox1->setCurrentIndex(2);
    form_->CheckBox1->setChecked(true);
    form_->CheckBox2->setChecked(true);
    form_->ComboBox2->setCurrentIndex(4);
    form_->TrackBar3->setValue(300);
    form_->SpinEdit2->setValue(10);
    form_->SpinEdit3->setValue(40);
    QCOMPARE(main->BeltWidth, 7);
    QCOMPARE(main->BeltPosition, 200);
    QCOMPARE(main->RotationAngle, 180);
    QVERIFY(main->FlipLeftRight && main->FlipUpDown);
    QCOMPARE(main->BuildViewPoints, 5);
    QCOMPARE(main->BeltDistance, 300);

    form_->N11->trigger();
    QCOMPARE(main->BeltWidth, 1);
    QCOMPARE(main->BeltPosition, 500);
    QCOMPARE(main->BeltDistance, 900);
    QCOMPARE(main->RotationAngle, 0);
    QCOMPARE(main->BuildViewPoints, 1);
    QVERIFY(!main->FlipLeftRight && !main->FlipUpDown);
    QCOMPARE(main->Belts[0], (VideoWidth - 1) * 500 / 1000);
    QCOMPARE(form_->SpinEdit1->value(), 1);
    QCOMPARE(form_->ComboBox1->currentIndex(), 0);
    QVERIFY(!form_->CheckBox1->isChecked());
    QCOMPARE(form_->SpinEdit2->value(), 0);
    QCOMPARE(form_->SpinEdit3->value(), VideoFrames - 1);
    QCOMPARE(form_->TrackBar1->value(), 0);
    QCOMPARE(form_->TrackBar3->value(), 900);
    QVERIFY(previewSettled(form_));
    QCOMPARE(form_->Image1->picture().size(), QSize(VideoWidth, VideoHeight));
}

// The belt width and the frame range act on every change, as the user types, with neither
// Enter nor leaving the field.
void TestVideoWindow::typedValuesActAtOnce()
{
    form_->SpinEdit1->setFocus();
    form_->SpinEdit1->selectAll();
    QTest::keyClicks(form_->SpinEdit1, QStringLiteral("12"));
    QCOMPARE(main->BeltWidth, 12);

    form_->SpinEdit2->setFocus();
    form_->SpinEdit2->selectAll();
    QTest::keyClicks(form_->SpinEdit2, QStringLiteral("25"));
    QCOMPARE(form_->TrackBar1->value(), 25);
    QCOMPARE(form_->TrackBar1->selStart(), 25);
    QTRY_COMPARE(form_->Panels[2]->text(), QStringLiteral("Кадр: 25 из 60"));
    form_->SpinEdit3->setFocus();
    form_->SpinEdit3->selectAll();
    QTest::keyClicks(form_->SpinEdit3, QStringLiteral("40"));
    QCOMPARE(form_->TrackBar1->selEnd(), 40);
    QCOMPARE(form_->TrackBar1->value(), 40);
}

void TestVideoWindow::reversedFrameRangeIsSwappedBeforeTheBuild()
{
    form_->ComboBox3->setCurrentIndex(1); // two workers
    QCOMPARE(THREADS, 2);
    form_->SpinEdit1->setValue(2);
    form_->SpinEdit2->setValue(50);
    form_->SpinEdit3->setValue(20);
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QCOMPARE(main->FirstFrame, qint64(20));
    QCOMPARE(main->LastFrame, qint64(50));
    QCOMPARE(main->FramesInRange, qint64(31));
    QCOMPARE(main->PanoWidth, 31 * 2);
    QCOMPARE(main->PanoHeight, VideoHeight);
    QCOMPARE(form_->SpinEdit2->value(), 20);
    QCOMPARE(form_->SpinEdit3->value(), 50);
    QCOMPARE(form_->TrackBar1->selStart(), 20);
    QCOMPARE(form_->TrackBar1->selEnd(), 50);
    QVERIFY(main->HasData);
    waitForBuild();
    // Two workers: 15 frames and the remaining 16, each count after a blank.
    QCOMPARE(form_->Panels[3]->text(), QStringLiteral("Обработано: 31 из 31"));
    QCOMPARE(form_->Panels[4]->text(), QStringLiteral(" 15 16"));
    QVERIFY(!form_->ProgressBar1->isVisible());
    for (BuildPano *worker : buildPano)
        QVERIFY(!worker);
    form_->ComboBox3->setCurrentIndex(0);
    // The main window shows the new panorama.
    QCOMPARE(Form1->StatusPanel[0]->text(), QStringLiteral("Размеры: 62x32"));
    QCOMPARE(Form1->ScrollBox1->pictureSize(), QSize(62, VideoHeight));
}

void TestVideoWindow::closeDuringBuildAsksToWait()
{
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QVERIFY(form_->Building());
    // The parameters, the video and the defaults stay as the workers read them.
    for (QWidget *w : std::initializer_list<QWidget *>{form_->SpinEdit1, form_->TrackBar1, form_->BitBtn1,
                                                       form_->ComboBox2, form_->ComboBox3})
        QVERIFY(!w->isEnabled());
    QVERIFY(!form_->N3->isEnabled());
    QVERIFY(!form_->N11->isEnabled());
    QVERIFY(form_->BitBtn2->isEnabled() && form_->BitBtn11->isEnabled());

    QTest::mouseClick(form_->BitBtn11, Qt::LeftButton);
    QVERIFY(form_->isVisible());
    QCOMPARE(messages_->texts.value(0), QStringLiteral("Дождитесь завершения сборки или прервите её!"));
    // The title bar's close, as the window system asks for it, is refused the same way.
    QVERIFY(form_->windowHandle());
    QVERIFY(!form_->windowHandle()->close());
    QVERIFY(form_->isVisible());
    QCOMPARE(messages_->texts.size(), 2);
    QCOMPARE(messages_->texts.value(1), QStringLiteral("Дождитесь завершения сборки или прервите её!"));
    waitForBuild();
    QVERIFY(form_->SpinEdit1->isEnabled() && form_->N3->isEnabled());
    QTest::mouseClick(form_->BitBtn11, Qt::LeftButton);
    QVERIFY(!form_->isVisible());
    // Shown again and closed by the title bar once the build is over: it hides.
    form_->showInFront();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    QVERIFY(form_->windowHandle()->close());
    QVERIFY(!form_->isVisible());
}

void TestVideoWindow::cancelStopsTheBuild()
{
    QTest::mouseClick(form_->BitBtn2, Qt::LeftButton); // no build: nothing
    QVERIFY(messages_->texts.isEmpty());

    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QVERIFY(form_->Building());
    QTest::mouseClick(form_->BitBtn2, Qt::LeftButton);
    QVERIFY(!form_->Building());
    QCOMPARE(messages_->texts, QStringList{QStringLiteral("Сборка отменена!")});
    for (BuildPano *worker : buildPano)
        QVERIFY(!worker);
    QVERIFY(form_->SpinEdit1->isEnabled() && form_->N11->isEnabled());
    QVERIFY(!form_->ProgressBar1->isVisible());
}

void TestVideoWindow::oneAndThreeWorkersGiveTheToolkitsBelts()
{
    const int first = 5, last = 29, beltWidth = 2;
    form_->SpinEdit1->setValue(beltWidth);
    form_->ComboBox1->setCurrentIndex(1);  // turned by 90
    form_->CheckBox1->setChecked(true);    // and mirrored left to right
    form_->ComboBox2->setCurrentIndex(2);  // three view points
    form_->TrackBar3->setValue(600);       // belts well inside the picture
    form_->SpinEdit2->setValue(first);
    form_->SpinEdit3->setValue(last);

    std::vector<unsigned char> panos[2];
    for (int run = 0; run < 2; ++run) {
        form_->ComboBox3->setCurrentIndex(run == 0 ? 0 : 2);
        messages_->texts.clear();
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
        waitForBuild();
        QCOMPARE(messages_->texts, QStringList{QStringLiteral("Сборка завершена!")});
        panos[run].assign(main->Buffer.data(), main->Buffer.data() + main->Buffer.size());
    }
    form_->ComboBox3->setCurrentIndex(0);
    QVERIFY(panos[0] == panos[1]);
    QCOMPARE(Form1->TabControl1->count(), 3);

    QCOMPARE(main->ViewPoints, 3);
    QCOMPARE(main->PanoWidth, (last - first + 1) * beltWidth);
    QCOMPARE(main->PanoHeight, VideoWidth);
    const int pictureWidth = VideoHeight;
    for (int i = 0; i < 3; ++i)
        QVERIFY(main->Belts[i] - beltWidth + 1 >= 0 && main->Belts[i] < pictureWidth);

    QVERIFY(previewSettled(form_)); // the preview's client is free
    // Each frame through the preview's decoder, turned and mirrored as the preview shows it, its belts
    // cut column by column: panorama column c of a frame's belt is picture column belt - c.
    for (int f = first; f <= last; ++f) {
        FR->Seek(f);
        QVERIFY(FR->Read());
        QVERIFY(FR->GetData());
        const QImage picture = framePicture(FR->FrameBuffer.data(), FR->FrameWidth, FR->FrameHeight, 90,
                                            true, false);
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < beltWidth; ++c) {
                QImage column;
                bitmapCut(picture, main->Belts[i] - c, 0, 1, picture.height(), column);
                const int x = (f - first) * beltWidth + c;
                for (int y = 0; y < main->PanoHeight; ++y) {
                    const uchar *got = main->Layer(i) + y * main->RowBytes() + x * 3;
                    if (std::memcmp(got, column.constScanLine(y), 3) != 0)
                        QFAIL(qPrintable(QStringLiteral("frame %1 view point %2 column %3 row %4")
                                             .arg(f).arg(i).arg(c).arg(y)));
                }
            }
    }
}

void TestVideoWindow::workerErrorsAreShownAndTheBuildEnds()
{
    // The preview keeps its decoder open; the workers' decoders find no file.
    const QString aside = video_ + QStringLiteral(".aside");
    QVERIFY(QFile::rename(video_, aside));
    form_->ComboBox3->setCurrentIndex(1);
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Building(), 30000);
    QTRY_COMPARE(messages_->texts.size(), 3);
    form_->ComboBox3->setCurrentIndex(0);
    QVERIFY(QFile::rename(aside, video_));
    QVERIFY(messages_->texts.contains(QStringLiteral("Thread 0: Не могу открыть файл!")));
    QVERIFY(messages_->texts.contains(QStringLiteral("Thread 1: Не могу открыть файл!")));
    QVERIFY(messages_->texts.contains(QStringLiteral("Сборка завершена!")));
    QVERIFY(form_->BitBtn1->isEnabled());
}

void TestVideoWindow::tooManyViewPointsStartNoBuild()
{
    // An image set can leave more layers in the model than there are belts, and deleting
    // layers can leave none: the next build would take as many.
    for (int viewPoints : {MAIN::MaxBelts + 1, 0}) {
        messages_->texts.clear();
        QVERIFY(main->ResizePano(2, 2, std::max(viewPoints, 1)));
        if (viewPoints == 0)
            main->DeleteCurrentPano();
        QCOMPARE(main->BuildViewPoints, viewPoints);
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
        QVERIFY(!form_->Building());
        QCOMPARE(messages_->texts, QStringList{QString::fromUtf8(MAIN::BuildViewPointsText)});
        QVERIFY(form_->BitBtn1->isEnabled() && form_->N3->isEnabled());
        for (BuildPano *worker : buildPano)
            QVERIFY(!worker);
    }
}

void TestVideoWindow::workersThatCannotHoldAFrameAreNotStarted()
{
    // Room for two workers with one whole frame each: of three chosen, two run.
    setMemoryBudget(2 * workerBytes(0, VideoWidth, VideoHeight, 1));
    const auto restore = qScopeGuard([this] {
        setMemoryBudget(0);
        form_->ComboBox3->setCurrentIndex(0);
    });
    form_->ComboBox3->setCurrentIndex(2);
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    waitForBuild();
    QCOMPARE(messages_->texts, QStringList{QStringLiteral("Сборка завершена!")});
    QCOMPARE(form_->Panels[3]->text(), QStringLiteral("Обработано: 60 из 60"));
    QCOMPARE(form_->Panels[4]->text(), QStringLiteral(" 30 30"));
}

void TestVideoWindow::oneFrameVideo()
{
    const QString single = makeVideo(QStringLiteral("single.avi"), 1);
    QVERIFY(!single.isEmpty());
    QVERIFY(openVideo(form_, single));
    QCOMPARE(form_->SpinEdit2->maximum(), 0);
    QCOMPARE(form_->SpinEdit3->maximum(), 0);
    QCOMPARE(form_->TrackBar1->maximum(), 0);
    QCOMPARE(form_->Panels[2]->text(), QStringLiteral("Кадр: 0 из 1"));
    QTest::mouseClick(form_->BitBtn7, Qt::LeftButton); // ">>" stays on the only frame
    QCOMPARE(form_->TrackBar1->value(), 0);
    form_->SpinEdit1->setValue(3);
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QCOMPARE(main->FramesInRange, qint64(1));
    QCOMPARE(main->PanoWidth, 3);
    waitForBuild();
    QCOMPARE(form_->Panels[3]->text(), QStringLiteral("Обработано: 1 из 1"));
    QVERIFY(openVideo(form_, video_));
}

void TestVideoWindow::failedOpenLeavesNoVideo()
{
    QVERIFY(!openVideo(form_, dir_.filePath(QStringLiteral("missing.avi"))));
    QCOMPARE(messages_->texts, QStringList{QStringLiteral("Ошибка открытия файла!")});
    QVERIFY(!FR->Opened);
    QCOMPARE(form_->windowTitle(), QStringLiteral("Talvex - видео"));
    const int before = form_->TrackBar1->value();
    QTest::mouseClick(form_->BitBtn8, Qt::LeftButton);
    QCOMPARE(form_->TrackBar1->value(), before);
    messages_->texts.clear();
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QCOMPARE(messages_->texts, QStringList{QStringLiteral("Сначала откройте видео файл!")});
}

void TestVideoWindow::ownShortcutsActInTheVideoWindow()
{
    // The main window has Ctrl+O as well; in the active video window its own "Открыть" answers.
    QApplication::setActiveWindow(form_);
    QCOMPARE(QApplication::activeWindow(), form_);
    FileDialogWatch dialogs;
    QTest::keyClick(form_, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(dialogs.shown > 0);
    QVERIFY(FR->Opened); // cancelled: the video stays open
}

void TestVideoWindow::previewDecoderThatEndedIsStartedAgain()
{
    // A decoder that crashed (on a damaged video, say) must not leave the program unable to
    // open anything.
    const pid_t pid = FR->DecoderPid();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, SIGKILL), 0);
    // The window notices by itself that no video is open any more, and builds nothing.
    QTRY_COMPARE(form_->windowTitle(), QStringLiteral("Talvex - видео"));
    QVERIFY(form_->Panels[0]->text().isEmpty());
    QVERIFY(form_->Image1->picture().isNull());
    QVERIFY(!FR->Opened);
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QCOMPARE(messages_->texts, QStringList{QStringLiteral("Сначала откройте видео файл!")});
    QVERIFY(!form_->Building());
    messages_->texts.clear();
    QVERIFY(openVideo(form_, video_));
    QVERIFY(FR->DecoderAlive());
    QVERIFY(FR->DecoderPid() != pid);
    QCOMPARE(form_->Panels[2]->text(), QStringLiteral("Кадр: 0 из 60"));
    QVERIFY(messages_->texts.isEmpty());
}

void TestVideoWindow::refusedReadKeepsThePictureAndSaysSo()
{
    // A preview decoder whose reads run out of their time (made slow for tests) refuses them.
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    QTRY_COMPARE(form_->Panels[2]->text(), QStringLiteral("Кадр: 0 из 60"));
    QVERIFY(previewSettled(form_));
    const QImage first = form_->Image1->picture();
    QVERIFY(!first.isNull());
    qputenv("VINTOREL_TEST_READ_DELAY_MS", "600000");
    const auto restore = qScopeGuard([] { qunsetenv("VINTOREL_TEST_READ_DELAY_MS"); });
    QCOMPARE(::kill(FR->DecoderPid(), SIGKILL), 0);
    QTRY_VERIFY(!FR->Opened);
    QVERIFY2(openVideo(form_, video_), qPrintable(FR->ErrorText));
    // Not even the first frame came: no picture, and the status says which frame failed.
    QVERIFY(form_->Image1->picture().isNull());
    QCOMPARE(form_->Panels[2]->text(), QStringLiteral(" Не удалось прочитать кадр 0."));

    // A decoder that reads again: ">|" shows the last frame; a refused read after it keeps
    // that picture and its number.
    qunsetenv("VINTOREL_TEST_READ_DELAY_MS");
    QCOMPARE(::kill(FR->DecoderPid(), SIGKILL), 0);
    QTRY_VERIFY(!FR->Opened);
    QVERIFY2(openVideo(form_, video_), qPrintable(FR->ErrorText));
    QTest::mouseClick(form_->BitBtn8, Qt::LeftButton);
    QTRY_COMPARE(form_->Panels[2]->text(), QStringLiteral("Кадр: 59 из 60"));
    QVERIFY(previewSettled(form_));
    const QImage last = form_->Image1->picture();
    QVERIFY(last != first);
    // Behind the client's back the decoder closes its video: it refuses the next read.
    QVERIFY(FR->Command(QStringLiteral("close")));
    QVERIFY(FR->Result());
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    QCOMPARE(form_->TrackBar1->value(), 0);
    const QString refused = QStringLiteral("Кадр: 59 из 60 Не удалось прочитать кадр 0.");
    QTRY_COMPARE(form_->Panels[2]->text(), refused);
    QVERIFY(form_->Image1->picture() == last);
    // Wider than its panel: cut where it ends, with the whole text as the panel's tool tip.
    FittedLabel *panel = form_->Panels[2];
    QVERIFY(panel->fontMetrics().horizontalAdvance(refused) > panel->contentsRect().width());
    QVERIFY(panel->shownText().endsWith(QChar(0x2026)));
    QVERIFY(panel->fontMetrics().horizontalAdvance(panel->shownText()) <= panel->contentsRect().width());
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), panel->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(panel, &hover);
    QTRY_COMPARE(QToolTip::text(), refused);
    QToolTip::hideText();
    QVERIFY(messages_->texts.isEmpty());
    QVERIFY(openVideo(form_, video_));
}

void TestVideoWindow::secondOpenAndBuildWaitForAnOpen()
{
    const QString single = makeVideo(QStringLiteral("second.avi"), 1);
    QVERIFY(!single.isEmpty());
    QSignalSpy ended(form_, &TForm2::videoOpened);
    QVERIFY(form_->OpenVideo(video_));
    QVERIFY(form_->Opening());
    // "Открыть" and "Собрать" wait for it: disabled, and refused when reached all the same
    // (the shortcut, or a click that came before the open).
    QVERIFY(!form_->N3->isEnabled());
    QVERIFY(!form_->BitBtn1->isEnabled());
    QVERIFY(!form_->OpenVideo(single));
    FileDialogWatch dialogs;
    form_->N3Click();
    form_->BitBtn1Click();
    QCOMPARE(dialogs.shown, 0);
    QVERIFY(!form_->Building());
    QVERIFY(ended.wait(60000));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().toBool(), true);
    // The first open's video, and nothing of the refused one.
    QCOMPARE(form_->windowTitle(), QStringLiteral("Видео - ") + video_);
    QVERIFY(previewSettled(form_));
    QCOMPARE(form_->Panels[2]->text(), QStringLiteral("Кадр: 0 из 60"));
    QCOMPARE(main->VideoFrames, qint64(VideoFrames));
    QVERIFY(form_->N3->isEnabled() && form_->BitBtn1->isEnabled());
    QVERIFY(messages_->texts.isEmpty());
}

void TestVideoWindow::withdrawnOpenNeverShowsItsVideo_data()
{
    QTest::addColumn<QString>("by");
    QTest::newRow("Отмена") << QStringLiteral("Отмена");
    QTest::newRow("Новый") << QStringLiteral("Новый");
    QTest::newRow("closing the window") << QStringLiteral("close");
    QTest::newRow("closing the window with the dialog up") << QStringLiteral("close with dialog");
}

void TestVideoWindow::withdrawnOpenNeverShowsItsVideo()
{
    QFETCH(QString, by);
    // Withdrawn at once, whether or not the decoder has already answered by the time the
    // withdrawal reaches it: no video of it ever shows.
    QSignalSpy ended(form_, &TForm2::videoOpened);
    const bool closing = by.startsWith(QLatin1String("close"));
    const pid_t pid = FR->DecoderPid();
    QVERIFY(pid > 0);
    // A window closed goes with its open: the decoder is held, as one that takes long to
    // index, so that the open waits for the close (and, in time, shows its dialog).
    if (closing)
        QVERIFY(::kill(pid, SIGSTOP) == 0);
    auto resume = qScopeGuard([pid, closing] {
        if (closing)
            ::kill(pid, SIGCONT);
    });
    QVERIFY(form_->OpenVideo(video_));
    if (by == QLatin1String("Новый")) {
        Form1->N47Click();
    } else if (by == QLatin1String("Отмена")) {
        form_->CancelOpen();
    } else {
        if (by == QLatin1String("close with dialog"))
            QTRY_VERIFY_WITH_TIMEOUT(openingDialog(form_), 10000);
        QVERIFY(form_->close());
        QVERIFY(form_->close()); // a second close changes nothing
        QVERIFY(form_->isHidden());
        resume.dismiss();
        ::kill(pid, SIGCONT);
    }
    QVERIFY(ended.size() == 1 || ended.wait(60000));
    QCOMPARE(ended.first().first().toBool(), false);
    QVERIFY(previewSettled(form_));
    QVERIFY(!form_->Opening());
    QVERIFY(!FR->Opened);
    if (closing) {
        // The opening dialog went with the open: it never shows alone over the main window.
        QTest::qWait(400);
        QVERIFY(!openingDialog(form_));
        QCOMPARE(ended.size(), 1);
        Form1->N3->trigger(); // shown again
        QVERIFY(form_->isVisible());
    }
    QCOMPARE(form_->windowTitle(), QStringLiteral("Talvex - видео"));
    QVERIFY(form_->Panels[0]->text().isEmpty() && form_->Panels[2]->text().isEmpty());
    QVERIFY(form_->Image1->picture().isNull());
    QVERIFY(messages_->texts.isEmpty());
    form_->BitBtn1Click();
    QCOMPARE(messages_->texts, QStringList{QStringLiteral("Сначала откройте видео файл!")});
    // The next open is answered.
    QVERIFY(openVideo(form_, video_));
    QCOMPARE(form_->Panels[2]->text(), QStringLiteral("Кадр: 0 из 60"));
}

void TestVideoWindow::slowFrameKeepsTheWindowAnswering()
{
    const int frames = 250;
    const QString slow = makeSlowVideo(QStringLiteral("slow.mp4"), frames);
    QVERIFY(!slow.isEmpty());
    QVERIFY(openVideo(form_, slow));
    const QString firstText = form_->Panels[2]->text();
    QCOMPARE(firstText, QStringLiteral("Кадр: 0 из %1").arg(frames));
    const QImage first = form_->Image1->picture();
    // The last frame is decoded from the only key frame on: the click returns before it
    // comes, and the window goes on answering meanwhile.
    QTest::mouseClick(form_->BitBtn8, Qt::LeftButton);
    QCOMPARE(form_->TrackBar1->value(), frames - 1);
    QVERIFY(form_->PreviewBusy());
    QCOMPARE(form_->Panels[2]->text(), firstText);
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        if (form_->PreviewBusy())
            ++ticks;
    });
    timer.start(1);
    QVERIFY(previewSettled(form_));
    timer.stop();
    QVERIFY(ticks > 0);
    // The frame, or on a machine too busy for the read's limit the message that it was not
    // read, names the last frame.
    QVERIFY2(form_->Panels[2]->text().contains(QString::number(frames - 1)), qPrintable(form_->Panels[2]->text()));

    // A frame that comes after a newer position was asked for is not shown: the newer one is.
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    QVERIFY(previewSettled(form_));
    QCOMPARE(form_->Panels[2]->text(), firstText);
    QTest::mouseClick(form_->BitBtn8, Qt::LeftButton);
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    QVERIFY(previewSettled(form_));
    QCOMPARE(form_->TrackBar1->value(), 0);
    QCOMPARE(form_->Panels[2]->text(), firstText);
    QVERIFY(form_->Image1->picture() == first);
    QVERIFY(messages_->texts.isEmpty());
    QVERIFY(openVideo(form_, video_));
}

void TestVideoWindow::closingTheProgramDuringAnOpen_data()
{
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<bool>("dialogShown");
    QTest::addColumn<bool>("jobRuns");
    QTest::addColumn<bool>("decoderEnded");
    QTest::newRow("at once") << 0 << false << false << false;
    QTest::newRow("while it opens") << 20 << false << false << false;
    QTest::newRow("after a moment") << 150 << false << false << false;
    QTest::newRow("as the open ends") << -1 << false << false << false;
    QTest::newRow("while the decoder starts again") << 0 << false << false << true;
    QTest::newRow("with the opening dialog up") << 0 << true << false << false;
    QTest::newRow("with the opening dialog up, while a job runs") << 0 << true << true << false;
}

void TestVideoWindow::closingTheProgramDuringAnOpen()
{
    QFETCH(int, afterMs);
    QFETCH(bool, dialogShown);
    QFETCH(bool, jobRuns);
    QFETCH(bool, decoderEnded);
    // As the program's main window: deleted once closed, the video window with it.
    QPointer<TForm1> window = Form1;
    QPointer<TForm2> video = form_;
    Form1->setAttribute(Qt::WA_DeleteOnClose);
    pid_t pid = FR->DecoderPid();
    QVERIFY(pid > 0);
    if (decoderEnded) {
        // The open starts the decoder again.
        QCOMPARE(::kill(pid, SIGKILL), 0);
        QTRY_VERIFY(!FR->DecoderAlive());
    }
    HeldJob *job = nullptr;
    if (jobRuns) {
        auto held = std::make_unique<HeldJob>();
        job = held.get();
        QVERIFY(Jobs->Start(std::move(held)));
    }
    if (dialogShown) {
        // A decoder that takes long to index: held until the dialog is up.
        QVERIFY(::kill(pid, SIGSTOP) == 0);
        auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        QVERIFY(form_->OpenVideo(video_));
        QTRY_VERIFY_WITH_TIMEOUT(openingDialog(form_), 10000);
        // The main window takes the user's clicks meanwhile, as it takes the close of its title
        // bar or Alt+F4: its menu opens when clicked through its window, as the window system
        // delivers a click.
        QMenuBar *bar = Form1->menuBar();
        const QPoint file = bar->mapTo(Form1, bar->actionGeometry(Form1->FileMenu->menuAction()).center());
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, file);
        QTRY_VERIFY(Form1->FileMenu->isVisible());
        Form1->FileMenu->close();
        resume.dismiss();
        ::kill(pid, SIGCONT);
        if (jobRuns) {
            // The close waits for the job, however often it is asked for, and closes after it.
            QVERIFY(!Form1->close());
            QVERIFY(!Form1->close());
            QTRY_VERIFY(Form1->findChild<QProgressDialog *>(QString(), Qt::FindDirectChildrenOnly));
            const auto waiting = Form1->findChildren<QProgressDialog *>(QString(), Qt::FindDirectChildrenOnly);
            QCOMPARE(waiting.size(), 1);
            QCOMPARE(waiting.first()->labelText(), QStringLiteral("Сохранение…"));
            QVERIFY(window && main);
            job->release = true;
        } else {
            Form1->close();
        }
    } else {
        if (afterMs >= 0)
            QTimer::singleShot(afterMs, Form1, [] { Form1->close(); });
        else
            connect(form_, &TForm2::videoOpened, Form1, [] { Form1->close(); });
        QVERIFY(form_->OpenVideo(video_));
        if (decoderEnded) {
            QVERIFY(FR->DecoderPid() != pid);
            pid = FR->DecoderPid();
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window, 30000);
    QVERIFY(!video);
    form_ = nullptr;
    Form2 = nullptr;
    QVERIFY(!FR);
    QVERIFY(!main);
    QVERIFY(::kill(pid, 0) != 0); // the preview's decoder ended with the program
    QVERIFY(messages_->texts.isEmpty());
    makeWindows();
    QVERIFY(openVideo(form_, video_));
}

QTEST_MAIN(TestVideoWindow)
#include "ui_video_window.moc"
