#pragma once
// Where a picture lies in a preview control, the crop rectangle drawn over the source preview,
// and the crop values the previews are made with. Pure arithmetic, shared by the main window
// and its tests.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

namespace brimora {

// The size a picture takes when it is stretched to fit a box, proportions kept: the box's
// height and int(a * box height) wide when the box is wider than the picture's proportion
// a = width / height, else the box's width and int(box width / a) high. Empty when the picture
// or the box is empty.
QSize fitSize(QSize picture, QSize box);

// A preview control showing a picture stretched to fit at its top-left corner.
struct PreviewFit {
    QSize picture; // W x H
    QSize control; // CW x CH

    bool isEmpty() const { return picture.isEmpty() || control.isEmpty(); }
    QSize shownSize() const { return fitSize(picture, control); }
    // g = min(CH / H, CW / W); 0 when empty.
    double scale() const;
    // The picture pixel (int(x / g), int(y / g)) under a control point of the shown area, the
    // picture's last column (row) on the shown area's last; nothing for points outside it or an
    // empty fit.
    std::optional<QPoint> toPicture(QPoint control) const;
};

// The crop rectangle in pixels of the turned source picture, both corners included.
struct CropRect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    // Orders the corners so that x1 <= x2 and y1 <= y2.
    void normalize();
    // The outline over a preview shown at scale g: left int(x1 * g), top int(y1 * g), width
    // int((x2 - x1) * g), height int((y2 - y1) * g).
    QRect frame(double g) const;
    // The texts of the left, top, width and height fields: x1, y1, x2 - x1 + 1, y2 - y1 + 1.
    std::array<QString, 4> fields() const;
    // The rectangle moved so that its outline starts at frameTopLeft (control pixels at scale
    // g), its size kept.
    void moveFrameTo(QPoint frameTopLeft, double g);
};

// The four crop fields: left, top, width, height; empty texts mean no crop.
using CropFields = std::array<QString, 4>;
bool hasCrop(const CropFields &fields);

// The crop of the first and last frame previews, field by field: an empty left or top gives 0,
// an empty width or height the source picture's size (-1, the whole frame, while the source
// preview is empty); a text that is no integer gives 0 (left, top) or 200 (width, height).
// Any value of -1 leaves the frames uncut.
QRect firstLastCrop(const CropFields &fields, QSize source);

// The crop of the tuned frame: with all four fields set, their integer values (0 for a left
// or top and 100 for a width or height that is no integer); otherwise the whole source picture.
// wholeFrame is set when there is no crop and the source preview is empty: the frame's own
// picture then gives the size.
QRect tuneCrop(const CropFields &fields, QSize source, bool &wholeFrame);

// The frames kept at the crop's size while tuning and exporting: the tuned preview shows one
// while it makes the next, or the frame and its partner of an overlay while an earlier frame is
// still shown; an export makes one more beside them.
constexpr int kTunedFramesKept = 4;

// Whether kTunedFramesKept frames of a crop of that size fit the memory budget. An empty size
// fits (nothing is made).
bool cropFitsMemory(QSize crop);

} // namespace brimora
