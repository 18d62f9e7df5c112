/*
 * Shows the model's table pictures one layer at a time, with one bottom tab per layer, a zoom menu
 * and a status bar. The window can save the pictures, export them as an animated GIF through a
 * background job with a progress bar, or hand them to a publishing dialog. The local tables()
 * helper decides whether there is anything to show, and every handler calls it afresh. It yields
 * nothing when there is no model, or when the buffer size disagrees with the table's width, height
 * and layer count. The window is a single instance made on demand by tableWindow and held in
 * Form4, which the destructor clears.
 */
#include "table_window.h"
#include "status_panels.h"

#include "export_gif.h"
#include "file_error.h"
#include "job_runner.h"
#include "main_model.h"
#include "main_window.h"
#include "picture_view.h"
#include "publish_dialogs.h"
#include "settings.h"
#include "shared_commands.h"
#include "plain_text.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace talvex {

// Set by tableWindow, and cleared only by the destructor of the window it points at.
TForm4 *Form4 = nullptr;

namespace {

// The table pictures of the model, or nothing while it has none.
PanoPixels tables()
{
    // For example, a width, height and layer count whose PanoBytes differs from TableBuffer.size()
    // yields a default PanoPixels; callers read that as no tables through its data or layers.
    if (!main || main->TableBuffer.size() != MAIN::PanoBytes(main->TableWidth, main->TableHeight, main->TableLayers))
        return {};
    return main->TablePixels();
}

} // namespace

TForm4 *tableWindow(QWidget *parent)
{
    // A later call returns the existing window and ignores parent.
    if (!Form4)
        Form4 = new TForm4(parent);
    return Form4;
}

TForm4::TForm4(QWidget *parent) : QMainWindow(parent)
{
    // Makes it a top-level window even though it has a parent.
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Табличное представление"));
    resize(1000, 700);
    // The picture view and status panels are made before the menus whose handlers use them.
    createTableArea();
    createStatusBar();
    createMenus();
}

TForm4::~TForm4()
{
    if (Form4 == this)
        Form4 = nullptr;
}

