/*
 * Builds and runs the main window: two thumbnail panes on the left, and on the right a preview
 * stack above the conversion settings. The constructor creates the widgets, starts the thumbnail
 * workers and arms a single-shot timer. Timer5Timer then loads the ini file into the controls and
 * opens the pane folders, and only after a readable load does closing write the settings back.
 * Converting reads the controls through currentSettings and drawingSettings and draws from the
 * preview's photo, or the part picked with the rubber band. It saves the result into the second
 * pane's folder and shows the file as written. Menu items turn or mirror the photo held in Image1.
 */
#include "main_window.h"
#include "toolkit_reasons.h"
#include "window_teardown.h"
#include "status_panels.h"

#include "about_box.h"
#include "bitmap.h"
#include "colour_ref.h"
#include "draveth_widgets.h"
#include "field_exit.h"
#include "file_error.h"
#include "gradient_previews.h"
#include "ini_file.h"
#include "pane_rules.h"
#include "picture_files.h"
#include "platform.h"
#include "sound_player.h"
#include "plain_text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSlider>
#include <QSplitter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace draveth {

// The window's global pointer. The destructor clears it only when it still points at that window.
TForm1 *Form1 = nullptr;

namespace {

QSlider *trackBar(int lowest, int highest, int value)
{
    auto *bar = new QSlider(Qt::Horizontal);
    bar->setRange(lowest, highest);
    bar->setValue(value);
    return bar;
}

QLineEdit *valueField(int width = 44)
{
    auto *field = new QLineEdit;
    field->setFixedWidth(width);
    return field;
}

QComboBox *dropDown(const QStringList &items, int index)
{
    auto *box = new QComboBox;
    box->addItems(items);
    box->setCurrentIndex(index);
    return box;
}

// A track bar with its value field on one line.
QWidget *barWithField(QSlider *bar, QLineEdit *field)
{
    // Zero margins line the slider and its field up with the other rows of the group.
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(bar, 1);
    l->addWidget(field);
    return w;
}

} // namespace

TForm1::TForm1(const QString &iniPath, const QString &picturesFolder, QWidget *parent)
    : QMainWindow(parent), iniPath_(iniPath), picturesFolder_(picturesFolder)
{
    setWindowTitle(QStringLiteral("Draveth"));
    // CurPath is the folder that the sound played after a conversion and the local help file are
    // looked up in.
    CurPath = programFolder();

    // Returns false when the dialog is cancelled, leaving colour untouched. The stored colour is
    // converted to a QColor for the dialog and back afterwards.
    askColour = [this](quint32 &colour) {
        const QColor c = QColorDialog::getColor(colourFromRef(colour), this);
        if (!c.isValid())
            return false;
        colour = colourRef(c);
        return true;
    };
    // A cancelled dialog gives an empty name, which Image3Click and Image4Click treat as no
    // change.
    askPictureName = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(),
                                            QStringLiteral("Изображения (*.jpg *.jpeg *.png *.gif *.bmp);;"
                                                           "Все файлы (*)"));
    };
    // No is the default button, so pressing Enter answers no.
    askYesNo = [this](const QString &title, const QString &text) {
        return PlainMessageBox::warning(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };

    SI1 = std::make_unique<SpyImages>();
    SI2 = std::make_unique<SpyImages>();

    static const int widths[4] = {200, 200, 200, 50};
    // Four status panels; the first three show centred text.
    addStatusPanels(statusBar(), StatusPanel, widths);
    for (int k = 0; k < 3; ++k)
        StatusPanel[k]->setAlignment(Qt::AlignCenter);

    buildMenus();
    // The preview first: the panes show their files in it.
    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    rightLayout->addWidget(buildPreview(), 1);
    rightLayout->addWidget(buildSettings());
    Splitter5 = new QSplitter(Qt::Horizontal);
    Splitter5->addWidget(buildPanes());
    Splitter5->addWidget(right);
    Splitter5->setStretchFactor(0, 1);
    Splitter5->setStretchFactor(1, 1);
    setCentralWidget(Splitter5);
    // Moving the splitter resizes Image5 without resizing the window, so the corner swatches and
    // gradients are redone here as well.
    connect(Splitter5, &QSplitter::splitterMoved, this, [this] { FormResize(); });

    // The workers of both watchers; their thumbnails reach the window by queued calls.
    qRegisterMetaType<draveth::Thumbnail>();
    // Each worker is bound to one watcher, PU to SI1 and PU2 to SI2, and they are all started at
    // once.
    for (int k = 0; k < ThumbnailUpdater::PerWatcher; ++k) {
        PU[size_t(k)] = new PhotoUpdater(*SI1);
        PU2[size_t(k)] = new PictureUpdater(*SI2);
        connect(PU[size_t(k)], &ThumbnailUpdater::Update, this, [this](const Thumbnail &t) {
            // Timer2 starts only when the store reports true and the timer is not already running.
            // A burst of thumbnails therefore joins the pending timeout instead of restarting it
            // for each one.
            if (SI1->StoreThumbnail(t) && !Timer2->isActive())
                Timer2->start();
        }, Qt::QueuedConnection);
        connect(PU2[size_t(k)], &ThumbnailUpdater::Update, this, [this](const Thumbnail &t) {
            if (SI2->StoreThumbnail(t) && !Timer4->isActive())
                Timer4->start();
        }, Qt::QueuedConnection);
        PU[size_t(k)]->start();
        PU2[size_t(k)]->start();
    }

    // The settings are read 500 ms later from the event loop, after the window has been built and
    // shown.
    Timer5 = new QTimer(this);
    Timer5->setSingleShot(true);
    Timer5->setInterval(500);
    connect(Timer5, &QTimer::timeout, this, &TForm1::Timer5Timer);
    Timer5->start();
    resize(1600, 1000);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        // The panes take the left half, the preview and the settings the right.
        shownOnce_ = true;
        const int half = Splitter5->width() / 2;
        // shownOnce_ keeps later show events from resetting a split the user has moved.
        Splitter5->setSizes({half, Splitter5->width() - half});
    }
}

