#include "video_window.h"

#include "about_box.h"
#include "belt_overlay.h"
#include "build_pano.h"
#include "job_runner.h"
#include "main_model.h"
#include "main_window.h"
#include "paths.h"
#include "vintorel_source.h"
#include "platform.h"
#include "vintorel.h"
#include "plain_text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QThread>
#include <QToolTip>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace talvex {

TForm2 *Form2 = nullptr;

namespace {

// Longest time the preview waits for one frame from the decoder.
constexpr int PreviewReadLimitMs = 3000;
// An open that takes longer shows its progress dialog.
constexpr int OpeningDialogDelayMs = 300;

// Frame numbers in the int-valued controls.
int toControl(qint64 frame)
{
    return int(std::clamp<qint64>(frame, 0, INT_MAX));
}

// Whole frames per second of the open video: 0 when the rate is unknown.
qint64 wholeFps(double fps)
{
    if (!std::isfinite(fps) || fps < 1)
        return 0;
    return fps >= double(INT_MAX) ? INT_MAX : qint64(fps);
}

// Status panel 2 for a frame shown: "Кадр: 5 из 60"; empty when none is.
QString frameText(qint64 frame, qint64 count)
{
    if (frame < 0)
        return QString();
    return QStringLiteral("Кадр: ") + QString::number(frame) + QStringLiteral(" из ") + QString::number(count);
}

// "кадр", "кадра" or "кадров", as the number n asks.
QString framesWord(qint64 n)
{
    const qint64 tens = n % 100, ones = n % 10;
    if (ones == 1 && tens != 11)
        return QStringLiteral("кадр");
    if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14))
        return QStringLiteral("кадра");
    return QStringLiteral("кадров");
}

// The length of the video; in frames when its frame rate is unknown.
QString durationText(qint64 frames, double fps)
{
    if (!std::isfinite(fps) || fps <= 0)
        return QStringLiteral("Продолжительность: ") + NiceNumberView(frames) + QLatin1Char(' ')
               + framesWord(frames);
    const double seconds = std::floor(double(frames) / fps);
    return QStringLiteral("Продолжительность: ")
           + GetTimeForMovie(int(std::min(seconds, double(INT_MAX))));
}

QLabel *caption(const char *text, QWidget *parent)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

} // namespace

// ---------------------------------------------------------------------------------------------

SelectionSlider::SelectionSlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
}

void SelectionSlider::setSelection(int start, int end)
{
    selStart_ = start;
    selEnd_ = end;
    update();
}

void SelectionSlider::paintEvent(QPaintEvent *event)
{
    QSlider::paintEvent(event);
    if (maximum() <= minimum())
        return;
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    const int lo = std::clamp(std::min(selStart_, selEnd_), minimum(), maximum());
    const int hi = std::clamp(std::max(selStart_, selEnd_), minimum(), maximum());
    const int x1 = groove.left() + handle.width() / 2
                   + QStyle::sliderPositionFromValue(minimum(), maximum(), lo, span);
    const int x2 = groove.left() + handle.width() / 2
                   + QStyle::sliderPositionFromValue(minimum(), maximum(), hi, span);
    QPainter painter(this);
    painter.fillRect(QRect(x1, height() - 4, std::max(x2 - x1, 1) + 1, 3), palette().highlight());
}

PreviewPicture::PreviewPicture(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(160, 120);
}

void PreviewPicture::setPicture(const QImage &picture, std::vector<int> belts, int beltWidth)
{
    picture_ = picture;
    belts_ = std::move(belts);
    beltWidth_ = std::max(beltWidth, 1);
    update();
}

QRect PreviewPicture::pictureRect() const
{
    if (picture_.isNull())
        return {};
    const QSize shown = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    return {QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown};
}

void PreviewPicture::paintEvent(QPaintEvent *)
{
    if (picture_.isNull())
        return;
    const QRect target = pictureRect();
    QPainter painter(this);
    painter.drawImage(target, picture_);
    // The belts once more at display scale: the picture's own marks may shrink below a pixel.
    const qint64 pw = picture_.width();
    painter.setClipRect(target);
    for (const int belt : belts_) {
        if (belt + qint64(beltWidth_) <= 0 || belt >= pw)
            continue;
        const int x1 = target.left() + int(std::clamp<qint64>(belt, 0, pw) * target.width() / pw);
        const int x2 = target.left() + int(std::clamp<qint64>(belt + beltWidth_, 0, pw) * target.width() / pw);
        const int band = std::max(x2 - x1, 2);
        painter.fillRect(QRect(x1 - 1, target.top(), band + 2, target.height()), Qt::black);
        painter.fillRect(QRect(x1, target.top(), band, target.height()), QColor(255, 0, 0));
    }
}

FittedLabel::FittedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QString FittedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void FittedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shownText(), foregroundRole());
}

