/*
 * Shows a picture delivered by the rows_ callback at each paint, three bytes per pixel, scaled to
 * display_ by nearest-neighbour sampling of only the exposed part. The scroll bar ranges are the
 * display size minus the viewport. Mouse positions go to the optional callbacks in display
 * coordinates: viewport position plus scroll offsets. Nothing is drawn unless the delivered rows
 * match the size given to setPictureSize. A DragExitWatch reports a drag leaving the shown picture
 * through onMouseLeave, the same callback Qt's leave event triggers.
 */
#include "picture_view.h"

#include "drag_exit.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <vector>

// Each target pixel takes the source pixel at target × source size / display size. Example: a
// 100-pixel-wide picture shown 200 wide maps target column 150 to source column 75, at byte offset
// 225. The bytes are read as blue, green, red, with p[2] becoming red.
void samplePicture(const PictureRows &rows, QSize displaySize, const QRect &target, QImage &out)
{
    out = QImage(target.size(), QImage::Format_RGB32);
    // On any of these early returns, out has already been replaced by an image of the target size.
    if (out.isNull() || !rows.data || rows.width <= 0 || rows.height <= 0 || displaySize.width() <= 0
        || displaySize.height() <= 0)
        return;
    const qint64 dw = displaySize.width();
    const qint64 dh = displaySize.height();
    // Byte offset of every target column in a source row, computed once per paint.
    std::vector<qint64> columnOffset(size_t(target.width()));
    for (int i = 0; i < target.width(); ++i) {
        // The clamp keeps target positions beyond the display size on the last source column, and
        // 64-bit arithmetic keeps the product from overflowing.
        const qint64 x = std::clamp<qint64>(qint64(target.left() + i) * rows.width / dw, 0, rows.width - 1);
        columnOffset[size_t(i)] = x * 3;
    }
    qint64 lastRow = -1;
    for (int j = 0; j < target.height(); ++j) {
        auto *dst = reinterpret_cast<quint32 *>(out.scanLine(j));
        const qint64 y = std::clamp<qint64>(qint64(target.top() + j) * rows.height / dh, 0, rows.height - 1);
        // Consecutive target rows mapping to the same source row happen only when enlarging;
        // copying the finished row skips the per-pixel loop.
        if (y == lastRow) {
            // Enlarged pictures repeat rows: copy the previous target row.
            std::memcpy(dst, out.constScanLine(j - 1), size_t(target.width()) * 4);
            continue;
        }
        lastRow = y;
        // Rows are addressed by bytesPerLine, so padded source rows are read correctly.
        const unsigned char *src = rows.data + y * rows.bytesPerLine;
        for (int i = 0; i < target.width(); ++i) {
            const unsigned char *p = src + columnOffset[size_t(i)];
            dst[i] = 0xff000000u | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0];
        }
    }
}

PictureView::PictureView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setMouseTracking(true);
    // A drag begun on the picture that leaves its shown part is reported as leaving the view.
    new DragExitWatch(
        viewport(),
        [this] {
            if (onMouseLeave)
                onMouseLeave();
        },
        [this] { return QRect(-toDisplay(QPoint(0, 0)), display_) & viewport()->rect(); });
}

void PictureView::setPictureSize(QSize size)
{
    picture_ = size;
    viewport()->update();
}

void PictureView::setDisplaySize(QSize size, bool keepScroll)
{
    // Without keepScroll the view returns to the top-left corner of the new size.
    const int x = keepScroll ? horizontalScrollBar()->value() : 0;
    const int y = keepScroll ? verticalScrollBar()->value() : 0;
    display_ = size;
    updateRanges();
    // The scroll bars clamp a position beyond the new range to its end.
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    viewport()->update();
}

int PictureView::scrollX() const
{
    return horizontalScrollBar()->value();
}

void PictureView::setScrollX(int x)
{
    horizontalScrollBar()->setValue(x);
}

