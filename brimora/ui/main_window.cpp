/*
 * Builds the main window: a menu bar, the tabs made by createImportTab, createFirstLastTab and
 * createTuneTab, a status bar, three preview workers and the dialogs that take this window as
 * their host. Pictures enter ListBox1 through addPictures; selecting one posts a request to SS,
 * whose result returns through showSource to redraw the preview, the crop outline and the status
 * panels. Mouse handlers on Image1 draw or move the rectangle kept in crop, which
 * Drawselection1Click mirrors into Edit1..Edit4. A 200 ms timer reposts previews that a busy
 * worker refused, as recorded in the *_MUST_REDRAW flags, and MANUAL holds off list handling
 * during bulk changes.
 */
#include "main_window.h"

#include "about_box.h"
#include "captions.h"
#include "platform.h"
#include "named_widgets.h"
#include "preview_image.h"
#include "plain_text.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace brimora {

// A global pointer to the window; the destructor clears it only while it still points at this
// window.
TForm2 *Form2 = nullptr;

namespace {

// File names are matched with their letter case here: cameras write ".JPG".
const char *const kPictureFilter =
    "All (*.jpg *.jpeg *.png *.bmp *.JPG *.JPEG *.PNG *.BMP);;JPEG Image File (*.jpg *.jpeg *.JPG *.JPEG);;"
    "Portable Network Graphics (*.png *.PNG);;Bitmaps (*.bmp *.BMP)";

} // namespace

TForm2::TForm2(PictureLoader loader, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form2"));
    createMenus();
    PageControl1 = new QTabWidget(this);
    PageControl1->addTab(createImportTab(), QString());
    PageControl1->addTab(createFirstLastTab(), QString());
    PageControl1->addTab(createTuneTab(), QString());
    setCentralWidget(PageControl1);
    createStatusBar();
    createWorkers(std::move(loader));
    // The dialogs take *this as their host, so this window answers their exportPlan, language and
    // ffmpeg path calls.
    Form9 = new TForm9(*this, this);
    Form3 = new TForm3(*this, this);
    Form8 = new TForm8(*this, this);
    CurPath = programFolder();
    INIPath = settingsFilePath(QStringLiteral("Brimora.ini"));
    // The export folder defaults to "result" under the program folder; New1Click sets the same
    // default again.
    Form8->Edit2->setText(CurPath + QStringLiteral("/result"));

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    Timer1->start();

    Timer2 = new QTimer(this);
    // Repeats every 200 ms to drive Timer2Timer, which reposts previews a busy worker refused and
    // redraws after resizes.
    Timer2->setInterval(200);
    connect(Timer2, &QTimer::timeout, this, &TForm2::Timer2Timer);
    Timer2->start();
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm2::PageControl1Change);

    applyCaptions(this, kMainWindowCaptions, languageOf(LANG));
    // Until a language is applied the angle column keeps its designer caption.
    m_turn.grid().setHeaderData(4, Qt::Horizontal, QStringLiteral("Alpha"));
    Showstatus1Click();
    setWindowTitle(QStringLiteral("Brimora"));
    resize(1280, 800);
}