TForm1::~TForm1()
{
    detachChildSignals(this);
    // The rename fields lose the focus as the widgets go; nothing may be renamed then.
    Edit6->removeEventFilter(this);
    Edit7->removeEventFilter(this);
    // Every worker asked first, so that they finish their files side by side, then joined
    // (each destructor waits) before the watchers go.
    for (auto *w : PU)
        w->RequestStop();
    for (auto *w : PU2)
        w->RequestStop();
    for (auto *w : PU)
        delete w;
    for (auto *w : PU2)
        delete w;
    // The global is cleared only if it still names this window.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("Файл"));
    file->addAction(QStringLiteral("Выход"), this, &TForm1::N12Click);

    QMenu *picture = menuBar()->addMenu(QStringLiteral("Изображение"));
    // Parented to the window, so it is destroyed with it.
    auto *photoMenu = new QMenu(this); // the photo view's own menu: the same items, no keys
    struct Item
    {
        const char *text;
        void (TForm1::*handler)();
        Qt::Key key;
    } items[] = {
        {"Повернуть на 90°", &TForm1::N901Click, Qt::Key_F6},
        {"Повернуть на 180°", &TForm1::N1801Click, Qt::Key_F7},
        {"Повернуть на 270°", &TForm1::N2701Click, Qt::Key_F8},
        {"Отразить по горизонтали", &TForm1::N5Click, Qt::Key_F3},
        {"Отразить по вертикали", &TForm1::N6Click, Qt::Key_F4},
    };
    for (const Item &item : items) {
        // Both menus call the same handler. Only the main menu's actions carry the function-key
        // shortcuts.
        picture->addAction(QString::fromUtf8(item.text), QKeySequence(item.key), this, item.handler);
        photoMenu->addAction(QString::fromUtf8(item.text), this, item.handler);
    }

    QMenu *help = menuBar()->addMenu(QStringLiteral("Помощь"));
    help->addAction(QStringLiteral("Справка"), QKeySequence(Qt::Key_F1), this, &TForm1::N13Click);
    help->addAction(QStringLiteral("Сетевая справка (обновляется)"), QKeySequence(Qt::SHIFT | Qt::Key_F1), this,
                    &TForm1::N17Click);
    help->addAction(QStringLiteral("О программе"), QKeySequence(Qt::CTRL | Qt::Key_F1), this, &TForm1::N15Click);
    PopupMenu2 = photoMenu;
}

QWidget *TForm1::buildPreview()
{
    GroupBox11 = new QGroupBox(QStringLiteral("Просмотр"));
    previewStack_ = new QStackedLayout(GroupBox11);
    Image1 = new FitImageView;
    Image2 = new FitImageView;
    previewStack_->addWidget(Image1);
    previewStack_->addWidget(Image2);
    // Image1 holds the photo being worked on and Image2 the written result. A conversion switches
    // the stack to Image2.
    previewStack_->setCurrentWidget(Image1);
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        PopupMenu2->popup(Image1->mapToGlobal(pos));
    });
    // Press, move and release on the photo drive the rubber band through bandDown, bandMove and
    // bandUp.
    Image1->onMouseDown = [this](QMouseEvent *e) { bandDown(e); };
    Image1->onMouseMove = [this](QMouseEvent *e) { bandMove(e); };
    Image1->onMouseUp = [this](QMouseEvent *e) { bandUp(e); };
    // Leaving the view drops an unfinished band. A later release then finds no band and converts
    // nothing.
    Image1->onMouseLeave = [this] { Image1->hideBand(); };
    GroupBox11->setMinimumHeight(260);
    return GroupBox11;
}

