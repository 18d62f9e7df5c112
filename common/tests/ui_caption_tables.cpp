// Caption tables set every kind of control in both languages and leave other windows alone.
#include "caption_tables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Each entry holds an object name, then the English text, then the Russian text. The empty name
// stands for the main window's title. The ComboBox1 entry lists its items one per line.
// StringGrid1#1 addresses header column 1 of the grid. TabSheet2 names a page whose tab text is
// set.
const CaptionEntry kTable[] = {
    {"", "Zirn Test", "Zirn Тест"},
    {"File1", "File", "Файл"},
    {"Open1", "Open", "Открыть"},
    {"Refresh1", "Refresh", "Обновить"},
    {"Button1", "Select", "Выбрать"},
    {"CheckBox1", "Proportional", "Пропорционально"},
    {"Label1", "Width", "Ширина"},
    {"GroupBox1", "Pictures", "Изображения"},
    {"TabSheet2", "Two images", "Два изображения"},
    {"ComboBox1", "inside\noutside\nstretch", "вписать\nописать\nрастянуть"},
    {"StringGrid1#1", "Keyframe", "Ключевой"},
};

// A main window with one control of each kind named in kTable, and a dialog of its own
// whose label has a name the table uses too.
struct Window {
    // The main window owns every widget through parent links, so the raw pointers below own
    // nothing.
    QMainWindow main;
    QComboBox *choice;
    QTabWidget *tabs;
    QTableWidget *grid;
    QLabel *dialogLabel;
    QDialog *dialog;

    Window()
    {
        // Placeholder texts, which differ from both languages in the table.
        QMenu *file = main.menuBar()->addMenu(QStringLiteral("?"));
        file->setObjectName(QStringLiteral("File1"));
        file->addAction(QStringLiteral("?"))->setObjectName(QStringLiteral("Open1"));
        // This popup is reachable only as a child object of the window, not through the menu bar.
        // Its Refresh1 action must still be found.
        auto *popup = new QMenu(&main);
        popup->addAction(QStringLiteral("?"))->setObjectName(QStringLiteral("Refresh1"));

        auto *central = new QWidget(&main);
        auto *layout = new QVBoxLayout(central);
        auto add = [&](QWidget *w, const char *name) {
            w->setObjectName(QLatin1String(name));
            layout->addWidget(w);
        };
        add(new QPushButton(central), "Button1");
        add(new QCheckBox(central), "CheckBox1");
        add(new QLabel(central), "Label1");
        add(new QGroupBox(central), "GroupBox1");
        choice = new QComboBox(central);
        choice->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        add(choice, "ComboBox1");
        tabs = new QTabWidget(central);
        // The first page has no name, so its tab keeps "one". The check below relies on this.
        tabs->addTab(new QWidget, QStringLiteral("one"));
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("TabSheet2"));
        tabs->addTab(page, QStringLiteral("two"));
        // No entry uses PageControl1. Captions reach the tab through the page's own name.
        add(tabs, "PageControl1");
        grid = new QTableWidget(2, 3, central);
        add(grid, "StringGrid1");
        main.setCentralWidget(central);

        // The dialog is a separate window owned by main, and its label is also named Label1. The
        // test requires this label to keep its own text.
        dialog = new QDialog(&main);
        dialogLabel = new QLabel(QStringLiteral("dialog's own"), dialog);
        dialogLabel->setObjectName(QStringLiteral("Label1"));
    }
};

} // namespace

class CaptionTablesTest : public QObject
{
    Q_OBJECT

private slots:
    void everyKindInBothLanguages()
    {
        Window w;
        // The index is set before the spy is created, so the spy counts only changes made by
        // applyCaptions.
        w.choice->setCurrentIndex(2);
        QSignalSpy changed(w.choice, &QComboBox::currentIndexChanged);
        // Going back to Russian after English tests switching both ways. It also leaves the
        // Russian texts that the checks after the loop expect.
        for (Language language : {Language::Russian, Language::English, Language::Russian}) {
            // An empty list means every name in the table was resolved.
            QVERIFY(applyCaptions(&w.main, kTable, language).isEmpty());
            for (const CaptionEntry &e : kTable)
                QCOMPARE(shownCaption(&w.main, QLatin1String(e.control)), inLanguage(language, e.english, e.russian));
        }
        // What the user sees, not only what shownCaption reads back.
        QCOMPARE(w.main.windowTitle(), QStringLiteral("Zirn Тест"));
        QCOMPARE(w.tabs->tabText(1), QStringLiteral("Два изображения"));
        QCOMPARE(w.tabs->tabText(0), QStringLiteral("one"));
        QCOMPARE(w.grid->horizontalHeaderItem(1)->text(), QStringLiteral("Ключевой"));
        QCOMPARE(w.main.findChild<QGroupBox *>(QStringLiteral("GroupBox1"))->title(), QStringLiteral("Изображения"));
        // The choice list was rebuilt with its selection kept and without a signal.
        QCOMPARE(w.choice->currentIndex(), 2);
        QCOMPARE(w.choice->currentText(), QStringLiteral("растянуть"));
        QCOMPARE(changed.count(), 0);
        // The dialog owned by the window kept its own label.
        QCOMPARE(w.dialogLabel->text(), QStringLiteral("dialog's own"));
    }

    void missingControlsAreNamed()
    {
        Window w;
        const CaptionEntry table[] = {
            {"Label1", "Width", "Ширина"},
            {"Nothing1", "x", "y"},
            {"StringGrid1#3", "Gamma", "Гамма"}, // the grid has three columns
            {"Label1#0", "x", "y"},              // no item view
        };
        // Unresolved names are returned in table order. StringGrid1#3 misses because the columns
        // run from 0 to 2, and Label1#0 misses because a label has no items. Label1 is still
        // applied.
        QCOMPARE(applyCaptions(&w.main, table, Language::Russian),
                 QStringList({"Nothing1", "StringGrid1#3", "Label1#0"}));
        QCOMPARE(shownCaption(&w.main, QStringLiteral("Label1")), QStringLiteral("Ширина"));
        // An unknown name gives a null string, not merely an empty one.
        QVERIFY(shownCaption(&w.main, QStringLiteral("Nothing1")).isNull());
        QCOMPARE(languageCode(Language::Russian), QStringLiteral("ru"));
        QCOMPARE(languageCode(Language::English), QStringLiteral("en"));
    }
};

QTEST_MAIN(CaptionTablesTest)
#include "ui_caption_tables.moc"
