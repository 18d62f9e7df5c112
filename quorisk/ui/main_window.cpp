/*
 * Builds the main window around a PictureView that draws the CentreShift's shifted picture, with
 * menus that call the handler methods below. Opening fills the CentreShift, sizes the view, then
 * resets scroll, status, save name and caption. A click in the view passes the checked shift mode
 * and the shown size to CentreShift::click, then updates panel 1, repaints and re-lays out.
 * N21Click recomputes the shown size from the checked zoom item on open, reset, click and every
 * resize; N22Click only repaints. Saves write to the save name at the quality dialog's slider
 * value.
 */
#include "main_window.h"
#include "status_panels.h"

#include "about_box.h"
#include "picture_view.h"
#include "platform.h"
#include "quality_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QUrl>

namespace quorisk {

// The window instance for code that reaches it globally; nothing in this file assigns it.
TForm2 *Form2 = nullptr;

namespace {

const QString kTitle = QStringLiteral("Quorisk");

// The picture dialogs offer every picture type; the files are read and written as JPEG.
const QString kPictureFilter = QStringLiteral(
    "Все (*.jpg *.jpeg *.png *.gif *.bmp *.tif *.tiff);;JPEG (*.jpg *.jpeg);;PNG (*.png);;"
    "GIF (*.gif);;BMP (*.bmp);;TIFF (*.tif *.tiff)");

// Adds a menu item; the empty default key sequence leaves the item with no shortcut.
QAction *addItem(QMenu *menu, const QString &caption, const QKeySequence &shortcut = {})
{
    QAction *action = menu->addAction(caption);
    action->setShortcut(shortcut);
    return action;
}

} // namespace

TForm2::TForm2(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(kTitle);
    resize(1100, 700);

    ScrollBox1 = new PictureView(this);
    // The provider hands the view the shifted picture's buffer, width, height and bytes per line;
    // before an open, or with a null shifted image, it returns an empty PictureRows.
    ScrollBox1->setRowsProvider([this]() -> PictureRows {
        const QImage &shown = pano_.shifted();
        if (!pano_.loaded() || shown.isNull())
            return {};
        return {shown.constBits(), shown.width(), shown.height(), shown.bytesPerLine()};
    });
    // Modifiers are dropped here and Image1MouseDown ignores the button, so every mouse button
    // shifts the same way.
    ScrollBox1->onMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint p) { Image1MouseDown(b, p); };
    setCentralWidget(ScrollBox1);

    createFileMenu();
    createEditMenu();
    createZoomMenu();
    createOptionsMenu();
    createHelpMenu();
    createStatusBar();

    // Starts in the folder of the current save name, or in the dialog's default folder when
    // nothing has been opened yet.
    askOpenName = [this] {
        const QString dir = saveName_.isEmpty() ? QString() : QFileInfo(saveName_).absolutePath();
        return QFileDialog::getOpenFileName(this, QStringLiteral("Открыть"), dir, kPictureFilter);
    };
    // An existing file is replaced without a question, as "Сохранить" does.
    askSaveName = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить как"), saveName_, kPictureFilter,
                                            nullptr, QFileDialog::DontConfirmOverwrite);
    };
}

void TForm2::createFileMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("Файл"));
    connect(addItem(menu, QStringLiteral("Открыть"), QKeySequence(QStringLiteral("Ctrl+O"))),
            &QAction::triggered, this, [this] { Open1Click(); });
    connect(addItem(menu, QStringLiteral("Сохранить"), QKeySequence(QStringLiteral("Ctrl+S"))),
            &QAction::triggered, this, [this] { Save1Click(); });
    connect(addItem(menu, QStringLiteral("Сохранить как")), &QAction::triggered, this, [this] { SaveAs1Click(); });
    menu->addSeparator();
    connect(addItem(menu, QStringLiteral("Выход")), &QAction::triggered, this, [this] { Exit1Click(); });
}

void TForm2::createEditMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("Редактирование"));
    connect(addItem(menu, QStringLiteral("Исходное положение"), QKeySequence(QStringLiteral("Ctrl+I"))),
            &QAction::triggered, this, [this] { Reset1Click(); });
}

