#pragma once
// The main window's grid of rendered cells: columns x rows cells of the cell size, one line
// between them, the selected cell framed. A click, the arrow keys or a right click select a
// cell; a double click asks for a picture; a right click opens the pop-up menu.

#include "grid_model.h"

#include <QWidget>

class QMenu;

namespace quellin {

class GridView : public QWidget
{
    Q_OBJECT
public:
    explicit GridView(const GridModel &model, QWidget *parent = nullptr);

    int column() const { return m_column; }
    int row() const { return m_row; }
    // Selects a cell without telling anybody (the window loads its controls itself).
    void setCurrent(int column, int row);
    void setPopupMenu(QMenu *menu) { m_popup = menu; }
    // The cell's rectangle in the widget.
    QRect cellRect(int column, int row) const;
    // Takes the grid's size from the model's counts and cell size.
    void relayout();
    QSize sizeHint() const override;

signals:
    // The user is choosing another cell: sent while the old one is still selected.
    void selecting();
    // The user chose a cell (DrawGrid1Click).
    void clicked(int column, int row);
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void DrawGrid1DrawCell(QPainter &painter, int column, int row);
    bool cellAt(QPoint p, int *column, int *row) const;

    const GridModel &m_model;
    QMenu *m_popup = nullptr;
    int m_column = 0, m_row = 0;
};

} // namespace quellin
