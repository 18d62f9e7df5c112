/*
 * Builds the main window from three tabs: a settings tab whose widgets currentSettings and
 * applySettings map to and from Settings, a list tab whose table holds the file paths in column 1,
 * and a preview tab that composes the current row with composeFile and shows the source and the
 * result. Settings are loaded from m_settingsFile in the constructor and written back in
 * closeEvent. Processing the whole list is handed to a TForm2 dialog. Files given at construction
 * fill the list and start that batch after one second; with the auto-close box checked, the
 * program then exits with the batch status. The file, folder and message dialogs sit behind
 * replaceable std::function members.
 */
#include "main_window.h"

#include "about_box.h"
#include "batch.h"
#include "batch_dialog.h"
#include "colour_box.h"
#include "file_error.h"
#include "platform.h"
#include "preview_image.h"
#include "plain_text.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <optional>

namespace sovrant {

TForm1 *Form1 = nullptr;

namespace {

// Items run from 0 to kMaxThickness, so the current index is the thickness itself: currentSettings
// reads it and applySettings sets it as an index.
QComboBox *thicknessBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    for (int t = 0; t <= kMaxThickness; ++t)
        box->addItem(QString::number(t));
    return box;
}

QPushButton *button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setMinimumHeight(28);
    return b;
}

} // namespace

// An empty settingsFile falls back to settingsFilePath given "Sovrant.ini".
TForm1::TForm1(const QStringList &files, const QString &settingsFile, QWidget *parent)
    : QMainWindow(parent), m_settingsFile(settingsFile.isEmpty() ? settingsFilePath(QStringLiteral("Sovrant.ini")) : settingsFile)
{
    setWindowTitle(QStringLiteral("Sovrant"));
    resize(1000, 720);
    askOpenNames = [this] {
        return QFileDialog::getOpenFileNames(this, QStringLiteral("Добавить изображения"), QString(),
                                             QStringLiteral("Изображения (*.jpg *.jpeg *.png *.gif *.bmp);;Все файлы (*)"));
    };
    // Reports the chosen filter as a 1-based index, from 1 for BMP to 4 for JPEG, which
    // BitBtn6Click uses to pick the extension. A filter that is not in the list gives indexOf -1,
    // so the result is 0.
    askSaveName = [this](int &filterIndex) {
        const QStringList filters = {QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("GIF Image (*.gif)"),
                                     QStringLiteral("Portable Network Graphics (*.png)"),
                                     QStringLiteral("JPEG Image File (*.jpg)")};
        // The PNG filter is the one preselected.
        QString selected = filters[2];
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить как"), QString(),
                                                          filters.join(QStringLiteral(";;")), &selected);
        // If the preselected PNG filter is left as it is, selected stays filters[2] and
        // filterIndex becomes 3.
        filterIndex = int(filters.indexOf(selected)) + 1;
        return name;
    };
    askFolder = [this](const QString &start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Выберите каталог"), start);
    };
    showMessage = [this](const QString &text) { PlainMessageBox::information(this, QStringLiteral("Sovrant"), text); };

    PageControl1 = new QTabWidget(this);
    SettingsTab = createSettingsTab();
    ListTab = createListTab();
    PreviewTab = createPreviewTab();
    PageControl1->addTab(SettingsTab, QStringLiteral("Параметры"));
    PageControl1->addTab(ListTab, QStringLiteral("Список изображений"));
    PageControl1->addTab(PreviewTab, QStringLiteral("Предпросмотр"));
    setCentralWidget(PageControl1);
    createMenus();
    // Panel 0 shows the list size; panels 1 and 2 show the source and result sizes set by
    // composeRow.
    for (int i = 0; i < 3; ++i) {
        StatusPanel[i] = new QLabel(this);
        StatusPanel[i]->setMinimumWidth(220);
        statusBar()->addWidget(StatusPanel[i]);
    }

    Settings settings;
    try {
        settings = loadSettings(m_settingsFile);
    } catch (const FileError &e) {
        // When the file throws FileError, the settings come instead from a second loadSettings
        // call with an empty name, and the reason is reported.
        settings = loadSettings(QString());
        // In the interactive case the message box is queued through a zero-delay timer, so it
        // opens once the event loop runs rather than inside the constructor.
        const QString text = QStringLiteral("Не удалось прочитать настройки: ") + e.reason();
        // A run from the command line reports without stopping for a message box.
        if (!files.isEmpty())
            std::fprintf(stderr, "Sovrant: %s\n", text.toLocal8Bit().constData());
        else
            QTimer::singleShot(0, this, [this, text] { showMessage(text); });
    }
    // Runs after createMenus, since it checks N17 or N18 through N17Click and N18Click.
    applySettings(settings);

    if (!files.isEmpty()) {
        PageControl1->setCurrentWidget(ListTab);
        setRows(files);
        // m_autoClose is set only here, from the loaded settings, so only a start with files can
        // end the program after the batch.
        m_autoClose = CheckBox2->isChecked();
    }
    refreshStatus();

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    // started is captured once. The one-second single shot starts the batch only when files were
    // given, and does nothing otherwise.
    connect(Timer1, &QTimer::timeout, this, [this, started = !files.isEmpty()] {
        if (started)
            BitBtn1Click();
    });
    Timer1->start(1000);
}

