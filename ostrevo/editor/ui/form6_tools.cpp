// The main window's retouch tools: their buttons and pages, the mouse gestures on the
// picture and the selection drawn over it. The tools' work on the layers is strip_tools.h,
// the brush strokes the eraser's.
#include "form6.h"

#include "form11.h"
#include "picture_view.h"
#include "strip_document.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace ostrevo_editor {

namespace {

// Text for one tool: the caption of its tool-bar button and the explanation on its page.
struct ToolLook {
    const char *button; // short caption of the tool button
    const char *hint;   // the page's explanation
};
// Entry i describes Tool(i), so the order must follow the enum: createToolButtons and
// createToolPages both index this table with the tool's number. Entry 0's hint is never read,
// because the page loop starts at 1.
const ToolLook kLooks[kToolCount] = {
    {"Ретушь", nullptr}, // the eraser's page is built with its sliders
    {"+ Столбцы",
     "Протяните мышь по горизонтали: после столбца, с которого начато выделение, вставляется столько его копий, "
     "сколько столбцов выделено. Меняются все три слоя."},
    {"− Столбцы", "Выделите столбцы, протянув мышь по горизонтали: они удаляются из всех трёх слоёв."},
    {"Заливка ↕",
     "Выделите столбцы, протянув мышь по горизонтали: в результате они заменяются столбцами фона. "
     "Выделение начинается не левее первого видимого столбца."},
    {"+ Строки",
     "Протяните мышь по вертикали: после строки, с которой начато выделение, вставляется столько её копий, "
     "сколько строк выделено. Меняются все три слоя."},
    {"− Строки", "Выделите строки, протянув мышь по вертикали: они удаляются из всех трёх слоёв."},
    {"Заливка ↔", "Выделите строки, протянув мышь по вертикали: в результате они заменяются строками фона."},
    {"Градиент",
     "Выделите столбцы, протянув мышь по горизонтали: столбцы между крайними выделенными становятся плавным "
     "переходом от левого к правому во всех трёх слоях."},
    {"Ускорение",
     "Нажмите на картинку и ведите мышь вправо: выше линии нажатия пройденные столбцы растягиваются "
     "(до «Ускорение» + 1 раз), ниже сжимаются, на линии остаются как были. Меняются все три слоя."},
};

// The colour of a band tool's selection.
QColor bandColour(Tool tool)
{
    // Red marks the two deleting tools, blue the gradient, and green every other band tool (insert
    // and background fill).
    switch (tool) {
    case Tool::DelColumn:
    case Tool::DelRow:
        return QColor(255, 0, 0);
    case Tool::Gradient:
        return QColor(0, 0, 255);
    default:
        return QColor(0, 128, 0);
    }
}

} // namespace

// Makes one checkable button per tool, in table order. Each click lambda captures its own i, so a
// button's position in ToolButtons is also its tool number. ToolButton15 names the eraser's
// button, which is checked at start.
void TForm6::createToolButtons(QToolBar *bar)
{
    for (int i = 0; i < kToolCount; ++i) {
        auto *button = new QToolButton(bar);
        button->setText(QString::fromUtf8(kLooks[i].button));
        button->setToolTip(toolCaption(Tool(i)));
        button->setCheckable(true);
        connect(button, &QToolButton::clicked, this, [this, i] { ToolButtonClick(i); });
        bar->addWidget(button);
        ToolButtons[i] = button;
    }
    ToolButton15 = ToolButtons[0];
    ToolButton15->setChecked(true);
}