void TForm4::createMenus()
{
    // Helper that adds a menu action; a null handler leaves the action unconnected, though every
    // call here passes one.
    auto item = [this](QMenu *menu, const QString &caption, const QKeySequence &shortcut, void (TForm4::*handler)()) {
        QAction *action = menu->addAction(caption);
        action->setShortcut(shortcut);
        if (handler)
            connect(action, &QAction::triggered, this, handler);
        return action;
    };
    FileMenu = menuBar()->addMenu(QStringLiteral("Файл"));
    N2 = item(FileMenu, QStringLiteral("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S), &TForm4::N2Click);
    GIF1 = item(FileMenu, QStringLiteral("Экспортировать в анимированный GIF"), QKeySequence(Qt::CTRL | Qt::Key_G), &TForm4::GIF1Click);
    HTML1 = item(FileMenu, QStringLiteral("Публикация в HTML"), QKeySequence(Qt::CTRL | Qt::Key_P), &TForm4::HTML1Click);
    FileMenu->addSeparator();
    N6 = item(FileMenu, QStringLiteral("Выход"), QKeySequence(), &TForm4::N6Click);

    ZoomMenu = menuBar()->addMenu(QStringLiteral("Масштаб"));
    N14 = item(ZoomMenu, QStringLiteral("Увеличить"), QKeySequence(Qt::Key_F2), &TForm4::N14Click);
    N15 = item(ZoomMenu, QStringLiteral("Уменьшить"), QKeySequence(Qt::Key_F3), &TForm4::N15Click);
    ZoomMenu->addSeparator();
    // Picking a zoom level lays the table out again through N19Click; the N17..N3001 members below
    // are just the ZoomItems actions.
    Zoom.add(ZoomMenu, this, [this] { N19Click(); });
    N17 = Zoom.FitVertical;
    N18 = Zoom.FitHorizontal;
    N101 = Zoom.P10;
    N251 = Zoom.P25;
    N331 = Zoom.P33;
    N501 = Zoom.P50;
    N751 = Zoom.P75;
    N1001 = Zoom.P100;
    N1501 = Zoom.P150;
    N2001 = Zoom.P200;
    N3001 = Zoom.P300;

    HelpMenu = menuBar()->addMenu(QStringLiteral("Помощь"));
    N9 = item(HelpMenu, QStringLiteral("Справка"), QKeySequence(Qt::Key_F1), &TForm4::N9Click);
    N11 = item(HelpMenu, QStringLiteral("Сетевая справка (обновляется)"), QKeySequence(Qt::SHIFT | Qt::Key_F1),
               &TForm4::N11Click);
    N13 = item(HelpMenu, QStringLiteral("О программе"), QKeySequence(Qt::CTRL | Qt::Key_F1), &TForm4::N13Click);
}

// The table of the current layer, the tabs of the layers below it.
void TForm4::createTableArea()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ScrollBox1 = new PictureView(central);
    ScrollBox1->setRowsProvider([this]() -> PictureRows {
        const PanoPixels t = tables();
        if (!t.data || current_ < 0 || current_ >= t.layers)
            return {};
        // The row stride is three bytes per pixel, so a 1000-pixel-wide table has rows of 3000
        // bytes; an empty result is returned when there is no data or current_ is outside the
        // layers.
        return {t.layer(current_), t.width, t.height, qint64(t.width) * 3, {}};
    });
    ScrollBox1->onWheel = [this](QWheelEvent *e) { FormMouseWheel(e->angleDelta(), e->modifiers()); };
    TabControl1 = new QTabBar(central);
    TabControl1->setShape(QTabBar::RoundedSouth);
    TabControl1->setExpanding(false);
    TabControl1->setUsesScrollButtons(true);
    // Wheel turns over the tab bar go through eventFilter.
    TabControl1->installEventFilter(this);
    // Code that changes tabs itself blocks this signal, so the handler runs only on the user's
    // choice.
    connect(TabControl1, &QTabBar::currentChanged, this, &TForm4::TabControl1Change);
    layout->addWidget(ScrollBox1, 1);
    layout->addWidget(TabControl1);
    setCentralWidget(central);
}

void TForm4::createStatusBar()
{
    static const int widths[2] = {170, 0};
    addStatusPanels(statusBar(), StatusPanel, widths);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setFixedWidth(200);
    ProgressBar1->hide();
    statusBar()->addPermanentWidget(ProgressBar1);
}

void TForm4::tell(const QString &text)
{
    PlainMessageBox::information(this, windowTitle(), text);
}

void TForm4::ShowNewTable()
{
    const PanoPixels t = tables();
    // Clamped to the layers: CurItem 5 with 3 layers gives 2, and with no layers max(0, -1) keeps
    // it at 0.
    current_ = main ? std::clamp(main->CurItem, 0, std::max(0, t.layers - 1)) : 0;
    ScrollBox1->setPictureSize(QSize(t.width, t.height));
    // The display size starts equal to the picture size; N19Click below sets it for the checked
    // zoom.
    ScrollBox1->setDisplaySize(QSize(t.width, t.height));
    show();
    raise();
    activateWindow();
    N3Click();
    N19Click();
    // The signal is blocked while tabs are removed and added, so TabControl1Change does not fire
    // for the intermediate indexes; tab captions count from 1.
    const QSignalBlocker block(TabControl1);
    while (TabControl1->count() > 0)
        TabControl1->removeTab(TabControl1->count() - 1);
    for (int i = 0; i < t.layers; ++i)
        TabControl1->addTab(QString::number(i + 1));
    TabControl1->setCurrentIndex(current_);
}

void TForm4::N3Click()
{
    const PanoPixels t = tables();
    ScrollBox1->viewport()->update();
    StatusPanel[0]->setText(QStringLiteral("Размеры: %1x%2").arg(t.width).arg(t.height));
}

void TForm4::N19Click()
{
    const qint64 w = ScrollBox1->pictureSize().width();
    const qint64 h = ScrollBox1->pictureSize().height();
    // An empty picture leaves the zoom and the status text untouched.
    if (w <= 0 || h <= 0)
        return;
    ScrollBox1->setDisplaySize(Zoom.displaySize(w, h, ScrollBox1->width() - 23, ScrollBox1->height() - 5));
    StatusPanel[1]->setText(
        QStringLiteral("Масштаб: %1%").arg(zoomPercent(ScrollBox1->displaySize().width(), w)));
}

void TForm4::N14Click()
{
    // A negative percentage leaves the zoom as it is.
    const qint64 z = zoomPercent(ScrollBox1->displaySize().width(), ScrollBox1->pictureSize().width());
    if (z < 0)
        return;
    Zoom.zoomIn(z);
    N19Click();
}

void TForm4::N15Click()
{
    const qint64 z = zoomPercent(ScrollBox1->displaySize().width(), ScrollBox1->pictureSize().width());
    if (z < 0)
        return;
    Zoom.zoomOut(z);
    N19Click();
}

void TForm4::selectTable(int layer)
{
    current_ = layer;
    {
        // The blocker lasts only for setCurrentIndex, so TabControl1Change is not re-entered from
        // here.
        const QSignalBlocker block(TabControl1);
        TabControl1->setCurrentIndex(layer);
    }
    N3Click();
}

void TForm4::TabControl1Change(int index)
{
    // Rejects -1, which the tab bar reports when it has no tabs, and any index past the current
    // layers.
    if (index < 0 || index >= tables().layers)
        return;
    selectTable(index);
}

void TForm4::FormMouseWheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers)
{
    // Some systems turn Shift or Alt with the wheel into a horizontal wheel: take whichever
    // axis moved.
    const int delta = angleDelta.y() != 0 ? angleDelta.y() : angleDelta.x();
    // With Ctrl, turning the wheel back (negative delta) zooms in and forward zooms out. With
    // Shift it scrolls sideways; a delta of 120 moves scrollX back by 120. With Alt, forward goes
    // to the previous layer and back to the next, stopping at either end. With no modifier it
    // scrolls vertically.
    if (modifiers & Qt::ControlModifier) {
        if (delta < 0)
            N14Click();
        else
            N15Click();
    } else if (modifiers & Qt::ShiftModifier) {
        ScrollBox1->setScrollX(ScrollBox1->scrollX() - delta);
    } else if (modifiers & Qt::AltModifier) {
        if (delta > 0 && current_ > 0)
            selectTable(current_ - 1);
        else if (delta < 0 && current_ < tables().layers - 1)
            selectTable(current_ + 1);
    } else {
        ScrollBox1->setScrollY(ScrollBox1->scrollY() - delta);
    }
}

