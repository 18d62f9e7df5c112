#pragma once
// Loading and saving pictures, the format chosen by the file name's extension alone
// (letter case ignored): ".png", ".jpg"/".jpeg", ".gif" and ".bmp".
//
// A loaded picture is QImage::Format_BGR888, or Format_ARGB32 when the file carries
// transparency (a PNG with an alpha channel or a transparent colour, a GIF with a
// transparent colour, a 32-bit BMP with an alpha mask). GIFs load their first frame.
//
// Failures to open, read, decode, create or write a file raise FileError; an unknown
// extension is the only failure reported by the result. Saving writes the whole file
// aside and puts it in place only when it is complete, so a failed save leaves the file
// that was there untouched. Both functions are re-entrant.

#include "file_error.h"
#include "ordinary_file.h"

#include <QImage>
#include <QString>

// Loads fileName into bmp and returns true; false, with bmp untouched, when the extension
// names no picture format. bmp is also untouched when FileError is raised.
bool read_bitmap(QImage &bmp, const QString &fileName);

// Loads fileName as read_bitmap does, for a picture to be shown within boxWidth x boxHeight: a
// JPEG may come at 1/2, 1/4 or 1/8 of its size, the smallest that still holds the picture fitted
// into the box (proportions kept) pixel for pixel, which the library decodes several times
// faster and in a fraction of the memory. Other formats come at the size fitted into the box
// when they are larger, each pixel the nearest of the picture's (row H * r / h, column
// W * k / w), decoded row by row without ever holding the whole picture. A picture over the
// memory budget is refused (FileError) even though it would come reduced. fullSize receives
// the size of the picture in the file. Untouched, as bmp is, when the result is false or
// FileError is raised.
bool read_bitmap_for_box(QImage &bmp, const QString &fileName, int boxWidth, int boxHeight, QSize &fullSize);

// Saves bmp as fileName and returns true; false, writing nothing, when the extension names
// no picture format. Any QImage format is accepted; rows of formats other than BGR888 and
// ARGB32 are converted on the way.
//  - PNG: with alpha an RGBA file (the alpha of an image without one is opaque), without
//    alpha an RGB file whose colours are the pixels' colours.
//    pngLevel is the compression level 0 (none) to 9 (smallest); below 0 the default, 6.
//  - JPEG: jpegQuality 1 to 100 (clamped); alpha is ignored. At most 65500 pixels a side.
//  - GIF: the colour of the lower-left pixel is the transparent colour, as are pixels whose
//    alpha is below 128. Up to 256 colours are kept exactly, more are reduced to 256.
//    At most 65535 pixels a side.
//  - BMP: 24 bits, or 32 bits with an alpha mask when bmp has an alpha channel.
bool save_bitmap(const QImage &bmp, const QString &fileName, bool alpha, int jpegQuality, int pngLevel = -1);

// JPEG whatever the file name's extension, for programs whose files are JPEG by definition.
// Otherwise as read_bitmap and save_bitmap: FileError on failure, bmp untouched by a failed
// read, a failed save leaves the file that was there untouched.
void read_jpeg_file(QImage &bmp, const QString &fileName);
void save_jpeg_file(const QImage &bmp, const QString &fileName, int jpegQuality);