TForm2::~TForm2()
{
    stopWorkers();
    // Settings never read (a close within the first second) are not written over.
    if (m_settingsRead)
        SaveINI1Click();
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::createMenus()
{
    // Makes a QAction owned by the window and adds it to menu when one is given; Export1 is made
    // with no menu and goes straight onto the menu bar.
    auto action = [this](QMenu *menu, const char *name) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        if (menu)
            menu->addAction(a);
        return a;
    };
    auto menu = [this](const char *name) {
        auto *m = new QMenu(this);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    File1 = menu("File1");
    New1 = action(File1, "New1");
    Open1 = action(File1, "Open1");
    Reopen1 = menu("Reopen1");
    File1->addMenu(Reopen1);
    // Recent-file entries start hidden and get the names Last1, Last2 and so on after being
    // created without a name.
    for (size_t k = 0; k < Last.size(); ++k) {
        Last[k] = action(Reopen1, "");
        Last[k]->setObjectName(QStringLiteral("Last%1").arg(k + 1));
        Last[k]->setVisible(false);
    }
    Save1 = action(File1, "Save1");
    Saveas1 = action(File1, "Saveas1");
    File1->addSeparator();
    Exit1 = action(File1, "Exit1");
    Export1 = action(nullptr, "Export1");
    Options1 = menu("Options1");
    Backgroundcolor1 = action(Options1, "Backgroundcolor1");
    Language1 = menu("Language1");
    English1 = action(Language1, "English1");
    N6 = action(Language1, "N6");
    // The group makes English1 and N6 exclusive, with English1 checked at the start.
    auto *languages = new QActionGroup(this);
    for (QAction *a : {English1, N6}) {
        a->setCheckable(true);
        languages->addAction(a);
    }
    English1->setChecked(true);
    Help1 = menu("Help1");
    Context1 = action(Help1, "Context1");
    About1 = action(Help1, "About1");

    menuBar()->addMenu(File1);
    menuBar()->addAction(Export1);
    menuBar()->addMenu(Options1);
    menuBar()->addMenu(Language1);
    menuBar()->addMenu(Help1);

    for (size_t k = 0; k < Last.size(); ++k)
        connect(Last[k], &QAction::triggered, this, [this, k] { LastClick(int(k) + 1); });
    connect(Open1, &QAction::triggered, this, &TForm2::Open1Click);
    connect(Save1, &QAction::triggered, this, &TForm2::Save1Click);
    connect(Saveas1, &QAction::triggered, this, &TForm2::Saveas1Click);
    connect(English1, &QAction::triggered, this, &TForm2::English1Click);
    connect(N6, &QAction::triggered, this, &TForm2::N6Click);
    connect(New1, &QAction::triggered, this, &TForm2::New1Click);
    // Exit goes through close(), so closeEvent stops the workers first.
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    connect(Export1, &QAction::triggered, this, &TForm2::Export1Click);
    connect(Backgroundcolor1, &QAction::triggered, this, &TForm2::Backgroundcolor1Click);
    connect(Context1, &QAction::triggered, this, &TForm2::Context1Click);
    connect(About1, &QAction::triggered, this, &TForm2::About1Click);
}

QWidget *TForm2::createImportTab()
{
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));

    Button8 = namedButton(TabSheet1, "Button8");
    connect(Button8, &QPushButton::clicked, this, &TForm2::Button8Click);
    Button9 = namedButton(TabSheet1, "Button9");
    Button10 = namedButton(TabSheet1, "Button10");
    connect(Button9, &QPushButton::clicked, this, &TForm2::Button9Click);
    // Button10 runs the same reset as File, New.
    connect(Button10, &QPushButton::clicked, this, &TForm2::New1Click);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button8);
    buttons->addWidget(Button9);
    buttons->addWidget(Button10);

    ListBox1 = new QListWidget(TabSheet1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setTextElideMode(Qt::ElideLeft); // the file name matters more than its folder
    ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
    Delete1 = new QAction(ListBox1);
    Delete1->setObjectName(QStringLiteral("Delete1"));
    Delete1->setShortcut(QKeySequence::Delete);
    // With a widget context, Delete acts only while the list has focus, not while typing in the
    // crop edits.
    Delete1->setShortcutContext(Qt::WidgetShortcut);
    ListBox1->addAction(Delete1);
    connect(Delete1, &QAction::triggered, this, &TForm2::Delete1Click);
    // Row changes made while MANUAL is set do not reach ListBox1Click; addPictures calls it
    // directly afterwards, and Delete1Click does not.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] {
        if (!MANUAL)
            ListBox1Click();
    });

    GroupBox2 = new QGroupBox(TabSheet1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    ComboBox1 = new QComboBox(GroupBox2);
    ComboBox1->addItems({QStringLiteral("0°"), QStringLiteral("90°"), QStringLiteral("180°"), QStringLiteral("270°")});
    // activated fires only on a user's choice, so the setCurrentIndex(0) in New1Click does not run
    // ComboBox1Change.
    connect(ComboBox1, &QComboBox::activated, this, &TForm2::ComboBox1Change);
    Label2 = namedLabel(GroupBox2, "Label2");
    Label1 = namedLabel(GroupBox2, "Label1");
    Label3 = namedLabel(GroupBox2, "Label3");
    Label4 = namedLabel(GroupBox2, "Label4");
    Edit1 = new QLineEdit(GroupBox2);
    Edit2 = new QLineEdit(GroupBox2);
    Edit3 = new QLineEdit(GroupBox2);
    Edit4 = new QLineEdit(GroupBox2);
    Button1 = namedButton(GroupBox2, "Button1");
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    auto *crop = new QGridLayout(GroupBox2);
    crop->addWidget(ComboBox1, 0, 0, 1, 4);
    crop->addWidget(Label2, 1, 0);
    crop->addWidget(Edit1, 1, 1);
    crop->addWidget(Label1, 1, 2);
    crop->addWidget(Edit2, 1, 3);
    crop->addWidget(Label3, 2, 0);
    crop->addWidget(Edit3, 2, 1);
    crop->addWidget(Label4, 2, 2);
    crop->addWidget(Edit4, 2, 3);
    crop->addWidget(Button1, 3, 0, 1, 4);

    auto *left = new QVBoxLayout;
    left->addLayout(buttons);
    left->addWidget(ListBox1, 1);
    left->addWidget(GroupBox2);

    Image1 = new PreviewImage(TabSheet1);
    Image1->setObjectName(QStringLiteral("Image1"));
    // A press, move or release runs the crop handlers, leaving the picture ends any drag, and a
    // resize redraws the outline at the new scale.
    Image1->onPress = [this](Qt::MouseButton b, QPoint p) { Image1MouseDown(b, p); };
    Image1->onMove = [this](Qt::MouseButtons b, QPoint p) { Image1MouseMove(b, p); };
    Image1->onRelease = [this](Qt::MouseButton b, QPoint p) { Image1MouseUp(b, p); };
    Image1->onLeave = [this] { endDrags(); };
    Image1->onResize = [this] { Drawselection1Click(); };

    auto *layout = new QHBoxLayout(TabSheet1);
    auto *leftPanel = new QWidget(TabSheet1);
    leftPanel->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    leftPanel->setFixedWidth(340);
    layout->addWidget(leftPanel);
    layout->addWidget(Image1, 1);
    return TabSheet1;
}

