// Mirelka's windows driven as a user would: open a photo, pick tones, set a palette anchor in
// the colour dialog, paint a stroke, undo and redo from the keyboard, save; the wheel, the
// source operations and the history restarts they cause; files and clipboard refused.

#include "file_size_limit.h"
#include "main_window.h"
#include "memory_budget.h"
#include "operations_panel.h"
#include "picture_box.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "tool_panel.h"
#include "toolkit_reasons.h"
#include "view_rules.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace mirelka;

namespace {

// Answers the next modal dialog of type Dialog with answer(dialog), then accepts it.
template <typename Dialog>
void answerNext(std::function<void(Dialog *)> answer)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer(dialog);
        QMetaObject::invokeMethod(dialog, "accept");
        timer->deleteLater();
    });
    timer->start(5);
}

// The widget position that shows picture pixel p.
QPoint positionOf(PictureBox *box, QPoint p, QSize picture)
{
    const QRect shown = box->displayRect();
    return {shown.left() + int((p.x() + 0.5) * shown.width() / picture.width()),
            shown.top() + int((p.y() + 0.5) * shown.height() / picture.height())};
}

void moveHeld(QWidget *w, QPoint to, Qt::MouseButton button)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, button,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

void wheel(QWidget *w, QPoint angle, Qt::KeyboardModifiers mods)
{
    QWheelEvent event(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), QPoint(), angle, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// One allocator arena for every thread, set before any thread starts: a failed allocation is
// retried in another arena, whose reserved space would otherwise hide the limit below.
const int oneArena = mallopt(M_ARENA_MAX, 1);

// Lowers this process's address-space limit to what it uses now plus room bytes, until the
// object goes: allocations beyond that fail as they do on a machine out of memory.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(qint64 room)
    {
        ::getrlimit(RLIMIT_AS, &saved_);
        ::malloc_trim(0); // free memory kept by the allocator would serve the next requests
        QFile statm(QStringLiteral("/proc/self/statm"));
        statm.open(QIODevice::ReadOnly);
        const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
        rlimit lowered = saved_;
        lowered.rlim_cur = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + room);
        ok_ = pages > 0 && ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &saved_); }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

