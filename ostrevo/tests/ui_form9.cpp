// The background separation window offscreen on frame files in a temporary folder: its
// captions and pages, the buttons and the page each shows, the fields recomputing, and the
// messages.
#include "form9.h"
#include "picture_files.h"
#include "strip_engine.h"
#include "picture_fixtures.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrevo;

namespace {

// Stub host for the form. It reports whether frames are loaded, the current position and the frame
// settings straight from its public fields, and it builds a new WorkFolderFrames over folder on
// every frames() call. Tests change these fields between calls to steer what the form loads next.
class Host : public Form9Host
{
public:
    QString folder;
    int position = 1;
    FrameSettings settings;
    bool loaded = true;
    bool framesLoaded() const override { return loaded; }
    int framePosition() const override { return position; }
    std::shared_ptr<const FrameFolder> frames() const override { return std::make_shared<WorkFolderFrames>(folder); }
    FrameSettings frameSettings() const override { return settings; }
};

// Converts both images to RGB32 before comparing, so two images with the same pixels but different
// formats still count as equal, such as a pixmap turned back into an image against a model image.
bool same(const QImage &a, const QImage &b)
{
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestForm9 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void captionsAndPages();
    void loadingAFrameShowsItAndNamesItInTheCaption();
    void buttonsShowTheirPages();
    void fieldsRecomputeAndDefaultsRestoreThem();
    void aBackgroundOfAnotherSizeIsDroppedWithAMessage();
    void aFrameThatFailsToLoadIsReported();
    void framesTheStripEngineLoadsShowHere();

private:
    QPushButton *button(const char *name) { return form->findChild<QPushButton *>(QString::fromLatin1(name)); }
    QSpinBox *field(const char *name) { return form->findChild<QSpinBox *>(QString::fromLatin1(name)); }
    // Reads the caption of the selected page of PageControl1, so tests can check which page a
    // button switched to.
    QString currentTab() const
    {
        auto *tabs = form->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        return tabs->tabText(tabs->currentIndex());
    }
    // Recomputing after a field changes happens later rather than inside setValue, so this polls
    // the model until nothing is pending, failing the test after 10 seconds.
    void waitForRecompute()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!form->model().recomputePending(), 10000);
    }

    QTemporaryDir *dir = nullptr;
    Host host;
    TForm9 *form = nullptr;
    QImage frame;
};

void TestForm9::init()
{
    dir = new QTemporaryDir;
    // Resets every host field to its default, so a position, angle or loaded flag changed by one
    // test does not leak into the next.
    host = Host();
    // The folder path ends with a slash and is shared by frameFileName and by the WorkFolderFrames
    // that frames() builds, so the files written below are the ones the form reads.
    host.folder = dir->path() + QStringLiteral("/");
    // fixtures::photo_like builds the 80×50 frame 1; frame 2 is a copy of it, changed only where
    // the loop below writes.
    frame = fixtures::photo_like(80, 50);
    QImage other = frame.copy();
    // Writes the byte value 10 into 60 bytes, starting 60 bytes in, on each of rows 15 to 29, so
    // frame 2 differs from frame 1 only in that patch.
    for (int y = 15; y < 30; ++y)
        std::memset(other.scanLine(y) + 20 * 3, 10, 20 * 3); // a dark object
    save_bitmap(frame, frameFileName(host.folder, 1), false, 100);
    save_bitmap(other, frameFileName(host.folder, 2), false, 100);
    // The form is created only after both frame files exist and is bound to the host before it is
    // shown.
    form = new TForm9;
    form->setHost(&host);
    form->show();
}

void TestForm9::cleanup()
{
    // The form is deleted before the temporary folder, so the folder and its frame files are
    // removed only after the form is gone.
    delete form;
    form = nullptr;
    delete dir;
    dir = nullptr;
}