void TForm2::createStatusBar()
{
    // Panels 0..4 get fixed widths; any further panel, such as 5, which shows the current path,
    // stretches and can be selected for copying.
    const int widths[] = {150, 150, 120, 150, 110};
    for (size_t i = 0; i < StatusPanel.size(); ++i) {
        StatusPanel[i] = plainLabel(this);
        StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (i < std::size(widths)) {
            StatusPanel[i]->setFixedWidth(widths[i]);
            statusBar()->addWidget(StatusPanel[i]);
        } else {
            StatusPanel[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
            statusBar()->addWidget(StatusPanel[i], 1);
        }
    }
}

void TForm2::createWorkers(PictureLoader loader)
{
    SS = new ShowSource(loader, this);
    SFL = new ShowFirstLast(loader, this);
    TP = new TunePicture(loader, this);
    SS->onShow = [this](const SourceResult &r) { showSource(r); };
    SFL->onShow = [this](const FirstLastResult &r) { showFirstLast(r); };
    TP->onShow = [this](const TuneResult &r) { showTuned(r); };
}

void TForm2::stopWorkers()
{
    // Each worker that exists is stopped; closeEvent and the destructor both call this.
    for (PreviewWorker *w : {static_cast<PreviewWorker *>(SS), static_cast<PreviewWorker *>(SFL),
                             static_cast<PreviewWorker *>(TP)})
        if (w)
            w->stop();
}

// ---- picture list, rotation and crop ----

QString TForm2::picturePath(int index) const
{
    // An index out of range, including -1 for no current row, gives an empty path, which callers
    // treat as nothing to show.
    if (index < 0 || index >= ListBox1->count())
        return {};
    return ListBox1->item(index)->text();
}

void TForm2::New1Click()
{
    // MANUAL holds off list handling while everything resets; with LOADED false, status and
    // outline drawing clear instead of drawing.
    MANUAL = true;
    LOADED = false;
    ListBox1->clear();
    ComboBox1->setCurrentIndex(0);
    ANGLE = 0;
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4})
        e->clear();
    setFirstLastSpins(TurnRange{});
    m_turn.keys().ClearKeyframes();
    m_turn.setTurn({}, 0, -1);
    ComboBox2->clear();
    TrackBar1->setMaximum(0);
    TUNE_VAL = 0;
    MANUAL = false;
    Form8->Edit1->setText(QStringLiteral("100"));
    Form8->Edit2->setText(CurPath + QStringLiteral("/result"));
    Form8->ComboBox1->setCurrentIndex(ExportJpeg);
    Form8->Image1->clear();
    // The next "Save" asks for a name rather than writing over the project closed here.
    SaveDialogFileName.clear();
    setWindowTitle(QStringLiteral("Brimora"));
    // A preview still being drawn belongs to the project closed here.
    for (PreviewWorker *worker : {static_cast<PreviewWorker *>(SS), static_cast<PreviewWorker *>(SFL),
                                  static_cast<PreviewWorker *>(TP)})
        worker->withdraw();
    for (PreviewImage *image : {Image1, Image2, Image3, Image4, Image5})
        image->setPicture(QImage());
    m_tunedFrameSize = QSize();
    Image1->setOutline(std::nullopt);
    // Cleared so that load failures of a new project are reported again.
    m_reported.clear();
    Showstatus1Click();
}

