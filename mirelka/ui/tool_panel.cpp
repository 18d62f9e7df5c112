/*
 * Builds the floating tool panel. Its sliders, tone grid, palette bar and tool pages edit the main
 * window's hue sets in rcolors, and the settings go back through toolSettings, edgeSmoothing and
 * Desaturate. Every slider is a SliderPair, a QSlider and a QSpinBox kept equal through each
 * other's signals, and the code reads the track. The tab bar chooses one hue set. The grid, the
 * range slider and the palette bar then show and edit that set, and N11Click repaints the bar from
 * the set's palette table. Form3 points at the panel while it lives.
 */
#include "tool_panel.h"

#include "main_window.h"
#include "view_rules.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QIcon>
#include <QPixmap>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace mirelka {

TForm3 *Form3 = nullptr;

// ---- SliderPair -----------------------------------------------------------------------------

int SliderPair::position() const
{
    // The track's value stands for the pair, because the spin box follows it through the
    // connections made in makePair.
    return track->value();
}

void SliderPair::setRange(int minimum, int maximum, int position)
{
    // The range is set before the value, so a position outside the old range is not clamped to it.
    // For example, setRange(100, 1000, 200) on a 0 to 300 track ends at 200.
    track->setRange(minimum, maximum);
    track->setValue(position);
    spin->setRange(minimum, maximum);
    spin->setValue(position);
}

namespace {

SliderPair makePair(int minimum, int maximum, int position)
{
    SliderPair pair;
    pair.track = new QSlider(Qt::Horizontal);
    pair.spin = new QSpinBox;
    pair.setRange(minimum, maximum, position);
    // The two connections cannot loop: setValue emits valueChanged only when the value actually
    // changes.
    QObject::connect(pair.track, &QSlider::valueChanged, pair.spin, &QSpinBox::setValue);
    QObject::connect(pair.spin, &QSpinBox::valueChanged, pair.track, &QSlider::setValue);
    return pair;
}

QGroupBox *pairGroup(const QString &caption, const SliderPair &pair)
{
    auto *group = new QGroupBox(caption);
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(6, 2, 6, 2);
    // Adding the widgets to the row reparents them to the group, which until then had no parent.
    row->addWidget(pair.track, 1);
    row->addWidget(pair.spin);
    return group;
}

// The small pictures of the tool pages.
QIcon toolIcon(int page)
{
    // Page indexes follow the order of buildToolPages, and any index from 4 up draws the
    // desaturation picture.
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (page) {
    case 0: // brush
        p.setPen(QPen(QColor(120, 80, 40), 3));
        p.drawLine(4, 16, 13, 7);
        p.setBrush(QColor(220, 40, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(14.5, 5.5), 4, 4);
        break;
    case 1: // smoothing
        p.setPen(QPen(QColor(40, 90, 200), 2));
        p.drawLine(2, 6, 18, 6);
        p.drawLine(2, 10, 18, 10);
        p.drawLine(2, 14, 18, 14);
        break;
    case 2: { // blur
        QRadialGradient g(10, 10, 8);
        g.setColorAt(0, QColor(60, 60, 60));
        g.setColorAt(1, QColor(60, 60, 60, 0));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(10, 10), 8, 8);
        break;
    }
    case 3: // brightness
        p.setPen(QPen(QColor(230, 170, 0), 2));
        p.setBrush(QColor(255, 210, 0));
        p.drawEllipse(QPointF(10, 10), 5, 5);
        break;
    default: // desaturation
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 50, 50));
        p.drawRect(2, 3, 8, 14);
        p.setBrush(QColor(128, 128, 128));
        p.drawRect(10, 3, 8, 14);
        break;
    }
    return QIcon(pixmap);
}

} // namespace

// ---- ToneGrid -------------------------------------------------------------------------------

ToneGrid::ToneGrid(QWidget *parent) : QWidget(parent)
{
    // The sum leaves a one-pixel grey line before each cell and one after the last cell.
    setFixedSize(Columns * (CellWidth + 1) + 1, Rows * (CellHeight + 1) + 1);
    // A right-click emits customContextMenuRequested, which TForm3 turns into gridMenu.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

QRect ToneGrid::cellRect(int col, int r) const
{
    // For example, with a CellWidth of 20, column 2 starts at x = 1 + 2 * 21 = 43.
    return QRect(1 + col * (CellWidth + 1), 1 + r * (CellHeight + 1), CellWidth, CellHeight);
}

void ToneGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(160, 160, 160));
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c)
            if (drawCell)
                drawCell(painter, cellRect(c, r), r * Columns + c);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // The dotted outline is shrunk by one pixel so it stays inside the selected cell.
    painter.drawRect(cellRect(column, row).adjusted(0, 0, -1, -1));
}

void ToneGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    // This inverts cellRect. A grid-line pixel counts as the cell before it, and the clamp maps
    // clicks on the outer border to the edge cells.
    column = std::clamp((p.x() - 1) / (CellWidth + 1), 0, Columns - 1);
    row = std::clamp((p.y() - 1) / (CellHeight + 1), 0, Rows - 1);
    // Any button moves the selection, so a right-click selects the cell the context menu then acts
    // on. Only the left button triggers onClick.
    update();
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
}

void ToneGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && onDoubleClick)
        onDoubleClick();
}

// ---- PaletteBar -----------------------------------------------------------------------------

PaletteBar::PaletteBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(24);
    setMinimumWidth(180);
}

void PaletteBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The bitmap has one column per palette entry and is stretched to the bar's width.
    painter.drawImage(rect(), bitmap);
}

void PaletteBar::mousePressEvent(QMouseEvent *event)
{
    if (onPress)
        onPress(event);
}

// ---- TForm3 ---------------------------------------------------------------------------------

TForm3::TForm3(TForm1 *form1) : QWidget(form1, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), form1_(form1)
{
    Form3 = this;
    setWindowTitle(QStringLiteral("Панель инструментов"));
    // The colour dialog sits behind a hook that Image1MouseDown calls, so it can be replaced.
    askColour = [this](QColor initial) { return QColorDialog::getColor(initial, this); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(4);
    layout->addWidget(buildHueGroup());
    pair2 = makePair(1, 100, 20);
    layout->addWidget(pairGroup(QStringLiteral("Радиус действия инструмента"), pair2));
    auto *drawing = new QGroupBox(QStringLiteral("Параметры рисования"));
    auto *drawingRow = new QVBoxLayout(drawing);
    CheckBox1 = new QCheckBox(QStringLiteral("Алгоритм \"прямой видимости\""));
    CheckBox1->setChecked(true);
    drawingRow->addWidget(CheckBox1);
    layout->addWidget(drawing);
    layout->addWidget(buildToolPages());
    layout->addWidget(buildButtons());
    StatusBar1 = new QStatusBar;
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(StatusBar1);

    connect(pair1.track, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    // Only track changes are connected; edits in a spin box arrive through its track.
    connect(pair2.track, &QSlider::valueChanged, this, [this] { TrackBar2Change(); });

    // One column per palette entry, at the bar's fixed height of 24. N11Click fills it, and
    // N22Click sets up the brush window from the starting radius of 20.
    Image1->bitmap = QImage(256, Image1->height(), QImage::Format_BGR888);
    N11Click();
    form1_->N22Click();
    setFixedSize(sizeHint());

    // Beside the main window's right edge once it stands.
    QTimer::singleShot(1000, this, [this] {
        const QRect main = form1_->frameGeometry();
        move(main.left() + main.width() - 100, main.top() + 100);
    });
}

QWidget *TForm3::buildHueGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Выбранные оттенки"));
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(6, 2, 6, 4);
    TabControl1 = new QTabBar;
    TabControl1->setExpanding(false);
    TabControl1->setUsesScrollButtons(false);
    TabControl1->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 14px; padding: 2px 3px; }"));
    // One tab per hue set, labelled from 1; set() turns the current tab into a set index.
    for (int i = 1; i <= RCOLORS::Sets; ++i)
        TabControl1->addTab(QString::number(i));
    connect(TabControl1, &QTabBar::currentChanged, this, [this] { TabControl1Change(); });
    column->addWidget(TabControl1);

    DrawGrid1 = new ToneGrid;
    // The grid keeps no tone data; it asks TForm3 to draw each cell and reports clicks back.
    DrawGrid1->drawCell = [this](QPainter &p, QRect r, int i) { drawToneCell(p, r, i); };
    DrawGrid1->onClick = [this] { DrawGrid1Click(); };
    DrawGrid1->onDoubleClick = [this] { DrawGrid1DblClick(); };
    gridMenu = new QMenu(this);
    connect(gridMenu->addAction(QStringLiteral("Удалить оттенок")), &QAction::triggered, this,
            [this] { DeleteToneClick(); });
    connect(gridMenu->addAction(QStringLiteral("Удалить все оттенки")), &QAction::triggered, this,
            [this] { DeleteAllTonesClick(); });
    connect(gridMenu->addAction(QStringLiteral("Удалить оттенки со значениями")), &QAction::triggered, this,
            [this] { DeleteTonesWithValuesClick(); });
    connect(gridMenu->addAction(QStringLiteral("Удалить оттенки во всех вкладках")), &QAction::triggered, this,
            [this] { DeleteTonesAllTabsClick(); });
    gridMenu->addSeparator();
    connect(gridMenu->addAction(QStringLiteral("Обновить палитру")), &QAction::triggered, this,
            [this] { N11Click(); });
    connect(DrawGrid1, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { gridMenu->popup(DrawGrid1->mapToGlobal(pos)); });
    column->addWidget(DrawGrid1, 0, Qt::AlignHCenter);

    pair1 = makePair(0, 100, HueSet::DefaultRange);
    column->addWidget(pairGroup(QStringLiteral("Ширина диапазона оттенков"), pair1));
    return group;
}