void TestForm9::captionsAndPages()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("Отделение объекта от фона"));
    auto *tabs = form->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    // The tabs sit at the bottom of the window. The form opens on the current-frame page, the
    // third of its five pages.
    QCOMPARE(tabs->tabPosition(), QTabWidget::South);
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    QCOMPARE(captions, (QStringList{QStringLiteral("Фоновый кадр"), QStringLiteral("Фон"),
                                    QStringLiteral("Текущий кадр"), QStringLiteral("Маска"),
                                    QStringLiteral("Результат")}));
    QCOMPARE(currentTab(), QStringLiteral("Текущий кадр"));
    const char *names[] = {"SpinEdit1", "SpinEdit2", "SpinEdit3", "SpinEdit4", "SpinEdit5", "SpinEdit6", "SpinEdit7"};
    // Default values and upper limits of the seven fields, paired by index with names.
    const int values[] = {15, 15, 15, 1, 1, 50, 1}, maxima[] = {100, 100, 100, 10, 10, 100, 6};
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(field(names[i])->value(), values[i]);
        QCOMPARE(field(names[i])->maximum(), maxima[i]);
    }
    // The pop-up menu of the pictures: its "load" item runs the frame load.
    auto *load = form->findChild<QAction *>(QStringLiteral("N1"));
    QCOMPARE(load->text(), QStringLiteral("Загрузить текущий кадр"));
    QCOMPARE(form->findChild<QAction *>(QStringLiteral("N2"))->text(), QStringLiteral("Пересчитать изображения"));
    // Triggering the menu action loads the frame at host position 1, which renames the window
    // after that frame.
    load->trigger();
    QCOMPARE(form->windowTitle(), QStringLiteral("Кадр № 1"));
}

void TestForm9::loadingAFrameShowsItAndNamesItInTheCaption()
{
    host.position = 2;
    // An angle of 90 turns the 80×50 frame, so the picture shown is 50 wide and 80 tall.
    host.settings.angle = 90;
    form->N1Click();
    QCOMPARE(form->windowTitle(), QStringLiteral("Кадр № 2"));
    const QPixmap shown = form->findChild<QLabel *>(QStringLiteral("Image3"))->pixmap();
    QCOMPARE(shown.size(), QSize(50, 80));
    // No background has been chosen yet, so the result picture equals the current frame.
    QVERIFY(same(form->findChild<QLabel *>(QStringLiteral("Image5"))->pixmap().toImage(), shown.toImage()));
}

void TestForm9::buttonsShowTheirPages()
{
    MessageCatcher messages;
    QTest::mouseClick(button("Button3"), Qt::LeftButton);
    // Without a background frame, Button3 only shows a message and leaves the page unchanged.
    QCOMPARE(messages.texts, QStringList{QStringLiteral("Сначала выберите фоновый кадр")});
    QCOMPARE(currentTab(), QStringLiteral("Текущий кадр"));

    form->N1Click();
    // Button1 takes the loaded frame as the background, switches to its page and turns separation
    // on. Image2 shows the 50-row frame.
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(currentTab(), QStringLiteral("Фоновый кадр"));
    QVERIFY(form->model().separating());
    QCOMPARE(form->findChild<QLabel *>(QStringLiteral("Image2"))->pixmap().height(), 50);
    QTest::mouseClick(button("Button4"), Qt::LeftButton);
    QCOMPARE(currentTab(), QStringLiteral("Фон"));
    // Button4 opens the background page, but the background is not yet accepted; the Button3 click
    // after it accepts it.
    QVERIFY(!form->model().backgroundOk());
    QTest::mouseClick(button("Button3"), Qt::LeftButton);
    QCOMPARE(currentTab(), QStringLiteral("Фон"));
    QVERIFY(form->model().backgroundOk());
    form->showPage(TForm9::ResultPage);
    // Button2 drops the background, clears its picture and file name and returns to the
    // background-frame page, even from the result page. No further message is raised.
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QCOMPARE(currentTab(), QStringLiteral("Фоновый кадр"));
    QVERIFY(form->model().backgroundFileName().isEmpty());
    QVERIFY(form->findChild<QLabel *>(QStringLiteral("Image1"))->pixmap().isNull());
    QCOMPARE(messages.texts.size(), 1);
}

