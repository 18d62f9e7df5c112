#include "main_window.h"
#include "status_panels.h"

#include "file_pano.h"
#include "job_runner.h"
#include "main_model.h"
#include "picture_view.h"
#include "platform.h"
#include "shared_commands.h"
#include "zoom_items.h"
#include "vintorel.h"
#include "plain_text.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstring>

namespace talvex {

QString CurPath;
QString TempFolder;
QString ExportFilename;
QString TempFileType;
VINTOREL *FR = nullptr;
int MOUSE_X = 0;
int MOUSE_Y = 0;
TForm1 *Form1 = nullptr;

namespace {

const QString kTitle = QStringLiteral("Talvex 3D");

void showMessage(QWidget *parent, const QString &text)
{
    PlainMessageBox::information(parent, kTitle, text);
}

// The current layer of the model as rows, or nothing when the model has no such layer.
PictureRows currentLayerRows()
{
    if (!main || main->ViewPoints <= 0 || main->CurItem < 0 || main->CurItem >= main->ViewPoints
        || main->PanoWidth <= 0 || main->PanoHeight <= 0
        || main->Buffer.size() < MAIN::PanoBytes(main->PanoWidth, main->PanoHeight, main->ViewPoints))
        return {};
    return {main->Layer(main->CurItem), main->PanoWidth, main->PanoHeight, main->RowBytes()};
}

} // namespace

TForm1::TForm1(QWidget *parent, const QString &decoderPath) : QMainWindow(parent)
{
    setWindowTitle(kTitle);
    resize(1000, 700);

    CurPath = programFolder();
    TempFolder = userTempFolder(QStringLiteral("ZIRN_TALVEX"));

    createPictureArea();
    createStatusBar();
    createMenus();

    // The picture refresh during a build.
    Timer2 = new QTimer(this);
    Timer2->setInterval(2000);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    Timer2->start();

    startPreviewDecoder(decoderPath);

    delete main;
    main = new MAIN;
    main->ShowMessage = [this](const QString &text) { showMessage(this, text); };
    delete FP;
    FP = new FILE_PANO;
    delete Jobs;
    Jobs = new JobRunner;

    // The settings are read once, 1 s after start.
    Timer4 = new QTimer(this);
    Timer4->setSingleShot(true);
    Timer4->setInterval(1000);
    connect(Timer4, &QTimer::timeout, this, &TForm1::Timer4Timer);
    Timer4->start();
}

// The current layer with its mouse gestures, the tabs of the layers below it.
void TForm1::createPictureArea()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ScrollBox1 = new PictureView(central);
    ScrollBox1->setRowsProvider(currentLayerRows);
    ScrollBox1->onMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) { Image1MouseDown(b, m, p); };
    ScrollBox1->onMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) { Image1MouseUp(b, m, p); };
    ScrollBox1->onWheel = [this](QWheelEvent *e) { FormMouseWheel(e->angleDelta(), e->modifiers()); };
    TabControl1 = new QTabBar(central);
    TabControl1->setShape(QTabBar::RoundedSouth);
    TabControl1->setExpanding(false);
    TabControl1->setUsesScrollButtons(true);
    TabControl1->addTab(QStringLiteral("1"));
    TabControl1->installEventFilter(this);
    connect(TabControl1, &QTabBar::currentChanged, this, &TForm1::TabControl1Change);
    layout->addWidget(ScrollBox1, 1);
    layout->addWidget(TabControl1);
    setCentralWidget(central);
}

// Four panels (size, zoom, two free) and the build's progress.
void TForm1::createStatusBar()
{
    static const int widths[4] = {170, 130, 220, 0};
    addStatusPanels(statusBar(), StatusPanel, widths);
    ProgressBar2 = new QProgressBar(this);
    ProgressBar2->setFixedWidth(200);
    ProgressBar2->hide();
    statusBar()->addPermanentWidget(ProgressBar2);
}

// The preview decoder: its start waits (boundedly) for the decoder to come up, so it runs once
// the window is on screen rather than before.
void TForm1::startPreviewDecoder(const QString &decoderPath)
{
    delete FR;
    FR = new VINTOREL;
    FR->SetShareName(QStringLiteral("TALVEX3D_A"));
    FR->SetEXE(decoderPath.isEmpty() ? CurPath + QStringLiteral("/Vintorel") : decoderPath);
    // The preview waits on this window's thread: a decoder that does not settle after an open
    // is given up quickly.
    VintorelTiming timing;
    timing.settleLimit = std::chrono::milliseconds(3000);
    FR->SetTiming(timing);
    QTimer::singleShot(0, this, [this] { previewClient(); });
}