QWidget *TForm1::buildSettings()
{
    auto *box = new QGroupBox(QStringLiteral("Параметры преобразования"));
    auto *grid = new QGridLayout(box);
    grid->addWidget(buildResampling(), 0, 0);
    grid->addWidget(buildStrokes(), 0, 1);
    grid->addWidget(buildSaving(), 0, 2);
    auto *lower = new QHBoxLayout;
    lower->addWidget(buildPencil(), 2);
    lower->addWidget(buildBackground(), 3);
    grid->addLayout(lower, 1, 0, 1, 3);
    return box;
}

QWidget *TForm1::buildResampling()
{
    auto *box = new QGroupBox(QStringLiteral("Размер"));
    auto *form = new QFormLayout(box);
    ComboBox1 = dropDown({QStringLiteral("Не менять"), QStringLiteral("Точный размер"),
                          QStringLiteral("Вписать с учётом пропорций"), QStringLiteral("Описать с учётом пропорций")},
                         2);
    Edit1 = valueField(60);
    Edit2 = valueField(60);
    Edit1->setText(QStringLiteral("640"));
    Edit2->setText(QStringLiteral("480"));
    form->addRow(ComboBox1);
    form->addRow(QStringLiteral("Ширина"), Edit1);
    form->addRow(QStringLiteral("Высота"), Edit2);

    // The sizes' own popup menu, on both fields.
    auto *sizes = new QMenu(this);
    const int presets[][2] = {{320, 240},   {640, 480},   {800, 600},   {1024, 768},  {1280, 720},
                              {1280, 960},  {1680, 1050}, {1920, 1080}, {1920, 1200}};
    for (const auto &p : presets) {
        const int w = p[0], h = p[1];
        // w and h are captured by value, since p changes with each pass of the loop.
        sizes->addAction(QStringLiteral("%1x%2").arg(w).arg(h), this, [this, w, h] { setSizePreset(w, h); });
    }
    sizes->addSeparator();
    sizes->addAction(QStringLiteral("Поменять высоту и ширину"), this, &TForm1::N10Click);
    // One menu is shared by both fields and pops up at whichever field was right-clicked.
    for (QLineEdit *edit : {Edit1, Edit2}) {
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this,
                [sizes, edit](QPoint pos) { sizes->popup(edit->mapToGlobal(pos)); });
    }
    return box;
}

QWidget *TForm1::buildStrokes()
{
    auto *box = new QGroupBox(QStringLiteral("Штрихи"));
    auto *l = new QVBoxLayout(box);
    CheckBox1 = new QCheckBox(QStringLiteral("Горизонтальные"));
    CheckBox2 = new QCheckBox(QStringLiteral("Вертикальные"));
    CheckBox3 = new QCheckBox(QStringLiteral("Диагональные (слева сверху - вправо вниз)"));
    CheckBox4 = new QCheckBox(QStringLiteral("Диагональные (справа сверху - влево вниз)"));
    CheckBox1->setChecked(true);
    CheckBox2->setChecked(true);
    for (QCheckBox *c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4})
        l->addWidget(c);
    TrackBar2 = trackBar(0, 100, 30);
    Edit4 = valueField();
    Edit4->setText(QStringLiteral("30"));
    l->addWidget(new QLabel(QStringLiteral("Разница")));
    l->addWidget(barWithField(TrackBar2, Edit4));
    ComboBox4 = dropDown({QStringLiteral("любая"), QStringLiteral("положительная"), QStringLiteral("отрицательная")}, 0);
    l->addWidget(new QLabel(QStringLiteral("Знак")));
    l->addWidget(ComboBox4);
    l->addStretch();
    // The field follows every slider change. The slider follows the field only when editing
    // finishes, through Edit4Exit, which clamps the value.
    connect(TrackBar2, &QSlider::valueChanged, this, [this] { TrackBarChange(TrackBar2, Edit4); });
    connect(Edit4, &QLineEdit::editingFinished, this, &TForm1::Edit4Exit);
    return box;
}