void TForm2::createZoomMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("Масштаб"));
    zoomGroup_ = new QActionGroup(this);
    const struct {
        const char *caption;
        const char *key;
    } items[] = {{"5%", "F2"},       {"10%", "F3"},       {"25%", "F4"},
                 {"50%", "F5"},      {"100%", "F6"},      {"150%", "F7"},
                 {"200%", "F8"},     {"По ширине", "Ctrl+F2"}, {"По высоте", "Ctrl+F3"},
                 {"Вписать", "Ctrl+F4"}};
    // The indexes must follow the Zoom enum, because checkedZoom turns an index back into Zoom(i);
    // the separator before index 7 sets the last three items apart from the fixed percentages.
    for (int i = 0; i < 10; ++i) {
        if (i == 7)
            menu->addSeparator();
        ZoomItem[i] = addItem(menu, QString::fromUtf8(items[i].caption), QKeySequence(QString::fromLatin1(items[i].key)));
        ZoomItem[i]->setCheckable(true);
        // The group is exclusive, so checking one zoom item unchecks the previous one.
        zoomGroup_->addAction(ZoomItem[i]);
        // Every item runs the same layout step, which reads the checked item rather than the
        // triggered one.
        connect(ZoomItem[i], &QAction::triggered, this, [this] { N21Click(); });
    }
    // Fit-both is the start state, so the first open is sized by this item until another is
    // chosen.
    ZoomItem[int(Zoom::FitBoth)]->setChecked(true);
}

void TForm2::createOptionsMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("Опции"));
    connect(addItem(menu, QStringLiteral("Качество JPEG"), QKeySequence(QStringLiteral("Ctrl+Q"))),
            &QAction::triggered, this, [this] { Quality1Click(); });
    menu->addSeparator();
    // The click reads these; they have no action of their own.
    auto *modes = new QActionGroup(this);
    HorizontalShift = addItem(menu, QStringLiteral("Горизонтальное смещение"), QKeySequence(QStringLiteral("Ctrl+H")));
    VerticalShift = addItem(menu, QStringLiteral("Вертикальное смещение"), QKeySequence(QStringLiteral("Ctrl+V")));
    FreeShift = addItem(menu, QStringLiteral("Произвольное смещение"), QKeySequence(QStringLiteral("Ctrl+P")));
    for (QAction *a : {HorizontalShift, VerticalShift, FreeShift}) {
        a->setCheckable(true);
        modes->addAction(a);
    }
    // Horizontal is the mode in force until the user picks another.
    HorizontalShift->setChecked(true);
}

void TForm2::createHelpMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("Помощь"));
    connect(addItem(menu, QStringLiteral("Справка"), QKeySequence(QStringLiteral("F1"))),
            &QAction::triggered, this, [this] { Help1Click(); });
    connect(addItem(menu, QStringLiteral("Сетевая справка (обновляется)"), QKeySequence(QStringLiteral("Shift+F1"))),
            &QAction::triggered, this, [this] { WebHelp1Click(); });
    menu->addSeparator();
    connect(addItem(menu, QStringLiteral("О программе"), QKeySequence(QStringLiteral("Ctrl+F1"))),
            &QAction::triggered, this, [this] { About1Click(); });
}

void TForm2::createStatusBar()
{
    // Panel 0 shows the picture size and panel 1 the shift after a click; panels 2 and 3 are not
    // written in this file.
    static const int widths[4] = {300, 300, 200, 50};
    addStatusPanels(statusBar(), StatusPanel, widths);
}

Zoom TForm2::checkedZoom() const
{
    // Falls back to FitBoth if no item is checked.
    for (int i = 0; i < 10; ++i)
        if (ZoomItem[i]->isChecked())
            return Zoom(i);
    return Zoom::FitBoth;
}

ShiftMode TForm2::checkedMode() const
{
    // Vertical is tested before free; with neither checked, the mode is horizontal.
    if (VerticalShift->isChecked())
        return ShiftMode::Vertical;
    if (FreeShift->isChecked())
        return ShiftMode::Both;
    return ShiftMode::Horizontal;
}

