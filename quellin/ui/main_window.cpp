/*
 * The main window: it builds the menus, a scrollable left column of settings controls and a
 * scrollable grid of cells, shows the model's grid settings and the selected cell in those
 * controls, and writes the user's edits back into the model. Line edits with an exit method are
 * tracked: typing puts them in a pending list, and leaving them runs their exit method.
 * commitPendingEdits runs whatever is still pending before the grid leaves a cell and before
 * opening, saving, cropping, previewing or exporting. Picture and crop changes mark cells for
 * rendering and resume the ReScaleImages worker, whose signals repaint cells and gather load
 * failures into one warning. The constructor creates the child windows and starts with New1Click;
 * startUp must follow to read the settings, set the language and load the borders, and closing
 * writes the settings back only if they were read.
 */
#include "main_window.h"
#include "window_teardown.h"

#include "about_box.h"
#include "border_chooser.h"
#include "caption_tables.h"
#include "captions.h"
#include "crop_window.h"
#include "export_dialog.h"
#include "field_rules.h"
#include "grid_view.h"
#include "preview_window.h"
#include "platform.h"
#include "project_file.h"
#include "rescale_images.h"
#include "sound_player.h"
#include "style_editor.h"
#include "toolkit_language.h"
#include "plain_text.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

namespace quellin {

namespace {

const char *const kTitle = "Zirn Quellin";
// These are ";;"-separated filter lists that askFile splits into separate name filters; the open
// and save project filters differ only in the first entry's caption.
const char *const kProjectFilter = "Project files (*.qen.prj);;All files (*)";
const char *const kSaveFilter = "Zirn Quellin project files (*.qen.prj);;All files (*)";
const char *const kPictureFilter =
    "All pictures (*.jpg *.jpeg *.png *.bmp);;JPEG pictures (*.jpg *.jpeg);;PNG pictures (*.png);;"
    "Bitmaps (*.bmp);;All files (*)";
const char *const kSoundFilter = "Sound files (*.mp3 *.ogg *.wav);;MP3 files (*.mp3);;OGG files (*.ogg);;"
                                 "WAV files (*.wav);;All files (*)";
// Appended to siteUrl() by Context1Click to form the help address.
const char *const kHelpPath = "/products/narvelle/help/quellin/";
// Five blanks after the sound's path in its status panel.
const char *const kSoundGap = "     ";

// Echoes a number into a field, often a clamped value, so the field shows what the model now
// holds; QLineEdit::setText does not emit textEdited, so this never marks the field as pending.
void setText(QLineEdit *edit, int value)
{
    edit->setText(QString::number(value));
}

} // namespace

// Default places: the settings file named Quellin.ini where settingsFilePath puts it, and the
// folder bordersFolder() returns.
MainWindowPlaces MainWindowPlaces::beside()
{
    return {settingsFilePath(QStringLiteral("Quellin.ini")), quellin::bordersFolder()};
}

TForm1::TForm1(const MainWindowPlaces &places, QWidget *parent) : QMainWindow(parent), m_places(places)
{
    // Filled by startUp, once the settings have chosen the language of its messages.
    m_borders = std::make_unique<std::array<Border, kBorderCount>>();
    m_sound = new SoundPlayer(this);
    // The sound panel shows this notice in the current language in place of the sound's path; the
    // next showCell or sound choice writes the path over it.
    connect(m_sound, &SoundPlayer::silent, this, [this] {
        m_panels[1]->setText(inLanguage(language(), "No sound output device: sounds are not played.",
                                        "Нет устройства вывода звука: звуки не воспроизводятся."));
    });

    buildMenus();
    buildStatusBar();
    // The grid keeps a reference to m_model, so the model must outlive it.
    DrawGrid1 = new GridView(m_model, this);
    DrawGrid1->setObjectName(QStringLiteral("DrawGrid1"));
    // What is typed for the cell that is left goes into that cell.
    connect(DrawGrid1, &GridView::selecting, this, &TForm1::commitPendingEdits);
    connect(DrawGrid1, &GridView::clicked, this, &TForm1::DrawGrid1Click);
    connect(DrawGrid1, &GridView::doubleClicked, this, [this] { Openpicture1Click(); });
    // buildPopupMenu hands its menu to DrawGrid1, so it has to run after the grid exists.
    buildPopupMenu();
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidget(DrawGrid1);
    // Top-left alignment keeps a grid smaller than the scroll area in its corner rather than
    // centred.
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);
    // The controls column goes on the left at its fixed width; stretch factor 1 gives all
    // remaining width to the grid's scroll area.
    layout->addWidget(buildControls());
    layout->addWidget(ScrollBox1, 1);
    setCentralWidget(central);

    // Form2 receives the borders array while it is still unfilled; startUp loads the borders into
    // that same array later.
    Form2 = new TForm2(m_model, m_borders.get(), this);
    Form4 = new TForm4(m_model.data.styles, this);
    Form5 = new TForm5(m_model, this);
    // The chosen crop goes both into the read-only crop fields and into the model's settings;
    // Open1Click later reads the crop back from those fields.
    connect(Form5, &TForm5::cropChosen, this, [this](const QRect &crop) {
        setText(Edit11, crop.left());
        setText(Edit12, crop.top());
        setText(Edit13, crop.width());
        setText(Edit14, crop.height());
        GridSettings &s = m_model.data.settings;
        s.cropLeft = crop.left();
        s.cropTop = crop.top();
        s.cropWidth = crop.width();
        s.cropHeight = crop.height();
    });
    // Closing the crop window re-renders every shown cell, so the new crop takes effect.
    connect(Form5, &TForm5::closed, this, &TForm1::Redrawtable1Click);

    Form6 = new TForm6(this);
    // Export runs modally, only after Exportresult1Click's checks pass.
    connect(this, &TForm1::exportRequested, Form6, [this] { Form6->exec(); });

    RE = new ReScaleImages(m_model, this);
    // connectWorker uses RE, so it has to follow its creation.
    connectWorker();
    Form3 = new TForm3(this);
    connect(this, &TForm1::previewRequested, Form3, &TForm3::showPreview);
    connect(this, &TForm1::layoutChanged, Form3, &TForm3::Refresh1Click);
    // New1Click uses the controls, the grid and the worker, so it runs last; the window opens
    // showing the project m_model.New() produces.
    New1Click();
    setMinimumSize(400, 400);
    resize(1280, 900);
}

