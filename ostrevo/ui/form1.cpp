/*
 * Builds the main window and drives a StripEngine that the window owns: menus, the panorama view,
 * a thumbnail row between step buttons, a slider, spin boxes and a status bar all forward their
 * input to the engine. Opening a video starts ffmpeg through FfmpegRunner without waiting and
 * shows a window-modal progress dialog; when it ends, extractionEnded opens the work folder's
 * frames into the engine and the thumbnail loader. The engine answers through signals (position,
 * panorama, restart, busy), and those handlers reset the slider, grid, check marks and status
 * labels from the engine's state. Saving writes the result alone or with background and source
 * layers, and the saved file can be passed to a separate editor process. Settings are read in the
 * constructor and written on close.
 */
#include "form1.h"

#include "about_box.h"
#include "ffmpeg_runner.h"
#include "file_error.h"
#include "form2.h"
#include "frame_folder.h"
#include "picture_view.h"
#include "platform.h"
#include "save_dialog.h"
#include "strip_triple.h"
#include "thumbnail_grid.h"
#include "window_styles.h"
#include "work_folder.h"
#include "plain_text.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace ostrevo {

namespace {

// Checked when the ini file is missing or names no existing style item, and returned by
// checkedStyle when no item is checked.
const QString kDefaultStyle = QStringLiteral("Cyan Night");
// Split at ";;" for the save dialog; the order gives the filter indices 1 (JPEG), 2 (PNG) and 3
// (bitmap) that save and SaveFilterIndex use.
const char kSaveFilters[] = "JPEG Image File (*.jpg);;Portable Network Graphics (*.png);;Bitmaps (*.bmp)";

// Fast scaling with the aspect ratio ignored repeats each pixel across the row: a 1x480 column at
// width 3000 gives a 3000x480 image. save catches std::bad_alloc around this call, since the
// result can be large.
QImage rowsOfColumn(const QImage &column, int width)
{
    // A one-pixel column stretched sideways: every row in its own colour.
    return column.scaled(width, column.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_BGR888);
}

// The message of an extraction that did not give frames.
QString extractionFailure(const QString &video, const QString &reason)
{
    // Used both when the runner refuses the arguments before starting and when a run ends in
    // failure, with the runner's last error line.
    return QStringLiteral("ffmpeg не смог извлечь кадры из видео %1:\n%2").arg(video, reason);
}

} // namespace

// The order matters: Form9 must exist before makeEngine, which builds on its model; the engine
// must exist before buildCentre, which reads its strip width; StyleItems must exist before the
// settings choose a style.
TForm1::TForm1(const QString &iniFile, QWidget *parent) : QMainWindow(parent), IniFileName(iniFile)
{
    setWindowTitle(QStringLiteral("Ostrevo"));
    resize(1280, 800);
    CurPath = programFolder();
    // The editor and the help file are both found next to the program, through CurPath.
    EditorProgram = CurPath + QStringLiteral("/Ostrevo_Editor");

    // Default dialogs; since both are plain std::function members, they can be replaced to open or
    // save without asking the user.
    askVideoFile = [this] { return QFileDialog::getOpenFileName(this, QStringLiteral("Открыть видео")); };
    // Starts from the last saved name; filterIndex goes in as the type shown first and comes back
    // as the type chosen.
    askSaveFile = [this](int &filterIndex) {
        return askSaveFileName(this, QStringLiteral("Сохранить"), SavedFileName,
                               QString::fromLatin1(kSaveFilters).split(QStringLiteral(";;")), filterIndex);
    };

    Form9 = new TForm9(this);
    Form9->setHost(this);
    m_thumbnails = new Thumbnails(this);
    m_runner = new FfmpegRunner(this);
    // The label is left alone while a cancel is pending, so stopExtraction's "stopping" text is
    // not overwritten by later progress reports.
    connect(m_runner, &FfmpegRunner::progress, this, [this](qint64 frames, double) {
        if (m_extraction && !m_runner->isCancelling())
            m_extraction->setLabelText(QStringLiteral("Извлечено кадров: ") + QString::number(frames));
    });
    connect(m_runner, &FfmpegRunner::finished, this, &TForm1::extractionEnded);
    // SpinEdit3 is still null here, so makeEngine does not copy a width into the engine.
    makeEngine();

    buildMenus();
    setCentralWidget(buildCentre());
    buildStatusBar();
    Form2 = new TForm2(FFMPEG, TEMP_DIR, this);

    connect(m_thumbnails, &Thumbnails::progressChanged, this, [this](int progress) {
        ProgressBar1->setValue(progress);
        DrawGrid1->update();
    });
    connect(m_thumbnails, &Thumbnails::finished, this, [this] {
        DrawGrid1->update();
        // The bar stays visible for a second after the last thumbnail, then hides.
        QTimer::singleShot(1000, ProgressBar1, &QWidget::hide); // Timer1
    });
    connect(m_thumbnails, &Thumbnails::failed, this, &TForm1::message);

    // Read only after buildMenus, because a style is chosen by matching the text of the StyleItems
    // actions.
    const OstrevoSettings settings = readOstrevoSettings(IniFileName);
    FFMPEG = settings.ffmpeg;
    TEMP_DIR = settings.workFolder;
    QString style = kDefaultStyle;
    if (settings.fileFound) {
        for (QAction *item : StyleItems->actions()) {
            if (item->text() == settings.style) {
                item->setChecked(true);
                style = settings.style;
            }
        }
    }
    // Nothing is checked when the ini file was missing or its style matched no item; the default
    // item is checked by its text.
    if (!StyleItems->checkedAction()) {
        for (QAction *item : StyleItems->actions())
            item->setChecked(item->text() == kDefaultStyle);
    }
    ChangeStyle(style);
}