bool FittedLabel::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QLabel::event(event);
    const QString shown = shownText();
    if (shown != text())
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
    else
        QToolTip::hideText();
    return true;
}

// ---------------------------------------------------------------------------------------------

// A dialog-type window of its owner stays above it. Not a tool window: the shortcuts of the
// main window stay live in an active tool window of it, and the keys both windows use (Ctrl+O,
// F1...) would then be ambiguous and do nothing here.
TForm2::TForm2(TForm1 *owner)
    : QWidget(owner, Qt::Dialog)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Talvex - видео"));

    auto *root = new QVBoxLayout(this);
    root->setMenuBar(createMenu());
    createPreview();
    root->addWidget(Image1, 1);
    root->addWidget(TrackBar1);
    root->addLayout(createNavigation());
    auto *groups = new QHBoxLayout;
    groups->addWidget(createGlueGroup());
    groups->addWidget(createTransformGroup());
    groups->addWidget(createFramesGroup());
    groups->addWidget(createViewPointsGroup());
    groups->addWidget(createPerformanceGroup());
    root->addLayout(groups);
    root->addLayout(createBuildButtons());
    root->addWidget(createStatusBar());
    createTimers();
    connectHandlers();

    resize(900, 700);

    if (owner) {
        linkPanoramaWindow(owner);
        owner->linkBuildWindow(this);
    }
}

TForm2::~TForm2()
{
    StopBuild();
    // The preview's thread uses the client, which outlives this window: an open is withdrawn
    // through its flag, which the client's open looks at while it waits, whenever it was set;
    // a frame's read ends within its limit.
    if (task_) {
        if (opening_)
            openCancelled_->store(true);
        task_->wait();
        delete task_;
        task_ = nullptr;
    }
    // The main window no longer asks this window about builds.
    if (panorama_)
        panorama_->linkBuildWindow(nullptr);
}

// "Файл", "Параметры", "Помощь".
QMenuBar *TForm2::createMenu()
{
    MainMenu1 = new QMenuBar(this);
    QMenu *file = MainMenu1->addMenu(QStringLiteral("Файл"));
    N3 = file->addAction(QStringLiteral("Открыть"), this, &TForm2::N3Click);
    N3->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    QMenu *params = MainMenu1->addMenu(QStringLiteral("Параметры"));
    N11 = params->addAction(QStringLiteral("Значения по умолчанию"), this, &TForm2::N11Click);
    QMenu *help = MainMenu1->addMenu(QStringLiteral("Помощь"));
    N4 = help->addAction(QStringLiteral("Справка"), this, &TForm2::N4Click);
    N4->setShortcut(QKeySequence(Qt::Key_F1));
    N6 = help->addAction(QStringLiteral("Сетевая справка (обновляется)"), this, &TForm2::N6Click);
    N6->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    N8 = help->addAction(QStringLiteral("О программе"), this, &TForm2::N8Click);
    N8->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    return MainMenu1;
}

// The frame with its belts and the position slider with the build's range.
void TForm2::createPreview()
{
    Image1 = new PreviewPicture(this);
    TrackBar1 = new SelectionSlider(Qt::Horizontal, this);
    TrackBar1->setRange(0, 0);
}

// Steps through the video and takes the range's ends.
QHBoxLayout *TForm2::createNavigation()
{
    auto *nav = new QHBoxLayout;
    BitBtn3 = new QPushButton(QStringLiteral("|<"), this);
    BitBtn4 = new QPushButton(QStringLiteral("<<"), this);
    BitBtn5 = new QPushButton(QStringLiteral("<"), this);
    BitBtn6 = new QPushButton(QStringLiteral(">"), this);
    BitBtn7 = new QPushButton(QStringLiteral(">>"), this);
    BitBtn8 = new QPushButton(QStringLiteral(">|"), this);
    for (QPushButton *b : {BitBtn3, BitBtn4, BitBtn5, BitBtn6, BitBtn7, BitBtn8}) {
        b->setAutoDefault(false);
        nav->addWidget(b);
    }
    nav->addStretch(1);
    BitBtn9 = new QPushButton(QStringLiteral("Начальный"), this);
    BitBtn10 = new QPushButton(QStringLiteral("Конечный"), this);
    nav->addWidget(BitBtn9);
    nav->addWidget(BitBtn10);
    return nav;
}

// "Склейка": belt width and position.
QGroupBox *TForm2::createGlueGroup()
{
    auto *glue = new QGroupBox(QStringLiteral("Склейка"), this);
    auto *glueLayout = new QVBoxLayout(glue);
    glueLayout->addWidget(caption("Ширина полосы", glue));
    SpinEdit1 = new QSpinBox(glue);
    SpinEdit1->setRange(1, 1000);
    SpinEdit1->setValue(1);
    glueLayout->addWidget(SpinEdit1);
    glueLayout->addWidget(caption("Положение полосы в кадре", glue));
    TrackBar2 = new QSlider(Qt::Horizontal, glue);
    TrackBar2->setRange(100, 900);
    TrackBar2->setValue(500);
    glueLayout->addWidget(TrackBar2);
    return glue;
}