void TForm2::Button9Click()
{
    // A cancelled dialog gives an empty list, which addPictures ignores.
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QString(), QString(), QString::fromLatin1(kPictureFilter));
    addPictures(files);
}

void TForm2::addPictures(const QStringList &files)
{
    if (files.isEmpty())
        return;
    MANUAL = true;
    ListBox1->addItems(files);
    TurnRange r;
    // The first/last range is reset to cover the whole list, old and new pictures together.
    r.setAll(ListBox1->count());
    setFirstLastSpins(r);
    // The last added picture becomes current while MANUAL is set; ListBox1Click is then called
    // directly once LOADED is true.
    ListBox1->setCurrentRow(ListBox1->count() - 1);
    MANUAL = false;
    LOADED = true;
    restoreTuningTab();
    ListBox1Click();
}

void TForm2::Delete1Click()
{
    const QList<QListWidgetItem *> selected = ListBox1->selectedItems();
    if (selected.isEmpty())
        return;
    MANUAL = true;
    // Deleting a QListWidgetItem also removes it from the list, so the count below is already the
    // new length.
    qDeleteAll(selected);
    TurnRange r = range();
    r.limitTo(ListBox1->count());
    setFirstLastSpins(r);
    MANUAL = false;
    // The grid's frames name pictures of the list: made again, a key frame can only be made
    // for the picture its preview shows.
    if (LOADED)
        restoreTuningTab();
}

void TForm2::ListBox1Click()
{
    // Cleared first, so the timer retries only when this call reached SS and the worker refused
    // it.
    SS_MUST_REDRAW = false;
    if (!LOADED)
        return;
    const QString path = picturePath(ListBox1->currentRow());
    if (path.isEmpty())
        return;
    StatusPanel[5]->setText(path);
    // A busy worker refuses the request: the timer posts the entry selected by then.
    SS_MUST_REDRAW = !SS->post({path, ANGLE});
}

void TForm2::ComboBox1Change()
{
    // Index 0..3 maps to 0, 90, 180 and 270 degrees; Button1Click clears the crop edits and
    // outline before the picture is requested again at the new angle.
    ANGLE = ComboBox1->currentIndex() * 90;
    Button1Click();
    ListBox1Click();
}

void TForm2::showSource(const SourceResult &result)
{
    Image1->setPicture(result.picture);
    Drawselection1Click();
    Showstatus1Click();
    reportFailures(result.failures);
}

void TForm2::Image1MouseDown(Qt::MouseButton button, QPoint p)
{
    if (button != Qt::LeftButton || !LOADED)
        return;
    const PreviewFit fit = Image1->fit();
    // A press inside the drawn outline moves the frame instead, keeping SEL as the pointer's
    // offset from the frame's corner: a frame at (40,30) pressed at (55,42) gives SEL (15,12).
    if (const auto frame = Image1->outline(); frame && frame->normalized().contains(p)) {
        m_movingFrame = true;
        SEL = p - frame->normalized().topLeft();
        SEL_BEGIN = true;
        return;
    }
    // Otherwise a press maps to a picture point and starts a rectangle of zero size there; when
    // toPicture gives no point, nothing starts.
    const auto at = fit.toPicture(p);
    if (!at)
        return;
    m_movingFrame = false;
    crop = {at->x(), at->y(), at->x(), at->y()};
    // An empty but present outline marks a selection as under way, which Drawselection1Click needs
    // before it draws anything.
    Image1->setOutline(QRect());
    SEL_BEGIN = true;
    Drawselection1Click();
}

