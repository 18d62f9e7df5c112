/*
 * GridView paints the grid model's cells as a fixed-size table of pictures separated by one-pixel
 * lines, and marks the current cell with a three-line frame. The mouse and the arrow keys move the
 * current cell. sizeHint, cellRect and cellAt all use the same pitch of width+1 by height+1 from
 * the grid settings, so they agree. A change of cell emits selecting before the move and clicked
 * after it, and a right press also opens the popup menu when one is set. relayout resizes the
 * widget and reclamps the current cell to the settings.
 */
#include "grid_view.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace quellin {

GridView::GridView(const GridModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    relayout();
}

QSize GridView::sizeHint() const
{
    const GridSettings &s = m_model.data.settings;
    // For example, 3 columns of width 100 give 3*101+1 = 304 pixels: one line before each cell and
    // one after the last.
    return QSize(s.columns * (s.width + 1) + 1, s.rows * (s.height + 1) + 1);
}

void GridView::relayout()
{
    setFixedSize(sizeHint());
    const GridSettings &s = m_model.data.settings;
    // Shrinking the grid pulls the current cell back onto the last column or row.
    m_column = std::min(m_column, s.columns - 1);
    m_row = std::min(m_row, s.rows - 1);
    update();
}

void GridView::setCurrent(int column, int row)
{
    const GridSettings &s = m_model.data.settings;
    m_column = std::clamp(column, 0, s.columns - 1);
    m_row = std::clamp(row, 0, s.rows - 1);
    update();
}

QRect GridView::cellRect(int column, int row) const
{
    const GridSettings &s = m_model.data.settings;
    // Cell (2,1) with 100×80 cells starts at (1+2*101, 1+1*81) = (203, 82).
    return QRect(1 + column * (s.width + 1), 1 + row * (s.height + 1), s.width, s.height);
}

bool GridView::cellAt(QPoint p, int *column, int *row) const
{
    const GridSettings &s = m_model.data.settings;
    // The top and left border lines belong to no cell.
    if (p.x() < 1 || p.y() < 1)
        return false;
    *column = (p.x() - 1) / (s.width + 1);
    *row = (p.y() - 1) / (s.height + 1);
    // A point on the line right of or below a cell counts as that cell; with width 100, x=101
    // gives column 0, since cell 0 covers x 1..100. Points past the last cell return false.
    return *column < s.columns && *row < s.rows;
}

void GridView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The mid colour fills the whole update area first and remains visible as the separating
    // lines.
    painter.fillRect(event->rect(), palette().mid());
    const GridSettings &s = m_model.data.settings;
    for (int row = 0; row < s.rows; ++row)
        for (int column = 0; column < s.columns; ++column)
            if (cellRect(column, row).intersects(event->rect()))
                DrawGrid1DrawCell(painter, column, row);
}

void GridView::DrawGrid1DrawCell(QPainter &painter, int column, int row)
{
    const QRect r = cellRect(column, row);
    // cellIndex takes the row first.
    const int i = cellIndex(row, column);
    const QImage &face = m_model.face(i);
    // A cell with no picture name or no face is white. Otherwise the top-left part of the face,
    // the size of the cell, is drawn, clipping a larger face.
    if (m_model.data.cells[i].picName.isEmpty() || face.isNull())
        painter.fillRect(r, Qt::white);
    else
        painter.drawImage(r.topLeft(), face, QRect(QPoint(0, 0), r.size()));
    if (column == m_column && row == m_row) {
        // Dark and light lines, so that the frame shows on any picture.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1));
        // Draws an outer black line, a 3-pixel highlight inside it, and a white line that is
        // dotted while the grid has focus and solid otherwise.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(palette().highlight(), 3));
        painter.drawRect(r.adjusted(2, 2, -3, -3));
        painter.setPen(QPen(Qt::white, 1, hasFocus() ? Qt::DotLine : Qt::SolidLine));
        painter.drawRect(r.adjusted(4, 4, -5, -5));
    }
}

void GridView::mousePressEvent(QMouseEvent *event)
{
    int column = 0, row = 0;
    if (!cellAt(event->position().toPoint(), &column, &row))
        return;
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        // selecting fires before the current cell changes, so listeners can still read the old
        // cell; clicked follows with the new one.
        emit selecting();
        setCurrent(column, row);
        emit clicked(column, row);
    }
    // The menu opens only over a cell, after the right press has made that cell current.
    if (event->button() == Qt::RightButton && m_popup)
        m_popup->popup(event->globalPosition().toPoint());
}

void GridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    int column = 0, row = 0;
    if (event->button() == Qt::LeftButton && cellAt(event->position().toPoint(), &column, &row))
        emit doubleClicked();
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    int column = m_column, row = m_row;
    switch (event->key()) {
    case Qt::Key_Left: --column; break;
    case Qt::Key_Right: ++column; break;
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    // Only the arrow keys are handled here; every other key goes to the base class.
    default: QWidget::keyPressEvent(event); return;
    }
    const GridSettings &s = m_model.data.settings;
    column = std::clamp(column, 0, s.columns - 1);
    row = std::clamp(row, 0, s.rows - 1);
    // At an edge the clamp leaves the cell unchanged, so no signal is sent.
    if (column == m_column && row == m_row)
        return;
    emit selecting();
    setCurrent(column, row);
    emit clicked(column, row);
}

} // namespace quellin
