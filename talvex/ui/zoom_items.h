#pragma once
// The zoom items of a window that shows a picture (the main window, the table window): fit to
// the height, fit to the width and the fixed steps 10% .. 300%, as exclusive radio items, and
// the steps that zooming in and out choose from the present percentage.

#include <QSize>
#include <QtGlobal>

#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class QObject;

namespace talvex {

struct ZoomItems {
    QAction *FitVertical = nullptr;   // "Вписать по вертикали", F4
    QAction *FitHorizontal = nullptr; // "Вписать по горизонтали", F5
    QAction *P10 = nullptr, *P25 = nullptr, *P33 = nullptr, *P50 = nullptr, *P75 = nullptr, *P100 = nullptr,
            *P150 = nullptr, *P200 = nullptr, *P300 = nullptr;
    QActionGroup *Group = nullptr;

    // Adds the two fit items, a separator and the nine steps to menu, "100%" checked; an item
    // the user chooses calls chosen.
    void add(QMenu *menu, QObject *owner, const std::function<void()> &chosen);
    // Display size of a w x h picture at the checked item (integer arithmetic). The fit items
    // take fitHeight (fitting vertically) or fitWidth (horizontally), at least 1, and scale the
    // other side to it.
    QSize displaySize(qint64 w, qint64 h, int fitWidth, int fitHeight) const;
    // From the percentage shown, checks the next larger (In) or smaller (Out) step; nothing
    // changes beyond 300% or below 10%.
    void zoomIn(qint64 percent);
    void zoomOut(qint64 percent);
    // Text of the checked item.
    QString checkedText() const;
};

// The percentage a status bar shows: (display width x 100 + 100) / picture width; -1 without a
// picture.
qint64 zoomPercent(qint64 displayWidth, qint64 pictureWidth);

} // namespace talvex