QWidget *TForm1::buildPencil()
{
    auto *box = new QGroupBox(QStringLiteral("Карандаш"));
    auto *l = new QVBoxLayout(box);
    PageControl3 = new QTabWidget;
    auto *ownColour = new QLabel(QStringLiteral("Штрих берёт цвет пикселя фотографии"));
    ownColour->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PageControl3->addTab(ownColour, QStringLiteral("Цвет изображения"));

    auto *colourPage = new QWidget;
    auto *cl = new QHBoxLayout(colourPage);
    Shape1 = new ColourSwatch;
    cl->addWidget(Shape1);
    cl->addStretch();
    PageControl3->addTab(colourPage, QStringLiteral("Цвет"));

    auto *gradientPage = new QWidget;
    auto *gl = new QVBoxLayout(gradientPage);
    auto *row = new QHBoxLayout;
    Shape7 = new ColourSwatch;
    Shape8 = new ColourSwatch;
    Image6 = new FitImageView;
    Image6->setFixedHeight(24);
    row->addWidget(Shape7);
    row->addWidget(Image6, 1);
    row->addWidget(Shape8);
    gl->addLayout(row);
    auto *norm = new QGroupBox(QStringLiteral("Нормировка"));
    auto *nl = new QHBoxLayout(norm);
    TrackBar3 = trackBar(1, 255, 1);
    Edit5 = valueField();
    // The field starts from the slider's own value rather than a separate literal.
    Edit5->setText(QString::number(TrackBar3->value()));
    nl->addWidget(barWithField(TrackBar3, Edit5));
    gl->addWidget(norm);
    gl->addStretch();
    PageControl3->addTab(gradientPage, QStringLiteral("Градиент"));
    PageControl3->setCurrentIndex(2);
    PageControl3->setUsesScrollButtons(false); // every page's caption in sight
    l->addWidget(PageControl3);

    connect(TrackBar3, &QSlider::valueChanged, this, [this] { TrackBarChange(TrackBar3, Edit5); });
    connect(Edit5, &QLineEdit::editingFinished, this, &TForm1::Edit5Exit);
    connect(Shape1, &ColourSwatch::pressed, this, [this] { ShapeMouseDown(Shape1); });
    for (ColourSwatch *s : {Shape7, Shape8})
        connect(s, &ColourSwatch::pressed, this, [this, s] {
            ShapeMouseDown(s);
            N16Click();
        });
    return box;
}

QWidget *TForm1::buildBackground()
{
    auto *box = new QGroupBox(QStringLiteral("Фон"));
    auto *l = new QVBoxLayout(box);
    PageControl2 = new QTabWidget;

    auto *colourPage = new QWidget;
    auto *cl = new QHBoxLayout(colourPage);
    Shape2 = new ColourSwatch;
    cl->addWidget(Shape2);
    cl->addStretch();
    PageControl2->addTab(colourPage, QStringLiteral("Цвет"));

    // The corner swatches lie on the gradient's preview, one at each corner (FormResize).
    auto *gradientPage = new QWidget;
    auto *gl = new QVBoxLayout(gradientPage);
    Image5 = new FitImageView;
    Image5->setMinimumSize(140, 90);
    gl->addWidget(Image5);
    // The swatches are children of Image5, so they float over the gradient preview. FormResize
    // places them.
    Shape3 = new ColourSwatch(Image5);
    Shape4 = new ColourSwatch(Image5);
    Shape5 = new ColourSwatch(Image5);
    Shape6 = new ColourSwatch(Image5);
    PageControl2->addTab(gradientPage, QStringLiteral("Градиент"));

    auto *tilePage = new QWidget;
    auto *tl = new QVBoxLayout(tilePage);
    Image3 = new FitImageView;
    Image3->setToolTip(QStringLiteral("Щёлкните, чтобы выбрать изображение"));
    tl->addWidget(Image3);
    PageControl2->addTab(tilePage, QStringLiteral("Плитка"));

    auto *picturePage = new QWidget;
    auto *pl = new QVBoxLayout(picturePage);
    Image4 = new FitImageView;
    Image4->setToolTip(Image3->toolTip());
    pl->addWidget(Image4, 1);
    ComboBox6 = dropDown({QStringLiteral("Растянуть"), QStringLiteral("Описать")}, 0);
    pl->addWidget(ComboBox6);
    PageControl2->addTab(picturePage, QStringLiteral("Фоновое изображение"));

    auto *clear = new QLabel(QStringLiteral("Фон без цвета (альфа-канал в PNG)"));
    clear->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PageControl2->addTab(clear, QStringLiteral("Прозрачный"));
    PageControl2->setUsesScrollButtons(false);
    l->addWidget(PageControl2);

    connect(Shape2, &ColourSwatch::pressed, this, [this] { ShapeMouseDown(Shape2); });
    // Each corner pick is followed by N11Click, which re-renders the four-corner gradient.
    for (ColourSwatch *s : {Shape3, Shape4, Shape5, Shape6})
        connect(s, &ColourSwatch::pressed, this, [this, s] {
            ShapeMouseDown(s);
            N11Click();
        });
    // A press with any button opens the file dialog.
    Image3->onMouseDown = [this](QMouseEvent *) { Image3Click(); };
    Image4->onMouseDown = [this](QMouseEvent *) { Image4Click(); };
    connect(PageControl2, &QTabWidget::currentChanged, this, &TForm1::PageControl2Change);
    return box;
}

