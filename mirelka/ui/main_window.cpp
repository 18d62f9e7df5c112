/*
 * Runs the program's main window: two tabs show the loaded source picture and the result picture
 * being worked on, each in a scroll area that keeps the same scroll position as the other.
 * Pictures come in from a file or the clipboard, are converted to 24 bits and copied into result,
 * and a history folder records each finished change to result for undo and redo. Mouse strokes on
 * the result tab apply the tool chosen on the Form3 panel, while a frame dragged on the source tab
 * crops the source. Source operations go through replaceSource, which rebuilds result and restarts
 * the history when the size changes. The zoom menu, the wheel and window resizes all lay out the
 * pictures through N19Click, which also updates the status panels.
 */
#include "main_window.h"
#include "status_panels.h"

#include "about_box.h"
#include "bitmap.h"
#include "operations_panel.h"
#include "picture_box.h"
#include "picture_files.h"
#include "platform.h"
#include "source_operations.h"
#include "tool_panel.h"
#include "view_rules.h"
#include "plain_text.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

namespace mirelka {

// Global pointer to the window, set by the constructor and cleared by the destructor.
TForm1 *Form1 = nullptr;

namespace {

// Turns the exception's message into text using the local 8-bit encoding.
QString fileErrorText(const std::exception &e)
{
    return QString::fromLocal8Bit(e.what());
}

// The picture as 24 bits, the form every tool works on; null when memory is short for it.
QImage to24(QImage picture)
{
    // A picture that is already 24-bit is returned as it is, without a conversion.
    if (picture.format() != QImage::Format_BGR888)
        return picture.convertToFormat(QImage::Format_BGR888);
    return picture;
}

} // namespace

// The pictures and their boxes are built before the menu, the status bar and the history; the
// window size is set last.
TForm1::TForm1(const QString &historyFolder, QWidget *parent) : QMainWindow(parent)
{
    Form1 = this;
    setWindowTitle(QStringLiteral("Mirelka"));
    buildPictures();
    buildMenu();
    buildStatusBar();
    startHistory(historyFolder);
    resize(1100, 760);
    // The panel of the active tab once the window stands.
    QTimer::singleShot(1000, this, &TForm1::PageControl1Change);
}

TForm1::~TForm1()
{
    // Clears the global only if it still points at this window, so a newer window's pointer is
    // left alone.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::buildMenu()
{
    // Creates a menu action with an optional shortcut and connects it to a member handler; the
    // action is returned for callers that need it.
    auto add = [this](QMenu *menu, const QString &caption, QKeySequence key, void (TForm1::*handler)()) {
        QAction *action = menu->addAction(caption);
        if (!key.isEmpty()) {
            action->setShortcut(key);
            // The panels are windows of their own: the shortcuts work while one has the focus.
            action->setShortcutContext(Qt::ApplicationShortcut);
        }
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("Файл"));
    add(file, QStringLiteral("Открыть"), QKeySequence(Qt::CTRL | Qt::Key_O), &TForm1::OpenClick);
    add(file, QStringLiteral("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S), &TForm1::SaveClick);
    file->addSeparator();
    add(file, QStringLiteral("Выход"), QKeySequence(), &TForm1::ExitClick);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("Редактирование"));
    add(edit, QStringLiteral("Копировать в буфер обмена"), QKeySequence(Qt::CTRL | Qt::Key_C), &TForm1::CopyClick);
    add(edit, QStringLiteral("Вставить из буфера обмена"), QKeySequence(Qt::CTRL | Qt::Key_V), &TForm1::PasteClick);
    edit->addSeparator();
    add(edit, QStringLiteral("Отмена"), QKeySequence(Qt::CTRL | Qt::Key_Z), &TForm1::UndoClick);
    add(edit, QStringLiteral("Повтор"), QKeySequence(Qt::CTRL | Qt::Key_Y), &TForm1::RedoClick);
    add(edit, QStringLiteral("Восстановить"), QKeySequence(Qt::CTRL | Qt::Key_R), &TForm1::RestoreClick);

    QMenu *zoom = menuBar()->addMenu(QStringLiteral("Масштаб"));
    // The exclusive group keeps exactly one zoom choice checked: Fit or one of the fixed levels.
    zoomGroup = new QActionGroup(this);
    zoomGroup->setExclusive(true);
    fitAction = zoom->addAction(QStringLiteral("Вписать"));
    fitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    fitAction->setShortcutContext(Qt::ApplicationShortcut);
    fitAction->setCheckable(true);
    fitAction->setChecked(true);
    zoomGroup->addAction(fitAction);
    connect(fitAction, &QAction::triggered, this, [this] { setZoomLevel(FitZoom); });
    // Each entry of ZoomLevels gets one checkable action that passes its own index i to
    // setZoomLevel; zoomActions keeps them in the same order, so zoomActions[level] is the action
    // for that level.
    for (int i = 0; i < int(ZoomLevels.size()); ++i) {
        QAction *level = zoom->addAction(QString::number(ZoomLevels[i]) + QLatin1Char('%'));
        level->setCheckable(true);
        zoomGroup->addAction(level);
        zoomActions.append(level);
        connect(level, &QAction::triggered, this, [this, i] { setZoomLevel(i); });
    }
    zoom->addSeparator();
    // Zoom in and out have no shortcut of their own; the wheel with Ctrl reaches them.
    add(zoom, QStringLiteral("Увеличить"), QKeySequence(), &TForm1::ZoomInClick);
    add(zoom, QStringLiteral("Уменьшить"), QKeySequence(), &TForm1::ZoomOutClick);

    QMenu *help = menuBar()->addMenu(QStringLiteral("Помощь"));
    add(help, QStringLiteral("Справка"), QKeySequence(Qt::Key_F1), &TForm1::HelpClick);
    add(help, QStringLiteral("Сетевая справка (обновляется)"), QKeySequence(Qt::SHIFT | Qt::Key_F1),
        &TForm1::WebHelpClick);
    add(help, QStringLiteral("О программе"), QKeySequence(Qt::CTRL | Qt::Key_F1), &TForm1::AboutClick);
}

void TForm1::buildPictures()
{
    PageControl1 = new QTabWidget(this);
    // Each box's PictureBox is given the address of the member picture, not a copy, so assigning
    // to source or result needs only an update of the box.
    auto makeBox = [this](const QString &caption, QImage *picture, QScrollArea *&box, PictureBox *&image) {
        box = new QScrollArea;
        image = new PictureBox(picture);
        box->setWidget(image);
        box->setWidgetResizable(true);
        box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The window decides what the wheel does; the scroll area would scroll on its own.
        box->viewport()->installEventFilter(this);
        PageControl1->addTab(box, caption);
    };
    makeBox(QStringLiteral("Исходное изображение"), &source, ScrollBox1, Image1);
    makeBox(QStringLiteral("Результат"), &result, ScrollBox2, Image2);
    // The result tab is the one shown at start.
    PageControl1->setCurrentIndex(1);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    setCentralWidget(PageControl1);

    // Both boxes keep the same scroll positions.
    auto follow = [this](QScrollBar *from, QScrollBar *to) {
        // Without the flag each change would echo back: moving bar A sets bar B, whose
        // valueChanged would set A again.
        connect(from, &QScrollBar::valueChanged, this, [this, to](int value) {
            if (syncingScroll_)
                return;
            syncingScroll_ = true;
            to->setValue(value);
            syncingScroll_ = false;
        });
    };
    follow(ScrollBox1->horizontalScrollBar(), ScrollBox2->horizontalScrollBar());
    follow(ScrollBox2->horizontalScrollBar(), ScrollBox1->horizontalScrollBar());
    follow(ScrollBox1->verticalScrollBar(), ScrollBox2->verticalScrollBar());
    follow(ScrollBox2->verticalScrollBar(), ScrollBox1->verticalScrollBar());

    // Mouse events on the result picture drive the painting tools; those on the source picture
    // drive the crop frame, which is hidden when the mouse leaves.
    Image2->onPress = [this](QMouseEvent *e) { resultPress(e); };
    Image2->onMove = [this](QMouseEvent *e) { resultMove(e); };
    Image2->onRelease = [this](QMouseEvent *e) { resultRelease(e); };
    Image1->onPress = [this](QMouseEvent *e) { sourcePress(e); };
    Image1->onMove = [this](QMouseEvent *e) { sourceMove(e); };
    Image1->onRelease = [this](QMouseEvent *e) { sourceRelease(e); };
    Image1->onLeave = [this] { Image1->hideFrame(); };
}

void TForm1::buildStatusBar()
{
    // Six status panels; this file writes 0 resolution, 1 zoom, 2 position, 3 source colour and 4
    // result colour.
    static const int widths[6] = {180, 120, 170, 200, 200, 50};
    addStatusPanels(statusBar(), StatusPanel, widths);
}

void TForm1::startHistory(const QString &historyFolder)
{
    // Without a given folder the history goes into a folder under the user's temporary folder.
    const QString folder = historyFolder.isEmpty() ? userTempFolder(QStringLiteral("ZIRN_MIRELKA")) : historyFolder;
    bool first = false;
    // The locks are used only if they start; first comes from them and stays false otherwise.
    if (!folder.isEmpty() && locks.start(folder + QStringLiteral("/locks"))) {
        Undo.locks = &locks;
        first = locks.isFirst();
    }
    Undo.init(folder, first);
    Undo.open();
    // With no folder, or no prefix after opening, the history is set up again with an empty
    // folder.
    if (folder.isEmpty() || Undo.prefix.isEmpty())
        Undo.init(QString(), false);
    if (!Undo.usable())
        QTimer::singleShot(1500, this, [this] {
            message(QStringLiteral("Папка для истории изменений недоступна: отмена и повтор работать не будут."));
        });
}

void TForm1::message(const QString &text)
{
    // A message shown before the window is visible gets no parent.
    PlainMessageBox::warning(isVisible() ? this : nullptr, QStringLiteral("Mirelka"), text);
}

// ---- Files and clipboard --------------------------------------------------------------------

void TForm1::OpenClick()
{
    // The dialog starts in the folder of the last file opened or saved.
    const QString name = QFileDialog::getOpenFileName(
        this, QString(), lastFolder_,
        QStringLiteral("Изображения (*.bmp *.jpg *.jpeg *.png *.gif);;Все файлы (*)"));
    if (!name.isEmpty())
        OpenFile(name);
}

// Reads the file, reporting an unknown format, a file error or a lack of memory; the folder is
// remembered only after a successful read, and the result of newPicture is returned.
bool TForm1::OpenFile(const QString &fileName)
{
    QImage picture;
    try {
        if (!read_bitmap(picture, fileName)) {
            message(QStringLiteral("Файл %1 не является изображением известного формата.").arg(fileName));
            return false;
        }
    } catch (const FileError &e) {
        message(QStringLiteral("Не удалось открыть изображение:\n%1").arg(fileErrorText(e)));
        return false;
    } catch (const std::bad_alloc &) {
        message(QStringLiteral("Не удалось открыть изображение %1:\nне хватает памяти.").arg(fileName));
        return false;
    }
    lastFolder_ = QFileInfo(fileName).absolutePath();
    return newPicture(std::move(picture));
}

void TForm1::PasteClick()
{
    // No clipboard data, or data without an image, gives a beep and a message.
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasImage()) {
        QApplication::beep();
        message(QStringLiteral("В буфере обмена нет изображений!"));
        return;
    }
    QImage picture = qvariant_cast<QImage>(data->imageData());
    if (picture.isNull()) {
        message(QStringLiteral("Ошибка чтения изображения из буфера обмена!"));
        return;
    }
    newPicture(std::move(picture));
}

// Loads a new picture into both tabs; on success the history restarts with it as the first step.
bool TForm1::newPicture(QImage picture)
{
    // Both pictures are made before anything changes: without them the open picture stays.
    const QSize size = picture.size();
    QImage opened = to24(std::move(picture));
    // A deep copy, so source and result never share pixels; a failed conversion leaves opened null
    // and so copy null too.
    QImage copy = opened.copy();
    if (copy.isNull()) {
        message(noMemoryMessage(size));
        return false;
    }
    // A stroke under way ends here: its picture is being replaced.
    strokeButton_ = Qt::NoButton;
    Image1->hideFrame();
    source = std::move(opened);
    LOADED = true;
    result = std::move(copy);
    // The new picture is also the backup that RestoreBackup returns to.
    BMP2 = source;
    // Switching the tab runs PageControl1Change through currentChanged; on tab 0 already it is
    // called directly, so the panels are updated either way.
    if (PageControl1->currentIndex() != 0)
        PageControl1->setCurrentIndex(0); // shows the operations panel
    else
        PageControl1Change();
    N19Click();
    N19Click();
    N21Click();
    restartHistory();
    return true;
}

void TForm1::SaveClick()
{
    if (!LOADED)
        return;
    QString filter;
    const QString name = QFileDialog::getSaveFileName(this, QString(), lastFolder_, saveFilter(), &filter);
    if (name.isEmpty())
        return;
    // The chosen filter's place in the list becomes a 1-based entry: the third filter gives 3; a
    // filter not found gives indexOf -1, so 0.
    SaveFile(name, int(saveFilter().split(QStringLiteral(";;")).indexOf(filter)) + 1);
}

bool TForm1::SaveFile(const QString &chosen, int filterEntry)
{
    if (!LOADED)
        return false;
    // saveFileName can append an extension to the chosen name, which is why the name is compared
    // below.
    const QString name = saveFileName(chosen, filterEntry);
    // The dialog asked about the name as typed; the appended extension makes another file.
    if (name != chosen && QFileInfo::exists(name)
        && PlainMessageBox::question(this, QStringLiteral("Mirelka"),
                                 QStringLiteral("Файл %1 уже существует.\nЗаменить его?").arg(name))
               != QMessageBox::Yes)
        return false;
    try {
        // The result picture is what is saved; the folder is remembered only on success.
        if (save_bitmap(result, name, false, 90)) {
            lastFolder_ = QFileInfo(name).absolutePath();
            return true;
        }
        message(QStringLiteral("Не удалось сохранить изображение %1:\nнеизвестный формат файла.").arg(name));
    } catch (const FileError &e) {
        // Here the file error gives its file name and reason separately.
        message(QStringLiteral("Не удалось сохранить изображение %1:\n%2").arg(e.fileName(), e.reason()));
    }
    return false;
}

void TForm1::ExitClick()
{
    close();
}

void TForm1::CopyClick()
{
    // The clipboard gets the result picture, not the source.
    if (!result.isNull())
        QApplication::clipboard()->setImage(result);
}

// ---- History --------------------------------------------------------------------------------

void TForm1::restartHistory()
{
    // Closing and opening gives an empty history; saveHistory then records the current result as
    // its first entry.
    Undo.close();
    Undo.open();
    saveHistory();
}

void TForm1::saveHistory()
{
    // With no result there is nothing to record.
    if (result.isNull())
        return;
    try {
        Undo.save(result);
    } catch (const FileError &e) {
        // Every change that is not recorded is told: painting goes on, the picture stays as it
        // is, and the next change that can be recorded records it.
        message(QStringLiteral("Не удалось записать шаг истории изменений:\n%1").arg(fileErrorText(e)));
    } catch (const std::bad_alloc &) {
        message(QStringLiteral("Не удалось записать шаг истории изменений:\n%1").arg(noMemoryMessage(result.size())));
    }
}

void TForm1::UndoClick()
{
    // Undo and redo wait while a mouse button stroke is under way, since the stroke is still
    // painting on result and will record its own step when it ends.
    if (strokeButton_ != Qt::NoButton)
        return;
    historyStep(&UNDO::undo);
}

void TForm1::RedoClick()
{
    if (strokeButton_ != Qt::NoButton)
        return;
    historyStep(&UNDO::redo);
}

// step is UNDO::undo or UNDO::redo; state is filled and shown only when the step returns true.
void TForm1::historyStep(bool (UNDO::*step)(QImage &))
{
    try {
        QImage state;
        // Entries are written from the 24-bit result and read back as such: the cursor has
        // moved only when the picture to show is whole.
        if ((Undo.*step)(state)) {
            result = std::move(state);
            Image2->update();
        }
    } catch (const FileError &e) {
        message(QStringLiteral("Не удалось прочитать шаг истории изменений:\n%1").arg(fileErrorText(e)));
    } catch (const std::bad_alloc &) {
        message(noMemoryMessage(result.size()));
    }
}

// Sets result back to a copy of source and records it as a step, so the restore itself can be
// undone.
void TForm1::RestoreClick()
{
    if (source.isNull())
        return;
    QImage copy = source.copy();
    if (copy.isNull()) {
        message(noMemoryMessage(source.size()));
        return;
    }
    result = std::move(copy);
    Image2->update();
    saveHistory();
}

// ---- Zoom and layout ------------------------------------------------------------------------

void TForm1::setZoomLevel(int level)
{
    // level is FitZoom or an index into ZoomLevels; the matching action is checked here too, so
    // zoom changes from the wheel or from zoom in and out show in the menu.
    zoomLevel_ = level;
    (level == FitZoom ? fitAction : zoomActions[level])->setChecked(true);
    N19Click();
}

void TForm1::N19Click()
{
    // Under Fit each box resizes its picture to the viewport; at a fixed level the picture gets
    // the size from zoomedSize and both scroll bars go back to 0.
    for (auto [box, image, picture] : {std::tuple{ScrollBox1, Image1, &source}, std::tuple{ScrollBox2, Image2, &result}}) {
        if (zoomLevel_ == FitZoom) {
            box->setWidgetResizable(true);
        } else {
            box->setWidgetResizable(false);
            image->resize(zoomedSize(picture->size(), zoomLevel_));
            box->horizontalScrollBar()->setValue(0);
            box->verticalScrollBar()->setValue(0);
        }
        image->update();
    }
    // The resolution is shown only once a picture is loaded.
    if (source.width() > 0)
        StatusPanel[0]->setText(QStringLiteral("Разрешение: %1x%2").arg(source.width()).arg(source.height()));
    N21Click();
}

// Compares the shown picture's widget size with the source size to get the percent on screen.
int TForm1::shownPercent() const
{
    // Both pictures have one size and both boxes one place; the box on show has the current
    // size (a hidden scroll area lays out its picture only when it is shown again).
    return zoomPercent((PageControl1->currentIndex() == 0 ? Image1 : Image2)->size(), source.size());
}

void TForm1::N21Click()
{
    if (source.isNull())
        return;
    StatusPanel[1]->setText(QStringLiteral("Масштаб: %1%").arg(shownPercent()));
}

void TForm1::ZoomInClick()
{
    if (source.isNull())
        return;
    // The shown percent is passed along with the level, since under Fit the level alone does not
    // tell how large the picture is.
    setZoomLevel(zoomIn(zoomLevel_, shownPercent()));
}

void TForm1::ZoomOutClick()
{
    if (source.isNull())
        return;
    setZoomLevel(zoomOut(zoomLevel_, shownPercent()));
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    N19Click();
    // The scroll areas fit their pictures after this window's own resize.
    QTimer::singleShot(0, this, &TForm1::N21Click);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Wheel events on either viewport are handled here and consumed by returning true.
    if (event->type() == QEvent::Wheel
        && (watched == ScrollBox1->viewport() || watched == ScrollBox2->viewport())) {
        wheel(static_cast<QWheelEvent *>(event));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::wheel(QWheelEvent *event)
{
    event->accept();
    // With Alt held the toolkit reports the wheel on the other axis.
    const QPoint angle = event->angleDelta();
    // A horizontal delta is used when there is no vertical one; a delta of 0 does nothing.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // With Ctrl a negative delta zooms in and a positive one zooms out.
    if (mods & Qt::ControlModifier) {
        if (delta < 0)
            ZoomInClick();
        else
            ZoomOutClick();
    } else if (mods & Qt::AltModifier) {
        if (!Form3)
            return;
        // With Alt the tool page moves by one and stays within 0 to 3: page 3 with a negative
        // delta gives clamp(4) = 3, the same page, so nothing happens.
        const int page = std::clamp(Form3->page() + (delta < 0 ? 1 : -1), 0, 3);
        if (page == Form3->page())
            return;
        // A left-button stroke under way is ended and begun again on the new page.
        const Qt::MouseButton button = strokeButton_;
        if (button == Qt::LeftButton)
            endStroke(); // the stroke so far is one step; the new tool starts another
        Form3->setPage(page);
        if (button == Qt::LeftButton)
            beginStroke(button, page);
    } else {
        // The source box leads; while its tab is hidden its ranges wait for it to be shown, so
        // the shown box takes the step and the other follows.
        QScrollArea *box = PageControl1->currentIndex() == 0 ? ScrollBox1 : ScrollBox2;
        QScrollBar *bar = mods & Qt::ShiftModifier ? box->horizontalScrollBar() : box->verticalScrollBar();
        // A usual wheel notch of 120 moves the bar by 30; a positive delta moves it up or left,
        // and Shift picks the horizontal bar.
        bar->setValue(bar->value() - delta / 4);
    }
}

// ---- Panels ---------------------------------------------------------------------------------

void TForm1::syncScroll()
{
    // The box just shown takes the positions of the one that was on show.
    QScrollArea *shown = PageControl1->currentIndex() == 0 ? ScrollBox1 : ScrollBox2;
    // The flag keeps the follow connections from copying the positions straight back.
    QScrollArea *other = shown == ScrollBox1 ? ScrollBox2 : ScrollBox1;
    syncingScroll_ = true;
    shown->horizontalScrollBar()->setValue(other->horizontalScrollBar()->value());
    shown->verticalScrollBar()->setValue(other->verticalScrollBar()->value());
    syncingScroll_ = false;
}

void TForm1::PageControl1Change()
{
    syncScroll();
    QTimer::singleShot(0, this, &TForm1::syncScroll); // after the shown box has its ranges
    // The panels can be missing early on; the constructor's delayed call runs this again later.
    if (!Form3 || !Form5)
        return;
    // The result tab shows the Form3 tool panel and the source tab shows Form5.
    if (PageControl1->currentIndex() == 1) {
        Form5->hide();
        Form3->show();
    } else {
        Form3->hide();
        Form5->show();
    }
}

void TForm1::N22Click()
{
    // The brush is set up from the panel's pair2 position, or 20 when there is no panel.
    bufpero.init(Form3 ? Form3->pair2.position() : 20);
}

// ---- The result picture: tones and tools ----------------------------------------------------

void TForm1::beginStroke(Qt::MouseButton button, int page)
{
    // The button and page are kept for the whole stroke, so moves keep using this page even if the
    // panel changes page later; a right-button stroke needs no copies.
    strokeButton_ = button;
    strokePage_ = page;
    if (button != Qt::LeftButton)
        return;
    // The stroke's copy of the picture and its mask: without them no stroke begins.
    try {
        BMP = result.copy();
        if (!BMP.isNull() && page == 0)
            bufpix.init(result.width(), result.height());
    } catch (const std::bad_alloc &) {
        BMP = QImage();
    }
    // A failed copy, whether null or thrown, cancels the stroke before any dab.
    if (BMP.isNull()) {
        strokeButton_ = Qt::NoButton;
        message(noMemoryMessage(result.size()));
    }
}

void TForm1::endStroke()
{
    // The button is cleared before anything else, so a second call does nothing.
    const Qt::MouseButton button = strokeButton_;
    strokeButton_ = Qt::NoButton;
    if (button == Qt::NoButton)
        return;
    // Only left-button strokes on page 0 have their mask applied to result, with the panel's edge
    // smoothing and 10; any stroke then becomes one history step.
    if (button == Qt::LeftButton && strokePage_ == 0 && Form3)
        bufpix.improve(result, Form3->edgeSmoothing(), 10);
    Image2->update();
    saveHistory();
}

void TForm1::dab(int page, int x, int y, Qt::KeyboardModifiers modifiers, bool erase)
{
    // The tools read source and result at the same points, so a size mismatch or a missing panel
    // stops the dab.
    if (!Form3 || result.size() != source.size())
        return;
    BrushContext brush{rcolors, bufpero, bufpix, source, result, BMP, Form3->toolSettings()};
    const ToolFlags f = toolFlags(modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier,
                                  modifiers & Qt::AltModifier);
    // The right button erases on every page; page 1 passes false where the other tools take
    // fromSource.
    if (erase)
        SmartErase(brush, x, y, f.fromSource, f.allPixels, f.matching);
    else if (page == 0)
        SmartDraw(brush, x, y, f.fromSource, f.allPixels, f.matching);
    else if (page == 1)
        SmartSmoothing(brush, x, y, false, f.allPixels, f.matching);
    else if (page == 2)
        SmartDiffuse(brush, x, y, f.fromSource, f.allPixels, f.matching);
    else if (page == 3)
        SmartBright(brush, x, y, f.fromSource, f.allPixels, f.matching);
    else
        return;
    // Only the brush square is redrawn: radius 5 at (100,40) gives QRect(95,35,11,11).
    const int r = bufpero.radius;
    Image2->updatePicturePart(QRect(x - r, y - r, 2 * r + 1, 2 * r + 1));
}

void TForm1::resultPress(QMouseEvent *event)
{
    if (result.width() <= 0)
        return;
    // Maps the mouse position in the widget to picture coordinates, given the widget and picture
    // sizes under the current zoom.
    const QPoint p = pictureAt(event->position().toPoint(), Image2->size(), result.size());
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int page = Form3 ? Form3->page() : 0;
    if (event->button() == Qt::LeftButton) {
        beginStroke(Qt::LeftButton, page);
        // The dab happens only if beginStroke kept the stroke, which it does not when memory is
        // short.
        if (strokeButton_ == Qt::LeftButton)
            dab(page, p.x(), p.y(), mods, false);
    } else if (event->button() == Qt::RightButton) {
        beginStroke(Qt::RightButton, page);
        dab(page, p.x(), p.y(), mods, true);
    } else if (event->button() == Qt::MiddleButton && Form3) {
        // The middle button picks the colour under the mouse, from result with Shift and from
        // source otherwise; bytes are in B, G, R order, so c[2] is red.
        const QImage &from = mods & Qt::ShiftModifier ? result : source;
        const uchar *c = from.constScanLine(p.y()) + 3 * p.x();
        const int s = Form3->set();
        if (mods & Qt::ControlModifier) {
            // Ctrl replaces the set's palette with this one colour at entry 9; Alt stores it in
            // ALT_R, ALT_G and ALT_B; no modifier adds it as a tone of set s.
            rcolors.sets[s].palette.clear();
            rcolors.sets[s].palette.set(9, c[2], c[1], c[0]);
        } else if (mods & Qt::AltModifier) {
            ALT_R = c[2];
            ALT_G = c[1];
            ALT_B = c[0];
            Form3->refreshTones();
        } else {
            rcolors.addTone(s, c[2], c[1], c[0]);
            Form3->refreshTones();
        }
    }
    if (Form3)
        Form3->N11Click();
}

void TForm1::resultMove(QMouseEvent *event)
{
    if (result.width() <= 0)
        return;
    const QPoint p = pictureAt(event->position().toPoint(), Image2->size(), result.size());
    showPosition(p);
    // A stroke goes on only while the button that began it is still held.
    if (strokeButton_ == Qt::LeftButton && (event->buttons() & Qt::LeftButton))
        dab(strokePage_, p.x(), p.y(), event->modifiers(), false);
    else if (strokeButton_ == Qt::RightButton && (event->buttons() & Qt::RightButton))
        dab(strokePage_, p.x(), p.y(), event->modifiers(), true);
}

void TForm1::resultRelease(QMouseEvent *event)
{
    // Only the button that began the stroke ends it; other releases are ignored.
    if (event->button() == strokeButton_)
        endStroke();
}

void TForm1::showPosition(QPoint p)
{
    StatusPanel[2]->setText(QStringLiteral("Позиция: %1,%2").arg(p.x()).arg(p.y()));
    auto colour = [p](const QImage &picture) {
        // A point past the picture's right or bottom edge shows no colour; bytes are read as B, G,
        // R.
        if (p.x() >= picture.width() || p.y() >= picture.height())
            return QString();
        const uchar *c = picture.constScanLine(p.y()) + 3 * p.x();
        return colourText(c[2], c[1], c[0]);
    };
    StatusPanel[3]->setText(QStringLiteral("Фон: #") + colour(source));
    StatusPanel[4]->setText(QStringLiteral("Цвет: #") + colour(result));
}

// ---- The source picture: crop frame and operations ------------------------------------------

void TForm1::sourcePress(QMouseEvent *event)
{
    // A left press on a loaded source starts a frame of zero size at the press point; any other
    // press hides the frame.
    if (event->button() == Qt::LeftButton && source.width() > 0) {
        framePress_ = event->position().toPoint();
        Image1->showFrame(QRect(framePress_, QSize(0, 0)));
    } else {
        Image1->hideFrame();
    }
}

void TForm1::sourceMove(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (Image1->frameVisible())
        Image1->showFrame(QRect(framePress_, pos).normalized());
    if (source.width() > 0)
        showPosition(pictureAt(pos, Image1->size(), source.size()));
}

void TForm1::sourceRelease(QMouseEvent *event)
{
    if (!Image1->frameVisible())
        return;
    // The frame's corners are turned into a rectangle in source picture coordinates.
    const QRect r = cropRectangle(framePress_, event->position().toPoint(), Image1->size(), source.size());
    Image1->hideFrame();
    // A frame with no width or height leaves cut as the whole source, which still goes through
    // replaceSource and so resets result to a copy of source.
    QImage cut = source;
    if (r.left() != r.right() && r.top() != r.bottom()) {
        bitmapCut(source, r.left(), r.top(), r.width(), r.height(), cut);
        if (cut.isNull()) {
            message(noMemoryMessage(r.size()));
            return;
        }
    }
    replaceSource(std::move(cut), true);
}

// Puts a new source in place, with result as its copy; backUp keeps the old source in BMP2 for
// RestoreBackup.
void TForm1::replaceSource(QImage newSource, bool backUp)
{
    // Every picture is made before anything changes: when one cannot be, all stays as it was.
    QImage resultCopy = newSource.copy();
    if (resultCopy.isNull()) {
        message(noMemoryMessage(newSource.size()));
        return;
    }
    // A stroke under way ends without a step, since its picture is replaced.
    strokeButton_ = Qt::NoButton;
    const QSize before = source.size();
    if (backUp)
        BMP2 = source;
    source = std::move(newSource);
    result = std::move(resultCopy);
    N19Click();
    // The history holds results of the old size; undo must never bring one back.
    if (source.size() != before)
        restartHistory();
}

void TForm1::Rotate(int angle)
{
    if (!LOADED)
        return;
    QImage turned;
    // For 90 or 270 degrees the picture's sides swap: an 800x600 source gives a 600x800 turned
    // picture, which is the size the memory message reports.
    bitmapRotate(source, turned, angle);
    if (turned.isNull()) {
        const bool across = angle == 90 || angle == 270;
        message(noMemoryMessage(across ? source.size().transposed() : source.size()));
        return;
    }
    replaceSource(std::move(turned), true);
}

void TForm1::MirrorLeftRight()
{
    if (!LOADED)
        return;
    QImage mirrored;
    bitmapMirrorVert(source, mirrored);
    if (mirrored.isNull()) {
        message(noMemoryMessage(source.size()));
        return;
    }
    replaceSource(std::move(mirrored), true);
}

void TForm1::MirrorUpsideDown()
{
    if (!LOADED)
        return;
    QImage mirrored;
    bitmapMirrorHor(source, mirrored);
    if (mirrored.isNull()) {
        message(noMemoryMessage(source.size()));
        return;
    }
    replaceSource(std::move(mirrored), true);
}

void TForm1::ResizeSource(int nw, int nh)
{
    if (source.width() <= 0)
        return;
    QImage resized;
    // A non-empty text from resizeByArea means the resize was refused, and it is shown as the
    // message.
    const QString refusal = resizeByArea(source, nw, nh, resized);
    if (!refusal.isEmpty()) {
        message(refusal);
        return;
    }
    replaceSource(std::move(resized), true);
}

void TForm1::RestoreBackup()
{
    if (BMP2.isNull())
        return;
    // backUp is false, so BMP2 keeps the backup and restoring again gives the same picture.
    replaceSource(BMP2, false);
}

void TForm1::Desaturate(const DesaturationSettings &settings, bool fromResult)
{
    if (result.isNull() || result.size() != source.size())
        return;
    // The desaturation reads result or source and writes result, which is why both must have one
    // size; it is then recorded as a step.
    desaturate(rcolors, settings, fromResult ? result : source, result);
    Image2->update();
    saveHistory();
}

// ---- Help and closing -----------------------------------------------------------------------

void TForm1::HelpClick()
{
    // The help file is looked for in the program's folder.
    QDesktopServices::openUrl(QUrl::fromLocalFile(programFolder() + QStringLiteral("/Mirelka.chm")));
}

void TForm1::WebHelpClick()
{
    QDesktopServices::openUrl(QUrl(siteUrl() + QStringLiteral("/products/mirelka/help/")));
}

void TForm1::AboutClick()
{
    // Without an about box nothing happens.
    if (AboutBox)
        AboutBox->exec();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A stroke under way ends here without being recorded; the history is closed and the close is
    // always accepted.
    strokeButton_ = Qt::NoButton;
    Undo.close();
    // The panels go with the main window; a visible one would keep the program running.
    if (Form3)
        Form3->hide();
    if (Form5)
        Form5->hide();
    event->accept();
}

} // namespace mirelka
