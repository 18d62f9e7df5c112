/*
 * Drives the hint-style editor TForm4 over a HintStyle collection that it edits in place. The
 * tests check that it opens at a given style and shows that style's colours, checkboxes and sample
 * text. They check that combo box, checkbox, colour swatch and font dialog edits land directly in
 * the style and raise styleChanged with the style number. They also check that merely showing a
 * style writes nothing back. Modal colour and font dialogs are answered in advance through
 * answerNextDialog.
 */
#include "dialog_answers.h"
#include "style_editor.h"

#include "colour_ref.h"
#include "colour_swatch.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

using namespace quellin;

class StyleEditorTest : public QObject
{
    Q_OBJECT

private:
    // With no name, returns the first child of type T; with a name, returns the first whose
    // visible text() equals it, or null. T must therefore have text(), as QCheckBox and
    // QPushButton do.
    template <typename T>
    T *child(TForm4 &editor, const char *name = nullptr)
    {
        const QList<T *> all = editor.findChildren<T *>();
        if (!name)
            return all.value(0);
        for (T *w : all)
            if (w->text() == QLatin1String(name))
                return w;
        return nullptr;
    }

    // Swatch 0 edits the background and swatch 1 the text colour, as the assertions further down
    // rely on.
    ColourSwatch *swatch(TForm4 &editor, int i) { return editor.findChildren<ColourSwatch *>().value(i); }

private slots:
    void opensAtTheStyleAndShowsIt()
    {
        HintStyle styles;
        TForm4 editor(styles);
        editor.showStyle(3);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Styles"));
        // Tabs are labelled from one, so index 8 reads "Style 9".
        QCOMPARE(editor.findChild<QTabBar *>()->tabText(8), QStringLiteral("Style 9"));
        QCOMPARE(editor.currentStyle(), 3);
        QCOMPARE(swatch(editor, 0)->colour(), QColor(255, 0, 0));
        QVERIFY(child<QCheckBox>(editor, "Rounded edges")->isChecked());
        auto *sample = editor.findChild<QTextEdit *>();
        QVERIFY(sample->isReadOnly());
        QVERIFY(sample->font().italic());
        QCOMPARE(sample->palette().color(QPalette::Base), QColor(255, 0, 0));

        // Switching the tab alone re-shows a style; no showStyle call is needed.
        editor.findChild<QTabBar *>()->setCurrentIndex(1);
        QCOMPARE(swatch(editor, 0)->colour(), QColor(255, 255, 0));
        QVERIFY(!child<QCheckBox>(editor, "Rounded edges")->isChecked());
        QVERIFY(editor.findChild<QTextEdit *>()->font().bold());
    }

    void userChangesGoStraightIntoTheStyle()
    {
        HintStyle styles;
        styles[2].align = QStringLiteral("centre"); // an unknown alignment read from a file
        TForm4 editor(styles);
        QSignalSpy changed(&editor, &TForm4::styleChanged);
        editor.showStyle(0);
        auto *align = editor.findChild<QComboBox *>();
        align->setFocus();
        // Two Down presses leave the combo box at index 2, the entry that writes "Right" into
        // style 0.
        QTest::keyClick(align, Qt::Key_Down);
        QTest::keyClick(align, Qt::Key_Down);
        QCOMPARE(styles[0].align, QStringLiteral("Right"));
        // The click point falls on the indicator, so the box toggles; style 0's shadow starts on
        // and ends off.
        QTest::mouseClick(child<QCheckBox>(editor, "Draw shadows"), Qt::LeftButton, {}, QPoint(6, 8));
        QVERIFY(!styles[0].shadow);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toInt(), 0);

        // Showing a style changes nothing in it, whatever its alignment says.
        editor.findChild<QTabBar *>()->setCurrentIndex(2);
        // An alignment the combo box doesn't know leaves its index where the earlier edits put it,
        // and the style keeps its text.
        QCOMPARE(align->currentIndex(), 2); // left as it was
        QCOMPARE(styles[2].align, QStringLiteral("centre"));
        // Style 1 was never shown or touched, so it still equals a fresh default.
        QCOMPARE(styles[1], HintStyle()[1]);

