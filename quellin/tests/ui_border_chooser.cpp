/*
 * Tests the border chooser TForm2 against a GridModel. The border pictures are loaded once from
 * the borders folder under ZIRN_BIN_DIR. The grid is then driven by mouse and arrow keys, along
 * with the "Don't use border" box and the colour swatch, and each edit is checked in
 * model.data.settings. The chooser writes to the model directly and emits changed, but renders
 * nothing itself, and after the model is reset it shows the new values only once refresh is
 * called. A second test grabs the grid with and without border pictures to see that the cells draw
 * them.
 */
#include "border_chooser.h"
#include "dialog_answers.h"

#include "colour_swatch.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <memory>

using namespace quellin;

class BorderChooserTest : public QObject
{
    Q_OBJECT

private:
    // Loaded once and shared by every test; each chooser holds only the raw pointer, so the array
    // must outlive them.
    std::unique_ptr<std::array<Border, kBorderCount>> borders;

private slots:
    void initTestCase()
    {
        borders = std::make_unique<std::array<Border, kBorderCount>>(
            loadBorders(QString::fromLocal8Bit(std::getenv("ZIRN_BIN_DIR")) + QStringLiteral("/borders")));
    }

    void selectingABorderAndTheBackground()
    {
        GridModel model;
        model.data.settings.border = 6;
        // The background is stored with red in the low byte, so 0x0000FF shows on the swatch as
        // QColor(255, 0, 0).
        model.data.settings.background = 0x0000FF;
        TForm2 chooser(model, borders.get());
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QSignalSpy changed(&chooser, &TForm2::changed);
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Borders"));
        auto *grid = chooser.findChild<BorderGrid *>();
        QCOMPARE(grid->selected(), 6);
        QCOMPARE(chooser.findChild<ColourSwatch *>()->colour(), QColor(255, 0, 0));

        // Column 3 of row 1 is border 8; the arrow keys move from there.
        const QPoint cell3x1(1 + 3 * 134 + 60, 1 + 201 + 100);
        // Row 1, column 3 gives border 8, so a row holds five borders; Key_Up then moves back five
        // to border 3.
        QTest::mouseClick(grid, Qt::LeftButton, {}, cell3x1);
        QCOMPARE(model.data.settings.border, 8);
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(model.data.settings.border, 3);
        QTest::keyClick(grid, Qt::Key_Right);
        // From 3 the first Right reaches 4, the row's last column, and the second Right leaves it
        // there.
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(model.data.settings.border, 4);

        auto *none = chooser.findChild<QCheckBox *>();
        QCOMPARE(none->text(), QStringLiteral("Don't use border"));
        QTest::mouseClick(none, Qt::LeftButton);
        QVERIFY(model.data.settings.noBorder);

        QColor preset;
        // The dialog's answer is set up before the swatch click that opens it; the callback
        // records the colour the dialog starts with and picks a new one.
        answerNextDialog<QColorDialog>([&preset](QColorDialog *d) {
            preset = d->currentColor();
            d->setCurrentColor(QColor(0, 128, 255));
            return true;
        });
        QTest::mouseClick(chooser.findChild<ColourSwatch *>(), Qt::LeftButton);
        QCOMPARE(preset, QColor(255, 0, 0)); // preset with the swatch
        // QColor(0, 128, 255) is stored low byte red, then green, then blue in the high byte,
        // giving 0xFF8000.
        QCOMPARE(model.data.settings.background, 0xFF8000u);
        // Counts the changed signals from all the edits above.
        QCOMPARE(changed.count(), 5);
        QVERIFY(!model.hasPendingRender()); // the chooser renders nothing by itself

        // "New" in the main window: the chooser shows the model again.
        model.New();
        // Without refresh the chooser would still show border 4, the checked box and the old
        // colour after New.
        chooser.refresh();
        QCOMPARE(grid->selected(), 0);
        QVERIFY(!none->isChecked());
        QCOMPARE(chooser.findChild<ColourSwatch *>()->colour(), QColor(Qt::white));
    }

    void cellsShowTheirBorders()
    {
        GridModel model;
        TForm2 chooser(model, borders.get());
        // With no border pictures the grid draws blank cells, the baseline that shot must differ
        // from.
        TForm2 empty(model, nullptr);
        const QImage shot = chooser.findChild<BorderGrid *>()->grab().toImage();
        const QImage blank = empty.findChild<BorderGrid *>()->grab().toImage();
        // The top-left corner of cell 9 (column 4, row 1) shows border 10's frame colour.
        const QPoint corner(1 + 4 * 134 + 10, 1 + 201 + 10);
        // Border pictures are indexed from 0, so index 9 is border 10.
        const QColor expected = (*borders)[9].picture.pixelColor(15, 15);
        const QColor seen = shot.pixelColor(corner);
        // Only red and green are compared, each within 40, since the drawn cell is scaled from the
        // picture.
        QVERIFY2(std::abs(seen.red() - expected.red()) < 40 && std::abs(seen.green() - expected.green()) < 40,
                 qPrintable(seen.name() + " vs " + expected.name()));
        QVERIFY(shot != blank);
    }
};

QTEST_MAIN(BorderChooserTest)
#include "ui_border_chooser.moc"