QStringList historyFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files);
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir dir;
    QString history;
    TForm1 *form1 = nullptr;
    TForm3 *form3 = nullptr;
    TForm5 *form5 = nullptr;
    QImage photo;
    QString photoPath;

    void openPhoto()
    {
        QVERIFY(form1->OpenFile(photoPath));
        QCOMPARE(form1->source, photo);
    }

    // Types width into the operations panel's width field and clicks "Изменить" without
    // leaving the field.
    void resizeToTypedWidth(const char *width)
    {
        form1->PageControl1->setCurrentIndex(0);
        form5->show();
        form5->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form5));
        form5->Edit1->setFocus();
        form5->Edit1->selectAll();
        QTest::keyClicks(form5->Edit1, width);
        QTest::mouseClick(form5->BitBtn[7], Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        history = dir.filePath("history");
        QVERIFY(QDir().mkpath(history));
        photo = fixtures::photo_like(320, 240);
        photoPath = dir.filePath("photo.png");
        QVERIFY(save_bitmap(photo, photoPath, false, 90));
    }

    void init()
    {
        form1 = new TForm1(history);
        form3 = new TForm3(form1);
        form5 = new TForm5(form1);
        form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(form1));
    }

    void cleanup()
    {
        form1->close();
        delete form1;
        QVERIFY(!Form3 && !Form5);
    }

    void paintUndoRedoSave()
    {
        openPhoto();
        QCOMPARE(form1->PageControl1->currentIndex(), 0);
        QVERIFY(form5->isVisible());
        QCOMPARE(form1->Undo.entries, 1);
        form1->PageControl1->setCurrentIndex(1);
        QVERIFY(form3->isVisible() && !form5->isVisible());

        // A middle click collects the source's tone under the cursor.
        PictureBox *image = form1->Image2;
        const QPoint picked = pictureAt(positionOf(image, {40, 30}, photo.size()), image->size(), photo.size());
        QTest::mouseClick(image, Qt::MiddleButton, {}, positionOf(image, {40, 30}, photo.size()));
        QCOMPARE(form1->rcolors.sets[0].count, 1);
        const uchar *s = photo.constScanLine(picked.y()) + 3 * picked.x();
        QCOMPARE(form1->rcolors.sets[0].tones[0], (Rgb{s[2], s[1], s[0]}));

        // Ctrl with the middle button: the gradient from black to the colour under the cursor.
        const QPoint anchorAt = positionOf(image, {200, 50}, photo.size());
        const QPoint anchorPixel = pictureAt(anchorAt, image->size(), photo.size());
        QTest::mouseClick(image, Qt::MiddleButton, Qt::ControlModifier, anchorAt);
        const uchar *a = photo.constScanLine(anchorPixel.y()) + 3 * anchorPixel.x();
        QCOMPARE(form1->rcolors.sets[0].palette.table[255], (Rgb{a[2], a[1], a[0]}));
        QCOMPARE(form1->rcolors.sets[0].palette.table[0], (Rgb{0, 0, 0}));
        QCOMPARE(form1->rcolors.sets[0].count, 1);

        // The palette's last anchor from the colour dialog.
        answerNext<QColorDialog>([](QColorDialog *d) { d->setCurrentColor(QColor(0, 0, 255)); });
        QTest::mouseClick(form3->Image1, Qt::LeftButton, {}, QPoint(form3->Image1->width() - 1, 5));
        QCOMPARE(form1->rcolors.sets[0].palette.table[255], (Rgb{0, 0, 255}));

        // A stroke from left to right, one history step at the release.
        const QPoint from = positionOf(image, {60, 120}, photo.size()), to = positionOf(image, {250, 120}, photo.size());
        QTest::mousePress(image, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i)
            moveHeld(image, from + (to - from) * i / 10, Qt::LeftButton);
        QTest::mouseRelease(image, Qt::LeftButton, {}, to);
        const QImage painted = form1->result;
        QVERIFY(painted != photo);
        QCOMPARE(painted.size(), photo.size());
        QCOMPARE(form1->Undo.entries, 2);
        QCOMPARE(form1->Undo.current, 1);
        const uchar *p = painted.constScanLine(120) + 3 * 150;
        QVERIFY(p[0] > p[2]); // blue over red in the middle of the stroke

        // The shortcuts work while the tool panel has the focus.
        QApplication::setActiveWindow(form3);
        QVERIFY(QTest::qWaitForWindowActive(form3));
        QTest::keyClick(form3, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form1->result, photo);
        QTest::keyClick(form3, Qt::Key_Z, Qt::ControlModifier); // the floor: nothing happens
        QCOMPARE(form1->Undo.current, 0);
        QTest::keyClick(form1, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(form1->result, painted);

        answerNext<QFileDialog>([this](QFileDialog *d) {
            d->selectNameFilter(QStringLiteral("Portable Network Graphics (*.png)"));
            d->selectFile(dir.filePath("out"));
        });
        form1->SaveClick();
        QImage saved;
        QVERIFY(read_bitmap(saved, dir.filePath("out.png")));
        QCOMPARE(saved.convertToFormat(QImage::Format_BGR888), painted);

        // Closing removes this copy's history.
        const QString prefix = form1->Undo.prefix;
        QVERIFY(!historyFiles(history).filter(QRegularExpression("^" + prefix)).isEmpty());
        form1->ExitClick();
        QVERIFY(historyFiles(history).filter(QRegularExpression("^" + prefix)).isEmpty());
    }

    // Every history step that cannot be written is told. A new stroke ends the redo entries
    // whether or not its own step could be written; the next step written records the picture
    // as it is; when the opened picture's own step cannot be written, undo still reaches it.
    void failedHistoryWrites()
    {
        MessageCatcher messages;
        openPhoto();
        form1->PageControl1->setCurrentIndex(1);
        PictureBox *image = form1->Image2;
        QTest::mouseClick(image, Qt::MiddleButton, {}, positionOf(image, {40, 30}, photo.size()));
        answerNext<QColorDialog>([](QColorDialog *d) { d->setCurrentColor(QColor(0, 0, 255)); });
        QTest::mouseClick(form3->Image1, Qt::LeftButton, {}, QPoint(form3->Image1->width() - 1, 5));
        const auto stroke = [&](int y) {
            const QPoint from = positionOf(image, {60, y}, photo.size()), to = positionOf(image, {250, y}, photo.size());
            QTest::mousePress(image, Qt::LeftButton, {}, from);
            for (int i = 1; i <= 10; ++i)
                moveHeld(image, from + (to - from) * i / 10, Qt::LeftButton);
            QTest::mouseRelease(image, Qt::LeftButton, {}, to);
        };
        const auto key = [&](Qt::Key k) {
            QApplication::setActiveWindow(form1);
            QVERIFY(QTest::qWaitForWindowActive(form1));
            QTest::keyClick(form1, k, Qt::ControlModifier);
        };
        stroke(40); // A
        QCOMPARE(form1->Undo.current, 1);
        key(Qt::Key_Z);
        QCOMPARE(form1->result, photo);
        {
            FileSizeLimit full(2000); // the disk is full: no entry of this picture fits
            QVERIFY(full.ok());
            stroke(120); // B
            stroke(160);
        }
        QTRY_COMPARE(messages.texts.size(), 2);
        for (const QString &text : messages.texts)
            QVERIFY(text.startsWith(QStringLiteral("Не удалось записать шаг истории изменений")));
        const QImage strokesB = form1->result;
        QVERIFY(strokesB != photo);
        QCOMPARE(form1->Undo.current, 0);
        QCOMPARE(form1->Undo.entries, 1);
        key(Qt::Key_Y); // nothing to redo: A was undone before B was painted
        QCOMPARE(form1->result, strokesB);

        stroke(200);
        const QImage painted = form1->result;
        QCOMPARE(form1->Undo.current, 1);
        key(Qt::Key_Z);
        QCOMPARE(form1->result, photo);
        key(Qt::Key_Y);
        QCOMPARE(form1->result, painted);
        QCOMPARE(messages.texts.size(), 2);

        // The opened picture's step fails: the first step written records it first.
        {
            FileSizeLimit full(2000);
            QVERIFY(full.ok());
            openPhoto();
        }
        QTRY_COMPARE(messages.texts.size(), 3);
        QCOMPARE(form1->Undo.current, -1);
        stroke(80);
        QCOMPARE(form1->Undo.current, 1);
        key(Qt::Key_Z);
        QCOMPARE(form1->result, photo);
    }

    // With no memory for one more picture of its size, every command that needs one says so
    // and leaves the pictures and the history as they were.
    void commandsWithoutMemoryChangeNothing()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves more address space than the limit leaves");
#endif
        const QImage big = fixtures::photo_like(4000, 3000);
        const QString bigPath = dir.filePath("big.bmp");
        QVERIFY(save_bitmap(big, bigPath, false, 90));
        QVERIFY(form1->OpenFile(bigPath));
        form1->RestoreClick(); // a second history entry, then back to the first: one to redo
        form1->UndoClick();
        form1->RedoClick();
        QCOMPARE(form1->Undo.current, 1);
        form1->PageControl1->setCurrentIndex(1);
        const QImage source = form1->source, result = form1->result, backup = form1->BMP2;
        MessageCatcher messages;
        int commands = 0;
        {
            AddressSpaceLimit limit(24 << 20); // a picture takes 36 MB
            QVERIFY(limit.ok());
            const auto command = [&](const std::function<void()> &run) {
                run();
                ++commands;
                QTRY_COMPARE(messages.texts.size(), commands);
            };
            command([&] { form1->RestoreClick(); });
            command([&] { form1->Rotate(90); });
            command([&] { form1->MirrorLeftRight(); });
            command([&] { form1->MirrorUpsideDown(); });
            command([&] { form1->UndoClick(); });
            command([&] { form1->RestoreBackup(); });
            command([&] {
                QTest::mousePress(form1->Image2, Qt::LeftButton, {}, positionOf(form1->Image2, {500, 500}, big.size()));
            });
            QTest::mouseRelease(form1->Image2, Qt::LeftButton, {}, positionOf(form1->Image2, {500, 500}, big.size()));
            form1->PageControl1->setCurrentIndex(0);
            command([&] {
                PictureBox *box = form1->Image1;
                QTest::mousePress(box, Qt::LeftButton, {}, positionOf(box, {10, 10}, big.size()));
                moveHeld(box, positionOf(box, {3900, 2900}, big.size()), Qt::LeftButton);
                QTest::mouseRelease(box, Qt::LeftButton, {}, positionOf(box, {3900, 2900}, big.size()));
            });
        }
        for (int i = 0; i < messages.texts.size(); ++i)
            QVERIFY2(messages.texts[i].contains(i == 1 ? QStringLiteral("не хватает памяти для изображения 3000 x 4000 пикселей")
                                                       : i == 7 ? QStringLiteral("не хватает памяти для изображения ")
                                                                : QStringLiteral("не хватает памяти для изображения 4000 x 3000 пикселей")),
                     qPrintable(messages.texts[i]));
        QCOMPARE(form1->source, source);
        QCOMPARE(form1->result, result);
        QCOMPARE(form1->BMP2, backup);
        QCOMPARE(form1->Undo.current, 1);
        QCOMPARE(form1->Undo.entries, 2);
        // With memory back, the commands work.
        form1->UndoClick();
        QCOMPARE(form1->Undo.current, 0);
        form1->Rotate(90);
        QCOMPARE(form1->source.size(), QSize(3000, 4000));
    }

    void wheel()
    {
        openPhoto();
        form1->PageControl1->setCurrentIndex(1);
        QWidget *viewport = form1->ScrollBox2->viewport();
        // With Alt the wheel turns up on the other axis; the page stays within 0 to 3.
        form3->setPage(0);
        ::wheel(viewport, QPoint(-120, 0), Qt::AltModifier);
        QCOMPARE(form3->page(), 1);
        form3->setPage(3);
        ::wheel(viewport, QPoint(-120, 0), Qt::AltModifier);
        QCOMPARE(form3->page(), 3);
        ::wheel(viewport, QPoint(0, 120), Qt::AltModifier);
        QCOMPARE(form3->page(), 2);

        // Ctrl toward the user zooms in from the fit to the next level; a plain wheel scrolls
        // both boxes together.
        const int percent = zoomPercent(form1->Image1->size(), photo.size());
        ::wheel(viewport, QPoint(0, -120), Qt::ControlModifier);
        QCOMPARE(form1->zoomLevel(), zoomIn(FitZoom, percent));
        form1->setZoomLevel(5);
        QCOMPARE(form1->Image2->size(), QSize(1600, 1200));
        ::wheel(viewport, QPoint(0, -120), Qt::NoModifier);
        QCOMPARE(form1->ScrollBox2->verticalScrollBar()->value(), 30);
        QCOMPARE(form1->ScrollBox1->verticalScrollBar()->value(), 30);
    }

    void sourceOperations()
    {
        MessageCatcher messages;
        openPhoto();
        // A stroke, then a turn: a new history of the new size.
        PictureBox *image = form1->Image2;
        form1->PageControl1->setCurrentIndex(1);
        QTest::mouseClick(image, Qt::LeftButton, {}, positionOf(image, {100, 100}, photo.size()));
        QCOMPARE(form1->Undo.entries, 2);
        form1->Rotate(90);
        QCOMPARE(form1->source.size(), QSize(240, 320));
        QCOMPARE(form1->result, form1->source);
        QCOMPARE(form1->Undo.entries, 1);
        QImage shown;
        form1->UndoClick();
        QCOMPARE(form1->result.size(), QSize(240, 320));

        // A mirror keeps the size and the history.
        QTest::mouseClick(image, Qt::LeftButton, {}, positionOf(image, {100, 100}, form1->source.size()));
        form1->MirrorLeftRight();
        QCOMPARE(form1->Undo.entries, 2);

        // The crop frame dragged from bottom right to top left.
        form1->PageControl1->setCurrentIndex(0);
        const QSize before = form1->source.size();
        PictureBox *source = form1->Image1;
        QTest::mousePress(source, Qt::LeftButton, {}, positionOf(source, {200, 300}, before));
        moveHeld(source, positionOf(source, {20, 10}, before), Qt::LeftButton);
        QVERIFY(source->frameVisible());
        QTest::mouseRelease(source, Qt::LeftButton, {}, positionOf(source, {20, 10}, before));
        QVERIFY(!source->frameVisible());
        QCOMPARE(form1->source.size(), QSize(181, 291));
        QCOMPARE(form1->result, form1->source);
        QCOMPARE(form1->Undo.entries, 1);

        // "Отменить" brings back the picture before the crop.
        form1->RestoreBackup();
        QCOMPARE(form1->source.size(), before);
        QCOMPARE(form1->Undo.entries, 1);

        // The resize fields: proportional partner, then the resize itself.
        form5->Edit1->setText("120");
        form5->Edit1Exit();
        QCOMPARE(form5->Edit2->text(), QString("160"));
        form5->BitBtn7Click();
        QCOMPARE(form1->source.size(), QSize(120, 160));
        QCOMPARE(form1->result.size(), QSize(120, 160));
        // A size over the picture limit is refused and changes nothing.
        form5->CheckBox1->setChecked(false);
        form5->Edit1->setText("65535");
        form5->Edit2->setText("99999");
        form5->Edit2Exit();
        QCOMPARE(form5->Edit2->text(), QString("65535"));
        form5->BitBtn7Click();
        QTRY_COMPARE(messages.texts.size(), 1);
        QCOMPARE(form1->source.size(), QSize(120, 160));
    }

    // While the button is held Qt sends no leave event: a crop frame dragged out of the source
    // picture is hidden there all the same, and its release outside crops nothing.
    void cropDraggedOutOfThePicture()
    {
        openPhoto();
        form1->PageControl1->setCurrentIndex(0);
        PictureBox *source = form1->Image1;
        QTest::mousePress(source, Qt::LeftButton, {}, positionOf(source, {200, 150}, photo.size()));
        moveHeld(source, positionOf(source, {100, 50}, photo.size()), Qt::LeftButton);
        QVERIFY(source->frameVisible());
        moveHeld(source, QPoint(-40, 30), Qt::LeftButton);
        QVERIFY(!source->frameVisible());
        moveHeld(source, positionOf(source, {50, 40}, photo.size()), Qt::LeftButton);
        QVERIFY(!source->frameVisible());
        QTest::mouseRelease(source, Qt::LeftButton, {}, QPoint(-40, 30));
        QCOMPARE(form1->source, photo);
    }

    // In the fit view a picture larger than the view shares the view's last column and row
    // with several of its own: a frame dragged to them reaches the picture's last column and
    // row; one pixel further it leaves the view and is hidden.
    void cropToTheLastColumnAndRowInFitView()
    {
        openPhoto(); // the window laid out with a picture on the source tab
        form1->PageControl1->setCurrentIndex(0);
        PictureBox *source = form1->Image1;
        const QSize view = source->size();
        // About four picture pixels to each view pixel on both axes; each pixel tells its place.
        QImage large(view.width() * 4 + 3, view.height() * 4 + 3, QImage::Format_BGR888);
        for (int y = 0; y < large.height(); ++y) {
            uchar *row = large.scanLine(y);
            for (int x = 0; x < large.width(); ++x, row += 3) {
                row[0] = uchar(x);
                row[1] = uchar(y);
                row[2] = uchar((x >> 8) * 16 + (y >> 8));
            }
        }
        const QString path = dir.filePath("large.bmp");
        QVERIFY(save_bitmap(large, path, false, 90));
        QVERIFY(form1->OpenFile(path));
        form1->PageControl1->setCurrentIndex(0);
        QCOMPARE(source->size(), view);
        const QPoint press(view.width() / 2, view.height() / 2), corner(view.width() - 1, view.height() - 1);
        const QPoint from = pictureAt(press, view, large.size());

        // One pixel past the corner the frame is hidden, and its release crops nothing.
        QTest::mousePress(source, Qt::LeftButton, {}, press);
        moveHeld(source, corner, Qt::LeftButton);
        QVERIFY(source->frameVisible());
        moveHeld(source, corner + QPoint(1, 0), Qt::LeftButton);
        QVERIFY(!source->frameVisible());
        QTest::mouseRelease(source, Qt::LeftButton, {}, corner + QPoint(1, 0));
        QCOMPARE(form1->source.size(), large.size());

        QTest::mousePress(source, Qt::LeftButton, {}, press);
        moveHeld(source, corner, Qt::LeftButton);
        QVERIFY(source->frameVisible());
        QTest::mouseRelease(source, Qt::LeftButton, {}, corner);
        QCOMPARE(form1->source.size(), QSize(large.width() - from.x(), large.height() - from.y()));
        QCOMPARE(form1->source.pixel(form1->source.width() - 1, form1->source.height() - 1),
                 large.pixel(large.width() - 1, large.height() - 1));
        QCOMPARE(form1->source.pixel(0, 0), large.pixel(from.x(), from.y()));
    }

    // "Изменить" takes no focus: the width typed and not yet left sets the height with
    // "Пропорции" before the resize.
    void resizeWithTheWidthStillTyped()
    {
        openPhoto();
        resizeToTypedWidth("1280");
        QCOMPARE(form1->source.size(), QSize(1280, 960));
        QCOMPARE(form5->Edit2->text(), QString("960"));
        // Confirmed once: the next click reads the fields as they stand.
        form5->Edit2->setText("100");
        QTest::mouseClick(form5->BitBtn[7], Qt::LeftButton);
        QCOMPARE(form1->source.size(), QSize(1280, 100));
        // Clicking through the height without typing leaves the width as it is.
        form5->Edit1->setText("640");
        form5->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form5));
        form5->Edit2->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form5->Edit2);
        form5->Edit1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form5->Edit1);
        QCOMPARE(form5->Edit1->text(), QString("640"));
        QCOMPARE(form5->Edit2->text(), QString("100"));
    }

    // A typed size whose pictures, with what the next stroke and undo take, do not fit the
    // budget: refused at once with the size and the budget named, the picture, the result and the history as
    // they were.
    void resizeOverTheMemoryBudget()
    {
        MessageCatcher messages;
        openPhoto();
        // The language Mirelka runs in.
        setReasonLanguage(Language::Russian);
        setMemoryBudget(qint64(64) << 20);
        const auto restore = qScopeGuard([] {
            setMemoryBudget(0);
            setReasonLanguage(Language::English);
        });
        const int entries = form1->Undo.entries;
        resizeToTypedWidth("40000"); // with "Пропорции": 40000 x 30000
        QTRY_COMPARE(messages.texts.size(), 1);
        QCOMPARE(messages.texts[0], QStringLiteral("Не удалось изменить размер:\nдля размера 40000 x 30000 пикселей "
                                                   "нужно больше памяти, чем можно занять (64 МБ)"));
        QCOMPARE(form1->source, photo);
        QCOMPARE(form1->result, photo);
        QCOMPARE(form1->Undo.entries, entries);
        // 2800 x 2100: the picture, the result and the backup would fit, but not with the
        // stroke's copy and an undo after them.
        resizeToTypedWidth("2800");
        QTRY_COMPARE(messages.texts.size(), 2);
        QVERIFY(messages.texts[1].contains(QStringLiteral("2800 x 2100")));
        QCOMPARE(form1->source, photo);
        // Within the budget, as before.
        form5->Edit1->setText("640");
        form5->Edit1Exit();
        form5->BitBtn7Click();
        QCOMPARE(form1->source.size(), QSize(640, 480));
        QCOMPARE(messages.texts.size(), 2);
    }

    void refusedInput()
    {
        MessageCatcher messages;
        openPhoto();
        const QString text = dir.filePath("notes.txt"), broken = dir.filePath("broken.png");
        fixtures::save_bytes(text, "hello");
        fixtures::save_bytes(broken, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'x'));
        QVERIFY(!form1->OpenFile(text));
        QVERIFY(!form1->OpenFile(broken));
        QTRY_COMPARE(messages.texts.size(), 2);
        QVERIFY(messages.texts[1].contains("broken.png"));
        QCOMPARE(form1->source, photo);
        QCOMPARE(form1->Undo.entries, 1);

        // The extension appended to a typed name makes another file: asked again, and "No"
        // (any answer but "Yes") keeps it.
        const QString existing = dir.filePath("kept.png");
        fixtures::save_bytes(existing, "old");
        QVERIFY(!form1->SaveFile(dir.filePath("kept"), 3));
        QTRY_COMPARE(messages.texts.size(), 3);
        QVERIFY(messages.texts[2].contains("kept.png"));
        QCOMPARE(fixtures::load_bytes(existing), QByteArray("old"));
        messages.texts.clear();

        QApplication::clipboard()->clear();
        form1->PasteClick();
        QTRY_COMPARE(messages.texts.size(), 1);
        QCOMPARE(messages.texts[0], QString("В буфере обмена нет изображений!"));

        // Copy, then paste: the result comes back as a new picture.
        form1->RestoreClick();
        form1->Rotate(180);
        form1->CopyClick();
        form1->source = QImage();
        form1->PasteClick();
        QCOMPARE(form1->source.size(), photo.size());
        QCOMPARE(form1->Undo.entries, 1);
    }

    void helpKeys()
    {
        qputenv("ZIRN_SITE", "http://127.0.0.1:9");
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        QApplication::setActiveWindow(form1);
        QVERIFY(QTest::qWaitForWindowActive(form1));
        QTest::keyClick(form1, Qt::Key_F1);
        QTest::keyClick(form1, Qt::Key_F1, Qt::ShiftModifier);
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.opened.size(), 2);
        QVERIFY(catcher.opened[0].isLocalFile());
        QVERIFY(catcher.opened[0].toLocalFile().endsWith("/Mirelka.chm"));
        QCOMPARE(catcher.opened[1], QUrl("http://127.0.0.1:9/products/mirelka/help/"));
    }

    void tonePanel()
    {
        RCOLORS &colors = form1->rcolors;
        form1->ALT_R = form1->ALT_G = form1->ALT_B = 100;
        colors.addTone(0, 105, 100, 100); // differences 5, 40, 8
        colors.addTone(0, 100, 140, 100);
        colors.addTone(0, 100, 100, 92);
        form3->pair1.track->setValue(10);
        form3->DeleteTonesWithValuesClick();
        QCOMPARE(colors.sets[0].count, 1);
        QCOMPARE(colors.sets[0].tones[0], (Rgb{100, 140, 100}));

        // The range is kept per set.
        form3->pair1.spin->setValue(30);
        form3->TabControl1->setCurrentIndex(1);
        QCOMPARE(form3->pair1.position(), 50);
        form3->TabControl1->setCurrentIndex(0);
        QCOMPARE(form3->pair1.position(), 30);

        // The brightness mode sets the amount's range.
        form3->RadioGroup1[0]->click();
        QCOMPARE(form3->pair9.track->maximum(), 1000);
        QCOMPARE(form3->pair9.spin->value(), 200);
    }
};

QTEST_MAIN(MainWindowTest)
#include "ui_main_window.moc"
