#pragma once
// The table view of a panorama: each layer scaled to a row height and cut into rows of the
// table's width, the rows stacked on a background with a border round the whole and a gap
// between rows, each row optionally outlined by a frame. Every layer gets a table picture of
// the same size.

#include "area_sampling.h"

#include <QString>
#include <QtGlobal>

namespace talvex {

struct TableParams {
    int width = 1000;        // table width, pixels
    int rowHeight = 100;     // height of one row
    int border = 8;          // border round the rows
    int gap = 8;             // gap between rows
    int frame = 1;           // 1: each row outlined (also the pen width), 0: not
    quint32 background = 0xFFFFFF; // 0x00BBGGRR
    quint32 frameColour = 0x000000;
};

struct TableGeometry {
    qint64 rowLen = 0; // the layer's length scaled to the row height
    int usable = 0;    // length of one row: width - 2 x border
    int rows = 0;
    int height = 0;    // the table's height
};

// Shown when the table width leaves no room between the borders.
inline constexpr const char *TableNoRoomText = "Ширина изображения должна быть больше двух рамок по краям.";
// Shown when the panorama scaled to the row height is shorter than one pixel.
inline constexpr const char *TableTooShortText = "Панорама слишком короткая для такой высоты ряда.";

// The table's geometry for a panoWidth x panoHeight panorama; an empty text when the table
// can be made, else why not (the memory for it is not asked here; a table whose height does
// not fit 32 bits gets the model's memory text).
QString tableGeometry(int panoWidth, int panoHeight, const TableParams &params, TableGeometry &out);

// The background picture of one table layer (width x geometry.height x 3 bytes): filled with
// the background colour, a one-pixel outline round the whole in the frame colour, and, with
// frame on, an outline one pixel outside every row's picture.
void drawTableBackground(unsigned char *layer, const TableParams &params, const TableGeometry &geometry);

// The rows of every layer of src resampled into table (layers table pictures laid out one
// after the other, backgrounds already drawn). Table position j of line y takes the area mean
// of [j A, j A + A] x [y B, y B + B] of the layer, A = (W - 1) / rowLen, B = (H - 1) / rowHeight,
// the last A columns repeated past the layer's end.
void resampleTable(const PanoPixels &src, unsigned char *table, const TableParams &params,
                   const TableGeometry &geometry, int threads);

} // namespace talvex