// "Преобразования": rotation and mirrors.
QGroupBox *TForm2::createTransformGroup()
{
    auto *transform = new QGroupBox(QStringLiteral("Преобразования"), this);
    auto *transformLayout = new QVBoxLayout(transform);
    ComboBox1 = new QComboBox(transform);
    ComboBox1->addItems({QStringLiteral("без поворота"), QStringLiteral("поворот 90°"),
                         QStringLiteral("поворот 180°"), QStringLiteral("поворот 270°")});
    transformLayout->addWidget(ComboBox1);
    CheckBox1 = new QCheckBox(QStringLiteral("Отразить по горизонтали"), transform);
    CheckBox2 = new QCheckBox(QStringLiteral("Отразить по вертикали"), transform);
    transformLayout->addWidget(CheckBox1);
    transformLayout->addWidget(CheckBox2);
    return transform;
}

// "Кадры": the range of the build.
QGroupBox *TForm2::createFramesGroup()
{
    auto *frames = new QGroupBox(QStringLiteral("Кадры"), this);
    auto *framesLayout = new QGridLayout(frames);
    SpinEdit2 = new QSpinBox(frames);
    SpinEdit3 = new QSpinBox(frames);
    for (QSpinBox *s : {SpinEdit2, SpinEdit3}) {
        s->setRange(0, 0);
        s->setMinimumWidth(90);
    }
    framesLayout->addWidget(caption("Начальный", frames), 0, 0);
    framesLayout->addWidget(SpinEdit2, 0, 1);
    framesLayout->addWidget(caption("Конечный", frames), 1, 0);
    framesLayout->addWidget(SpinEdit3, 1, 1);
    return frames;
}

// "3D": view points and the spread of their belts.
QGroupBox *TForm2::createViewPointsGroup()
{
    auto *view3d = new QGroupBox(QStringLiteral("3D"), this);
    auto *view3dLayout = new QVBoxLayout(view3d);
    view3dLayout->addWidget(caption("Количество", view3d));
    ComboBox2 = new QComboBox(view3d);
    ComboBox2->clear();
    for (int i = 1; i <= 100; ++i)
        ComboBox2->addItem(QString::number(i));
    ComboBox2->setCurrentIndex(0);
    view3dLayout->addWidget(ComboBox2);
    view3dLayout->addWidget(caption("Разница между полосками", view3d));
    TrackBar3 = new QSlider(Qt::Horizontal, view3d);
    TrackBar3->setRange(0, 900);
    TrackBar3->setValue(900);
    view3dLayout->addWidget(TrackBar3);
    return view3d;
}

// "Производительность": build workers.
QGroupBox *TForm2::createPerformanceGroup()
{
    auto *perf = new QGroupBox(QStringLiteral("Производительность"), this);
    auto *perfLayout = new QVBoxLayout(perf);
    perfLayout->addWidget(caption("Потоков", perf));
    ComboBox3 = new QComboBox(perf);
    for (int i = 1; i <= MaxBuildThreads; ++i)
        ComboBox3->addItem(QString::number(i));
    perfLayout->addWidget(ComboBox3);
    perfLayout->addStretch(1);
    return perf;
}

// Progress, build, cancel, close.
QHBoxLayout *TForm2::createBuildButtons()
{
    auto *bottom = new QHBoxLayout;
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setVisible(false);
    bottom->addWidget(ProgressBar1, 1);
    bottom->addStretch(0);
    BitBtn1 = new QPushButton(QStringLiteral("Собрать"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    BitBtn11 = new QPushButton(QStringLiteral("Закрыть"), this);
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn11}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    return bottom;
}

// Video, duration, frame, progress, per-worker counts.
QStatusBar *TForm2::createStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    const int panelWidths[5] = {200, 260, 150, 200, 160};
    for (int i = 0; i < 5; ++i) {
        Panels[i] = new FittedLabel(StatusBar1);
        if (i < 4)
            Panels[i]->setFixedWidth(panelWidths[i]);
        else
            Panels[i]->setMinimumWidth(panelWidths[i]);
        StatusBar1->addWidget(Panels[i], i == 4 ? 1 : 0);
    }
    return StatusBar1;
}

