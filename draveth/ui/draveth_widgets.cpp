/*
 * Implements three small widgets that hand their drawing or their input to an owner: a scrolled
 * grid whose cells are painted through the onDrawCell callback, a view that scales one picture to
 * fit and can outline a rubber band over it, and a clickable colour square. The grid keeps one
 * current cell. setCells, mouse clicks and keys all move it through setCurrent, which clamps it
 * and scrolls it into sight. updateRanges sizes the vertical bar from the row count and the
 * viewport height. The picture view passes its mouse events to its std::function hooks and caches
 * one scaled pixmap.
 */
#include "draveth_widgets.h"

#include "colour_ref.h"
#include "drag_exit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace draveth {

ThumbnailGrid::ThumbnailGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    // StrongFocus lets the grid take focus by both tab and click, so the arrow keys reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(false);
}

void ThumbnailGrid::setCells(int columns, int rows, int columnWidth, int rowHeight)
{
    // Each count and size is floored at 1. The divisions by columnWidth_ + 1 and rowHeight_ + 1
    // and the clamps to columns_ - 1 and rows_ - 1 therefore never see a zero or an empty range.
    columns_ = std::max(columns, 1);
    rows_ = std::max(rows, 1);
    columnWidth_ = std::max(columnWidth, 1);
    rowHeight_ = std::max(rowHeight, 1);
    // Pulls the old current cell into the new grid: (5, 9) in a 3-by-4 grid becomes (2, 3).
    setCurrent(col_, row_);
    updateRanges();
    viewport()->update();
}

void ThumbnailGrid::setCurrent(int col, int row)
{
    col_ = std::clamp(col, 0, columns_ - 1);
    row_ = std::clamp(row, 0, rows_ - 1);
    // Keep the current row in sight.
    const QRect r = cellRect(col_, row_);
    QScrollBar *bar = verticalScrollBar();
    if (r.top() < 0)
        bar->setValue(bar->value() + r.top());
    else if (r.bottom() >= viewport()->height())
        bar->setValue(bar->value() + r.bottom() - viewport()->height() + 1);
    viewport()->update();
}

QRect ThumbnailGrid::cellRect(int col, int row) const
{
    // Cells sit at a stride of size + 1, which leaves the one-pixel line after each cell. The y
    // coordinate is shifted up by the scroll position.
    return QRect(col * (columnWidth_ + 1), row * (rowHeight_ + 1) - verticalScrollBar()->value(), columnWidth_,
                 rowHeight_);
}

bool ThumbnailGrid::cellAt(QPoint pos, int &col, int &row) const
{
    // This is the inverse of cellRect. A point on the line after a cell counts as that cell: with
    // 64-pixel columns, x = 64 gives column 0 and x = 65 gives column 1.
    const int y = pos.y() + verticalScrollBar()->value();
    // Negatives are rejected before dividing, because integer division truncates toward zero and
    // -10 / 65 would give column 0.
    if (pos.x() < 0 || y < 0)
        return false;
    col = pos.x() / (columnWidth_ + 1);
    row = y / (rowHeight_ + 1);
    return col < columns_ && row < rows_;
}

void ThumbnailGrid::updateRanges()
{
    const int total = rows_ * (rowHeight_ + 1);
    // For example, 20 rows of 64 pixels give 1300; in a 400-pixel viewport the bar runs 0..900,
    // and 0..0 when everything fits.
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(rowHeight_ / 3 + 1);
}

void ThumbnailGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.fillRect(event->rect(), palette().color(QPalette::Base));
    // Painting starts at the first row the scroll position reaches. The loop below stops at the
    // first row that begins under the viewport.
    const int first = std::max(0, verticalScrollBar()->value() / (rowHeight_ + 1));
    for (int row = first; row < rows_; ++row) {
        const QRect lineRect = cellRect(0, row);
        if (lineRect.top() > viewport()->height())
            break;
        for (int col = 0; col < columns_; ++col) {
            const QRect r = cellRect(col, row);
            if (!r.intersects(event->rect()))
                continue;
            // The clip keeps the owner's drawing inside its cell. Restoring first lets the focus
            // frame be drawn without that clip.
            p.save();
            p.setClipRect(r);
            if (onDrawCell)
                onDrawCell(p, col, row, r);
            p.restore();
            if (col == col_ && row == row_) {
                // The frame uses the highlight colour only while the grid has focus and grey
                // otherwise. focusInEvent repaints so the colour follows the focus.
                p.setPen(QPen(hasFocus() ? palette().color(QPalette::Highlight) : QColor(120, 120, 120), 2));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(1, 1, -1, -1));
            }
        }
    }
}

void ThumbnailGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRanges();
    emit resized();
}

void ThumbnailGrid::mousePressEvent(QMouseEvent *event)
{
    int col = 0, row = 0;
    // Any button makes the cell under the pointer current, but only the left button reports
    // clicked.
    if (cellAt(event->position().toPoint(), col, row)) {
        setCurrent(col, row);
        if (event->button() == Qt::LeftButton)
            emit clicked();
    }
}

void ThumbnailGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    int col = 0, row = 0;
    if (event->button() == Qt::LeftButton && cellAt(event->position().toPoint(), col, row)) {
        setCurrent(col, row);
        emit doubleClicked();
    }
}

void ThumbnailGrid::keyPressEvent(QKeyEvent *event)
{
    int col = col_, row = row_;
    switch (event->key()) {
    case Qt::Key_Left: --col; break;
    case Qt::Key_Right: ++col; break;
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_PageUp: row -= std::max(1, viewport()->height() / (rowHeight_ + 1)); break;
    case Qt::Key_PageDown: row += std::max(1, viewport()->height() / (rowHeight_ + 1)); break;
    case Qt::Key_Home: col = row = 0; break;
    case Qt::Key_End: col = columns_ - 1; row = rows_ - 1; break;
    // Other keys go to the scroll area's own handling; returning here skips both the move and the
    // clicked signal.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    setCurrent(col, row);
    // Every handled key reports clicked, even when clamping left the cell where it was.
    emit clicked();
}

void ThumbnailGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
    emit focused();
}

FitImageView::FitImageView(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(false);
    setMinimumSize(16, 16);
    new DragExitWatch(this, [this] {
        if (onMouseLeave)
            onMouseLeave();
    });
}

void FitImageView::setPicture(const QImage &picture)
{
    picture_ = picture;
    // Emptying the cached pixmap makes the next paint rescale the new picture.
    scaled_ = QPixmap();
    update();
}

void FitImageView::showBand(const QRect &band)
{
    band_ = band;
    bandVisible_ = true;
    update();
}

void FitImageView::hideBand()
{
    if (!bandVisible_)
        return;
    bandVisible_ = false;
    update();
}

void FitImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!picture_.isNull() && picture_.width() > 0) {
        const double iw = width(), ih = height(), bw = picture_.width(), bh = picture_.height();
        // The picture is limited by height when the view is relatively wider, otherwise by width.
        // For a 400x300 view and an 800x400 picture, 1.33 > 2 is false, so s = 0.5, giving
        // 400x200, drawn at y = 50.
        const double s = iw / ih > bw / bh ? ih / bh : iw / bw;
        const QSize size(std::max(1, int(bw * s + 0.5)), std::max(1, int(bh * s + 0.5)));
        // Scaled once per size: repaints over a large photo (the band moving) stay cheap.
        if (scaled_.size() != size)
            scaled_ = QPixmap::fromImage(picture_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        p.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, scaled_);
    }
    if (bandVisible_) {
        p.setPen(QPen(QColor(0, 255, 0), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The band may have a negative width or height, so it is normalized before drawing.
        p.drawRect(band_.normalized());
    }
}

void FitImageView::mousePressEvent(QMouseEvent *event)
{
    if (onMouseDown)
        onMouseDown(event);
}

void FitImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (onMouseMove)
        onMouseMove(event);
}

void FitImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (onMouseUp)
        onMouseUp(event);
}

void FitImageView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (onMouseLeave)
        onMouseLeave();
}

ColourSwatch::ColourSwatch(QWidget *parent) : QWidget(parent)
{
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
}

void ColourSwatch::setColour(quint32 colour)
{
    // Only the low 24 bits are kept, so the top byte of a stored colour is always zero.
    colour_ = colour & 0xFFFFFFu;
    update();
}

void ColourSwatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colourFromRef(colour_));
    p.setPen(QColor(0, 0, 0));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColourSwatch::mousePressEvent(QMouseEvent *)
{
    emit pressed();
}

} // namespace draveth
