// Quellin's main window driven as a user would: a grid of generated pictures, a sound, the
// number fields, both languages on every window, saving and opening, settings and the crop.
#include "border_chooser.h"
#include "captions.h"
#include "crop_window.h"
#include "dialog_answers.h"
#include "export_dialog.h"
#include "file_error.h"
#include "full_disk.h"
#include "grid_view.h"
#include "main_window.h"
#include "preview_window.h"
#include "picture_files.h"
#include "project_file.h"
#include "rescale_images.h"
#include "sound_test_environment.h"
#include "sound_player.h"
#include "style_editor.h"
#include "toolkit_language.h"
#include "toolkit_reasons.h"
#include "window_test_support.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

using namespace quellin;

namespace {

// Folder of border files read from ZIRN_BIN_DIR and given to every window the tests build;
// aMissingBorderIsToldInTheSettingsLanguage copies its files from here into a folder of its own.
QString borders()
{
    return QString::fromLocal8Bit(std::getenv("ZIRN_BIN_DIR")) + QStringLiteral("/borders");
}

} // namespace

// Qt Test object whose private slots are the tests; initTestCase runs once, and init and cleanup
// wrap every test function, so each test starts with an empty temporary folder.
class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    // Recreated by init before each test and deleted by cleanup, so settings files, pictures and
    // projects from one test never reach the next.
    std::unique_ptr<QTemporaryDir> dir;
    // Resolves a name inside the current test's temporary folder; valid only between init and
    // cleanup.
    QString path(const QString &name) const { return dir->filePath(name); }

    // Builds the main window on Quellin.ini in the temporary folder, so a settings file a test
    // writes before calling this is what startUp reads; qFatal stops the whole run if the window
    // never becomes exposed, since the clicks below need it on screen.
    std::unique_ptr<TForm1> window()
    {
        auto w = std::make_unique<TForm1>(MainWindowPlaces{path(QStringLiteral("Quellin.ini")), borders()});
        w->startUp();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qFatal("window not shown");
        return w;
    }

    // Pictures of 300 x 200 in the temporary folder, each of one colour, as JPEG and PNG.
    QString picture(int k)
    {
        // The hue moves 40 degrees per k, so k from 0 to 8 gives nine different colours; k = 9
        // would give 360 % 360 = 0 and repeat the colour of k = 0.
        QImage img(300, 200, QImage::Format_BGR888);
        img.fill(QColor::fromHsv(k * 40 % 360, 200, 220));
        // Odd k gives a PNG, even k a JPEG: face0.jpg, face1.png, face2.jpg and so on.
        const QString name = path(QStringLiteral("face%1.%2").arg(k).arg(k % 2 ? "png" : "jpg"));
        save_bitmap(img, name, false, 95);
        return name;
    }

    void waitForWorker(TForm1 &w)
    {
        // The QTRY macro keeps processing events while it polls, so results the worker queues
        // reach the model before busy() is read as false; the wait gives up after 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!w.worker()->busy(), 10000);
    }