QWidget *TForm1::buildSaving()
{
    auto *box = new QGroupBox(QStringLiteral("Сохранение"));
    box->setMinimumWidth(190);
    auto *l = new QVBoxLayout(box);
    ComboBox2 = dropDown({QStringLiteral("JPG"), QStringLiteral("PNG"), QStringLiteral("GIF"), QStringLiteral("BMP")}, 0);
    l->addWidget(ComboBox2);
    Label3 = new QLabel(QStringLiteral("Качество"));
    TrackBar1 = trackBar(1, 100, 90);
    Edit3 = valueField();
    Edit3->setText(QStringLiteral("90"));
    auto *quality = barWithField(TrackBar1, Edit3);
    l->addWidget(Label3);
    l->addWidget(quality);
    auto *icons = new QGroupBox(QStringLiteral("Иконки изображений"));
    auto *il = new QHBoxLayout(icons);
    ComboBox5 = new QComboBox;
    // Editable with NoInsert: a typed size is used, but it is not added to the list.
    ComboBox5->setEditable(true);
    ComboBox5->setInsertPolicy(QComboBox::NoInsert);
    ComboBox5->addItems({QStringLiteral("50"), QStringLiteral("80"), QStringLiteral("100"), QStringLiteral("120"),
                         QStringLiteral("150"), QStringLiteral("200"), QStringLiteral("250"), QStringLiteral("320")});
    ComboBox5->setEditText(QStringLiteral("100"));
    il->addWidget(ComboBox5);
    l->addWidget(icons);

    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBarChange(TrackBar1, Edit3); });
    connect(Edit3, &QLineEdit::editingFinished, this, &TForm1::Edit3Exit);
    connect(ComboBox2, &QComboBox::activated, this, &TForm1::ComboBox2Change);
    // A typed size takes effect when editing finishes, and a picked one through activated.
    connect(ComboBox5->lineEdit(), &QLineEdit::editingFinished, this, &TForm1::ComboBox5Exit);
    connect(ComboBox5, &QComboBox::activated, this, &TForm1::ComboBox5Exit);
    return box;
}

// ---- start and end -------------------------------------------------------------------------

void TForm1::Timer5Timer()
{
    Timer5->stop();
    // settingsRead_ keeps a second run from loading again over the user's changes.
    if (settingsRead_)
        return;
    DravethSettings s;
    bool haveFile = false, readable = true;
    try {
        IniFile ini;
        // When the file is absent, load returns false and the defaults in s are kept.
        // applySettings is skipped, so the controls keep their built values, and at close the file
        // is written anew.
        haveFile = ini.load(iniPath_);
        if (haveFile)
            s = readDravethSettings(ini);
    } catch (const FileError &e) {
        // A file that exists but cannot be read is left alone: never written over at the end.
        readable = false;
        message(QString::fromLocal8Bit(e.what()));
    }
    usableFolders(s, picturesFolder_);
    if (haveFile)
        applySettings(s);
    InputDir = s.inputDir;
    OutputDir = s.outputDir;

    // setCurrentIndex in applySettings does not emit activated, so the quality row's visibility is
    // set here for the loaded save type.
    ComboBox2Change();
    // The icon size before the folders, so that the first thumbnails are made at their size
    // and not once more a second later.
    ComboBox5Exit();
    setPaneFolder(0, InputDir);
    setPaneFolder(1, OutputDir);
    FormResize();
    // Only names that still point at existing files are loaded into the previews.
    if (!tileFile.isEmpty() && QFileInfo(tileFile).isFile())
        loadPictureInto(Image3, tileFile);
    if (!backgroundFile.isEmpty() && QFileInfo(backgroundFile).isFile())
        loadPictureInto(Image4, backgroundFile);
    settingsRead_ = readable;
}

