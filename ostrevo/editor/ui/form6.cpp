/*
 * Builds the main editing window around a StripDocument. A PictureView shows the result, source or
 * background layer at a chosen scale, surrounded by menus, a toolbar, a slider page, a status bar
 * and four timers. Every change of picture, scale or layer goes through N13Click, which sizes the
 * display, then N15Click, which derives SCALE and the status text, then the pixel editor's redraw
 * when that editor is visible. Open, save, undo, redo and mirror first end a running eraser
 * stroke, which is any ERASER_MODE other than -1. The document's paint lock is shared with the
 * eraser and is held while the view reads a layer's rows.
 */
#include "form6.h"
#include "window_teardown.h"
#include "status_panels.h"

#include "about_box.h"
#include "editor_settings.h"
#include "form11.h"
#include "guarded_application.h"
#include "picture_view.h"
#include "platform.h"
#include "save_dialog.h"
#include "strip_document.h"
#include "window_styles.h"
#include "plain_text.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ostrevo_editor {

namespace {

// Three filters in the order JPEG, PNG, BMP; the filter indexes kept on the form are 1-based into
// this order.
const char kFilters[] = "JPEG Image File (*.jpg);;Portable Network Graphics (*.png);;Bitmaps (*.bmp)";

QStringList filterList()
{
    // Splits on the ;; separators, giving one entry per type.
    return QString::fromLatin1(kFilters).split(QStringLiteral(";;"));
}

} // namespace

void applyStyleByName(const QString &name)
{
    // Unchecked: ChangeStyle reports a name it does not know and keeps the current style.
    ChangeStyle(name);
}

TForm6::TForm6(const QString &iniFile, QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Ostrevo  Editor"));
    resize(1200, 800);
    CurPath = programFolder();
    // Settings supply the work folder, which is handed to the document, and an optional style
    // name; an empty name keeps the current style.
    const EditorSettings settings = readEditorSettings(iniFile);
    TEMP_DIR = settings.workFolder;
    if (!settings.style.isEmpty())
        applyStyleByName(settings.style);
    m_doc = std::make_unique<StripDocument>(TEMP_DIR);
    // Messages emitted by the document's worker are shown in a box on this window.
    connect(m_doc.get(), &StripDocument::workerMessage, this, &TForm6::showMessage);
    if (!m_doc->folderMessage().isEmpty()) {
        const QString text = m_doc->folderMessage();
        // Posted with zero delay, so the box appears once the event loop runs rather than during
        // construction.
        QTimer::singleShot(0, this, [this, text] { showMessage(text); });
    }

    ScrollBox1 = new PictureView(this);
    ScrollBox1->setRowsProvider([this]() -> PictureRows {
        // With no picture the provider returns empty rows, and the view draws nothing.
        if (!LOADED)
            return {};
        const Layers &l = m_doc->layers();
        const QImage &layer = visibleLayer() == 0 ? l.result : visibleLayer() == 1 ? l.source : l.background;
        // The eraser writes the result between points; the lock keeps a paint between them.
        auto lock = std::make_shared<std::unique_lock<std::mutex>>(m_doc->paintLock());
        return {layer.constBits(), layer.width(), layer.height(), layer.bytesPerLine(), lock};
    });
    ScrollBox1->onMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) { Image1MouseDown(b, m, p); };
    ScrollBox1->onMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint p) { Image1MouseUp(b, p); };
    ScrollBox1->onMouseMove = [this](Qt::MouseButtons, Qt::KeyboardModifiers, QPoint p) { Image1MouseMove(p); };
    ScrollBox1->onMouseLeave = [this] { Image1MouseLeave(); };
    ScrollBox1->onPaintOverlay = [this](QPainter &painter) { paintOutline(painter); };

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    createPages();
    layout->addWidget(PageControl1);
    layout->addWidget(ScrollBox1, 1);
    setCentralWidget(central);

    // Menus come before the toolbar because the toolbar reuses their actions N22, N2, N17, N18 and
    // N5.
    createMenus();
    createToolBar();
    createStatusBar();
    createTimers();

    REGIM = QStringLiteral("eraser");
    // setValue emits valueChanged when the value differs from the slider's 0. TrackBar1Change and
    // TrackBar2Change then store the values, fill the edits and build the brush.
    TrackBar1->setValue(RADIUS);
    TrackBar2->setValue(OPACITY);
    Edit1->setText(QString::number(RADIUS));
    Edit2->setText(QString::number(OPACITY));
    // Builds the brush in any case; N15Click clears the status panels, since nothing is loaded
    // yet.
    N21Click();
    N15Click();
}