TForm1::~TForm1()
{
    // Thumbnail loading is stopped before the members it uses go away.
    m_thumbnails->stop();
    m_engine.reset(); // before Form9's separation model, which it works on
}

// Builds the engine on Form9's separation model and routes its signals to this window; frameLoaded
// goes straight to Form9. Assigning m_engine destroys any earlier engine together with its
// connections.
void TForm1::makeEngine()
{
    m_engine = std::make_unique<StripEngine>(Form9->model());
    StripEngine *e = m_engine.get();
    connect(e, &StripEngine::message, this, &TForm1::message);
    connect(e, &StripEngine::panoramaChanged, this, &TForm1::panoramaChanged);
    connect(e, &StripEngine::positionChanged, this, &TForm1::positionChanged);
    connect(e, &StripEngine::frameLoaded, Form9, &TForm9::frameLoaded);
    connect(e, &StripEngine::restarted, this, &TForm1::restarted);
    connect(e, &StripEngine::busyChanged, this, &TForm1::busyChanged);
    // Once the spin boxes exist, the new engine takes the width currently shown, so the box and
    // the engine agree.
    if (SpinEdit3)
        e->SpinEdit3Change(SpinEdit3->value());
}

void TForm1::buildMenus()
{
    QMenuBar *bar = menuBar();
    // Makes one menu action with an object name and an optional shortcut, connected to the handler
    // with this window as context.
    const auto item = [this](QMenu *menu, const QString &caption, const char *name, auto handler,
                             const QKeySequence &keys = QKeySequence()) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu *file = bar->addMenu(QStringLiteral("Файл"));
    // Actions added to m_busyLockedItems are disabled by busyChanged while the engine is busy.
    m_busyLockedItems << item(file, QStringLiteral("Открыть видео"), "N4", [this] { N4Click(); });
    m_busyLockedItems << item(file, QStringLiteral("Открыть изображения в рабочей папке"), "N33", [this] { N33Click(); });
    item(file, QStringLiteral("Сохранить"), "N19", [this] { N19Click(); }, QKeySequence::Save);
    file->addSeparator();
    item(file, QStringLiteral("Выход"), "N8", [this] { close(); });

    QMenu *video = bar->addMenu(QStringLiteral("Видео"));
    auto *rotations = new QActionGroup(this);
    // Each rotation handler returns false when the engine refuses the turn.
    const struct {
        const char *caption, *name;
        bool (StripEngine::*handler)();
    } turns[] = {{"Поворот 0°", "N01", &StripEngine::N01Click},
                 {"Поворот 90°", "N901", &StripEngine::N901Click},
                 {"Поворот 180°", "N1801", &StripEngine::N1801Click},
                 {"Поворот 270°", "N2701", &StripEngine::N2701Click}};
    for (const auto &t : turns) {
        QAction *a = video->addAction(QString::fromUtf8(t.caption));
        a->setObjectName(QLatin1String(t.name));
        a->setCheckable(true);
        rotations->addAction(a);
        m_rotationItems << a;
        const auto handler = t.handler;
        connect(a, &QAction::triggered, this, [this, handler] {
            // The marks are read back from the engine's frame settings instead of staying on the
            // refused choice.
            if (!((*m_engine).*handler)())
                restarted(); // refused: the check marks follow the engine again
        });
    }
    // 0° is checked until restarted reads the engine's angle.
    m_rotationItems.first()->setChecked(true);
    video->addSeparator();
    m_flipUpDown = video->addAction(QStringLiteral("Отразить сверху-вниз"));
    m_flipUpDown->setObjectName(QStringLiteral("N13"));
    m_flipLeftRight = video->addAction(QStringLiteral("Отразить слева-направо"));
    m_flipLeftRight->setObjectName(QStringLiteral("N15"));
    // Both flips share one handler; the captured action picks N13Click or N15Click, and the
    // checked state is passed on as the wanted mirroring.
    for (QAction *a : {m_flipUpDown, m_flipLeftRight}) {
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a](bool checked) {
            const bool done = a == m_flipUpDown ? m_engine->N13Click(checked) : m_engine->N15Click(checked);
            if (!done)
                restarted();
        });
    }
    // Rotations and flips are locked while busy as well; save, exit, settings, styles, macros and
    // help stay available.
    m_busyLockedItems << m_rotationItems << m_flipUpDown << m_flipLeftRight;

    QMenu *pano = bar->addMenu(QStringLiteral("Панорама"));
    // Checking the item only relayouts: FormResize reads N22's checked state to decide whether to
    // fit the panorama to the view's height.
    N22 = item(pano, QStringLiteral("Уместить по высоте"), "N22", [this] { N22Click(); });
    N22->setCheckable(true);

    QMenu *macros = bar->addMenu(QStringLiteral("Макросы"));
    item(macros, QStringLiteral("Назад (10)"), "N101", [this] { m_engine->N101Click(); }, QKeySequence(Qt::Key_F2));
    item(macros, QStringLiteral("Назад (100)"), "N1001", [this] { m_engine->N1001Click(); },
         QKeySequence(Qt::SHIFT | Qt::Key_F2));
    item(macros, QStringLiteral("Назад (1000)"), "N10001", [this] { m_engine->N10001Click(); },
         QKeySequence(Qt::CTRL | Qt::Key_F2));
    macros->addSeparator();
    item(macros, QStringLiteral("Далее (10)"), "N102", [this] { m_engine->N102Click(); }, QKeySequence(Qt::Key_F3));
    item(macros, QStringLiteral("Далее (100)"), "N1002", [this] { m_engine->N1002Click(); },
         QKeySequence(Qt::SHIFT | Qt::Key_F3));
    item(macros, QStringLiteral("Далее (1000)"), "N10002", [this] { m_engine->N10002Click(); },
         QKeySequence(Qt::CTRL | Qt::Key_F3));
    macros->addSeparator();
    item(macros, QStringLiteral("Отменить автокоманды"), "N38", [this] { m_engine->N38Click(); },
         QKeySequence(Qt::Key_F4));

    QMenu *styles = bar->addMenu(QStringLiteral("Стиль"));
    StyleItems = new QActionGroup(this);
    for (const QString &name : ostrevoStyleNames()) {
        QAction *a = styles->addAction(name);
        // For example "Cyan Night" gets the object name "CyanNight1".
        a->setObjectName(QString(name).remove(QLatin1Char(' ')) + QStringLiteral("1"));
        a->setCheckable(true);
        StyleItems->addAction(a);
        connect(a, &QAction::triggered, this, [a] { ChangeStyle(a->text()); });
    }

    QMenu *service = bar->addMenu(QStringLiteral("Сервис"));
    item(service, QStringLiteral("Настройки"), "N20", [this] { N20Click(); });
    // Clearing the work folder is locked while busy; the settings item is not.
    m_busyLockedItems << item(service, QStringLiteral("Очистить рабочую папку"), "N30", [this] { N30Click(); });

    QMenu *help = bar->addMenu(QStringLiteral("Помощь"));
    item(help, QStringLiteral("Справка"), "N9", [this] { N9Click(); }, QKeySequence::HelpContents);
    item(help, QStringLiteral("О программе"), "N11", [this] { N11Click(); });
}

