/*
 * Computes the table's layout from the panorama size and the parameters, draws each layer's
 * background and frames, then area-samples every layer's rows into those pictures on several
 * threads. tableGeometry must succeed first, because drawTableBackground and resampleTable both
 * take its TableGeometry. The backgrounds must be drawn before resampleTable, since it writes only
 * the row areas.
 */
#include "table_view.h"

#include "main_model.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace talvex {

QString tableGeometry(int panoWidth, int panoHeight, const TableParams &params, TableGeometry &out)
{
    // out is cleared first, so every refusal leaves zeros in it.
    out = TableGeometry{};
    const qint64 usable = qint64(params.width) - 2 * qint64(params.border);
    if (usable < 1)
        return QString::fromUtf8(TableNoRoomText);
    if (panoWidth <= 0 || panoHeight <= 0 || params.rowHeight <= 0)
        return QString::fromUtf8(TableTooShortText);
    // Example: a 20000 x 500 panorama at row height 100 gives rowLen 4000. With width 1000 and
    // border 8, usable is 984, rows is (984 + 3999) / 984 = 5 (the ceiling of 4000 / 984), and
    // height is 5 x 100 + 16 + 4 x 8 = 548.
    const qint64 rowLen = qint64(panoWidth) * params.rowHeight / panoHeight;
    if (rowLen < 1)
        return QString::fromUtf8(TableTooShortText);
    const qint64 rows = (usable + rowLen - 1) / usable;
    const qint64 height = rows * params.rowHeight + 2 * qint64(params.border) + (rows - 1) * qint64(params.gap);
    // The sizes are computed in 64 bits, so these checks catch a height beyond int before it is
    // narrowed.
    if (usable > INT_MAX || height > INT_MAX || height <= 0)
        return QString::fromLatin1(MAIN::NoMemoryText);
    out.rowLen = rowLen;
    out.usable = int(usable);
    out.rows = int(rows);
    out.height = int(height);
    return QString();
}

namespace {

struct Bgr {
    unsigned char b, g, r;
};

Bgr bgrOf(quint32 colour)
{
    // The colour is 0x00BBGGRR, so blue is bits 16 to 23 and red is the low byte; pixels are
    // stored blue, green, red.
    return {(unsigned char)(colour >> 16), (unsigned char)(colour >> 8), (unsigned char)colour};
}

void fillSpan(unsigned char *row, int from, int to, Bgr c) // columns from .. to - 1
{
    for (unsigned char *p = row + qint64(from) * 3, *end = row + qint64(to) * 3; p < end; p += 3) {
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }
}

// The rectangle [left, right) x [top, bottom) outlined one pixel wide in line and filled with
// fill inside, clipped to the picture.
void drawRectangle(unsigned char *pixels, int width, int height, qint64 left, qint64 top, qint64 right,
                   qint64 bottom, Bgr line, Bgr fill)
{
    const int x0 = int(std::clamp<qint64>(left, 0, width));
    const int x1 = int(std::clamp<qint64>(right, 0, width));
    if (x0 >= x1)
        return;
    for (qint64 y = std::max<qint64>(top, 0); y < std::min<qint64>(bottom, height); ++y) {
        unsigned char *row = pixels + y * width * 3;
        // The top and bottom rows are compared with the unclipped edges, so a clipped-off edge
        // draws no line.
        if (y == top || y == bottom - 1) {
            fillSpan(row, x0, x1, line);
            continue;
        }
        fillSpan(row, x0, x1, fill);
        // Each side line is drawn only when that side lies inside the picture.
        if (left >= 0)
            fillSpan(row, int(left), int(left) + 1, line);
        if (right - 1 < width)
            fillSpan(row, int(right - 1), int(right), line);
    }
}

} // namespace

void drawTableBackground(unsigned char *layer, const TableParams &params, const TableGeometry &geometry)
{
    const Bgr background = bgrOf(params.background), frame = bgrOf(params.frameColour);
    const int width = params.width, height = geometry.height;
    // A pen of width 0 still draws a one-pixel line round the whole.
    drawRectangle(layer, width, height, 0, 0, width, height, frame, background);
    if (params.frame == 0)
        return;
    for (int k = 0; k < geometry.rows; ++k) {
        const qint64 top = params.border - 1 + qint64(k) * (params.rowHeight + params.gap);
        drawRectangle(layer, width, height, params.border - 1, top, qint64(width) - params.border + 1,
                      top + params.rowHeight + 2, frame, background);
    }
}

void resampleTable(const PanoPixels &src, unsigned char *table, const TableParams &params,
                   const TableGeometry &geometry, int threads)
{
    if (!src.data || !table || src.width <= 0 || src.height <= 0 || geometry.rows <= 0)
        return;
    const int W = src.width, H = src.height;
    // A and B are the source columns and lines per table pixel; spanning W - 1 and H - 1 keeps
    // every sampled area within the last pixel index.
    const double A = double(W - 1) / double(geometry.rowLen);
    const double B = double(H - 1) / double(params.rowHeight);
    // The column span of every position of the rows: past the layer's end the last A columns.
    const qint64 positions = qint64(geometry.rows) * geometry.usable;
    std::vector<std::pair<double, double>> columns(static_cast<size_t>(positions));
    for (qint64 j = 0; j < positions; ++j) {
        // Positions past the layer's end reuse the last A columns. For example, W 20001 with
        // rowLen 4000 gives A = 5, and position 4500 samples [19995, 20000].
        double x1 = j * A, x2 = x1 + A;
        if (x2 > W - 1) {
            x1 = W - 1 - A;
            x2 = W - 1;
        }
        // On a layer one pixel wide the span would be empty: the one column is taken whole.
        columns[size_t(j)] = W == 1 ? std::pair(0.0, 1.0) : std::pair(x1, x2);
    }
    const qint64 tableRowBytes = qint64(params.width) * 3;
    const qint64 tableLayerBytes = tableRowBytes * geometry.height;
    const int lines = geometry.rows * params.rowHeight; // row r, line y is r * rowHeight + y
    resampleLines(src, columns, geometry.usable, qint64(src.layers) * lines, [&](qint64 item) {
        const int r = int(item % lines) / params.rowHeight;
        const int y = int(item % lines) % params.rowHeight;
        SampleLine line;
        line.layer = int(item / lines);
        line.y1 = H == 1 ? 0.0 : y * B;
        line.y2 = H == 1 ? 1.0 : line.y1 + B;
        line.firstColumn = qint64(r) * geometry.usable;
        // The output starts below the top border, past r rows and their gaps plus y lines, and
        // border pixels in from the left.
        line.out = table + line.layer * tableLayerBytes
                   + (params.border + qint64(r) * (params.rowHeight + params.gap) + y) * tableRowBytes
                   + qint64(params.border) * 3;
        return line;
    }, threads);
}

} // namespace talvex
