// Brimora's project files, recent projects, settings file and caption languages, driven
// through the main window; and the import from video with the real ffmpeg.
#include "captions.h"
#include "main_window.h"
#include "preview_image.h"
#include "test_video.h"
#include "window_test_support.h"

#include "about_box.h"
#include "ffmpeg_runner.h"
#include "picture_files.h"
#include "toolkit_reasons.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace brimora;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct Window {
    CaptionTable table;
    QWidget *widget;
};

// Every text a window's controls show: labels, buttons, group boxes, tabs, menus, actions.
QStringList shownTexts(QWidget *window)
{
    QStringList texts{window->windowTitle()};
    for (QLabel *l : window->findChildren<QLabel *>())
        texts << l->text();
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        texts << b->text();
    for (QGroupBox *g : window->findChildren<QGroupBox *>())
        texts << g->title();
    for (QTabWidget *t : window->findChildren<QTabWidget *>())
        for (int i = 0; i < t->count(); ++i)
            texts << t->tabText(i);
    for (QMenu *m : window->findChildren<QMenu *>())
        texts << m->title();
    for (QAction *a : window->findChildren<QAction *>())
        texts << a->text();
    return texts;
}

} // namespace

class TestFilesAndLanguages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void languagesFromTheSettingsAndTheMenu();
    void settingsReadAfterASecondWrittenOnlyOnceRead();
    void saveOpenReopenAndNew();
    void failedOpenAndSaveChangeNothing();
    void importFromVideo();

private:
    // A window whose settings file lies in a folder of its own.
    void prepare(TForm2 &w, const QString &name);
    QTemporaryDir m_dir;
    QStringList m_files;
};

void TestFilesAndLanguages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Names with "," and "&", which the project file and the recent list must keep.
    for (int i = 0; i < 4; ++i) {
        m_files << m_dir.filePath(QStringLiteral("shot %1, left & right.png").arg(i));
        QImage img(80, 60, QImage::Format_BGR888);
        img.fill(QColor(i * 60, 90, 200));
        QVERIFY(save_bitmap(img, m_files.last(), false, 90));
    }
}

void TestFilesAndLanguages::prepare(TForm2 &w, const QString &name)
{
    QDir(m_dir.path()).mkpath(name);
    w.INIPath = m_dir.filePath(name + "/Brimora.ini");
    w.CurPath = m_dir.filePath(name);
}

void TestFilesAndLanguages::languagesFromTheSettingsAndTheMenu()
{
    TForm2 w;
    prepare(w, "lang");
    TAboutBox about(AboutProgram::Brimora, &w);
    AboutBox = &about;
    const Window windows[] = {{kMainWindowCaptions, &w},
                              {kImportCaptions, w.Form3},
                              {kExportCaptions, w.Form8},
                              {kParametersCaptions, w.Form9},
                              {kAboutCaptions, &about}};
    // The captions found only in the English column: none may show in Russian.
    QSet<QString> englishOnly;
    for (const Window &win : windows)
        for (const CaptionEntry &e : win.table)
            if (QString::fromUtf8(e.english) != QString::fromUtf8(e.russian))
                englishOnly << QString::fromUtf8(e.english);

    struct Case {
        QByteArray ini;
        bool russian;
    } cases[] = {{"LANG=ru\r\n", true}, {"LANG=RU\r\n", false}, {"LANG=ru\r\n", true}, {"LANG=de\r\n", false}};
    for (const Case &c : cases) {
        writeAll(w.INIPath, c.ini);
        w.Timer1Timer();
        QCOMPARE(w.LANG, c.russian ? QStringLiteral("ru") : QStringLiteral("en"));
        QCOMPARE(w.N6->isChecked(), c.russian);
        QCOMPARE(w.English1->isChecked(), !c.russian);
        QCOMPARE(reasonLanguage(), c.russian ? Language::Russian : Language::English);
        for (const Window &win : windows) {
            for (const CaptionEntry &e : win.table)
                QCOMPARE(shownCaption(win.widget, QString::fromLatin1(e.control)),
                         QString::fromUtf8(c.russian ? e.russian : e.english));
            if (c.russian)
                for (const QString &text : shownTexts(win.widget))
                    QVERIFY2(!englishOnly.contains(text), qPrintable(win.widget->objectName() + ": " + text));
        }
    }
    // Every control of every table exists.
    for (const Window &win : windows)
        QCOMPARE(applyCaptions(win.widget, win.table, Language::English), QStringList());

    // The menu switches at once; the angle column reads "Angle" again, not "Alpha".
    w.N6->trigger();
    QCOMPARE(w.turnTuning().grid().headers().at(4), QStringLiteral("Угол"));
    w.addPictures(m_files);
    QTRY_VERIFY(!w.Image1->picture().isNull());
    QCOMPARE(w.StatusPanel[2]->text(), QStringLiteral("Изображений: 4"));
    QCOMPARE(w.StatusPanel[3]->text(), QStringLiteral("Выбранно: 4"));
    w.English1->trigger();
    QCOMPARE(w.turnTuning().grid().headers().at(4), QStringLiteral("Angle"));
    QCOMPARE(w.StatusPanel[2]->text(), QStringLiteral("All images: 4"));
    QCOMPARE(w.LANG, QStringLiteral("en"));

    MessageCatcher messages;
    w.N6->trigger();
    w.New1Click();
    w.Export1Click();
    QCOMPARE(messages.texts, QStringList{"Изображения не загружены!"});
    AboutBox = nullptr;
}