void TForm1::linkBuildWindow(BuildWindow *window)
{
    buildWindow_ = window;
}

bool TForm1::buildRunning() const
{
    return buildWindow_ && buildWindow_->Building();
}

VINTOREL *TForm1::previewClient()
{
    // Started the first time, and again when it has ended (it crashed on a damaged video,
    // say); a missing one costs only a failed start.
    if (FR && !shutDown_ && !(buildWindow_ && buildWindow_->PreviewBusy()) && !FR->DecoderAlive())
        FR->Run();
    return FR;
}

TForm1::~TForm1()
{
    shutDown();
    if (buildWindow_)
        buildWindow_->linkPanoramaWindow(nullptr);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createMenus()
{
    createFileMenu();
    createEditMenu();
    createZoomMenu();
    createProcessingMenus();
    createHelpMenu();
}

QAction *TForm1::addItem(QMenu *menu, const QString &caption, const QKeySequence &shortcut,
                         void (TForm1::*handler)())
{
    QAction *action = menu->addAction(caption);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    return action;
}

void TForm1::createFileMenu()
{
    FileMenu = menuBar()->addMenu(QStringLiteral("Файл"));
    N47 = addItem(FileMenu, QStringLiteral("Новый"), QKeySequence(Qt::CTRL | Qt::Key_N), &TForm1::N47Click);
    N3 = addItem(FileMenu, QStringLiteral("Открыть видео"), QKeySequence(Qt::CTRL | Qt::Key_O), &TForm1::N3Click);
    N24 = addItem(FileMenu, QStringLiteral("Открыть изображения"), QKeySequence(Qt::CTRL | Qt::Key_I), &TForm1::N24Click);
    N5 = addItem(FileMenu, QStringLiteral("Сохранить изображения"), QKeySequence(Qt::CTRL | Qt::Key_S), &TForm1::N5Click);
    GIF1 = addItem(FileMenu, QStringLiteral("Экспортировать в анимированный GIF"), QKeySequence(Qt::CTRL | Qt::Key_G), &TForm1::GIF1Click);
    HTML1 = addItem(FileMenu, QStringLiteral("Публикация в HTML"), QKeySequence(Qt::CTRL | Qt::Key_P), &TForm1::HTML1Click);
    FileMenu->addSeparator();
    N7 = addItem(FileMenu, QStringLiteral("Выход"), QKeySequence(), &TForm1::N7Click);
}

void TForm1::createEditMenu()
{
    EditMenu = menuBar()->addMenu(QStringLiteral("Редактирование"));
    N19 = addItem(EditMenu, QStringLiteral("Копировать в буфер обмена"), QKeySequence(Qt::CTRL | Qt::Key_C), &TForm1::N19Click);
    N23 = addItem(EditMenu, QStringLiteral("Вставить из буфера обмена"), QKeySequence(Qt::CTRL | Qt::Key_V), &TForm1::N23Click);
    N21 = addItem(EditMenu, QStringLiteral("Отмена"), QKeySequence(Qt::CTRL | Qt::Key_Z), &TForm1::N21Click);
}

void TForm1::createZoomMenu()
{
    ZoomMenu = menuBar()->addMenu(QStringLiteral("Масштаб"));
    N30 = addItem(ZoomMenu, QStringLiteral("Увеличить"), QKeySequence(Qt::Key_F2), &TForm1::N30Click);
    N31 = addItem(ZoomMenu, QStringLiteral("Уменьшить"), QKeySequence(Qt::Key_F3), &TForm1::N31Click);
    ZoomMenu->addSeparator();
    Zoom.add(ZoomMenu, this, [this] { N18Click(); });
    ZoomGroup = Zoom.Group;
    N11 = Zoom.FitVertical;
    N10 = Zoom.FitHorizontal;
    N101 = Zoom.P10;
    N251 = Zoom.P25;
    N331 = Zoom.P33;
    N501 = Zoom.P50;
    N751 = Zoom.P75;
    N1001 = Zoom.P100;
    N1501 = Zoom.P150;
    N2001 = Zoom.P200;
    N3001 = Zoom.P300;
}

// "Обработка", "Слои", "Экспорт", "Опции".
void TForm1::createProcessingMenus()
{
    ProcessMenu = menuBar()->addMenu(QStringLiteral("Обработка"));
    N26 = addItem(ProcessMenu, QStringLiteral("Горизонтальное отражение"), QKeySequence(Qt::CTRL | Qt::Key_H), &TForm1::N26Click);
    N27 = addItem(ProcessMenu, QStringLiteral("Вертикальное отражение"), QKeySequence(Qt::CTRL | Qt::Key_E), &TForm1::N27Click);
    N32 = addItem(ProcessMenu, QStringLiteral("Изменить размер"), QKeySequence(Qt::CTRL | Qt::Key_R), &TForm1::N32Click);

    LayersMenu = menuBar()->addMenu(QStringLiteral("Слои"));
    N40 = addItem(LayersMenu, QStringLiteral("Поменять порядок"), QKeySequence(), &TForm1::N40Click);
    N42 = addItem(LayersMenu, QStringLiteral("Удалить текущее"), QKeySequence(), &TForm1::N42Click);

    ExportMenu = menuBar()->addMenu(QStringLiteral("Экспорт"));
    N35 = addItem(ExportMenu, QStringLiteral("Табличный вид"), QKeySequence(Qt::CTRL | Qt::Key_T), &TForm1::N35Click);

    OptionsMenu = menuBar()->addMenu(QStringLiteral("Опции"));
    N44 = addItem(OptionsMenu, QStringLiteral("Настройки"), QKeySequence(), &TForm1::N44Click);

    PopupMenu1 = new QMenu(this);
    Readini1 = addItem(PopupMenu1, QStringLiteral("Read ini"), QKeySequence(), &TForm1::Readini1Click);
    Writeini1 = addItem(PopupMenu1, QStringLiteral("Write ini"), QKeySequence(), &TForm1::Writeini1Click);
    Setsaveparams1 = addItem(PopupMenu1, QStringLiteral("Set save params"), QKeySequence(), &TForm1::Setsaveparams1Click);
}

void TForm1::createHelpMenu()
{
    HelpMenu = menuBar()->addMenu(QStringLiteral("Помощь"));
    N13 = addItem(HelpMenu, QStringLiteral("Справка"), QKeySequence(Qt::Key_F1), &TForm1::N13Click);
    N15 = addItem(HelpMenu, QStringLiteral("Сетевая справка (обновляется)"), QKeySequence(Qt::SHIFT | Qt::Key_F1), &TForm1::N15Click);
    N17 = addItem(HelpMenu, QStringLiteral("О программе"), QKeySequence(Qt::CTRL | Qt::Key_F1), &TForm1::N17Click);
}

// Refuses a command that changes the model, or reads it to replace it, while a build writes
// it or a background job reads it.
bool TForm1::refuseWhileBuilding()
{
    const QString busy = busyText();
    if (busy.isEmpty())
        return false;
    QApplication::beep();
    showMessage(this, busy);
    return true;
}

QString TForm1::busyText() const
{
    if (Jobs && Jobs->Busy())
        return Jobs->WaitText();
    if (buildRunning())
        return QStringLiteral("Дождитесь окончания построения панорамы.");
    return QString();
}

bool TForm1::previewVideoOpen() const
{
    // The video window uses the client on a thread of its own: it keeps the record.
    if (buildWindow_)
        return buildWindow_->VideoOpen();
    return FR && FR->Opened;
}

QString TForm1::checkedZoom() const
{
    return Zoom.checkedText();
}

// ---- picture and layout ----

void TForm1::N38Click()
{
    ScrollBox1->viewport()->update();
}

void TForm1::N45Click(const QImage &picture)
{
    if (picture.height() <= 0 || !main)
        return;
    const PictureRows rows = currentLayerRows();
    if (!rows.data)
        return;
    unsigned char *layer = main->Layer(main->CurItem);
    const QImage bgr = picture.format() == QImage::Format_BGR888 ? picture
                                                                  : picture.convertToFormat(QImage::Format_BGR888);
    const int h = std::min(bgr.height(), rows.height);
    const size_t bytes = size_t(std::min(bgr.width(), rows.width)) * 3;
    for (int y = 0; y < h; ++y)
        std::memcpy(layer + y * rows.bytesPerLine, bgr.constScanLine(y), bytes);
    N38Click();
}

void TForm1::N18Click()
{
    if (!previewVideoOpen() && !(main && main->HasData))
        return;
    const qint64 w = ScrollBox1->pictureSize().width();
    const qint64 h = ScrollBox1->pictureSize().height();
    // Nothing shown yet: there is no scale to compute.
    if (w <= 0 || h <= 0)
        return;
    ScrollBox1->setDisplaySize(Zoom.displaySize(w, h, ScrollBox1->width() - 5, ScrollBox1->height() - 23));
    StatusPanel[0]->setText(QStringLiteral("Размеры: %1x%2").arg(w).arg(h));
    StatusPanel[1]->setText(QStringLiteral("Масштаб: %1%").arg(zoomPercent()));
}

void TForm1::ShowModelPicture()
{
    if (!main)
        return;
    ScrollBox1->setPictureSize(QSize(main->PanoWidth, main->PanoHeight));
    N38Click();
    N18Click();
}

void TForm1::RebuildTabs()
{
    if (!main)
        return;
    const QSignalBlocker block(TabControl1);
    while (TabControl1->count() > main->ViewPoints)
        TabControl1->removeTab(TabControl1->count() - 1);
    for (int i = TabControl1->count(); i < main->ViewPoints; ++i)
        TabControl1->addTab(QString::number(i + 1));
    TabControl1->setCurrentIndex(main->CurItem);
}

void TForm1::FormResize()
{
    N18Click();
}

// ---- file ----

void TForm1::N3Click()
{
    if (buildWindow_)
        buildWindow_->showInFront();
}

void TForm1::N47Click()
{
    if (!main || refuseWhileBuilding())
        return;
    if (buildWindow_) {
        buildWindow_->closeIfShown();
        // An open under way is withdrawn; the video is closed on the preview's thread.
        buildWindow_->CloseVideo();
    } else if (FR && FR->Opened) {
        FR->Close();
    }
    main->SetBeltWidth(1);
    main->SetBeltPosition(500);
    main->SetBeltDistance(900);
    main->RecalculateBelts();
    main->SetFrames(0, 0);
    main->SetViewPoints(1);
    main->SetCurItem(0);
    main->SetRotationAngle(0);
    main->ResizePano(1, 1, 1);
    main->HasData = false;
    ScrollBox1->setPictureSize(QSize(1, 1));
    N38Click();
    ScrollBox1->setDisplaySize(QSize(1, 1));
    N1001->setChecked(true);
    StatusPanel[0]->setText(QString());
    StatusPanel[1]->setText(QStringLiteral("Масштаб: 100%"));
    RebuildTabs();
}

void TForm1::N7Click()
{
    // A close that waits for a job ends the program when the job has ended.
    if (close())
        QCoreApplication::quit();
}

// ---- clipboard and undo ----

void TForm1::N19Click()
{
    const PictureRows rows = currentLayerRows();
    if (!rows.data)
        return;
    const QImage view(rows.data, rows.width, rows.height, rows.bytesPerLine, QImage::Format_BGR888);
    QGuiApplication::clipboard()->setImage(view.copy());
}

void TForm1::N23Click()
{
    if (!main || refuseWhileBuilding())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard->mimeData();
    if (!data || !data->hasImage()) {
        QApplication::beep();
        showMessage(this, QStringLiteral("В буфере обмена нет изображений!"));
        return;
    }
    const QImage picture = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_BGR888);
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        QApplication::beep();
        showMessage(this, QStringLiteral("Ошибка чтения изображения из буфера обмена!"));
        clipboard->clear();
        return;
    }
    const bool sameSize = picture.size() == ScrollBox1->pictureSize() && currentLayerRows().data;
    if (!sameSize) {
        // The model's own message tells when the memory is not there; the panorama stays.
        if (!main->ResizePano(picture.width(), picture.height(), 1))
            return;
        main->SetCurItem(0);
        ScrollBox1->setPictureSize(picture.size());
        StatusPanel[0]->setText(QStringLiteral("Размеры: %1x%2").arg(picture.width()).arg(picture.height()));
    }
    N45Click(picture);
    main->HasData = true;
    N18Click();
    RebuildTabs();
    showMessage(this, QStringLiteral("Изображения вставлено"));
    clipboard->clear();
}