void TForm2::Image1MouseMove(Qt::MouseButtons buttons, QPoint p)
{
    if (!(buttons & Qt::LeftButton) || !SEL_BEGIN)
        return;
    const PreviewFit fit = Image1->fit();
    if (m_movingFrame) {
        // The frame follows the mouse inside the shown picture; the whole stored rectangle
        // moves with it.
        const QRect frame = crop.frame(fit.scale()).normalized();
        const QSize shown(int(fit.picture.width() * fit.scale()), int(fit.picture.height() * fit.scale()));
        QPoint topLeft = p - SEL;
        // Keeps the frame inside the shown picture: with 400 shown and a frame 100 wide, x stays
        // in 0..300, and max(0, …) keeps the bound valid when the frame is wider than the picture.
        topLeft.setX(std::clamp(topLeft.x(), 0, std::max(0, shown.width() - frame.width())));
        topLeft.setY(std::clamp(topLeft.y(), 0, std::max(0, shown.height() - frame.height())));
        crop.moveFrameTo(topLeft, fit.scale());
        Drawselection1Click();
        // Held at the edge of the picture, the frame stays behind the pointer: the pointer has
        // left the frame, which ends the drag.
        if (!QRect(topLeft, frame.size()).contains(p))
            endDrags();
        return;
    }
    const auto at = fit.toPicture(p);
    if (!at)
        return;
    // The pointer's position in picture pixels goes to the status bar.
    StatusPanel[4]->setText(QStringLiteral("(%1,%2)").arg(at->x()).arg(at->y()));
    crop.x2 = at->x();
    crop.y2 = at->y();
    Drawselection1Click();
}

void TForm2::Image1MouseUp(Qt::MouseButton button, QPoint p)
{
    if (button != Qt::LeftButton || !SEL_BEGIN)
        return;
    if (!m_movingFrame) {
        // A release outside the picture keeps the last corner the moves set.
        if (const auto at = Image1->fit().toPicture(p)) {
            crop.x2 = at->x();
            crop.y2 = at->y();
        }
    }
    endDrags();
}

void TForm2::endDrags()
{
    if (!SEL_BEGIN)
        return;
    SEL_BEGIN = false;
    if (PageControl1->currentWidget() == TabSheet3) {
        // A tuning drag ended without its release: its offsets are not kept.
        m_turn.RestoreKeyframes();
        return;
    }
    // During a drag x2,y2 follow the pointer and may lie left of or above x1,y1; the rectangle is
    // put in order only once the drag ends.
    crop.normalize();
    m_movingFrame = false;
    Drawselection1Click();
}

void TForm2::Drawselection1Click()
{
    if (!LOADED) {
        Image1->setOutline(std::nullopt);
        return;
    }
    // Without an outline, as after Button1Click, or without a picture, nothing is drawn and the
    // edits keep their text.
    if (!Image1->outline() || Image1->picture().isNull())
        return;
    Image1->setOutline(crop.frame(Image1->fit().scale()));
    // The edits show a normalized copy, while crop itself stays as dragged until the drag ends.
    CropRect shown = crop;
    shown.normalize();
    const auto fields = shown.fields();
    QLineEdit *edits[] = {Edit1, Edit2, Edit3, Edit4};
    for (size_t i = 0; i < fields.size(); ++i)
        edits[i]->setText(fields[i]);
    Showstatus1Click();
}

void TForm2::Button1Click()
{
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4})
        e->clear();
    Image1->setOutline(std::nullopt);
    Showstatus1Click();
}

CropFields TForm2::cropFields() const
{
    return {Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text()};
}

void TForm2::Showstatus1Click()
{
    if (!LOADED) {
        for (QLabel *panel : StatusPanel)
            panel->clear();
        return;
    }
    const Texts &t = texts(LANG);
    const QSize source = Image1->picture().size();
    const QString sourceSize = QStringLiteral("%1x%2").arg(source.width()).arg(source.height());
    StatusPanel[0]->setText(QString::fromUtf8(t.source) + sourceSize + QLatin1Char(')'));
    StatusPanel[1]->setText(QString::fromUtf8(t.area)
                            + (Edit3->text().isEmpty() ? sourceSize : Edit3->text() + QLatin1Char('x') + Edit4->text())
                            + QLatin1Char(')'));
    StatusPanel[2]->setText(QString::fromUtf8(t.allImages) + QString::number(ListBox1->count()));
    StatusPanel[3]->setText(QString::fromUtf8(t.selectedImages) + QString::number(range().frames()));
}