void TestFilesAndLanguages::settingsReadAfterASecondWrittenOnlyOnceRead()
{
    const QByteArray before = "FFMPEG=/opt/my ffmpeg\r\nLANG=ru\r\nLAST=/p/old.brm.prj\r\nCUSTOM=kept?\r\n";
    QString ini;
    {
        // Closed before the timer: the settings are neither read nor written over.
        TForm2 w;
        prepare(w, "early");
        ini = w.INIPath;
        writeAll(ini, before);
        QVERIFY(w.Timer1->isActive());
        QCOMPARE(w.Timer1->interval(), 1000);
    }
    QCOMPARE(readAll(ini), before);
    {
        TForm2 w;
        prepare(w, "early");
        QTRY_VERIFY_WITH_TIMEOUT(!w.Timer1->isActive(), 3000);
        QCOMPARE(w.FFMPEG, QStringLiteral("/opt/my ffmpeg"));
        QCOMPARE(w.LANG, QStringLiteral("ru"));
        QVERIFY(w.Last[0]->isVisible());
        QCOMPARE(w.Last[0]->data().toString(), QStringLiteral("/p/old.brm.prj"));
        QVERIFY(!w.Last[1]->isVisible());
        w.setFfmpegPath("/usr/bin/ffmpeg");
        w.English1->trigger();
    }
    QCOMPARE(readAll(ini), QByteArray("FFMPEG=/usr/bin/ffmpeg\r\nLANG=en\r\nLAST=/p/old.brm.prj\r\n"));
}

