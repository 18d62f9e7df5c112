// The main window's image-set and settings commands: saving and opening image sets, the
// settings file and the settings dialog.
#include "main_window.h"

#include "file_error.h"
#include "file_pano.h"
#include "job_runner.h"
#include "main_model.h"
#include "paths.h"
#include "picture_view.h"
#include "save_pano.h"
#include "settings.h"
#include "settings_dialog.h"
#include "shared_commands.h"
#include "plain_text.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTabBar>
#include <QTimer>

#include <climits>
#include <memory>

namespace talvex {

namespace {

// Shows text in an information box captioned with the parent's window title; every message of
// these commands goes through it.
void tell(QWidget *parent, const QString &text)
{
    PlainMessageBox::information(parent, parent->windowTitle(), text);
}

} // namespace

// ---- image sets ----

void TForm1::N5Click()
{
    // The missing-data check comes before refuseWhileBuilding, so an empty panorama gets "Нет
    // данных" even while a build runs.
    if (!main || !main->HasData) {
        tell(this, QStringLiteral("Нет данных"));
        return;
    }
    if (refuseWhileBuilding())
        return;
    QString ext;
    // ext receives the extension of the filter chosen in the dialog, which SaveImages compares
    // with the typed name.
    const QString file = getPictureSaveName(this, ext);
    if (file.isEmpty())
        return;
    SaveImages(file, ext);
}

// Example: "Pano.PNG" with filter ".png" becomes the name "Pano" of type ".png". "Pano.jpg" with
// filter ".png" keeps the name "Pano.jpg" and still gets type ".png".
bool TForm1::SaveImages(const QString &file, const QString &filterExt)
{
    if (!main || !main->HasData) {
        tell(this, QStringLiteral("Нет данных"));
        return false;
    }
    if (!FP || !Jobs || refuseWhileBuilding())
        return false;
    // A typed extension of the filter's format is cut off; another one stays in the name.
    ExportFilename = file;
    // TempFileType briefly holds the typed extension, lower-cased, and is overwritten with the
    // filter's extension just below.
    TempFileType = get_extension(file).toLower();
    if (TempFileType == filterExt)
        ExportFilename = without_extension(file);
    TempFileType = filterExt;
    // Checked after the cut, so a name typed as just ".png" ends up empty here.
    if (refuseNameless(this, ExportFilename))
        return false;
    // The format's size limits are checked before any job starts, so an oversized panorama writes
    // no file at all.
    const QString problem = FP->SizeProblem(TempFileType, main->PanoWidth, main->PanoHeight);
    if (!problem.isEmpty()) {
        tell(this, problem);
        return false;
    }

    return startLayerJob(std::make_unique<SavePano>(*main, *FP, ExportFilename, TempFileType),
                         QStringLiteral("Результаты сохранены!"));
}

void TForm1::ShowLayer(int item)
{
    // An index outside 0 .. ViewPoints-1 is ignored.
    if (!main || item < 0 || item >= main->ViewPoints)
        return;
    main->SetCurItem(item);
    // The blocker keeps setCurrentIndex from calling TabControl1Change while the layer is already
    // being set.
    const QSignalBlocker block(TabControl1);
    TabControl1->setCurrentIndex(item);
    N38Click();
}

bool TForm1::startLayerJob(std::unique_ptr<PanoJob> job, const QString &doneText)
{
    if (!Jobs || !main)
        return false;
    // The bar counts layers; OnProgress sets it to the job's done count.
    ProgressBar2->setMaximum(main->ViewPoints);
    ProgressBar2->setValue(0);
    ProgressBar2->show();
    job->OnProgress = [this](int item, int done) {
        ProgressBar2->setValue(done);
        // The layer being written is shown, its tab with it.
        ShowLayer(item);
    };
    // doneText is captured by value because the job runs on after this call returns.
    job->OnFinish = [this, doneText](const QString &error) {
        ProgressBar2->hide();
        N38Click();
        tell(this, error.isEmpty() ? doneText : QStringLiteral("Ошибка: ") + error);
    };
    if (Jobs->Start(std::move(job)))
        return true;
    // If Jobs refuses the job, the bar that was just shown is hidden again and nothing is
    // reported.
    ProgressBar2->hide();
    return false;
}

void TForm1::N24Click()
{
    // No data check here, since opening replaces whatever panorama there is.
    if (refuseWhileBuilding())
        return;
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), QString(),
        QStringLiteral("All (*.gif *.png *.jpg *.jpeg *.bmp *.GIF *.PNG *.JPG *.JPEG *.BMP);;GIF Image (*.gif *.GIF);;"
                       "Portable Network Graphics (*.png *.PNG);;JPEG Image File (*.jpg *.JPG);;"
                       "JPEG Image File (*.jpeg *.JPEG);;Bitmaps (*.bmp *.BMP)"));
    if (file.isEmpty())
        return;
    OpenImages(file);
}

