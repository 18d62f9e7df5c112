// Talvex_3D's main window driven offscreen: start-up, zoom, gestures, layers, clipboard,
// undo and closing.
#include "about_box.h"
#include "main_model.h"
#include "main_window.h"
#include "window_test_support.h"
#include "named_pixels.h"
#include "picture_view.h"
#include "video_window.h"
#include "vintorel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cstring>
#include <functional>
#include <memory>

#include <csignal>
#include <sys/types.h>

using namespace talvex;
using talvex::fixture::fillNamedPixels;

using Edit = std::function<void(MAIN &)>;
Q_DECLARE_METATYPE(Edit)

namespace {

// Wraps the layer's bytes at the model's row stride as a BGR image, three bytes per pixel in blue,
// green, red order. The copy() detaches the result from the model's buffer, so later edits to the
// model cannot change an image a test has kept for comparison.
QImage layerImage(const MAIN &m, int layer)
{
    return QImage(m.Layer(layer), m.PanoWidth, m.PanoHeight, m.RowBytes(), QImage::Format_BGR888).copy();
}

// One wheel event as the system delivers it to a widget.
void turnWheel(QWidget *widget, QPoint pos, QPoint angleDelta, Qt::KeyboardModifiers modifiers)
{
    // The pixel delta is left empty and inverted is false, so only angleDelta carries the turn;
    // one notch is 120 on either axis.
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), angleDelta, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    // sendEvent delivers synchronously, so the window has handled the turn by the time the test
    // reads its state.
    QApplication::sendEvent(widget, &event);
}

