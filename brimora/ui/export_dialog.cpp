/*
 * Runs the export dialog TForm8, which collects the frame count, picture type, JPEG quality,
 * output size and folder. Its export button checks these, asks the host for an ExportPlan, and
 * creates the folder (and, if asked, a viewer page) through an OutputSet. It then moves both into
 * the ExportPicture worker EP. EP reports back through its onProgress and onEnd callbacks.
 * m_stopped, set by the stop button, makes those callbacks ignore a run that was stopped. Leaving
 * a field clamps its value and, when CheckBox1 is checked, sets the other size to match the area's
 * proportions. Closing, rejecting or destroying the dialog first stops or joins EP.
 */
#include "export_dialog.h"
#include "window_teardown.h"

#include "captions.h"
#include "field_exit.h"
#include "key_value_file.h"
#include "file_error.h"
#include "named_widgets.h"
#include "output_set.h"
#include "plain_text.h"
#include "toolkit_reasons.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace brimora {

TForm8::TForm8(ExportHost &host, QWidget *parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("Form8"));
    Label1 = namedLabel(this, "Label1");
    Label2 = namedLabel(this, "Label2");
    Label3 = namedLabel(this, "Label3");
    Label4 = namedLabel(this, "Label4");
    Label5 = namedLabel(this, "Label5");
    Label6 = namedLabel(this, "Label6");
    // The 100 here matches the fallback that Edit1Exit and Button2Click pass for an unreadable
    // frame count.
    Edit1 = new QLineEdit(QStringLiteral("100"), this);
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    Edit4 = new QLineEdit(this);
    Edit5 = new QLineEdit(this);
    // Edit2, the folder, is left uncapped because it stretches beside its Select button.
    for (QLineEdit *e : {Edit1, Edit3, Edit4, Edit5})
        e->setMaximumWidth(80);
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems({QStringLiteral("JPEG"), QStringLiteral("PNG"), QStringLiteral("BMP")});
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setRange(1, 100);
    TrackBar1->setValue(90);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox2 = new QCheckBox(this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setChecked(true);
    Button1 = namedButton(this, "Button1");
    Button2 = namedButton(this, "Button2");
    Button3 = namedButton(this, "Button3");
    Button4 = namedButton(this, "Button4");
    Button5 = namedButton(this, "Button5");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setFormat(QString()); // "%v / %m" while an export runs
    // An idle bar has range 0..1, value 0 and no text. Button2Click switches it to 0..n with a "%v
    // / %m" text.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(240, 240);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFrameShape(QFrame::StyledPanel);

    auto *form = new QGridLayout;
    int row = 0;
    form->addWidget(Label1, row, 0);
    form->addWidget(Edit1, row++, 1);
    form->addWidget(Label3, row, 0);
    form->addWidget(ComboBox1, row++, 1);
    form->addWidget(Label4, row, 0);
    auto *quality = new QHBoxLayout;
    quality->addWidget(TrackBar1, 1);
    quality->addWidget(Edit3);
    form->addLayout(quality, row++, 1, 1, 2);
    form->addWidget(Label5, row, 0);
    form->addWidget(Edit4, row, 1);
    form->addWidget(CheckBox1, row++, 2);
    form->addWidget(Label6, row, 0);
    form->addWidget(Edit5, row, 1);
    form->addWidget(Button5, row++, 2);
    form->addWidget(Label2, row, 0);
    auto *folder = new QHBoxLayout;
    folder->addWidget(Edit2, 1);
    folder->addWidget(Button1);
    form->addLayout(folder, row++, 1, 1, 2);
    form->addWidget(CheckBox2, row++, 1, 1, 2);
    form->setColumnStretch(2, 1);

    auto *top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addWidget(Image1, 0, Qt::AlignTop);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    buttons->addStretch(1);
    buttons->addWidget(Button4);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    setMinimumWidth(640);

    // Both callbacks capture this, which is why the destructor joins EP before the dialog's
    // members go away.
    EP = new ExportPicture(this);
    EP->onProgress = [this](int done, const QString &file, const QImage &preview) {
        exportProgress(done, file, preview);
    };
    EP->onEnd = [this](ExportPicture::Outcome outcome, const QString &message) { exportEnded(outcome, message); };

    connect(Button1, &QPushButton::clicked, this, &TForm8::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm8::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm8::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm8::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm8::Button5Click);
    connect(ComboBox1, &QComboBox::activated, this, &TForm8::ComboBox1Change);
    // A field's rule runs on what the user typed: clicking through a field the dialog filled
    // leaves its value, and its partner's, as they are.
    onFieldExit(Edit1, this, [this] { Edit1Exit(); });
    onFieldExit(Edit3, this, [this] { Edit3Exit(); });
    onFieldExit(Edit4, this, [this] { Edit4Exit(); });
    onFieldExit(Edit5, this, [this] { Edit5Exit(); });
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm8::TrackBar1Change);
    // Captions are applied last, once every named control exists, and always in English at
    // construction.
    applyCaptions(this, kExportCaptions, Language::English);
}