TForm1::~TForm1()
{
    // The hint box stops sending its events here first, so a focus-out while the window is being
    // destroyed no longer reaches eventFilter and Memo2Exit.
    Memo2->removeEventFilter(this);
    detachChildSignals(this);
    // The export stops before anything it reports to goes.
    delete Form6;
    Form6 = nullptr;
    delete Form3;
    Form3 = nullptr;
    // The worker goes first: it renders into nothing once the model is gone.
    delete RE;
    RE = nullptr;
}

void TForm1::connectWorker()
{
    // The worker reports a flat cell index laid out row by row, kGridSide cells to a row: index
    // 2*kGridSide+3 maps to column 3, row 2, and only that cell's rectangle is repainted.
    connect(RE, &ReScaleImages::faceChanged, this, [this](int index) {
        DrawGrid1->update(DrawGrid1->cellRect(index % kGridSide, index / kGridSide));
    });
    connect(RE, &ReScaleImages::loadFailed, this, [this](int, const QString &path, const QString &message) {
        // Messages equal to kWrongFileType get the file's path appended so the user can tell which
        // file it was; the other messages are kept as they are, and the cell index is ignored.
        m_failures.append(message == QLatin1String(kWrongFileType) ? message + QLatin1Char(' ') + path : message);
    });
    connect(RE, &ReScaleImages::Show, this, [this] {
        DrawGrid1->update();
        if (m_failures.isEmpty())
            return;
        // Every picture of a moved project may fail: the first ones in the text, all in the details.
        const MessageList text = messageList(m_failures);
        // The list is emptied before the modal box runs its own event loop, so failures reported
        // while the box is open are collected for the next report instead of being lost or shown
        // twice.
        m_failures.clear();
        PlainMessageBox::exec(this, QMessageBox::Warning, QString::fromLatin1(kTitle), text.text, QMessageBox::Ok,
                              QMessageBox::NoButton, text.details);
    });
}

// ---- construction ------------------------------------------------------------------------

QAction *TForm1::action(const char *name, const QString &text, void (TForm1::*trigger)())
{
    // Actions are owned by the window. A null trigger leaves the connection to the caller; it is
    // used for the slots that take an optional file name (Open1Click, Save1Click,
    // Openpicture1Click, Opensound1Click), which do not fit the pointer type void (TForm1::*)(),
    // so callers connect them through lambdas that rely on the default argument.
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    if (trigger)
        connect(a, &QAction::triggered, this, [this, trigger] { (this->*trigger)(); });
    return a;
}

void TForm1::buildMenus()
{
    auto menu = [this](const char *name, const QString &title) {
        QMenu *m = menuBar()->addMenu(title);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    QMenu *file = menu("File1", QStringLiteral("File"));
    QAction *n = action("New1", QStringLiteral("New"), &TForm1::New1Click);
    n->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    QAction *o = action("Open1", QStringLiteral("Open"), nullptr);
    o->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    connect(o, &QAction::triggered, this, [this] { Open1Click(); });
    file->addAction(n);
    file->addAction(o);
    Reopen1 = file->addMenu(QStringLiteral("Reopen"));
    Reopen1->setObjectName(QStringLiteral("Reopen1"));
    // Ten hidden Reopen entries are created up front; Showlast1Click fills and shows them. Each
    // entry keeps its path in data(), and the lambda reads it at trigger time, so the entry always
    // opens the path it currently shows.
    for (int k = 0; k < 10; ++k) {
        Last[k] = Reopen1->addAction(QString());
        Last[k]->setObjectName(QStringLiteral("Last%1").arg(k + 1));
        Last[k]->setVisible(false);
        connect(Last[k], &QAction::triggered, this, [this, k] { Open1Click(Last[k]->data().toString()); });
    }
    QAction *s = action("Save1", QStringLiteral("Save"), nullptr);
    s->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    connect(s, &QAction::triggered, this, [this] { Save1Click(); });
    file->addAction(s);
    file->addAction(action("Saveas1", QStringLiteral("Save as"), &TForm1::Saveas1Click));
    QAction *e = action("Exportresult1", QStringLiteral("Export result"), &TForm1::Exportresult1Click);
    e->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    file->addAction(e);
    file->addSeparator();
    file->addAction(action("exit1", QStringLiteral("Exit"), &TForm1::exit1Click));

    QMenu *view = menu("View1", QStringLiteral("View"));
    QAction *b = action("Borders1", QStringLiteral("Borders"), &TForm1::Borders1Click);
    b->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    QAction *y = action("Styles1", QStringLiteral("Styles"), &TForm1::Button4Click);
    y->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
    QAction *p = action("Result1", QStringLiteral("Preview"), &TForm1::Button7Click);
    p->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    view->addActions({b, y, p});

    QMenu *language = menu("Language1", QStringLiteral("Language"));
    // A QActionGroup is exclusive by default, so checking one language unchecks the other.
    auto *group = new QActionGroup(this);
    English1 = action("English1", QStringLiteral("English"), &TForm1::English1Click);
    N9 = action("N9", QStringLiteral("Русский"), &TForm1::N9Click);
    for (QAction *a : {English1, N9}) {
        a->setCheckable(true);
        group->addAction(a);
        language->addAction(a);
    }
    // English is only the starting mark; setLanguage checks whichever language the settings
    // choose.
    English1->setChecked(true);

    QMenu *help = menu("Help1", QStringLiteral("Help"));
    help->addAction(action("Context1", QStringLiteral("Context"), &TForm1::Context1Click));
    help->addAction(action("About1", QStringLiteral("About"), &TForm1::About1Click));
}

void TForm1::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *picture = action("Openpicture1", QStringLiteral("Open picture"), nullptr);
    connect(picture, &QAction::triggered, this, [this] { Openpicture1Click(); });
    QAction *sound = action("Opensound1", QStringLiteral("Open sound"), nullptr);
    connect(sound, &QAction::triggered, this, [this] { Opensound1Click(); });
    PopupMenu1->addAction(picture);
    PopupMenu1->addAction(action("Setascenter1", QStringLiteral("Set as center"), &TForm1::Setascenter1Click));
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(sound);
    // Shares Button1Click with the Play button, so both play the selected cell's sound in the same
    // way.
    PopupMenu1->addAction(action("Playsound1", QStringLiteral("Play sound"), &TForm1::Button1Click));
    PopupMenu1->addAction(action("Setthissoundforallcells1", QStringLiteral("Set this sound for all cells"),
                                 &TForm1::Setthissoundforallcells1Click));
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(action("Redrawtable1", QStringLiteral("Refresh table"), &TForm1::Redrawtable1Click));
    DrawGrid1->setPopupMenu(PopupMenu1);
}