// Collects the tab texts in order, so a whole tab row can be compared with a single QCOMPARE.
QStringList tabCaptions(const QTabBar *tabs)
{
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    return captions;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT
private:
    // Recreated in init and destroyed in cleanup, so each test starts from a freshly built window
    // and model.
    std::unique_ptr<TForm1> form;
    // Collects the texts of message boxes the window raises, so tests can check them without a box
    // blocking the run.
    std::unique_ptr<MessageCatcher> messages;

    // The window with a panorama of named pixels, shown at 100%.
    void showPanorama(int width, int height, int layers)
    {
        // Fills the global model; the model picture, its tab row and the status are refreshed only
        // by the three calls that follow, in this order.
        QVERIFY(fillNamedPixels(*talvex::main, width, height, layers));
        talvex::main->SetCurItem(0);
        form->ShowModelPicture();
        form->RebuildTabs();
    }
    QWidget *viewport() { return form->ScrollBox1->viewport(); }
    QString status(int panel) { return form->StatusPanel[panel]->text(); }

private slots:
    // Runs before every test function. The catcher is created before the window so that boxes
    // raised during construction are already captured.
    void init()
    {
        messages = std::make_unique<MessageCatcher>();
        form = std::make_unique<TForm1>();
        form->resize(900, 600);
        form->show();
        // Keyboard shortcuts reach only the active window, so the test waits until the window is
        // both exposed and active before any key is sent.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    // The form goes first, so the catcher still exists while the window is torn down. Clearing the
    // clipboard keeps one test's picture from being pasted in the next.
    void cleanup()
    {
        form.reset();
        messages.reset();
        // The clipboard is shared across the whole process, so a leftover picture would otherwise
        // change how the next test's paste behaves.
        QGuiApplication::clipboard()->clear();
    }

    void startUpBuildsWindowWithTabAndMenus()
    {
        QVERIFY(talvex::main);
        QCOMPARE(form->windowTitle(), QStringLiteral("Talvex 3D"));
        QCOMPARE(tabCaptions(form->TabControl1), QStringList{"1"});
        QCOMPARE(form->checkedZoom(), QStringLiteral("100%"));
        // With nothing loaded the picture is empty, not 1x1.
        QCOMPARE(form->ScrollBox1->pictureSize(), QSize(0, 0));
        // The program's temporary folder: a real folder of ours, closed to everybody else.
        const QFileInfo temp(TempFolder);
        QVERIFY(!TempFolder.isEmpty());
        QVERIFY(temp.isDir() && !temp.isSymLink());
        // Mask 0x7077 covers the owner, group and other bits of QFile::Permissions and drops the
        // "user" bits, which only mirror whichever class applies to the current user. The owner
        // must have all three bits, and group and others must have none.
        QCOMPARE(temp.permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); // owner, group, others

        // Every item with its caption and shortcut, menu by menu.
        const QList<QPair<QString, QStringList>> expected = {
            {"Файл", {"Новый|Ctrl+N", "Открыть видео|Ctrl+O", "Открыть изображения|Ctrl+I",
                      "Сохранить изображения|Ctrl+S", "Экспортировать в анимированный GIF|Ctrl+G",
                      "Публикация в HTML|Ctrl+P", "Выход|"}},
            {"Редактирование", {"Копировать в буфер обмена|Ctrl+C", "Вставить из буфера обмена|Ctrl+V", "Отмена|Ctrl+Z"}},
            {"Масштаб", {"Увеличить|F2", "Уменьшить|F3", "Вписать по вертикали|F4", "Вписать по горизонтали|F5",
                         "10%|", "25%|", "33%|", "50%|", "75%|", "100%|", "150%|", "200%|", "300%|"}},
            {"Обработка", {"Горизонтальное отражение|Ctrl+H", "Вертикальное отражение|Ctrl+E", "Изменить размер|Ctrl+R"}},
            {"Слои", {"Поменять порядок|", "Удалить текущее|"}},
            {"Экспорт", {"Табличный вид|Ctrl+T"}},
            {"Опции", {"Настройки|"}},
            {"Помощь", {"Справка|F1", "Сетевая справка (обновляется)|Shift+F1", "О программе|Ctrl+F1"}},
        };
        // The menus are compared in bar order. Separators are skipped, and each item is written as
        // caption|shortcut; an item without a shortcut ends in a bare bar.
        const QList<QAction *> menus = form->menuBar()->actions();
        QCOMPARE(menus.size(), expected.size());
        for (int i = 0; i < menus.size(); ++i) {
            QCOMPARE(menus[i]->text(), expected[i].first);
            QStringList items;
            for (QAction *a : menus[i]->menu()->actions())
                if (!a->isSeparator())
                    items << a->text() + "|" + a->shortcut().toString();
            QCOMPARE(items, expected[i].second);
        }
        // The eleven zoom items are one radio group.
        QCOMPARE(form->ZoomGroup->actions().size(), 11);
        QVERIFY(form->ZoomGroup->isExclusive());
    }

    // Each row picks a starting zoom item, sends one key and names the item and status expected
    // afterwards. At 300% zoom-in and at 10% zoom-out the level stays where it is.
    void zoomSteps_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("zoomStatus");
        QTest::newRow("in from 100%") << 1000 << "100%" << int(Qt::Key_F2) << "150%" << "Масштаб: 150%";
        QTest::newRow("out from 100%") << 1000 << "100%" << int(Qt::Key_F3) << "75%" << "Масштаб: 75%";
        QTest::newRow("in from 150%") << 1000 << "150%" << int(Qt::Key_F2) << "200%" << "Масштаб: 200%";
        QTest::newRow("out from 33%") << 1000 << "33%" << int(Qt::Key_F3) << "25%" << "Масштаб: 25%";
        QTest::newRow("in at 300% stays") << 1000 << "300%" << int(Qt::Key_F2) << "300%" << "Масштаб: 300%";
        QTest::newRow("out at 10% stays") << 1000 << "10%" << int(Qt::Key_F3) << "10%" << "Масштаб: 10%";
    }
    void zoomSteps()
    {
        QFETCH(int, width);
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        QFETCH(QString, zoomStatus);
        // The height is fixed at 40, so only the width varies between rows.
        showPanorama(width, 40, 1);
        // Triggering the matching item in the exclusive group checks it and unchecks the others.
        for (QAction *a : form->ZoomGroup->actions())
            if (a->text() == from)
                a->trigger();
        QCOMPARE(form->checkedZoom(), from);
        QTest::keyClick(form.get(), Qt::Key(key));
        QCOMPARE(form->checkedZoom(), to);
        QCOMPARE(status(1), zoomStatus);
        QCOMPARE(status(0), QStringLiteral("Размеры: %1x40").arg(width));
        const QSize display = form->ScrollBox1->displaySize();
        const QMap<QString, int> percent = {{"10%", 10}, {"25%", 25}, {"33%", 33}, {"50%", 50}, {"75%", 75},
                                            {"100%", 100}, {"150%", 150}, {"200%", 200}, {"300%", 300}};
        // 33% is the one level held as one third. A 1000-pixel width therefore shows 333 wide and
        // 13 tall, not 330 by 13.
        if (percent[to] == 33)
            QCOMPARE(display, QSize(width / 3, 40 / 3));
        else
            QCOMPARE(display, QSize(width * percent[to] / 100, 40 * percent[to] / 100));
    }

    // The zoom shown in the status depends on the picture width: at the 100% setting a 100-wide
    // picture reports 101%, while a 101-wide one reports 100%.
    void statusAt100PercentForNarrowPicture()
    {
        showPanorama(100, 10, 1);
        QCOMPARE(status(1), QStringLiteral("Масштаб: 101%"));
        showPanorama(101, 10, 1);
        QCOMPARE(status(1), QStringLiteral("Масштаб: 100%"));
    }

    void fitToWindow()
    {
        // 2000x500 is four times as wide as tall, so the vertical fit gives a width of exactly 4h.
        showPanorama(2000, 500, 1);
        QTest::keyClick(form.get(), Qt::Key_F4);
        QCOMPARE(form->checkedZoom(), QStringLiteral("Вписать по вертикали"));
        // The fitted height is the scroll box height minus 23, and the width follows the picture's
        // 4:1 ratio with integer division. For example, a box 400 high gives h = 377 and a display
        // of 1508x377.
        const int h = form->ScrollBox1->height() - 23;
        QCOMPARE(form->ScrollBox1->displaySize(), QSize(2000 * h / 500, h));
        QTest::keyClick(form.get(), Qt::Key_F5);
        // The horizontal fit uses the box width minus 5. A box 800 wide gives w = 795 and a height
        // of 500*795/2000 = 198.
        const int w = form->ScrollBox1->width() - 5;
        QCOMPARE(form->ScrollBox1->displaySize(), QSize(w, 500 * w / 2000));
    }

    // Nothing shown yet: every zoom command and the fits leave the window as it was.
    void zoomWithNothingShown()
    {
        // Runs every zoom path in one go: the four keys, each group item, a resize that would
        // refit, and a Ctrl wheel turn.
        const auto zoomAll = [&] {
            for (int key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5})
                QTest::keyClick(form.get(), Qt::Key(key));
            for (QAction *a : form->ZoomGroup->actions())
                a->trigger();
            form->resize(700, 500);
            turnWheel(viewport(), QPoint(5, 5), QPoint(0, -120), Qt::ControlModifier);
        };
        zoomAll();
        QCOMPARE(status(0), QString());
        QCOMPARE(status(1), QString());
        // A model that says it has data while the picture is still empty.
        talvex::main->HasData = true;
        zoomAll();
        QCOMPARE(form->ScrollBox1->displaySize(), QSize(0, 0));
        QCOMPARE(status(1), QString());
    }

    // Each row pairs a mouse button and modifier set with the edit the model must match
    // afterwards. The rows with no key and the middle-button row expect no change at all.
    void gestures_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<Edit>("expected"); // applied to a copy of the panorama
        const int L = Qt::LeftButton, R = Qt::RightButton;
        const int alt = Qt::AltModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        // Drags go from column 1010 to 1014 (rows 3 to 7) with the view scrolled to 1000.
        QTest::newRow("left Shift inserts") << L << shift << Edit([](MAIN &m) { m.InsertHoriz(1010, 1014); });
        QTest::newRow("left Ctrl cuts") << L << ctrl << Edit([](MAIN &m) { m.CutHoriz(1010, 1014); });
        QTest::newRow("left Alt smooths") << L << alt << Edit([](MAIN &m) { m.SmoothHoriz(1010, 1014); });
        QTest::newRow("left Alt Ctrl reverses") << L << (alt | ctrl) << Edit([](MAIN &m) { m.Reverse(1010, 1014); });
        // Adding Shift to Alt+Ctrl still reverses, so Shift does not change the gesture once Alt
        // and Ctrl are held.
        QTest::newRow("left Alt Ctrl Shift reverses") << L << (alt | ctrl | shift)
                                                      << Edit([](MAIN &m) { m.Reverse(1010, 1014); });
        QTest::newRow("right Shift inserts rows") << R << shift << Edit([](MAIN &m) { m.InsertVert(3, 7); });
        QTest::newRow("right Ctrl cuts rows") << R << ctrl << Edit([](MAIN &m) { m.CutVert(3, 7); });
        QTest::newRow("right Alt smooths rows") << R << alt << Edit([](MAIN &m) { m.SmoothVert(3, 7); });
        QTest::newRow("left without a key") << L << 0 << Edit([](MAIN &) {});
        QTest::newRow("right without a key") << R << 0 << Edit([](MAIN &) {});
        QTest::newRow("middle Shift") << int(Qt::MiddleButton) << shift << Edit([](MAIN &) {});
    }
    // Every gesture edits all three layers; the scroll position stays where it was.
    void gestures()
    {
        QFETCH(int, button);
        QFETCH(int, modifiers);
        QFETCH(Edit, expected);
        showPanorama(3000, 20, 3);
        // At 100% the viewport x coordinates 10 and 14 then fall on picture columns 1010 and 1014.
        form->ScrollBox1->setScrollX(1000);
        QCOMPARE(form->ScrollBox1->scrollX(), 1000);
        // The reference is filled the same way and then edited directly through the model, so it
        // gives the bytes the gesture must produce.
        MAIN reference;
        QVERIFY(fillNamedPixels(reference, 3000, 20, 3));
        expected(reference);

        const auto b = Qt::MouseButton(button);
        const auto m = Qt::KeyboardModifiers(modifiers);
        QTest::mousePress(viewport(), b, m, QPoint(10, 3));
        QTest::mouseRelease(viewport(), b, m, QPoint(14, 7));

        // The dimensions are compared before the raw bytes, so a size mismatch fails with a
        // readable message rather than a bare memcmp failure.
        QCOMPARE(talvex::main->PanoWidth, reference.PanoWidth);
        QCOMPARE(talvex::main->PanoHeight, reference.PanoHeight);
        QCOMPARE(talvex::main->ViewPoints, 3);
        QVERIFY(std::memcmp(talvex::main->Buffer.data(), reference.Buffer.data(), size_t(reference.Buffer.size())) == 0);
        QCOMPARE(form->ScrollBox1->pictureSize(), QSize(reference.PanoWidth, reference.PanoHeight));
        QCOMPARE(form->ScrollBox1->scrollX(), 1000);
        // The size status is checked only after left and right presses.
        if (button != Qt::MiddleButton)
            QCOMPARE(status(0), QStringLiteral("Размеры: %1x%2").arg(reference.PanoWidth).arg(reference.PanoHeight));
    }

    // At 50% a display column stands for two picture columns, for rows too.
    void gestureAtHalfZoom()
    {
        // N501 is the 50% item, so each display pixel spans two picture pixels.
        showPanorama(400, 100, 2);
        form->N501->trigger();
        // Pressing at display x 30 and releasing at x 20 covers picture columns 60 down to 40. The
        // drag runs right to left, and the expected width 420 matches 20 inserted columns.
        QTest::mousePress(viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 5));
        QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 5));
        QCOMPARE(talvex::main->PanoWidth, 420);
        // 420x100 at 50% displays as 210x50, so the display follows the new width.
        QCOMPARE(form->ScrollBox1->displaySize(), QSize(210, 50));
        // Display rows 10 and 14 map to picture rows 20 and 28. The expected loss of 9 rows
        // matches that inclusive span.
        QTest::mousePress(viewport(), Qt::RightButton, Qt::ControlModifier, QPoint(5, 10));
        QTest::mouseRelease(viewport(), Qt::RightButton, Qt::ControlModifier, QPoint(5, 14));
        QCOMPARE(talvex::main->PanoHeight, 100 - 9);
    }

    // Far right in a picture wider than 32767 pixels, and a drag that ends left of the
    // visible part: the columns are the ones under the mouse.
    void gestureFarRight()
    {
        // A width of 50000 exceeds 32767, so the columns are checked far past any 16-bit
        // coordinate range.
        showPanorama(50000, 4, 1);
        form->ScrollBox1->setScrollX(45000);
        QCOMPARE(form->ScrollBox1->scrollX(), 45000);
        MAIN reference;
        QVERIFY(fillNamedPixels(reference, 50000, 4, 1));
        // The insert spans display x 10 to 14 plus the 45000 scroll. The cut spans x 20 back to
        // -10, that is 45020 down to 44990, and the reference gives the cut low to high.
        reference.InsertHoriz(45010, 45014);
        reference.CutHoriz(44990, 45020);
        QTest::mousePress(viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 1));
        QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(14, 1));
        QTest::mousePress(viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, 1));
        // The release at x -10 lies left of the viewport. The column is still counted from the
        // scroll position rather than clamped to the visible edge.
        QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(-10, 1));
        QCOMPARE(talvex::main->PanoWidth, reference.PanoWidth);
        QVERIFY(std::memcmp(talvex::main->Buffer.data(), reference.Buffer.data(), size_t(reference.Buffer.size())) == 0);
    }

    void pasteSameSizeReplacesCurrentLayerOnly()
    {
        showPanorama(64, 32, 3);
        // Layers 0 and 2 are saved so the test can show that only the current layer changes.
        const QImage layer0 = layerImage(*talvex::main, 0);
        const QImage layer2 = layerImage(*talvex::main, 2);
        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(QColor(10, 20, 30));
        QGuiApplication::clipboard()->setImage(picture);
        // Clicking the second tab makes layer 1 current in the model.
        QTest::mouseClick(form->TabControl1, Qt::LeftButton, {}, form->TabControl1->tabRect(1).center());
        QCOMPARE(talvex::main->CurItem, 1);
        QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);

        QCOMPARE(messages->texts, QStringList{"Изображения вставлено"});
        QCOMPARE(tabCaptions(form->TabControl1), (QStringList{"1", "2", "3"}));
        QCOMPARE(form->TabControl1->currentIndex(), 1);
        QCOMPARE(talvex::main->ViewPoints, 3);
        // The clipboard picture is RGB32 while layers are read back as BGR888, so the picture is
        // converted before the comparison.
        QCOMPARE(layerImage(*talvex::main, 1), picture.convertToFormat(QImage::Format_BGR888));
        QCOMPARE(layerImage(*talvex::main, 0), layer0);
        QCOMPARE(layerImage(*talvex::main, 2), layer2);
        // After a paste the clipboard holds no image; a null mimeData counts as empty too.
        const QMimeData *left = QGuiApplication::clipboard()->mimeData();
        QVERIFY(!left || !left->hasImage());
    }

    void pasteOtherSizeLeavesOneLayer()
    {
        showPanorama(64, 32, 3);
        // The third tab is made current, so the test also checks that a different-size paste
        // resets the current layer to 0.
        QTest::mouseClick(form->TabControl1, Qt::LeftButton, {}, form->TabControl1->tabRect(2).center());
        QImage picture(50, 20, QImage::Format_RGB32);
        picture.fill(QColor(200, 100, 50));
        QGuiApplication::clipboard()->setImage(picture);
        // N23 performs the same paste as Ctrl+V, which pasteSameSizeReplacesCurrentLayerOnly sends
        // by key.
        form->N23->trigger();

        // A 50x20 picture does not match the 64x32 panorama. The three layers collapse into one
        // holding the picture, with HasData set.
        QCOMPARE(tabCaptions(form->TabControl1), QStringList{"1"});
        QCOMPARE(talvex::main->ViewPoints, 1);
        QCOMPARE(talvex::main->CurItem, 0);
        QVERIFY(talvex::main->HasData);
        QCOMPARE(form->ScrollBox1->pictureSize(), QSize(50, 20));
        QCOMPARE(layerImage(*talvex::main, 0), picture.convertToFormat(QImage::Format_BGR888));
        QCOMPARE(status(0), QStringLiteral("Размеры: 50x20"));
        // The reported zoom for a 50-wide picture at the 100% setting is 102%.
        QCOMPARE(status(1), QStringLiteral("Масштаб: 102%"));
    }

    void pasteWithoutPicture()
    {
        showPanorama(64, 32, 2);
        // Plain text is not an image. The paste is refused with a message, the panorama keeps both
        // layers, and the text stays on the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("not a picture"));
        form->N23->trigger();
        QCOMPARE(messages->texts, QStringList{"В буфере обмена нет изображений!"});
        QCOMPARE(talvex::main->ViewPoints, 2);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("not a picture"));

        // A picture on the clipboard that cannot be read: the panorama stays, the clipboard empties.
        auto *broken = new QMimeData;
        // The image MIME type makes hasImage() report true, but the bytes cannot be decoded, so
        // the paste fails while reading the image.
        broken->setData(QStringLiteral("application/x-qt-image"), QByteArray("\x89PNG broken"));
        QGuiApplication::clipboard()->setMimeData(broken);
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasImage());
        form->N23->trigger();
        QCOMPARE(messages->texts.last(), QStringLiteral("Ошибка чтения изображения из буфера обмена!"));
        QCOMPARE(talvex::main->ViewPoints, 2);
        QCOMPARE(talvex::main->PanoWidth, 64);
        const QMimeData *left = QGuiApplication::clipboard()->mimeData();
        // The unreadable image does not stay on the clipboard after the failure.
        QVERIFY(!left || !left->hasImage());
    }

    // Copy puts the whole current layer on the clipboard; pasting it elsewhere gives it back.
    void copyThenPaste()
    {
        showPanorama(70, 30, 2);
        // The copy covers the whole current layer, not the visible part, so the clipboard image
        // must equal layer 0 byte for byte.
        QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
        const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_BGR888);
        QCOMPARE(copied, layerImage(*talvex::main, 0));
        QTest::mouseClick(form->TabControl1, Qt::LeftButton, {}, form->TabControl1->tabRect(1).center());
        form->N23->trigger();
        // The copied picture has the panorama's size, so pasting it into layer 1 replaces that
        // layer alone and layer 1 then equals layer 0.
        QCOMPARE(layerImage(*talvex::main, 1), layerImage(*talvex::main, 0));
    }

    void deleteOnlyLayerActsAsNew()
    {
        showPanorama(64, 32, 1);
        // The belt width and the zoom are first moved away from their defaults, so the checks
        // below show that deletion resets both.
        talvex::main->SetBeltWidth(7);
        form->N3001->trigger();
        // With a single layer, deleting it yields an empty 1x1 model with HasData false, belt
        // width 1 and zoom back at 100%.
        form->N42->trigger();
        QVERIFY(!talvex::main->HasData);
        QCOMPARE(talvex::main->ViewPoints, 1);
        QCOMPARE(talvex::main->PanoWidth, 1);
        QCOMPARE(talvex::main->PanoHeight, 1);
        QCOMPARE(talvex::main->BeltWidth, 1);
        QCOMPARE(form->ScrollBox1->pictureSize(), QSize(1, 1));
        QCOMPARE(form->ScrollBox1->displaySize(), QSize(1, 1));
        QCOMPARE(form->checkedZoom(), QStringLiteral("100%"));
        QCOMPARE(status(0), QString());
        QCOMPARE(status(1), QStringLiteral("Масштаб: 100%"));
        QCOMPARE(tabCaptions(form->TabControl1), QStringList{"1"});
    }

    void deleteLastOfThreeLayers()
    {
        showPanorama(20, 10, 3);
        // The third tab is made current before the delete, so the last of the three layers is the
        // one removed.
        QTest::mouseClick(form->TabControl1, Qt::LeftButton, {}, form->TabControl1->tabRect(2).center());
        const QImage layer1 = layerImage(*talvex::main, 1);
        form->N42->trigger();
        QCOMPARE(tabCaptions(form->TabControl1), (QStringList{"1", "2"}));
        // After the last layer is removed, the current item steps back to layer 1, and that
        // layer's pixels are unchanged.
        QCOMPARE(talvex::main->CurItem, 1);
        QCOMPARE(form->TabControl1->currentIndex(), 1);
        QCOMPARE(layerImage(*talvex::main, 1), layer1);
    }

    void undoRestoresSizesAndTabs()
    {
        showPanorama(300, 20, 3);
        // The whole buffer is saved before any edit so the undo can be compared byte for byte.
        const QByteArray before(reinterpret_cast<const char *>(talvex::main->Buffer.data()), talvex::main->Buffer.size());
        // A cut makes the backup; deleting a layer afterwards makes none.
        QTest::mousePress(viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 3));
        // Viewport x 10 to 109 is an inclusive span of 100 columns, so the width drops from 300 to
        // 200.
        QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(109, 3));
        QCOMPARE(talvex::main->PanoWidth, 200);
        QTest::mouseClick(form->TabControl1, Qt::LeftButton, {}, form->TabControl1->tabRect(2).center());
        // The layer deletion comes after the cut, and the single undo still brings back the buffer
        // from before the cut: all three layers at width 300.
        form->N42->trigger();
        QCOMPARE(form->TabControl1->count(), 2);

        QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(talvex::main->PanoWidth, 300);
        QCOMPARE(talvex::main->ViewPoints, 3);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(talvex::main->Buffer.data()), talvex::main->Buffer.size()), before);
        QCOMPARE(tabCaptions(form->TabControl1), (QStringList{"1", "2", "3"}));
        // The tab row is rebuilt after the undo and follows the model's current item.
        QCOMPARE(form->TabControl1->currentIndex(), talvex::main->CurItem);
        QCOMPARE(form->ScrollBox1->pictureSize(), QSize(300, 20));
        QCOMPARE(status(0), QStringLiteral("Размеры: 300x20"));
    }

    void mirrorsAndLayerOrder()
    {
        // At 5x3 with three layers each pixel still has its own name, so any misplaced byte
        // changes the comparison.
        showPanorama(5, 3, 3);
        MAIN reference;
        QVERIFY(fillNamedPixels(reference, 5, 3, 3));
        // The reference applies the same mirrors and layer reorder in the same order, because
        // these edits do not commute in general.
        QTest::keyClick(form.get(), Qt::Key_H, Qt::ControlModifier);
        reference.MirrorHoriz();
        QTest::keyClick(form.get(), Qt::Key_E, Qt::ControlModifier);
        reference.MirrorVert();
        form->N40->trigger();
        reference.ChangePanoOrder();
        QVERIFY(std::memcmp(talvex::main->Buffer.data(), reference.Buffer.data(), size_t(reference.Buffer.size())) == 0);
        // Without data the mirrors do nothing.
        talvex::main->HasData = false;
        form->N26->trigger();
        QVERIFY(std::memcmp(talvex::main->Buffer.data(), reference.Buffer.data(), size_t(reference.Buffer.size())) == 0);
    }

    // Each row starts on layer 1 with the view scrolled to 500 at 100%. It gives the layer, zoom
    // item and scroll position expected after one wheel notch.
    void wheel_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("layer");
        QTest::addColumn<QString>("zoom");
        QTest::addColumn<int>("scroll");
        QTest::newRow("Alt towards the user: next layer") << QPoint(0, -120) << int(Qt::AltModifier) << 2 << "100%" << 500;
        QTest::newRow("Alt away: previous layer") << QPoint(0, 120) << int(Qt::AltModifier) << 0 << "100%" << 500;
        // A horizontal notch with Alt counts like a turn towards the user and moves to the next
        // layer.
        QTest::newRow("Alt as a horizontal wheel") << QPoint(-120, 0) << int(Qt::AltModifier) << 2 << "100%" << 500;
        // A Ctrl zoom step also resets the horizontal scroll to 0.
        QTest::newRow("Ctrl away: zoom out") << QPoint(0, 120) << int(Qt::ControlModifier) << 1 << "75%" << 0;
        QTest::newRow("Ctrl towards: zoom in") << QPoint(0, -120) << int(Qt::ControlModifier) << 1 << "150%" << 0;
        // A plain notch scrolls by 120 pixels: 500 - 120 = 380 when turned away, and 500 + 120 =
        // 620 when turned towards the user.
        QTest::newRow("plain: scroll left") << QPoint(0, 120) << 0 << 1 << "100%" << 380;
        QTest::newRow("plain: scroll right") << QPoint(0, -120) << 0 << 1 << "100%" << 620;
    }
    void wheel()
    {
        QFETCH(QPoint, delta);
        QFETCH(int, modifiers);
        QFETCH(int, layer);
        QFETCH(QString, zoom);
        QFETCH(int, scroll);
        showPanorama(3000, 20, 3);
        QTest::mouseClick(form->TabControl1, Qt::LeftButton, {}, form->TabControl1->tabRect(1).center());
        form->ScrollBox1->setScrollX(500);
        turnWheel(viewport(), QPoint(20, 5), delta, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(talvex::main->CurItem, layer);
        QCOMPARE(form->TabControl1->currentIndex(), layer);
        QCOMPARE(form->checkedZoom(), zoom);
        QCOMPARE(form->ScrollBox1->scrollX(), scroll);
        // Past the last layer nothing moves.
        if (layer == 2) {
            turnWheel(viewport(), QPoint(20, 5), delta, Qt::KeyboardModifiers(modifiers));
            QCOMPARE(talvex::main->CurItem, 2);
        }
    }

    // The picture shows the current layer's pixels at the display scale.
    void paintsCurrentLayer()
    {
        showPanorama(600, 40, 2);
        QTest::mouseClick(form->TabControl1, Qt::LeftButton, {}, form->TabControl1->tabRect(1).center());
        // N2001 sets the 200% zoom, so each picture pixel covers a 2x2 block on the display.
        form->N2001->trigger();
        const QImage shot = viewport()->grab().toImage();
        // Display (x, y) shows picture (x / 2, y / 2): blue = column, green = row, red = layer.
        for (const QPoint p : {QPoint(0, 0), QPoint(101, 31), QPoint(399, 79)}) {
            // grab() returns device pixels, so logical points are scaled by the device pixel ratio
            // before reading.
            const QColor c = shot.pixelColor(p * shot.devicePixelRatio());
            // Example: display (101, 31) shows picture (50, 15), so blue is 50, green is 15 and
            // red is 1, the current layer.
            QCOMPARE(c.blue(), p.x() / 2);
            QCOMPARE(c.green(), p.y() / 2);
            QCOMPARE(c.red(), 1);
        }
    }

    // During a build the commands that change the buffer are refused; closing stops and
    // joins the build before the model goes away.
    void buildRunning()
    {
        showPanorama(30, 10, 2);
        // A build window whose build runs until it is stopped.
        struct RunningBuild : talvex::BuildWindow
        {
            bool running = true;
            bool modelAliveWhenStopped = false;
            bool Building() const override { return running; }
            void StopBuild() override
            {
                modelAliveWhenStopped = talvex::main != nullptr;
                running = false;
            }
            void CloseVideo() override {}
            bool VideoOpen() const override { return false; }
            bool PreviewBusy() const override { return false; }
            void EndPreview() override {}
            void showInFront() override {}
            void closeIfShown() override {}
            void linkPanoramaWindow(talvex::PanoramaWindow *) override {}
        } build;
        // The window now consults this object to decide whether a build is running.
        form->linkBuildWindow(&build);
        // These are references into the local object, so they show what StopBuild did during
        // close().
        bool &running = build.running;
        const bool &modelAliveWhenStopped = build.modelAliveWhenStopped;
        QImage picture(10, 10, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(picture);
        // Paste, cut gesture, layer deletion and N47 are each tried during the build. The model is
        // checked unchanged afterwards, and four messages are expected in all.
        form->N23->trigger();
        QTest::mousePress(viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(1, 1));
        QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 1));
        form->N42->trigger();
        form->N47->trigger();
        QCOMPARE(talvex::main->PanoWidth, 30);
        QCOMPARE(talvex::main->ViewPoints, 2);
        QVERIFY(talvex::main->HasData);
        QCOMPARE(messages->texts.size(), 4);

        form->close();
        // StopBuild ran while the model still existed, and the model was gone only after close()
        // returned.
        QVERIFY(modelAliveWhenStopped);
        QVERIFY(!running);
        QVERIFY(talvex::main == nullptr);
        // Unlinks the stack object before it is destroyed, since the window outlives this function
        // until cleanup.
        form->linkBuildWindow(nullptr);
    }

    void helpAboutAndTableWithoutData()
    {
        // The online help address is built from ZIRN_SITE. Pointing it at a local port and
        // catching http and file URLs means nothing is opened outside the test.
        qputenv("ZIRN_SITE", "http://127.0.0.1:9");
        UrlCatcher urls;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
        QTest::keyClick(form.get(), Qt::Key_F1);
        QTest::keyClick(form.get(), Qt::Key_F1, Qt::ShiftModifier);
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // F1 opens the .chm beside the program; Shift+F1 opens the site with
        // /products/talvex/help/ appended.
        QCOMPARE(urls.opened, (QList<QUrl>{QUrl::fromLocalFile(CurPath + "/Talvex_3D.chm"),
                                           QUrl("http://127.0.0.1:9/products/talvex/help/")}));

        // The box is answered whenever it comes up, however busy the machine.
        QString modal;
        // keyClick does not return while the modal box runs. A 5 ms timer therefore polls for the
        // box and accepts it, whenever the box comes up.
        QTimer aboutCloser;
        QObject::connect(&aboutCloser, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<TAboutBox *>(QApplication::activeModalWidget())) {
                modal = box->ProductName->text();
                box->accept();
            }
        });
        aboutCloser.start(5);
        QTest::keyClick(form.get(), Qt::Key_F1, Qt::ControlModifier);
        aboutCloser.stop();
        QCOMPARE(modal, QStringLiteral("Talvex 3D"));

        // A shortcut reaches only the active window; the closed box hands the activation back
        // through the event loop.
        form->activateWindow();
        // QTRY_COMPARE spins the event loop until activation returns to the main window, so the
        // next shortcut reaches it.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(form.get()));
        QTest::keyClick(form.get(), Qt::Key_T, Qt::ControlModifier);
        // Ctrl+T with no data reports a message rather than exporting.
        QCOMPARE(messages->texts, QStringList{"Нет данных"});
    }

    // The preview decoder starts with the window and ends when it closes.
    void previewDecoderLivesWithWindow()
    {
        // The decoder executable is looked up in ZIRN_BIN_DIR, and the test is skipped when it has
        // not been built.
        const QString exe = qEnvironmentVariable("ZIRN_BIN_DIR") + QStringLiteral("/Vintorel");
        if (!QFileInfo(exe).isExecutable())
            QSKIP("the decoder is not built");
        form.reset();
        // A window constructed with the decoder path starts the decoder process.
        form = std::make_unique<TForm1>(nullptr, exe);
        form->show();
        // QTRY_VERIFY polls, because the decoder process may not be running yet when show()
        // returns.
        QTRY_VERIFY(FR && FR->DecoderAlive());
        const pid_t pid = FR->DecoderPid();
        QVERIFY(pid > 0);
        QVERIFY(!form->previewClient()->Opened);
        form->close();
        QVERIFY(FR == nullptr);
        // Signal 0 only checks that the process exists. A failed check shows the decoder ended
        // with the window.
        QVERIFY(::kill(pid, 0) != 0);
    }

    // "Количество" changed after a paste chooses the view points of the next build: every
    // command and gesture then edits the one pasted layer, inside the buffer.
    void viewPointsChosenAfterAPaste()
    {
        // The video window is parented to the main window.
        TForm2 video(form.get());
        QImage picture(64, 8, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QGuiApplication::clipboard()->setImage(picture);
        form->N23->trigger();
        QCOMPARE(messages->texts, QStringList{"Изображения вставлено"});
        // Combo index 2 gives three build view points, while the pasted panorama keeps one layer.
        video.ComboBox2->setCurrentIndex(2);
        QCOMPARE(talvex::main->BuildViewPoints, 3);
        form->N26->trigger(); // mirrors
        form->N27->trigger();
        form->N40->trigger(); // layer order
        const struct
        {
            Qt::MouseButton button;
            Qt::KeyboardModifiers modifiers;
        } gestures[] = {{Qt::LeftButton, Qt::AltModifier},     {Qt::RightButton, Qt::AltModifier},
                        {Qt::LeftButton, Qt::AltModifier | Qt::ControlModifier},
                        {Qt::LeftButton, Qt::ShiftModifier},   {Qt::RightButton, Qt::ShiftModifier},
                        {Qt::LeftButton, Qt::ControlModifier}, {Qt::RightButton, Qt::ControlModifier}};
        // Each gesture drags from (1, 1) to (6, 5) across the 64x8 layer. After every gesture the
        // model must stay consistent and still hold exactly one layer.
        for (const auto &g : gestures) {
            QTest::mousePress(viewport(), g.button, g.modifiers, QPoint(1, 1));
            QTest::mouseRelease(viewport(), g.button, g.modifiers, QPoint(6, 5));
            QVERIFY(talvex::main->Consistent());
            QCOMPARE(talvex::main->ViewPoints, 1);
        }
        // Undo and then deletion of the single layer must also keep the model consistent with one
        // layer and one tab.
        form->N21->trigger(); // undo
        form->N42->trigger(); // delete the only layer: a new panorama
        QVERIFY(talvex::main->Consistent());
        QCOMPARE(talvex::main->ViewPoints, 1);
        QCOMPARE(form->TabControl1->count(), 1);
    }

    // A video window that goes first unlinks itself: the commands and the close of the main
    // window then run without one.
    void videoWindowGoneFirst()
    {
        {
            // Constructing the video window with the main window as parent links it as the build
            // window. Leaving the block destroys it, and the link is cleared.
            TForm2 video(form.get());
            QCOMPARE(form->buildWindow(), static_cast<talvex::BuildWindow *>(&video));
        }
        QVERIFY(!form->buildWindow());
        showPanorama(10, 10, 2);
        // With no build window linked, N47 runs without a message and leaves one layer of the two.
        form->N47->trigger();
        QCOMPARE(talvex::main->ViewPoints, 1);
        QVERIFY(messages->texts.isEmpty());
        form->close();
        QVERIFY(talvex::main == nullptr);
    }

    // Without a decoder beside the program the window still comes up and closes.
    void startsWithoutDecoder()
    {
        // The default-constructed window still has a preview client, though its decoder is not
        // running.
        QVERIFY(form->previewClient());
        QVERIFY(!form->previewClient()->DecoderAlive());
        showPanorama(10, 10, 1);
        QCOMPARE(form->ScrollBox1->displaySize(), QSize(10, 10));
        form->close();
        QVERIFY(FR == nullptr);
    }
};

// QTEST_MAIN builds the QApplication and runs every private slot, with init and cleanup around
// each test.
QTEST_MAIN(MainWindowTest)
#include "ui_main_window.moc"
