// The main window's project files, recent projects, settings file and caption languages.
#include "main_window.h"

#include "about_box.h"
#include "captions.h"
#include "preview_image.h"
#include "toolkit_language.h"
#include "plain_text.h"

#include <QAction>
#include <QComboBox>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace brimora {

namespace {

const char *const kProjectFilter = "Zirn Brimora Project (*.brm.prj);;All files (*)";
// The suffix is compared with the last eight characters of a path, lowercased. "turn.BRM.PRJ" is
// therefore kept as it is, while "turn.prj" becomes "turn.prj.brm.prj".
const QString kProjectExtension = QStringLiteral(".brm.prj");

} // namespace

// ---- project files ----

Project TForm2::currentProject() const
{
    // Gathers exactly the fields that applyProject writes back: the list, rotation index, crop
    // fields, range, background, key frames and the export dialog's controls.
    Project p;
    for (int i = 0; i < ListBox1->count(); ++i)
        p.sources << ListBox1->item(i)->text();
    p.rotation = ComboBox1->currentIndex();
    p.crop = cropFields();
    p.range = range();
    p.background = BACKGROUND_COLOR;
    // Key frames are numbered from 1. With no key frames the loop does not run and the project
    // holds no tune points.
    for (int row = 1; row <= m_turn.keys().keyCount(); ++row)
        p.tunePoints.push_back(m_turn.keys().keyFields(row));
    p.exportFrames = Form8->Edit1->text();
    p.exportDir = Form8->Edit2->text();
    p.exportType = Form8->ComboBox1->currentIndex();
    p.jpegQuality = Form8->TrackBar1->value();
    p.exportWidth = Form8->Edit4->text();
    p.exportHeight = Form8->Edit5->text();
    p.proportional = Form8->CheckBox1->isChecked();
    p.viewer = Form8->CheckBox2->isChecked();
    return p;
}

bool TForm2::saveProject(const QString &chosen)
{
    QString path = chosen;
    if (path.right(8).toLower() != kProjectExtension)
        path += kProjectExtension;
    const Project project = currentProject();
    // Paths inside the project are checked as well as the target. The project's offending path is
    // reported first; the target is reported only when the project has none.
    if (const QString bad = pathWithLineBreak(project); !bad.isEmpty() || hasLineBreak(path)) {
        refuseLineBreak(bad.isEmpty() ? path : bad);
        return false;
    }
    try {
        projectFile(project).save(path);
    } catch (const FileError &e) {
        PlainMessageBox::warning(this, QStringLiteral("Brimora"), QString::fromLocal8Bit(e.what()));
        return false;
    }
    // The dialog name, caption and recent list move to the new path only after the write has
    // succeeded.
    SaveDialogFileName = path;
    setWindowTitle(QStringLiteral("Brimora - ") + path);
    LAST_PROJECT = path;
    Addlast1Click();
    // Addlast1Click stores LAST_PROJECT in the recent list, and Showlast1Click redraws the
    // "Reopen" entries from it.
    Showlast1Click();
    return true;
}

void TForm2::refuseLineBreak(const QString &path)
{
    PlainMessageBox::warning(this, QStringLiteral("Brimora"),
                         (isRussian(LANG) ? QStringLiteral("Путь содержит перевод строки, который нельзя записать в файл проекта или настроек:\n%1")
                                          : QStringLiteral("A path holds a line break, which project and settings files cannot keep:\n%1"))
                             .arg(path));
}

bool TForm2::openProject(const QString &path)
{
    // The path goes to the recent list, which the settings file keeps one a line.
    if (hasLineBreak(path)) {
        refuseLineBreak(path);
        return false;
    }
    KeyValueFile file;
    try {
        // Read whole before anything is cleared: a file that fails changes nothing.
        file = KeyValueFile::load(path);
    } catch (const FileError &e) {
        PlainMessageBox::warning(this, QStringLiteral("Brimora"), QString::fromLocal8Bit(e.what()));
        return false;
    }
    // New1Click runs only once the file has been read whole, so a failed read leaves the open
    // project untouched.
    New1Click();
    Project base;
    // The project is read over a base that holds the folder the export dialog shows now.
    base.exportDir = Form8->Edit2->text();
    applyProject(readProject(file, base), path);
    return true;
}