void TForm2::Timer2Timer()
{
    // ListBox1Click clears SS_MUST_REDRAW and sets it again only when the worker refuses once
    // more.
    if (SS_MUST_REDRAW)
        ListBox1Click();
    if (TP_MUST_REDRAW)
        Drawtunedimage1Click();
    if (FL_MUST_REDRAW)
        Drawfirstandlast1Click();
}

void TForm2::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A stream of resize events becomes at most one redraw of each preview per 200 ms tick.
    TP_MUST_REDRAW = true;
    FL_MUST_REDRAW = true;
}

void TForm2::closeEvent(QCloseEvent *event)
{
    // Nothing may arrive from a worker once the window is going.
    stopWorkers();
    QMainWindow::closeEvent(event);
}

void TForm2::reportFailures(const std::vector<LoadFailure> &failures)
{
    for (const LoadFailure &f : failures) {
        // Each failing path is shown once until New1Click clears m_reported.
        if (m_reported.contains(f.path))
            continue;
        m_reported.insert(f.path);
        PlainMessageBox::warning(this, QStringLiteral("Brimora"), f.message);
    }
}

bool TForm2::cropFits(QSize crop, bool always)
{
    if (cropFitsMemory(crop)) {
        m_refusedCrop = QSize();
        return true;
    }
    // A refused size is not warned about again on the next call unless always is set, and a size
    // that fits clears the memory: if 9000x9000 is refused twice in a row with always false, one
    // warning shows.
    if (always || crop != m_refusedCrop) {
        m_refusedCrop = crop;
        PlainMessageBox::warning(this, QStringLiteral("Brimora"), refusedSizeText(LANG, RefusedSize::CropOverMemory, crop));
    }
    return false;
}

// ---- menus ----

void TForm2::Export1Click()
{
    if (!LOADED || ListBox1->count() == 0) {
        PlainMessageBox::information(this, QStringLiteral("Brimora"), QString::fromUtf8(texts(LANG).noImages));
        return;
    }
    bool wholeFrame = false;
    // always is true, so each export attempt over the limit warns; wholeFrame is not used here.
    if (!cropFits(tuneCrop(cropFields(), Image1->picture().size(), wholeFrame).size(), true))
        return;
    const QRect area = firstLastCrop(cropFields(), Image1->picture().size());
    // A negative width or height from firstLastCrop reaches the export dialog as 0.
    Form8->AREA_WIDTH = std::max(area.width(), 0);
    Form8->AREA_HEIGHT = std::max(area.height(), 0);
    Form8->exec();
}

ExportPlan TForm2::exportPlan(int n) const
{
    ExportPlan plan;
    const TurnRange r = range();
    QStringList pictures;
    // Every picture in the list goes into the plan; exportJobs gets r.first as its starting point.
    for (int i = 0; i < ListBox1->count(); ++i)
        pictures << ListBox1->item(i)->text();
    plan.jobs = exportJobs(n, pictures, r.first, m_turn.grid());
    plan.rotation = ANGLE;
    plan.crop = tuneCrop(cropFields(), Image1->picture().size(), plan.wholeFrame);
    plan.background = BACKGROUND_COLOR;
    return plan;
}

void TForm2::Button8Click()
{
    Form3->exec();
}

void TForm2::Backgroundcolor1Click()
{
    // BACKGROUND_COLOR keeps red in the low byte, green in the next and blue in the third, so
    // 0x0000FF is pure red; the top byte is ignored when read and written as zero.
    const QColor initial(int(BACKGROUND_COLOR & 0xFF), int((BACKGROUND_COLOR >> 8) & 0xFF),
                         int((BACKGROUND_COLOR >> 16) & 0xFF));
    const QColor chosen = QColorDialog::getColor(initial, this);
    if (!chosen.isValid())
        return;
    BACKGROUND_COLOR = quint32(chosen.red()) | (quint32(chosen.green()) << 8) | (quint32(chosen.blue()) << 16);
    // Only a loaded project needs its tuned preview redrawn on the next tick.
    TP_MUST_REDRAW = LOADED;
}

void TForm2::Context1Click()
{
    QDesktopServices::openUrl(QUrl(siteUrl() + QStringLiteral("/products/narvelle/help/brimora/")));
}

void TForm2::About1Click()
{
    // With no AboutBox, the menu entry does nothing.
    if (AboutBox)
        AboutBox->exec();
}

} // namespace brimora