// Adds one tab per tool from 1 up. Only the Acceleration page gets the slider and the edit box.
// PageControl1Change and ToolButtonClick use a tab's index as a tool number, so these tabs must
// land at positions 1 up, with the eraser's page at 0. TrackBar3 and Edit3 are created only inside
// the Acceleration branch, so the code after the loop needs that tool to be among them.
void TForm6::createToolPages()
{
    for (int i = 1; i < kToolCount; ++i) {
        auto *page = new QWidget(PageControl1);
        auto *row = new QHBoxLayout(page);
        if (Tool(i) == Tool::Acceleration) {
            row->addWidget(new QLabel(QStringLiteral("Ускорение"), page));
            TrackBar3 = new QSlider(Qt::Horizontal, page);
            // Edit3Exit clamps typed values to this same 1..10 range.
            TrackBar3->setRange(1, 10);
            TrackBar3->setFixedWidth(200);
            row->addWidget(TrackBar3);
            Edit3 = new QLineEdit(page);
            Edit3->setFixedWidth(50);
            row->addWidget(Edit3);
        }
        auto *hint = new QLabel(QString::fromUtf8(kLooks[i].hint), page);
        hint->setWordWrap(true);
        row->addWidget(hint, 1);
        PageControl1->addTab(page, toolCaption(Tool(i)));
    }
    // The initial values are set before the connects, so loading ACCELERATION does not run
    // TrackBar3Change.
    TrackBar3->setValue(ACCELERATION);
    Edit3->setText(QString::number(ACCELERATION));
    connect(TrackBar3, &QSlider::valueChanged, this, &TForm6::TrackBar3Change);
    connect(Edit3, &QLineEdit::editingFinished, this, &TForm6::Edit3Exit);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm6::PageControl1Change);
}

void TForm6::ToolButton15Click()
{
    ToolButtonClick(int(Tool::Eraser));
}

// Buttons and tabs both come here, so this is the one place where the tool changes. An index
// outside the table is ignored. A stroke still open is ended first, so it is recorded under the
// eraser. Clearing m_toolPress drops a band that is half drawn. All buttons are unchecked and then
// the chosen one is checked, which keeps one button on.
void TForm6::ToolButtonClick(int index)
{
    if (index < 0 || index >= kToolCount)
        return;
    if (ERASER_MODE != -1)
        endStroke();
    m_toolPress = false;
    m_tool = Tool(index);
    REGIM = toolName(m_tool);
    if (m_tool == Tool::Eraser)
        ERASER_MODE = -1;
    N16Click();
    ToolButtons[index]->setChecked(true);
    {
        // Without the blocker, setCurrentIndex would emit currentChanged and re-enter through
        // PageControl1Change.
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(index);
    }
    N15Click();
    ScrollBox1->viewport()->update();
}

void TForm6::PageControl1Change(int index)
{
    ToolButtonClick(index);
}

void TForm6::N16Click()
{
    for (QToolButton *button : ToolButtons)
        button->setChecked(false);
}

// The slider is the source of ACCELERATION; the edit box only mirrors it.
void TForm6::TrackBar3Change(int value)
{
    ACCELERATION = value;
    Edit3->setText(QString::number(value));
}

// Text that does not parse falls back to 5, and the value is then clamped to the slider's range.
// For example, "42" gives 10, "abc" gives 5 and "0" gives 1. Setting the slider then updates
// ACCELERATION through TrackBar3Change.
void TForm6::Edit3Exit()
{
    bool ok = false;
    int v = Edit3->text().trimmed().toInt(&ok);
    v = std::clamp(ok ? v : 5, TrackBar3->minimum(), TrackBar3->maximum());
    Edit3->setText(QString::number(v));
    TrackBar3->setValue(v);
}

// Takes a snapshot labelled with REGIM, the name of the current tool set in ToolButtonClick. It
// does nothing before a picture is loaded.
void TForm6::N14Click()
{
    if (!LOADED)
        return;
    N13Click();
    m_doc->snapshot(REGIM);
}

void TForm6::RevertEdits()
{
    if (!LOADED)
        return;
    // The open stroke is ended before revertPixelEdit, so the revert does not run in the middle of
    // a stroke.
    if (ERASER_MODE != -1)
        endStroke();
    m_doc->revertPixelEdit();
    N13Click();
}

// Form11 is created once, with this window as parent, and then reused. It receives the point as
// the view gave it, not divided by SCALE.
void TForm6::openPixelEditor(QPoint p)
{
    if (!Form11)
        Form11 = new TForm11(this);
    Form11->PIXEL_X = p.x();
    Form11->PIXEL_Y = p.y();
    Form11->show();
    Form11->raise();
    Form11->Redraw1Click();
}