void TForm1::buildStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(true);
    // m_panels[0] shows the selected cell's picture and m_panels[1] its sound; FormResize sets the
    // panel widths.
    for (QLabel *&panel : m_panels) {
        panel = plainLabel(this);
        panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        statusBar()->addWidget(panel);
    }
}

QLabel *TForm1::label(const char *name, const QString &text)
{
    auto *l = new QLabel(text, this);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Fields created with an exit method are recorded in m_fields and tracked. A user keystroke
// (textEdited) adds the field to m_dirty, and editingFinished removes it and runs the exit method.
// Fields created without an exit method, such as the crop fields, are never pending or committed.
QLineEdit *TForm1::field(const char *name, void (TForm1::*exit)())
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setMaximumWidth(70);
    if (exit) {
        m_fields.emplace_back(edit, exit);
        connect(edit, &QLineEdit::textEdited, this, [this, edit] {
            // Each field is listed only once, so commitPendingEdits runs its exit method only once
            // however much was typed.
            if (std::find(m_dirty.begin(), m_dirty.end(), edit) == m_dirty.end())
                m_dirty.push_back(edit);
        });
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, exit] {
            // Removed before the exit method runs, so a later commitPendingEdits does not commit
            // the same text a second time.
            std::erase(m_dirty, edit);
            (this->*exit)();
        });
    }
    return edit;
}

QSlider *TForm1::slider(const char *name, void (TForm1::*change)(int))
{
    auto *s = new QSlider(Qt::Horizontal, this);
    s->setObjectName(QLatin1String(name));
    // 0..100 is a percentage: volume, sound probability or hint probability. The handlers scale
    // volume by 0.01.
    s->setRange(0, 100);
    s->setValue(100);
    // Values set in code come with the signals blocked: this runs on the user's moves.
    connect(s, &QSlider::valueChanged, this, [this, change](int v) { (this->*change)(v); });
    return s;
}

QComboBox *TForm1::choice(const char *name, const QStringList &items, void (TForm1::*change)(int))
{
    auto *c = new QComboBox(this);
    c->setObjectName(QLatin1String(name));
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    c->addItems(items);
    // activated fires only on the user's choices, not on setCurrentIndex, so the model values
    // shown by showModel and showCell are not written back.
    connect(c, &QComboBox::activated, this, [this, change](int index) { (this->*change)(index); });
    return c;
}

QPushButton *TForm1::button(const char *name, const QString &text, void (TForm1::*click)())
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    // A null click leaves the connection to the caller, as for Button2, whose slot takes an
    // optional file name.
    if (click)
        connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
    return b;
}

QWidget *TForm1::buildControls()
{
    auto *panel = new QWidget(this);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildPicturesGroup());
    column->addWidget(buildCropGroup());
    column->addWidget(buildShiftGroup());
    column->addWidget(buildCentreGroup());
    column->addWidget(buildSoundGroup());
    column->addWidget(buildHintGroup());
    column->addWidget(button("Button7", QStringLiteral("Preview result"), &TForm1::Button7Click));
    column->addStretch();
    // A low screen scrolls the settings rather than cutting them off.
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // m_controls has to be set before fitControls, which reads it.
    m_controls = scroll;
    fitControls();
    return scroll;
}

namespace {

QGroupBox *group(QWidget *parent, const char *name, const QString &title)
{
    auto *g = new QGroupBox(title, parent);
    g->setObjectName(QLatin1String(name));
    return g;
}

// Label and control pairs, two to a row.
void addPairs(QGridLayout *grid, std::initializer_list<std::pair<QWidget *, QWidget *>> pairs, int firstRow = 0)
{
    int k = 0;
    for (const auto &[l, w] : pairs) {
        const int row = firstRow + k / 2, col = (k % 2) * 2;
        grid->addWidget(l, row, col);
        grid->addWidget(w, row, col + 1);
        ++k;
    }
}

} // namespace

QGroupBox *TForm1::buildPicturesGroup()
{
    QStringList counts;
    for (int k = 1; k <= 10; ++k)
        counts.append(QString::number(k));
    // Item k holds the count k+1; ComboBox1Change adds 1 to the index, and showModel subtracts 1
    // from the count.
    ComboBox1 = choice("ComboBox1", counts, &TForm1::ComboBox1Change);
    ComboBox2 = choice("ComboBox2", counts, &TForm1::ComboBox2Change);
    Edit1 = field("Edit1", &TForm1::Edit1Exit);
    Edit2 = field("Edit2", &TForm1::Edit2Exit);
    // Index times 90 is the angle; showModel divides the angle by 90, so 270° is index 3.
    ComboBox3 = choice("ComboBox3", {QStringLiteral("0°"), QStringLiteral("90°"), QStringLiteral("180°"), QStringLiteral("270°")},
                       &TForm1::ComboBox3Change);
    ComboBox4 = choice("ComboBox4", {QStringLiteral("inside"), QStringLiteral("outside"), QStringLiteral("stretch")},
                       &TForm1::ComboBox4Change);
    QGroupBox *g = group(this, "GroupBox1", QStringLiteral("Pictures"));
    auto *grid = new QGridLayout(g);
    addPairs(grid, {{label("Label1", QStringLiteral("Columns")), ComboBox1}, {label("Label2", QStringLiteral("Rows")), ComboBox2},
                    {label("Label3", QStringLiteral("Width")), Edit1}, {label("Label4", QStringLiteral("Height")), Edit2},
                    {label("Label5", QStringLiteral("Rotate")), ComboBox3}, {label("Label6", QStringLiteral("Insertion")), ComboBox4}});
    return g;
}

