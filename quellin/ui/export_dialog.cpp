/*
 * TForm6 edits the export settings and runs one WebExport at a time. The ffmpeg path goes to the
 * main window's settings, while the picture type and the quality for each type go to the grid
 * model's settings. The slider and the quality field mirror each other, and MANUAL2 stops slider
 * moves made by code from writing back. Button4Click builds an ExportJob from the grid data, the
 * names derived from the project file and the chosen border, then starts it. Progress drives the
 * bar, and the finished signal ends in exportFinished, which either reports problems or opens the
 * page and closes.
 */
#include "export_dialog.h"
#include "window_teardown.h"

#include "caption_tables.h"
#include "captions.h"
#include "main_window.h"
#include "paths.h"
#include "plain_text.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace quellin {

namespace {

const char *const kFfmpegBuilds = "https://ffmpeg.org/download.html";

template <class W>
W *named(W *widget, const char *name)
{
    // These object names are the keys of the rows in kExportCaptions.
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A whole number of text, or fallback when it holds none.
int numberOr(const QString &text, int fallback)
{
    bool ok = false;
    // Surrounding spaces are ignored; other non-numeric text, such as "9x" or an empty field,
    // gives the fallback.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

// m_export has the dialog as its parent, but the destructor deletes it explicitly before the
// widgets go.
TForm6::TForm6(TForm1 *main) : QDialog(main), m_main(main), m_export(new WebExport(this))
{
    setWindowTitle(QStringLiteral("Export results"));
    setModal(true);
    auto *grid = new QGridLayout;
    Label1 = named(new QLabel(QStringLiteral("FFMPEG"), this), "Label1");
    Edit1 = named(new QLineEdit(this), "Edit1");
    Edit1->setMinimumWidth(320);
    connect(Edit1, &QLineEdit::editingFinished, this, &TForm6::Edit1Exit);
    Button1 = named(new QPushButton(QStringLiteral("Select"), this), "Button1");
    // The lambda passes no file, so a click always opens the file dialog.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    Button2 = named(new QPushButton(QStringLiteral("Not installed?"), this), "Button2");
    connect(Button2, &QPushButton::clicked, this, &TForm6::Button2Click);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1, 1, 2);
    grid->addWidget(Button1, 0, 3);
    grid->addWidget(Button2, 0, 4);

    Label2 = named(new QLabel(QStringLiteral("Image type"), this), "Label2");
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    ComboBox1->addItems({QStringLiteral("JPEG"), QStringLiteral("PNG")});
    // activated fires only when the user picks an item, never on setCurrentIndex, which is why
    // FormShow calls ComboBox1Change itself.
    connect(ComboBox1, &QComboBox::activated, this, &TForm6::ComboBox1Change);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(ComboBox1, 1, 1);

    Label3 = named(new QLabel(QStringLiteral("Quality"), this), "Label3");
    TrackBar1 = named(new QSlider(Qt::Horizontal, this), "TrackBar1");
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm6::TrackBar1Change);
    Edit3 = named(new QLineEdit(this), "Edit3");
    Edit3->setMaximumWidth(60);
    connect(Edit3, &QLineEdit::editingFinished, this, &TForm6::Edit3Exit);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(TrackBar1, 2, 1, 1, 2);
    grid->addWidget(Edit3, 2, 3);

    CheckBox1 = named(new QCheckBox(QStringLiteral("Open HTML file"), this), "CheckBox1");
    CheckBox1->setChecked(true);
    grid->addWidget(CheckBox1, 3, 0, 1, 3);
    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1");
    // A 0..1 range holds until the export reports its first total.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    grid->addWidget(ProgressBar1, 4, 0, 1, 5);

    auto *buttons = new QHBoxLayout;
    Button4 = named(new QPushButton(QStringLiteral("Export"), this), "Button4");
    Button5 = named(new QPushButton(QStringLiteral("Stop"), this), "Button5");
    Button7 = named(new QPushButton(QStringLiteral("Close"), this), "Button7");
    connect(Button4, &QPushButton::clicked, this, &TForm6::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm6::Button5Click);
    connect(Button7, &QPushButton::clicked, this, &TForm6::Button7Click);
    Button4->setDefault(true);
    buttons->addStretch(1);
    for (QPushButton *b : {Button4, Button5, Button7})
        buttons->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_export, &WebExport::progress, this, [this](int done, int total) {
        // A total of zero still gives a maximum of 1, so the bar never gets the empty range that
        // Qt shows as a busy indicator.
        ProgressBar1->setMaximum(std::max(1, total));
        ProgressBar1->setValue(done);
    });
    connect(m_export, &WebExport::finished, this, &TForm6::exportFinished);
    // The dialog starts idle: Export is enabled and Stop is disabled.
    setRunning(false);
}

TForm6::~TForm6()
{
    detachChildSignals(this);
    // The export's threads and processes end before the dialog's widgets go.
    delete m_export;
    m_export = nullptr;
}

void TForm6::setLanguage(Language language)
{
    applyCaptions(this, kExportCaptions, language);
}

