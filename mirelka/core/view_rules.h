#pragma once
// The rules behind Mirelka's windows that need no widget: zoom steps and display sizes, where
// a mouse position falls on the picture, the crop frame, the saved file's name, the palette
// bar's anchors and the resize fields.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

namespace mirelka {

// The fixed zoom levels in percent; a level index of -1 stands for fitting into the window.
inline constexpr std::array<int, 6> ZoomLevels{25, 50, 100, 200, 300, 500};
constexpr int FitZoom = -1;

// The next level up (down) from level, or from the fit at the shown percent; the level stays
// when there is none.
int zoomIn(int level, int percent);
int zoomOut(int level, int percent);

// Size of a w x h picture shown at a fixed level: a quarter and a half by integer division,
// the rest by multiplication.
QSize zoomedSize(QSize picture, int level);
// The size at which the fit shows a picture inside box: proportional, centred, as large as it
// goes.
QSize fittedSize(QSize picture, QSize box);
// The zoom percent shown for a picture displayed at display: the smaller of the two axes.
int zoomPercent(QSize display, QSize picture);

// The picture pixel under position pos of a control of size control that shows the picture
// proportionally and centred (or at exactly its size when zoomed), clamped into the picture;
// the control's last column (row) gives the picture's last.
QPoint pictureAt(QPoint pos, QSize control, QSize picture);

// The crop frame from press to release in control positions, as picture pixels x1 <= x2,
// y1 <= y2 (both ends included), whichever way it was dragged.
QRect cropRectangle(QPoint press, QPoint release, QSize control, QSize picture);

// The name to save under for the chosen name and the save dialog's filter entry (1 ".bmp",
// 2 ".gif", 3 ".png", 4 ".jpg", 5 ".jpeg"): the entry's extension is appended unless the name
// already ends with it (letter case ignored).
QString saveFileName(const QString &chosen, int filterEntry);
// The filter of the save dialog, its entries in the order saveFileName counts them.
QString saveFilter();

// The palette anchor (0 to 9) nearest to position x of a palette bar barWidth wide.
int paletteAnchorAt(int x, int barWidth);
// The columns of the palette bar's 256-pixel bitmap at which anchor k is marked.
inline int paletteAnchorColumn(int k) { return 255 * k / 9; }

// A resize field's number: the text's integer, fallback when it is none, held to 1..65535.
int resizeFieldValue(const QString &text, int fallback);
// The other side for n on one side of a picture of side this x other, in 64 bits, held to
// 1..65535; 0 when the picture has no size.
int proportionalSide(int n, int thisSide, int otherSide);

// Status-bar colour text: "RRGGBB (r,g,b)".
QString colourText(int red, int green, int blue);

} // namespace mirelka
