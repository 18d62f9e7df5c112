// Draveth's window driven offscreen over real folders of real pictures: the settings file's
// read and write (and when neither may happen), a conversion by double-click and by rubber
// band, renaming and deleting through the grids' keys.
#include "draveth_widgets.h"
#include "ini_file.h"
#include "pane_rules.h"
#include "main_window.h"
#include "picture_files.h"
#include "sound_test_environment.h"
#include "window_test_support.h"

#include "../../common/tests/picture_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileSystemModel>
#include <QScopeGuard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>

using namespace draveth;

class DravethWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
    QString ini, in, out, pics;

    void makeForm()
    {
        form = std::make_unique<TForm1>(ini, pics);
        Form1 = form.get();
        form->CurPath = dir.path(); // no sound.wav there: the player stays quiet
        form->resize(1400, 900);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void writeIni(const QByteArray &text) { fixtures::save_bytes(ini, text); }
    QByteArray folders() const
    {
        return "[DIRECTORY]\nINPUT=" + in.toUtf8() + "\nOUTPUT=" + out.toUtf8() + "\n";
    }
    // The pane shows count files with their thumbnails.
    bool paneFilled(SpyImages &si, int count)
    {
        if (si.Count() != count)
            return false;
        for (int i = 0; i < count; ++i)
            if (si.Cell(i).isNull())
                return false;
        return true;
    }
    QPoint cellCentre(ThumbnailGrid *grid, int col, int row) { return grid->cellRect(col, row).center(); }
    // The photo IMG_1.jpg converted into the drawing folder out, which is not there: the write
    // error names it, nothing is written anywhere, and OUTPUT keeps it at close.
    void conversionIntoTheMissingOutputFails()
    {
        MessageCatcher messages;
        QTest::mouseDClick(form->DrawGrid1->viewport(), Qt::LeftButton, {}, cellCentre(form->DrawGrid1, 0, 0));
        QTRY_COMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(out), qPrintable(messages.texts[0]));
        QVERIFY(!QFileInfo::exists(out));
        QStringList written;
        QDirIterator it(dir.path(), {"IMG_1.*"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            written << it.next();
        QCOMPARE(written, QStringList{in + "/IMG_1.jpg"});
        form->close();
        IniFile file;
        QVERIFY(file.load(ini));
        QCOMPARE(file.readString("DIRECTORY", "OUTPUT"), out);
    }

private slots:
    void initTestCase() { soundTestEnvironment(); }
    void init()
    {
        QVERIFY(dir.isValid());
        ini = dir.filePath("Draveth.ini");
        in = dir.filePath("in");
        out = dir.filePath("out");
        pics = dir.filePath("pics");
        QDir(dir.path()).mkpath("in");
        QDir(dir.path()).mkpath("out");
    }
    void cleanup()
    {
        form.reset();
        Form1 = nullptr;
        for (const QString &name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            QFileInfo(dir.filePath(name)).isDir() ? QDir(dir.filePath(name)).removeRecursively()
                                                  : QFile::remove(dir.filePath(name));
    }

    // Without a file: the first-start values, the folders in the user's pictures folder (made),
    // and on closing every key is written, SIGN from the sign box.
    void firstStartAndClose()
    {
        makeForm();
        QTRY_VERIFY(form->settingsRead());
        QCOMPARE(form->ComboBox1->currentIndex(), 2);
        QCOMPARE(form->Edit1->text(), QStringLiteral("640"));
        QVERIFY(form->CheckBox2->isChecked());
        QVERIFY(!form->CheckBox3->isChecked());
        QCOMPARE(form->TrackBar2->value(), 30);
        QCOMPARE(form->PageControl3->currentIndex(), 2);
        QCOMPARE(form->Edit5->text(), QStringLiteral("1"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("90"));
        QCOMPARE(form->ComboBox5->currentText(), QStringLiteral("100"));
        QCOMPARE(form->paneFolder(0), pics);
        QCOMPARE(form->paneFolder(1), pics + "/Draveth");
        QVERIFY(QFileInfo(pics + "/Draveth").isDir());
        QVERIFY(!QFile::exists(ini));

        form->ComboBox4->setCurrentIndex(2);
        form->ComboBox1->setCurrentIndex(0);
        form->Edit2->setText("abc");
        form->close();
        IniFile file;
        QVERIFY(file.load(ini));
        QCOMPARE(file.readInteger("STROKE", "SIGN", -1), 2);
        QCOMPARE(file.readInteger("RESAMPLING", "METHOD", -1), 0);
        QCOMPARE(file.readInteger("RESAMPLING", "HEIGHT", -1), 480);
        QCOMPARE(file.readString("DIRECTORY", "OUTPUT"), pics + "/Draveth");
        QCOMPARE(file.readInteger("PREVIEW", "SIZE", -1), 100);
    }

    // A close before the file was read, and "Выход" after it was, leave the file as it was.
    void earlyCloseAndExitLeaveTheFile()
    {
        const QByteArray text = folders() + "[SAVE]\nTYPE=1\n";
        writeIni(text);
        makeForm();
        form->close();
        QCOMPARE(fixtures::load_bytes(ini), text);

        makeForm();
        form->Timer5Timer();
        QCOMPARE(form->ComboBox2->currentIndex(), 1);
        QVERIFY(!form->TrackBar1->isVisible()); // quality only for JPG
        QCOMPARE(form->paneFolder(0), in);
        form->ComboBox4->setCurrentIndex(1);
        // "Выход" ends the application's loop, as in the program, without closing the window.
        QTimer::singleShot(0, form.get(), &TForm1::N12Click);
        QCoreApplication::exec();
        QVERIFY(form->isVisible());
        QCOMPARE(fixtures::load_bytes(ini), text);
    }

    // The value fields and the icon size, left after typing.
    void valueFields()
    {
        makeForm();
        form->Timer5Timer();
        struct Case
        {
            QLineEdit *field;
            QSlider *bar;
            const char *typed;
            int expected;
        } cases[] = {
            {form->Edit4, form->TrackBar2, "abc", 10}, {form->Edit4, form->TrackBar2, "500", 100},
            {form->Edit3, form->TrackBar1, "-5", 1},   {form->Edit5, form->TrackBar3, "0", 1},
        };
        for (const Case &c : cases) {
            c.field->setFocus();
            c.field->selectAll();
            QTest::keyClicks(c.field, c.typed);
            QTest::keyClick(c.field, Qt::Key_Tab);
            QCOMPARE(c.bar->value(), c.expected);
            QCOMPARE(c.field->text(), QString::number(c.expected));
        }
        form->ComboBox5->setEditText("1000");
        form->ComboBox5Exit();
        QCOMPARE(form->ComboBox5->currentText(), QStringLiteral("500"));
        QCOMPARE(form->SI1->Size(), 500);
    }

    // A double-click converts the photo into the output folder, where the drawing pane finds
    // it; a band over part of the photo converts that part under the photo's name.
    void convertByDoubleClickAndBand()
    {
        save_jpeg_file(fixtures::photo_like(400, 300), in + "/IMG_1.JPG", 95);
        writeIni(folders() + "[RESAMPLING]\nMETHOD=0\n[SAVE]\nTYPE=1\n");
        makeForm();
        form->Timer5Timer();
        QTRY_VERIFY(paneFilled(*form->SI1, 1));
        QTest::mouseDClick(form->DrawGrid1->viewport(), Qt::LeftButton, {}, cellCentre(form->DrawGrid1, 0, 0));
        const QString drawing = out + "/IMG_1.png";
        QVERIFY(QFile::exists(drawing));
        QCOMPARE(form->GroupBox11->title(), QStringLiteral("Просмотр: ") + drawing);
        QVERIFY(form->Image2->isVisible());
        QImage written;
        QVERIFY(read_bitmap(written, drawing));
        QCOMPARE(written.size(), QSize(400, 300));
        form->Timer3Timer(); // the reload the timer makes within a second
        QTRY_VERIFY(paneFilled(*form->SI2, 1));
        QCOMPARE(form->SI2->Path(0), drawing);
        QCOMPARE(form->StatusPanel[1]->text(), QStringLiteral("Рисунков в каталоге: 1"));

        // Back to the photo; three turns by 90° equal one by 270°, and the mirrors undo themselves.
        QTest::mouseClick(form->DrawGrid1->viewport(), Qt::LeftButton, {}, cellCentre(form->DrawGrid1, 0, 0));
        QVERIFY(form->Image1->isVisible());
        const QImage photo = form->Image1->picture();
        for (int k = 0; k < 3; ++k)
            QTest::keyClick(form.get(), Qt::Key_F6);
        const QImage thrice = form->Image1->picture();
        QTest::keyClick(form.get(), Qt::Key_F7);
        QTest::keyClick(form.get(), Qt::Key_F7);
        QTest::keyClick(form.get(), Qt::Key_F6);
        QTest::keyClick(form.get(), Qt::Key_F8);
        QCOMPARE(form->Image1->picture(), thrice.copy());
        QCOMPARE(thrice.size(), QSize(300, 400));
        QTest::keyClick(form.get(), Qt::Key_F6);
        QTest::keyClick(form.get(), Qt::Key_F3);
        QTest::keyClick(form.get(), Qt::Key_F4);
        QTest::keyClick(form.get(), Qt::Key_F3);
        QTest::keyClick(form.get(), Qt::Key_F4);
        QCOMPARE(form->Image1->picture(), photo);

        // A band over the photo's left half, dragged from bottom right to top left.
        const QRect shown = fittedRect(form->Image1->size(), {400, 300});
        const QPoint from = shown.center() + QPoint(-2, shown.height() / 2 - 2);
        const QPoint to = shown.topLeft() + QPoint(1, 1);
        QTest::mousePress(form->Image1, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, form->Image1->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(form->Image1, &move);
        QTest::mouseRelease(form->Image1, Qt::LeftButton, {}, to);
        QVERIFY(!form->Image1->bandVisible());
        QVERIFY(read_bitmap(written, drawing));
        QVERIFY2(qAbs(written.width() - 200) <= 3 && qAbs(written.height() - 300) <= 3,
                 qPrintable(QStringLiteral("%1x%2").arg(written.width()).arg(written.height())));
    }

    // A band converts with the value field still being typed into put in its range first. While
    // the button is held Qt sends no leave event: a band dragged out of the preview is hidden
    // there all the same, and its release over the panes converts nothing.
    void bandWithAFieldStillTypedAndOutOfThePreview()
    {
        save_jpeg_file(fixtures::photo_like(400, 300), in + "/IMG_1.JPG", 95);
        writeIni(folders() + "[SAVE]\nTYPE=1\n");
        makeForm();
        form->Timer5Timer();
        QTRY_VERIFY(paneFilled(*form->SI1, 1));
        QTest::mouseClick(form->DrawGrid1->viewport(), Qt::LeftButton, {}, cellCentre(form->DrawGrid1, 0, 0));
        QVERIFY(form->Image1->isVisible());
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));

        const QRect shown = fittedRect(form->Image1->size(), {400, 300});
        const auto held = [this](QPoint to) {
            QMouseEvent move(QEvent::MouseMove, to, form->Image1->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(form->Image1, &move);
        };
        form->Edit4->setFocus();
        form->Edit4->selectAll();
        QTest::keyClicks(form->Edit4, "500");
        QTest::mousePress(form->Image1, Qt::LeftButton, {}, shown.center());
        held(shown.bottomRight() - QPoint(2, 2));
        QTest::mouseRelease(form->Image1, Qt::LeftButton, {}, shown.bottomRight() - QPoint(2, 2));
        const QString drawing = out + "/IMG_1.png";
        QVERIFY(QFile::exists(drawing));
        QCOMPARE(form->TrackBar2->value(), 100);
        QCOMPARE(form->Edit4->text(), QStringLiteral("100"));

        QVERIFY(QFile::remove(drawing));
        QTest::mousePress(form->Image1, Qt::LeftButton, {}, shown.center());
        held(shown.topLeft() + QPoint(10, 10));
        QVERIFY(form->Image1->bandVisible());
        const QPoint overThePanes = form->Image1->mapFrom(form.get(), form->DrawGrid1->mapTo(form.get(), QPoint(20, 20)));
        held(overThePanes);
        QVERIFY(!form->Image1->bandVisible());
        held(shown.topLeft() + QPoint(20, 20)); // back in, held
        QTest::mouseRelease(form->Image1, Qt::LeftButton, {}, overThePanes);
        QVERIFY(!form->Image1->bandVisible());
        QVERIFY(!QFile::exists(drawing));
    }

    // The drawing folder removed from outside: the tree moves on to a neighbour, the pane does
    // not. The grid empties, a conversion fails with the write error and writes nothing
    // anywhere else, and OUTPUT keeps the folder.
    void removedOutputFolderStaysThePanesFolder()
    {
        save_jpeg_file(fixtures::photo_like(64, 48), in + "/IMG_1.jpg", 90);
        QDir(dir.path()).mkpath("other");
        save_jpeg_file(fixtures::photo_like(64, 48), out + "/old.jpg", 90);
        writeIni(folders());
        makeForm();
        form->Timer5Timer();
        QTRY_VERIFY(paneFilled(*form->SI1, 1));
        QTRY_VERIFY(paneFilled(*form->SI2, 1));
        auto *tree = form->DirectoryListBox2;
        auto *model = static_cast<QFileSystemModel *>(tree->model());
        QTRY_COMPARE(model->filePath(tree->currentIndex()), out);

        QVERIFY(QDir(out).removeRecursively());
        QTRY_VERIFY(model->filePath(tree->currentIndex()) != out);
        for (int k = 0; k < 3; ++k)
            form->Timer3Timer(); // the reloads of the next seconds
        QCOMPARE(form->paneFolder(1), out);
        QTRY_COMPARE(form->SI2->Count(), 0);
        QCOMPARE(form->StatusPanel[1]->text(), QStringLiteral("Рисунков в каталоге: 0"));

        conversionIntoTheMissingOutputFails();

        // The user's own click on a folder of the tree still chooses it.
        form.reset();
        makeForm();
        tree = form->DirectoryListBox2;
        model = static_cast<QFileSystemModel *>(tree->model());
        QTRY_VERIFY(model->index(dir.filePath("other")).isValid());
        const QModelIndex other = model->index(dir.filePath("other"));
        tree->scrollTo(other);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(other).center());
        QCOMPARE(form->paneFolder(1), dir.filePath("other"));
    }

    // Folders named through a link, relative to the current folder or with a ".." after the
    // link, stay as the user named them, in the panes and in the file at close. The trees show
    // them, the ".." taken from where the link leads; the pictures behind the link are shown.
    void foldersNamedThroughLinksAreKeptAsNamed()
    {
        QDir(dir.path()).mkpath("d/in");
        QDir(dir.path()).mkpath("d/out");
        QVERIFY(QFile::link(dir.filePath("d/in"), dir.filePath("lin")));
        save_jpeg_file(fixtures::photo_like(64, 48), dir.filePath("d/in/IMG_1.jpg"), 90);
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const auto back = qScopeGuard([&] {
            QDir::setCurrent(previous);
            QFile::remove(dir.filePath("lin"));
        });
        const QString output = dir.filePath("lin/../out");
        writeIni("[DIRECTORY]\nINPUT=lin\nOUTPUT=" + output.toUtf8() + "\n");
        makeForm();
        form->Timer5Timer();
        QTRY_VERIFY(paneFilled(*form->SI1, 1));
        QCOMPARE(form->paneFolder(0), QStringLiteral("lin"));
        QCOMPARE(form->paneFolder(1), output);
        for (auto [tree, folder] : {std::pair{form->DirectoryListBox1, dir.filePath("lin")},
                                    std::pair{form->DirectoryListBox2, dir.filePath("d/out")}}) {
            auto *model = static_cast<QFileSystemModel *>(tree->model());
            QTRY_COMPARE(model->filePath(tree->currentIndex()), folder);
        }
        form->close();
        IniFile file;
        QVERIFY(file.load(ini));
        QCOMPARE(file.readString("DIRECTORY", "INPUT"), QStringLiteral("lin"));
        QCOMPARE(file.readString("DIRECTORY", "OUTPUT"), output);
    }

    // Stored folders that are not there at start (a stick not plugged in) stay the panes'
    // folders: the panes are empty, a conversion fails with the write error and writes nothing
    // anywhere else, and both keys keep their values at close.
    void missingFoldersAtStartAreKept()
    {
        save_jpeg_file(fixtures::photo_like(64, 48), in + "/IMG_1.jpg", 90);
        QVERIFY(QDir(out).removeRecursively());
        writeIni(folders());
        makeForm();
        form->Timer5Timer();
        QTRY_VERIFY(paneFilled(*form->SI1, 1));
        QCOMPARE(form->paneFolder(1), out);
        QCOMPARE(form->SI2->Count(), 0);
        QCOMPARE(form->StatusPanel[1]->text(), QStringLiteral("Рисунков в каталоге: 0"));
        conversionIntoTheMissingOutputFails();
        QVERIFY(!QFileInfo::exists(pics));

        form.reset();
        QVERIFY(QDir(in).removeRecursively());
        makeForm();
        form->Timer5Timer();
        QCOMPARE(form->paneFolder(0), in);
        QCOMPARE(form->SI1->Count(), 0);
        form->close();
        IniFile file;
        QVERIFY(file.load(ini));
        QCOMPARE(file.readString("DIRECTORY", "INPUT"), in);
        QCOMPARE(file.readString("DIRECTORY", "OUTPUT"), out);
        QVERIFY(!QFileInfo::exists(pics));
    }

    // Output into the photo's own folder in the photo's own format: nothing is written over it.
    void sameFileIsRefused()
    {
        save_jpeg_file(fixtures::photo_like(64, 48), in + "/IMG_1.jpg", 90);
        const QByteArray before = fixtures::load_bytes(in + "/IMG_1.jpg");
        writeIni("[DIRECTORY]\nINPUT=" + in.toUtf8() + "\nOUTPUT=" + in.toUtf8() + "/\n");
        makeForm();
        form->Timer5Timer();
        QTRY_VERIFY(paneFilled(*form->SI1, 1));
        MessageCatcher messages;
        QTest::mouseDClick(form->DrawGrid1->viewport(), Qt::LeftButton, {}, cellCentre(form->DrawGrid1, 0, 0));
        QTRY_COMPARE(messages.texts, QStringList{SameFileText});
        QCOMPARE(fixtures::load_bytes(in + "/IMG_1.jpg"), before);
    }

    // F2 on the grid: Enter renames keeping the extension's case, Esc and Del in the field
    // neither rename nor delete, a taken name keeps both files.
    void renameInTheGrid()
    {
        save_jpeg_file(fixtures::photo_like(64, 48), in + "/IMG_1.JPG", 90);
        save_jpeg_file(fixtures::photo_like(48, 64), in + "/taken.JPG", 90);
        writeIni(folders());
        makeForm();
        form->Timer5Timer();
        QTRY_VERIFY(paneFilled(*form->SI1, 2));
        int asked = 0;
        form->askYesNo = [&](const QString &, const QString &) { return ++asked, true; };
        form->DrawGrid1->setFocus();
        form->DrawGrid1->setCurrent(0, 0);

        QTest::keyClick(form->DrawGrid1, Qt::Key_F2);
        QVERIFY(form->Edit6->isVisible());
        QCOMPARE(form->Edit6->text(), QStringLiteral("IMG_1"));
        QTest::keyClick(form->Edit6, Qt::Key_Delete);
        QCOMPARE(asked, 0);
        form->Edit6->setText("cancelled");
        QTest::keyClick(form->Edit6, Qt::Key_Escape);
        QVERIFY(!form->Edit6->isVisible());
        QCOMPARE(QDir(in).entryList(QDir::Files), (QStringList{"IMG_1.JPG", "taken.JPG"}));

        QTest::keyClick(form->DrawGrid1, Qt::Key_F2);
        form->Edit6->setText("taken");
        QTest::keyClick(form->Edit6, Qt::Key_Return);
        QCOMPARE(QDir(in).entryList(QDir::Files), (QStringList{"IMG_1.JPG", "taken.JPG"}));

        QTest::keyClick(form->DrawGrid1, Qt::Key_F2);
        form->Edit6->setText("beach");
        QTest::keyClick(form->Edit6, Qt::Key_Return);
        QCOMPARE(QDir(in).entryList(QDir::Files), (QStringList{"beach.JPG", "taken.JPG"}));
        QCOMPARE(form->ShowFileName1, in + "/beach.JPG");
    }

    // Del asks and deletes the current file; Ctrl+Del deletes exactly the files listed when it
    // asked, not one that arrived meanwhile; No deletes nothing.
    void deleteFromTheGrid()
    {
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            save_jpeg_file(fixtures::photo_like(32, 24), in + "/" + name, 90);
        writeIni(folders());
        makeForm();
        form->Timer5Timer();
        QTRY_VERIFY(paneFilled(*form->SI1, 3));
        QStringList questions;
        bool answer = false;
        form->askYesNo = [&](const QString &title, const QString &text) {
            questions << title + ": " + text;
            save_jpeg_file(fixtures::photo_like(32, 24), in + QStringLiteral("/new%1.jpg").arg(questions.size()), 90);
            return answer;
        };
        form->Edit1->setFocus();
        QTest::keyClick(form->Edit1, Qt::Key_Delete); // text fields keep their Del
        QVERIFY(questions.isEmpty());
        form->DrawGrid1->setFocus();
        form->DrawGrid1->setCurrent(1, 0);
        QTest::keyClick(form->DrawGrid1, Qt::Key_Delete);
        QCOMPARE(QDir(in).entryList(QDir::Files), (QStringList{"a.jpg", "b.jpg", "c.jpg", "new1.jpg"}));
        answer = true;
        QTest::keyClick(form->DrawGrid1, Qt::Key_Delete);
        QCOMPARE(QDir(in).entryList(QDir::Files), (QStringList{"a.jpg", "c.jpg", "new1.jpg", "new2.jpg"}));
        form->Timer1Timer();
        QCOMPARE(form->SI1->Count(), 4);
        QTest::keyClick(form->DrawGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(QDir(in).entryList(QDir::Files), QStringList{"new3.jpg"});
        QCOMPARE(questions, (QStringList{"Подтвердите удаление файла: Удалить файл?",
                                         "Подтвердите удаление файла: Удалить файл?",
                                         "Подтвердите удаление файлов: Удалить все файлы?"}));
    }
};

QTEST_MAIN(DravethWindowTest)
#include "ui_main_window.moc"