QWidget *TForm3::buildToolPages()
{
    PageControl1 = new QTabWidget;
    // The desaturation page has an empty tooltip; like the other pages, its tab shows only its
    // icon.
    static const char *const hints[] = {"Кисть", "Сглаживание", "Размытие", "Яркость", ""};
    QWidget *pages[5];
    QVBoxLayout *columns[5];
    for (int i = 0; i < 5; ++i) {
        pages[i] = new QWidget;
        columns[i] = new QVBoxLayout(pages[i]);
        columns[i]->setContentsMargins(4, 4, 4, 4);
        PageControl1->addTab(pages[i], toolIcon(i), QString());
        PageControl1->setTabToolTip(i, QString::fromUtf8(hints[i]));
    }

    pair4 = makePair(0, 255, 255);
    pair3 = makePair(0, 10, 5);
    columns[0]->addWidget(pairGroup(QStringLiteral("Непрозрачность кисти"), pair4));
    columns[0]->addWidget(pairGroup(QStringLiteral("Сглаживание границ"), pair3));
    auto *colour = new QGroupBox(QStringLiteral("Новый цвет"));
    auto *colourRow = new QVBoxLayout(colour);
    Image1 = new PaletteBar;
    // Only the button and the x position in bar pixels are passed on.
    Image1->onPress = [this](QMouseEvent *e) { Image1MouseDown(e->button(), int(e->position().x())); };
    colourRow->addWidget(Image1);
    columns[0]->addWidget(colour);

    pair8 = makePair(1, 10, 2);
    pair6 = makePair(1, 100, 30);
    columns[1]->addWidget(pairGroup(QStringLiteral("Радиус сглаживания"), pair8));
    columns[1]->addWidget(pairGroup(QStringLiteral("Порог сглаживания"), pair6));

    pair7 = makePair(1, 100, 10);
    columns[2]->addWidget(pairGroup(QStringLiteral("Радиус сглаживания"), pair7));

    auto *modes = new QGroupBox(QStringLiteral("Изменение яркости"));
    auto *modeColumn = new QVBoxLayout(modes);
    static const char *const modeCaptions[] = {"увеличить (%)", "уменьшить (%)", "светлее (градации)",
                                               "темнее (градации)"};
    for (int i = 0; i < 4; ++i) {
        RadioGroup1[i] = new QRadioButton(QString::fromUtf8(modeCaptions[i]));
        modeColumn->addWidget(RadioGroup1[i]);
        connect(RadioGroup1[i], &QRadioButton::clicked, this, [this, i] { RadioGroup1Click(i); });
    }
    // Mode 0 starts checked, but RadioGroup1Click is not called here, so pair9 keeps its 0 to 300
    // range until a mode is clicked.
    RadioGroup1[0]->setChecked(true);
    columns[3]->addWidget(modes);
    pair9 = makePair(0, 300, 100);
    columns[3]->addWidget(pairGroup(QStringLiteral("Величина"), pair9));

    pair5 = makePair(0, 100, 30);
    pair10 = makePair(0, 100, 100);
    columns[4]->addWidget(pairGroup(QStringLiteral("Мягкость порога"), pair5));
    columns[4]->addWidget(pairGroup(QStringLiteral("Процент обесцвечивания"), pair10));
    ComboBox1 = new QComboBox;
    // Index 1 means the result is used; Button1Click passes currentIndex() == 1 as fromResult.
    ComboBox1->addItems({QStringLiteral("использовать фон"), QStringLiteral("использовать результат")});
    columns[4]->addWidget(ComboBox1);
    Button1 = new QPushButton(QStringLiteral("Обесцветить изображение"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    columns[4]->addWidget(Button1);

    for (QVBoxLayout *c : columns)
        c->addStretch(1);
    return PageControl1;
}

QWidget *TForm3::buildButtons()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    BitBtn3 = new QPushButton(QStringLiteral("Восстановить"));
    BitBtn1 = new QPushButton(QStringLiteral("Повтор"));
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"));
    // The buttons take no focus, so clicking one leaves keyboard focus where it was.
    for (QPushButton *b : {BitBtn3, BitBtn1, BitBtn2}) {
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
    }
    connect(BitBtn3, &QPushButton::clicked, this, [this] { form1_->RestoreClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { form1_->RedoClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { form1_->UndoClick(); });
    return row;
}

int TForm3::set() const
{
    // The clamp keeps the set index valid when the bar reports -1, meaning no current tab.
    return std::clamp(TabControl1->currentIndex(), 0, RCOLORS::Sets - 1);
}

int TForm3::page() const
{
    return PageControl1->currentIndex();
}

TForm3::~TForm3()
{
    if (Form3 == this)
        Form3 = nullptr;
}

void TForm3::setPage(int p)
{
    PageControl1->setCurrentIndex(p);
}

ToolSettings TForm3::toolSettings() const
{
    ToolSettings s;
    s.set = set();
    s.rangeWidth = pair1.position();
    s.radius = pair2.position();
    s.opacity = pair4.position();
    s.lineOfSight = CheckBox1->isChecked();
    s.smoothRadius = pair8.position();
    s.smoothThreshold = pair6.position();
    s.blurRadius = pair7.position();
    for (int i = 0; i < 4; ++i)
        if (RadioGroup1[i]->isChecked())
            s.brightMode = i;
    s.brightAmount = pair9.position();
    return s;
}

int TForm3::edgeSmoothing() const
{
    return pair3.position();
}

void TForm3::refreshTones()
{
    DrawGrid1->update();
}

int TForm3::referenceDifference(int i) const
{
    // This is the largest per-channel distance between tone i and ALT_R, ALT_G and ALT_B. For
    // example, tone (100, 150, 200) against (90, 170, 195) gives max(10, 20, 5) = 20.
    const Rgb &t = form1_->rcolors.sets[set()].tones[i];
    return std::max({std::abs(t.red - form1_->ALT_R), std::abs(t.green - form1_->ALT_G),
                     std::abs(t.blue - form1_->ALT_B)});
}

void TForm3::drawToneCell(QPainter &painter, QRect r, int i)
{
    const HueSet &hues = form1_->rcolors.sets[set()];
    // Cells past the set's count are painted white.
    if (i >= hues.count) {
        painter.fillRect(r, Qt::white);
        return;
    }
    const Rgb &t = hues.tones[i];
    painter.fillRect(r, QColor(t.red, t.green, t.blue));
    const int d = referenceDifference(i);
    // The number appears only within the range width; for example, a difference of 20 with a width
    // of 30 shows "20".
    if (d > pair1.position())
        return;
    QFont font = painter.font();
    font.setPointSize(8);
    painter.setFont(font);
    // White text is used when the channel sum is below 385, a little over half of 765; black
    // otherwise.
    painter.setPen(t.red + t.green + t.blue < 385 ? Qt::white : Qt::black);
    painter.drawText(r, Qt::AlignHCenter | Qt::AlignTop, QString::number(d));
}

void TForm3::TabControl1Change()
{
    refreshTones();
    // Moving the slider to the set's stored range fires TrackBar1Change, which writes the same
    // value back; the palette bar is then redrawn for the new set.
    pair1.track->setValue(form1_->rcolors.sets[set()].range);
    N11Click();
}

void TForm3::TrackBar1Change()
{
    // The grid repaints because which cells show numbers depends on this width.
    form1_->rcolors.sets[set()].range = pair1.position();
    refreshTones();
}

void TForm3::TrackBar2Change()
{
    form1_->N22Click();
}

void TForm3::DrawGrid1Click()
{
    const HueSet &hues = form1_->rcolors.sets[set()];
    const int i = DrawGrid1->selectedIndex();
    // A selection past the last tone clears the status message.
    if (i < hues.count) {
        const Rgb &t = hues.tones[i];
        StatusBar1->showMessage(QStringLiteral("Цвет: #") + colourText(t.red, t.green, t.blue));
    } else {
        StatusBar1->clearMessage();
    }
}

void TForm3::DrawGrid1DblClick()
{
    DeleteToneClick();
}

void TForm3::DeleteToneClick()
{
    form1_->rcolors.deleteTone(set(), DrawGrid1->selectedIndex());
    refreshTones();
}

void TForm3::DeleteAllTonesClick()
{
    form1_->rcolors.clearColor(set());
    refreshTones();
    // The reset width reaches the cleared set through TrackBar1Change.
    pair1.track->setValue(HueSet::DefaultRange);
    N11Click();
}

void TForm3::DeleteTonesWithValuesClick()
{
    const int s = set();
    // Going backwards means each tone after a deleted index has already been checked.
    for (int i = form1_->rcolors.sets[s].count - 1; i >= 0; --i)
        if (referenceDifference(i) <= pair1.position())
            form1_->rcolors.deleteTone(s, i);
    refreshTones();
}

void TForm3::DeleteTonesAllTabsClick()
{
    form1_->rcolors.clearAllColors();
    // When tab 0 is already current, no currentChanged is emitted, so the refresh and the slider
    // update are done here as well.
    TabControl1->setCurrentIndex(0);
    refreshTones();
    pair1.track->setValue(form1_->rcolors.sets[0].range);
    N11Click();
}

void TForm3::Image1MouseDown(Qt::MouseButton button, int x)
{
    MYPALETTE &palette = form1_->rcolors.sets[set()].palette;
    // A left click edits an anchor's colour, and cancelling the dialog leaves it unchanged. A
    // right click unsets the anchor and a middle click clears the palette. In every case the bar
    // is redrawn.
    const int a = paletteAnchorAt(x, Image1->width());
    if (button == Qt::LeftButton) {
        const Rgb &old = palette.anchors[a];
        const QColor chosen = askColour(QColor(old.red, old.green, old.blue));
        if (chosen.isValid())
            palette.set(a, chosen.red(), chosen.green(), chosen.blue());
    } else if (button == Qt::RightButton) {
        palette.unset(a);
    } else if (button == Qt::MiddleButton) {
        palette.clear();
    }
    N11Click();
}

void TForm3::N11Click()
{
    QImage &bar = Image1->bitmap;
    const MYPALETTE &palette = form1_->rcolors.sets[set()].palette;
    for (int y = 0; y < bar.height(); ++y) {
        uchar *row = bar.scanLine(y);
        for (int j = 0; j < 256; ++j) {
            // Bytes are written blue, green, red, the order Format_BGR888 stores.
            row[3 * j] = palette.table[j].blue;
            row[3 * j + 1] = palette.table[j].green;
            row[3 * j + 2] = palette.table[j].red;
        }
    }
    const int h = bar.height();
    // Each anchor is marked two columns wide, clamped at column 255. The mark is white in the top
    // three rows and black in the bottom three, so an anchor at 255 gets one column.
    for (int k = 0; k < MYPALETTE::Anchors; ++k) {
        const int x = paletteAnchorColumn(k);
        for (int column = x; column <= std::min(x + 1, 255); ++column)
            for (int m = 0; m < std::min(3, h); ++m) {
                uchar *top = bar.scanLine(m) + 3 * column;
                uchar *bottom = bar.scanLine(h - 1 - m) + 3 * column;
                top[0] = top[1] = top[2] = 255;
                bottom[0] = bottom[1] = bottom[2] = 0;
            }
    }
    Image1->update();
}

void TForm3::RadioGroup1Click(int mode)
{
    // Each mode gets its own range, and setRange always resets the position. Increase uses 100 to
    // 1000 starting at 200, decrease 1 to 100 at 50, and lighter or darker 1 to 255 at 50.
    if (mode == 0)
        pair9.setRange(100, 1000, 200);
    else if (mode == 1)
        pair9.setRange(1, 100, 50);
    else
        pair9.setRange(1, 255, 50);
}

void TForm3::Button1Click()
{
    DesaturationSettings d;
    d.set = set();
    d.percent = pair10.position();
    d.softBand = pair5.position();
    // The hue set's range width comes from the same slider the tone grid uses.
    d.range = pair1.position();
    form1_->Desaturate(d, ComboBox1->currentIndex() == 1);
}

} // namespace mirelka
