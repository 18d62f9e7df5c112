/*
 * Builds the video import dialog and runs one ffmpeg extraction at a time through an FfmpegRunner.
 * The Select button stores the ffmpeg path in the host, and the browse buttons fill the video and
 * folder fields. Button5 checks the stored path and the folder, records the folders it makes in an
 * OutputSet, and starts the runner with arguments from importArguments. The runner's progress
 * signal rewrites the busy bar's text, and its finished signal reaches extractionEnded, which
 * keeps or drops the made folders by outcome and reports the result. done() cancels the runner
 * before the dialog closes.
 */
#include "import_dialog.h"

#include "captions.h"
#include "ffmpeg_runner.h"
#include "named_widgets.h"
#include "project_file.h"
#include "output_set.h"
#include "plain_text.h"
#include "toolkit_reasons.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace brimora {

namespace {

// Indexed by the type choice in the combo box's order JPEG, PNG, BMP; each pattern carries
// ffmpeg's printf-style frame number.
const char *const kPatterns[] = {"%5d.jpg", "%5d.png", "%5d.bmp"};

} // namespace

// Builds its last argument from the same Output that importOutput returns, so the pattern ffmpeg
// writes and the one the runner watches cannot disagree.
QStringList importArguments(const QString &video, const QString &folder, int type)
{
    const FfmpegRunner::Output output = importOutput(folder, type);
    return {QStringLiteral("-i"), FfmpegRunner::fileArgument(video), QStringLiteral("-y"),
            FfmpegRunner::numberedOutput(output.folder, output.name)};
}

FfmpegRunner::Output importOutput(const QString &folder, int type)
{
    // A type outside 0..2 is clamped rather than rejected: -1, which a QComboBox reports with no
    // current item, picks the JPEG pattern, and 5 picks BMP.
    return {folder, QLatin1String(kPatterns[std::clamp(type, 0, 2)])};
}

TForm3::TForm3(ImportHost &host, QWidget *parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("Form3"));
    Label1 = namedLabel(this, "Label1");
    Label2 = namedLabel(this, "Label2");
    Label2->setText(QStringLiteral("FFMPEG"));
    Label3 = namedLabel(this, "Label3");
    Label4 = namedLabel(this, "Label4");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true); // only "Select" sets the program
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems({QStringLiteral("JPEG"), QStringLiteral("PNG"), QStringLiteral("BMP")});
    Button1 = namedButton(this, "Button1");
    Button2 = namedButton(this, "Button2");
    Button3 = namedButton(this, "Button3");
    Button4 = namedButton(this, "Button4");
    Button5 = namedButton(this, "Button5");
    Button6 = namedButton(this, "Button6");
    ProgressBar1 = new QProgressBar(this);
    // A 0..0 range shows a busy indicator, and no maximum is set while a run goes on; the bar
    // stays hidden until Button5 starts a run.
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setFormat(QStringLiteral("%v"));
    ProgressBar1->setVisible(false);

    auto *grid = new QGridLayout;
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Button1, 0, 2);
    grid->addWidget(Button2, 0, 3);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(Button3, 1, 2);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(Edit3, 2, 1);
    grid->addWidget(Button4, 2, 2);
    grid->addWidget(Label4, 3, 0);
    grid->addWidget(ComboBox1, 3, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(1, 360);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button5);
    buttons->addStretch(1);
    buttons->addWidget(Button6);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog

    runner = new FfmpegRunner(this);
    // Each report keeps the bar indeterminate and puts the frame count in as the format text, e.g.
    // 250 frames shows "250"; the second value is ignored.
    connect(runner, &FfmpegRunner::progress, this, [this](qint64 frames, double) {
        ProgressBar1->setRange(0, 0);
        ProgressBar1->setFormat(QString::number(frames));
        ProgressBar1->setValue(0);
    });
    // The finished signal is the only path that enables Button5 again after a run has started.
    connect(runner, &FfmpegRunner::finished, this, &TForm3::extractionEnded);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm3::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm3::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm3::Button6Click);
    // Captions start in English, while each message below picks its language from the host when it
    // is shown.
    applyCaptions(this, kImportCaptions, Language::English);
}

TForm3::~TForm3() = default;

void TForm3::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show the program requested, not one the window system sends on restore, reloads the
    // path and recentres, so a position the user chose survives minimise and restore.
    if (!event->spontaneous())
        Edit1->setText(m_host.ffmpegPath());
    // Centred on the main window.
    if (QWidget *owner = parentWidget(); owner && !event->spontaneous())
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TForm3::Button1Click()
{
    // The filter's pattern ffmpeg* also matches names with an extension after "ffmpeg".
    const QString path = QFileDialog::getOpenFileName(this, QString(), Edit1->text(),
                                                      QStringLiteral("ffmpeg (ffmpeg*);;All files (*)"));
    if (path.isEmpty())
        return;
    if (hasLineBreak(path)) { // the settings file keeps the path on one line
        PlainMessageBox::warning(this, windowTitle(),
                             (isRussian(m_host.language()) ? QStringLiteral("Путь содержит перевод строки:\n%1")
                                                           : QStringLiteral("The path holds a line break:\n%1"))
                                 .arg(path));
        return;
    }
    // The host holds the path; Edit1 only mirrors it, and Button5 reads it back from the host.
    m_host.setFfmpegPath(path);
    Edit1->setText(path);
}

