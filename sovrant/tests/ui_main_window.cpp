// Sovrant's windows driven offscreen: defaults and the settings file, the list, the preview
// with its buttons, the saves and the batch dialog.
#include "batch_dialog.h"
#include "colour_box.h"
#include "main_window.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "preview_image.h"
#include "window_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace sovrant;

// The slots below run as test functions in the order they are declared, each one after init. All
// of them share one temporary folder, so the pictures and the settings file from one test are
// still there in the next.
class SovrantWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Collects the texts the window would have shown to the user, so the tests can check them
    // without a modal box blocking the run offscreen.
    QStringList messages;

    // Every window gets this path, so it reads and writes the test's own settings file.
    QString ini() const { return dir.filePath("Sovrant.ini"); }

    // Shows and activates the window so that key clicks reach it. If activation fails, only a
    // warning is logged; the checks that depend on keys may then fail.
    std::unique_ptr<TForm1> makeWindow(const QStringList &files = {})
    {
        auto form = std::make_unique<TForm1>(files, ini());
        form->showMessage = [this](const QString &text) { messages << text; };
        form->show();
        QApplication::setActiveWindow(form.get());
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the window did not become active");
        return form;
    }

    // Writes p1.png, p2.png and so on at 100, 110, 120 … pixels wide and 80 high. With the default
    // frames, p2's 110 x 80 becomes 121 x 91. A later call writes over the same names in the
    // shared folder.
    QStringList makePictures(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i) {
            const QString path = dir.filePath(QString("p%1.png").arg(i + 1));
            save_bitmap(fixtures::photo_like(100 + 10 * i, 80), path, false, 90);
            out << path;
        }
        return out;
    }

    // A cell with no item counts as an empty string, so an emptied grid still shows its one blank
    // row.
    static QStringList column(QTableWidget *grid, int c)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        return out;
    }