void TForm1::applySettings(const DravethSettings &s)
{
    Edit1->setText(QString::number(s.width));
    Edit2->setText(QString::number(s.height));
    ComboBox1->setCurrentIndex(s.method);
    CheckBox1->setChecked(s.strokes[0]);
    CheckBox2->setChecked(s.strokes[1]);
    CheckBox3->setChecked(s.strokes[2]);
    CheckBox4->setChecked(s.strokes[3]);
    TrackBar2->setValue(s.difference);
    // The field is taken from the slider after QSlider clamps the value into its range: a stored
    // 150 shows as 100.
    Edit4->setText(QString::number(TrackBar2->value()));
    ComboBox4->setCurrentIndex(s.sign);
    PageControl3->setCurrentIndex(s.pencilType);
    Shape1->setColour(s.pencilColour);
    Shape7->setColour(s.pencilGradient1);
    Shape8->setColour(s.pencilGradient2);
    TrackBar3->setValue(s.norm);
    Edit5->setText(QString::number(TrackBar3->value()));
    {
        // Blocked so PageControl2Change does not run mid-load. FormResize runs once from
        // Timer5Timer after everything is applied.
        const QSignalBlocker block(PageControl2);
        PageControl2->setCurrentIndex(s.backgroundType);
    }
    Shape2->setColour(s.backgroundColour);
    Shape3->setColour(s.corners[0]);
    Shape4->setColour(s.corners[1]);
    Shape5->setColour(s.corners[2]);
    Shape6->setColour(s.corners[3]);
    tileFile = s.tileFile;
    backgroundFile = s.backgroundFile;
    ComboBox2->setCurrentIndex(s.saveType);
    TrackBar1->setValue(s.quality);
    Edit3->setText(QString::number(TrackBar1->value()));
    ComboBox5->setEditText(QString::number(s.iconSize));
}

DravethSettings TForm1::currentSettings() const
{
    DravethSettings s;
    s.inputDir = paneFolder(0);
    s.outputDir = paneFolder(1);
    // Text that does not read as a number is saved through integerOr with 640 and 480 as the
    // fallbacks.
    s.width = integerOr(Edit1->text(), 640);
    s.height = integerOr(Edit2->text(), 480);
    s.method = ComboBox1->currentIndex();
    s.strokes = {CheckBox1->isChecked(), CheckBox2->isChecked(), CheckBox3->isChecked(), CheckBox4->isChecked()};
    s.difference = TrackBar2->value();
    s.sign = ComboBox4->currentIndex();
    s.pencilType = PageControl3->currentIndex();
    s.pencilColour = Shape1->colour();
    s.pencilGradient1 = Shape7->colour();
    s.pencilGradient2 = Shape8->colour();
    s.norm = TrackBar3->value();
    s.backgroundType = PageControl2->currentIndex();
    s.backgroundColour = Shape2->colour();
    s.corners = {Shape3->colour(), Shape4->colour(), Shape5->colour(), Shape6->colour()};
    s.tileFile = tileFile;
    s.backgroundFile = backgroundFile;
    s.saveType = ComboBox2->currentIndex();
    s.quality = TrackBar1->value();
    // currentText is the typed text of the editable box, not just a listed item.
    s.iconSize = integerOr(ComboBox5->currentText(), 100);
    return s;
}

DrawingSettings TForm1::drawingSettings() const
{
    const DravethSettings s = currentSettings();
    DrawingSettings d;
    // Indices are cast straight to enums, so the order of the combo items and tab pages must match
    // the order of those enums.
    d.method = Resampling(s.method);
    d.width = s.width;
    d.height = s.height;
    d.directions = s.strokes;
    d.threshold = s.difference;
    d.sign = StrokeSign(s.sign);
    d.pencil = PencilType(s.pencilType);
    d.pencilColour = s.pencilColour;
    d.pencilGradient1 = s.pencilGradient1;
    d.pencilGradient2 = s.pencilGradient2;
    d.norm = s.norm;
    d.background = BackgroundType(s.backgroundType);
    d.backgroundColour = s.backgroundColour;
    d.corners = s.corners;
    // The tile and background are taken from the pictures already loaded into the views, not
    // reread from their file names.
    d.tile = Image3->picture();
    d.backgroundPicture = Image4->picture();
    d.placement = PicturePlacement(ComboBox6->currentIndex());
    return d;
}

