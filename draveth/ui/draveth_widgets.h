#pragma once
// The small widgets of Draveth's window: the thumbnail grid of a folder pane, the picture views
// of the preview and the settings, and the colour swatches.

#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <QtGlobal>

#include <functional>

namespace draveth {

// A grid of equal cells with one-pixel lines between them, scrolled up and down, painted cell
// by cell by its owner. Col and Row name the current cell; a click makes the clicked cell
// current.
class ThumbnailGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ThumbnailGrid(QWidget *parent = nullptr);

    void setCells(int columns, int rows, int columnWidth, int rowHeight);
    int ColCount() const { return columns_; }
    int RowCount() const { return rows_; }
    int Col() const { return col_; }
    int Row() const { return row_; }
    void setCurrent(int col, int row);
    // Cell (col, row) in the viewport's coordinates, the scroll position counted.
    QRect cellRect(int col, int row) const;
    // The cell under a viewport point; false outside every cell.
    bool cellAt(QPoint pos, int &col, int &row) const;
    void repaintCells() { viewport()->update(); }

    std::function<void(QPainter &, int col, int row, const QRect &rect)> onDrawCell;

signals:
    void clicked();
    void doubleClicked();
    void resized();
    void focused();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void updateRanges();

    int columns_ = 1, rows_ = 1, columnWidth_ = 64, rowHeight_ = 64;
    int col_ = 0, row_ = 0;
};

// A picture shown centred and scaled to fit, enlarged when smaller than the view, with the
// rubber band drawn over it (a dotted lime outline, in the view's coordinates).
class FitImageView : public QWidget
{
    Q_OBJECT
public:
    explicit FitImageView(QWidget *parent = nullptr);

    const QImage &picture() const { return picture_; }
    void setPicture(const QImage &picture);

    bool bandVisible() const { return bandVisible_; }
    QRect band() const { return band_; } // left, top and a width and height that may be negative
    void showBand(const QRect &band);
    void hideBand();

    std::function<void(QMouseEvent *)> onMouseDown, onMouseMove, onMouseUp;
    // The mouse left the view, also during a drag (see DragExitWatch).
    std::function<void()> onMouseLeave;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QImage picture_;
    QPixmap scaled_; // the picture at the size it was last painted
    bool bandVisible_ = false;
    QRect band_;
};

// A colour swatch: a filled square that reports a press. Colours are 0x00BBGGRR.
class ColourSwatch : public QWidget
{
    Q_OBJECT
public:
    explicit ColourSwatch(QWidget *parent = nullptr);
    quint32 colour() const { return colour_; }
    void setColour(quint32 colour);

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    quint32 colour_ = 0xFFFFFF;
};

} // namespace draveth