TForm6::~TForm6()
{
    detachChildSignals(this);
}

void TForm6::createMenus()
{
    // Adds one menu entry wired to a handler; an empty key sequence leaves the entry without a
    // shortcut.
    auto add = [this](QMenu *menu, const QString &caption, QKeySequence key, void (TForm6::*handler)()) {
        QAction *a = menu->addAction(caption);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("Файл"));
    N22 = add(file, QStringLiteral("Открыть"), QKeySequence(Qt::CTRL | Qt::Key_O), &TForm6::N22Click);
    N2 = add(file, QStringLiteral("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S), &TForm6::N2Click);
    N7 = add(file, QStringLiteral("Сохранить как"), QKeySequence(), &TForm6::N7Click);
    file->addSeparator();
    N25 = file->addAction(QStringLiteral("Выход"));
    connect(N25, &QAction::triggered, this, &QWidget::close);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("Редактирование"));
    N17 = add(edit, QStringLiteral("Отмена"), QKeySequence(Qt::CTRL | Qt::Key_Z), &TForm6::N17Click);
    N18 = add(edit, QStringLiteral("Повтор"), QKeySequence(Qt::CTRL | Qt::Key_Y), &TForm6::N18Click);

    QMenu *view = menuBar()->addMenu(QStringLiteral("Вид"));
    N13 = add(view, QStringLiteral("Обновить"), QKeySequence(), &TForm6::N13Click);

    QMenu *scale = menuBar()->addMenu(QStringLiteral("Масштаб"));
    ScaleGroup = new QActionGroup(this);
    // All four scale entries only refresh, and N13Click reads which one is checked. The group
    // keeps one entry checked, fit to height at start.
    N12 = add(scale, QStringLiteral("Уместить по высоте"), QKeySequence(Qt::Key_F1), &TForm6::N13Click);
    N1001 = add(scale, QStringLiteral("100%"), QKeySequence(Qt::Key_F2), &TForm6::N13Click);
    N2001 = add(scale, QStringLiteral("200%"), QKeySequence(Qt::Key_F3), &TForm6::N13Click);
    N3001 = add(scale, QStringLiteral("300%"), QKeySequence(Qt::Key_F4), &TForm6::N13Click);
    for (QAction *a : {N12, N1001, N2001, N3001}) {
        a->setCheckable(true);
        ScaleGroup->addAction(a);
    }
    N12->setChecked(true);

    QMenu *layer = menuBar()->addMenu(QStringLiteral("Слой"));
    LayerGroup = new QActionGroup(this);
    // Layer entries also only refresh; visibleLayer reads the checked entry, and the next paint
    // shows that layer.
    N10 = add(layer, QStringLiteral("Результат"), QKeySequence(Qt::Key_F5), &TForm6::N13Click);
    N8 = add(layer, QStringLiteral("Исходник"), QKeySequence(Qt::Key_F6), &TForm6::N13Click);
    N9 = add(layer, QStringLiteral("Фон"), QKeySequence(Qt::Key_F7), &TForm6::N13Click);
    for (QAction *a : {N10, N8, N9}) {
        a->setCheckable(true);
        LayerGroup->addAction(a);
    }
    N10->setChecked(true);

    QMenu *pano = menuBar()->addMenu(QStringLiteral("Панорама"));
    N5 = add(pano, QStringLiteral("Отразить слева-направо"), QKeySequence(Qt::CTRL | Qt::Key_M), &TForm6::N5Click);

    QMenu *help = menuBar()->addMenu(QStringLiteral("Помощь"));
    N26 = add(help, QStringLiteral("Справка"), QKeySequence(), &TForm6::N26Click);
    N28 = add(help, QStringLiteral("О программе"), QKeySequence(), &TForm6::N28Click);
}

void TForm6::createToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("Инструменты"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(N22);
    bar->addAction(N2);
    bar->addSeparator();
    bar->addAction(N17);
    bar->addAction(N18);
    bar->addSeparator();
    createToolButtons(bar);
    bar->addSeparator();
    bar->addAction(N5);
}

void TForm6::createPages()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *page = new QWidget(PageControl1);
    auto *row = new QHBoxLayout(page);
    auto slider = [&](const QString &caption, int maximum, QSlider *&bar, QLineEdit *&edit) {
        row->addWidget(new QLabel(caption, page));
        bar = new QSlider(Qt::Horizontal, page);
        // Both sliders run from 0 to 100; Edit1Exit and Edit2Exit clamp typed numbers to this
        // range.
        bar->setRange(0, maximum);
        bar->setFixedWidth(200);
        row->addWidget(bar);
        edit = new QLineEdit(page);
        edit->setFixedWidth(50);
        row->addWidget(edit);
    };
    slider(QStringLiteral("Радиус"), 100, TrackBar1, Edit1);
    slider(QStringLiteral("Смешивание слоёв"), 100, TrackBar2, Edit2);
    auto *hint = new QLabel(QStringLiteral("Левая кнопка мыши смешивает исходник и фон по «Смешиванию слоёв», "
                                           "с Shift рисует фоном, с Ctrl исходником, с Alt сглаживает. "
                                           "Правая кнопка открывает попиксельное редактирование."),
                            page);
    hint->setWordWrap(true);
    row->addWidget(hint, 1);
    PageControl1->addTab(page, QStringLiteral("Ретуширование"));
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm6::TrackBar1Change);
    connect(TrackBar2, &QSlider::valueChanged, this, &TForm6::TrackBar2Change);
    connect(Edit1, &QLineEdit::editingFinished, this, &TForm6::Edit1Exit);
    connect(Edit2, &QLineEdit::editingFinished, this, &TForm6::Edit2Exit);
    createToolPages();
}