void TForm6::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show, such as restoring from minimised, keeps the fields as the user left
    // them; only a show requested by the program reloads them.
    if (!event->spontaneous())
        FormShow();
}

void TForm6::FormShow()
{
    // During a run the fields are locked and describe the running job, so they are not reloaded.
    if (running())
        return;
    Edit1->setText(m_main->settings().ffmpeg);
    const GridSettings &s = m_main->model().data.settings;
    // Any stored type other than "PNG" selects JPEG at index 0.
    ComboBox1->setCurrentIndex(s.exportType == QLatin1String("PNG") ? 1 : 0);
    // Called directly because setCurrentIndex emits no activated. This call also sets the slider's
    // range and value for the type.
    ComboBox1Change(ComboBox1->currentIndex());
    Edit3->setText(QString::number(TrackBar1->value()));
    ProgressBar1->setValue(0);
}

void TForm6::Edit1Exit()
{
    // The path is stored as typed, without any check; an empty path is stored too.
    m_main->settings().ffmpeg = Edit1->text();
}

void TForm6::Button1Click(const QString &file)
{
    QString name = file;
    if (name.isEmpty())
        name = QFileDialog::getOpenFileName(this, Label1->text(), QFileInfo(Edit1->text()).absolutePath(),
                                            QStringLiteral("ffmpeg (ffmpeg);;All files (*)"), nullptr,
                                            QFileDialog::DontUseNativeDialog);
    // Cancelling the file dialog leaves both the field and the setting unchanged.
    if (name.isEmpty())
        return;
    Edit1->setText(name);
    m_main->settings().ffmpeg = name;
}

void TForm6::Button2Click()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(kFfmpegBuilds)));
}

void TForm6::ComboBox1Change(int index)
{
    GridSettings &s = m_main->model().data.settings;
    // Guards the range and value changes below. At this point currentIndex already names the new
    // type, so an unguarded setRange clamp would store the other type's value. For example,
    // switching to PNG with the slider at 90 would write 9 into exportPngQuality.
    MANUAL2 = true;
    if (index == 1) {
        // PNG quality runs 0..9 and JPEG quality 1..100, and each type keeps its own remembered
        // value.
        TrackBar1->setRange(0, 9);
        TrackBar1->setValue(s.exportPngQuality);
        s.exportType = QStringLiteral("PNG");
    } else {
        TrackBar1->setRange(1, 100);
        TrackBar1->setValue(s.exportJpegQuality);
        s.exportType = QStringLiteral("JPEG");
    }
    MANUAL2 = false;
    Edit3->setText(QString::number(TrackBar1->value()));
}

void TForm6::TrackBar1Change(int position)
{
    // Changes made by code in ComboBox1Change or Edit3Exit are skipped here.
    if (MANUAL2)
        return;
    Edit3->setText(QString::number(position));
    GridSettings &s = m_main->model().data.settings;
    (ComboBox1->currentIndex() == 1 ? s.exportPngQuality : s.exportJpegQuality) = position;
}

void TForm6::Edit3Exit()
{
    GridSettings &s = m_main->model().data.settings;
    int v;
    if (ComboBox1->currentIndex() == 1) {
        // Unreadable PNG input falls back to 9 and is then clamped to 0..9, so "12" gives 9 and
        // "-1" gives 0.
        v = std::clamp(numberOr(Edit3->text(), 9), 0, 9);
        s.exportPngQuality = v;
    } else {
        v = numberOr(Edit3->text(), 90);
        // Unreadable JPEG input falls back to 90; zero or less becomes 1 and anything above 100
        // becomes 100, so "0" gives 1 and "250" gives 100.
        v = v <= 0 ? 1 : std::min(v, 100);
        s.exportJpegQuality = v;
    }
    // The field is rewritten with the value actually stored, so it never keeps an out-of-range
    // number.
    Edit3->setText(QString::number(v));
    // The setting is already stored, so the slider's handler must not write it a second time.
    MANUAL2 = true;
    TrackBar1->setValue(v);
    MANUAL2 = false;
}

void TForm6::message(const char *english, const char *russian, bool warning)
{
    // Texts are picked by the main window's current language, so messages follow it even though
    // the dialog stores no language of its own.
    const QString text = inLanguage(m_main->language(), english, russian);
    if (warning)
        PlainMessageBox::warning(this, windowTitle(), text);
    else
        PlainMessageBox::information(this, windowTitle(), text);
}

void TForm6::setRunning(bool running)
{
    Button4->setEnabled(!running);
    Button5->setEnabled(running);
    // Every input that shapes the job is locked during a run. The check box stays live because it
    // is read only when the export finishes.
    for (QWidget *w : std::initializer_list<QWidget *>{Edit1, Button1, ComboBox1, TrackBar1, Edit3})
        w->setEnabled(!running);
}

