#pragma once
// While a mouse button is held, Qt hands every move and the release to the widget that got the
// press and sends it no leave event, however far the pointer goes. A view whose rules say what
// leaving it does during a drag (ends a stroke, hides a band) watches its drags with this:
// onExit is called once per drag, at the first move or at the release that lies outside the
// view's area, before the view sees that event. The moves and the release that follow are
// delivered as before; the window, its drag ended by onExit, lets them pass. Leaving without a
// button held is Qt's own leave event and is not reported here.

#include <QObject>
#include <QRect>

#include <functional>

class QWidget;

class DragExitWatch : public QObject
{
public:
    // Watches the mouse events view receives. area gives the part of the view, in the view's
    // own coordinates, that the pointer must stay in; without it, the view clipped by its
    // parents. A press outside the area starts no watched drag.
    DragExitWatch(QWidget *view, std::function<void()> onExit, std::function<QRect()> area = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect area() const;

    QWidget *view_;
    std::function<void()> onExit_;
    std::function<QRect()> area_;
    bool dragging_ = false; // a press inside the area, the pointer not yet out
};
