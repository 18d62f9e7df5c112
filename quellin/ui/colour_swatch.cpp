/*
 * A small framed box filled with one colour, which emits clicked on a left press or on Space,
 * Return or Enter while it has focus. chooseColour runs a non-native colour dialog preset with a
 * colour.
 */
#include "colour_swatch.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quellin {

ColourSwatch::ColourSwatch(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setFixedSize(48, 24);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ColourSwatch::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

void ColourSwatch::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // Fills one pixel inside the contents rectangle; the base class then draws the box outline
    // over it.
    p.fillRect(contentsRect().adjusted(1, 1, -1, -1), m_colour);
    p.end();
    QFrame::paintEvent(event);
}

void ColourSwatch::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void ColourSwatch::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit clicked();
    else
        QFrame::keyPressEvent(event);
}

QColor chooseColour(QWidget *parent, const QColor &colour, const QString &title)
{
    QColorDialog dialog(colour, parent);
    dialog.setWindowTitle(title);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // Any result other than Accepted, including closing the dialog from its title bar, gives a
    // default-constructed, invalid QColor.
    if (dialog.exec() != QDialog::Accepted)
        return QColor();
    return dialog.selectedColor();
}

} // namespace quellin
