#pragma once
// Re-centring a panorama by a cyclic shift: what leaves one edge comes back at the opposite
// edge. Pixel (x, y) of the opened picture is shown at ((x + xShift) mod W, (y + yShift) mod H);
// shifts are always measured from the opened picture, so repeated shifts only move pixels and
// never change one.

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace quorisk {

enum class ShiftMode { Horizontal, Vertical, Both };

struct Shift {
    int x = 0; // 0 .. W; W acts as 0
    int y = 0; // 0 .. H; H acts as 0
    bool operator==(const Shift &) const = default;
};

// Shifts picture cyclically by `by` where it lies: pixel (x, y) moves to ((x + by.x) mod W,
// (y + by.y) mod H); shifts outside 0 .. size are taken modulo the size. The rows move along
// the cycles of the row shift, each read once and written once (two copies a row, the row a
// cycle starts with waiting in spareRow), so a shift costs about one copy of the picture and no
// memory of its size. spareRow grows to a row's bytes when it is shorter: sized beforehand,
// the shift allocates nothing and cannot fail.
void shiftInPlace(QImage &picture, Shift by, std::vector<uchar> &spareRow);

// The shifts after a click at (x, y) on the picture shown at `shown` (its size on screen) of a
// picture of `picture` pixels: the clicked point moves to the middle, in the columns for the
// horizontal and both modes, in the rows for the vertical and both modes. Integer arithmetic
// truncated toward zero in 64 bits, then brought into 0 .. W and 0 .. H (W and H kept).
// A shown side below 1 counts as 1.
Shift clickShift(Shift current, ShiftMode mode, QSize picture, QSize shown, qint64 x, qint64 y);

// The zoom items of the window, in menu order.
enum class Zoom { P5, P10, P25, P50, P100, P150, P200, FitWidth, FitHeight, FitBoth };

// The size at which a picture of `picture` pixels is shown at `zoom` in a scroll box of
// `box` pixels; at least 1 x 1.
QSize shownSize(Zoom zoom, QSize picture, QSize box);

// The JPEG quality that the quality field's text stands for: its number, 100 when it is not
// a number, brought into 1 .. 100.
int qualityFromText(const QString &text);

// The picture being re-centred: the shifts and the shifted picture. The opened picture is
// not kept beside it: the picture read is shifted where it lies, after every change by the
// difference between the new shifts and those it holds, so an open costs the read alone and
// the model holds one picture. A shift only moves pixels, so the picture at shifts (0, 0) is
// the opened one exactly, whatever shifts came before.
class CentreShift
{
public:
    bool loaded() const { return loaded_; }
    QSize size() const { return shifted_.size(); }
    Shift shift() const { return shift_; }
    // The shifted picture at full size; null before the first open.
    const QImage &shifted() const { return shifted_; }

    // Opens a JPEG file (whatever its extension) and resets the shifts. A file that cannot be
    // read or decoded raises FileError and leaves everything as it was.
    void open(const QString &fileName);
    // Applies a click (see clickShift) and renders; nothing before the first open.
    void click(ShiftMode mode, QSize shown, qint64 x, qint64 y);
    // Both shifts back to 0.
    void reset();
    // Writes the shifted picture at full size as JPEG (whatever the extension) with the given
    // quality (clamped to 1 .. 100). The file is written aside and put in place when complete,
    // keeping an existing file's permissions and writing through a symbolic link to its
    // target. FileError when it cannot be written; nothing before the first open.
    void save(const QString &fileName, int quality) const;

private:
    void render();

    bool loaded_ = false;
    QImage shifted_;
    Shift shift_;      // the shifts asked for
    Shift held_;       // the shifts shifted_ holds
    std::vector<uchar> spareRow_;
};

} // namespace quorisk