TForm8::~TForm8()
{
    // Child signals are cut first. The worker is then joined so that no callback capturing this
    // can outlive the dialog.
    detachChildSignals(this);
    EP->join();
}

void TForm8::showTypeControls()
{
    // The indices follow the order of addItems: JPEG, PNG, BMP. Quality applies only to JPEG, and
    // the viewer checkbox is hidden for BMP, matching Button2Click, which skips the viewer for
    // BMP.
    const bool jpeg = ComboBox1->currentIndex() == ExportJpeg;
    for (QWidget *w : std::initializer_list<QWidget *>{Label4, TrackBar1, Edit3})
        w->setVisible(jpeg);
    CheckBox2->setVisible(ComboBox1->currentIndex() != ExportBmp);
}

void TForm8::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show event sent by the window system, such as a restore, skips the refresh so the user's
    // fields stay as they are.
    if (event->spontaneous())
        return;
    showTypeControls();
    Edit3->setText(QString::number(TrackBar1->value()));
    // The area size is filled in only when a size field is empty. Sizes from an earlier show or a
    // project are kept.
    if (Edit4->text().isEmpty() || Edit5->text().isEmpty())
        Button5Click();
}

void TForm8::ComboBox1Change()
{
    showTypeControls();
}

void TForm8::TrackBar1Change()
{
    Edit3->setText(QString::number(TrackBar1->value()));
}

void TForm8::Edit1Exit()
{
    Edit1->setText(QString::number(exportFieldValue(Edit1->text(), 100, kExportFramesMin, kExportFramesMax)));
}

void TForm8::Edit3Exit()
{
    // setValue fires TrackBar1Change only if the value changes, so the text is written again here.
    // For example, typing "abc" while the slider is at 90 leaves the slider at 90, and this line
    // writes "90" back into the field.
    TrackBar1->setValue(exportFieldValue(Edit3->text(), 90, TrackBar1->minimum(), 100));
    Edit3->setText(QString::number(TrackBar1->value()));
}

void TForm8::Edit4Exit()
{
    // If proportionalSize gives no value, the height is left as it was. The height it writes is
    // not clamped again here.
    const int width = exportFieldValue(Edit4->text(), 200, kExportSizeMin, kExportSizeMax);
    Edit4->setText(QString::number(width));
    if (CheckBox1->isChecked())
        if (const auto height = proportionalSize(width, AREA_HEIGHT, AREA_WIDTH))
            Edit5->setText(QString::number(*height));
}

void TForm8::Edit5Exit()
{
    const int height = exportFieldValue(Edit5->text(), 200, kExportSizeMin, kExportSizeMax);
    Edit5->setText(QString::number(height));
    if (CheckBox1->isChecked())
        if (const auto width = proportionalSize(height, AREA_WIDTH, AREA_HEIGHT))
            Edit4->setText(QString::number(*width));
}

void TForm8::Button5Click()
{
    // The size is set to the area's size as it is, without the clamp or the proportional rule the
    // exit handlers apply.
    Edit4->setText(QString::number(AREA_WIDTH));
    Edit5->setText(QString::number(AREA_HEIGHT));
}

void TForm8::Button1Click()
{
    // A cancelled chooser returns an empty string, which leaves the field untouched.
    const QString dir = QFileDialog::getExistingDirectory(this, QString(), Edit2->text());
    if (!dir.isEmpty())
        Edit2->setText(QDir::toNativeSeparators(dir));
}