void TForm2::applyProject(const Project &p, const QString &path)
{
    // While MANUAL is set, handlers that test it return at once, so filling the controls posts no
    // previews. The spin boxes' and partner list's handlers are among them.
    MANUAL = true;
    ListBox1->addItems(p.sources);
    ComboBox1->setCurrentIndex(p.rotation);
    // The rotation index becomes degrees; index 2 gives an ANGLE of 180.
    ANGLE = p.rotation * 90;
    QLineEdit *edits[] = {Edit1, Edit2, Edit3, Edit4};
    for (size_t i = 0; i < p.crop.size(); ++i)
        edits[i]->setText(p.crop[i]);
    setFirstLastSpins(p.range);
    // The background is optional: a project without one keeps the current colour.
    if (p.background)
        BACKGROUND_COLOR = *p.background;
    for (const QStringList &fields : p.tunePoints)
        m_turn.keys().readKeyframe(fields);
    Form8->Edit1->setText(p.exportFrames);
    Form8->Edit2->setText(p.exportDir);
    Form8->ComboBox1->setCurrentIndex(p.exportType);
    Form8->TrackBar1->setValue(p.jpegQuality);
    Form8->Edit4->setText(p.exportWidth);
    Form8->Edit5->setText(p.exportHeight);
    Form8->CheckBox1->setChecked(p.proportional);
    Form8->CheckBox2->setChecked(p.viewer);
    MANUAL = false;

    setWindowTitle(QStringLiteral("Brimora - ") + path);
    PageControl1->setCurrentIndex(0);
    SaveDialogFileName = path;
    OpenDialogFileName.clear();

    // LOADED must be set first. Drawfirstandlast1Click and the tuning handlers return at once
    // while it is false.
    LOADED = true;
    MANUAL = true;
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    MANUAL = false;
    Drawfirstandlast1Click();
    restoreTuningTab();
    LAST_PROJECT = path;
    Addlast1Click();
    Showlast1Click();
    ListBox1Click();

    // The crop fields hold left, top, width and height; the corners are derived from them. Fields
    // "10", "20", "100", "50" give x1 10, y1 20, x2 109, y2 69. The sum is clamped in 64 bits so
    // that a huge width cannot overflow int.
    if (hasCrop(p.crop)) {
        crop.x1 = keyValueInt(p.crop[0], 0);
        crop.y1 = keyValueInt(p.crop[1], 0);
        crop.x2 = int(std::clamp<qint64>(qint64(keyValueInt(p.crop[2], 200)) + crop.x1 - 1, INT_MIN, INT_MAX));
        crop.y2 = int(std::clamp<qint64>(qint64(keyValueInt(p.crop[3], 200)) + crop.y1 - 1, INT_MIN, INT_MAX));
        Image1->setOutline(QRect());
        Drawselection1Click();
    }
}

void TForm2::Save1Click()
{
    // With no name yet, Save asks like Save as; cancelling writes nothing.
    if (SaveDialogFileName.isEmpty()) {
        const QString chosen =
            QFileDialog::getSaveFileName(this, QString(), QString(), QString::fromLatin1(kProjectFilter));
        if (chosen.isEmpty())
            return;
        SaveDialogFileName = chosen;
    }
    saveProject(SaveDialogFileName);
}

void TForm2::Saveas1Click()
{
    const QString chosen =
        QFileDialog::getSaveFileName(this, QString(), SaveDialogFileName, QString::fromLatin1(kProjectFilter));
    if (chosen.isEmpty())
        return;
    SaveDialogFileName = chosen;
    saveProject(chosen);
}