void TestForm9::fieldsRecomputeAndDefaultsRestoreThem()
{
    form->N1Click();
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    host.position = 2;
    // Frame 1 is the background and frame 2 carries the dark patch, so the separated result
    // differs from the plain frame.
    form->N1Click(); // the frame with the object against frame 1 as background
    const QImage separated = form->model().result();
    QVERIFY(!same(separated, form->model().currentFrame()));

    field("SpinEdit1")->setValue(0); // no hue can match: every pixel is object
    waitForRecompute();
    QVERIFY(same(form->model().result(), form->model().currentFrame()));
    QVERIFY(same(form->findChild<QLabel *>(QStringLiteral("Image5"))->pixmap().toImage(), form->model().currentFrame()));

    field("SpinEdit4")->setValue(10);
    field("SpinEdit7")->setValue(6);
    // BitBtn1 puts every field back to the SeparationParams defaults, which again yields the
    // result first computed with them.
    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
    QCOMPARE(form->fields(), SeparationParams());
    waitForRecompute();
    QVERIFY(same(form->model().result(), separated));
}

void TestForm9::aBackgroundOfAnotherSizeIsDroppedWithAMessage()
{
    MessageCatcher messages;
    form->N1Click();
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    // The background is 80×50, but at 270 degrees the next frame is 50×80, so the sizes differ and
    // the background is dropped with one message.
    host.settings.angle = 270;
    form->N1Click();
    QCOMPARE(messages.texts.size(), 1);
    QCOMPARE(currentTab(), QStringLiteral("Фон"));
    QVERIFY(!form->model().separating());
    QVERIFY(form->findChild<QLabel *>(QStringLiteral("Image2"))->pixmap().isNull());
    // With the background gone, separation is off and the result is just the current frame.
    QVERIFY(same(form->model().result(), form->model().currentFrame()));
    form->N1Click(); // dropped once: no second message
    QCOMPARE(messages.texts.size(), 1);
}

void TestForm9::aFrameThatFailsToLoadIsReported()
{
    MessageCatcher messages;
    form->N1Click();
    // No file was written for position 7, so the load fails and the message names the missing
    // file. The caption keeps the frame that was last loaded.
    host.position = 7; // no such frame
    form->N1Click();
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts[0].contains(QStringLiteral("pic00007.bmp")));
    QCOMPARE(form->windowTitle(), QStringLiteral("Кадр № 1"));
    host.loaded = false;
    host.position = 2;
    // When the host reports no frames loaded, N1Click leaves the caption as it was.
    form->N1Click(); // no frames: nothing happens
    QCOMPARE(form->windowTitle(), QStringLiteral("Кадр № 1"));
}

void TestForm9::framesTheStripEngineLoadsShowHere()
{
    MessageCatcher messages;
    // The engine works on the form's own model, and its frameLoaded signal drives the form's slot,
    // so frames the engine opens or moves to show up in this window.
    StripEngine engine(form->model());
    connect(&engine, &StripEngine::frameLoaded, form, &TForm9::frameLoaded);
    QVERIFY(engine.openFrames(std::make_shared<WorkFolderFrames>(host.folder)));
    QCOMPARE(form->windowTitle(), QStringLiteral("Кадр № 1"));
    QVERIFY(engine.setPosition(2));
    QCOMPARE(form->windowTitle(), QStringLiteral("Кадр № 2"));
    QVERIFY(same(form->findChild<QLabel *>(QStringLiteral("Image3"))->pixmap().toImage(),
                 form->model().currentFrame()));
    // A background frame taken here, then the frames turned by the engine: dropped, once.
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QVERIFY(engine.N901Click());
    QCOMPARE(messages.texts.size(), 1);
    QCOMPARE(currentTab(), QStringLiteral("Фон"));
    // After N901Click the engine's frames have their width and height swapped, so the background
    // taken before no longer fits and is dropped with a single message.
    QCOMPARE(form->findChild<QLabel *>(QStringLiteral("Image3"))->pixmap().size(), QSize(50, 80));
}

QTEST_MAIN(TestForm9)
#include "ui_form9.moc"