QWidget *TForm1::buildCentre()
{
    auto *centre = new QWidget;
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(4, 4, 4, 0);

    ScrollBox1 = new PictureView;
    // The view asks for rows when it needs them. Without loaded frames it gets an empty value;
    // otherwise the panorama is copied into a shared image, and the returned value holds that
    // image, so the bits pointer stays valid as long as the value lives.
    ScrollBox1->setRowsProvider([this]() -> PictureRows {
        if (!m_engine || !m_engine->loaded())
            return {};
        auto picture = std::make_shared<QImage>(m_engine->resultPanorama());
        return {picture->constBits(), picture->width(), picture->height(), picture->bytesPerLine(), picture};
    });
    layout->addWidget(ScrollBox1, 1);

    const auto button = [this](const QString &caption, const char *name) {
        auto *b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    auto *row = new QHBoxLayout;
    const struct {
        const char *caption, *name;
        int step; // +-1, +-25, +-500; 0 for none
    } moves[] = {{"<<<", "SpeedButton1", -500}, {"<<", "SpeedButton2", -25}, {"<", "SpeedButton3", -1},
                 {">", "SpeedButton4", 1},      {">>", "SpeedButton5", 25}, {">>>", "SpeedButton6", 500}};
    DrawGrid1 = new ThumbnailGrid;
    // The grid is inserted before the fourth button, which puts the three backward buttons on its
    // left and the three forward buttons on its right.
    for (int i = 0; i < 6; ++i) {
        if (i == 3)
            row->addWidget(DrawGrid1, 1);
        QPushButton *b = button(QString::fromLatin1(moves[i].caption), moves[i].name);
        // Every button gets the width of "<<<" plus 24 pixels, so all six are the same width.
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("<<<")) + 24);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        const int step = moves[i].step;
        // Clamps the move to the range 1..last. Back 25 from 10 gives 1 (10 < 26), from 100 gives
        // 75; back 1 from 1 stays at 1. Forward 25 with last 200: from 170 gives 195 (170 < 175),
        // from 180 gives 200. Forward 1 goes to p+1 while p < last.
        connect(b, &QPushButton::clicked, this, [this, step] {
            if (!m_engine->loaded())
                return;
            const int p = m_engine->position(), last = m_engine->pictures();
            const int magnitude = std::abs(step);
            int target = p;
            if (step < 0)
                target = magnitude == 1 ? (p > 1 ? p - 1 : p) : (p < magnitude + 1 ? 1 : p - magnitude);
            else
                target = p < last - (magnitude == 1 ? 0 : magnitude) ? p + magnitude : last;
            moveTo(target);
        });
        row->addWidget(b);
        m_busyLocked << b;
    }
    connect(DrawGrid1, &ThumbnailGrid::cellClicked, this, &TForm1::DrawGrid1Click);
    connect(DrawGrid1, &ThumbnailGrid::cellDoubleClicked, this, [this] { DrawGrid1DblClick(); });
    layout->addLayout(row);

    TrackBar1 = new QSlider(Qt::Horizontal);
    // A one-value, disabled range until openFrames sets it to 1..pictures.
    TrackBar1->setRange(1, 1);
    TrackBar1->setEnabled(false);
    // Only user moves reach the engine; positionChanged and moveTo set the value with signals
    // blocked, and an equal value is ignored.
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int value) {
        if (m_engine->loaded() && value != m_engine->position())
            moveTo(value);
    });
    layout->addWidget(TrackBar1);
    m_busyLocked << TrackBar1;

    auto *bottom = new QHBoxLayout;
    const auto spin = [&](const QString &caption, const char *name, int low, int high, int value) {
        auto *s = new QSpinBox;
        s->setObjectName(QLatin1String(name));
        s->setRange(low, high);
        s->setValue(value);
        // With keyboard tracking off, typed digits change the value only when editing finishes,
        // not at every keystroke.
        s->setKeyboardTracking(false);
        auto *label = new QLabel(caption);
        label->setBuddy(s);
        bottom->addWidget(label);
        bottom->addWidget(s);
        bottom->addSpacing(8);
        m_busyLocked << s;
        return s;
    };
    SpinEdit1 = spin(QStringLiteral("Вращение"), "SpinEdit1", StripEngine::kMinRotation, StripEngine::kMaxRotation, 0);
    SpinEdit4 = spin(QStringLiteral("Перспектива"), "SpinEdit4", -100, 100, 0);
    // Starts from the engine's strip width, which is why the engine is made before the centre.
    SpinEdit3 = spin(QStringLiteral("Ширина"), "SpinEdit3", StripEngine::kMinWidth, StripEngine::kMaxWidth,
                     m_engine->stripWidth());
    // Connected after the initial values are set, so building the boxes does not call the engine.
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int v) { m_engine->SpinEdit1Change(v); });
    connect(SpinEdit4, &QSpinBox::valueChanged, this, [this](int v) { m_engine->SpinEdit4Change(v); });
    connect(SpinEdit3, &QSpinBox::valueChanged, this, [this](int v) { m_engine->SpinEdit3Change(v); });
    bottom->addStretch();
    BitBtn1 = button(QStringLiteral("Назад"), "BitBtn1");
    BitBtn2 = button(QStringLiteral("Пропустить"), "BitBtn2");
    BitBtn3 = button(QStringLiteral("Далее"), "BitBtn3");
    BitBtn4 = button(QStringLiteral("Сохранить"), "BitBtn4");
    BitBtn5 = button(QStringLiteral("Улучшить"), "BitBtn5");
    const QStyle *st = QApplication::style();
    BitBtn1->setIcon(st->standardIcon(QStyle::SP_MediaSeekBackward));
    BitBtn2->setIcon(st->standardIcon(QStyle::SP_MediaSkipForward));
    BitBtn3->setIcon(st->standardIcon(QStyle::SP_MediaPlay));
    BitBtn4->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    BitBtn5->setIcon(st->standardIcon(QStyle::SP_ArrowRight));
    // The three strip buttons go straight to the engine; save and "Улучшить" need the window's
    // dialogs and are handled here.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { m_engine->BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { m_engine->BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { m_engine->BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5})
        bottom->addWidget(b);
    layout->addLayout(bottom);
    return centre;
}