// Build progress, the decoder's watch, coalesced slider reads.
void TForm2::createTimers()
{
    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    // A preview decoder that died is noticed while the window is idle too.
    decoderWatch_ = new QTimer(this);
    decoderWatch_->setInterval(500);
    connect(decoderWatch_, &QTimer::timeout, this, &TForm2::watchDecoder);
    decoderWatch_->start();

    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    frameTimer_->setInterval(0);
    connect(frameTimer_, &QTimer::timeout, this, &TForm2::N9Click);

    // A quick open shows nothing but the busy cursor.
    openDialogTimer_ = new QTimer(this);
    openDialogTimer_->setSingleShot(true);
    openDialogTimer_->setInterval(OpeningDialogDelayMs);
    connect(openDialogTimer_, &QTimer::timeout, this, &TForm2::showOpening);
}

// The controls' handlers, run on the user's changes only.
void TForm2::connectHandlers()
{
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TForm2::SpinEdit1Change);
    connect(TrackBar2, &QSlider::valueChanged, this, &TForm2::TrackBar2Change);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm2::ComboBox1Change);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm2::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm2::CheckBox2Click);
    connect(SpinEdit2, &QSpinBox::valueChanged, this, &TForm2::SpinEdit2Change);
    connect(SpinEdit3, &QSpinBox::valueChanged, this, &TForm2::SpinEdit3Change);
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm2::TrackBar1Change);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm2::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm2::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm2::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TForm2::BitBtn6Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TForm2::BitBtn7Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TForm2::BitBtn8Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TForm2::BitBtn9Click);
    connect(BitBtn10, &QPushButton::clicked, this, &TForm2::BitBtn10Click);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TForm2::ComboBox2Change);
    connect(TrackBar3, &QSlider::valueChanged, this, &TForm2::TrackBar3Change);
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TForm2::ComboBox3Change);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm2::BitBtn2Click);
    connect(BitBtn11, &QPushButton::clicked, this, &TForm2::BitBtn11Click);
}

void TForm2::linkPanoramaWindow(PanoramaWindow *window)
{
    panorama_ = window;
}

void TForm2::showInFront()
{
    show();
    raise();
    activateWindow();
}

void TForm2::closeIfShown()
{
    if (isVisible())
        close();
}

bool TForm2::Building() const
{
    return Timer1->isActive();
}

bool TForm2::videoOpen() const
{
    // The window's own record: the client itself is looked at only while no work of the
    // preview's thread uses it. A decoder seen dead has closed its video.
    if (videoPath_.isEmpty() || opening_ || !FR)
        return false;
    return task_ || (FR->DecoderAlive() && FR->Opened);
}

void TForm2::showNoVideo()
{
    readWanted_ = false;
    videoPath_.clear();
    shownFrame_ = -1;
    setWindowTitle(QStringLiteral("Talvex - видео"));
    for (QLabel *panel : Panels)
        panel->clear();
    Image1->setPicture(QImage());
}

void TForm2::watchDecoder()
{
    if (!videoPath_.isEmpty() && !opening_ && !task_ && !videoOpen())
        showNoVideo();
}

VINTOREL *TForm2::preview() const
{
    return panorama_ ? panorama_->previewClient() : FR;
}

void TForm2::showMessage(const QString &text)
{
    PlainMessageBox::information(this, QApplication::applicationDisplayName(), text);
}

// ------------------------------------------------------------------------- preview thread ---

// What a read of the preview's thread found.
struct TForm2::FrameRead
{
    bool answered = false; // the decoder sent the frame
    bool fetched = false;  // and it was copied into the client's frame buffer
};

void TForm2::runTask(std::function<void()> work, std::function<void()> done)
{
    task_ = QThread::create(std::move(work));
    const std::uint64_t id = ++taskId_;
    connect(task_, &QThread::finished, this, [this, id, done = std::move(done)] {
        if (id != taskId_ || !task_)
            return; // joined by EndPreview
        task_->wait();
        delete task_;
        task_ = nullptr;
        done();
        startNextTask();
    }, Qt::QueuedConnection);
    task_->start();
}

void TForm2::startNextTask()
{
    if (task_ || previewEnded_ || !FR)
        return;
    if (opening_ && !openStarted_) {
        startOpen();
    } else if (closeWanted_) {
        closeWanted_ = false;
        VINTOREL *client = FR;
        runTask([client] {
            if (client->Opened)
                client->Close();
        }, [] {});
    } else if (readWanted_ && videoOpen()) {
        startRead();
    }
}

// ------------------------------------------------------------------------------- opening ----

void TForm2::N3Click()
{
    if (opening_ || Building())
        return;
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
        QStringLiteral("Видео (*.avi *.mp4 *.mov *.mkv *.wmv *.mpg *.mpeg *.vob *.ts *.mts *.m2ts *.webm *.m4v *.flv);;Все файлы (*)"));
    if (path.isEmpty())
        return;
    OpenVideo(path);
}