private slots:
    // Clears the collected messages so each test checks only its own.
    void init() { messages.clear(); }

    void defaultsWithoutSettingsAndStretchStored()
    {
        // An earlier test may have saved settings into the shared folder; the defaults show only
        // without that file.
        QFile::remove(ini());
        {
            auto form = makeWindow();
            QCOMPARE(form->windowTitle(), QStringLiteral("Sovrant"));
            QCOMPARE(form->ComboBox1->currentIndex(), 1);
            QCOMPARE(form->ComboBox4->currentIndex(), 5);
            QCOMPARE(form->ComboBox5->currentText(), QStringLiteral("Справа вверху"));
            QCOMPARE(form->TrackBar1->value(), 50);
            QCOMPARE(form->ColorBox5->colour(), 0u);
            QVERIFY(form->FileType[0]->isChecked());
            QVERIFY(form->RadioButton1->isChecked());
            QVERIFY(form->RadioButton5->isChecked());
            QCOMPARE(form->Edit2->text(), QStringLiteral("Result"));
            QCOMPARE(form->Edit7->text(), QStringLiteral("_res"));
            QCOMPARE(form->Edit3->text(), QStringLiteral("1000"));
            QVERIFY(form->CheckBox1->isChecked() && form->CheckBox2->isChecked());
            QVERIFY(form->N18->isChecked() && form->Image2->stretch());
            QVERIFY(form->StatusPanel[0]->text().isEmpty());
            form->N17->trigger(); // F2 "Исходный размер"
            form->RadioButton8->setChecked(true);
            form->ColorBox2->setColour(0x00FFFF);
            // Closing the window inside the block writes the file, so the second window below
            // reads these changes back.
            form->close();
        }
        QFile f(ini());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("STRETCH=0"));
        QVERIFY(text.indexOf("[BORDERS]") < text.indexOf("[SHADOWS]"));
        auto again = makeWindow();
        QVERIFY(again->N17->isChecked() && !again->Image1->stretch() && !again->Image2->stretch());
        QVERIFY(again->RadioButton8->isChecked());
        QCOMPARE(again->ColorBox2->colour(), 0x00FFFFu);
        // Removed so the tests after this one start from the defaults.
        QFile::remove(ini());
    }

    void listAddRemoveAndRenumber()
    {
        auto form = makeWindow();
        const QStringList files = makePictures(5);
        form->askOpenNames = [&] { return files; };
        form->BitBtn2->click();
        QCOMPARE(column(form->StringGrid1, 1), files);
        QCOMPARE(form->StatusPanel[0]->text(), QStringLiteral("Изображений в списке: 5"));
        form->StringGrid1->clearSelection();
        // Selects the second and third rows (files[1] and files[2]). After the removal, the first
        // column is numbered 1, 2, 3 again.
        form->StringGrid1->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 1), true);
        form->N27Click();
        QCOMPARE(column(form->StringGrid1, 0), (QStringList{"1", "2", "3"}));
        QCOMPARE(column(form->StringGrid1, 1), (QStringList{files[0], files[3], files[4]}));
        form->askOpenNames = [&] { return QStringList{files[1]}; };
        form->N3Click(); // appended after the last row
        QCOMPARE(column(form->StringGrid1, 1).last(), files[1]);
        form->StringGrid1->selectAll();
        form->N27Click();
        // Removing every row leaves one blank row and an empty count in the status bar.
        QCOMPARE(form->files(), QStringList());
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QVERIFY(form->StatusPanel[0]->text().isEmpty());
    }

    void previewBrowseAndNothingAtTheEnds()
    {
        auto form = makeWindow();
        const QStringList files = makePictures(3);
        form->addFiles(files);
        form->setCurrentRow(0);
        // F8 composes the current row and shows the result. The 100 x 80 photo gets frames of 1 +
        // 1 + 1 on each side and a 5-pixel shadow: 100 + 6 + 5 = 111 wide, and 80 + 11 = 91 high.
        QTest::keyClick(form.get(), Qt::Key_F8);
        QCOMPARE(form->PageControl1->currentWidget(), form->PreviewTab);
        QCOMPARE(form->PageControl2->currentWidget(), form->ResultTab);
        QCOMPARE(form->StatusPanel[1]->text(), QStringLiteral("Исходник: 100x80"));
        QCOMPARE(form->StatusPanel[2]->text(), QStringLiteral("Результат: 111x91"));
        QCOMPARE(form->Image2->picture().size(), QSize(111, 91));
        form->BitBtn4->click(); // row 1: nothing
        QCOMPARE(form->resultSource(), files[0]);
        form->BitBtn7->click();
        form->BitBtn7->click();
        QCOMPARE(form->resultSource(), files[2]);
        QCOMPARE(form->StatusPanel[1]->text(), QStringLiteral("Исходник: 120x80"));
        form->PageControl1->setCurrentWidget(form->ListTab);
        // On the last row the next button changes nothing, not even the page shown.
        form->BitBtn7->click(); // last row: nothing, not even a composition
        QCOMPARE(form->PageControl1->currentWidget(), form->ListTab);
        QTest::keyClick(form.get(), Qt::Key_F4);
        QCOMPARE(form->PageControl2->currentWidget(), form->SourceTab);
        // A missing file composes nothing and keeps the last result, silently.
        QFile::remove(files[1]);
        form->setCurrentRow(1);
        // Returns false for the missing file. The result stays files[2]'s and no message is shown.
        QVERIFY(!form->StringGrid1DblClick());
        QCOMPARE(form->resultSource(), files[2]);
        QVERIFY(messages.isEmpty());
    }

    void saveWritesTheCurrentRowsOwnPicture()
    {
        auto form = makeWindow();
        const QStringList files = makePictures(2);
        form->addFiles(files);
        form->RadioButton4->setChecked(true); // suffix
        form->FileType[3]->setChecked(true);  // PNG
        form->setCurrentRow(0);
        form->StringGrid1DblClick();
        form->setCurrentRow(1);
        // The last composition came from row 1, but the save composes the current row again. So
        // p2_res.png holds the 110 x 80 picture as 121 x 91, and no p1_res.png is written.
        form->BitBtn5->click();
        QImage saved;
        QVERIFY(read_bitmap(saved, dir.filePath("p2_res.png")));
        QCOMPARE(saved.size(), QSize(121, 91)); // row 2's own 110 x 80 picture
        QVERIFY(!QFileInfo::exists(dir.filePath("p1_res.png")));

        // "Сохранить как": the PNG filter keeps result.PNG and completes result.
        int chosenFilter = 3;
        QString name = dir.filePath("result.PNG");
        // Stands in for the save dialog: it sets the chosen filter index and returns the name.
        // With filter 3, result.PNG keeps its own extension, while a bare "result" gets .png. With
        // filter 4, the same bare name gets .jpg.
        form->askSaveName = [&](int &filter) { filter = chosenFilter; return name; };
        form->BitBtn6->click();
        QVERIFY(QFileInfo::exists(dir.filePath("result.PNG")));
        name = dir.filePath("result");
        form->BitBtn6->click();
        QVERIFY(QFileInfo::exists(dir.filePath("result.png")));
        chosenFilter = 4;
        form->BitBtn6->click();
        QVERIFY(QFileInfo::exists(dir.filePath("result.jpg")));

        // A missing file is reported and nothing is written.
        QFile::remove(files[0]);
        form->setCurrentRow(0);
        form->BitBtn5Click();
        QCOMPARE(messages, QStringList{QStringLiteral("Файл не найден: ") + files[0]});
        QVERIFY(!QFileInfo::exists(dir.filePath("p1_res.png")));
    }

    void folderChoiceChecksTheFolderOperation()
    {
        auto form = makeWindow();
        // Stands in for the folder dialog. The chosen folder is shown with a trailing slash and
        // also selects the save-into-folder operation.
        form->askFolder = [&](const QString &) { return dir.filePath("out"); };
        form->Button1->click();
        QCOMPARE(form->Edit1->text(), dir.filePath("out") + "/");
        QVERIFY(form->RadioButton2->isChecked());
    }

    void batchDialogSavesEveryRowAndReportsProblems()
    {
        auto form = makeWindow();
        QStringList files = makePictures(4);
        // A file that does not exist, placed third among five rows.
        files.insert(2, dir.filePath("gone.png"));
        form->addFiles(files);
        form->RadioButton3->setChecked(true); // subfolder
        form->Edit2->setText("framed");
        TForm2 dialog(form.get());
        // Makes the main window start its batch in this dialog. It is reset before the dialog goes
        // out of scope.
        Form2 = &dialog;
        QStringList shown;
        QStringList problems;
        dialog.showDoneMessage = [&](const QString &text, const QStringList &p) { shown << text; problems = p; };
        QSignalSpy ended(&dialog, &TForm2::batchEnded);
        form->BitBtn1->click();
        // The run is the dialog's state: the click has returned, the windows answer meanwhile,
        // and a second start is refused.
        QVERIFY(ended.isEmpty());
        QVERIFY(dialog.isVisible() && dialog.running());
        // Sent while the first run is still going, so the dialog must refuse it. The spy then
        // counts exactly one end.
        form->BitBtn1->click();
        QVERIFY(ended.wait(60000));
        QCOMPARE(ended.size(), 1);
        // The end signal's first argument is 1 because one row failed.
        QCOMPARE(ended.first().first().toInt(), 1); // a row failed
        Form2 = nullptr;
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].startsWith(QStringLiteral("Операция завершена!")));
        QCOMPARE(problems, QStringList{QStringLiteral("Файл не найден: ") + files[2]});
        QCOMPARE(dialog.ProgressBar1->value(), 5);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Обработано изображений 5 из 5"));
        // After the run, the current row is the last one.
        QCOMPARE(form->currentRow(), 4);
        for (int i : {0, 1, 3, 4})
            QVERIFY(QFileInfo::exists(dir.filePath("framed/" + QFileInfo(files[i]).fileName())));
        QVERIFY(!dialog.isVisible());
    }

    void helpItemsOpenTheHelpFileAndTheWebPage()
    {
        auto form = makeWindow();
        UrlCatcher catcher;
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        QTest::keyClick(form.get(), Qt::Key_F1);
        QTest::keyClick(form.get(), Qt::Key_F1, Qt::ShiftModifier);
        // The handlers are removed before the checks, so a failed comparison does not leave them
        // pointing at the catcher after it is gone.
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(catcher.opened.size(), 2);
        QVERIFY(catcher.opened[0].isLocalFile());
        QCOMPARE(QFileInfo(catcher.opened[0].toLocalFile()).fileName(), QStringLiteral("Sovrant.chm"));
        // F1 opens the local help file and Shift+F1 the web page, in that order.
        QVERIFY(catcher.opened[1].toString().endsWith("/products/narvelle/help/sovrant"));
    }

    void cancelClosesTheDialogWithAFailedStatus()
    {
        const QStringList files = makePictures(6);
        TForm2 dialog;
        QStringList shown;
        dialog.showDoneMessage = [&](const QString &text, const QStringList &) { shown << text; };
        SaveSettings save;
        save.operation = AddSuffix;
        QSignalSpy ended(&dialog, &TForm2::batchEnded);
        QVERIFY(dialog.startBatch(files, FrameSettings(), save, true));
        // Clicked right after the start, this cancels the batch. The dialog then ends with status
        // 1, shows no completion message and hides itself.
        dialog.BitBtn1->click();
        QVERIFY(ended.wait(60000));
        QCOMPARE(ended.first().first().toInt(), 1);
        QVERIFY(shown.isEmpty()); // no "Операция завершена!" after a cancel
        QVERIFY(!dialog.isVisible());
    }
};

// Creates the application and runs every private slot. The moc include that follows is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SovrantWindowTest)
#include "ui_main_window.moc"
