#pragma once
// The preview picture of a video frame and the marks of where the build takes its belts.

#include <QImage>

namespace talvex {

// The frame (width x height pixels, 3 bytes a pixel blue, green, red, rows from the top, no
// padding) as the build sees it: turned by angle (0, 90, 180, 270, clockwise), then mirrored
// left to right and upside down as asked.
QImage framePicture(const uchar *frame, int width, int height, int angle, bool flipLeftRight,
                    bool flipUpDown);

// Draws the belt of every view point into picture (Format_BGR888), in every row: the beltWidth
// columns from belts[i] rightwards turn red, the column left of them turns black when belts[i]
// is above 0, and the column right of them turns black when it lies before the picture's last
// column. Later view points draw over earlier ones; columns outside the picture are skipped.
void drawBeltOverlay(QImage &picture, const int *belts, int viewPoints, int beltWidth);

} // namespace talvex