bool TForm2::OpenVideo(const QString &path)
{
    // One open at a time, and none under a build: its workers read the video and the model.
    if (opening_ || Building() || previewEnded_ || !FR)
        return false;
    // The decoder answers an open once it has indexed the whole video, which takes as long as
    // reading the file: the open runs on the preview's thread while the windows stay in use.
    // "Открыть" and "Собрать" wait for its end; the video shown so far is closed first.
    showNoVideo();
    opening_ = true;
    openStarted_ = false;
    openPath_ = path;
    openCancelled_ = std::make_shared<std::atomic<bool>>(false);
    N3->setEnabled(false);
    BitBtn1->setEnabled(false);
    setCursor(Qt::BusyCursor);
    openDialogTimer_->start();
    startNextTask();
    return true;
}

void TForm2::showOpening()
{
    // A withdrawn open, or one of a window closed meanwhile, shows nothing.
    if (!opening_ || openCancelled_->load() || !isVisible())
        return;
    if (!openDialog_) {
        // Not modal: the windows stay in use as before it showed ("Открыть" and "Собрать"
        // wait for the open), and the main window can still be closed, which withdraws it.
        openDialog_ = new QProgressDialog(QStringLiteral("Открывается видео..."), QStringLiteral("Отмена"), 0, 0, this);
        openDialog_->setWindowTitle(QApplication::applicationDisplayName());
        openDialog_->setWindowModality(Qt::NonModal);
        openDialog_->setMinimumDuration(INT_MAX); // shown here, not by its own timer
        openDialog_->setAutoClose(false);
        openDialog_->setAutoReset(false);
        openDialog_->reset();
        connect(openDialog_, &QProgressDialog::canceled, this, &TForm2::CancelOpen);
    }
    openDialog_->show();
}

void TForm2::startOpen()
{
    // The main window starts the decoder again when it has ended (the client is idle here).
    VINTOREL *client = preview();
    if (!client) {
        openEnded(false);
        return;
    }
    openStarted_ = true;
    const QString path = openPath_;
    const std::shared_ptr<std::atomic<bool>> cancelled = openCancelled_;
    auto opened = std::make_shared<bool>(false);
    runTask([client, path, cancelled, opened] {
        if (client->Opened)
            client->Close();
        // The client's open ends once the flag is set, also when it was set before the open began.
        bool ok = !cancelled->load() && client->Open(path, cancelled.get());
        // A video without its frame block or frame buffer cannot be shown: the open failed.
        ok = ok && client->SetFramesBuf(1) && client->ResizeVideoBuf();
        // A withdrawn open leaves no video open, whenever the withdrawal came.
        if (!ok || cancelled->load()) {
            if (client->Opened)
                client->Close();
            ok = false;
        }
        *opened = ok;
    }, [this, opened] { openEnded(*opened); });
}

void TForm2::openEnded(bool opened)
{
    const bool cancelled = openCancelled_ && openCancelled_->load();
    const QString path = openPath_;
    opening_ = false;
    openStarted_ = false;
    openDialogTimer_->stop();
    if (openDialog_) {
        openDialog_->hide();
        openDialog_->deleteLater();
        openDialog_ = nullptr;
    }
    unsetCursor();
    N3->setEnabled(!Building());
    BitBtn1->setEnabled(!Building());
    if (!opened || cancelled || !FR) {
        showNoVideo();
        emit videoOpened(false);
        // A withdrawn open is what the user chose: no message.
        if (!cancelled && !previewEnded_)
            showMessage(QStringLiteral("Ошибка открытия файла!"));
        return;
    }
    main->SetVideoInfo(FR->FrameWidth, FR->FrameHeight, FR->FrameCount);
    videoPath_ = path;
    // Nothing of the video before stays on screen, also when the first frame cannot be read.
    shownFrame_ = -1;
    Image1->setPicture(QImage());

    Panels[0]->setText(QStringLiteral("Видео: ") + QString::number(FR->FrameWidth) + QLatin1Char('x')
                       + QString::number(FR->FrameHeight) + QLatin1Char('@')
                       + QString::number(FR->Fps, 'g', 15));
    Panels[1]->setText(durationText(FR->FrameCount, FR->Fps));
    Panels[3]->clear();
    Panels[4]->clear();
    setWindowTitle(QStringLiteral("Видео - ") + path);

    busy_ = true;
    {
        const int last = toControl(FR->FrameCount - 1);
        const QSignalBlocker b2(SpinEdit2), b3(SpinEdit3), b1(TrackBar1);
        SpinEdit2->setMaximum(last);
        SpinEdit2->setValue(0);
        SpinEdit3->setMaximum(last);
        SpinEdit3->setValue(last);
        TrackBar1->setMaximum(last);
        TrackBar1->setValue(0);
        TrackBar1->setSelection(SpinEdit2->value(), SpinEdit3->value());
    }
    main->SetRotationAngle(ComboBox1->currentIndex() * 90);
    main->SetBeltPosition(TrackBar2->value());
    main->RecalculateBelts();
    busy_ = false;
    N9Click();
    emit videoOpened(true);
}