void TForm2::openFile(const QString &fileName)
{
    // open runs first, so if it throws FileError, none of the view, scroll, save name, status or
    // caption changes below take place.
    pano_.open(fileName);
    N22Click();
    ScrollBox1->setPictureSize(pano_.size());
    // The picture size is set first, then N21Click scales the view to the checked zoom.
    N21Click();
    // A new picture starts at its top left corner.
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    // Save now writes back over the opened file until Save As picks another name.
    saveName_ = fileName;
    StatusPanel[0]->setText(QStringLiteral("Размеры панорамы: %1x%2").arg(pano_.size().width()).arg(pano_.size().height()));
    StatusPanel[1]->clear();
    setWindowTitle(kTitle + QStringLiteral(" - ") + fileName);
}

void TForm2::saveFileAs(const QString &fileName)
{
    // Before an open the save name is left as it was; after one, the new name sticks for later
    // saves even if this save throws.
    if (!pano_.loaded())
        return;
    saveName_ = fileName;
    Save1Click();
}

void TForm2::Open1Click()
{
    // An empty answer means cancelled and leaves the window untouched.
    const QString name = askOpenName();
    if (!name.isEmpty())
        openFile(name);
}

void TForm2::Save1Click()
{
    if (!pano_.loaded())
        return;
    // The quality is the dialog's slider value (1 .. 100); if the dialog was never created, saves
    // use 100.
    pano_.save(saveName_, Form1 ? Form1->quality() : 100);
}

void TForm2::SaveAs1Click()
{
    if (!pano_.loaded())
        return;
    // An empty answer means cancelled; nothing is written and the save name stays.
    const QString name = askSaveName();
    if (!name.isEmpty())
        saveFileAs(name);
}

void TForm2::Exit1Click()
{
    close();
}

void TForm2::Reset1Click()
{
    pano_.reset();
    N22Click();
    N21Click();
}

void TForm2::Quality1Click()
{
    // Modal; the slider value it leaves behind is read by the next save.
    if (Form1)
        Form1->exec();
}

void TForm2::Help1Click()
{
    // The help file is looked up directly in the folder that programFolder() returns.
    QDesktopServices::openUrl(QUrl::fromLocalFile(programFolder() + QStringLiteral("/Quorisk.chm")));
}

void TForm2::WebHelp1Click()
{
    QDesktopServices::openUrl(QUrl(siteUrl() + QStringLiteral("/products/narvelle/help/quorisk/")));
}

void TForm2::About1Click()
{
    if (AboutBox)
        AboutBox->exec();
}

// Uses the checked zoom, the picture size and the view's own size, so the fit items follow window
// resizes; before an open it does nothing.
void TForm2::N21Click()
{
    if (!pano_.loaded())
        return;
    // The scroll position stays where it is as long as the new size allows.
    ScrollBox1->setDisplaySize(shownSize(checkedZoom(), pano_.size(), ScrollBox1->size()), true);
    ScrollBox1->viewport()->update();
}

// Repaint only; the shown size is left as it is.
void TForm2::N22Click()
{
    if (!pano_.loaded())
        return;
    ScrollBox1->viewport()->update();
}

// The point is in the view's coordinates and the shown size goes along with it. For example, a
// 4000x1000 picture at 25% shows as 1000x250, and a click at x = 250 in horizontal mode gives a
// shift of 1000,0.
void TForm2::Image1MouseDown(Qt::MouseButton, QPoint pos)
{
    if (!pano_.loaded())
        return;
    pano_.click(checkedMode(), ScrollBox1->displaySize(), pos.x(), pos.y());
    // Panel 1 keeps the latest shift until openFile clears it.
    StatusPanel[1]->setText(QStringLiteral("Текущие координаты центра: %1,%2").arg(pano_.shift().x).arg(pano_.shift().y));
    N22Click();
    N21Click();
}

void TForm2::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Runs after the base class has resized, so the fit items use the new view size.
    N21Click();
}

} // namespace quorisk
