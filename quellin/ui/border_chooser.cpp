/*
 * BorderGrid paints kColumns x kRows border pictures separated by one-pixel lines and keeps a
 * selected number. It emits chosen for a click or arrow key only when that number changes. TForm2
 * builds the dialog around the grid, a colour swatch and a checkbox. Each user action writes into
 * the GridModel's settings and emits changed, while refresh copies the settings back into the
 * widgets. Because setSelected and QCheckBox::setChecked emit neither chosen nor clicked, refresh
 * raises no changed signal.
 */
#include "border_chooser.h"

#include "colour_ref.h"
#include "colour_swatch.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quellin {

BorderGrid::BorderGrid(const std::array<Border, kBorderCount> *borders, QWidget *parent)
    : QWidget(parent), m_borders(borders)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

QSize BorderGrid::sizeHint() const
{
    // Each cell plus the one-pixel line before it, and one closing line: 5 * 133 + 5 + 1 = 671
    // wide and 2 * 200 + 2 + 1 = 403 tall.
    return QSize(kColumns * kCellWidth + kColumns + 1, kRows * kCellHeight + kRows + 1);
}

void BorderGrid::setSelected(int number)
{
    // Out-of-range numbers, for example from a settings file, select the nearest valid border
    // instead of indexing past the array.
    m_selected = std::clamp(number, 0, kBorderCount - 1);
    update();
}

void BorderGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The mid colour shows through the one-pixel gaps left between cells as grid lines.
    painter.fillRect(rect(), palette().mid());
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            DrawGrid1DrawCell(painter, column, row);
}

void BorderGrid::DrawGrid1DrawCell(QPainter &painter, int column, int row)
{
    // Cells are numbered row by row. Column 2 of row 1 is number 7, drawn at x = 1 + 2 * 134 = 269
    // and y = 1 + 200 + 1 = 202.
    const int number = row * kColumns + column;
    const QRect cell(1 + column * (kCellWidth + 1), 1 + row * (kCellHeight + 1), kCellWidth, kCellHeight);
    if (m_borders && !(*m_borders)[number].picture.isNull())
        painter.drawImage(cell, (*m_borders)[number].picture, QRect(0, 0, 200, 300));
    else
        painter.fillRect(cell, palette().base());
    // The selection frame is 4 px wide, 2 px inside the cell; with focus, a dotted frame is drawn
    // 5 px inside it.
    if (number == m_selected) {
        painter.setPen(QPen(palette().highlight(), 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(2, 2, -2, -2));
        if (hasFocus()) {
            painter.setPen(QPen(palette().highlightedText(), 1, Qt::DotLine));
            painter.drawRect(cell.adjusted(5, 5, -5, -5));
        }
    }
}

void BorderGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    // This inverts the layout of DrawGrid1DrawCell: x = 135 gives (135 - 1) / 134 = 1, column 1. A
    // gap pixel such as x = 134 falls to the cell on its left.
    const int column = (p.x() - 1) / (kCellWidth + 1);
    const int row = (p.y() - 1) / (kCellHeight + 1);
    // The x >= 1 and y >= 1 tests are needed because integer division truncates toward zero, so x
    // = 0 would otherwise count as column 0.
    if (p.x() >= 1 && p.y() >= 1 && column < kColumns && row < kRows)
        choose(row * kColumns + column);
}

void BorderGrid::keyPressEvent(QKeyEvent *event)
{
    // At an edge the arrow leaves the number unchanged, so choose emits nothing; keys other than
    // arrows go to QWidget.
    int column = m_selected % kColumns, row = m_selected / kColumns;
    switch (event->key()) {
    case Qt::Key_Left: column = std::max(0, column - 1); break;
    case Qt::Key_Right: column = std::min(kColumns - 1, column + 1); break;
    case Qt::Key_Up: row = std::max(0, row - 1); break;
    case Qt::Key_Down: row = std::min(kRows - 1, row + 1); break;
    default: QWidget::keyPressEvent(event); return;
    }
    choose(row * kColumns + column);
}

void BorderGrid::choose(int number)
{
    // Re-clicking the selected cell or pressing an arrow against the edge emits no chosen signal.
    if (number == m_selected)
        return;
    setSelected(number);
    emit chosen(m_selected);
}

TForm2::TForm2(GridModel &model, const std::array<Border, kBorderCount> *borders, QWidget *parent)
    : QDialog(parent), m_model(model)
{
    setWindowTitle(tr("Borders"));
    DrawGrid1 = new BorderGrid(borders, this);
    DrawGrid1->setObjectName(QStringLiteral("DrawGrid1"));
    connect(DrawGrid1, &BorderGrid::chosen, this, [this](int number) { DrawGrid1Click(number); });

    Shape1 = new ColourSwatch(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    connect(Shape1, &ColourSwatch::clicked, this, [this] { Shape1MouseDown(); });
    CheckBox1 = new QCheckBox(tr("Don't use border"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) { CheckBox1Click(on); });

    auto *controls = new QHBoxLayout;
    auto *label = new QLabel(tr("Background color"), this);
    label->setObjectName(QStringLiteral("Label1"));
    controls->addWidget(label);
    controls->addWidget(Shape1);
    controls->addSpacing(24);
    controls->addWidget(CheckBox1);
    controls->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DrawGrid1);
    layout->addLayout(controls);
    // The dialog stays at the size of its fixed-size grid and controls.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Fills the widgets from the model before the dialog is first shown.
    refresh();
}

void TForm2::refresh()
{
    const GridSettings &s = m_model.data.settings;
    DrawGrid1->setSelected(s.border);
    Shape1->setColour(colourFromRef(s.background));
    CheckBox1->setChecked(s.noBorder);
}

void TForm2::DrawGrid1Click(int number)
{
    // Clamped again because this method is public and can be called with any number, not only from
    // the grid.
    m_model.data.settings.border = std::clamp(number, 0, kBorderCount - 1);
    emit changed();
}

void TForm2::Shape1MouseDown()
{
    const QColor chosen = chooseColour(this, Shape1->colour(), tr("Background color"));
    // An invalid colour leaves the model and the swatch as they were, and emits nothing.
    if (!chosen.isValid())
        return;
    // The setting keeps the colour in its colourRef form, while the swatch gets the QColor.
    m_model.data.settings.background = colourRef(chosen);
    Shape1->setColour(chosen);
    emit changed();
}

void TForm2::CheckBox1Click(bool checked)
{
    m_model.data.settings.noBorder = checked;
    emit changed();
}

} // namespace quellin