TForm1::~TForm1()
{
    // Clears the global only when it still refers to this window.
    if (Form1 == this)
        Form1 = nullptr;
}

QWidget *TForm1::createSettingsTab()
{
    auto *tab = new QWidget(this);
    auto *grid = new QGridLayout(tab);

    auto *frames = new QGroupBox(QStringLiteral("Рамки"), tab);
    auto *fl = new QGridLayout(frames);
    fl->addWidget(new QLabel(QStringLiteral("Толщина"), frames), 0, 1);
    fl->addWidget(new QLabel(QStringLiteral("Цвет"), frames), 0, 2);
    // Pointers to the member pointers let one loop create and store the three thickness boxes and
    // three colour boxes. Index k of 0, 1 and 2 is the outer, middle and inner frame, matching
    // FrameSettings.
    QComboBox **thick[3] = {&ComboBox1, &ComboBox2, &ComboBox3};
    ColourBox **colours[3] = {&ColorBox1, &ColorBox2, &ColorBox3};
    const char *names[3] = {"Внешняя рамка", "Средняя рамка", "Внутренняя рамка"};
    for (int k = 0; k < 3; ++k) {
        *thick[k] = thicknessBox(frames);
        *colours[k] = new ColourBox(frames);
        fl->addWidget(new QLabel(QString::fromUtf8(names[k]), frames), k + 1, 0);
        fl->addWidget(*thick[k], k + 1, 1);
        fl->addWidget(*colours[k], k + 1, 2);
    }

    auto *shadows = new QGroupBox(QStringLiteral("Тень"), tab);
    auto *sl = new QFormLayout(shadows);
    ComboBox4 = thicknessBox(shadows);
    ComboBox5 = new QComboBox(shadows);
    // The item index is stored as shadowDirection, with 0 meaning no shadow.
    ComboBox5->addItems({QStringLiteral("Нет теней"), QStringLiteral("Сверху"), QStringLiteral("Снизу"),
                         QStringLiteral("Справа внизу"), QStringLiteral("Справа"), QStringLiteral("Справа вверху"),
                         QStringLiteral("Слева внизу"), QStringLiteral("Слева"), QStringLiteral("Слева вверху")});
    ColorBox4 = new ColourBox(shadows);
    TrackBar1 = new QSlider(Qt::Horizontal, shadows);
    TrackBar1->setRange(0, 255);
    auto *transparency = new QLabel(shadows);
    // The number beside the slider follows valueChanged, so it changes only when the value does.
    connect(TrackBar1, &QSlider::valueChanged, transparency, [transparency](int v) { transparency->setNum(v); });
    auto *tl = new QHBoxLayout;
    tl->addWidget(TrackBar1);
    tl->addWidget(transparency);
    sl->addRow(QStringLiteral("Толщина"), ComboBox4);
    sl->addRow(QStringLiteral("Направление"), ComboBox5);
    sl->addRow(QStringLiteral("Цвет"), ColorBox4);
    sl->addRow(QStringLiteral("Прозрачность"), tl);

    auto *background = new QGroupBox(QStringLiteral("Фон"), tab);
    auto *bl = new QFormLayout(background);
    ColorBox5 = new ColourBox(background);
    bl->addRow(QStringLiteral("Цвет фона"), ColorBox5);

    auto *transform = new QGroupBox(QStringLiteral("Преобразование"), tab);
    auto *xl = new QGridLayout(transform);
    // Sharing the transform group box as parent makes these four buttons exclusive; in order they
    // give FrameSettings type 0 to 3.
    RadioButton5 = new QRadioButton(QStringLiteral("Добавить внешние рамки"), transform);
    RadioButton6 = new QRadioButton(QStringLiteral("Наложить рамки поверх изображения"), transform);
    RadioButton7 = new QRadioButton(QStringLiteral("Вписать в текущий размер"), transform);
    RadioButton8 = new QRadioButton(QStringLiteral("Вписать в заданный прямоугольник"), transform);
    Edit3 = new QLineEdit(transform);
    Edit4 = new QLineEdit(transform);
    CheckBox1 = new QCheckBox(QStringLiteral("С учётом пропорций"), transform);
    xl->addWidget(RadioButton5, 0, 0, 1, 4);
    xl->addWidget(RadioButton6, 1, 0, 1, 4);
    xl->addWidget(RadioButton7, 2, 0, 1, 4);
    xl->addWidget(RadioButton8, 3, 0, 1, 4);
    xl->addWidget(new QLabel(QStringLiteral("Ширина"), transform), 4, 0);
    xl->addWidget(Edit3, 4, 1);
    xl->addWidget(new QLabel(QStringLiteral("Высота"), transform), 4, 2);
    xl->addWidget(Edit4, 4, 3);
    xl->addWidget(CheckBox1, 5, 0, 1, 4);

    auto *format = new QGroupBox(QStringLiteral("Формат результирующего файла"), tab);
    auto *ml = new QVBoxLayout(format);
    // FileType 0 to 4 is stored as save.fileType in this order, with 0 meaning the source's own
    // format.
    const char *formats[5] = {"Тот же, что и у исходного", "BMP", "JPG", "PNG", "GIF"};
    for (int k = 0; k < 5; ++k) {
        FileType[k] = new QRadioButton(QString::fromUtf8(formats[k]), format);
        ml->addWidget(FileType[k]);
    }

    auto *save = new QGroupBox(QStringLiteral("Сохранение"), tab);
    auto *vl = new QGridLayout(save);
    // RadioButton1 to RadioButton4 give save.operation 0 to 3; Edit1, Edit2 and Edit7 hold the
    // folder, the subfolder and the suffix.
    RadioButton1 = new QRadioButton(QStringLiteral("Переписывать исходные файлы"), save);
    RadioButton2 = new QRadioButton(QStringLiteral("Сохранять в каталог"), save);
    RadioButton3 = new QRadioButton(QStringLiteral("Сохранять в подкаталог"), save);
    RadioButton4 = new QRadioButton(QStringLiteral("Добавлять суффикс в имя файла"), save);
    Edit1 = new QLineEdit(save);
    Edit2 = new QLineEdit(save);
    Edit7 = new QLineEdit(save);
    Button1 = new QPushButton(QStringLiteral("Выбрать"), save);
    vl->addWidget(RadioButton1, 0, 0, 1, 3);
    vl->addWidget(RadioButton2, 1, 0);
    vl->addWidget(Edit1, 1, 1);
    vl->addWidget(Button1, 1, 2);
    vl->addWidget(RadioButton3, 2, 0);
    vl->addWidget(Edit2, 2, 1);
    vl->addWidget(RadioButton4, 3, 0);
    vl->addWidget(Edit7, 3, 1);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    auto *commandLine = new QGroupBox(QStringLiteral("Командная строка"), tab);
    auto *cl = new QVBoxLayout(commandLine);
    CheckBox2 = new QCheckBox(QStringLiteral("Закрывать приложение после выполнения задания"), commandLine);
    cl->addWidget(CheckBox2);

    grid->addWidget(frames, 0, 0);
    grid->addWidget(shadows, 1, 0);
    grid->addWidget(background, 2, 0);
    grid->addWidget(transform, 0, 1);
    grid->addWidget(format, 1, 1);
    grid->addWidget(save, 2, 1, 2, 1);
    grid->addWidget(commandLine, 3, 0);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(2, 1);
    return tab;
}