void TForm3::Button2Click()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("https://ffmpeg.org/download.html")));
}

void TForm3::Button3Click()
{
    // Each extension is listed in both letter cases so that upper-case names also pass the filter.
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), Edit2->text(),
        QStringLiteral("Video files (*.avi *.mpg *.mpeg *.mp4 *.mov *.AVI *.MPG *.MPEG *.MP4 *.MOV);;All files (*)"));
    if (!path.isEmpty())
        Edit2->setText(path);
}

void TForm3::Button4Click()
{
    // A cancelled choice returns an empty string and leaves the field unchanged.
    const QString dir = QFileDialog::getExistingDirectory(this, QString(), Edit3->text());
    if (!dir.isEmpty())
        Edit3->setText(dir);
}

void TForm3::Button5Click()
{
    const bool russian = isRussian(m_host.language());
    const QString ffmpeg = m_host.ffmpegPath(); // what "Select" set, not what was typed
    if (ffmpeg.isEmpty()) {
        PlainMessageBox::warning(this, windowTitle(),
                             russian ? QStringLiteral("Путь к ffmpeg не задан: выберите программу ffmpeg.")
                                     : QStringLiteral("No ffmpeg program is set: select the ffmpeg program."));
        return;
    }
    // ffmpeg would write the pictures into the current folder, or joined to their names into
    // the root.
    if (OutputSet::namesNothing(Edit3->text())) {
        // Label3's caption names the empty field in the reason text.
        PlainMessageBox::warning(this, windowTitle(), reasonText(Reason::NameNotGiven).arg(Label3->text()));
        return;
    }
    // A new set for each run: extractionEnded commits it only on success and then drops it, and a
    // start that fails drops it at once.
    m_folders = std::make_unique<OutputSet>();
    try {
        m_folders->makeFolder(Edit3->text()); // ffmpeg makes no folder
    } catch (const FileError &) {
        // ffmpeg reports a folder it cannot write into.
    }
    // Folder and type are read twice, once for the arguments and once for the output the runner
    // watches, each time through the shared helpers.
    if (!runner->start(ffmpeg, importArguments(Edit2->text(), Edit3->text(), ComboBox1->currentIndex()),
                       importOutput(Edit3->text(), ComboBox1->currentIndex()))) {
        // Nothing is running after a failed start, so Button5 is left enabled and the bar hidden.
        m_folders.reset();
        return;
    }
    // Disabled until extractionEnded, so a second run cannot start over the first.
    Button5->setEnabled(false);
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setFormat(QStringLiteral("0"));
    ProgressBar1->setVisible(true);
}

void TForm3::extractionEnded()
{
    Button5->setEnabled(true);
    // The outcome is read from the runner once the run has ended; without a commit, the reset
    // below drops the set, and with it the folders it made go too when they are empty.
    if (m_folders && runner->outcome() == FfmpegRunner::Outcome::Succeeded)
        m_folders->commit(); // the folders made stay
    m_folders.reset();
    if (runner->outcome() == FfmpegRunner::Outcome::Succeeded) {
        // The bar stays, full, with the count of pictures written.
        ProgressBar1->setRange(0, 1);
        ProgressBar1->setValue(1);
        ProgressBar1->setFormat(QString::number(runner->framesDone()));
        return;
    }
    ProgressBar1->setVisible(false);
    // Any outcome other than Succeeded or Failed hides the bar without a message; only Failed
    // reports ffmpeg's last error line.
    if (runner->outcome() != FfmpegRunner::Outcome::Failed)
        return;
    const bool russian = isRussian(m_host.language());
    PlainMessageBox::warning(this, windowTitle(),
                         (russian ? QStringLiteral("Не удалось извлечь кадры видео:\n%1")
                                  : QStringLiteral("The frames of the video could not be extracted:\n%1"))
                             .arg(runner->lastErrorLine()));
}

void TForm3::Button6Click()
{
    // QDialog's close handling rejects the dialog, which reaches done() and so cancels a run under
    // way.
    close();
}

void TForm3::done(int result)
{
    // Closing the dialog ends an extraction under way.
    runner->cancel();
    // The cancel comes before the base call, which hides the dialog and ends exec().
    QDialog::done(result);
}

} // namespace brimora
