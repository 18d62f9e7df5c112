#pragma once
// The pixel editor's arithmetic: which piece of the result layer its magnified view shows,
// and how one cell is painted from the source or background layer or smoothed.

#include "strip_triple.h"

#include <QImage>
#include <QSize>

namespace ostrevo_editor {

// The view shows a x b picture pixels from (x0, y0) on.
struct PixelWindow {
    int x0 = 0, y0 = 0;
    int a = 0, b = 0;
};

// The window of a panel at a zoom around a centre in picture pixels: a = panel width div
// zoom, b = panel height div zoom, centred where the picture allows (its right and bottom
// edges pulled back to the picture's, its top left never before (0, 0)).
PixelWindow pixelWindow(QSize panel, int zoom, int centreX, int centreY, QSize picture);

// The view of a window: a x b, 24-bit, black where the window leaves the result.
QImage pixelView(const QImage &result, const PixelWindow &window);

// How a press paints: none (-1), the layers mixed by tenths (1), the background (2), the
// source (3), or smoothed over the view's 3 x 3 neighbourhood (4).
enum PixelMode { PixelNone = -1, PixelMix = 1, PixelBackground = 2, PixelSource = 3, PixelSmooth = 4 };

// Paints view cell (cx, cy) and the result pixel under it with one value per channel; mix is
// the background's share in tenths (0..10). A smoothing neighbour outside the view or the
// picture counts as the cell itself. False (nothing painted) for a cell outside the view or
// the picture, mode none, or layers of different sizes.
bool paintPixel(QImage &view, Layers &layers, const PixelWindow &window, int cx, int cy, int mode, int mix);

} // namespace ostrevo_editor
