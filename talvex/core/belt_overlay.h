#pragma once
// Marks where the build takes its belts on a preview picture of a video frame.

#include <QImage>

namespace talvex {

// Draws the belt of every view point into picture (Format_BGR888), in every row: the beltWidth
// columns from belts[i] rightwards turn red, the column left of them turns black when belts[i]
// is above 0, and the column right of them turns black when it lies before the picture's last
// column. Later view points draw over earlier ones; columns outside the picture are skipped.
void drawBeltOverlay(QImage &picture, const int *belts, int viewPoints, int beltWidth);

} // namespace talvex