void TForm2::CancelOpen()
{
    if (!opening_)
        return;
    openCancelled_->store(true);
    openDialogTimer_->stop();
    if (!openStarted_) {
        // Still waiting for the preview's thread: it never starts, and the video shown before
        // it is closed all the same.
        closeWanted_ = true;
        openEnded(false);
        return;
    }
    // The open's thread ends by itself: the client's open looks at the flag while it waits.
    if (openDialog_)
        openDialog_->hide();
}

void TForm2::CloseVideo()
{
    CancelOpen();
    showNoVideo();
    closeWanted_ = true;
    startNextTask();
}

void TForm2::EndPreview()
{
    previewEnded_ = true;
    ++taskId_;
    if (task_) {
        // The client has been stopped: whatever it waited for ends at once.
        task_->wait();
        delete task_;
        task_ = nullptr;
    }
    if (opening_) {
        openCancelled_->store(true);
        openEnded(false);
    }
    showNoVideo();
}

// -------------------------------------------------------------------------------- preview ---

void TForm2::N9Click()
{
    if (!videoOpen() || busy_)
        return;
    // The frame is read on the preview's thread; while a read runs, only the newest position
    // asked for is read after it.
    readWanted_ = true;
    startNextTask();
}

void TForm2::startRead()
{
    readWanted_ = false;
    VINTOREL *client = FR;
    const int position = TrackBar1->value();
    auto read = std::make_shared<FrameRead>();
    runTask([client, position, read] {
        // The read is bounded: a decoder that is slow or gone keeps the previous picture.
        client->Seek(position);
        if (client->ReadAsync()) {
            QElapsedTimer waited;
            waited.start();
            while (!(read->answered = client->Result()) && !client->ResultFailed()
                   && waited.elapsed() < PreviewReadLimitMs && client->DecoderAlive() && !client->StopRequested()) {
            }
        }
        read->fetched = read->answered && client->GetData();
    }, [this, position, read] { frameRead(position, *read); });
}

void TForm2::frameRead(int position, const FrameRead &read)
{
    if (!videoOpen()) {
        // The decoder died, or the video was closed meanwhile.
        if (!videoPath_.isEmpty() && !opening_)
            showNoVideo();
        return;
    }
    // A newer position is read next: this frame is late.
    if (readWanted_ || position != TrackBar1->value())
        return;
    if (!read.fetched) {
        // The decoder refused the read or did not answer in time: the picture stays the frame
        // shown before, and the status says so rather than naming the frame asked for.
        Panels[2]->setText(frameText(shownFrame_, FR->FrameCount) + QStringLiteral(" Не удалось прочитать кадр ")
                           + QString::number(position) + QLatin1Char('.'));
        if (read.answered)
            showMessage(QStringLiteral("Get data error!"));
        return;
    }
    shownFrame_ = position;
    Panels[2]->setText(frameText(position, FR->FrameCount));

    const qint64 frameBytes = qint64(FR->FrameWidth) * FR->FrameHeight * 3;
    if (FR->FrameWidth > 0 && FR->FrameHeight > 0 && qint64(FR->FrameBuffer.size()) >= frameBytes) {
        QImage picture = framePicture(FR->FrameBuffer.data(), FR->FrameWidth, FR->FrameHeight,
                                      ComboBox1->currentIndex() * 90, CheckBox1->isChecked(),
                                      CheckBox2->isChecked());
        drawBeltOverlay(picture, main->Belts, main->BeltCount(), main->BeltWidth);
        Image1->setPicture(picture, std::vector<int>(main->Belts, main->Belts + main->BeltCount()),
                           main->BeltWidth);
    }
}

// ------------------------------------------------------------------------------ parameters --

void TForm2::modelChanged()
{
    main->RecalculateBelts();
    N9Click();
}

void TForm2::SpinEdit1Change()
{
    main->SetBeltWidth(SpinEdit1->value());
    modelChanged();
}

void TForm2::TrackBar2Change()
{
    if (busy_)
        return;
    main->SetBeltPosition(TrackBar2->value());
    modelChanged();
}

void TForm2::ComboBox1Change()
{
    main->SetRotationAngle(ComboBox1->currentIndex() * 90);
    modelChanged();
}

void TForm2::CheckBox1Click()
{
    main->FlipLeftRight = CheckBox1->isChecked();
    modelChanged();
}

void TForm2::CheckBox2Click()
{
    main->FlipUpDown = CheckBox2->isChecked();
    modelChanged();
}

void TForm2::ComboBox2Change()
{
    main->SetViewPoints(ComboBox2->currentIndex() + 1);
    modelChanged();
}

void TForm2::TrackBar3Change()
{
    if (busy_)
        return;
    main->SetBeltDistance(TrackBar3->value());
    modelChanged();
}

