/*
 * Shows one picture scaled by PreviewFit at the top-left corner, draws an optional outline over it
 * with XOR, and passes mouse, leave and resize events out through the public callbacks, each of
 * which is ignored while unset.
 */
#include "preview_image.h"

#include "drag_exit.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace brimora {

PreviewImage::PreviewImage(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Qt does not clear the control before painting, because paintEvent fills the whole exposed
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    new DragExitWatch(this, [this] {
        if (onLeave)
            onLeave();
    });
}

void PreviewImage::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void PreviewImage::setOutline(std::optional<QRect> outline)
{
    // An unchanged outline requests no repaint.
    if (outline == m_outline)
        return;
    m_outline = outline;
    update();
}

void PreviewImage::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    const QSize shown = fit().shownSize();
    if (!shown.isEmpty()) {
        // Nearest neighbour, and only the exposed part: Qt samples the rows it needs, so a
        // picture of many megapixels paints as fast as a small one.
        painter.drawImage(QRect(QPoint(0, 0), shown), m_picture);
    }
    if (m_outline) {
        // XOR with white inverts the pixels under the line, so the outline shows on any colour;
        // normalized() turns a rectangle dragged up or to the left, with negative width or height,
        // into a positive one.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_outline->normalized());
    }
}

void PreviewImage::mousePressEvent(QMouseEvent *event)
{
    if (onPress)
        onPress(event->button(), event->position().toPoint());
}

void PreviewImage::mouseMoveEvent(QMouseEvent *event)
{
    if (onMove)
        onMove(event->buttons(), event->position().toPoint());
}

void PreviewImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (onRelease)
        onRelease(event->button(), event->position().toPoint());
}

void PreviewImage::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (onLeave)
        onLeave();
}

void PreviewImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (onResize)
        onResize();
}

} // namespace brimora