QWidget *TForm1::createListTab()
{
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    // Starts with one empty row. Column 0 holds 1-based numbers and column 1 the paths, which is
    // the only column files() reads.
    StringGrid1 = new QTableWidget(1, 2, tab);
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Файл")});
    StringGrid1->setColumnWidth(0, 50);
    StringGrid1->setColumnWidth(1, 600);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->verticalHeader()->hide();
    // Whole rows are selected, so the rows of a selection range map straight onto list indices.
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Contiguous selection matches N27Click, which removes one block of rows.
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The actions added to the table below make up its right-click menu.
    StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { StringGrid1DblClick(); });

    const auto listAction = [this](const QString &text, void (TForm1::*handler)()) {
        auto *a = new QAction(text, StringGrid1);
        connect(a, &QAction::triggered, this, handler);
        StringGrid1->addAction(a);
    };
    listAction(QStringLiteral("Добавить изображения"), &TForm1::N3Click);
    listAction(QStringLiteral("Удалить изображения из списка"), &TForm1::N27Click);
    listAction(QStringLiteral("Очистить список"), &TForm1::N14Click);
    listAction(QStringLiteral("Обработать изображения"), &TForm1::BitBtn1Click);

    auto *buttons = new QHBoxLayout;
    BitBtn2 = button(QStringLiteral("Добавить изображения"), tab);
    BitBtn3 = button(QStringLiteral("Очистить список"), tab);
    BitBtn1 = button(QStringLiteral("Обработать"), tab);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { N3Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { N14Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    layout->addWidget(StringGrid1);
    layout->addLayout(buttons);
    return tab;
}

QWidget *TForm1::createPreviewTab()
{
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    PageControl2 = new QTabWidget(tab);
    Image1 = new PreviewImage(tab);
    Image2 = new PreviewImage(tab);
    // These aliases are what N20Click, N21Click and composeRow switch PageControl2 to.
    SourceTab = Image1;
    ResultTab = Image2;
    PageControl2->addTab(Image1, QStringLiteral("Исходное изображение"));
    PageControl2->addTab(Image2, QStringLiteral("Результат"));
    auto *buttons = new QHBoxLayout;
    BitBtn4 = button(QStringLiteral("Назад"), tab);
    BitBtn7 = button(QStringLiteral("Далее"), tab);
    BitBtn8 = button(QStringLiteral("Обновить"), tab);
    BitBtn5 = button(QStringLiteral("Сохранить"), tab);
    BitBtn6 = button(QStringLiteral("Сохранить как"), tab);
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    // "Обновить" recomposes the current row with the settings as they are now.
    connect(BitBtn8, &QPushButton::clicked, this, [this] { StringGrid1DblClick(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    for (QPushButton *b : {BitBtn4, BitBtn7, BitBtn8})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(BitBtn5);
    buttons->addWidget(BitBtn6);
    layout->addWidget(PageControl2);
    layout->addLayout(buttons);
    return tab;
}

void TForm1::createMenus()
{
    // Adds an action wired to a member handler; an empty keys string sets no shortcut.
    const auto item = [this](QMenu *menu, const QString &text, const QString &keys, void (TForm1::*handler)()) {
        QAction *a = menu->addAction(text);
        if (!keys.isEmpty())
            a->setShortcut(QKeySequence(keys));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("Файл"));
    item(file, QStringLiteral("Новый"), QStringLiteral("Ctrl+N"), &TForm1::N14Click);
    item(file, QStringLiteral("Открыть"), QStringLiteral("Ctrl+O"), &TForm1::N3Click);
    item(file, QStringLiteral("Сохранить"), QStringLiteral("Ctrl+S"), &TForm1::BitBtn5Click);
    item(file, QStringLiteral("Сохранить как"), QStringLiteral("Ctrl+A"), &TForm1::BitBtn6Click);
    file->addSeparator();
    item(file, QStringLiteral("Выход"), QString(), &TForm1::N5Click);

    QMenu *view = menuBar()->addMenu(QStringLiteral("Вид"));
    N17 = item(view, QStringLiteral("Исходный размер"), QStringLiteral("F2"), &TForm1::N17Click);
    N18 = item(view, QStringLiteral("Растянуть"), QStringLiteral("F3"), &TForm1::N18Click);
    N17->setCheckable(true);
    N18->setCheckable(true);
    // An action group is exclusive by default, so only one of the two view modes is checked at a
    // time. currentSettings stores N18's state as stretch.
    auto *group = new QActionGroup(this);
    group->addAction(N17);
    group->addAction(N18);
    view->addSeparator();
    item(view, QStringLiteral("Исходное изображение"), QStringLiteral("F4"), &TForm1::N20Click);
    item(view, QStringLiteral("Результат"), QStringLiteral("F5"), &TForm1::N21Click);

    QMenu *browse = menuBar()->addMenu(QStringLiteral("Просмотр"));
    item(browse, QStringLiteral("Назад"), QStringLiteral("F6"), &TForm1::BitBtn4Click);
    item(browse, QStringLiteral("Далее"), QStringLiteral("F7"), &TForm1::BitBtn7Click);
    QAction *refresh = browse->addAction(QStringLiteral("Обновить"));
    refresh->setShortcut(QKeySequence(QStringLiteral("F8")));
    connect(refresh, &QAction::triggered, this, [this] { StringGrid1DblClick(); });

    QMenu *help = menuBar()->addMenu(QStringLiteral("Помощь"));
    item(help, QStringLiteral("Справка"), QStringLiteral("F1"), &TForm1::N6Click);
    item(help, QStringLiteral("Сетевая справка (обновляется)"), QStringLiteral("Shift+F1"), &TForm1::N8Click);
    help->addSeparator();
    item(help, QStringLiteral("О программе"), QStringLiteral("Ctrl+F1"), &TForm1::N10Click);
}

Settings TForm1::currentSettings() const
{
    Settings s;
    FrameSettings &f = s.frame;
    QComboBox *thick[3] = {ComboBox1, ComboBox2, ComboBox3};
    ColourBox *colours[3] = {ColorBox1, ColorBox2, ColorBox3};
    for (int k = 0; k < 3; ++k) {
        // currentIndex is -1 on a box with no selection, and max turns that into 0.
        f.thickness[k] = std::max(0, thick[k]->currentIndex());
        f.colour[k] = colours[k]->colour();
    }
    f.shadowThickness = std::max(0, ComboBox4->currentIndex());
    f.shadowDirection = std::max(0, ComboBox5->currentIndex());
    f.shadowColour = ColorBox4->colour();
    // The slider value, from 0 to 255, goes straight into shadowTransparency.
    f.shadowTransparency = TrackBar1->value();
    f.background = ColorBox5->colour();
    // Each radio group stores the index of its last checked button, or 0 when none is checked.
    const QRadioButton *types[4] = {RadioButton5, RadioButton6, RadioButton7, RadioButton8};
    f.type = 0;
    for (int k = 0; k < 4; ++k)
        if (types[k]->isChecked())
            f.type = k;
    f.keepProportions = CheckBox1->isChecked();
    s.widthText = Edit3->text();
    s.heightText = Edit4->text();
    // The typed texts are kept as they are, and the sizes are parsed from them by sideFromText,
    // with 640 and 480 as its second arguments.
    f.targetWidth = sideFromText(s.widthText, 640);
    f.targetHeight = sideFromText(s.heightText, 480);
    s.save.fileType = 0;
    for (int k = 0; k < 5; ++k)
        if (FileType[k]->isChecked())
            s.save.fileType = k;
    const QRadioButton *operations[4] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4};
    s.save.operation = 0;
    for (int k = 0; k < 4; ++k)
        if (operations[k]->isChecked())
            s.save.operation = k;
    s.save.folder = Edit1->text();
    s.save.subfolder = Edit2->text();
    s.save.suffix = Edit7->text();
    s.autoClose = CheckBox2->isChecked();
    s.stretch = N18->isChecked();
    return s;
}

void TForm1::applySettings(const Settings &s)
{
    const FrameSettings &f = s.frame;
    QComboBox *thick[3] = {ComboBox1, ComboBox2, ComboBox3};
    ColourBox *colours[3] = {ColorBox1, ColorBox2, ColorBox3};
    for (int k = 0; k < 3; ++k) {
        thick[k]->setCurrentIndex(f.thickness[k]);
        colours[k]->setColour(f.colour[k]);
    }
    ComboBox4->setCurrentIndex(f.shadowThickness);
    ComboBox5->setCurrentIndex(f.shadowDirection);
    ColorBox4->setColour(f.shadowColour);
    TrackBar1->setValue(f.shadowTransparency);
    ColorBox5->setColour(f.background);
    QRadioButton *types[4] = {RadioButton5, RadioButton6, RadioButton7, RadioButton8};
    // Stored indices are clamped into each radio group, so an out-of-range value checks the first
    // or the last button.
    types[std::clamp(f.type, 0, 3)]->setChecked(true);
    Edit3->setText(s.widthText);
    Edit4->setText(s.heightText);
    CheckBox1->setChecked(f.keepProportions);
    FileType[std::clamp(s.save.fileType, 0, 4)]->setChecked(true);
    QRadioButton *operations[4] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4};
    operations[std::clamp(s.save.operation, 0, 3)]->setChecked(true);
    Edit1->setText(s.save.folder);
    Edit2->setText(s.save.subfolder);
    Edit7->setText(s.save.suffix);
    CheckBox2->setChecked(s.autoClose);
    // Goes through N17Click and N18Click so that the preview widgets take the mode too, not only
    // the menu action.
    if (s.stretch)
        N18Click();
    else
        N17Click();
}

QStringList TForm1::files() const
{
    QStringList out;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        const QTableWidgetItem *item = StringGrid1->item(r, 1);
        // Empty cells are skipped, so the placeholder row of an empty table gives an empty list.
        if (item && !item->text().isEmpty())
            out << item->text();
    }
    return out;
}

void TForm1::setRows(const QStringList &files)
{
    StringGrid1->clearContents();
    // At least one row stays, so an empty list still shows a blank line. The numbers are 1-based,
    // so row 0 shows 1.
    StringGrid1->setRowCount(std::max<int>(1, int(files.size())));
    for (int r = 0; r < files.size(); ++r) {
        StringGrid1->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        StringGrid1->setItem(r, 1, new QTableWidgetItem(files[r]));
    }
    if (!files.isEmpty())
        StringGrid1->setCurrentCell(0, 1);
}

void TForm1::addFiles(const QStringList &files)
{
    // Appends after the rows already listed; duplicates are kept.
    setRows(this->files() + files);
    refreshStatus();
}

// Returns -1 only when the list is empty. With files listed but no current cell, Qt's -1 becomes
// row 0.
int TForm1::currentRow() const { return files().isEmpty() ? -1 : std::max(0, StringGrid1->currentRow()); }

void TForm1::setCurrentRow(int row)
{
    // Rows out of range are ignored.
    if (row >= 0 && row < StringGrid1->rowCount())
        StringGrid1->setCurrentCell(row, 1);
}

void TForm1::refreshStatus()
{
    const qsizetype n = files().size();
    // Cleared when the list is empty.
    StatusPanel[0]->setText(n == 0 ? QString() : QStringLiteral("Изображений в списке: %1").arg(n));
}

void TForm1::N14Click()
{
    // setRows with nothing leaves one blank row.
    setRows({});
    PageControl1->setCurrentWidget(ListTab);
    refreshStatus();
}

void TForm1::N3Click()
{
    const QStringList chosen = askOpenNames();
    // An empty choice, as from a cancelled dialog, leaves the list and the current tab as they
    // were.
    if (chosen.isEmpty())
        return;
    PageControl1->setCurrentWidget(ListTab);
    addFiles(chosen);
}

void TForm1::N27Click()
{
    const QList<QTableWidgetSelectionRange> ranges = StringGrid1->selectedRanges();
    QStringList list = files();
    if (list.isEmpty())
        return;
    // One contiguous block of rows: the first selection range, or the current row.
    int top = StringGrid1->currentRow(), bottom = top;
    if (!ranges.isEmpty()) {
        top = ranges.first().topRow();
        bottom = ranges.first().bottomRow();
    }
    // Here -1 means there is no current row and no selection, so nothing is removed.
    if (top < 0)
        return;
    // The end is clamped to the list, so a block reaching the blank placeholder row removes only
    // real paths. For rows 2 to 4 of 6, three paths go, and row 2 becomes current, holding what
    // was row 5.
    bottom = std::min<int>(bottom, int(list.size()) - 1);
    if (top <= bottom)
        list.remove(top, bottom - top + 1);
    setRows(list);
    if (!list.isEmpty())
        setCurrentRow(std::min<int>(top, int(list.size()) - 1));
    refreshStatus();
}

// Composes one row with the current settings. On success it keeps the source, the result and its
// path for saving, shows both on the preview tab and returns true; otherwise it returns false.
bool TForm1::composeRow(int row)
{
    const QStringList list = files();
    // Rows past the last path, such as the placeholder row, give false without a message.
    if (row < 0 || row >= list.size())
        return false;
    const QString path = list[row];
    QString message;
    QImage source;
    std::optional<QImage> result = composeFile(path, compositionSettings(currentSettings()), message, 0, &source);
    if (!result) {
        // A missing file or a name of no picture type leaves the last result as it was.
        if (!message.startsWith(QStringLiteral("Файл не найден")) && !message.startsWith(QStringLiteral("Неподдерживаемый")))
            showMessage(message);
        return false;
    }
    m_source = std::move(source);
    m_result = std::move(*result);
    // m_resultSource is how BitBtn5Click tells whether the stored result belongs to the row it
    // saves.
    m_resultSource = path;
    Image1->setPicture(m_source);
    Image2->setPicture(m_result);
    // The preview opens on the result page.
    PageControl1->setCurrentWidget(PreviewTab);
    PageControl2->setCurrentWidget(ResultTab);
    StatusPanel[1]->setText(QStringLiteral("Исходник: %1x%2").arg(m_source.width()).arg(m_source.height()));
    StatusPanel[2]->setText(QStringLiteral("Результат: %1x%2").arg(m_result.width()).arg(m_result.height()));
    return true;
}

// Also serves "Обновить" and the Back and Next buttons, and returns what composeRow returns.
bool TForm1::StringGrid1DblClick() { return composeRow(currentRow()); }

void TForm1::BitBtn4Click()
{
    const int row = currentRow();
    // Does nothing on the first row or on an empty list.
    if (row <= 0)
        return;
    setCurrentRow(row - 1);
    StringGrid1DblClick();
}

void TForm1::BitBtn7Click()
{
    const int row = currentRow();
    // Stops on the last row: with 3 files, row 2 does nothing.
    if (row < 0 || row >= files().size() - 1)
        return;
    setCurrentRow(row + 1);
    StringGrid1DblClick();
}

void TForm1::BitBtn5Click()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QString src = files()[row];
    // A missing source is reported here, because composeRow stays silent about it.
    if (!QFileInfo(src).isFile()) {
        showMessage(QStringLiteral("Файл не найден: ") + src);
        return;
    }
    // The result saved is the current row's own: composed now unless it is the last one made.
    if (m_resultSource != src && !composeRow(row)) {
        showMessage(QStringLiteral("Нет результата для сохранения: ") + src);
        return;
    }
    // saveComposed receives m_resultSource and the current save settings. A result already stored
    // for this row is reused even if the settings changed after it was made.
    const ItemOutcome out = saveComposed(m_result, m_resultSource, currentSettings().save);
    if (out.state != ItemOutcome::Saved)
        showMessage(out.message);
}