void TForm1::N21Click()
{
    if (!main || !main->HasData || refuseWhileBuilding())
        return;
    main->Undo();
    if (main->CurItem >= main->ViewPoints)
        main->SetCurItem(std::max(0, main->ViewPoints - 1));
    ShowModelPicture();
    RebuildTabs();
}

// ---- zoom ----

// The zoom as the status bar shows it; -1 while no picture is shown.
qint64 TForm1::zoomPercent() const
{
    return talvex::zoomPercent(ScrollBox1->displaySize().width(), ScrollBox1->pictureSize().width());
}

void TForm1::N30Click()
{
    const qint64 z = zoomPercent();
    if (z < 0)
        return;
    Zoom.zoomIn(z);
    N18Click();
}

void TForm1::N31Click()
{
    const qint64 z = zoomPercent();
    if (z < 0)
        return;
    Zoom.zoomOut(z);
    N18Click();
}

// ---- processing and layers ----

void TForm1::N26Click()
{
    if (!main || !main->HasData || refuseWhileBuilding())
        return;
    main->MirrorHoriz();
    N38Click();
}

void TForm1::N27Click()
{
    if (!main || !main->HasData || refuseWhileBuilding())
        return;
    main->MirrorVert();
    N38Click();
}

void TForm1::N40Click()
{
    if (!main || refuseWhileBuilding())
        return;
    main->ChangePanoOrder();
    N38Click();
}

