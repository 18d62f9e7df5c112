#pragma once
// The border chooser: the ten borders in a 5 x 2 grid, the background colour of crops and
// margins, and "Don't use border". It changes the grid settings; it re-renders nothing.

#include "borders.h"
#include "grid_model.h"

#include <QDialog>

#include <array>

class QCheckBox;

namespace quellin {

class ColourSwatch;

// The 5 x 2 grid of border pictures; a click or the arrow keys select one.
class BorderGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColumns = 5, kRows = 2, kCellWidth = 133, kCellHeight = 200;

    BorderGrid(const std::array<Border, kBorderCount> *borders, QWidget *parent = nullptr);
    int selected() const { return m_selected; }
    void setSelected(int number);
    QSize sizeHint() const override;

signals:
    // The user selected another border.
    void chosen(int number);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void DrawGrid1DrawCell(QPainter &painter, int column, int row);
    void choose(int number);

    const std::array<Border, kBorderCount> *m_borders;
    int m_selected = 0;
};

class TForm2 : public QDialog
{
    Q_OBJECT
public:
    // borders may be null when they could not be loaded: the grid then shows empty cells.
    TForm2(GridModel &model, const std::array<Border, kBorderCount> *borders, QWidget *parent = nullptr);

    // Shows the model's border number, background and "Don't use border" again (after "New"
    // or a project was opened).
    void refresh();

    void DrawGrid1Click(int number);
    void Shape1MouseDown();
    void CheckBox1Click(bool checked);

signals:
    // A setting of the chooser changed in the model.
    void changed();

private:
    GridModel &m_model;
    BorderGrid *DrawGrid1;
    ColourSwatch *Shape1;
    QCheckBox *CheckBox1;
};

} // namespace quellin
