#pragma once
// A window that is destroyed hides itself from QWidget's destructor, when it is already no
// longer the subclass that connected its fields: the field that loses the focus then emits
// editingFinished into a handler of a half-gone window. A window whose destructor calls this
// first receives nothing more from its children.

#include <QObject>

inline void detachChildSignals(QObject *window)
{
    for (QObject *child : window->findChildren<QObject *>())
        child->disconnect(window);
}