void TForm6::createStatusBar()
{
    // Five widths, one for each entry of StatusPanel.
    static const int widths[5] = {250, 250, 250, 200, 50};
    addStatusPanels(statusBar(), StatusPanel, widths);
}

void TForm6::createTimers()
{
    // Each timer repeats from construction on; Timer4 stops itself on its first timeout.
    auto timer = [this](int ms, void (TForm6::*handler)()) {
        auto *t = new QTimer(this);
        t->setInterval(ms);
        connect(t, &QTimer::timeout, this, handler);
        t->start();
        return t;
    };
    Timer1 = timer(100, &TForm6::Timer1Timer);
    Timer2 = timer(300, &TForm6::Timer2Timer);
    Timer3 = timer(1000, &TForm6::Timer3Timer);
    Timer4 = timer(1000, &TForm6::Timer4Timer);
}

int TForm6::visibleLayer() const
{
    // Returns 0 for result, 1 for source and 2 for background, the order the rows provider uses;
    // result is the answer when neither other entry is checked.
    return N8->isChecked() ? 1 : N9->isChecked() ? 2 : 0;
}

void TForm6::showMessage(const QString &text)
{
    PlainMessageBox::information(this, GuardedApplication::title(), text);
}

void TForm6::beep()
{
    // Counted so the beeps given for an empty undo or redo can be read through beepCount.
    ++m_beeps;
    QApplication::beep();
}

void TForm6::N22Click()
{
    // Filter indexes are 1-based; value returns an empty string for an index outside the list.
    QString selected = filterList().value(OpenFilterIndex - 1);
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), QString::fromLatin1(kFilters), &selected);
    if (file.isEmpty())
        return;
    // N32Click already refreshes at the current scale, so switching to fit height needs a second
    // refresh.
    N32Click(file);
    N12->setChecked(true);
    N13Click();
}

void TForm6::N32Click(const QString &file)
{
    // A running stroke is ended before the document is replaced.
    if (ERASER_MODE != -1)
        endStroke();
    QStringList messages;
    const bool ok = m_doc->open(file, messages);
    // Messages are shown whether or not the open succeeded.
    for (const QString &m : messages)
        showMessage(m);
    // On failure, LOADED and the save name keep their old values.
    if (!ok)
        return;
    LOADED = true;
    N13Click();
    const TripleNames names = tripleNames(file);
    SaveFileName = file;
    // The open and save filters follow the opened file's ending, so a later save keeps its type.
    SaveFilterIndex = OpenFilterIndex = filterOfExtension(names.extension);
}