void TForm1::buildStatusBar()
{
    // Label 0 shows the frame text or "cancelled", 1 the video size, 2 the panorama size and 3 the
    // used frames.
    const int widths[7] = {150, 200, 200, 200, 200, 100, 50};
    for (int i = 0; i < 7; ++i) {
        StatusBar1[i] = new QLabel;
        StatusBar1[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(StatusBar1[i]);
    }
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setMaximumWidth(200);
    // Shown by openFrames while thumbnails load, and hidden again by the timer or by deleteFrames.
    ProgressBar1->hide();
    statusBar()->addPermanentWidget(ProgressBar1);
}

// The Form9Host answers fall back to defaults without an engine: no frames, position 1 and default
// settings.
bool TForm1::framesLoaded() const
{
    return m_engine && m_engine->loaded();
}

int TForm1::framePosition() const
{
    return m_engine ? m_engine->position() : 1;
}

std::shared_ptr<const FrameFolder> TForm1::frames() const
{
    // Null until frames are loaded, even when an engine exists.
    return m_engine && m_engine->loaded() ? m_engine->folder() : nullptr;
}

FrameSettings TForm1::frameSettings() const
{
    return m_engine ? m_engine->frameSettings() : FrameSettings();
}

void TForm1::message(const QString &text)
{
    PlainMessageBox::information(this, QStringLiteral("Ostrevo"), text);
}

// The work folder must be an existing directory and ffmpeg an executable file; on either failure
// the user is told, the settings dialog opens, and false is returned.
bool TForm1::checkFolders()
{
    if (TEMP_DIR.isEmpty() || !QFileInfo(TEMP_DIR).isDir()) {
        message(QStringLiteral("Укажите в настройках рабочий каталог"));
        N20Click();
        return false;
    }
    // A file that cannot be run is no ffmpeg either: found out here, before the old frames go.
    const QFileInfo ffmpeg(FFMPEG);
    if (FFMPEG.isEmpty() || !ffmpeg.isFile() || !ffmpeg.isExecutable()) {
        message(QStringLiteral("Укажите в настройках путь к FFMPEG.exe"));
        N20Click();
        return false;
    }
    return true;
}

void TForm1::N4Click()
{
    // Each guard ends the command: a busy engine, a running extraction, folders that need
    // settings, or a run that was given up on but may still be writing.
    if (m_engine->busy() || extracting() || !checkFolders() || earlierExtractionWrites())
        return;
    const QString video = askVideoFile();
    if (video.isEmpty())
        return;
    // A start that would be refused leaves the frames and the panorama as they are.
    const QString refused = FfmpegRunner::refusal(extractionArguments(video, TEMP_DIR), extractionOutput(TEMP_DIR));
    if (!refused.isEmpty()) {
        message(extractionFailure(video, refused));
        return;
    }
    // The panorama stays until the new frames have been extracted.
    if (deleteFrames() > 0) {
        message(QStringLiteral("Не удалось удалить старые кадры в рабочей папке ") + TEMP_DIR);
        return;
    }
    // If the start fails, no dialog is made and m_extractedVideo keeps its earlier value.
    if (!m_runner->start(FFMPEG, extractionArguments(video, TEMP_DIR), extractionOutput(TEMP_DIR)))
        return;
    // The extraction is a state of the window, not a wait inside this handler: a window-modal
    // dialog shows it, and its end (extractionEnded) opens the frames.
    m_extractedVideo = video;
    // A 0..0 range makes QProgressDialog show a busy indicator; auto reset and auto close are off,
    // so only extractionEnded removes it.
    auto *progress = new QProgressDialog(QStringLiteral("Извлечение кадров: ") + QFileInfo(video).fileName(),
                                         QStringLiteral("Отмена"), 0, 0, this);
    progress->setLabel(plainLabel(nullptr, progress->labelText()));
    progress->setWindowTitle(QStringLiteral("Ostrevo"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->setMinimumWidth(420);
    // "Отмена", closing the dialog, or Escape (which only hides it).
    connect(progress, &QProgressDialog::canceled, this, &TForm1::stopExtraction);
    connect(progress, &QDialog::rejected, this, &TForm1::stopExtraction);
    m_extraction = progress;
    // Opened only while the runner reports it running.
    if (m_runner->isRunning())
        progress->open();
}

void TForm1::stopExtraction()
{
    // Both the dialog's canceled and rejected signals come here, so this can run more than once
    // for one cancel.
    m_runner->cancel();
    // A cancelled ffmpeg may take a moment to stop (it is killed when it does not): the dialog
    // stays, without its button, until it has, so nothing starts over its frames.
    if (m_runner->isRunning() && m_extraction) {
        m_extraction->setCancelButton(nullptr);
        m_extraction->setLabelText(QStringLiteral("Остановка извлечения кадров…"));
        m_extraction->open(); // a cancel hides it
    }
}

void TForm1::extractionEnded(FfmpegRunner::Outcome outcome)
{
    if (m_extraction) {
        // This may run inside the dialog's own signal: it goes once that has returned.
        m_extraction->disconnect(this);
        m_extraction->hide();
        m_extraction->deleteLater();
        m_extraction = nullptr;
    }
    // Success opens the frames under a title with the video's file name; a cancel only shows a
    // status note; any other outcome shows ffmpeg's last error line.
    switch (outcome) {
    case FfmpegRunner::Outcome::Succeeded:
        openFrames(QStringLiteral("Ostrevo - ") + QFileInfo(m_extractedVideo).fileName());
        break;
    case FfmpegRunner::Outcome::Cancelled:
        StatusBar1[0]->setText(QStringLiteral("Отменено"));
        break;
    default:
        message(extractionFailure(m_extractedVideo, m_runner->lastErrorLine()));
        break;
    }
}

bool TForm1::earlierExtractionWrites()
{
    // An earlier extraction that could not be ended may still write frames here: the frames
    // are neither deleted nor opened meanwhile.
    QString busy = FfmpegRunner::earlierRunStillWriting(extractionOutput(TEMP_DIR));
    if (busy.isEmpty())
        return false;
    // The text is not empty here, so index 0 exists; its first letter is raised because it is
    // shown as a message of its own.
    busy[0] = busy[0].toUpper(); // a message of its own
    message(busy);
    return true;
}

// Same guards as opening a video, but it opens the frames already in the work folder without
// running ffmpeg.
void TForm1::N33Click()
{
    if (m_engine->busy() || extracting() || !checkFolders() || earlierExtractionWrites())
        return;
    // The panorama stays unless the frames of the work folder open.
    openFrames(QStringLiteral("Ostrevo - ") + TEMP_DIR);
}

void TForm1::openFrames(const QString &caption)
{
    auto folder = std::make_shared<WorkFolderFrames>(TEMP_DIR);
    // An empty folder, or an engine that refuses the frames, leaves the current frames, panorama
    // and title untouched.
    if (folder->count() == 0) {
        message(QStringLiteral("В рабочей папке нет кадров (pic00001.bmp и далее): ") + TEMP_DIR);
        return;
    }
    if (!m_engine->openFrames(folder))
        return;
    // Remembered so that deleteFrames can tell whether the open frames come from the folder being
    // cleared.
    m_framesFolder = TEMP_DIR;
    setWindowTitle(caption);
    const int pictures = m_engine->pictures();
    m_thumbnails->open(folder, m_engine->imageWidth(), m_engine->imageHeight());
    DrawGrid1->setFrames(m_thumbnails->atlas(), pictures);
    DrawGrid1->setSettings(m_engine->frameSettings());
    // The bar counts thumbnails: 300 frames give the range 0..299.
    ProgressBar1->setRange(0, std::max(0, pictures - 1));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    {
        // Blocked so that setting the range and value does not call moveTo on the engine.
        const QSignalBlocker block(TrackBar1);
        TrackBar1->setRange(1, pictures);
        TrackBar1->setValue(m_engine->position());
    }
    TrackBar1->setEnabled(true);
    StatusBar1[1]->setText(QStringLiteral("Размеры видео: %1x%2").arg(m_engine->imageWidth()).arg(m_engine->imageHeight()));
    // The same handlers the engine's signals use bring the slider, grid, check marks, status and
    // view in line with the new frames.
    positionChanged(m_engine->position());
    restarted();
    panoramaChanged();
}

void TForm1::N30Click()
{
    // Clearing needs only the work folder, not ffmpeg, so this checks the folder alone instead of
    // calling checkFolders.
    if (TEMP_DIR.isEmpty() || !QFileInfo(TEMP_DIR).isDir()) {
        message(QStringLiteral("Укажите в настройках рабочий каталог"));
        N20Click();
        return;
    }
    if (m_engine->busy() || extracting() || earlierExtractionWrites())
        return;
    const int kept = deleteFrames();
    if (kept > 0)
        message(QStringLiteral("Не удалось удалить кадров: %1").arg(kept));
}

int TForm1::deleteFrames()
{
    // Nothing reads the files about to go. The open frames are given up only when they are
    // those files: the work folder may have been set to another one since they were opened.
    const QString folder = QFileInfo(TEMP_DIR).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so an empty result never matches.
    // On a match, thumbnail loading stops and the engine lets go of its frame files before they
    // are deleted.
    if (!folder.isEmpty() && folder == QFileInfo(m_framesFolder).canonicalFilePath()) {
        m_thumbnails->stop();
        ProgressBar1->hide();
        m_engine->dropFrameFiles();
    }
    return deleteFrameFiles(TEMP_DIR);
}

void TForm1::N20Click()
{
    Form2->exec();
}

void TForm1::N9Click()
{
    // Opens Ostrevo.chm from the program folder with whatever the desktop associates with it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(CurPath + QStringLiteral("/Ostrevo.chm")));
}

void TForm1::N11Click()
{
    // Without an AboutBox nothing is shown.
    if (AboutBox)
        AboutBox->exec();
}

void TForm1::N22Click()
{
    FormResize();
}

void TForm1::moveTo(int position)
{
    // When the engine refuses the position, the slider goes back to the engine's position without
    // emitting valueChanged again.
    if (!m_engine->setPosition(position)) {
        const QSignalBlocker block(TrackBar1);
        TrackBar1->setValue(m_engine->position());
    }
}

void TForm1::DrawGrid1Click(int column)
{
    if (!m_engine->loaded())
        return;
    // Columns count from the current frame: at position 10, column 3 moves to 13 when there are
    // more than 13 pictures.
    const int target = m_engine->position() + column;
    if (target < m_engine->pictures())
        moveTo(target);
}

void TForm1::DrawGrid1DblClick()
{
    if (!m_engine->loaded())
        return;
    // Shows Form9 on its current-frame page and brings it to the front, even when it is already
    // open.
    Form9->showPage(TForm9::CurrentFramePage);
    Form9->show();
    Form9->raise();
    Form9->activateWindow();
}

void TForm1::positionChanged(int position)
{
    {
        const QSignalBlocker block(TrackBar1);
        // Blocked so that following the engine does not feed the value back into moveTo.
        TrackBar1->setValue(position);
    }
    DrawGrid1->setPosition(position);
    StatusBar1[0]->setText(m_engine->frameText());
}

void TForm1::restarted()
{
    const FrameSettings s = m_engine->frameSettings();
    // The angle picks the rotation mark: 270 gives index 3. An index outside 0..3 leaves the marks
    // as they were.
    const int index = s.angle / 90;
    if (index >= 0 && index < m_rotationItems.size())
        m_rotationItems[index]->setChecked(true);
    m_flipUpDown->setChecked(s.mirrorUpDown);
    m_flipLeftRight->setChecked(s.mirrorLeftRight);
    DrawGrid1->setSettings(s);
    FormResize();
}

void TForm1::panoramaChanged()
{
    if (m_engine->loaded()) {
        StatusBar1[2]->setText(m_engine->panoramaSizeText());
        StatusBar1[3]->setText(m_engine->usedFramesText());
    } else {
        StatusBar1[2]->clear();
        StatusBar1[3]->clear();
    }
    FormResize();
    // After relayout the view scrolls to its right end.
    ScrollBox1->setScrollX(ScrollBox1->horizontalScrollBar()->maximum());
    ScrollBox1->viewport()->update();
}

void TForm1::FormResize()
{
    if (!ScrollBox1 || !m_engine)
        return;
    const QSize picture = m_engine->loaded() ? m_engine->resultPanorama().size() : QSize(0, 0);
    ScrollBox1->setPictureSize(picture);
    QSize display = picture;
    // Fit to height: the display height is the view height less 23 pixels, at least 1, and the
    // width keeps the panorama's ratio. A 6000x480 panorama in a 400-pixel view gives h 377 and
    // width 377*6000/480 = 4712; qint64 keeps the product from overflowing.
    if (N22 && N22->isChecked() && picture.height() > 0) {
        const int h = std::max(1, ScrollBox1->height() - 23);
        display = QSize(int(qint64(h) * picture.width() / picture.height()), h);
    }
    ScrollBox1->setDisplaySize(display, true);
    DrawGrid1->update();
}

void TForm1::busyChanged(bool busy)
{
    for (QWidget *w : std::as_const(m_busyLocked))
        w->setEnabled(!busy && (w != TrackBar1 || m_engine->loaded()));
    for (QAction *a : std::as_const(m_busyLockedItems))
        a->setEnabled(!busy);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Relayout after every resize keeps a fit-to-height panorama matched to the view.
    FormResize();
}

void TForm1::BitBtn4Click()
{
    // The button saves only a panorama more than one pixel wide; the menu item and Ctrl+S need
    // only loaded frames.
    if (m_engine->loaded() && m_engine->panoramaWidth() > 1)
        N19Click();
}

void TForm1::N19Click()
{
    if (m_engine->loaded())
        save();
}

bool TForm1::save()
{
    // The dialog changes its own copy; SaveFilterIndex is updated only once a name has been
    // chosen.
    int filter = SaveFilterIndex;
    const QString name = askSaveFile(filter);
    if (name.isEmpty())
        return false;
    SaveFilterIndex = filter;
    const ostrevo_editor::TripleNames names =
        ostrevo_editor::saveNames(name, ostrevo_editor::extensionOfFilter(filter));
    const QImage result = m_engine->resultPanorama();
    const BackgroundSeparation &sep = Form9->model();

    QImage column;
    QString notice;
    if (!sep.backgroundFileName().isEmpty()) {
        // The background column fits unless the background was deleted or the rotation
        // changed since; the background frame's middle column is the next best thing.
        if (!sep.backgroundColumn().isNull() && sep.backgroundColumn().height() == result.height())
            column = sep.backgroundColumn();
        else if (!sep.backgroundFrame().isNull() && sep.backgroundFrame().height() == result.height())
            column = sep.backgroundFrame().copy(sep.backgroundFrame().width() / 2, 0, 1, result.height());
        else
            notice = QStringLiteral("Фоновый кадр не совпадает по высоте с панорамой: сохранено только изображение ")
                + names.result;
    }

    // The question covers just the files this save will write; an empty question means there is
    // nothing to ask.
    const QString question = ostrevo_editor::replaceQuestion(
        column.isNull() ? QStringList{names.result} : QStringList{names.result, names.background, names.source});
    if (!question.isEmpty()
        && PlainMessageBox::question(this, QStringLiteral("Ostrevo"), question) != QMessageBox::Yes)
        return false;

    QString error;
    // Without a background column only the result picture is checked and written; otherwise all
    // three layers are.
    if (column.isNull()) {
        error = ostrevo_editor::checkSavePicture(result, names.result, names.extension);
        if (error.isEmpty())
            error = ostrevo_editor::savePicture(result, names.result);
    } else {
        ostrevo_editor::Layers layers;
        layers.result = result;
        layers.source = m_engine->sourcePanorama();
        try {
            // If the stretched background cannot be allocated, layers.background stays a null
            // image and checkSave gets the layers as they are.
            layers.background = rowsOfColumn(column, result.width());
        } catch (const std::bad_alloc &) {
        }
        error = ostrevo_editor::checkSave(layers, names);
        if (error.isEmpty())
            error = ostrevo_editor::saveTriple(layers, names);
    }
    if (!error.isEmpty()) {
        message(error);
        return false;
    }
    // Set only after a successful write, so "Улучшить" never hands over a name that failed to
    // save.
    SavedFileName = names.result;
    if (!notice.isEmpty())
        message(notice);
    return true;
}

void TForm1::BitBtn5Click()
{
    // With nothing saved yet, a save is offered first; if it is cancelled or fails, SavedFileName
    // stays empty and the editor does not start.
    if (SavedFileName.isEmpty() && m_engine->loaded() && m_engine->panoramaWidth() > 1)
        save();
    if (SavedFileName.isEmpty())
        return;
    QProcess editor;
    editor.setProgram(EditorProgram);
    editor.setArguments({SavedFileName});
    // The editor runs detached, with its output sent to the null device; EditorPid receives its
    // process id.
    editor.setStandardOutputFile(QProcess::nullDevice());
    editor.setStandardErrorFile(QProcess::nullDevice());
    if (!editor.startDetached(&EditorPid))
        message(QStringLiteral("Не удалось запустить ") + EditorProgram);
}

QString TForm1::checkedStyle() const
{
    const QAction *checked = StyleItems->checkedAction();
    return checked ? checked->text() : kDefaultStyle;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Settings are written before anything is stopped; a FileError is reported, but the window
    // still closes.
    OstrevoSettings settings;
    settings.ffmpeg = FFMPEG;
    settings.workFolder = TEMP_DIR;
    settings.style = checkedStyle();
    try {
        writeOstrevoSettings(IniFileName, settings);
    } catch (const FileError &e) {
        message(QStringLiteral("Не удалось сохранить настройки: ") + e.reason());
    }
    // Pending auto commands are cancelled, thumbnail loading stops and any running ffmpeg is
    // cancelled before Form9 closes and the close is accepted.
    m_engine->N38Click();
    m_thumbnails->stop();
    m_runner->cancel();
    Form9->close();
    event->accept();
}

} // namespace ostrevo