void TForm1::FormCloseQuery()
{
    // Written only once read: a close before the settings came in must not put first-start
    // values over the user's file.
    if (!settingsRead_)
        return;
    try {
        IniFile ini;
        // The existing file is loaded first and then written over key by key, rather than starting
        // from an empty one.
        ini.load(iniPath_);
        writeDravethSettings(currentSettings(), ini);
        ini.save(iniPath_);
    } catch (const FileError &e) {
        message(QString::fromLocal8Bit(e.what()));
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    FormCloseQuery();
    // The window always closes, even when saving failed and a message was shown.
    event->accept();
}

void TForm1::N12Click()
{
    // Ends the program without asking the window to close, so the settings stay as they were.
    QCoreApplication::exit(0);
}

// ---- settings controls ---------------------------------------------------------------------

void TForm1::TrackBarChange(QSlider *bar, QLineEdit *field)
{
    field->setText(QString::number(bar->value()));
}

void TForm1::Edit4Exit()
{
    // A slider at its value emits nothing, so typing 150 into a field whose slider already sits at
    // 100 would otherwise leave 150 shown. Rewriting the field from the slider below keeps the two
    // in step.
    TrackBar2->setValue(fieldValue(Edit4->text(), 10, 0, 100));
    Edit4->setText(QString::number(TrackBar2->value()));
}

void TForm1::Edit3Exit()
{
    TrackBar1->setValue(fieldValue(Edit3->text(), 90, 1, 100));
    Edit3->setText(QString::number(TrackBar1->value()));
}

void TForm1::Edit5Exit()
{
    TrackBar3->setValue(fieldValue(Edit5->text(), 20, 1, 255));
    Edit5->setText(QString::number(TrackBar3->value()));
}

void TForm1::ComboBox2Change()
{
    // Index 0 is JPG, the only format that shows the quality row; parentWidget hides the slider
    // and its field together.
    const bool jpeg = ComboBox2->currentIndex() == 0;
    Label3->setVisible(jpeg);
    TrackBar1->parentWidget()->setVisible(jpeg);
}

void TForm1::ShapeMouseDown(ColourSwatch *swatch)
{
    quint32 colour = swatch->colour();
    // With no colour hook set, a press does nothing.
    if (askColour && askColour(colour))
        swatch->setColour(colour);
}

void TForm1::Image3Click()
{
    const QString name = askPictureName ? askPictureName() : QString();
    if (name.isEmpty())
        return;
    tileFile = name;
    loadPictureInto(Image3, name);
}

void TForm1::Image4Click()
{
    const QString name = askPictureName ? askPictureName() : QString();
    if (name.isEmpty())
        return;
    backgroundFile = name;
    loadPictureInto(Image4, name);
}

void TForm1::loadPictureInto(FitImageView *view, const QString &file)
{
    try {
        QImage picture;
        // When read_bitmap returns false, the view keeps its previous picture.
        if (read_bitmap(picture, file))
            view->setPicture(picture);
    } catch (const FileError &e) {
        message(QString::fromLocal8Bit(e.what()));
    }
}

void TForm1::PageControl2Change()
{
    // Page 1 is the gradient page. Its preview may have been resized while hidden, so the corners
    // and gradient are redone; other pages just repaint.
    if (PageControl2->currentIndex() == 1)
        FormResize();
    else
        PageControl2->currentWidget()->update();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize()
{
    // Worked example: Image5 at 200x120 with 24x24 swatches puts Shape4 at (176,0), Shape5 at
    // (0,96) and Shape6 at (176,96).
    const int w = Image5->width(), h = Image5->height();
    Shape3->move(0, 0);
    Shape4->move(w - Shape4->width(), 0);
    Shape5->move(0, h - Shape5->height());
    Shape6->move(Shape4->x(), Shape5->y());
    N3Click();
    N8Click();
}

void TForm1::N11Click()
{
    // Rendered at the view's own size, so the fit scale is exactly 1 and the gradient is drawn
    // pixel for pixel.
    Image5->setPicture(cornerGradient(Image5->width(), Image5->height(),
                                      {Shape3->colour(), Shape4->colour(), Shape5->colour(), Shape6->colour()}));
}

void TForm1::N16Click()
{
    Image6->setPicture(twoColourGradient(Image6->width(), Image6->height(), Shape7->colour(), Shape8->colour()));
}

void TForm1::setSizePreset(int width, int height)
{
    Edit1->setText(QString::number(width));
    Edit2->setText(QString::number(height));
}

void TForm1::N10Click()
{
    // The width text is kept before Edit1 is overwritten, so the two values swap.
    const QString width = Edit1->text();
    Edit1->setText(Edit2->text());
    Edit2->setText(width);
}

// ---- preview -------------------------------------------------------------------------------

void TForm1::turnPhoto(const std::function<void(const QImage &, QImage &)> &turn)
{
    const QImage copy = Image1->picture();
    // A width of 0 means no photo is loaded.
    if (copy.width() == 0)
        return;
    QImage turned;
    turn(copy, turned);
    // A turn that could not have its memory leaves the photo as it was.
    if (turned.isNull())
        return message(reasonText(Reason::NoMemoryForThisPicture));
    // setPicture drops the cached scaled pixmap, so the turned photo is rescaled on the next
    // paint.
    Image1->setPicture(turned);
}

void TForm1::N901Click()
{
    turnPhoto([](const QImage &s, QImage &d) { bitmapRotate(s, d, 90); });
}

void TForm1::N1801Click()
{
    turnPhoto([](const QImage &s, QImage &d) { bitmapRotate(s, d, 180); });
}

void TForm1::N2701Click()
{
    turnPhoto([](const QImage &s, QImage &d) { bitmapRotate(s, d, 270); });
}

void TForm1::N5Click()
{
    turnPhoto([](const QImage &s, QImage &d) { bitmapMirrorHor(s, d); });
}

void TForm1::N6Click()
{
    turnPhoto([](const QImage &s, QImage &d) { bitmapMirrorVert(s, d); });
}

void TForm1::bandDown(QMouseEvent *e)
{
    // The band starts as an empty rectangle anchored at the press point, and only for a left press
    // over a loaded photo. Any other press removes a shown band.
    if (e->button() == Qt::LeftButton && Image1->picture().width() >= 1)
        Image1->showBand(QRect(e->position().toPoint(), QSize(0, 0)));
    else
        Image1->hideBand();
}

void TForm1::bandMove(QMouseEvent *e)
{
    if (!Image1->bandVisible())
        return;
    QRect band = Image1->band();
    const QPoint p = e->position().toPoint();
    // The left and top stay at the press point, and the size follows the pointer, negative when
    // dragged up or left. A press at (100,80) and a move to (60,120) give a width of -40 and a
    // height of 40.
    band.setWidth(p.x() - band.left());
    band.setHeight(p.y() - band.top());
    Image1->showBand(band);
}

void TForm1::bandUp(QMouseEvent *e)
{
    if (!Image1->bandVisible())
        return;
    // The release position becomes the band's last corner before it is converted.
    bandMove(e);
    const QRect band = Image1->band();
    // bandToPicture is given the band in view coordinates with the view and picture sizes, and
    // returns picture coordinates.
    const PictureSpan span =
        bandToPicture(band.left(), band.top(), band.width(), band.height(), Image1->size(), Image1->picture().size());
    xx1 = span.x1;
    xx2 = span.x2;
    yy1 = span.y1;
    yy2 = span.y2;
    // A span that is flat in either axis, as from a click without a drag, converts nothing.
    if (xx1 != xx2 && yy1 != yy2)
        N23Click();
    // Hidden only after N23Click, which checks bandVisible to decide whether to cut; hiding first
    // would convert the whole photo.
    Image1->hideBand();
}

// ---- conversion ----------------------------------------------------------------------------

void TForm1::N23Click()
{
    // A value field still being typed into (the preview takes no focus) gets its range first.
    confirmEditedField(this);
    // Named after the photo the preview actually holds, whatever the grid shows by now.
    const QImage photo = Image1->picture();
    if (photo.isNull() || loadedPhoto_.isEmpty())
        return;
    // The output goes into the second pane's folder, with the format chosen in ComboBox2.
    const QString target = drawingPath(loadedPhoto_, paneFolder(1), saveFormatName(ComboBox2->currentIndex()));
    // Converting is refused when the target would be the photo file itself.
    if (sameFile(loadedPhoto_, target)) {
        message(SameFileText);
        return;
    }
    QImage source = photo;
    // The band is shown only during a release, so a conversion from the menu uses the whole photo.
    // The span is inclusive: xx1 = 10 and xx2 = 49 cut 40 columns.
    if (Image1->bandVisible())
        bitmapCut(photo, xx1, yy1, xx2 - xx1 + 1, yy2 - yy1 + 1, source);

    const DrawingSettings settings = drawingSettings();
    DrawingResult result;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    result = makeDrawing(source, settings);
    QApplication::restoreOverrideCursor();
    if (!result.error.isEmpty()) {
        message(result.error);
        return;
    }
    try {
        // Transparency is requested only for the transparent background. The quality is the
        // slider's value.
        save_bitmap(result.picture, target, settings.background == BackgroundType::Transparent, TrackBar1->value());
        QImage written;
        // The result is read back from disk, so the preview shows the file as saved, JPEG losses
        // included.
        read_bitmap(written, target);
        Image2->setPicture(written);
    } catch (const FileError &e) {
        message(QString::fromLocal8Bit(e.what()));
        return;
    }
    // The player is created at the first conversion that succeeds and is owned by the window.
    if (!sound_)
        sound_ = new SoundPlayer(this);
    sound_->play(CurPath + QStringLiteral("/sound.wav"));
    previewStack_->setCurrentWidget(Image2);
    GroupBox11->setTitle(QStringLiteral("Просмотр: ") + target);
}

// ---- help ----------------------------------------------------------------------------------

void TForm1::N13Click()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(CurPath + QStringLiteral("/Draveth.chm")));
}

void TForm1::N17Click()
{
    QDesktopServices::openUrl(QUrl(siteUrl() + QStringLiteral("/products/narvelle/help/draveth/")));
}

void TForm1::N15Click()
{
    // With no about box set, the item does nothing.
    if (AboutBox)
        AboutBox->exec();
}

void TForm1::message(const QString &text)
{
    // Every message uses the same plain box, titled with the program name and with a single OK
    // button.
    PlainMessageBox::exec(this, QMessageBox::NoIcon, QStringLiteral("Draveth"), text, QMessageBox::Ok);
}

} // namespace draveth
