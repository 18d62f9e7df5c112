#include "drag_exit.h"

#include <QMouseEvent>
#include <QWidget>

DragExitWatch::DragExitWatch(QWidget *view, std::function<void()> onExit, std::function<QRect()> area)
    : QObject(view), view_(view), onExit_(std::move(onExit)), area_(std::move(area))
{
    view->installEventFilter(this);
}

QRect DragExitWatch::area() const
{
    if (area_)
        return area_();
    // The view clipped by each of its parents (a scroll area's viewport shows only part of it).
    QRect visible = view_->rect();
    QPoint origin(0, 0); // the view's corner in the parent's coordinates
    for (const QWidget *w = view_; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        origin += w->pos();
        visible &= w->parentWidget()->rect().translated(-origin);
    }
    return visible;
}

bool DragExitWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A second button pressed during a drag belongs to that drag.
        if (mouse->buttons() == mouse->button())
            dragging_ = area().contains(mouse->position().toPoint());
        break;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const bool held = event->type() == QEvent::MouseButtonRelease || mouse->buttons() != Qt::NoButton;
        if (dragging_ && held && !area().contains(mouse->position().toPoint())) {
            dragging_ = false;
            if (onExit_)
                onExit_();
        }
        if (event->type() == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton)
            dragging_ = false;
        break;
    }
    default:
        break;
    }
    return false;
}