void TForm4::N2Click()
{
    if (tables().layers <= 0)
        return;
    QString ext;
    // getPictureSaveName also fills ext with the chosen filter's extension, which SaveTables
    // passes on.
    const QString file = getPictureSaveName(this, ext);
    if (file.isEmpty())
        return;
    SaveTables(file, ext);
}

bool TForm4::SaveTables(const QString &file, const QString &filterExt)
{
    // A true result from refuseNameless refuses the save before any cursor change.
    if (!main || tables().layers <= 0 || refuseNameless(this, file, filterExt))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    // Only a FileError becomes a message, as its file name and reason; the override cursor is
    // restored before the user is told.
    try {
        main->SaveTable(file, filterExt);
    } catch (const FileError &e) {
        error = e.fileName() + QStringLiteral(": ") + e.reason();
    }
    QApplication::restoreOverrideCursor();
    tell(error.isEmpty() ? QStringLiteral("Изображения сохранены!") : QStringLiteral("Ошибка: ") + error);
    return error.isEmpty();
}

bool TForm4::haveTables(const QString &noDataText)
{
    if (main && tables().layers > 0)
        return true;
    tell(noDataText);
    return false;
}

bool TForm4::refuseWhileBusy()
{
    // No job runner counts as not busy.
    if (!Jobs || !Jobs->Busy())
        return false;
    QApplication::beep();
    tell(Jobs->WaitText());
    return true;
}