void TForm1::N42Click()
{
    if (!main || main->ViewPoints <= 0 || refuseWhileBuilding())
        return;
    if (main->ViewPoints == 1) {
        N47Click();
        return;
    }
    main->DeleteCurrentPano();
    N38Click();
    RebuildTabs();
}

void TForm1::TabControl1Change(int index)
{
    if (!main || index < 0 || index >= main->ViewPoints)
        return;
    main->SetCurItem(index);
    N38Click();
}

// ---- help ----

void TForm1::N13Click()
{
    openHelpFile();
}

void TForm1::N15Click()
{
    openWebHelp();
}

void TForm1::N17Click()
{
    showAboutBox(this);
}

// ---- timers, wheel and gestures ----

void TForm1::Timer2Timer()
{
    if (!main || !buildRunning())
        return;
    if (ScrollBox1->pictureSize() != QSize(main->PanoWidth, main->PanoHeight))
        ShowModelPicture();
    else
        N38Click();
}

void TForm1::FormMouseWheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers)
{
    // Some systems turn Alt+wheel into a horizontal wheel: take whichever axis moved.
    const int delta = angleDelta.y() != 0 ? angleDelta.y() : angleDelta.x();
    if (modifiers & Qt::ControlModifier) {
        if (delta > 0)
            N31Click();
        else
            N30Click();
    } else if (modifiers & Qt::AltModifier) {
        if (!main)
            return;
        int item = main->CurItem;
        if (delta > 0 && item > 0)
            --item;
        else if (delta <= 0 && item < main->ViewPoints - 1)
            ++item;
        else
            return;
        main->SetCurItem(item);
        {
            const QSignalBlocker block(TabControl1);
            TabControl1->setCurrentIndex(item);
        }
        N38Click();
    } else {
        ScrollBox1->setScrollX(ScrollBox1->scrollX() - delta);
    }
}

