/*
 * Maps between a picture shown scaled from a control's top-left corner and that control, and keeps
 * the rectangle dragged over it. CropView holds the scale as the integer fraction m_num / m_den;
 * toPicture and toControl both read it, and an empty view answers nothing or an empty rectangle.
 * CropSelection stores raw corners until finish orders them.
 */
#include "crop_selection.h"

#include "view_mapping.h"

#include <algorithm>
#include <cstdlib>

namespace quellin {

CropView::CropView(QSize picture, QSize control)
{
    const qint64 pw = picture.width(), ph = picture.height(), cw = control.width(), ch = control.height();
    if (pw <= 0 || ph <= 0 || cw <= 0 || ch <= 0)
        return;
    m_picture = picture;
    // The aspects are compared by cross products in 64 bits, with no division. A 400 x 300 picture
    // in a 200 x 200 control gives 60000 against 80000, so the width rules: scale 200/400,
    // occupied 200 x 150.
    if (cw * ph > pw * ch) { // the control is wider than the picture: its height rules
        m_num = ch;
        m_den = ph;
        m_occupied = QSize(int(pw * ch / ph), int(ch));
    } else {
        m_num = cw;
        m_den = pw;
        m_occupied = QSize(int(cw), int(cw * ph / pw));
    }
}

std::optional<QPoint> CropView::toPicture(QPoint p) const
{
    // Each axis divides by the same fraction and truncates: at scale 200/400, control x 100 gives
    // picture column 200.
    if (isEmpty() || p.x() < 0 || p.y() < 0 || p.x() >= m_occupied.width() || p.y() >= m_occupied.height())
        return std::nullopt;
    // Shown smaller, the covered part's last column (row) gives the picture's last.
    return QPoint(lastViewPixelGivesLast(int(p.x() * m_den / m_num), p.x(), m_occupied.width(), m_picture.width()),
                  lastViewPixelGivesLast(int(p.y() * m_den / m_num), p.y(), m_occupied.height(), m_picture.height()));
}

QRect CropView::toControl(const QRect &pixels) const
{
    if (isEmpty())
        return QRect();
    // Left, top, width and height are each scaled and truncated on their own, so the right edge
    // may fall a pixel short of the scaled right edge.
    auto scaled = [this](qint64 v) { return int(v * m_num / m_den); };
    return QRect(scaled(pixels.left()), scaled(pixels.top()), scaled(pixels.width()), scaled(pixels.height()));
}

void CropSelection::finish(QPoint p)
{
    // The release point becomes the second corner before ordering, so a drag that ends without a
    // last move is still counted.
    extend(p);
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
}

QRect CropSelection::rect() const
{
    return QRect(std::min(X1, X2), std::min(Y1, Y2), std::abs(X2 - X1) + 1, std::abs(Y2 - Y1) + 1);
}

} // namespace quellin
