// The preview driven with the mouse and the keys over a 3 x 3 grid of generated pictures: cell
// selection around the picture's centre, hint bubbles in their styles and chances, the keys
// and the main window's fields, the help balloon's cycle.
#include "cell_render.h"
#include "grid_view.h"
#include "main_window.h"
#include "preview_geometry.h"
#include "preview_window.h"
#include "picture_files.h"
#include "rescale_images.h"
#include "sound_test_environment.h"
#include "window_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

using namespace quellin;

class PreviewTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TForm1> w;
    TForm3 *p = nullptr;

    QWidget *surface() const { return p->centralWidget(); }
    QString panel(int k) const { return p->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(k))->text(); }
    QString field(const char *name) const { return w->findChild<QLineEdit *>(QLatin1String(name))->text(); }

    void select(int column, int row)
    {
        w->grid()->setCurrent(column, row);
        w->DrawGrid1Click(column, row);
    }

    // Moves the mouse to the offset (dx, dy) from the picture's centre.
    void moveTo(int dx, int dy)
    {
        QTest::mouseMove(surface(), p->pictureRect().center() + QPoint(1, 1) + QPoint(dx, dy));
    }

private slots:
    void initTestCase()
    {
        qputenv("PULSE_SERVER", "unix:/nonexistent/quellin-test");
        soundTestEnvironment();
    }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        const QString borders = QString::fromLocal8Bit(std::getenv("ZIRN_BIN_DIR")) + QStringLiteral("/borders");
        w = std::make_unique<TForm1>(MainWindowPlaces{dir->filePath(QStringLiteral("Quellin.ini")), borders});
        w->startUp();
        w->English1Click();
        GridSettings &s = w->model().data.settings;
        s.noBorder = true;
        s.width = s.height = 100;
        for (int i = 0; i < 9; ++i) {
            QImage img(40, 40, QImage::Format_BGR888);
            img.fill(QColor::fromHsv(i * 40, 255, 255));
            const QString name = dir->filePath(QStringLiteral("p%1.png").arg(i));
            QVERIFY(save_bitmap(img, name, false, 90));
            w->model().data.cells[cellIndex(i / 3, i % 3)].picName = name;
        }
        w->Redrawtable1Click();
        QTRY_VERIFY_WITH_TIMEOUT(!w->worker()->busy(), 10000);
        p = w->previewWindow();
        p->setRandom([] { return quint32(50); }); // a chance of 50 % fails, 51 % comes up
        p->resize(900, 700);
        w->Button7Click();
        QVERIFY(QTest::qWaitForWindowExposed(p));
    }

    void cleanup()
    {
        w.reset();
        dir.reset();
    }

    void theFaceFollowsTheMouseAroundThePictureCentre()
    {
        // The window's middle, and the cell shown last (0, 0) at start.
        QCOMPARE(p->pictureRect().center(), surface()->rect().center());
        const struct {
            int dx, dy, column, row;
        } moves[] = {{0, 0, 1, 1}, {99, 0, 1, 1}, {100, 0, 2, 1}, {400, 0, 2, 1}, {-101, 300, 0, 2}, {-400, -300, 0, 0}};
        for (const auto &m : moves) {
            moveTo(m.dx, m.dy);
            QCOMPARE(p->current(), cellIndex(m.row, m.column));
            QCOMPARE(panel(0), QStringLiteral("Mouse coords: (%1,%2)").arg(m.dx).arg(m.dy));
            QCOMPARE(panel(1), QStringLiteral("Table coords: (%1,%2)").arg(m.column).arg(m.row));
            QCOMPARE(p->picture(), w->model().face(p->current()));
        }
        // A cell without a picture empties the preview and hides the hint of the cell left;
        // the cell entered next shows, also the one shown before the empty cell.
        Cell &corner = w->model().data.cells[cellIndex(0, 0)];
        corner.hintText = QStringLiteral("Hi");
        moveTo(-400, 300);
        moveTo(-400, -300);
        QVERIFY(p->hintBubble()->isVisible());
        w->model().data.cells[cellIndex(1, 1)].picName.clear();
        moveTo(0, 0);
        QVERIFY(p->picture().isNull());
        QCOMPARE(panel(1), QStringLiteral("Table coords: (1,1)"));
        QVERIFY(!p->hintBubble()->isVisible());
        moveTo(-400, -300);
        QCOMPARE(p->current(), cellIndex(0, 0));
        QCOMPARE(p->picture(), w->model().face(cellIndex(0, 0)));
        QVERIFY(!p->picture().isNull());
        moveTo(0, 0);
        moveTo(400, 300);
        QCOMPARE(p->picture(), w->model().face(cellIndex(2, 2)));
    }

    void aShiftIsNotUndoneByARenderUnderWay()
    {
        // The preview shows cell (0, 0); a render of every cell begins, and an arrow key
        // shifts the cell before that render's result for it comes back.
        QCOMPARE(p->current(), 0);
        const QImage unshifted = w->model().face(0);
        w->Redrawtable1Click();
        QVERIFY(w->worker()->busy());
        QTest::keyClick(surface(), Qt::Key_Left);
        QCOMPARE(w->model().data.cells[0].shiftHoriz, 1);
        RenderSettings settings = w->model().data.settings.renderSettings();
        const QImage shifted = renderCellFile(w->model().data.cells[0].picName, settings, 1, 0);
        QVERIFY(shifted != unshifted);
        QCOMPARE(w->model().face(0), shifted);
        QTRY_VERIFY_WITH_TIMEOUT(!w->worker()->busy(), 10000);
        QCOMPARE(w->model().face(0), shifted);
        QCOMPARE(p->picture(), shifted);
    }

    void hintsShowInTheirStyleWithTheirChance()
    {
        Cell &c = w->model().data.cells[cellIndex(1, 2)];
        c.hintText = QStringLiteral("Hello\\nworld");
        c.hintStyle = 3;
        c.hintLeft = 20;
        c.hintTop = -10;
        c.hintWidth = 120;
        c.hintHeight = 50;
        c.hintProbability = 51;
        HintStyleRecord &style = w->model().data.styles[3];
        style.background = 0x00FFFF; // yellow
        style.colour = 0xFF0000;     // blue
        style.bold = true;
        style.align = QStringLiteral("Right");
        moveTo(150, 0);
        QLabel *bubble = p->hintBubble();
        QVERIFY(bubble->isVisible());
        QCOMPARE(bubble->geometry(), previewHintRect(p->pictureRect(), c));
        QCOMPARE(bubble->text(), QStringLiteral("Hello\nworld"));
        QCOMPARE(bubble->palette().color(QPalette::Window), QColor(255, 255, 0));
        QCOMPARE(bubble->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(bubble->font().bold());
        QVERIFY(bubble->alignment() & Qt::AlignRight);
        // Leaving for a cell without a hint hides it; coming back with a 50 % chance does not show it.
        moveTo(0, 0);
        QVERIFY(!bubble->isVisible());
        c.hintProbability = 50;
        moveTo(150, 0);
        QVERIFY(!bubble->isVisible());
    }

    void keysChangeTheCellAndTheSelectedCellsFields()
    {
        moveTo(0, 0); // the preview's cell (1, 1)
        select(1, 1);
        Cell &c = w->model().data.cells[cellIndex(1, 1)];
        c.hintWidth = 51;
        QTest::keyClick(surface(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(c.hintLeft, -1);
        QCOMPARE(field("Edit7"), QStringLiteral("-1"));
        QTest::keyClick(surface(), Qt::Key_Left, Qt::ControlModifier);
        QTest::keyClick(surface(), Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(c.hintWidth, 50);
        QCOMPARE(field("Edit9"), QStringLiteral("50"));
        c.shiftVert = -999;
        const QImage before = p->picture();
        QTest::keyClick(surface(), Qt::Key_Down);
        QTest::keyClick(surface(), Qt::Key_Down);
        QCOMPARE(c.shiftVert, -1000);
        QCOMPARE(field("Edit16"), QStringLiteral("-1000"));
        QVERIFY(p->picture() != before); // shifted far: the background shows
        QCOMPARE(w->model().face(cellIndex(1, 1)), p->picture());

        // Another cell selected in the grid: the preview's cell changes, the fields do not.
        select(0, 0);
        const QString shown = field("Edit8");
        QTest::keyClick(surface(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(c.hintTop, 1);
        QCOMPARE(field("Edit8"), shown);
    }

    void helpBalloonCyclesThroughThreeTexts()
    {
        QStringList seen;
        for (int k = 0; k < 5; ++k) {
            QTest::mouseClick(surface(), Qt::LeftButton, {}, p->pictureRect().center());
            seen << p->balloonText();
        }
        QCOMPARE(seen, QStringList({"Use cursor keys for shift image", "Use Shift + cursor keys for move current hint",
                                    "Use Ctrl + cursor keys for change size of current hint", "",
                                    "Use cursor keys for shift image"}));
    }
};

QTEST_MAIN(PreviewTest)
#include "ui_preview_window.moc"