// Qt delivers mouse positions as full 32-bit values, so a picture wider than 32767 display
// pixels needs no unwrapping of 16-bit coordinates (getTrueCoord): a position outside the
// visible window, as when a drag ends left of it, is a real column and is kept as it is.
void TForm1::Image1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, QPoint pos)
{
    MOUSE_X = pos.x();
    MOUSE_Y = pos.y();
}

void TForm1::Image1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    const int scrollBefore = ScrollBox1->scrollX();
    const int xu = pos.x();

    enum class Op { None, Reverse, InsertHoriz, CutHoriz, SmoothHoriz, InsertVert, CutVert, SmoothVert };
    const bool alt = modifiers & Qt::AltModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    Op op = Op::None;
    if (button == Qt::LeftButton) {
        op = alt && ctrl ? Op::Reverse : shift ? Op::InsertHoriz : ctrl ? Op::CutHoriz : alt ? Op::SmoothHoriz : Op::None;
    } else if (button == Qt::RightButton) {
        op = shift ? Op::InsertVert : ctrl ? Op::CutVert : alt ? Op::SmoothVert : Op::None;
    }

    const qint64 w = ScrollBox1->pictureSize().width();
    const qint64 dw = ScrollBox1->displaySize().width();
    if (op != Op::None && main && w > 0 && dw > 0 && !refuseWhileBuilding()) {
        // Display to picture pixels with the horizontal scale, for rows too.
        const int x1 = int(qint64(MOUSE_X) * w / dw);
        const int y1 = int(qint64(MOUSE_Y) * w / dw);
        const int x2 = int(qint64(xu) * w / dw);
        const int y2 = int(qint64(pos.y()) * w / dw);
        const int xmin = std::min(x1, x2), xmax = std::max(x1, x2);
        const int ymin = std::min(y1, y2), ymax = std::max(y1, y2);
        // An edit is never made without its undo copy (the model has said why).
        if (!main->Backup())
            op = Op::None;
        switch (op) {
        case Op::Reverse: main->Reverse(xmin, xmax); ShowModelPicture(); break;
        case Op::InsertHoriz: main->InsertHoriz(xmin, xmax); ShowModelPicture(); break;
        case Op::CutHoriz: main->CutHoriz(xmin, xmax); ShowModelPicture(); break;
        case Op::SmoothHoriz: main->SmoothHoriz(xmin, xmax); N38Click(); break;
        case Op::InsertVert: main->InsertVert(ymin, ymax); ShowModelPicture(); break;
        case Op::CutVert: main->CutVert(ymin, ymax); ShowModelPicture(); break;
        case Op::SmoothVert: main->SmoothVert(ymin, ymax); N38Click(); break;
        case Op::None: break;
        }
    }
    if (button == Qt::LeftButton || button == Qt::RightButton)
        StatusPanel[0]->setText(QStringLiteral("Размеры: %1x%2")
                                    .arg(ScrollBox1->pictureSize().width())
                                    .arg(ScrollBox1->pictureSize().height()));
    ScrollBox1->setScrollX(scrollBefore);
}