        answerNextDialog<QColorDialog>([](QColorDialog *d) {
            d->setCurrentColor(QColor(10, 20, 30));
            return true;
        });
        QTest::mouseClick(swatch(editor, 0), Qt::LeftButton);
        // Colours are stored as integers with blue in the high byte: red 10 = 0x0A, green 20 =
        // 0x14, blue 30 = 0x1E give 0x1E140A.
        QCOMPARE(styles[2].background, 0x1E140A);
        answerNextDialog<QColorDialog>([](QColorDialog *d) {
            d->setCurrentColor(QColor(200, 0, 0));
            return true;
        });
        QTest::mouseClick(swatch(editor, 1), Qt::LeftButton);
        QCOMPARE(styles[2].colour, 0x0000C8);
        answerNextDialog<QColorDialog>([](QColorDialog *d) {
            d->setCurrentColor(QColor(1, 2, 3));
            // Returning false cancels the dialog, so the style and the sample keep the last
            // accepted colour, 0x0000C8.
            return false; // cancelled
        });
        QTest::mouseClick(swatch(editor, 1), Qt::LeftButton);
        QCOMPARE(styles[2].colour, 0x0000C8);
        QCOMPARE(editor.findChild<QTextEdit *>()->palette().color(QPalette::Text), QColor(200, 0, 0));

        QTest::mouseClick(child<QPushButton>(editor, "OK"), Qt::LeftButton);
        QVERIFY(!editor.isVisible());
    }

    void theFontDialogChangesOnlyWhatTheUserChanges()
    {
        HintStyle styles;
        TForm4 editor(styles);
        editor.showStyle(1); // Arial, bold
        // Accepted unchanged: "Arial" may come back under another family's name, but the
        // style keeps its own, and its bold.
        answerNextDialog<QFontDialog>([](QFontDialog *) { return true; });
        QTest::mouseClick(child<QPushButton>(editor, "Edit"), Qt::LeftButton);
        QCOMPARE(styles[1].fontName, QStringLiteral("Arial"));
        QVERIFY(styles[1].bold);
        QVERIFY(!styles[1].italic);

        // Bold unticked, italic ticked, another size: the text turns regular italic.
        answerNextDialog<QFontDialog>([](QFontDialog *d) {
            // Keeps whatever family the dialog reports, drops bold, sets italic and changes the
            // size to 14.
            QFont f(d->currentFont().family(), 14);
            f.setItalic(true);
            d->setCurrentFont(f);
            return true;
        });
        QTest::mouseClick(child<QPushButton>(editor, "Edit"), Qt::LeftButton);
        QCOMPARE(styles[1].fontName, QStringLiteral("Arial"));
        QVERIFY(!styles[1].bold);
        QVERIFY(styles[1].italic);
        QCOMPARE(styles[1].size, 14);

        // Another family chosen: it replaces the style's.
        const QStringList families = QFontDatabase::families();
        QString other;
        // Looks for a family other than the one the style's font resolves to; names containing ';'
        // are passed over.
        for (const QString &f : families)
            if (f != QFontInfo(hintFont(styles[1])).family() && !f.contains(QLatin1Char(';'))) {
                other = f;
                break;
            }
        if (other.isEmpty())
            QSKIP("only one font family is installed");
        answerNextDialog<QFontDialog>([other](QFontDialog *d) {
            d->setCurrentFont(QFont(other, 12));
            return true;
        });
        QTest::mouseClick(child<QPushButton>(editor, "Edit"), Qt::LeftButton);
        // The expected name is the family the chosen font resolves to, since that is what the
        // style stores.
        QCOMPARE(styles[1].fontName, QFontInfo(QFont(other)).family());
        QCOMPARE(styles[1].size, 12);
    }
};

QTEST_MAIN(StyleEditorTest)
#include "ui_style_editor.moc"