void TForm6::N2Click()
{
    if (!LOADED)
        return;
    // Without a name the dialog comes first; cancelling it or declining a replacement saves
    // nothing.
    if (SaveFileName.isEmpty() && !askSaveName())
        return;
    if (ERASER_MODE != -1)
        endStroke();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An empty string means the save succeeded; any other text is shown to the user.
    const QString problem = m_doc->save(saveNames(SaveFileName, extensionOfFilter(SaveFilterIndex)));
    QApplication::restoreOverrideCursor();
    if (!problem.isEmpty())
        showMessage(problem);
}

void TForm6::N7Click()
{
    if (!LOADED)
        return;
    // Once askSaveName succeeds, SaveFileName is set, so N2Click saves without asking again.
    if (askSaveName())
        N2Click();
}

bool TForm6::askSaveName()
{
    int filter = SaveFilterIndex;
    // filter is passed in and out, so the dialog may change the chosen type.
    const QString file = askSaveFileName(this, QString(), SaveFileName, filterList(), filter);
    if (file.isEmpty())
        return false;
    // A name typed with a picture ending of its own is saved in that format.
    const TripleNames typed = tripleNames(file);
    // For example, pano.png typed while JPEG is chosen saves as PNG; a name without a supported
    // ending keeps the chosen filter.
    if (typed.supported())
        filter = filterOfExtension(typed.extension);
    const TripleNames names = saveNames(file, extensionOfFilter(filter));
    // All three files the save writes are checked; an empty question means none would be replaced.
    const QString question = replaceQuestion({names.result, names.background, names.source});
    if (!question.isEmpty()
        && PlainMessageBox::question(this, GuardedApplication::title(), question) != QMessageBox::Yes)
        return false;
    // Name and type are kept only once the user accepts, so a cancel leaves the previous ones.
    SaveFileName = file;
    SaveFilterIndex = filter;
    return true;
}

void TForm6::N17Click()
{
    if (!LOADED)
        return;
    if (ERASER_MODE != -1)
        endStroke();
    const UndoRedo::Outcome outcome = m_doc->undo();
    // Nothing to undo only beeps, and a failure shows the document's error text. The view is
    // refreshed in every case.
    if (outcome == UndoRedo::Outcome::Nothing)
        beep();
    else if (outcome == UndoRedo::Outcome::Failed)
        showMessage(m_doc->errorText());
    N13Click();
}

void TForm6::N18Click()
{
    if (!LOADED)
        return;
    if (ERASER_MODE != -1)
        endStroke();
    const UndoRedo::Outcome outcome = m_doc->redo();
    // Same outcomes as undo: a beep for nothing to redo, a message for a failure.
    if (outcome == UndoRedo::Outcome::Nothing)
        beep();
    else if (outcome == UndoRedo::Outcome::Failed)
        showMessage(m_doc->errorText());
    N13Click();
}

void TForm6::N13Click()
{
    if (!LOADED)
        return;
    const QSize picture = m_doc->size();
    // 64-bit values keep products such as w * dh and 3 * w from overflowing int.
    const qint64 w = picture.width(), h = picture.height();
    // With 100% checked, dw and dh stay at the picture size.
    qint64 dw = w, dh = h;
    if (N12->isChecked()) {
        // In fit to height, the display height is the view's height less 23 and the width keeps
        // the ratio: a 4000x1000 picture in a 523-pixel view gives 2000x500. A zero-height picture
        // gives width 0, which the clamp below raises to 1.
        dh = ScrollBox1->height() - 23;
        dw = h > 0 ? w * dh / h : 0;
    } else if (N2001->isChecked()) {
        dw = 2 * w;
        dh = 2 * h;
    } else if (N3001->isChecked()) {
        dw = 3 * w;
        dh = 3 * h;
    }
    // At least one pixel each way, so the scale never becomes 0; at most what a widget can hold.
    const qint64 limit = std::numeric_limits<int>::max() / 2;
    dw = std::clamp<qint64>(dw, 1, limit);
    dh = std::clamp<qint64>(dh, 1, limit);
    ScrollBox1->setPictureSize(picture);
    ScrollBox1->setDisplaySize(QSize(int(dw), int(dh)), true);
    ScrollBox1->viewport()->update();
    // Remembering the size here stops Timer3 from refitting for a size already handled.
    m_rememberedSize = size();
    // SCALE is derived after the display size has changed, and the pixel editor's redraw then uses
    // it.
    N15Click();
    if (Form11 && Form11->isVisible())
        Form11->Redraw1Click();
}