void TForm1::BitBtn6Click()
{
    // Nothing can be saved before a row has been composed.
    if (m_result.isNull())
        return;
    int filter = 0;
    QString name = askSaveName(filter);
    if (name.isEmpty())
        return;
    const QString extensions[4] = {QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral(".png"),
                                   QStringLiteral(".jpg")};
    // For filters 1 to 4, the matching extension is added unless the name already ends with it,
    // ignoring case: "pic" with PNG becomes "pic.png", while "pic.PNG" is kept. Filter 0 leaves
    // the name as typed.
    if (filter >= 1 && filter <= 4) {
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (QLatin1Char('.') + suffix != extensions[filter - 1])
            name += extensions[filter - 1];
    }
    saveResultAs(name);
}

void TForm1::saveResultAs(const QString &fileName)
{
    // A false return is reported as an unsupported format; a FileError is reported with its
    // reason.
    try {
        if (!saveResult(m_result, fileName))
            showMessage(QStringLiteral("Неподдерживаемый формат файла: ") + fileName);
    } catch (const FileError &e) {
        showMessage(QStringLiteral("Не удалось сохранить %1: %2").arg(fileName, e.reason()));
    }
}

void TForm1::BitBtn1Click()
{
    const QStringList list = files();
    if (list.isEmpty())
        return;
    // Uses the global Form2 when it exists, or else a dialog made here and deleted after its
    // batch. While Form2 is running, nothing happens.
    TForm2 *dialog = Form2;
    bool own = false;
    if (!dialog) {
        dialog = new TForm2(this);
        own = true;
    } else if (dialog->running()) {
        return;
    }
    const Settings s = currentSettings();
    // The current row starts at 0 and then follows each finished row through onRow.
    setCurrentRow(0);
    // showDone is off for an auto-closing run, so no message box holds up the exit.
    dialog->startBatch(list, compositionSettings(s), s.save, !m_autoClose,
                       [this](int row, const ItemOutcome &) { setCurrentRow(row); });
    // Started from the command line, the program ends with the batch, its status the exit code.
    connect(dialog, &TForm2::batchEnded, this, [this, dialog, own](int status) {
        if (own)
            dialog->deleteLater();
        if (m_autoClose)
            QApplication::exit(status);
    }, Qt::SingleShotConnection);
}