QGroupBox *TForm1::buildCropGroup()
{
    // The crop is chosen in the crop window; the fields show it.
    Edit11 = field("Edit11", nullptr);
    Edit12 = field("Edit12", nullptr);
    Edit13 = field("Edit13", nullptr);
    Edit14 = field("Edit14", nullptr);
    // Read-only, because only the crop window's cropChosen and Button6Click set these fields.
    for (QLineEdit *e : {Edit11, Edit12, Edit13, Edit14})
        e->setReadOnly(true);
    QGroupBox *g = group(this, "GroupBox5", QStringLiteral("Croping source pictures"));
    auto *grid = new QGridLayout(g);
    addPairs(grid, {{label("Label7", QStringLiteral("Left")), Edit11}, {label("Label8", QStringLiteral("Top")), Edit12},
                    {label("Label9", QStringLiteral("Width")), Edit13}, {label("Label10", QStringLiteral("Height")), Edit14}});
    // The two buttons share row 2 below the two rows of pairs, each spanning two grid columns.
    grid->addWidget(button("Button5", QStringLiteral("Select"), &TForm1::Button5Click), 2, 0, 1, 2);
    grid->addWidget(button("Button6", QStringLiteral("No crop"), &TForm1::Button6Click), 2, 2, 1, 2);
    return g;
}

QGroupBox *TForm1::buildShiftGroup()
{
    Edit15 = field("Edit15", &TForm1::Edit15Exit);
    Edit16 = field("Edit16", &TForm1::Edit16Exit);
    QGroupBox *g = group(this, "GroupBox6", QStringLiteral("Correction shift"));
    auto *grid = new QGridLayout(g);
    addPairs(grid, {{label("Label11", QStringLiteral("Horizontal")), Edit15}, {label("Label12", QStringLiteral("Vertical")), Edit16}});
    return g;
}

QGroupBox *TForm1::buildCentreGroup()
{
    Edit3 = field("Edit3", &TForm1::Edit3Exit);
    Edit4 = field("Edit4", &TForm1::Edit4Exit);
    Edit5 = field("Edit5", &TForm1::Edit5Exit);
    Edit6 = field("Edit6", &TForm1::Edit6Exit);
    QGroupBox *g = group(this, "GroupBox3", QStringLiteral("Center and areas"));
    auto *grid = new QGridLayout(g);
    addPairs(grid, {{label("Label13", QStringLiteral("Column")), Edit3}, {label("Label14", QStringLiteral("Row")), Edit4},
                    {label("Label15", QStringLiteral("Width")), Edit5}, {label("Label16", QStringLiteral("Height")), Edit6}});
    return g;
}

