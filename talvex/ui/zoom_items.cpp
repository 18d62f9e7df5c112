/*
 * Builds a window's zoom items as one exclusive group and turns the checked item into a display
 * size. add must run first, since the other members read Group and the item pointers it fills;
 * only checkedText allows a null Group. zoomIn and zoomOut move the check from a percentage like
 * the one zoomPercent gives, and the next displaySize call uses the new step.
 */
#include "zoom_items.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <algorithm>
#include <climits>
#include <utility>

namespace talvex {

void ZoomItems::add(QMenu *menu, QObject *owner, const std::function<void()> &chosen)
{
    // The group is a child of owner, so it lives as long as owner; exclusive checking leaves at
    // most one item checked.
    Group = new QActionGroup(owner);
    Group->setExclusive(true);
    auto item = [&](const QString &caption, const QKeySequence &shortcut) {
        QAction *action = menu->addAction(caption);
        action->setShortcut(shortcut);
        action->setCheckable(true);
        Group->addAction(action);
        // A zoom item chosen directly lays the picture out at once.
        QObject::connect(action, &QAction::triggered, owner, chosen);
        return action;
    };
    FitVertical = item(QStringLiteral("Вписать по вертикали"), QKeySequence(Qt::Key_F4));
    FitHorizontal = item(QStringLiteral("Вписать по горизонтали"), QKeySequence(Qt::Key_F5));
    menu->addSeparator();
    P10 = item(QStringLiteral("10%"), QKeySequence());
    P25 = item(QStringLiteral("25%"), QKeySequence());
    P33 = item(QStringLiteral("33%"), QKeySequence());
    P50 = item(QStringLiteral("50%"), QKeySequence());
    P75 = item(QStringLiteral("75%"), QKeySequence());
    P100 = item(QStringLiteral("100%"), QKeySequence());
    P150 = item(QStringLiteral("150%"), QKeySequence());
    P200 = item(QStringLiteral("200%"), QKeySequence());
    P300 = item(QStringLiteral("300%"), QKeySequence());
    P100->setChecked(true);
}

QSize ZoomItems::displaySize(qint64 w, qint64 h, int fitWidth, int fitHeight) const
{
    // This also keeps the divisions by h and w below from dividing by zero.
    if (w <= 0 || h <= 0)
        return QSize(0, 0);
    qint64 dw = w, dh = h;
    const QAction *zoom = Group->checkedAction();
    if (zoom == FitVertical) {
        // Example: a 1000 x 500 picture fitted to a height of 250 gives dw = 1000 * 250 / 500 =
        // 500.
        dh = std::max(1, fitHeight);
        dw = w * dh / h;
    } else if (zoom == FitHorizontal) {
        dw = std::max(1, fitWidth);
        dh = h * dw / w;
    } else if (zoom == P10) {
        dw = w / 10, dh = h / 10;
    } else if (zoom == P25) {
        dw = w / 4, dh = h / 4;
    } else if (zoom == P33) {
        dw = w / 3, dh = h / 3;
    } else if (zoom == P50) {
        dw = w / 2, dh = h / 2;
    } else if (zoom == P75) {
        dw = w * 3 / 4, dh = h * 3 / 4;
    } else if (zoom == P150) {
        dw = w * 3 / 2, dh = h * 3 / 2;
    } else if (zoom == P200) {
        dw = w * 2, dh = h * 2;
    } else if (zoom == P300) {
        dw = w * 3, dh = h * 3;
    }
    // 100% and an unchecked group leave w x h as they are; the clamp keeps 300% of a huge picture
    // within QSize's int sides.
    return QSize(int(std::clamp<qint64>(dw, 0, INT_MAX)), int(std::clamp<qint64>(dh, 0, INT_MAX)));
}

void ZoomItems::zoomIn(qint64 percent)
{
    const std::pair<int, QAction *> steps[] = {{9, P10},   {24, P25},   {32, P33},   {49, P50},  {74, P75},
                                               {99, P100}, {149, P150}, {199, P200}, {299, P300}};
    // The first bound at or above the percentage wins: 100 checks 150% and 33 checks 50%.
    for (const auto &[bound, item] : steps)
        if (percent <= bound) {
            item->setChecked(true);
            return;
        }
}

void ZoomItems::zoomOut(qint64 percent)
{
    const std::pair<int, QAction *> steps[] = {{301, P300}, {201, P200}, {151, P150}, {101, P100}, {76, P75},
                                               {51, P50},   {34, P33},   {26, P25},   {11, P10}};
    // The first bound at or below the percentage wins: 100 checks 75% and 300 checks 200%.
    for (const auto &[bound, item] : steps)
        if (percent >= bound) {
            item->setChecked(true);
            return;
        }
}

QString ZoomItems::checkedText() const
{
    const QAction *checked = Group ? Group->checkedAction() : nullptr;
    return checked ? checked->text() : QString();
}

qint64 zoomPercent(qint64 displayWidth, qint64 pictureWidth)
{
    // Example: 500 pixels shown of a picture 1000 pixels wide give (50000 + 100) / 1000 = 50.
    return pictureWidth > 0 ? (displayWidth * 100 + 100) / pictureWidth : -1;
}

} // namespace talvex
