#pragma once
// Geometric transforms of a frame before a strip is cut from it: plain copy, free rotation
// and vertical perspective. Pictures are 24-bit (QImage::Format_BGR888); a source in another
// format is read as if converted. Source and destination may be the same QImage. An empty
// source gives an empty destination.

#include <QImage>

namespace ostrevo {

// dst becomes a 24-bit copy of src.
void bitmapCopy(const QImage &src, QImage &dst);

// Rotation about the centre (W/2, H/2 in integer division) by angle tenths of a degree,
// bilinear, white where the source position has no four neighbours inside the picture.
// Source column 0 and row 0 never contribute, so even angle 0 leaves a white margin of one
// pixel on every side; strips already made look like that. dst takes src's size.
void bitmapRotateAny(const QImage &src, QImage &dst, int angle);

// dst takes a copy of src, then each column x is stretched (k > 0) or squeezed (k < 0)
// vertically about the middle row, by the factor 1 + 2kx / ((W-1)(H-1)); column 0 keeps its
// pixels, and so does every pixel whose source row falls outside 2 .. H-2. A picture one
// pixel wide or high is copied as it is.
void bitmapPerspective(const QImage &src, QImage &dst, int k);

} // namespace ostrevo