void TForm4::showJobItem(int item)
{
    const int layers = tables().layers;
    if (item < 0 || item >= layers)
        return;
    selectTable(item);
    // Runs after selectTable, whose N3Click wrote the size text, so this place-among-layers text
    // is what stays.
    StatusPanel[0]->setText(QStringLiteral("Панорама: %1 из %2").arg(item + 1).arg(layers));
}

void TForm4::GIF1Click()
{
    if (!haveTables(QStringLiteral("Нет данных")))
        return;
    // Refused before the dialog opens.
    const QString problem = GifTableSizeProblem(main->TableWidth, main->TableHeight);
    if (!problem.isEmpty()) {
        tell(problem);
        return;
    }
    if (refuseWhileBusy())
        return;
    // ".gif" is always added to the name chosen, so the dialog asks about no file.
    const QString file = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("GIF Image (*.gif)"),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty())
        ExportGifTo(file);
}

bool TForm4::ExportGifTo(const QString &chosen)
{
    // The checks run in order: tables present, no job running, then a usable name.
    if (!haveTables(QStringLiteral("Нет данных")) || refuseWhileBusy() || refuseNameless(this, chosen, QStringLiteral(".gif")))
        return false;
    const QString problem = GifTableSizeProblem(main->TableWidth, main->TableHeight);
    if (!problem.isEmpty()) {
        tell(problem);
        return false;
    }
    // The job writes to, for example, "table.gif" when "table" was chosen.
    ExportFilename = chosen + QStringLiteral(".gif");
    auto job = std::make_unique<ExportTableGIF>(*main, ExportFilename, GIF_INTERVAL);
    // The bar counts layers; each OnProgress call sets the number done and shows the layer
    // reached.
    ProgressBar1->setMaximum(tables().layers);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    job->OnProgress = [this](int item, int done) {
        ProgressBar1->setValue(done);
        showJobItem(item);
    };
    job->OnFinish = [this](const QString &error) {
        ProgressBar1->hide();
        tell(error.isEmpty() ? QStringLiteral("Экспорт завершён!") : QStringLiteral("Ошибка: ") + error);
    };
    // When Start refuses, the bar is hidden again and false is returned.
    if (Jobs && Jobs->Start(std::move(job)))
        return true;
    ProgressBar1->hide();
    return false;
}

TForm9 *TForm4::publishDialog()
{
    // Made once, parented to this window; the layers it reports while publishing are shown here.
    if (!Form9) {
        Form9 = new TForm9(this);
        Form9->ShowItem = [this](int item) { showJobItem(item); };
    }
    return Form9;
}

void TForm4::HTML1Click()
{
    if (!haveTables(QStringLiteral("Нет данных!")) || refuseWhileBusy())
        return;
    // The page is asked about when "Сохранить" has added its ".html".
    const QString file = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                      QStringLiteral("HTML файлы (*.html)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty())
        publishDialog()->Open(file);
}

void TForm4::N6Click()
{
    close();
}

void TForm4::N9Click()
{
    openHelpFile();
}

void TForm4::N11Click()
{
    openWebHelp();
}

void TForm4::N13Click()
{
    showAboutBox(this);
}

void TForm4::wheelEvent(QWheelEvent *event)
{
    FormMouseWheel(event->angleDelta(), event->modifiers());
    // Accepted so the wheel is not passed on to the parent widget.
    event->accept();
}

bool TForm4::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel over the tabs acts as over the rest of the window.
    if (watched == TabControl1 && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        FormMouseWheel(wheel->angleDelta(), wheel->modifiers());
        // Returning true keeps the tab bar from handling the wheel itself.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace talvex