void TForm2::ComboBox3Change()
{
    THREADS = ComboBox3->currentIndex() + 1;
}

// ------------------------------------------------------------------------------ navigation --

void TForm2::setPosition(qint64 frame)
{
    const QSignalBlocker blocker(TrackBar1);
    TrackBar1->setValue(toControl(frame));
    N9Click();
}

void TForm2::SpinEdit2Change()
{
    if (busy_)
        return;
    TrackBar1->setSelection(SpinEdit2->value(), SpinEdit3->value());
    setPosition(SpinEdit2->value());
}

void TForm2::SpinEdit3Change()
{
    if (busy_)
        return;
    TrackBar1->setSelection(SpinEdit2->value(), SpinEdit3->value());
    setPosition(SpinEdit3->value());
}

void TForm2::TrackBar1Change()
{
    if (busy_ || !videoOpen())
        return;
    // While the slider is dragged, positions that arrive during a read are skipped: only
    // the newest one is read once the window gets to it.
    if (TrackBar1->isSliderDown())
        frameTimer_->start();
    else
        N9Click();
}

void TForm2::BitBtn3Click()
{
    if (videoOpen())
        setPosition(0);
}

void TForm2::BitBtn8Click()
{
    if (videoOpen())
        setPosition(main->VideoFrames - 1);
}

void TForm2::BitBtn5Click()
{
    if (videoOpen())
        setPosition(std::max<qint64>(TrackBar1->value() - 1, 0));
}

void TForm2::BitBtn6Click()
{
    if (videoOpen())
        setPosition(std::min<qint64>(TrackBar1->value() + 1, main->VideoFrames - 1));
}

void TForm2::BitBtn4Click()
{
    if (videoOpen())
        setPosition(std::max<qint64>(TrackBar1->value() - wholeFps(FR->Fps), 0));
}

void TForm2::BitBtn7Click()
{
    if (!videoOpen())
        return;
    qint64 next = TrackBar1->value() + wholeFps(FR->Fps);
    if (next >= main->VideoFrames)
        next = main->VideoFrames - 1;
    setPosition(next);
}

void TForm2::BitBtn9Click()
{
    const QSignalBlocker blocker(SpinEdit2);
    SpinEdit2->setValue(TrackBar1->value());
    TrackBar1->setSelection(SpinEdit2->value(), TrackBar1->selEnd());
}

void TForm2::BitBtn10Click()
{
    const QSignalBlocker blocker(SpinEdit3);
    SpinEdit3->setValue(TrackBar1->value());
    TrackBar1->setSelection(TrackBar1->selStart(), SpinEdit3->value());
}

// ---------------------------------------------------------------------------------- build ---

void TForm2::BitBtn1Click()
{
    // An open under way is waited for: the build reads its video.
    if (Building() || opening_)
        return;
    // A background job reads the panorama that a build would replace.
    if (Jobs && Jobs->Busy()) {
        showMessage(Jobs->WaitText());
        return;
    }
    if (!videoOpen()) {
        showMessage(QStringLiteral("Сначала откройте видео файл!"));
        return;
    }
    int first = SpinEdit2->value();
    int last = SpinEdit3->value();
    if (last < first) {
        std::swap(first, last);
        const QSignalBlocker b2(SpinEdit2), b3(SpinEdit3);
        SpinEdit2->setValue(first);
        SpinEdit3->setValue(last);
    }
    main->SetFrames(first, last);
    TrackBar1->setSelection(first, last);
    if (!main->ResizePano())
        return;
    main->RecalculateBelts();
    if (main->CurItem >= main->ViewPoints)
        main->SetCurItem(0);
    if (panorama_) {
        panorama_->ShowModelPicture();
        panorama_->RebuildTabs();
    }

    ProgressBar1->setMaximum(toControl(main->FramesInRange));
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    Lockcontrols1Click();
    main->FramesDone = 0;
    TempFilename = videoPath_;
    // Fewer workers where the chosen number cannot each hold a frame within the memory budget.
    const int threads = buildPlan(*main, std::clamp(THREADS, 1, MaxBuildThreads)).workers;
    for (int i = 0; i < threads; ++i) {
        auto *worker = new BuildPano();
        // The workers' decoders are the same program as the preview's.
        worker->Sources = [exe = FR->ExePath](int index) { return makeBuildSource(index, exe); };
        buildPano[i] = worker;
        worker->ThreadCount = threads;
        worker->ThreadIndex = i;
        connect(worker, &BuildPano::Error, this, &TForm2::showMessage, Qt::QueuedConnection);
        worker->start();
    }
    Timer1->start();
    main->HasData = true;
}