bool TForm1::OpenImages(const QString &file)
{
    if (!main || !FP || refuseWhileBuilding())
        return false;
    if (!FP->GetPanoInfo(file)) {
        tell(this, QStringLiteral("Ошибка: ") + FP->Error);
        return false;
    }
    // The set is read aside and replaces the panorama only when every part has been read.
    ByteBuffer pixels;
    const qint64 bytes = MAIN::PanoBytes(FP->Width, FP->Height, FP->Layers);
    // The sizes are checked against INT_MAX before the narrowing below. A size of zero or less, or
    // a failed allocation, is reported as lack of memory.
    if (FP->Width > INT_MAX || FP->Height > INT_MAX || FP->Layers > INT_MAX || bytes <= 0 || !pixels.allocate(bytes)) {
        tell(this, QString::fromLatin1(MAIN::NoMemoryText));
        return false;
    }
    const int width = int(FP->Width), height = int(FP->Height), layers = int(FP->Layers);
    // The wait cursor is restored before any message box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = FP->Load(pixels.data(), width, height);
    QApplication::restoreOverrideCursor();
    if (!loaded) {
        tell(this, QStringLiteral("Ошибка: ") + FP->Error);
        return false;
    }
    // The current panorama is touched only after Load succeeds, so a failed read leaves it as it
    // was.
    main->AdoptPano(std::move(pixels), width, height, layers);
    main->SetCurItem(0);
    ShowModelPicture();
    RebuildTabs();
    tell(this, QStringLiteral("Изображения загружены"));
    return true;
}

// ---- settings ----

TForm6 *TForm1::settingsDialog()
{
    if (!Form6)
        Form6 = new TForm6(this);
    // Tracks which dialog object was connected, so repeated calls add no second connection and a
    // newly created Form6 is connected once.
    if (settingsDialogConnected_ != Form6) {
        settingsDialogConnected_ = Form6;
        // Seconds become milliseconds, so 5 gives 5000.
        connect(Form6, &TForm6::RefreshIntervalChanged, this, [this](int seconds) { Timer2->setInterval(seconds * 1000); });
    }
    return Form6;
}

void TForm1::N44Click()
{
    settingsDialog()->exec();
}

void TForm1::Timer4Timer()
{
    // Stopping first makes the timer fire only once.
    Timer4->stop();
    Readini1Click();
}

void TForm1::Readini1Click()
{
    // Marked read even when there is no file or no FP to read into.
    settingsRead_ = true;
    if (SettingsFile.isEmpty() || !FP)
        return;
    try {
        ReadSettings(SettingsFile, *FP);
    } catch (const FileError &e) {
        // After a read error the dialog still shows whatever FP now holds, and the interval is
        // still reset.
        tell(this, QStringLiteral("Ошибка: ") + e.fileName() + QStringLiteral(": ") + e.reason());
    }
    settingsDialog()->ShowReadSettings();
    Timer2->setInterval(UPDATE_INTERVAL * 1000);
}

void TForm1::Writeini1Click()
{
    if (SettingsFile.isEmpty() || !FP)
        return;
    try {
        WriteSettings(SettingsFile, *FP);
    } catch (const FileError &e) {
        tell(this, QStringLiteral("Настройки не сохранены: ") + e.fileName() + QStringLiteral(": ") + e.reason());
    }
}

void TForm1::Setsaveparams1Click()
{
    settingsDialog()->TakeLimits();
}

} // namespace talvex
