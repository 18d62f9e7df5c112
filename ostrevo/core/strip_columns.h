#pragma once
// Column and row edits of the strip editor: inserting and deleting columns and rows, the
// gradient between two columns, accelerated-motion resampling and the eraser's local
// smoothing. Pictures are 24-bit (QImage::Format_BGR888).
//
// The functions that change a picture's size return false, leaving it unchanged, when the
// new picture cannot be allocated or its size does not fit an int; every other case,
// doing nothing included, returns true. A picture that ends up 0 pixels wide or high is an
// empty (null) QImage.

#include <QImage>

namespace ostrevo {

// n copies of column x (clamped into the picture) inserted after it; n < 1 does nothing.
bool bitmapInsertCols(QImage &bmp, int x, int n);
// Columns x .. x+n-1 removed (x clamped into the picture), keeping at least one column:
// columns past the right edge repeat the last one. n < 1 does nothing.
bool bitmapDeleteCols(QImage &bmp, int x, int n);
// n copies of row y inserted after it; nothing when y < 0, n < 0 or y >= height.
bool bitmapInsertRows(QImage &bmp, int y, int n);
// Rows y .. y+n-1 removed, clipped to the picture (a negative y shortens n); nothing when
// n < 0 or y >= height. Removing every row leaves an empty picture.
bool bitmapDeleteRows(QImage &bmp, int y, int n);
// Columns strictly between x and x+n-1 (cut at the right edge) become, in every row, the
// linear blend of those two columns in integer arithmetic; nothing when x lies outside.
void bitmapGradientCols(QImage &bmp, int x, int n);
// Horizontal resampling: source column i takes weights[i] columns of the result (one weight
// per source column, summed in double; the new width is the sum truncated). Columns left
// after the last weight repeat the last source column.
bool bitmapAcceleration(QImage &bmp, const float *weights);
// The width bitmapAcceleration gives a picture of columns columns: the weights' sum truncated
// (0 below 1), or -1 when it is not finite or 2^31 and beyond.
qint64 accelerationWidth(const float *weights, int columns);
// out (w x h pixels, packed, 3 bytes each) receives the 3x3 mean of the w x h window of bmp
// around (cx, cy): output (m, t) is centred on pixel (cx - w/2 + m, cy - h/2 + t) and
// averages only the neighbours inside bmp (rounded); a pixel with none is black.
void smooth(const QImage &bmp, unsigned char *out, int w, int h, int cx, int cy);

} // namespace ostrevo
