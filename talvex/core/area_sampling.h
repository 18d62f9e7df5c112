#pragma once
// Area-mean resampling of panorama layers (the resize and the table view), split into bands of
// output rows that run on every core. Every output pixel is the toolkit's getRectColor over
// its own rectangle and is written once, so any split gives the same bytes as one thread.

#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

namespace talvex {

// Calls band(begin, end) for consecutive ranges covering 0 .. items - 1 and returns when all
// have run. threads 1 runs them in order on the calling thread; 0 or less uses every thread
// of the global pool (the calling thread works too).
void forEachBand(qint64 items, int threads, const std::function<void(qint64, qint64)> &band);

// Packed layers of width x height pixels, 3 bytes blue, green, red, layer after layer.
struct PanoPixels {
    const unsigned char *data = nullptr;
    int width = 0;
    int height = 0;
    int layers = 0;
    const unsigned char *layer(int l) const { return data + qint64(l) * width * height * 3; }
};

// One output line of resampleLines: layer, rows [y1, y2], the first of its column spans and
// where its pixels go.
struct SampleLine {
    int layer = 0;
    double y1 = 0, y2 = 0;
    qint64 firstColumn = 0;
    unsigned char *out = nullptr;
};

// Writes `lines` lines of perLine pixels: pixel k of line i (lineOf(i)) is getRectColor over
// columns[firstColumn + k] x [y1, y2] of the line's layer, the same bytes that function gives
// for that rectangle, with each source row walked once per line. Lines are spread over
// threads as forEachBand spreads them; every line must have its own output.
void resampleLines(const PanoPixels &src, const std::vector<std::pair<double, double>> &columns, int perLine,
                   qint64 lines, const std::function<SampleLine(qint64)> &lineOf, int threads);

// Every layer of src resampled to newWidth x newHeight into dst (layers x newWidth x
// newHeight x 3 bytes): new pixel (k, j) is the area mean of [k sx, k sx + sx] x
// [j sy, j sy + sy] with sx = (width - 1) / newWidth, sy = (height - 1) / newHeight. On an axis
// one pixel long the span is [0, 1], which the formula would leave empty.
void resamplePano(const PanoPixels &src, unsigned char *dst, int newWidth, int newHeight, int threads);

} // namespace talvex