void TForm8::Button2Click()
{
    // A field still being typed into gets its rule (range, proportional partner) first; the
    // others are read as they stand.
    confirmEditedField(this);
    const QString lang = m_host.language();
    const bool russian = isRussian(lang);
    // An empty folder would put the pictures in the current folder, or joined to their names
    // in the root: refused before anything else.
    if (OutputSet::namesNothing(Edit2->text())) {
        PlainMessageBox::warning(this, windowTitle(), reasonText(Reason::NameNotGiven).arg(Label2->text()));
        return;
    }
    // The frame count a project file brought in is held to its range here: the file names
    // have four digits.
    const int n = exportFieldValue(Edit1->text(), 100, kExportFramesMin, kExportFramesMax);
    Edit1->setText(QString::number(n));
    // The sizes are the fields' (the 50 .. 2000 hold applies when the user leaves a field);
    // a size the picture type cannot hold, or that does not fit in memory beside the frames
    // tuned for it, is refused before anything is written or composed.
    const int width = keyValueInt(Edit4->text(), 200), height = keyValueInt(Edit5->text(), 200);
    // The plan is fetched before the size check because the memory check needs the crop size from
    // it.
    ExportPlan plan = m_host.exportPlan(n);
    const int type = ComboBox1->currentIndex();
    const ExportSizeProblem problem = exportSizeProblem(type, width, height, plan.crop.size());
    if (problem != ExportSizeProblem::None) {
        // Any problem other than NoPictures or OverFormat is reported as not enough memory.
        const RefusedSize why = problem == ExportSizeProblem::NoPictures   ? RefusedSize::NoPictures
                                : problem == ExportSizeProblem::OverFormat ? RefusedSize::PicturesOverFormat
                                                                          : RefusedSize::PicturesOverMemory;
        PlainMessageBox::warning(this, windowTitle(),
                                 refusedSizeText(lang, why, QSize(width, height), ComboBox1->currentText(),
                                                 exportMaxSide(type)));
        return;
    }
    // An empty job list ends the export silently, after all the checks have passed.
    if (plan.jobs.empty())
        return;
    plan.width = width;
    plan.height = height;
    plan.type = type;
    // The slider is read rather than Edit3, since confirmEditedField has already applied Edit3's
    // rule if it was being typed into.
    plan.quality = TrackBar1->value();
    // As it was typed, and named so in messages: the output set finds it as the file system
    // does ("ld/../out" goes up from where the link leads).
    plan.folder = Edit2->text();

    // Only one export at a time: the one going ends after its picture.
    EP->join();
    // A new OutputSet is made for each run and moved into EP along with the plan.
    auto output = std::make_unique<OutputSet>();
    try {
        output->makeFolder(plan.folder);
    } catch (const FileError &) {
        PlainMessageBox::warning(this, windowTitle(),
                             (russian ? QStringLiteral("Не удалось создать каталог %1")
                                      : QStringLiteral("The folder %1 could not be created"))
                                 .arg(QDir::toNativeSeparators(plan.folder)));
        return;
    }
    // The checkbox may still be ticked while hidden for BMP, so the type is tested again here.
    if (CheckBox2->isChecked() && plan.type != ExportBmp) {
        try {
            writeViewerPage(m_host.templateFolder() + QStringLiteral("/Zirn_Brimora.html"), plan.folder, n, plan.type,
                            plan.width, plan.height, *output);
        } catch (const FileError &e) {
            // The warning text comes from the output set's failure() for the caught error.
            PlainMessageBox::warning(this, windowTitle(), QString::fromStdString(output->failure(e).what()));
            return;
        }
    }
    // The range is set and m_stopped cleared before start, so this run's first progress report is
    // shown against 0..n.
    ProgressBar1->setRange(0, n);
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat(QStringLiteral("%v / %m"));
    m_stopped = false;
    EP->start(std::move(plan), std::move(output));
}

void TForm8::exportProgress(int done, const QString &, const QImage &preview)
{
    // Progress that arrives after Stop is dropped, so the bar Stop reset stays empty.
    if (m_stopped)
        return;
    ProgressBar1->setValue(done);
    Image1->setPixmap(QPixmap::fromImage(preview));
}

void TForm8::exportEnded(ExportPicture::Outcome outcome, const QString &message)
{
    // A stopped run ends without a message; Button3Click has already reset the bar and its text.
    if (m_stopped || outcome == ExportPicture::Outcome::Stopped)
        return;
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat(QString());
    Image1->clear();
    if (outcome == ExportPicture::Outcome::Finished)
        PlainMessageBox::information(this, windowTitle(), QString::fromUtf8(texts(m_host.language()).exportFinished));
    else
        PlainMessageBox::warning(this, windowTitle(), message);
}

void TForm8::Button3Click()
{
    // m_stopped is set before stop() so that any callback arriving meanwhile is ignored. The bar
    // is reset at once rather than when the run ends.
    m_stopped = true;
    EP->stop();
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat(QString());
}

void TForm8::Button4Click()
{
    Button3Click();
    close();
}

void TForm8::closeEvent(QCloseEvent *event)
{
    // Both closeEvent and reject stop a running export. Escape calls reject(), which hides the
    // dialog without sending a close event.
    if (EP->isRunning())
        Button3Click();
    QDialog::closeEvent(event);
}

void TForm8::reject()
{
    if (EP->isRunning())
        Button3Click();
    QDialog::reject();
}

} // namespace brimora