// Leaves the event loop with status 0.
void TForm1::N5Click() { QApplication::exit(0); }

void TForm1::N17Click()
{
    // Checking one action inside its exclusive group unchecks the other.
    N17->setChecked(true);
    Image1->setStretch(false);
    Image2->setStretch(false);
}

void TForm1::N18Click()
{
    N18->setChecked(true);
    Image1->setStretch(true);
    Image2->setStretch(true);
}

// Switches to the preview tab and to its source page; N21Click does the same for the result page.
void TForm1::N20Click()
{
    PageControl1->setCurrentWidget(PreviewTab);
    PageControl2->setCurrentWidget(SourceTab);
}

void TForm1::N21Click()
{
    PageControl1->setCurrentWidget(PreviewTab);
    PageControl2->setCurrentWidget(ResultTab);
}

void TForm1::Button1Click()
{
    const QString chosen = askFolder(Edit1->text());
    if (chosen.isEmpty())
        return;
    // The folder always gets a trailing '/', and choosing one also selects saving to a folder.
    Edit1->setText(chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/'));
    RadioButton2->setChecked(true);
}

void TForm1::N6Click()
{
    // Opens Sovrant.chm from the program folder with the system's handler for that file.
    QDesktopServices::openUrl(QUrl::fromLocalFile(programFolder() + QStringLiteral("/Sovrant.chm")));
}

void TForm1::N8Click()
{
    // Opens the online help page under siteUrl in the default browser.
    QDesktopServices::openUrl(QUrl(siteUrl() + QStringLiteral("/products/narvelle/help/sovrant")));
}

void TForm1::N10Click()
{
    // AboutBox may be unset, and then the command does nothing.
    if (AboutBox)
        AboutBox->exec();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    try {
        // The window closes even when saving the settings fails; the failure is only reported.
        saveSettings(currentSettings(), m_settingsFile);
    } catch (const FileError &e) {
        showMessage(QStringLiteral("Не удалось сохранить настройки: ") + e.reason());
    }
    event->accept();
}

} // namespace sovrant