private slots:
    void initTestCase()
    {
        // No sound server: sounds stay silent and the window must not mind.
        qputenv("PULSE_SERVER", "unix:/nonexistent/quellin-test");
        soundTestEnvironment();
    }
    void init() { dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { dir.reset(); }

    void everyCaptionOfEveryWindowInBothLanguages()
    {
        auto w = window();
        // Every entry of every table has both texts.
        for (CaptionTable table : {kMainWindowCaptions, kBorderCaptions, kPreviewCaptions, kStyleCaptions, kCropCaptions, kExportCaptions})
            for (const CaptionEntry &e : table)
                QVERIFY2(*e.english && *e.russian, e.control);

        // Both lists are set away from their first entry before the switches, so the checks in the
        // loop show that rebuilding the lists in the other language keeps each selection.
        named<QComboBox>(w.get(), "ComboBox4")->setCurrentIndex(2);
        named<QComboBox>(w->styleEditor(), "ComboBox1")->setCurrentIndex(3);
        // Each window is paired with the table of its own captions, so every control is looked up
        // in the window that owns it.
        const std::pair<QWidget *, CaptionTable> windows[] = {
            {w.get(), kMainWindowCaptions}, {w->borderChooser(), kBorderCaptions},
            {w->styleEditor(), kStyleCaptions}, {w->cropWindow(), kCropCaptions},
            {w->previewWindow(), kPreviewCaptions}, {w->exportDialog(), kExportCaptions}};
        // Russian comes first, so each switch is away from the other language and the test ends
        // with the window in English.
        for (Language language : {Language::Russian, Language::English}) {
            (language == Language::Russian ? named<QAction>(w.get(), "N9") : named<QAction>(w.get(), "English1"))->trigger();
            QCOMPARE(w->language(), language);
            for (const auto &[win, table] : windows)
                for (const CaptionEntry &e : table) {
                    const QString control = QLatin1String(e.control);
                    QCOMPARE(shownCaption(win, control), inLanguage(language, e.english, e.russian));
                }
            // With no project open, the title is the same in both languages.
            QCOMPARE(w->windowTitle(), QStringLiteral("Zirn Quellin"));
            // The toolkit's own texts follow the window: "ru" for Russian and an empty string for
            // English.
            QCOMPARE(toolkitLanguage(), language == Language::Russian ? QStringLiteral("ru") : QString());
            QCOMPARE(reasonLanguage(), language);
            QCOMPARE(named<QComboBox>(w.get(), "ComboBox4")->currentIndex(), 2);
            QCOMPARE(named<QComboBox>(w->styleEditor(), "ComboBox1")->currentIndex(), 3);
        }
        // The insertion mode was not touched by rebuilding its list.
        QCOMPARE(w->model().data.settings.insertion, 0);
    }

    void numberFieldsKeepTheirRanges_data()
    {
        // Each row gives a field, what is typed into it and what the field must show afterwards,
        // which is also the value the model must hold.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // A value over the top of the range is pulled down to the top (700 to 600). A value under
        // the bottom is raised to the bottom (10 to 50 for height).
        QTest::newRow("width 700") << "Edit1" << "700" << "600";
        // Letters are not a number; the field then shows 200.
        QTest::newRow("width letters") << "Edit1" << "abc" << "200";
        QTest::newRow("height 10") << "Edit2" << "10" << "50";
        QTest::newRow("centre 5") << "Edit3" << "5" << "2";
        QTest::newRow("centre -1") << "Edit4" << "-1" << "0";
        QTest::newRow("area 0") << "Edit5" << "0" << "10";
        QTest::newRow("hint left 2000") << "Edit7" << "2000" << "1000";
        QTest::newRow("hint width 10") << "Edit9" << "10" << "50";
        QTest::newRow("hint height 10") << "Edit10" << "10" << "20";
        QTest::newRow("shift -5000") << "Edit16" << "-5000" << "-1000";
    }

    void numberFieldsKeepTheirRanges()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto w = window();
        auto *edit = named<QLineEdit>(w.get(), qPrintable(field));
        typeInto(edit, typed);
        QCOMPARE(edit->text(), shown);
        const GridSettings &s = w->model().data.settings;
        const Cell &cell = w->model().data.cells[0];
        const int values[] = {s.width, s.height, s.centerColumn, s.centerRow, s.areaWidth, s.areaHeight,
                              cell.hintLeft, cell.hintTop, cell.hintWidth, cell.hintHeight};
        // Strips the four letters of "Edit" to leave the number: "Edit10" gives 10, and values[9]
        // is hintHeight.
        const int k = field.mid(4).toInt();
        // Fields 1 to 10 map in order onto the array above (Edit7 reads values[6], cell.hintLeft).
        // Field 15 is the horizontal shift; any other number, here only 16, is the vertical shift.
        const int inModel = k <= 10 ? values[k - 1] : k == 15 ? cell.shiftHoriz : cell.shiftVert;
        QCOMPARE(inModel, shown.toInt());
        // The grid widget grows with the cell width as three cells of width + 1 pixels plus one:
        // for 600 that is 3 * 601 + 1 = 1804.
        if (field == QLatin1String("Edit1"))
            QCOMPARE(w->grid()->width(), 3 * (shown.toInt() + 1) + 1);
    }

    void aGridOfPicturesWithASoundInBothLanguagesSavedAndOpened()
    {
        auto w = window();
        GridView *grid = w->grid();
        // Clicks the nine cells row by row. cellRect takes column then row and cellIndex row then
        // column: k = 5 clicks cellRect(2, 1) and expects cellIndex(1, 2) to be current.
        for (int k = 0; k < 9; ++k) {
            const QPoint at = grid->cellRect(k % 3, k / 3).center();
            QTest::mouseClick(grid, Qt::LeftButton, {}, at);
            QCOMPARE(w->current(), cellIndex(k / 3, k % 3));
            w->Openpicture1Click(picture(k));
        }
        waitForWorker(*w);
        for (int k = 0; k < 9; ++k)
            QCOMPARE(w->model().face(cellIndex(k / 3, k % 3)).size(), QSize(200, 200));
        // The fourth column of the first row lies outside the nine cells filled above and has no
        // face.
        QVERIFY(w->model().face(cellIndex(0, 3)).isNull());

        // A sound for the middle cell, then for every cell.
        QFile sound(path(QStringLiteral("bell & co.wav")));
        QVERIFY(sound.open(QIODevice::WriteOnly));
        // The file is 64 zero bytes with no WAV header; the window still has to take it as the
        // cell's sound.
        sound.write(QByteArray(64, '\0'));
        sound.close();
        // The middle cell becomes current, so the sound and volume below go to it; the model holds
        // that cell at index 11.
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(1, 1).center());
        w->Opensound1Click(sound.fileName());
        named<QSlider>(w.get(), "TrackBar1")->setValue(40);
        QCOMPARE(w->model().data.cells[11].volume, 40);
        // The player gets the slider's percentage as a fraction: 40 becomes 0.4.
        QCOMPARE(w->sound()->volume(), 0.4);
        named<QAction>(w.get(), "Setthissoundforallcells1")->trigger();
        // Index 99 is the last cell checked here, so the sound reached cells far outside the nine
        // shown.
        QCOMPARE(w->model().data.cells[99].soundName, sound.fileName());
        named<QAction>(w.get(), "Playsound1")->trigger(); // silent without a device, and no box

        // A hint typed and not yet left goes with the save, into its own cell.
        auto *memo = named<QPlainTextEdit>(w.get(), "Memo2");
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("Hello"));
        // Return puts a real line break into the hint; after the save the model holds it as a
        // backslash and n, and the memo shows a line break again once the cell is chosen.
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("world"));
        auto *shift = named<QLineEdit>(w.get(), "Edit15");
        shift->setText(QString()); // as typed, not yet left
        QTest::keyClicks(shift, QStringLiteral("12"));

        // Both language switches happen while the memo and Edit15 still hold edits not yet left;
        // the save below must still find them in the middle cell.
        named<QAction>(w.get(), "N9")->trigger();
        QCOMPARE(named<QComboBox>(w.get(), "ComboBox4")->currentText(), QStringLiteral("вписать"));
        named<QAction>(w.get(), "English1")->trigger();

        const QString project = path(QStringLiteral("grid"));
        // The name is given without extension; the title below shows ".qen.prj" added to it.
        w->Save1Click(project);
        QCOMPARE(w->windowTitle(), QStringLiteral("Zirn Quellin - ") + project + QStringLiteral(".qen.prj"));
        const Cell &middle = w->model().data.cells[11];
        QCOMPARE(middle.hintText, QStringLiteral("Hello\\nworld"));
        QCOMPARE(middle.hintTop, 200);
        QCOMPARE(middle.shiftHoriz, 12);
        // The language switch keeps the project's caption: it is still saved.
        named<QAction>(w.get(), "N9")->trigger();
        QCOMPARE(w->windowTitle(), QStringLiteral("Zirn Quellin - ") + project + QStringLiteral(".qen.prj"));
        named<QAction>(w.get(), "English1")->trigger();

        // A copy taken before New, to compare with what reopening brings back.
        const ProjectData saved = w->model().data;
        w->New1Click();
        QCOMPARE(w->windowTitle(), QStringLiteral("Zirn Quellin"));
        QVERIFY(w->model().data.cells[0].picName.isEmpty());
        // "Reopen" holds the project with the real path in the item's data.
        QAction *last1 = named<QAction>(w.get(), "Last1");
        QVERIFY(last1->isVisible());
        // Opens the project saved above through its Reopen entry.
        last1->trigger();
        // The file holds the shown cells only.
        // The crop that the first picture fixed is not in the file: the next pass fixes it again.
        GridSettings expected = saved.settings;
        expected.cropWidth = expected.cropHeight = 0;
        QCOMPARE(w->model().data.settings, expected);
        QCOMPARE(w->model().data.styles, saved.styles);
        for (int k = 0; k < 9; ++k)
            QCOMPARE(w->model().data.cells[cellIndex(k / 3, k % 3)], saved.cells[cellIndex(k / 3, k % 3)]);
        // The sound set for all cells does not come back for cell 99, which lies outside the shown
        // cells.
        QVERIFY(w->model().data.cells[99].soundName.isEmpty());
        QCOMPARE(w->current(), 0);
        waitForWorker(*w);
        // Once the worker finishes, the faces are back and the crop is fixed again to the
        // pictures' 300-pixel width.
        QCOMPARE(w->model().face(cellIndex(2, 2)).size(), QSize(200, 200));
        QCOMPARE(w->model().data.settings.cropWidth, 300);
        // The first cell is current after opening and has no hint; choosing the middle cell shows
        // its text with the line break restored.
        QCOMPARE(named<QPlainTextEdit>(w.get(), "Memo2")->toPlainText(), QString());
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(1, 1).center());
        QCOMPARE(named<QPlainTextEdit>(w.get(), "Memo2")->toPlainText(), QStringLiteral("Hello\nworld"));
        QCOMPARE(named<QLineEdit>(w.get(), "Edit15")->text(), QStringLiteral("12"));
    }

    void popupMenuHelpAndPreviewCommands()
    {
        auto w = window();
        GridView *grid = w->grid();
        // Right-clicking column 2, row 1 opens the popup and makes that cell current; the popup is
        // closed so the actions below can be triggered directly.
        QTest::mouseClick(grid, Qt::RightButton, {}, grid->cellRect(2, 1).center());
        QTRY_VERIFY(QApplication::activePopupWidget());
        QApplication::activePopupWidget()->close();
        named<QAction>(w.get(), "Setascenter1")->trigger();
        // Set as centre fills Edit3 with the column and Edit4 with the row of the right-clicked
        // cell.
        QCOMPARE(named<QLineEdit>(w.get(), "Edit3")->text(), QStringLiteral("2"));
        QCOMPARE(named<QLineEdit>(w.get(), "Edit4")->text(), QStringLiteral("1"));
        QCOMPARE(w->model().data.settings.centerColumn, 2);

        // A shift typed and not left is in the model when the preview is asked for.
        auto *shift = named<QLineEdit>(w.get(), "Edit16");
        shift->setFocus();
        shift->selectAll();
        QTest::keyClicks(shift, QStringLiteral("-7"));
        int seen = 0;
        // Reads the model at the moment previewRequested is emitted, so the check shows the typed
        // -7 was stored before the preview was asked for, not afterwards.
        connect(w.get(), &TForm1::previewRequested, this, [&] { seen = w->model().data.cells[cellIndex(1, 2)].shiftVert; });
        named<QAction>(w.get(), "Result1")->trigger();
        QCOMPARE(seen, -7);

        // A shift typed for cell (2, 1) and not left stays with that cell when an arrow key
        // moves the selection on.
        shift->setFocus();
        shift->selectAll();
        QTest::keyClicks(shift, QStringLiteral("33"));
        // The arrow key moves the selection from cell (1, 2) to (2, 2). The typed 33 is stored in
        // the cell that was left, and the field then shows the new cell's shift of 0.
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(w->current(), cellIndex(2, 2));
        QCOMPARE(w->model().data.cells[cellIndex(1, 2)].shiftVert, 33);
        QCOMPARE(w->model().data.cells[cellIndex(2, 2)].shiftVert, 0);
        QCOMPARE(shift->text(), QStringLiteral("0"));
        // Moves back up, so the sound chosen below goes to cell (1, 2) again.
        QTest::keyClick(grid, Qt::Key_Up);

        // "Open" of the sound group asks with the file dialog, here in Russian.
        named<QAction>(w.get(), "N9")->trigger();
        QFile sound(path(QStringLiteral("ring.ogg")));
        QVERIFY(sound.open(QIODevice::WriteOnly));
        sound.close();
        QString title;
        // Answers the next file dialog: it records the dialog's title, selects the empty .ogg file
        // and returns true.
        answerNextDialog<QFileDialog>([&](QFileDialog *d) {
            title = d->windowTitle();
            d->selectFile(sound.fileName());
            return true;
        });
        named<QPushButton>(w.get(), "Button2")->click();
        QCOMPARE(title, QStringLiteral("Выбрать звук"));
        QCOMPARE(w->model().data.cells[cellIndex(1, 2)].soundName, sound.fileName());
        // A newly chosen sound leaves the cell's volume at 100.
        QCOMPARE(w->model().data.cells[cellIndex(1, 2)].volume, 100);

        UrlCatcher urls;
        // Opened URLs go to the catcher instead of a browser. The handler and ZIRN_SITE are
        // removed right after the help command, so nothing after it uses them.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
        qputenv("ZIRN_SITE", "https://site.test/");
        named<QAction>(w.get(), "Context1")->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        qunsetenv("ZIRN_SITE");
        // The help address is ZIRN_SITE followed by the help path; the window is in Russian here,
        // and the address has no language part.
        QCOMPARE(urls.opened, QList<QUrl>({QUrl(QStringLiteral("https://site.test/products/narvelle/help/quellin/"))}));

        // The window does not get smaller than 400 x 400.
        w->resize(300, 300);
        // The resize is applied through events, so the size is polled until it settles at the 400
        // x 400 floor.
        QTRY_COMPARE(w->size(), QSize(400, 400));
    }

    void settingsAreReadAtStartAndWrittenAtExit()
    {
        QFile ini(path(QStringLiteral("Quellin.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        const QString odd = path(QStringLiteral("R&D/a.qen.prj"));
        // Lines end in CR LF, and LAST names a project in a folder "R&D" that is never created.
        ini.write("LANG=ru\r\nFFMPEG=/usr/bin/ffmpeg\r\nLAST=" + odd.toUtf8() + "\r\n");
        ini.close();
        auto w = window();
        QCOMPARE(w->language(), Language::Russian);
        QCOMPARE(named<QMenu>(w.get(), "File1")->title(), QStringLiteral("Файл"));
        QAction *last1 = named<QAction>(w.get(), "Last1");
        // The menu text doubles the ampersand so Qt shows it as written instead of as a shortcut
        // mark; the item's data keeps the path unchanged.
        QCOMPARE(last1->text(), path(QStringLiteral("R&&D/a.qen.prj")));
        QCOMPARE(last1->data().toString(), odd);
        MessageCatcher messages;
        last1->trigger(); // the folder is not there: a message, nothing opened
        QTRY_COMPARE(messages.texts.size(), 1);
        QVERIFY(messages.texts.first().contains(odd));

        named<QAction>(w.get(), "English1")->trigger();
        // Leaving through the menu writes the settings. The file comes back byte for byte with
        // only LANG changed, keeping the other lines, their order and the CR LF endings.
        named<QAction>(w.get(), "exit1")->trigger();
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(ini.readAll(), "LANG=en\r\nFFMPEG=/usr/bin/ffmpeg\r\nLAST=" + odd.toUtf8() + "\r\n");
    }

    // A border file missing beside the program stops the start-up with a message in the
    // language the settings choose: the settings are read first.
    void aMissingBorderIsToldInTheSettingsLanguage()
    {
        QVERIFY(QDir().mkpath(path(QStringLiteral("borders"))));
        // Copies the .jpg and .bmp of every border except 10.bmp, so exactly one file is missing.
        for (int k = 1; k <= kBorderCount; ++k)
            for (const char *ext : {".jpg", ".bmp"}) {
                const QString name = QString::number(k) + QLatin1String(ext);
                if (name != QLatin1String("10.bmp"))
                    QVERIFY(QFile::copy(borders() + QLatin1Char('/') + name, path(QStringLiteral("borders/") + name)));
            }
        QFile ini(path(QStringLiteral("Quellin.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("LANG=ru\r\n");
        ini.close();
        // Built directly instead of through window(), so that startUp runs inside the try below
        // and its FileError can be caught.
        TForm1 w(MainWindowPlaces{ini.fileName(), path(QStringLiteral("borders"))});
        QString reason, file;
        try {
            w.startUp();
        } catch (const FileError &e) {
            reason = e.reason();
            file = e.fileName();
        }
        // Returns the toolkit to the empty language it has in English, since the Russian start-up
        // changed it and the following tests expect English.
        setToolkitLanguage(QString());
        QCOMPARE(file, path(QStringLiteral("borders/10.bmp")));
        // The reason's wording is Russian because LANG=ru was read before the borders were
        // checked.
        QVERIFY2(reason.startsWith(QStringLiteral("файл не открывается")), qPrintable(reason));
    }

    void ctrlSOnAFullDiskSaysSoAndKeepsTheProject()
    {
        auto w = window();
        // The project file goes inside the folder FullDisk manages; the first save happens before
        // the disk is filled, so it works.
        FullDisk disk(path(QStringLiteral("disk")));
        const QString project = disk(QStringLiteral("face.qen.prj"));
        w->model().data.cells[0].picName = picture(0);
        w->Save1Click(project);
        QFile file(project);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        file.close();
        QVERIFY(!saved.isEmpty());

        w->model().data.cells[1].picName = picture(1);
        disk.fill();
        MessageCatcher messages;
        // The window must be active for the Ctrl+S key press to reach its shortcut.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(QStringLiteral("face.qen.prj")), qPrintable(messages.texts[0]));
        // The text of the system error depends on the kind of disk FullDisk set up: no space on
        // tmpfs, file too large otherwise.
        QVERIFY2(messages.texts[0].contains(disk.isTmpfs() ? QStringLiteral("No space left on device")
                                                           : QStringLiteral("File too large")),
                 qPrintable(messages.texts[0]));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The failed save leaves the earlier file byte for byte as it was, and no other file is
        // left behind in the folder.
        QCOMPARE(file.readAll(), saved);
        QCOMPARE(disk.entries(), QStringList{QStringLiteral("face.qen.prj")});
    }

    void cropChosenOnTheTurnedPicture()
    {
        auto w = window();
        QImage img(400, 300, QImage::Format_BGR888);
        img.fill(Qt::darkCyan);
        const QString file = path(QStringLiteral("wide.png"));
        QVERIFY(save_bitmap(img, file, false, 90));
        w->Openpicture1Click(file);
        // Index 1 turns the 400 x 300 picture to stand 300 x 400; ComboBox3Change is called as
        // well, because setting the index does not call it here.
        named<QComboBox>(w.get(), "ComboBox3")->setCurrentIndex(1); // 90°: the picture stands up
        w->ComboBox3Change(1);
        waitForWorker(*w);

        named<QPushButton>(w.get(), "Button5")->click();
        TForm5 *crop = w->cropWindow();
        QVERIFY(QTest::qWaitForWindowExposed(crop));
        CropImage *image = crop->image();
        image->resize(600, 800); // 300 x 400 turned picture at scale 2
        QCOMPARE(image->view().occupied(), QSize(600, 800));
        // The drag runs from lower right to upper left. At scale 2 the press at (400, 600) is
        // picture pixel (200, 300) and the release at (100, 200) is (50, 100). The crop is left
        // 50, top 100, and counts both corners: 200 - 50 + 1 = 151 wide, 300 - 100 + 1 = 201 high.
        QTest::mousePress(image, Qt::LeftButton, {}, QPoint(400, 600));
        QTest::mouseMove(image, QPoint(200, 300));
        QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(100, 200));
        QCOMPARE(named<QLineEdit>(w.get(), "Edit11")->text(), QStringLiteral("50"));
        QCOMPARE(named<QLineEdit>(w.get(), "Edit12")->text(), QStringLiteral("100"));
        QCOMPARE(named<QLineEdit>(w.get(), "Edit13")->text(), QStringLiteral("151"));
        QCOMPARE(named<QLineEdit>(w.get(), "Edit14")->text(), QStringLiteral("201"));
        QCOMPARE(crop->statusText(2), QStringLiteral("Width: 151"));
        // A release outside the picture keeps the crop.
        QTest::mousePress(image, Qt::LeftButton, {}, QPoint(10, 10));
        // The release at x = 700 lies past the 600-pixel-wide image, so the crop of 151 stays.
        QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(700, 10));
        QCOMPARE(w->model().data.settings.cropWidth, 151);

        crop->close();
        QVERIFY(w->worker()->busy()); // closing renders the cells again with the crop
        waitForWorker(*w);
        // Button6 empties the crop fields. The check accepts either a crop width of 0 or a worker
        // that is already rendering again.
        named<QPushButton>(w.get(), "Button6")->click();
        QCOMPARE(named<QLineEdit>(w.get(), "Edit13")->text(), QString());
        QCOMPARE(w->model().data.settings.cropWidth == 0 || w->worker()->busy(), true);
    }

    // A project opened while the one before still renders: nothing the earlier pass makes
    // reaches the new grid; its cells stay empty until their own pictures come.
    void aProjectOpenedWhileTheLastOneRendersShowsOnlyItsOwnPictures()
    {
        // The red picture is large, so rendering nine of them is still going on when the second
        // project opens, which the busy check below confirms.
        QImage red(1600, 1200, QImage::Format_BGR888), green(120, 90, QImage::Format_BGR888);
        red.fill(Qt::red);
        green.fill(Qt::green);
        const QString redFile = path(QStringLiteral("red.jpg")), greenFile = path(QStringLiteral("green.png"));
        QVERIFY(save_bitmap(red, redFile, false, 90));
        QVERIFY(save_bitmap(green, greenFile, false, 90));
        ProjectData many;
        many.settings.columns = many.settings.rows = 3;
        for (int k = 0; k < 9; ++k)
            many.cells[cellIndex(k / 3, k % 3)].picName = redFile;
        ProjectData one;
        one.settings.columns = 2;
        one.settings.rows = 1;
        one.cells[0].picName = greenFile;
        saveProject(many, path(QStringLiteral("many.qen.prj")));
        saveProject(one, path(QStringLiteral("one.qen.prj")));

        auto w = window();
        QList<int> changed;
        // Records the index of every face the worker reports, so the test can see which cells an
        // earlier pass would have touched.
        connect(w->worker(), &ReScaleImages::faceChanged, w.get(), [&](int index) { changed << index; });
        w->Open1Click(path(QStringLiteral("many.qen.prj")));
        QVERIFY(w->worker()->busy());
        w->Open1Click(path(QStringLiteral("one.qen.prj")));
        // Right after the second project opens, no cell has a face, not even one the first pass
        // had already finished.
        for (int i = 0; i < kCellCount; ++i)
            QVERIFY2(w->model().face(i).isNull(), qPrintable(QString::number(i)));
        // Reports queued before this point are dropped; only what arrives while waiting counts.
        changed.clear();
        waitForWorker(*w);
        QCOMPARE(changed, QList<int>{0});
        for (int i = 1; i < kCellCount; ++i)
            QVERIFY2(w->model().face(i).isNull(), qPrintable(QString::number(i)));
        RenderSettings own = w->model().data.settings.renderSettings();
        // The face equals a fresh rendering of the green file with the project's own settings, not
        // anything left by the red pass.
        QCOMPARE(w->model().face(0), renderCellFile(greenFile, own, 0, 0));
    }

    // A project whose 25 pictures are all gone: one message naming the first ones and counting
    // the rest, the whole list in its details.
    void aProjectWithEveryPictureGoneGivesAShortMessage()
    {
        ProjectData gone;
        gone.settings.columns = gone.settings.rows = 5;
        for (int k = 0; k < 25; ++k)
            gone.cells[cellIndex(k / 5, k % 5)].picName = path(QStringLiteral("gone%1.jpg").arg(k, 2, 10, QLatin1Char('0')));
        saveProject(gone, path(QStringLiteral("gone.qen.prj")));
        auto w = window();
        MessageCatcher messages;
        w->Open1Click(path(QStringLiteral("gone.qen.prj")));
        waitForWorker(*w);
        QTRY_COMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].count(QLatin1Char('\n')) <= 10, qPrintable(messages.texts[0]));
        // 25 missing files, 15 of them counted as the rest, leaves 10 named in the message itself.
        QVERIFY2(messages.texts[0].endsWith(QStringLiteral("\u2026 (+15)")), qPrintable(messages.texts[0]));
        for (int k = 0; k < 25; ++k)
            QVERIFY(messages.details[0].contains(QStringLiteral("gone%1.jpg").arg(k, 2, 10, QLatin1Char('0'))));
    }

    void twoProjectsOpenedInTurnEachFixTheirOwnCrop()
    {
        // A project of small pictures, then one of larger pictures whose top-left corner is
        // of another colour than the rest.
        QImage small(80, 60, QImage::Format_BGR888), large(564, 317, QImage::Format_BGR888);
        small.fill(Qt::darkGreen);
        large.fill(Qt::blue);
        for (int y = 0; y < 60; ++y)
            std::fill_n(large.scanLine(y), 80 * 3, uchar(40));
        const QString smallFile = path(QStringLiteral("small.png")), largeFile = path(QStringLiteral("large.png"));
        QVERIFY(save_bitmap(small, smallFile, false, 90));
        QVERIFY(save_bitmap(large, largeFile, false, 90));
        const auto project = [&](const QString &name, const QString &picture) {
            ProjectData d;
            d.settings.columns = d.settings.rows = 1;
            d.cells[0].picName = picture;
            saveProject(d, path(name));
            return path(name);
        };
        const QString first = project(QStringLiteral("small.qen.prj"), smallFile);
        const QString second = project(QStringLiteral("large.qen.prj"), largeFile);

        auto w = window();
        w->Open1Click(first);
        waitForWorker(*w);
        QCOMPARE(QSize(w->model().data.settings.cropWidth, w->model().data.settings.cropHeight), QSize(80, 60));
        w->Open1Click(second);
        waitForWorker(*w);
        // The second project's crop is the whole 564 x 317 picture despite its differently
        // coloured corner; the 80 x 60 crop of the first project is not carried over.
        QCOMPARE(QSize(w->model().data.settings.cropWidth, w->model().data.settings.cropHeight), QSize(564, 317));
        RenderSettings whole = w->model().data.settings.renderSettings();
        QCOMPARE(w->model().face(0), renderCellFile(largeFile, whole, 0, 0));

        // A crop the user chose stays over an opening.
        emit w->cropWindow()->cropChosen(QRect(10, 20, 30, 40));
        w->Open1Click(first);
        waitForWorker(*w);
        const GridSettings &s = w->model().data.settings;
        QCOMPARE(QRect(s.cropLeft, s.cropTop, s.cropWidth, s.cropHeight), QRect(10, 20, 30, 40));
    }
};

// Creates the application and runs every private slot in order; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "ui_main_window.moc"
