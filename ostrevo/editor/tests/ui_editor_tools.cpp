// The editor's tools driven by the mouse on the main window, and the pixel editor.
#include "dialog_answers.h"
#include "editor_fixtures.h"
#include "form11.h"
#include "form6.h"
#include "picture_view.h"
#include "strip_document.h"
#include "window_test_support.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace ostrevo_editor;
using namespace editor_fixtures;
using strip_pictures::columnsOf;
using strip_pictures::pixel;

class EditorToolsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    std::unique_ptr<TForm6> window(const Layers &layers)
    {
        writeTriple(dir.filePath(QStringLiteral("t")), QStringLiteral(".png"), layers);
        const QString ini = dir.filePath(QStringLiteral("Ostrevo.ini"));
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write(("[COMMON]\nTEMP_DIR=" + dir.path() + "\n").toUtf8());
        f.close();
        auto w = std::make_unique<TForm6>(ini);
        w->resize(1000, 700);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("window not shown");
        w->N32Click(dir.filePath(QStringLiteral("t.png")));
        w->N1001->trigger(); // 100%: display pixels are picture pixels
        return w;
    }

    static void drag(QWidget *view, QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mousePress(view, Qt::LeftButton, keys, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(view, from + (to - from) * i / 4);
        QTest::mouseRelease(view, Qt::LeftButton, keys, to);
    }
    static QString lastCommand(TForm6 &w) { return w.document().history().undoList().last().section(QLatin1Char('\t'), 0, 0); }

private slots:
    void toolsByMouseWithUndo()
    {
        auto w = window(tripleLayers(300, 200));
        QWidget *view = w->ScrollBox1->viewport();

        // Pages and buttons choose each other.
        w->PageControl1->setCurrentIndex(2);
        QCOMPARE(w->REGIM, QStringLiteral("del_column"));
        QVERIFY(w->ToolButtons[2]->isChecked());
        QVERIFY(!w->ToolButtons[0]->isChecked());
        drag(view, QPoint(100, 50), QPoint(60, 50)); // leftwards: columns 60 .. 99
        QCOMPARE(w->document().size(), QSize(260, 200));
        QCOMPARE(columnsOf(w->document().layers().background)[60], 100);
        QCOMPARE(lastCommand(*w), QStringLiteral("del_column"));

        w->ToolButtons[1]->click();
        QCOMPARE(w->PageControl1->currentIndex(), 1);
        QVERIFY(!w->ToolButtons[2]->isChecked());
        drag(view, QPoint(10, 20), QPoint(30, 20)); // 20 copies of column 10 after it
        QCOMPARE(w->document().size(), QSize(280, 200));
        QCOMPARE(columnsOf(w->document().layers().source)[30], 10);
        QCOMPARE(columnsOf(w->document().layers().source)[31], 11);

        // Undo both, redo one.
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w->document().size(), QSize(260, 200));
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w->document().size(), QSize(300, 200));
        QTest::keyClick(w.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(w->document().size(), QSize(260, 200));

        // A horizontal fill of rows 10 .. 19 from the background (red 30).
        w->ToolButtons[6]->click();
        drag(view, QPoint(5, 10), QPoint(5, 20));
        const QImage &result = w->document().layers().result;
        QCOMPARE(int(pixel(result, 100, 9)[2]), 10);
        QCOMPARE(int(pixel(result, 100, 10)[2]), 30);
        QCOMPARE(int(pixel(result, 100, 19)[2]), 30);
        QCOMPARE(int(pixel(result, 100, 20)[2]), 10);

        // A click without a drag still records the tool.
        const qsizetype entries = w->document().history().undoList().size();
        w->ToolButtons[7]->click();
        drag(view, QPoint(40, 40), QPoint(40, 40));
        QCOMPARE(w->document().history().undoList().size(), entries + 1);
        QCOMPARE(lastCommand(*w), QStringLiteral("gradient"));

        // Acceleration: dragged right 100 pixels above a start line at 150 with "Ускорение" 5
        // gives the passed columns weight 5 * 100 div 150 + 1 = 4.
        w->PageControl1->setCurrentIndex(8);
        w->Edit3->setText(QStringLiteral("x"));
        w->Edit3Exit();
        QCOMPARE(w->ACCELERATION, 5);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(0, 150));
        QTest::mouseMove(view, QPoint(0, 50));
        QTest::mouseMove(view, QPoint(99, 50));
        // While the button is held a white bar 3 pixels wide stands at the mouse, from top to
        // bottom of the picture, and nothing is drawn beside it.
        {
            const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int y : {0, 50, 199})
                for (int x = 97; x <= 101; ++x) {
                    const bool inBar = x >= 98 && x <= 100;
                    const bool white = shown.pixel(x, y) == qRgb(255, 255, 255);
                    QVERIFY2(white == inBar, qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
                }
        }
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(99, 50));
        QCOMPARE(w->document().size(), QSize(260 + 3 * 100, 200));
        QCOMPARE(lastCommand(*w), QStringLiteral("acceleration"));

        // Deleting every row is refused with a message and changes nothing.
        MessageCatcher messages;
        w->ToolButtons[5]->click();
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 0));
        QTest::mouseMove(view, QPoint(5, 199));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 250));
        QCOMPARE(messages.texts.size(), 1);
        QCOMPARE(w->document().size(), QSize(560, 200));
        QCOMPARE(lastCommand(*w), QStringLiteral("acceleration"));
    }

    // A stroke begun with the radius still being typed uses that radius. While the button is
    // held Qt sends no leave event: a stroke that leaves the picture ends there as a release
    // ends it, and coming back with the button still held paints nothing.
    void strokeLeavingThePictureWithTheRadiusStillTyped()
    {
        auto w = window(tripleLayers(300, 200));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QWidget *view = w->ScrollBox1->viewport();
        QVERIFY(view->width() > 450);
        w->Edit1->setFocus();
        w->Edit1->selectAll();
        QTest::keyClicks(w->Edit1, QStringLiteral("3"));
        const qsizetype entries = w->document().history().undoList().size();

        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QCOMPARE(w->RADIUS, 3);
        QTest::mouseMove(view, QPoint(120, 100));
        QTest::mouseMove(view, QPoint(400, 100)); // beside the picture, inside the view
        QCOMPARE(w->ERASER_MODE, -1);
        QCOMPARE(w->document().history().undoList().size(), entries + 1);
        QCOMPARE(lastCommand(*w), QStringLiteral("eraser"));
        QTest::mouseMove(view, QPoint(200, 100)); // back on the picture, held
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
        QCOMPARE(w->document().history().undoList().size(), entries + 1);
        const QImage &result = w->document().layers().result;
        QVERIFY(int(pixel(result, 120, 100)[2]) != 10);
        QCOMPARE(int(pixel(result, 200, 100)[2]), 10);
        QCOMPARE(int(pixel(result, 140, 100)[2]), 10);
    }

    void verticalFillStartsAtTheFirstColumnInSight()
    {
        auto w = window(tripleLayers(3000, 100));
        w->ScrollBox1->setScrollX(1000);
        w->PageControl1->setCurrentIndex(3);
        QWidget *view = w->ScrollBox1->viewport();
        // Dragged from display column 1100 to 900, left of the view's edge: columns 1000 .. 1099.
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
        QTest::mouseMove(view, QPoint(-100, 50));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(-100, 50));
        const QImage &result = w->document().layers().result;
        for (int x : {999, 1000, 1099, 1100})
            QCOMPARE(int(pixel(result, x, 70)[2]), x >= 1000 && x < 1100 ? 30 : 10);
        QCOMPARE(lastCommand(*w), QStringLiteral("v_back_fill"));
    }

    void pixelEditorPaintsRevertsAndSaves()
    {
        const Layers layers = tripleLayers(300, 200);
        auto w = window(layers);
        QWidget *view = w->ScrollBox1->viewport();
        // A right click with the eraser opens the pixel editor around the cursor, no stroke.
        QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(150, 100));
        QCOMPARE(w->ERASER_MODE, -1);
        QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, QPoint(150, 100));
        TForm11 *editor = w->pixelEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->windowTitle(), QStringLiteral("Попиксельное редактирование"));
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        const PixelWindow win = editor->window();
        QCOMPARE(win.a, editor->Panel1->width() / 5);
        QCOMPARE(win.x0, 150 - win.a / 2);
        QCOMPARE(editor->Image1->size(), QSize(win.a * 5, win.b * 5));

        // Shift paints the background into the cells the cursor passes.
        QTest::mousePress(editor->Image1, Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 12));
        QTest::mouseMove(editor->Image1, QPoint(13, 12));
        QTest::mouseMove(editor->Image1, QPoint(17, 12));
        QTest::mouseRelease(editor->Image1, Qt::LeftButton, Qt::ShiftModifier, QPoint(17, 12));
        const QImage &result = w->document().layers().result;
        QCOMPARE(int(pixel(result, win.x0 + 2, win.y0 + 2)[2]), 30);
        QCOMPARE(int(pixel(result, win.x0 + 3, win.y0 + 2)[2]), 30);
        QCOMPARE(int(pixel(editor->view(), 3, 2)[2]), 30);
        QCOMPARE(editor->StatusPanel[0]->text(), QStringLiteral("(%1,%2)").arg(win.x0 + 3).arg(win.y0 + 2));

        // "Отмена" brings back the layers it opened on and leaves the history alone.
        editor->BitBtn2->click();
        QVERIFY(!editor->isVisible());
        QVERIFY(sameLayers(w->document().layers(), layers));
        QCOMPARE(w->document().history().undoList().size(), 1);

        // After a mirror (no history entry), "Отмена" without painting keeps the mirror.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_M, Qt::ControlModifier);
        const Layers mirrored = w->document().layers();
        QVERIFY(!sameLayers(mirrored, layers));
        QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(150, 100));
        QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, QPoint(150, 100));
        QVERIFY(editor->isVisible());
        editor->BitBtn2->click();
        QVERIFY(sameLayers(w->document().layers(), mirrored));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        const int beeps = w->beepCount();
        QTest::keyClick(w.get(), Qt::Key_Y, Qt::ControlModifier); // nothing to redo, as before
        QCOMPARE(w->beepCount(), beeps + 1);
        QVERIFY(sameLayers(w->document().layers(), mirrored));
        QTest::keyClick(w.get(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(sameLayers(w->document().layers(), layers));

        // Painted again, "Сохранить" records the edits.
        QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(150, 100));
        QTest::mousePress(editor->Image1, Qt::LeftButton, Qt::ControlModifier, QPoint(12, 12));
        QTest::mouseMove(editor->Image1, QPoint(13, 13));
        QTest::mouseRelease(editor->Image1, Qt::LeftButton, Qt::ControlModifier, QPoint(13, 13));
        editor->BitBtn1->click();
        QCOMPARE(w->document().history().undoList().size(), 2);
        QCOMPARE(lastCommand(*w), QStringLiteral("eraser"));
    }

    // Saving in the main window while the pixel editor is open writes the paints to the files,
    // and "Отмена" still brings back the layers the pixel editor began on.
    void pixelEditorCancelAfterTheMainWindowSaved()
    {
        const Layers layers = tripleLayers(300, 200);
        auto w = window(layers);
        QWidget *view = w->ScrollBox1->viewport();
        for (const bool saveAs : {false, true}) {
            QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(150, 100));
            QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, QPoint(150, 100));
            TForm11 *editor = w->pixelEditor();
            QVERIFY(editor && editor->isVisible());
            QTest::mousePress(editor->Image1, Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 12));
            QTest::mouseMove(editor->Image1, QPoint(13, 12));
            QTest::mouseMove(editor->Image1, QPoint(27, 17));
            QTest::mouseRelease(editor->Image1, Qt::LeftButton, Qt::ShiftModifier, QPoint(27, 17));
            const QImage painted = w->document().layers().result.copy();
            QVERIFY(!samePixels(painted, layers.result));

            const QString name = dir.filePath(saveAs ? QStringLiteral("as.png") : QStringLiteral("t.png"));
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
            if (saveAs) {
                answerNextDialog<QFileDialog>([&](QFileDialog *d) {
                    d->selectFile(name);
                    return true;
                });
                w->N7->trigger();
            } else {
                QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
            }
            const OpenedTriple saved = loadTriple(name);
            QVERIFY(saved.ok);
            QVERIFY(samePixels(saved.layers.result, painted));

            editor->BitBtn2->click();
            QVERIFY(!editor->isVisible());
            QVERIFY(sameLayers(w->document().layers(), layers));
            QCOMPARE(w->document().history().undoList().size(), 1);
            QVERIFY(samePixels(loadTriple(name).layers.result, painted)); // the file stays as saved
        }
    }
};

QTEST_MAIN(EditorToolsTest)
#include "ui_editor_tools.moc"