void TForm2::showProgress()
{
    const qint64 done = std::min(main->FramesDone.load(std::memory_order_relaxed), main->FramesInRange);
    ProgressBar1->setValue(toControl(done));
    Panels[3]->setText(QStringLiteral("Обработано: ") + QString::number(done) + QStringLiteral(" из ")
                       + QString::number(main->FramesInRange));
    QString counts;
    for (BuildPano *worker : buildPano)
        if (worker)
            counts += QLatin1Char(' ') + QString::number(worker->FramesCopied.load(std::memory_order_relaxed));
    Panels[4]->setText(counts);
}

void TForm2::Timer1Timer()
{
    bool allDone = true;
    for (BuildPano *worker : buildPano)
        if (worker && !worker->isDone())
            allDone = false;
    showProgress();
    if (!allDone)
        return;
    StopBuild();
    if (panorama_)
        panorama_->N38Click();
    showMessage(QStringLiteral("Сборка завершена!"));
}

void TForm2::freeWorkers()
{
    // Asking every worker to stop first lets them end together (each ends its decoder at
    // once); deleting one waits for it.
    for (BuildPano *worker : buildPano)
        if (worker)
            worker->Stop();
    for (BuildPano *&worker : buildPano) {
        delete worker;
        worker = nullptr;
    }
}

void TForm2::StopBuild()
{
    // Workers are joined whatever the timer says: none may outlive the window or the model.
    freeWorkers();
    if (!Timer1->isActive())
        return;
    Timer1->stop();
    ProgressBar1->setVisible(false);
    Unlockcontrols1Click();
}

void TForm2::BitBtn2Click()
{
    if (!Building())
        return;
    StopBuild();
    // The columns built so far stay in the model; the main window shows them.
    if (panorama_)
        panorama_->N38Click();
    showMessage(QStringLiteral("Сборка отменена!"));
}

void TForm2::BitBtn11Click()
{
    close();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    if (Building()) {
        event->ignore();
        showMessage(QStringLiteral("Дождитесь завершения сборки или прервите её!"));
        return;
    }
    // An open under way goes with the window, its dialog with it.
    CancelOpen();
    QWidget::closeEvent(event);
}

void TForm2::Lockcontrols1Click()
{
    setControlsEnabled(false);
}

void TForm2::Unlockcontrols1Click()
{
    setControlsEnabled(true);
}

void TForm2::setControlsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             SpinEdit1, ComboBox1, CheckBox1, CheckBox2, BitBtn1, SpinEdit2, SpinEdit3, TrackBar1,
             BitBtn3, BitBtn4, BitBtn5, BitBtn6, BitBtn7, BitBtn8, BitBtn9, BitBtn10, TrackBar2,
             TrackBar3, ComboBox2, ComboBox3})
        w->setEnabled(enabled);
    BitBtn1->setEnabled(enabled && !opening_);
    // The workers read the video and the model's parameters until they end.
    N3->setEnabled(enabled && !opening_);
    N11->setEnabled(enabled);
}

// --------------------------------------------------------------------------- defaults, help --

void TForm2::N11Click()
{
    if (Building())
        return;
    {
        const QSignalBlocker b1(SpinEdit1), b2(TrackBar2), b3(ComboBox1), b4(CheckBox1), b5(CheckBox2),
            b6(SpinEdit2), b7(SpinEdit3), b8(TrackBar1), b9(ComboBox2), b10(TrackBar3);
        SpinEdit1->setValue(1);
        TrackBar2->setValue(500);
        ComboBox1->setCurrentIndex(0);
        CheckBox1->setChecked(false);
        CheckBox2->setChecked(false);
        SpinEdit2->setValue(0);
        SpinEdit3->setValue(videoOpen() ? toControl(FR->FrameCount - 1) : 0);
        TrackBar1->setValue(0);
        TrackBar1->setSelection(SpinEdit2->value(), SpinEdit3->value());
        ComboBox2->setCurrentIndex(0);
        TrackBar3->setValue(900);
    }
    ProgressBar1->setVisible(false);
    busy_ = false;
    main->SetBeltWidth(1);
    main->SetBeltPosition(500);
    main->SetRotationAngle(0);
    main->FlipLeftRight = false;
    main->FlipUpDown = false;
    main->SetViewPoints(1);
    main->SetBeltDistance(900);
    modelChanged();
}

void TForm2::N4Click()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(programFolder() + QStringLiteral("/Talvex_3D.chm")));
}

void TForm2::N6Click()
{
    QDesktopServices::openUrl(QUrl(siteUrl() + QStringLiteral("/products/talvex/help/")));
}

void TForm2::N8Click()
{
    if (AboutBox)
        AboutBox->exec();
}

void TForm2::FormShow()
{
    const QSignalBlocker blocker(ComboBox3);
    ComboBox3->setCurrentIndex(std::clamp(THREADS, 1, MaxBuildThreads) - 1);
}

void TForm2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

} // namespace talvex