void TestFilesAndLanguages::saveOpenReopenAndNew()
{
    TForm2 w;
    prepare(w, "projects");
    w.Timer1Timer();
    w.addPictures(m_files);
    QTRY_VERIFY(!w.Image1->picture().isNull());
    w.ComboBox1->setCurrentIndex(1);
    w.ComboBox1Change();
    QTRY_COMPARE(w.Image1->picture().size(), QSize(60, 80));
    w.Edit1->setText("5");
    w.Edit2->setText("6");
    w.Edit3->setText("40");
    w.Edit4->setText("50");
    w.SpinEdit2->setValue(3);
    w.SpinEdit1->setValue(1);
    w.turnTuning().setParameter(1, Alpha, 30); // key frame on picture 2
    w.Form8->Edit1->setText("36");
    w.Form8->ComboBox1->setCurrentIndex(ExportPng);
    w.Form8->TrackBar1->setValue(55);
    w.Form8->Edit4->setText("400");
    w.Form8->Edit5->setText("300");
    w.Form8->CheckBox2->setChecked(false);
    w.BACKGROUND_COLOR = 0x00FF00;

    // Saved under a name without the extension, then an upper-case one kept as typed.
    const QString folder = m_dir.filePath("projects/a & b, c");
    QVERIFY(QDir().mkpath(folder));
    w.SaveDialogFileName = folder + "/turn";
    w.Save1Click();
    const QString path = folder + "/turn.brm.prj";
    QVERIFY(QFile::exists(path));
    QCOMPARE(w.windowTitle(), "Brimora - " + path);
    QCOMPARE(w.LAST_PROJECT, path);
    QVERIFY(w.saveProject(folder + "/TWO.BRM.PRJ"));
    QVERIFY(QFile::exists(folder + "/TWO.BRM.PRJ"));
    QCOMPARE(w.LastBox.items(), (QStringList{path, folder + "/TWO.BRM.PRJ"}));
    QCOMPARE(w.Last[0]->data().toString(), folder + "/TWO.BRM.PRJ");
    QVERIFY(w.Last[0]->text().contains("a && b, c")); // the menu shows one "&"

    // "New" forgets the file name, so the next Save asks instead of writing over it.
    w.New1Click();
    QCOMPARE(w.windowTitle(), QStringLiteral("Brimora"));
    QVERIFY(w.SaveDialogFileName.isEmpty());
    QCOMPARE(w.ListBox1->count(), 0);
    QCOMPARE(w.Form8->Edit1->text(), QStringLiteral("100"));

    // Reopen the first project from the menu: everything comes back.
    w.Last[1]->trigger();
    QCOMPARE(w.windowTitle(), "Brimora - " + path);
    QCOMPARE(w.ListBox1->count(), 4);
    QCOMPARE(w.ListBox1->item(0)->text(), m_files[0]);
    QCOMPARE(w.ComboBox1->currentIndex(), 1);
    QCOMPARE(w.ANGLE, 90);
    QCOMPARE(w.cropFields(), (CropFields{"5", "6", "40", "50"}));
    QCOMPARE(w.SpinEdit1->value(), 1);
    QCOMPARE(w.SpinEdit2->value(), 3);
    QCOMPARE(w.turnTuning().keys().keyCount(), 1);
    QCOMPARE(w.turnTuning().keys().key(1).path, m_files[2]);
    QCOMPARE(w.turnTuning().grid().frameTexts(1)[Alpha], QStringLiteral("30"));
    QCOMPARE(w.Form8->Edit1->text(), QStringLiteral("36"));
    QCOMPARE(w.Form8->ComboBox1->currentIndex(), int(ExportPng));
    QCOMPARE(w.Form8->TrackBar1->value(), 55);
    QCOMPARE(w.Form8->Edit4->text(), QStringLiteral("400"));
    QVERIFY(!w.Form8->CheckBox2->isChecked());
    QVERIFY(w.Form8->CheckBox1->isChecked());
    QCOMPARE(w.BACKGROUND_COLOR, 0x00FF00u);
    QCOMPARE(w.SaveDialogFileName, path);
    QVERIFY(w.OpenDialogFileName.isEmpty());
    QCOMPARE(w.crop.x1, 5);
    QCOMPARE(w.crop.x2, 44);
    QVERIFY(w.Image1->outline().has_value());
    // Opened again: one entry, now the newest.
    QCOMPARE(w.LastBox.items(), (QStringList{folder + "/TWO.BRM.PRJ", path}));

    // Saving writes back without asking.
    QFile::remove(path);
    w.Save1Click();
    QVERIFY(QFile::exists(path));

    // Eleven projects: the oldest goes.
    for (int i = 0; i < 10; ++i)
        QVERIFY(w.saveProject(folder + QStringLiteral("/p%1").arg(i)));
    QCOMPARE(w.LastBox.items().size(), 10);
    QVERIFY(!w.LastBox.items().contains(folder + "/TWO.BRM.PRJ"));
    QCOMPARE(w.Last[0]->data().toString(), folder + "/p9.brm.prj");
}