int PictureView::scrollY() const
{
    return verticalScrollBar()->value();
}

void PictureView::setScrollY(int y)
{
    verticalScrollBar()->setValue(y);
}

void PictureView::updateRanges()
{
    const QSize vp = viewport()->size();
    // Example: an 800-wide display in a 500-wide viewport scrolls from 0 to 300, one page being
    // 500; a display that fits gets the range 0..0.
    horizontalScrollBar()->setRange(0, std::max(0, display_.width() - vp.width()));
    horizontalScrollBar()->setPageStep(std::max(1, vp.width()));
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, display_.height() - vp.height()));
    verticalScrollBar()->setPageStep(std::max(1, vp.height()));
    verticalScrollBar()->setSingleStep(20);
}

QPoint PictureView::toDisplay(QPoint viewportPos) const
{
    return viewportPos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void PictureView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect exposed = event->rect();
    const QRect pictureInView = QRect(QPoint(0, 0), display_).translated(-scroll);
    const PictureRows rows = rows_ ? rows_() : PictureRows{};
    // A size mismatch between the delivered rows and picture_ leaves drawn empty, so the whole
    // exposed area is filled with the background.
    const bool showable = rows.data && rows.width == picture_.width() && rows.height == picture_.height();
    const QRect drawn = showable ? exposed & pictureInView : QRect();
    if (!drawn.isEmpty()) {
        QImage part;
        // The drawn rectangle is moved into display coordinates for sampling, then drawn back at
        // its viewport position.
        samplePicture(rows, display_, drawn.translated(scroll), part);
        painter.drawImage(drawn.topLeft(), part);
    }
    // Background around the picture only.
    const QRegion rest = QRegion(exposed).subtracted(QRegion(drawn));
    for (const QRect &r : rest)
        painter.fillRect(r, palette().color(QPalette::Window));
    if (onPaintOverlay) {
        // The overlay draws in display coordinates, so it scrolls together with the picture.
        painter.translate(-scroll);
        onPaintOverlay(painter);
    }
}

void PictureView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRanges();
}

// The deltas are ignored because paintEvent recomputes everything from the scroll bar values.
void PictureView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void PictureView::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = toDisplay(event->position().toPoint());
    // Only a press on the picture itself starts a gesture; its release is reported wherever
    // the mouse is let go.
    pressedOnPicture_ = QRect(QPoint(0, 0), display_).contains(p);
    // A press on the background beside the picture is accepted but reported nowhere.
    if (pressedOnPicture_ && onMouseDown)
        onMouseDown(event->button(), event->modifiers(), p);
    event->accept();
}

void PictureView::mouseReleaseEvent(QMouseEvent *event)
{
    // The release is reported only after a press on the picture; the flag clears once every button
    // is up, so a second button's release during the drag is reported too.
    if (pressedOnPicture_ && onMouseUp)
        onMouseUp(event->button(), event->modifiers(), toDisplay(event->position().toPoint()));
    if (event->buttons() == Qt::NoButton)
        pressedOnPicture_ = false;
    event->accept();
}

void PictureView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves are reported whether or not a button is held and wherever the pointer is, with the
    // buttons held passed along.
    if (onMouseMove)
        onMouseMove(event->buttons(), event->modifiers(), toDisplay(event->position().toPoint()));
    event->accept();
}

bool PictureView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave && onMouseLeave)
        onMouseLeave();
    return QAbstractScrollArea::viewportEvent(event);
}

void PictureView::wheelEvent(QWheelEvent *event)
{
    if (!onWheel) {
        // A picture that fits in height scrolls sideways with the plain wheel.
        if (verticalScrollBar()->maximum() == 0)
            QCoreApplication::sendEvent(horizontalScrollBar(), event);
        else
            QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // With onWheel set, the handler takes the wheel entirely and the scroll bars are left as they
    // are.
    onWheel(event);
    event->accept();
}