void TForm2::Open1Click()
{
    // A preset name is used once and then cleared, so the next Open asks again.
    QString path = OpenDialogFileName;
    OpenDialogFileName.clear();
    if (path.isEmpty()) {
        path = QFileDialog::getOpenFileName(this, QString(), QString(), QString::fromLatin1(kProjectFilter));
        if (path.isEmpty())
            return;
    }
    openProject(path);
}

void TForm2::LastClick(int k)
{
    // Entries are numbered 1 .. 10; any other k does nothing.
    if (k < 1 || k > int(Last.size()))
        return;
    // The entry keeps the real path beside its caption, whose "&" are doubled for the menu.
    OpenDialogFileName = Last[size_t(k - 1)]->data().toString();
    Open1Click();
}

void TForm2::Addlast1Click()
{
    LastBox.add(LAST_PROJECT);
}

void TForm2::Showlast1Click()
{
    const QStringList shown = LastBox.newestFirst();
    // Only as many paths as there are menu entries are shown. Entries past the list's length are
    // not hidden here.
    for (int k = 0; k < int(shown.size()) && k < int(Last.size()); ++k) {
        Last[size_t(k)]->setText(RecentProjects::menuCaption(shown[k]));
        Last[size_t(k)]->setData(shown[k]);
        Last[size_t(k)]->setVisible(true);
    }
}

// ---- settings ----

void TForm2::ReadINI1Click()
{
    // The defaults are set before reading. m_settingsRead is true even when no file exists, so the
    // settings are still written at the end.
    FFMPEG.clear();
    LANG = QStringLiteral("en");
    m_settingsRead = true;
    // A missing settings file is not an error: the defaults stand.
    if (!QFile::exists(INIPath))
        return;
    try {
        const Settings settings = readSettings(KeyValueFile::load(INIPath));
        FFMPEG = settings.ffmpeg;
        LANG = settings.lang;
        // Recent paths are appended in the order the file lists them.
        for (const QString &path : settings.recent.items())
            LastBox.append(path);
    } catch (const FileError &e) {
        // An unreadable file is kept as it is: it is not written over at the end either.
        m_settingsRead = false;
        PlainMessageBox::warning(this, QStringLiteral("Brimora"), QString::fromLocal8Bit(e.what()));
    }
    // Runs after a failed read too, so the menu shows whatever the list already holds.
    Showlast1Click();
}

void TForm2::SaveINI1Click()
{
    Settings settings;
    settings.ffmpeg = FFMPEG;
    settings.lang = LANG;
    settings.recent = LastBox;
    try {
        settingsFile(settings).save(INIPath);
    } catch (const FileError &e) {
        // The window is going: the reason goes where a program's last words go.
        std::fprintf(stderr, "Brimora: %s\n", e.what());
    }
}

void TForm2::Timer1Timer()
{
    // Stopped first so that the settings are read only once.
    Timer1->stop();
    ReadINI1Click();
    if (isRussian(LANG)) {
        // The handler applies the language, and the action is checked by hand to match.
        N6Click();
        N6->setChecked(true);
    } else {
        English1Click();
        English1->setChecked(true);
    }
}

// ---- languages ----

void TForm2::English1Click()
{
    LANG = QStringLiteral("en");
    applyLanguage();
}

void TForm2::N6Click()
{
    LANG = QStringLiteral("ru");
    applyLanguage();
}

void TForm2::applyLanguage()
{
    applyCaptions(this, kMainWindowCaptions, languageOf(LANG));
    // Header widths differ between languages, so the tuning columns are fitted again.
    fitTuningColumns();
    Showstatus1Click();
    // The about box may not have been created yet; its captions are then skipped.
    if (AboutBox)
        applyCaptions(AboutBox, kAboutCaptions, languageOf(LANG));
    applyCaptions(Form3, kImportCaptions, languageOf(LANG));
    applyCaptions(Form8, kExportCaptions, languageOf(LANG));
    applyCaptions(Form9, kParametersCaptions, languageOf(LANG));
    // Qt's own dialogs (files, colours, message-box buttons) follow.
    setToolkitLanguage(LANG);
}

} // namespace brimora
