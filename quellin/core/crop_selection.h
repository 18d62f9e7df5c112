#pragma once
// The crop window's geometry: a picture shown scaled proportionally from the top-left corner
// of a control, the mapping of mouse points to picture pixels, and the dragged rectangle.
// The scale is kept as a fraction, so that a point maps to the same pixel on every system.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace quellin {

class CropView
{
public:
    CropView() = default;
    // picture shown in a control of size control; either empty: nothing is shown.
    CropView(QSize picture, QSize control);

    bool isEmpty() const { return m_den <= 0 || m_num <= 0; }
    // The part of the control the picture covers.
    QSize occupied() const { return m_occupied; }
    // The picture pixel under control point p, the picture's last column (row) on the covered
    // part's last; none outside the covered part.
    std::optional<QPoint> toPicture(QPoint p) const;
    // A rectangle of picture pixels in control coordinates.
    QRect toControl(const QRect &pixels) const;

private:
    qint64 m_num = 0, m_den = 0; // scale = m_num / m_den
    QSize m_occupied;
    QSize m_picture;
};

// The rectangle the user drags: the corner pressed and the corner now under the mouse, in
// picture pixels; the latter may lie left of or above the former while dragging.
struct CropSelection {
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;

    void start(QPoint p) { X1 = X2 = p.x(); Y1 = Y2 = p.y(); }
    void extend(QPoint p) { X2 = p.x(); Y2 = p.y(); }
    // The button is released at p: the corners are put in order, X1 <= X2 and Y1 <= Y2.
    void finish(QPoint p);
    // Both corners' pixels included, whichever way it was dragged: a click gives 1 x 1.
    QRect rect() const;
};

} // namespace quellin
