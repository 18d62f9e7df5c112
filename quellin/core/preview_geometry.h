#pragma once
// Where things lie in the preview: which cell a mouse position chooses, the lines between the
// mouse areas, the hint bubble's place, and whether a chance in percent comes up.
//
// Positions are offsets from the centre of the preview picture; the centre cell's area spans
// areaWidth x areaHeight pixels centred on the picture's centre, and the other cells' areas
// follow at the same pitch, the outer ones reaching to the window's edges.

#include "grid_model.h"

#include <QPoint>
#include <QRect>

#include <vector>

namespace quellin {

// Column (x) and row (y) of the cell under the offset (dx, dy) from the picture's centre,
// within the grid's columns and rows.
QPoint previewCell(const GridSettings &settings, int dx, int dy);

// The x positions of the borders between neighbouring columns' areas, from the picture's
// left edge pictureLeft; the y positions between rows from its top edge pictureTop.
std::vector<int> previewColumnLines(const GridSettings &settings, int pictureLeft);
std::vector<int> previewRowLines(const GridSettings &settings, int pictureTop);

// The hint bubble of cell laid over picture: centred at the picture's centre moved by the
// hint's offset, of the hint's size.
QRect previewHintRect(const QRect &picture, const Cell &cell);

// True when the draw r comes up for a chance of probability percent: r mod 100 below it, so
// 0 never and 100 always.
inline bool chanceComesUp(quint32 r, int probability)
{
    return int(r % 100) < probability;
}

} // namespace quellin
