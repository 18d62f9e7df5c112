/*
 * Paints a picture that it only points to. The picture is scaled into a rectangle centred in the
 * widget, sampling the nearest pixel and covering only the exposed area, and the window colour
 * fills everything around it. A dashed crop frame is drawn on top when it is shown. Mouse events
 * go to std::function hooks set by the owner. updatePicturePart, showFrame and hideFrame ask for
 * repaints of small rectangles only. The picture is drawn only when it is Format_BGR888; for any
 * other format only the background is painted.
 */
#include "picture_box.h"

#include "view_rules.h"

#include "drag_exit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <vector>

namespace mirelka {

PictureBox::PictureBox(const QImage *picture, QWidget *parent) : QWidget(parent), picture_(picture)
{
    // Tracking makes onMove receive moves even when no button is held.
    setMouseTracking(true);
    // paintEvent itself paints every exposed pixel, either the picture or the background, so Qt
    // does not need to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The lambda looks up onLeave when it is called, so the hook can be set after construction.
    new DragExitWatch(this, [this] {
        if (onLeave)
            onLeave();
    });
}

QRect PictureBox::displayRect() const
{
    const QSize shown = fittedSize(picture_->size(), size());
    return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void PictureBox::updatePicturePart(const QRect &r)
{
    const QRect shown = displayRect();
    if (shown.isEmpty() || picture_->isNull())
        return;
    // These are the display pixels per picture pixel. The rectangle grows by one display pixel on
    // each side so int() rounding never leaves an edge unpainted. For example, a picture 100 wide
    // shown 250 wide gives sx = 2.5, and picture column 3 maps to display columns 6 to 11 from
    // shown.left.
    const double sx = double(shown.width()) / picture_->width();
    const double sy = double(shown.height()) / picture_->height();
    const QRect part(QPoint(shown.left() + int(r.left() * sx) - 1, shown.top() + int(r.top() * sy) - 1),
                     QPoint(shown.left() + int((r.right() + 1) * sx) + 1,
                            shown.top() + int((r.bottom() + 1) * sy) + 1));
    update(part);
}

void PictureBox::showFrame(const QRect &frame)
{
    // The old frame's area is taken before frame_ changes, so both the old and the new outline are
    // repainted. The one-pixel margin covers the pen.
    const QRect before = frame_.normalized().adjusted(-1, -1, 1, 1);
    frame_ = frame;
    frameVisible_ = true;
    update(before);
    update(frame_.normalized().adjusted(-1, -1, 1, 1));
}

void PictureBox::hideFrame()
{
    if (!frameVisible_)
        return;
    frameVisible_ = false;
    update(frame_.normalized().adjusted(-1, -1, 1, 1));
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    const QRect shown = displayRect();
    // This is the part of the exposed area that the picture covers.
    const QRect target = exposed & shown;
    // Around the picture: the window's own background.
    const QRegion around = QRegion(exposed) - QRegion(target);
    for (const QRect &r : around)
        painter.fillRect(r, palette().color(QPalette::Window));
    if (!target.isEmpty() && picture_->format() == QImage::Format_BGR888) {
        // Display pixel (x, y) of the shown rectangle shows picture pixel (x * W / shownW, ...).
        const int w = picture_->width(), h = picture_->height();
        // Each output column's byte offset into a source row is computed once per paint, at 3
        // bytes per pixel. qint64 keeps the product from overflowing on large pictures. For
        // example, w = 1000 shown 500 wide maps output column 10 to pixel 20, which is offset 60.
        std::vector<int> columns(std::size_t(target.width()));
        for (int i = 0; i < target.width(); ++i)
            columns[std::size_t(i)] = int(qint64(target.left() - shown.left() + i) * w / shown.width()) * 3;
        // The buffer is reallocated only when the target's size differs from the last paint.
        if (sample_.size() != target.size())
            sample_ = QImage(target.size(), QImage::Format_RGB32);
        for (int j = 0; j < target.height(); ++j) {
            const int py = int(qint64(target.top() - shown.top() + j) * h / shown.height());
            const uchar *row = picture_->constScanLine(py);
            auto *out = reinterpret_cast<quint32 *>(sample_.scanLine(j));
            for (int i = 0; i < target.width(); ++i) {
                const uchar *p = row + columns[std::size_t(i)];
                // BGR888 stores blue, green, red, so p[2] is red and moves to the high byte of an
                // opaque RGB32 value.
                out[i] = 0xFF000000u | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
            }
        }
        painter.drawImage(target.topLeft(), sample_);
    }
    if (frameVisible_) {
        // The frame is normalized, so a frame dragged up or to the left still draws correctly.
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame_.normalized());
    }
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    if (onPress)
        onPress(event);
}

void PictureBox::mouseMoveEvent(QMouseEvent *event)
{
    if (onMove)
        onMove(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (onRelease)
        onRelease(event);
}

void PictureBox::leaveEvent(QEvent *event)
{
    if (onLeave)
        onLeave();
    QWidget::leaveEvent(event);
}

} // namespace mirelka