// With the eraser, a right click opens the pixel editor and a left click starts a stroke; a second
// press during a stroke is ignored. With a band tool, a left press records the anchor X0, Y0 in
// view pixels. For Acceleration it also starts m_accel over the document's width and the displayed
// height.
void TForm6::Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint p)
{
    if (!LOADED)
        return;
    if (m_tool == Tool::Eraser) {
        if (button == Qt::RightButton) {
            // Not in the middle of a stroke: the pixel editor writes the layers the eraser paints.
            if (ERASER_MODE == -1)
                openPixelEditor(p);
            return;
        }
        if (button != Qt::LeftButton || ERASER_MODE != -1)
            return;
        // Shift beats Ctrl, which beats Alt. For example, Ctrl+Alt gives mode 3, and no modifier
        // gives 1.
        ERASER_MODE = modifiers & Qt::ShiftModifier ? 2 : modifiers & Qt::ControlModifier ? 3 : modifiers & Qt::AltModifier ? 4 : 1;
        m_doc->beginStroke();
        m_outline = true;
        m_outlineCentre = p;
        ScrollBox1->viewport()->update();
        return;
    }
    if (button != Qt::LeftButton)
        return;
    m_toolPress = true;
    X0 = p.x();
    Y0 = p.y();
    m_selectionEnd = p;
    if (m_tool == Tool::Acceleration) {
        m_accel.begin(p.x(), p.y(), m_doc->size().width(), ScrollBox1->displaySize().height());
        ACCELERATION_LEVEL = m_accel.level();
    }
    ScrollBox1->viewport()->update();
}

void TForm6::Image1MouseMove(QPoint p)
{
    // The mouse position and status are updated before the LOADED check, so they also change with
    // no picture.
    MOUSE_X = p.x();
    MOUSE_Y = p.y();
    N15Click();
    if (!LOADED)
        return;
    if (ERASER_MODE != -1) {
        m_outlineCentre = p;
        // Each move adds a document pixel, trunc(view / SCALE). For example, with SCALE 2.5, x = 7
        // gives column 2.
        m_doc->addPoint(int(std::trunc(p.x() / SCALE)), int(std::trunc(p.y() / SCALE)), EraserMode(ERASER_MODE),
                        OPACITY, m_brush);
        ScrollBox1->viewport()->update();
        return;
    }
    if (!m_toolPress)
        return;
    if (m_tool == Tool::Acceleration)
        m_accel.move(p.x(), p.y(), SCALE, ACCELERATION);
    m_selectionEnd = p;
    ScrollBox1->viewport()->update();
}

// Only the left button counts. A stroke ends wherever it is released. A band tool acts only if its
// press began on the picture. m_toolPress is cleared before the repaint, so the band disappears as
// the tool is applied.
void TForm6::Image1MouseUp(Qt::MouseButton button, QPoint p)
{
    if (button != Qt::LeftButton)
        return;
    if (ERASER_MODE != -1) {
        endStroke();
        return;
    }
    if (!m_toolPress)
        return;
    m_toolPress = false;
    ScrollBox1->viewport()->update();
    if (LOADED)
        applyTool(p);
}

// Leaving the picture ends and records any open stroke. A band press is left pending.
void TForm6::Image1MouseLeave()
{
    StatusPanel[2]->clear();
    if (ERASER_MODE != -1)
        endStroke();
}