QGroupBox *TForm1::buildSoundGroup()
{
    TrackBar1 = slider("TrackBar1", &TForm1::TrackBar1Change);
    TrackBar2 = slider("TrackBar2", &TForm1::TrackBar2Change);
    QGroupBox *g = group(this, "GroupBox2", QStringLiteral("Sound"));
    auto *grid = new QGridLayout(g);
    grid->addWidget(label("Label17", QStringLiteral("Volume")), 0, 0);
    grid->addWidget(TrackBar1, 0, 1, 1, 2);
    grid->addWidget(label("Label18", QStringLiteral("Probability")), 1, 0);
    grid->addWidget(TrackBar2, 1, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(button("Button2", QStringLiteral("Open"), nullptr));
    // Button2 was created without a slot because Opensound1Click takes an optional file name;
    // findChild finds it by its object name among this window's descendants.
    connect(findChild<QPushButton *>(QStringLiteral("Button2")), &QPushButton::clicked, this, [this] { Opensound1Click(); });
    buttons->addWidget(button("Button1", QStringLiteral("Play"), &TForm1::Button1Click));
    buttons->addWidget(button("Button3", QStringLiteral("Delete"), &TForm1::Button3Click));
    grid->addLayout(buttons, 2, 0, 1, 3);
    return g;
}

QGroupBox *TForm1::buildHintGroup()
{
    // The hint box is not a field: its pending state is the document's modified flag, which
    // eventFilter and commitPendingEdits check.
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setFixedHeight(64);
    // Tab moves the focus instead of typing a tab, so tabbing out also fires the focus-out that
    // commits the hint.
    Memo2->setTabChangesFocus(true);
    Memo2->installEventFilter(this);
    TrackBar3 = slider("TrackBar3", &TForm1::TrackBar3Change);
    Edit7 = field("Edit7", &TForm1::Edit7Exit);
    Edit8 = field("Edit8", &TForm1::Edit8Exit);
    Edit9 = field("Edit9", &TForm1::Edit9Exit);
    Edit10 = field("Edit10", &TForm1::Edit10Exit);
    QStringList styles;
    // Item k-1 is style k, so the index is the cell's hintStyle, 0 to kCount-1.
    for (int k = 1; k <= HintStyle::kCount; ++k)
        styles.append(QStringLiteral("Style %1").arg(k));
    ComboBox5 = choice("ComboBox5", styles, &TForm1::ComboBox5Change);
    QGroupBox *g = group(this, "GroupBox4", QStringLiteral("Hint"));
    auto *grid = new QGridLayout(g);
    grid->addWidget(Memo2, 0, 0, 1, 4);
    grid->addWidget(label("Label19", QStringLiteral("Probability")), 1, 0);
    grid->addWidget(TrackBar3, 1, 1, 1, 3);
    addPairs(grid, {{label("Label20", QStringLiteral("Left")), Edit7}, {label("Label21", QStringLiteral("Top")), Edit8},
                    {label("Label22", QStringLiteral("Width")), Edit9}, {label("Label23", QStringLiteral("Height")), Edit10},
                    {label("Label24", QStringLiteral("Style")), ComboBox5}}, 2);
    // With firstRow 2 the five pairs fill rows 2, 3 and 4, and Style takes columns 0-1 of row 4,
    // so this button fills the rest of that row.
    grid->addWidget(button("Button4", QStringLiteral("Edit style"), &TForm1::Button4Click), 4, 2, 1, 2);
    return g;
}

void TForm1::fitControls()
{
    // The captions of the other language may be wider: the column follows them.
    QWidget *panel = m_controls->widget();
    panel->adjustSize();
    // Panel width plus the vertical scroll bar's width plus 4 pixels, so a scroll bar that appears
    // never covers the controls; horizontal scrolling is switched off. buildControls and
    // setLanguage call this.
    m_controls->setFixedWidth(panel->sizeHint().width() + m_controls->verticalScrollBar()->sizeHint().width() + 4);
}

// ---- showing the model ----------------------------------------------------------------------

int TForm1::current() const
{
    // Flat index of the selected cell into m_model.data.cells, built from the grid's row and
    // column.
    return cellIndex(DrawGrid1->row(), DrawGrid1->column());
}

QString TForm1::caption() const
{
    const QString title = QString::fromLatin1(kTitle);
    // The project's path follows the title once the project has a file, for example "Zirn Quellin
    // - /path/to/a.qen.prj".
    return m_model.projectFile.isEmpty() ? title : title + QStringLiteral(" - ") + m_model.projectFile;
}

void TForm1::showModel()
{
    const GridSettings &s = m_model.data.settings;
    for (QComboBox *c : {ComboBox1, ComboBox2, ComboBox3, ComboBox4}) {
        const QSignalBlocker quiet(c);
        // Columns and rows map to count minus 1, the angle to angle/90 (180 gives index 2), and
        // insertion to its own value.
        const int index = c == ComboBox1 ? s.columns - 1 : c == ComboBox2 ? s.rows - 1 : c == ComboBox3 ? s.angle / 90 : s.insertion;
        c->setCurrentIndex(index);
    }
    setText(Edit1, s.width);
    setText(Edit2, s.height);
    setText(Edit3, s.centerColumn);
    setText(Edit4, s.centerRow);
    setText(Edit5, s.areaWidth);
    setText(Edit6, s.areaHeight);
    // Any typing not yet committed is dropped here, so callers that must keep it commit first, as
    // Open1Click does; the crop fields are not refreshed by this function.
    m_dirty.clear();
    setWindowTitle(caption());
    if (Form2)
        Form2->refresh();
    // The grid takes its new size before showCell fills the controls for the selected cell.
    relayout();
    showCell();
}

void TForm1::showCell()
{
    const Cell &cell = m_model.data.cells[current()];
    // The picture name and the sound name each get trailing blanks in their right-aligned panels.
    m_panels[0]->setText(cell.picName + QLatin1Char(' '));
    m_panels[1]->setText(cell.soundName + QLatin1String(kSoundGap));
    // Blocking keeps setValue from running the TrackBar handlers, which would write the shown
    // values back into the cell and change the player's volume.
    const QSignalBlocker q1(TrackBar1), q2(TrackBar2), q3(TrackBar3), q5(ComboBox5);
    TrackBar1->setValue(cell.volume);
    TrackBar2->setValue(cell.probability);
    TrackBar3->setValue(cell.hintProbability);
    ComboBox5->setCurrentIndex(cell.hintStyle);
    Memo2->setPlainText(shownHintText(cell.hintText));
    // The shown text counts as unedited, so only the user's own typing makes eventFilter or
    // commitPendingEdits call Memo2Exit.
    Memo2->document()->setModified(false);
    showCellPlaces(cell);
}

void TForm1::showCellPlaces(const Cell &cell)
{
    setText(Edit15, cell.shiftHoriz);
    setText(Edit16, cell.shiftVert);
    setText(Edit7, cell.hintLeft);
    setText(Edit8, cell.hintTop);
    setText(Edit9, cell.hintWidth);
    setText(Edit10, cell.hintHeight);
    // These six fields belong to the cell. Their pending entries now refer to text just replaced
    // with this cell's values, and committing them would write into the newly shown cell, so they
    // are dropped.
    std::erase_if(m_dirty, [this](QLineEdit *e) { return e == Edit7 || e == Edit8 || e == Edit9 || e == Edit10 || e == Edit15 || e == Edit16; });
}

void TForm1::relayout()
{
    DrawGrid1->relayout();
    FormResize();
}

void TForm1::FormResize()
{
    // Each status panel takes half the window's width minus 8 pixels, never below 0: a window 1280
    // wide gives two panels of 632.
    const int half = width() / 2;
    for (QLabel *panel : m_panels)
        panel->setFixedWidth(std::max(0, half - 8));
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The hint text has no signal for being left: its focus-out commits it.
    if (watched == Memo2 && event->type() == QEvent::FocusOut && Memo2->document()->isModified())
        Memo2Exit();
    // The event is not consumed: the hint box still gets its focus-out.
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::commitPendingEdits()
{
    // m_dirty is emptied before any exit method runs, and the loop works on the copy, so exit
    // methods that change m_dirty cannot disturb it. Fields are committed in the order they were
    // first typed into.
    const std::vector<QLineEdit *> dirty = std::exchange(m_dirty, {});
    for (QLineEdit *edit : dirty)
        for (const auto &[e, exit] : m_fields)
            if (e == edit)
                (this->*exit)();
    // Runs on the grid's selecting signal while the old cell is still current, so per-cell values
    // go into the cell being left.
    if (Memo2->document()->isModified())
        Memo2Exit();
}

void TForm1::cellEditedElsewhere(int index)
{
    // Same row-by-row index mapping as the worker's faceChanged.
    DrawGrid1->update(DrawGrid1->cellRect(index % kGridSide, index / kGridSide));
    if (index == current())
        showCellPlaces(m_model.data.cells[index]);
}

void TForm1::showError(const QString &text)
{
    PlainMessageBox::warning(this, QString::fromLatin1(kTitle), text);
}

QString TForm1::askFile(bool save, const QString &title, const QString &filter)
{
    QFileDialog dialog(this, title);
    // The toolkit's own dialog is used, whose texts follow setToolkitLanguage.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    // The folder of the file chosen last, or of the project, rather than wherever the program
    // was started from.
    QString folder = m_lastFolder;
    if (folder.isEmpty() && !m_model.projectFile.isEmpty())
        folder = QFileInfo(m_model.projectFile).absolutePath();
    if (folder.isEmpty() && !m_settings.recent.items().isEmpty())
        folder = QFileInfo(m_settings.recent.items().last()).absolutePath();
    // The fallback order is: last chosen folder, then the project's folder, then the folder of the
    // most recent project, then the home folder. A remembered folder that no longer exists also
    // falls back to home.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    dialog.setDirectory(folder);
    // A cancelled dialog returns an empty string, which every caller takes as "do nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // The chosen file's folder becomes the starting folder of the next dialog of any kind.
    m_lastFolder = QFileInfo(dialog.selectedFiles().first()).absolutePath();
    return dialog.selectedFiles().first();
}

// ---- projects and settings ------------------------------------------------------------------

void TForm1::New1Click()
{
    // As in Open1Click, the worker's pass is dropped before the model changes. No pending edits
    // are committed here, and showModel then drops them.
    RE->dropPass();
    m_model.New();
    // The crop went with "New": its fields show that.
    for (QLineEdit *e : {Edit11, Edit12, Edit13, Edit14})
        e->clear();
    DrawGrid1->setCurrent(DrawGrid1->column(), DrawGrid1->row());
    showModel();
    emit layoutChanged();
}

void TForm1::Open1Click(const QString &fileName)
{
    commitPendingEdits();
    // An empty fileName means ask the user; the Reopen entries pass their stored path instead.
    const QString name = fileName.isEmpty() ? askFile(false, inLanguage(language(), "Open", "Открыть"), QLatin1String(kProjectFilter)) : fileName;
    if (name.isEmpty())
        return;
    ProjectData read;
    try {
        // Read into a separate ProjectData, so a read that throws leaves the open project
        // unchanged apart from the error shown.
        read = readProject(name, m_model.data);
    } catch (const FileError &e) {
        showError(QString::fromStdString(e.what()));
        return;
    }
    // The crop is the crop fields' (0 for a field that holds no number): an empty crop is
    // fixed again by this project's first picture.
    const QRect crop(Edit11->text().toInt(), Edit12->text().toInt(), Edit13->text().toInt(), Edit14->text().toInt());
    // Nothing changes in the model until the read has succeeded. The worker resumes only after the
    // new project is shown, with cell (0,0) selected.
    RE->dropPass();
    m_model.applyProject(read, crop);
    m_model.projectFile = name;
    addRecent(name);
    DrawGrid1->setCurrent(0, 0);
    showModel();
    RE->resume();
    emit layoutChanged();
}

void TForm1::Save1Click(const QString &fileName)
{
    commitPendingEdits();
    // The name comes from the explicit fileName, then the project's own file, and only when both
    // are empty from a dialog.
    QString name = fileName.isEmpty() ? m_model.projectFile : fileName;
    if (name.isEmpty())
        name = askFile(true, inLanguage(language(), "Save", "Сохранить"), QLatin1String(kSaveFilter));
    if (name.isEmpty())
        return;
    // The name returned by projectFileName is the one saved to, the new project file and the
    // recent entry.
    name = projectFileName(name);
    try {
        saveProject(m_model.data, name);
    } catch (const FileError &e) {
        showError(QString::fromStdString(e.what()));
        return;
    }
    // On a failed save, the project file, title and recent list keep their old values.
    m_model.projectFile = name;
    setWindowTitle(caption());
    addRecent(name);
}

void TForm1::Saveas1Click()
{
    // Always asks, even when the project already has a file.
    const QString name = askFile(true, inLanguage(language(), "Save as", "Сохранить как"), QLatin1String(kSaveFilter));
    if (!name.isEmpty())
        Save1Click(name);
}

void TForm1::addRecent(const QString &fileName)
{
    m_settings.recent.add(fileName);
    Showlast1Click();
}

void TForm1::Showlast1Click()
{
    // With three recent paths, entries 0-2 show them newest first, and entries 3-9 are hidden and
    // emptied.
    const QStringList paths = m_settings.recent.newestFirst();
    for (int k = 0; k < int(Last.size()); ++k) {
        const bool shown = k < paths.size();
        Last[k]->setVisible(shown);
        Last[k]->setText(shown ? RecentProjects::menuCaption(paths[k]) : QString());
        Last[k]->setData(shown ? paths[k] : QString());
    }
}

void TForm1::Readini1Click()
{
    // On a read error the defaults come from an empty key-value file and the flag goes back to
    // false, so Writeini1Click will not write over the unreadable file when the window closes.
    m_settingsRead = true;
    try {
        m_settings = readSettings(m_places.settingsFile, systemLanguage());
    } catch (const FileError &e) {
        m_settingsRead = false;
        m_settings = settingsFromLines(KeyValueFile(), systemLanguage());
        showError(QString::fromStdString(e.what()));
    }
    Showlast1Click();
}

void TForm1::Writeini1Click()
{
    if (!m_settingsRead)
        return;
    try {
        writeSettings(m_settings, m_places.settingsFile);
    } catch (const FileError &e) {
        showError(QString::fromStdString(e.what()));
    }
}

void TForm1::startUp()
{
    // The order matters: the settings give the language, and border errors are then reported in
    // that language.
    Readini1Click();
    setLanguage(m_settings.language);
    // A missing or unreadable border stops the start-up, told in the language just set.
    *m_borders = loadBorders(m_places.bordersFolder);
    // Repaints the borders window after the shared array has been filled.
    Form2->update();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The sound is stopped and the settings saved before the base class accepts the close.
    m_sound->stop();
    Writeini1Click();
    QMainWindow::closeEvent(event);
}

void TForm1::exit1Click()
{
    close();
}

// ---- languages ------------------------------------------------------------------------------

void TForm1::English1Click()
{
    setLanguage(Language::English);
}

void TForm1::N9Click()
{
    setLanguage(Language::Russian);
}

void TForm1::setLanguage(Language language)
{
    // Stored in the settings, so the choice is written on close. setChecked marks the menu item
    // without firing triggered, so this does not call itself again.
    m_settings.language = language;
    (language == Language::Russian ? N9 : English1)->setChecked(true);
    // Captions go to this window and to the border, style and crop windows from their tables; the
    // crop, export and preview windows also get the language themselves.
    applyCaptions(this, kMainWindowCaptions, language);
    applyCaptions(Form2, kBorderCaptions, language);
    applyCaptions(Form4, kStyleCaptions, language);
    applyCaptions(Form5, kCropCaptions, language);
    Form5->setLanguage(language);
    Form6->setLanguage(language);
    Form3->setLanguage(language);
    // Refitted after the captions change, since the column's width depends on them.
    fitControls();
    setToolkitLanguage(languageCode(language)); // Qt's own dialogs and buttons
    setWindowTitle(caption());
    emit languageChanged(language);
}

// ---- the grid and its cells -----------------------------------------------------------------

void TForm1::DrawGrid1Click(int column, int row)
{
    // The arguments go unused because showCell and current() read the selection from DrawGrid1.
    Q_UNUSED(column);
    Q_UNUSED(row);
    showCell();
    m_sound->stop();
    // showCell has just set TrackBar1 to the cell's volume, so the player gets that volume scaled
    // to 0..1: 75 gives 0.75.
    m_sound->setVolume(TrackBar1->value() * 0.01);
    playCurrentSound();
}

void TForm1::playCurrentSound()
{
    const QString &sound = m_model.data.cells[current()].soundName;
    // No sound, or a path that is not an existing file, plays nothing and shows no message.
    if (!sound.isEmpty() && QFileInfo(sound).isFile())
        m_sound->play(sound);
}

void TForm1::Openpicture1Click(const QString &fileName)
{
    const QString name = fileName.isEmpty() ? askFile(false, inLanguage(language(), "Open picture", "Открыть изображение"), QLatin1String(kPictureFilter)) : fileName;
    if (name.isEmpty())
        return;
    const int i = current();
    // The name is stored at once; if loading fails, the worker's loadFailed reports it, and the
    // name stays in the cell.
    m_model.data.cells[i].picName = name;
    m_panels[0]->setText(name + QLatin1Char(' '));
    m_model.markForRender(i);
    RE->resume();
}

void TForm1::Opensound1Click(const QString &fileName)
{
    const QString name = fileName.isEmpty() ? askFile(false, inLanguage(language(), "Open sound", "Выбрать звук"), QLatin1String(kSoundFilter)) : fileName;
    if (!name.isEmpty()) {
        Cell &cell = m_model.data.cells[current()];
        cell.soundName = name;
        // A new sound starts with volume and probability at 100. The grid is repainted even when
        // the dialog was cancelled.
        cell.volume = 100;
        cell.probability = 100;
        m_panels[1]->setText(name + QLatin1String(kSoundGap));
    }
    DrawGrid1->update();
}

void TForm1::Button1Click()
{
    playCurrentSound();
}

void TForm1::Button3Click()
{
    Cell &cell = m_model.data.cells[current()];
    cell.soundName.clear();
    cell.volume = 100;
    cell.probability = 100;
    m_panels[1]->setText(QLatin1String(kSoundGap));
    // The player's volume goes back to the slider's position, scaled to 0..1.
    m_sound->setVolume(TrackBar1->value() / 100.0);
}

void TForm1::TrackBar1Change(int position)
{
    m_model.data.cells[current()].volume = position;
    // Changes the running player's volume at once, scaled to 0..1.
    m_sound->setVolume(position * 0.01);
}

void TForm1::TrackBar2Change(int position)
{
    m_model.data.cells[current()].probability = position;
}

void TForm1::TrackBar3Change(int position)
{
    m_model.data.cells[current()].hintProbability = position;
}

void TForm1::Setthissoundforallcells1Click()
{
    // setSoundForAll receives the selected cell's index.
    m_model.data.setSoundForAll(current());
}

void TForm1::Setascenter1Click()
{
    GridSettings &s = m_model.data.settings;
    // The selected cell becomes the centre. Its fields are echoed, and layoutChanged refreshes the
    // preview.
    s.centerColumn = DrawGrid1->column();
    s.centerRow = DrawGrid1->row();
    setText(Edit3, s.centerColumn);
    setText(Edit4, s.centerRow);
    emit layoutChanged();
}

void TForm1::Redrawtable1Click()
{
    // Re-renders every shown cell; the angle, insertion, crop and cell-size handlers all go
    // through this.
    m_model.markShownForRender();
    RE->resume();
}

// ---- grid settings --------------------------------------------------------------------------

void TForm1::ComboBox1Change(int index)
{
    // The index plus 1, clamped to 1..kGridSide, so index 4 gives 5 columns.
    m_model.data.settings.columns = std::clamp(index + 1, 1, kGridSide);
    relayout();
    showCell();
    emit layoutChanged();
}

void TForm1::ComboBox2Change(int index)
{
    m_model.data.settings.rows = std::clamp(index + 1, 1, kGridSide);
    relayout();
    showCell();
    emit layoutChanged();
}

void TForm1::ComboBox3Change(int index)
{
    // Index times 90, clamped to 0..3 first: index 2 gives 180. The grid is repainted before the
    // cells are re-rendered.
    m_model.data.settings.angle = std::clamp(index, 0, 3) * 90;
    DrawGrid1->update();
    Redrawtable1Click();
}

void TForm1::ComboBox4Change(int index)
{
    m_model.data.settings.insertion = std::clamp(index, 0, 2);
    Redrawtable1Click();
}

void TForm1::Edit1Exit()
{
    // The value is whatever fieldValue gives under kCellSizeRule, and it is written back so the
    // field shows what was stored. The grid's size depends on it, so relayout and a re-render
    // follow.
    const int v = fieldValue(Edit1->text(), kCellSizeRule);
    setText(Edit1, v);
    m_model.data.settings.width = v;
    relayout();
    Redrawtable1Click();
    emit layoutChanged();
}

void TForm1::Edit2Exit()
{
    const int v = fieldValue(Edit2->text(), kCellSizeRule);
    setText(Edit2, v);
    m_model.data.settings.height = v;
    relayout();
    Redrawtable1Click();
    emit layoutChanged();
}

void TForm1::Edit3Exit()
{
    GridSettings &s = m_model.data.settings;
    // The allowed centre depends on the current column count through centreRule; Edit4Exit does
    // the same with the row count.
    s.centerColumn = fieldValue(Edit3->text(), centreRule(s.columns));
    setText(Edit3, s.centerColumn);
    emit layoutChanged();
}

void TForm1::Edit4Exit()
{
    GridSettings &s = m_model.data.settings;
    s.centerRow = fieldValue(Edit4->text(), centreRule(s.rows));
    setText(Edit4, s.centerRow);
    emit layoutChanged();
}

void TForm1::Edit5Exit()
{
    // The area sizes change only the layout, so the preview is refreshed and nothing is
    // re-rendered.
    m_model.data.settings.areaWidth = fieldValue(Edit5->text(), kAreaRule);
    setText(Edit5, m_model.data.settings.areaWidth);
    emit layoutChanged();
}

void TForm1::Edit6Exit()
{
    m_model.data.settings.areaHeight = fieldValue(Edit6->text(), kAreaRule);
    setText(Edit6, m_model.data.settings.areaHeight);
    emit layoutChanged();
}

// ---- the selected cell's hint and shift -----------------------------------------------------

void TForm1::Memo2Exit()
{
    Cell &cell = m_model.data.cells[current()];
    // The hint is stored in the form storedHintText gives; showCell shows it back through
    // shownHintText.
    cell.hintText = storedHintText(Memo2->toPlainText());
    Memo2->document()->setModified(false);
    // A hint with no top, width or height gets 200, 200 and 50, echoed into their fields; a left
    // of 0 is kept.
    if (cell.hintTop == 0) {
        cell.hintTop = 200;
        setText(Edit8, 200);
    }
    if (cell.hintWidth == 0) {
        cell.hintWidth = 200;
        setText(Edit9, 200);
    }
    if (cell.hintHeight == 0) {
        cell.hintHeight = 50;
        setText(Edit10, 50);
    }
}

void TForm1::Edit7Exit()
{
    Cell &cell = m_model.data.cells[current()];
    // Hint place and size are stored per cell and need no re-render.
    cell.hintLeft = fieldValue(Edit7->text(), kHintOffsetRule);
    setText(Edit7, cell.hintLeft);
}

void TForm1::Edit8Exit()
{
    Cell &cell = m_model.data.cells[current()];
    cell.hintTop = fieldValue(Edit8->text(), kHintOffsetRule);
    setText(Edit8, cell.hintTop);
}

void TForm1::Edit9Exit()
{
    Cell &cell = m_model.data.cells[current()];
    cell.hintWidth = fieldValue(Edit9->text(), kHintWidthRule);
    setText(Edit9, cell.hintWidth);
}

void TForm1::Edit10Exit()
{
    Cell &cell = m_model.data.cells[current()];
    cell.hintHeight = fieldValue(Edit10->text(), kHintHeightRule);
    setText(Edit10, cell.hintHeight);
}

void TForm1::ComboBox5Change(int index)
{
    // Clamped to the style range, 0 to kCount-1.
    m_model.data.cells[current()].hintStyle = std::clamp(index, 0, HintStyle::kCount - 1);
}

void TForm1::Edit15Exit()
{
    const int i = current();
    Cell &cell = m_model.data.cells[i];
    cell.shiftHoriz = fieldValue(Edit15->text(), kShiftRule);
    setText(Edit15, cell.shiftHoriz);
    // Only a cell that has a picture is re-rendered with the new shift; otherwise the shift is
    // just stored.
    if (!cell.picName.isEmpty()) {
        m_model.markForRender(i);
        RE->resume();
    }
}

void TForm1::Edit16Exit()
{
    const int i = current();
    Cell &cell = m_model.data.cells[i];
    cell.shiftVert = fieldValue(Edit16->text(), kShiftRule);
    setText(Edit16, cell.shiftVert);
    if (!cell.picName.isEmpty()) {
        m_model.markForRender(i);
        RE->resume();
    }
}

// ---- other windows --------------------------------------------------------------------------

void TForm1::Button4Click()
{
    // Opens the style editor at the style shown in ComboBox5, which showCell sets to the selected
    // cell's style.
    Form4->showStyle(ComboBox5->currentIndex());
}

void TForm1::Button5Click()
{
    commitPendingEdits();
    // True only when all four crop fields hold text, as after a crop was chosen; Button6Click and
    // New1Click empty them.
    bool filled = true;
    for (QLineEdit *e : {Edit11, Edit12, Edit13, Edit14})
        filled = filled && !e->text().isEmpty();
    Form5->showCell(current(), filled);
}

void TForm1::Button6Click()
{
    for (QLineEdit *e : {Edit11, Edit12, Edit13, Edit14})
        e->clear();
    GridSettings &s = m_model.data.settings;
    // All four crop values go to 0, and every shown cell is re-rendered without a crop.
    s.cropLeft = s.cropTop = s.cropWidth = s.cropHeight = 0;
    Redrawtable1Click();
}

void TForm1::Button7Click()
{
    // Pending typing is committed first, so the preview reflects it.
    commitPendingEdits();
    emit previewRequested();
}

void TForm1::Exportresult1Click()
{
    // The checks run in order: pending edits are committed, the project must have a file, and
    // every cell must have a picture; only then does Form6 run.
    commitPendingEdits();
    if (m_model.projectFile.isEmpty()) {
        showError(inLanguage(language(), "Save project before export data", "Сохраните проект перед экспортом данных"));
        return;
    }
    if (!cellsWithoutPicture(m_model.data).empty()) {
        showError(inLanguage(language(), "Not all pictures loaded!", "Не все изображения загружены!"));
        return;
    }
    emit exportRequested();
}

void TForm1::Borders1Click()
{
    // Raised and activated as well, so an already open borders window comes to the front.
    Form2->show();
    Form2->raise();
    Form2->activateWindow();
}

void TForm1::About1Click()
{
    // Nothing happens while AboutBox is null.
    if (AboutBox)
        AboutBox->exec();
}

void TForm1::Context1Click()
{
    // The help page is siteUrl() plus kHelpPath, opened in the desktop's default handler.
    QDesktopServices::openUrl(QUrl(siteUrl() + QLatin1String(kHelpPath)));
}

} // namespace quellin