void TForm6::N15Click()
{
    const QSize picture = LOADED ? m_doc->size() : QSize();
    // A display width of 2000 for a 4000-pixel picture gives 0.5; with no picture, SCALE is 1.
    SCALE = picture.width() > 0 ? double(ScrollBox1->displaySize().width()) / picture.width() : 1.0;
    if (!LOADED) {
        for (QLabel *panel : StatusPanel)
            panel->clear();
        return;
    }
    StatusPanel[0]->setText(QStringLiteral("Размеры пано: %1x%2").arg(picture.width()).arg(picture.height()));
    StatusPanel[1]->setText(QStringLiteral("Масштаб: ") + QString::number(SCALE, 'g', 6));
    // The mouse position in display pixels is divided by SCALE and truncated: at 0.5, (300,120)
    // becomes (600,240). Outside the picture the panel is cleared.
    const int x = int(std::trunc(MOUSE_X / SCALE)), y = int(std::trunc(MOUSE_Y / SCALE));
    if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height())
        StatusPanel[2]->setText(QStringLiteral("Координаты курсора: (%1,%2)").arg(x).arg(y));
    else
        StatusPanel[2]->clear();
}

void TForm6::N5Click()
{
    if (!LOADED)
        return;
    if (ERASER_MODE != -1)
        endStroke();
    // Mirroring changes the document; the refresh shows it at the current scale.
    m_doc->mirror();
    N13Click();
}

void TForm6::N26Click()
{
    // The help file is looked for in the program folder and opened by the system's handler for its
    // type.
    QDesktopServices::openUrl(QUrl::fromLocalFile(CurPath + QStringLiteral("/Talvex.chm")));
}

void TForm6::N28Click()
{
    // Nothing happens while no about box exists.
    if (AboutBox)
        AboutBox->exec();
}

void TForm6::N21Click()
{
    // Rebuilt from RADIUS whenever either slider changes.
    m_brush = makeBrush(RADIUS);
}

void TForm6::TrackBar1Change(int value)
{
    RADIUS = value;
    Edit1->setText(QString::number(value));
    N21Click();
}

void TForm6::TrackBar2Change(int value)
{
    OPACITY = value;
    Edit2->setText(QString::number(value));
    N21Click();
}

void TForm6::Edit1Exit()
{
    bool ok = false;
    int v = Edit1->text().trimmed().toInt(&ok);
    // Text that is not a number gives 10, and the value is then clamped to the slider's range, so
    // 250 becomes 100. setValue updates RADIUS through TrackBar1Change only when the value differs
    // from the slider's.
    v = std::clamp(ok ? v : 10, TrackBar1->minimum(), TrackBar1->maximum());
    Edit1->setText(QString::number(v));
    TrackBar1->setValue(v);
}

void TForm6::Edit2Exit()
{
    bool ok = false;
    int v = Edit2->text().trimmed().toInt(&ok);
    // Works as Edit1Exit does for mixing, with 80 for text that is not a number.
    v = std::clamp(ok ? v : 80, TrackBar2->minimum(), TrackBar2->maximum());
    Edit2->setText(QString::number(v));
    TrackBar2->setValue(v);
}

void TForm6::Timer1Timer()
{
    // Every 100 ms the document's eraser is woken.
    m_doc->wakeEraser();
}

void TForm6::Timer2Timer()
{
    // The stroke shows as the eraser paints it.
    if (m_doc->eraserBusy())
        ScrollBox1->viewport()->update();
}

void TForm6::Timer3Timer()
{
    // Once a second, fit to height is redone when the window size differs from the last fitted
    // one.
    if (N12->isChecked() && size() != m_rememberedSize) {
        m_rememberedSize = size();
        N13Click();
    }
}

void TForm6::Timer4Timer()
{
    // Stopped on its first timeout, so the command-line file is opened once, after the event loop
    // has started.
    Timer4->stop();
    if (!CommandLineFile.isEmpty())
        N32Click(CommandLineFile);
}

void TForm6::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Only fit to height depends on the window size; fixed scales keep their display size.
    if (LOADED && N12->isChecked())
        N13Click();
}

} // namespace ostrevo_editor