// Turns the anchor and the release into document bands through bandBetween. Tools that change the
// size get their layers from editLayersToResize, the others from editLayers. The insert tools copy
// the column or row under the press point, count times. When toolMessage gives text, it is shown
// and no snapshot is taken. N13Click runs in both cases.
void TForm6::applyTool(QPoint release)
{
    const Band cols = bandBetween(X0, release.x(), SCALE);
    const Band rows = bandBetween(Y0, release.y(), SCALE);
    const bool resizes = m_tool == Tool::AddColumn || m_tool == Tool::DelColumn || m_tool == Tool::AddRow
                         || m_tool == Tool::DelRow || m_tool == Tool::Acceleration;
    Layers &layers = resizes ? m_doc->editLayersToResize() : m_doc->editLayers();
    ToolOutcome outcome = ToolOutcome::Unchanged;
    switch (m_tool) {
    case Tool::Eraser:
        return;
    case Tool::AddColumn:
        outcome = addColumns(layers, int(std::trunc(X0 / SCALE)), cols.count);
        break;
    case Tool::DelColumn:
        outcome = deleteColumns(layers, cols.start, cols.count);
        break;
    case Tool::VBackFill: {
        // No further left than the first column in sight; the right edge stays.
        const int first = int(std::trunc(ScrollBox1->scrollX() / SCALE));
        const int start = std::max(cols.start, first);
        outcome = fillColumnsFromBackground(layers, start, cols.count - (start - cols.start));
        break;
    }
    case Tool::AddRow:
        outcome = addRows(layers, int(std::trunc(Y0 / SCALE)), rows.count);
        break;
    case Tool::DelRow:
        outcome = deleteRows(layers, rows.start, rows.count);
        break;
    case Tool::HBackFill:
        outcome = fillRowsFromBackground(layers, rows.start, rows.count);
        break;
    case Tool::Gradient:
        outcome = gradientColumns(layers, cols.start, cols.count);
        if (outcome == ToolOutcome::Changed)
            m_doc->markAllLayersChanged();
        break;
    case Tool::Acceleration:
        outcome = accelerate(layers, m_accel.takeWeights());
        break;
    }
    N13Click();
    const QString refused = toolMessage(outcome);
    if (!refused.isEmpty()) {
        showMessage(refused);
        return;
    }
    m_doc->snapshot(toolName(m_tool));
}

// The mode and outline are reset before the document ends the stroke, so a repaint no longer draws
// the brush circle.
void TForm6::endStroke()
{
    ERASER_MODE = -1;
    m_outline = false;
    m_doc->endStroke(QStringLiteral("eraser"));
    N13Click();
}

// The brush outline while a stroke is open takes priority over any band. Its diameter is
// trunc(SCALE * 2 * RADIUS). For example, SCALE 1.5 and RADIUS 10 give 30, drawn from the centre
// minus 15.
void TForm6::paintOutline(QPainter &painter)
{
    if (m_outline) {
        const int d = int(std::trunc(SCALE * 2 * RADIUS));
        const QRect circle(m_outlineCentre.x() - d / 2, m_outlineCentre.y() - d / 2, d, d);
        painter.setBrush(Qt::NoBrush);
        // Black under white dashes: the outline shows on light and dark pictures alike.
        painter.setPen(QPen(Qt::black, 1));
        painter.drawEllipse(circle);
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.drawEllipse(circle);
        return;
    }
    if (!m_toolPress)
        return;
    const QSize display = ScrollBox1->displaySize();
    if (m_tool == Tool::Acceleration) {
        // A bar 3 pixels wide at the mouse, hatched vertically in white: a white line down
        // each of its columns.
        painter.setPen(QPen(Qt::white, 1));
        // Draws three lines, from x − 1 to x + 1, the full displayed height.
        for (int x = m_selectionEnd.x() - 1; x <= m_selectionEnd.x() + 1; ++x)
            painter.drawLine(x, 0, x, display.height() - 1);
        return;
    }
    QRect band;
    const QColor colour = bandColour(m_tool);
    Qt::BrushStyle hatch = Qt::VerPattern;
    if (selectsColumns(m_tool)) {
        // The width is at least 1, so a click without a drag still shows a line. For example, X0
        // 40 with an end at 25 gives x = 25 and width 15.
        band = QRect(std::min(X0, m_selectionEnd.x()), 0, std::max(1, std::abs(m_selectionEnd.x() - X0)), display.height());
    } else {
        band = QRect(0, std::min(Y0, m_selectionEnd.y()), display.width(), std::max(1, std::abs(m_selectionEnd.y() - Y0)));
        hatch = Qt::HorPattern;
    }
    painter.setPen(QPen(colour, 1));
    painter.setBrush(QBrush(colour, hatch));
    // Shrinking by one keeps the 1-pixel pen inside the band. A 1-pixel band shrinks to width 0,
    // which is invalid, so that band is drawn as it is.
    painter.drawRect(band.adjusted(0, 0, -1, -1).isValid() ? band.adjusted(0, 0, -1, -1) : band);
}

} // namespace ostrevo_editor
