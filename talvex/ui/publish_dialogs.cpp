/*
 * Builds the shared HTML-publishing dialog and its panorama and table variants. The base class
 * lays out the common fields and owns the busy state. When shown, each subclass fills the fields
 * in FormShow. On "Сохранить" it checks the page name, canvas size, element id and image format,
 * then hands a template, its values and an image-writing job to start. start prepares the page and
 * runs the job through Jobs. The job's callbacks move the progress bar and, at its end, clear the
 * busy state, optionally open the page and accept the dialog; while busy, Escape and closing are
 * swallowed.
 */
#include "publish_dialogs.h"

#include "file_pano.h"
#include "job_runner.h"
#include "layer_stack.h"
#include "main_model.h"
#include "main_window.h"
#include "paths.h"
#include "publish_html.h"
#include "plain_text.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QUrl>
#include <QVBoxLayout>

namespace talvex {

TForm9 *Form9 = nullptr;
TForm10 *Form10 = nullptr;

PublishDialog::PublishDialog(QWidget *parent, const QString &openCaption) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Публикация в HTML"));
    auto *layout = new QVBoxLayout(this);
    fields_ = new QFormLayout;
    layout->addLayout(fields_);

    // One to nine digits, so a typed canvas size stays below one billion; the validator is
    // parented to the dialog and shared by both size fields.
    const auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,9}")), this);
    Edit1 = new QLineEdit(this);
    Edit1->setValidator(digits);
    Edit2 = new QLineEdit(this);
    Edit2->setValidator(digits);
    Edit3 = new QLineEdit(this);
    Edit3->setToolTip(QStringLiteral("Только символы латинского алфавита и цифры"));
    Edit3->setPlaceholderText(QStringLiteral("Только символы латинского алфавита и цифры"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems({QStringLiteral("GIF"), QStringLiteral("JPG"), QStringLiteral("PNG")});
    // Index 1 is "JPG", the format offered first.
    ComboBox1->setCurrentIndex(1);
    fields_->addRow(QStringLiteral("Ширина канваса"), Edit1);
    fields_->addRow(QStringLiteral("Высота канваса"), Edit2);
    fields_->addRow(QStringLiteral("ID элемента"), Edit3);
    fields_->addRow(QStringLiteral("Формат изображений"), ComboBox1);

    OpenCheck = new QCheckBox(openCaption, this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->hide();
    auto *buttons = new QDialogButtonBox(this);
    BitBtn1 = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    BitBtn2 = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    BitBtn1->setDefault(true);
    layout->addWidget(OpenCheck);
    layout->addWidget(ProgressBar1);
    layout->addWidget(buttons);
    // The lambda drops the clicked flag and makes the virtual call, so the subclass's own
    // BitBtn1Click runs.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &PublishDialog::BitBtn2Click);
}

void PublishDialog::Open(const QString &page)
{
    // Opening again while visible changes nothing: PageFile keeps the name a running publication
    // may already be using.
    if (isVisible())
        return;
    PageFile = page;
    // show() rather than exec(), so Open returns at once while other windows stay blocked until
    // the dialog closes.
    setWindowModality(Qt::ApplicationModal);
    show();
}

void PublishDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The fields are refilled only when no publication runs, so a show during a job leaves the
    // values it was started with.
    if (!busy_)
        FormShow();
}

void PublishDialog::reject()
{
    // Escape and "Отмена" end here; while busy they do nothing, so the dialog stays until the
    // job's OnFinish.
    if (!busy_)
        QDialog::reject();
}

void PublishDialog::closeEvent(QCloseEvent *event)
{
    // The window's close button is ignored for the same reason while busy.
    if (busy_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void PublishDialog::tell(const QString &text)
{
    PlainMessageBox::information(this, windowTitle(), text);
}

void PublishDialog::setBusy(bool busy)
{
    busy_ = busy;
    BitBtn1->setEnabled(!busy);
    BitBtn2->setEnabled(!busy);
    // The progress bar is visible only while the buttons are disabled.
    ProgressBar1->setVisible(busy);
}

QString PublishDialog::fixedPage()
{
    // The result is stored back in PageFile, so the steps that follow and a later click both use
    // the adjusted name.
    PageFile = HtmlPageName(PageFile);
    return PageFile;
}

QString PublishDialog::canvasSize(QLineEdit *edit, const QString &caption)
{
    // CanvasSize returns an empty string for text it rejects; the caller stops on empty, with
    // focus left in the offending field.
    const QString size = CanvasSize(edit->text());
    if (size.isEmpty()) {
        tell(caption + QStringLiteral(": введите целое число больше 0!"));
        edit->setFocus();
    }
    return size;
}

QString PublishDialog::elementId(const QString &page)
{
    const QString id = Edit3->text();
    // ElementIdProblem also gets the page, so the id can be checked against it; an empty result
    // means the id is accepted.
    const QString problem = ElementIdProblem(id, page);
    if (!problem.isEmpty()) {
        tell(problem);
        Edit3->setFocus();
        return {};
    }
    return id;
}

bool PublishDialog::start(const QString &templateName, const QString &page, const QString &id,
                          const TemplateValues &values, int layers, std::unique_ptr<PanoJob> job)
{
    // Without a job runner nothing starts and no message is shown.
    if (!Jobs)
        return false;
    // Only one job runs at a time; the user gets the runner's own waiting text instead of a second
    // job.
    if (Jobs->Busy()) {
        tell(Jobs->WaitText());
        return false;
    }
    // The page is prepared before any busy state is set, so a problem reported here leaves the
    // dialog fully editable.
    const QString problem = PreparePublication(CurPath + QStringLiteral("/html"), templateName, page,
                                               id, values, job->Output());
    if (!problem.isEmpty()) {
        tell(problem);
        return false;
    }
    // The bar counts layers: its maximum is the layer count and OnProgress reports how many are
    // done.
    ProgressBar1->setMaximum(layers);
    ProgressBar1->setValue(0);
    setBusy(true);
    // item is the layer being written; ShowItem, when set, lets the main window follow it.
    job->OnProgress = [this](int item, int done) {
        ProgressBar1->setValue(done);
        if (ShowItem)
            ShowItem(item);
    };
    // page is captured by value because this runs after start has returned.
    job->OnFinish = [this, page](const QString &error) {
        setBusy(false);
        if (!error.isEmpty()) {
            tell(QStringLiteral("Ошибка: ") + error);
            return;
        }
        if (OpenCheck->isChecked())
            QDesktopServices::openUrl(QUrl::fromLocalFile(page));
        // The dialog is accepted before the message, so the confirmation appears with the dialog
        // already closed.
        accept();
        tell(QStringLiteral("Экспорт завершён!"));
    };
    if (Jobs->Start(std::move(job)))
        return true;
    // If the runner refuses the job, the buttons come back and the bar hides again.
    setBusy(false);
    return false;
}

// ---- the panorama ----

TForm10::TForm10(QWidget *parent) : PublishDialog(parent, QStringLiteral("После сохранения открыть в браузере"))
{
    // The panorama's height cannot be chosen: it is filled from main->PanoHeight and that value is
    // published.
    Edit2->setReadOnly(true);
    ComboBox2 = new QComboBox(this);
    ComboBox2->addItem(QStringLiteral("1"));
    fields()->addRow(QStringLiteral("Текущий слой"), ComboBox2);
    CheckBox1 = new QCheckBox(QStringLiteral("Начальное положение взять из текущего"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("Закольцевать панораму"), this);
    fields()->addRow(CheckBox1);
    fields()->addRow(CheckBox2);
}

TForm10::~TForm10()
{
    // The global pointer is cleared only if it still names this dialog.
    if (Form10 == this)
        Form10 = nullptr;
}

void TForm10::FormShow()
{
    Edit1->setText(QStringLiteral("1200"));
    // Without a main window the height shows 0.
    Edit2->setText(QString::number(main ? main->PanoHeight : 0));
    Edit3->setText(OfferedElementId(PageFile));
    // One entry per layer; the choice is kept while the layer count stays.
    const int layers = main ? std::max(main->ViewPoints, 1) : 1;
    if (ComboBox2->count() != layers) {
        ComboBox2->clear();
        for (int l = 1; l <= layers; ++l)
            ComboBox2->addItem(QString::number(l));
    }
}

void TForm10::BitBtn1Click()
{
    // Without data or a file-pano object the click does nothing, without a message.
    if (Busy() || !main || !main->HasData || !FP)
        return;
    const QString page = fixedPage();
    const QString width = canvasSize(Edit1, QStringLiteral("Ширина канваса"));
    if (width.isEmpty())
        return;
    const QString id = elementId(page);
    if (id.isEmpty())
        return;
    const QString ext = PublishedImageType(ComboBox1->currentIndex());
    // FP judges whether the panorama's width and height can be written in the chosen format; a
    // non-empty text stops the publication.
    const QString problem = FP->SizeProblem(ext, main->PanoWidth, main->PanoHeight);
    if (!problem.isEmpty()) {
        tell(problem);
        return;
    }
    PanoPage values;
    values.canvasWidth = width;
    values.canvasHeight = QString::number(main->PanoHeight);
    values.id = id;
    values.imgType = ext;
    values.layers = main->ViewPoints;
    values.panoWidth = main->PanoWidth;
    values.storedLimit = EffectiveLimit(ext, FP->StoredLimit(ext));
    // The start position is 0 unless the box is ticked and the main window supplies ViewPosition.
    values.pos = CheckBox1->isChecked() && ViewPosition ? ViewPosition() : 0;
    // The combo box index is 0-based and the page's layer number is 1-based.
    values.layer = ComboBox2->currentIndex() + 1;
    values.loop = CheckBox2->isChecked();
    start(QLatin1String(PanoTemplateName), page, id, PanoPageValues(values), values.layers,
          std::make_unique<PublishHTML>(*main, *FP, ImageFolder(page, id), ext));
}

// ---- the table ----

TForm9::TForm9(QWidget *parent) : PublishDialog(parent, QStringLiteral("Открыть в браузере после сохранения"))
{
    // The table's width is fixed from main->TableWidth; only the height is chosen here.
    Edit1->setReadOnly(true);
}

TForm9::~TForm9()
{
    if (Form9 == this)
        Form9 = nullptr;
}

void TForm9::FormShow()
{
    Edit1->setText(QString::number(main ? main->TableWidth : 0));
    Edit2->setText(QString::number(main ? main->TableHeight : 0));
    Edit3->setText(OfferedElementId(PageFile));
}

void TForm9::BitBtn1Click()
{
    // The page names as many layers as the job writes images.
    const int layers = main ? LayerStack::Table(*main).layers : 0;
    // The layer count is computed before the busy check; with no main window or no layers the
    // click is ignored silently.
    if (Busy() || layers <= 0)
        return;
    const QString page = fixedPage();
    const QString height = canvasSize(Edit2, QStringLiteral("Высота канваса"));
    if (height.isEmpty())
        return;
    const QString id = elementId(page);
    if (id.isEmpty())
        return;
    const QString ext = PublishedImageType(ComboBox1->currentIndex());
    // The table's larger side decides; the message names the format as it appears in the combo
    // box.
    if (std::max(main->TableWidth, main->TableHeight) > FormatMaxSide(ext)) {
        tell(QStringLiteral("Таблица слишком велика для формата %1!").arg(ComboBox1->currentText()));
        return;
    }
    TablePage values;
    values.canvasWidth = QString::number(main->TableWidth);
    values.canvasHeight = height;
    values.tableHeight = main->TableHeight;
    values.id = id;
    values.imgType = ext;
    values.layers = layers;
    // The progress maximum is the same layer count the page names.
    start(QLatin1String(TableTemplateName), page, id, TablePageValues(values), layers,
          std::make_unique<PublishTableHTML>(*main, ImageFolder(page, id), ext));
}

} // namespace talvex