// ---- window events ----

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::wheelEvent(QWheelEvent *event)
{
    FormMouseWheel(event->angleDelta(), event->modifiers());
    event->accept();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel over the tabs acts as over the rest of the window.
    if (watched == TabControl1 && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        FormMouseWheel(wheel->angleDelta(), wheel->modifiers());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A job writes the user's files (or reads the model for them): the window stays, says so
    // with the job's progress, and closes once the job has ended.
    if (Jobs && Jobs->Busy()) {
        event->ignore();
        closeAfterJob();
        return;
    }
    shutDown();
    event->accept();
}

void TForm1::closeAfterJob()
{
    if (!closing_) {
        closing_ = new QProgressDialog(QStringLiteral("Сохранение…"), QString(), ProgressBar2->minimum(),
                                       ProgressBar2->maximum(), this);
        closing_->setWindowTitle(kTitle);
        closing_->setWindowModality(Qt::WindowModal);
        closing_->setCancelButton(nullptr);
        closing_->setMinimumDuration(0);
        closing_->setAutoClose(false);
        closing_->setAutoReset(false);
        connect(ProgressBar2, &QProgressBar::valueChanged, closing_, &QProgressDialog::setValue);
        // After the job's finish step, once its runner has returned.
        connect(Jobs, &JobRunner::Ended, this, [this] {
            closing_->hide();
            close();
        }, Qt::QueuedConnection);
    }
    closing_->setRange(ProgressBar2->minimum(), ProgressBar2->maximum());
    closing_->setValue(ProgressBar2->value());
    closing_->show();
}

void TForm1::shutDown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    Timer2->stop();
    Timer4->stop();
    // Every wait of the preview client ends at once, on whichever thread it is.
    if (FR)
        FR->Stop();
    // A running build writes into the model: its workers are stopped and joined first; the
    // preview's work ends with them.
    if (buildWindow_) {
        buildWindow_->StopBuild();
        buildWindow_->EndPreview();
    }
    // A job reads the model: it ends first (it never waits for this thread). The window's own
    // close waits for it; only a window destroyed without its close gets here with one running,
    // and its finish step is not run then.
    delete Jobs;
    Jobs = nullptr;
    // Read first when closed before Timer4 did, so that the user's settings are kept.
    if (!settingsRead_)
        Readini1Click();
    Writeini1Click();
    if (FR) {
        FR->Exit(); // stopped above: ended at once, without waiting for it to take "exit"
        delete FR;
        FR = nullptr;
    }
    delete main;
    main = nullptr;
    delete FP;
    FP = nullptr;
    ScrollBox1->viewport()->update();
}

} // namespace talvex
