#pragma once
// Where a position in a view falls on the picture the view shows at another size. A picture
// shown smaller than it is shares each view pixel among several pixels of its own, and the
// view's last column (row) would give one some way before the picture's last: there the
// picture's last is taken, so that a frame or a band dragged to the view's edge reaches the
// picture's edge (one pixel further the drag has left the view).

#include <QPoint>
#include <QSize>

// The picture pixel under pos in a view of size view that shows picture proportionally and
// centred, as large as it fits (or at exactly its size when the view has the zoomed size):
// picture / 2 (integer division) + (pos - view * 0.5) / scale, truncated toward zero, held
// inside the picture; on the view's last column (row) the picture's last, and likewise on the
// last column (row) the picture is shown on where it leaves a margin (int(side * scale) long,
// centred).
QPoint fittedPicturePixel(QPoint pos, QSize view, QSize picture);

// mapped, the picture coordinate a view's own rule gives for position pos, except on the last
// position of a view side viewSide long: the picture's last, pictureSide - 1.
inline int lastViewPixelGivesLast(int mapped, int pos, int viewSide, int pictureSide)
{
    return pos == viewSide - 1 && pictureSide > 0 ? pictureSide - 1 : mapped;
}