void TForm6::Button4Click()
{
    if (running())
        return;
    // What is typed but not yet left counts.
    Edit1Exit();
    // Edit3Exit also clamps the typed quality into range before the settings are read into the
    // job.
    Edit3Exit();
    const GridModel &model = m_main->model();
    const std::optional<ExportNames> names = exportNames(model.projectFile);
    // When the project file yields no names, nothing starts and exportEnded is not emitted.
    if (!names) {
        message("The project's name cannot name an export folder.",
                "Имя проекта не годится для папки экспорта.", true);
        return;
    }
    ExportJob job;
    job.data = model.data;
    job.names = *names;
    const GridSettings &s = model.data.settings;
    // A border is used only when the grid does not turn borders off and the main window has a
    // border set.
    job.useBorder = !s.noBorder && m_main->borders();
    if (job.useBorder)
        job.border = (*m_main->borders())[size_t(std::clamp(s.border, 0, kBorderCount - 1))];
    job.ffmpeg = m_main->settings().ffmpeg;
    // A new run starts with no close pending.
    m_closeWhenDone = false;
    bool haveFfmpeg = false;
    ProgressBar1->setValue(0);
    try {
        // start reports whether ffmpeg is available; a thrown FileError means the run never began.
        haveFfmpeg = m_export->start(job);
    } catch (const FileError &e) {
        PlainMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        // setRunning(true) is not reached here, so the controls stay enabled for another try.
        emit exportEnded();
        return;
    }
    // The page name is kept so exportFinished can open this run's page.
    m_page = names->page;
    setRunning(true);
    // The run goes on without ffmpeg; the warning only tells the user that sounds will not be
    // converted.
    if (!haveFfmpeg)
        message("FFMPEG not selected. Audio convert impossible!", "FFMPEG не установлен. Сохранение звуков невозможно!",
                true);
}

void TForm6::Button5Click()
{
    m_export->stop();
}

void TForm6::Button7Click()
{
    close();
}

void TForm6::closeEvent(QCloseEvent *event)
{
    if (running()) {
        // Closing while the export runs stops it; the dialog closes when it has stopped.
        m_closeWhenDone = true;
        Button5Click();
        // Ignoring the event keeps the window open until exportFinished closes it.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TForm6::reject()
{
    if (running()) {
        // Escape reaches reject directly, so it repeats closeEvent's stop-and-wait handling.
        m_closeWhenDone = true;
        Button5Click();
        return;
    }
    QDialog::reject();
}

void TForm6::exportFinished(const WebExport::Result &result)
{
    setRunning(false);
    const Language lang = m_main->language();
    QStringList report;
    if (result.stopped)
        report << inLanguage(lang, "The export was stopped.", "Экспорт остановлен.");
    // A hundred failed pictures are named in the box's details, the first ones in the text; in
    // the order of their names, whichever worker met them first.
    QStringList errors = result.errors;
    errors.sort();
    // failed.text goes into the message and failed.details into the box's expandable details.
    const MessageList failed = messageList(errors);
    if (!result.errors.isEmpty())
        report << inLanguage(lang, "These files could not be exported:", "Эти файлы не удалось экспортировать:")
                      + QStringLiteral("\n\n") + failed.text;
    if (!result.pageWritten) {
        // Nothing of this export was put in place: an earlier page still shows its own
        // pictures and sounds, which is said once, here, when there was one.
        const int missing = result.picturesTotal - result.picturesWritten;
        // For example, 40 pictures in total with 37 written gives "3 of 40 pictures are missing".
        QString notWritten = missing > 0 ? inLanguage(lang, "The export was not written: %1 of %2 pictures are missing.",
                                                      "Экспорт не записан: нет %1 из %2 изображений.")
                                               .arg(missing)
                                               .arg(result.picturesTotal)
                                         : inLanguage(lang, "The export was not written.", "Экспорт не записан.");
        if (result.earlierFiles)
            notWritten += QLatin1Char(' ') + inLanguage(lang, "The earlier files are unchanged.", "Прежние файлы не изменены.");
        report << notWritten;
    }
    // One box gathers the stop notice, the failed files and the not-written notice, separated by
    // blank lines.
    if (!report.isEmpty())
        PlainMessageBox::exec(this, QMessageBox::Warning, windowTitle(), report.join(QStringLiteral("\n\n")),
                              QMessageBox::Ok, QMessageBox::NoButton, failed.details);
    // A close requested during the run happens now, through the base class reject.
    if (result.stopped && m_closeWhenDone) {
        QDialog::reject();
        emit exportEnded();
        return;
    }
    if (!report.isEmpty()) {
        // Something is missing: the page is not opened, and the dialog stays for another try.
        emit exportEnded();
        return;
    }
    // A clean run fills the bar even if the last progress report fell short.
    ProgressBar1->setValue(ProgressBar1->maximum());
    if (CheckBox1->isChecked())
        // Resolved: an address takes a ".." off the name before it, where the file system goes up
        // from where a link leads.
        QDesktopServices::openUrl(QUrl::fromLocalFile(resolvedPath(m_page)));
    // The dialog is accepted before the closing note, so the note is shown after the dialog has
    // closed.
    QDialog::accept();
    message("Export finished", "Экспорт завершён");
    emit exportEnded();
}

} // namespace quellin