void TestFilesAndLanguages::failedOpenAndSaveChangeNothing()
{
    TForm2 w;
    prepare(w, "failures");
    w.Timer1Timer();
    w.addPictures(m_files);
    QVERIFY(w.saveProject(m_dir.filePath("failures/good")));
    const QString title = w.windowTitle();
    const QStringList recent = w.LastBox.items();
    MessageCatcher messages;

    w.OpenDialogFileName = m_dir.filePath("failures/missing.brm.prj");
    w.Open1Click();
    QTRY_COMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts.last().contains("missing.brm.prj"));
    QCOMPARE(w.ListBox1->count(), 4);
    QCOMPARE(w.windowTitle(), title);
    QVERIFY2(w.OpenDialogFileName.isEmpty(), "the next Open asks again");

    QVERIFY(!w.saveProject(m_dir.filePath("failures/no such folder/x")));
    QCOMPARE(messages.texts.size(), 2);
    QCOMPARE(w.windowTitle(), title);
    QCOMPARE(w.LastBox.items(), recent);

    // A path with a line break would put its own keys into the file: refused.
    w.ListBox1->addItem(m_dir.filePath("evil\nLAST_FRAME=99.png"));
    QVERIFY(!w.saveProject(m_dir.filePath("failures/evil")));
    QCOMPARE(messages.texts.size(), 3);
    QVERIFY(!QFile::exists(m_dir.filePath("failures/evil.brm.prj")));
    QCOMPARE(w.LastBox.items(), recent);

    // Opening a file whose name holds a line break would put it into the settings file.
    const QString evilName = m_dir.filePath("failures/x\nLANG=ru.brm.prj");
    writeAll(evilName, "SOURCE=/p/a.jpg\r\n");
    QVERIFY(!w.openProject(evilName));
    QCOMPARE(messages.texts.size(), 4);
    QCOMPARE(w.LastBox.items(), recent);
    QCOMPARE(w.ListBox1->count(), 5);

    // A project that is a named pipe: no writer ever opens it, so an open that waited for one
    // would never come back. Refused at once, and the pipe stays out of the recent list.
    const QString pipe = m_dir.filePath("failures/pipe.brm.prj");
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    w.OpenDialogFileName = pipe;
    w.Open1Click();
    QTRY_COMPARE(messages.texts.size(), 5);
    QVERIFY(messages.texts.last().contains("pipe.brm.prj"));
    QVERIFY(messages.texts.last().contains("not an ordinary file"));
    QCOMPARE(w.LastBox.items(), recent);
    QCOMPARE(w.windowTitle(), title);

    // "Save as" onto a link to a device node of the test's own: refused, the device stays.
    for (int i = w.ListBox1->count() - 1; i >= 0; --i)
        if (w.ListBox1->item(i)->text().contains(QLatin1Char('\n')))
            delete w.ListBox1->takeItem(i);
    QString device = m_dir.filePath("failures/null-device");
    if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        device = QStringLiteral("/dev/null");
    const QString link = m_dir.filePath("failures/device.brm.prj");
    QVERIFY(QFile::link(device, link));
    QVERIFY(!w.saveProject(link));
    QCOMPARE(messages.texts.size(), 6);
    QVERIFY2(messages.texts.last().contains("not to an ordinary file"), qPrintable(messages.texts.last()));
    struct stat st {};
    QCOMPARE(stat(QFile::encodeName(device).constData(), &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));
    QCOMPARE(w.LastBox.items(), recent);

    // A settings file that is a named pipe: read at start without waiting, reported, and not
    // written over at the end.
    TForm2 other;
    prepare(other, "pipe settings");
    QCOMPARE(mkfifo(QFile::encodeName(other.INIPath).constData(), 0600), 0);
    other.ReadINI1Click();
    QTRY_COMPARE(messages.texts.size(), 7);
    QVERIFY(messages.texts.last().contains("Brimora.ini"));
    other.SaveINI1Click();
    QCOMPARE(lstat(QFile::encodeName(other.INIPath).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

void TestFilesAndLanguages::importFromVideo()
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    QVERIFY2(!ffmpeg.isEmpty(), "ffmpeg is needed");
    TForm2 w;
    prepare(w, "import");
    w.Timer1Timer();
    // A video and a folder whose names a shell would run.
    const QString video = m_dir.filePath("import/-clip \"$(touch pwned)\" `id`.mp4");
    QVERIFY(makeTestVideo(video, 6));
    const QString folder = m_dir.filePath("import/frames 100% $HOME");
    TForm3 *d = w.Form3;
    MessageCatcher messages;

    // No ffmpeg chosen: said so, nothing run. Typing into the field chooses nothing.
    d->show();
    QVERIFY(d->Edit1->isReadOnly());
    d->Edit1->setText(ffmpeg);
    d->Edit2->setText(video);
    d->Edit3->setText(folder);
    d->Button5Click();
    QTRY_COMPARE(messages.texts.size(), 1);
    QVERIFY(!d->runner->isRunning());

    w.setFfmpegPath(ffmpeg);
    d->hide();
    d->show();
    QCOMPARE(d->Edit1->text(), ffmpeg);
    d->Edit2->setText(video);
    d->Edit3->setText(folder);
    d->Button5Click();
    QVERIFY(!d->Button5->isEnabled()); // one extraction at a time
    QTRY_VERIFY_WITH_TIMEOUT(d->Button5->isEnabled(), 20000);
    QCOMPARE(d->runner->outcome(), FfmpegRunner::Outcome::Succeeded);
    QCOMPARE(d->ProgressBar1->format(), QStringLiteral("6"));
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             (QStringList{"00001.jpg", "00002.jpg", "00003.jpg", "00004.jpg", "00005.jpg", "00006.jpg"}));
    QVERIFY(!QFile::exists(m_dir.filePath("import/pwned")));
    QVERIFY(!QFile::exists("pwned"));
    QCOMPARE(messages.texts.size(), 1);

    // No folder, or one of blanks: refused naming the field, ffmpeg not run, nothing written in
    // the current folder or the root (where the pictures' names joined to it would put them).
    const auto entries = [](const QString &f) {
        return QDir(f).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList here = entries("."), root = entries("/");
    for (const QString &none : {QString(), QStringLiteral("  ")}) {
        d->Edit3->setText(none);
        d->Button5Click();
        QVERIFY(!d->runner->isRunning());
        QVERIFY(d->Button5->isEnabled());
        QCOMPARE(messages.texts.last(), reasonText(Reason::NameNotGiven).arg(d->Label3->text()));
    }
    QCOMPARE(messages.texts.size(), 3);
    QCOMPARE(entries("."), here);
    QCOMPARE(entries("/"), root);
    d->Edit3->setText(folder);

    // PNG and a failure: ffmpeg's own last error line is shown.
    d->ComboBox1->setCurrentIndex(1);
    d->Edit2->setText(m_dir.filePath("import/missing.mp4"));
    d->Button5Click();
    QTRY_COMPARE_WITH_TIMEOUT(messages.texts.size(), 4, 20000);
    QVERIFY2(messages.texts.last().contains("missing.mp4"), qPrintable(messages.texts.last()));

    // "Not installed?" opens a download page in the browser.
    UrlCatcher urls;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
    d->Button2->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(urls.opened.size(), 1);
    QVERIFY(urls.opened.first().toString().contains("ffmpeg"));

    // Closing the dialog ends a run under way.
    QVERIFY(makeTestVideo(m_dir.filePath("import/long.mp4"), 600, 320, 240));
    d->Edit2->setText(m_dir.filePath("import/long.mp4"));
    d->Edit3->setText(m_dir.filePath("import/long"));
    d->Button5Click();
    QVERIFY(d->runner->isRunning());
    d->Button6Click();
    QTRY_VERIFY_WITH_TIMEOUT(!d->runner->isRunning(), 20000);
    QCOMPARE(d->runner->outcome(), FfmpegRunner::Outcome::Cancelled);
    QVERIFY(d->Button5->isEnabled());
    QCOMPARE(messages.texts.size(), 4);
}

QTEST_MAIN(TestFilesAndLanguages)
#include "ui_files_and_languages.moc"
