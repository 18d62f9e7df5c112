#include "area_sampling.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace talvex {

void forEachBand(qint64 items, int threads, const std::function<void(qint64, qint64)> &band)
{
    if (items <= 0)
        return;
    QThreadPool *global = QThreadPool::globalInstance();
    const bool all = threads <= 0;
    if (all)
        threads = std::max(1, global->maxThreadCount());
    // A few bands per thread even out rows that cost more than others.
    const qint64 count = std::min<qint64>(items, qint64(threads) * 4);
    if (threads == 1 || count == 1) {
        band(0, items);
        return;
    }
    std::vector<std::pair<qint64, qint64>> bands;
    bands.reserve(size_t(count));
    for (qint64 k = 0; k < count; ++k)
        bands.emplace_back(items * k / count, items * (k + 1) / count);
    const auto run = [&](const std::pair<qint64, qint64> &b) { band(b.first, b.second); };
    if (all) {
        QtConcurrent::blockingMap(global, bands, run);
        return;
    }
    // A given count: a pool of its own, the calling thread being the last of them.
    QThreadPool pool;
    pool.setMaxThreadCount(threads - 1);
    QtConcurrent::blockingMap(&pool, bands, run);
}

namespace {

// One sampling rectangle's extent on an axis, worked out as the toolkit's getRectColor works
// it out: the first and last cells touched and the weights of those two (cells between them
// weigh 1).
struct Span {
    double lo = 0, hi = 0;
    int first = 0, last = -1;
    double wFirst = 0, wLast = 0;
};

Span spanOf(double lo, double hi, int limit)
{
    const auto cell = [](double v, int n) { return int(std::clamp(v, -1.0, double(n) + 1.0)); };
    const auto overlap = [](int k, double a, double b) { return std::min(k + 1.0, b) - std::max(double(k), a); };
    Span s;
    s.lo = lo;
    s.hi = hi;
    s.first = std::max(cell(std::floor(lo), limit), 0);
    s.last = std::min(cell(std::ceil(hi), limit) - 1, limit - 1);
    if (s.first <= s.last) {
        s.wFirst = overlap(s.first, lo, hi);
        s.wLast = overlap(s.last, lo, hi);
    }
    return s;
}

// One output line: pixel k is the area mean of columns cols[k] x the rows of `rows` of a
// width x height layer. The sums run in the order getRectColor runs them (rows from the top,
// in each row the first cell, then the whole ones and the last), so every byte is the one
// getRectColor gives for that rectangle; the row weights are worked out once for the line.
void sampleLine(const unsigned char *layer, int width, const Span &rows, const Span *cols, int count,
                unsigned char *out, std::vector<double> &rowWeights)
{
    const auto overlap = [](int k, double a, double b) { return std::min(k + 1.0, b) - std::max(double(k), a); };
    rowWeights.clear();
    for (int i = rows.first; i <= rows.last; ++i)
        rowWeights.push_back(overlap(i, rows.lo, rows.hi));
    const qint64 rowBytes = qint64(width) * 3;
    const unsigned char *top = rowWeights.empty() ? layer : layer + qint64(rows.first) * rowBytes;
    const double dy = rows.hi - rows.lo;
    for (int k = 0; k < count; ++k, out += 3) {
        const Span &c = cols[k];
        const double area = (c.hi - c.lo) * dy;
        if (!(area > 0)) {
            out[0] = out[1] = out[2] = 255;
            continue;
        }
        double sum[3] = {0, 0, 0};
        if (c.first <= c.last) {
            const unsigned char *first = top + qint64(c.first) * 3;
            const qint64 innerBytes = qint64(c.last - c.first - 1) * 3;
            for (const double wy : rowWeights) {
                if (c.last == c.first) {
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += wy * (c.wFirst * first[ch]);
                } else {
                    quint64 inner[3] = {0, 0, 0};
                    const unsigned char *p = first + 3, *last = p + innerBytes;
                    for (; p < last; p += 3) {
                        inner[0] += p[0];
                        inner[1] += p[1];
                        inner[2] += p[2];
                    }
                    for (int ch = 0; ch < 3; ++ch) {
                        double rowSum = c.wFirst * first[ch];
                        rowSum += double(inner[ch]) + c.wLast * last[ch];
                        sum[ch] += wy * rowSum;
                    }
                }
                first += rowBytes;
            }
        }
        for (int ch = 0; ch < 3; ++ch) {
            // The allowance getRectColor adds, so that a whole mean is not cut below.
            const double mean = sum[ch] / area + 1e-6;
            out[ch] = (unsigned char)(std::min(mean, 255.0));
        }
    }
}

} // namespace

void resampleLines(const PanoPixels &src, const std::vector<std::pair<double, double>> &columns, int perLine,
                   qint64 lines, const std::function<SampleLine(qint64)> &lineOf, int threads)
{
    if (!src.data || src.width <= 0 || src.height <= 0 || perLine <= 0)
        return;
    std::vector<Span> spans(columns.size());
    for (size_t k = 0; k < columns.size(); ++k)
        spans[k] = spanOf(columns[k].first, columns[k].second, src.width);
    forEachBand(lines, threads, [&](qint64 begin, qint64 end) {
        std::vector<double> rowWeights;
        for (qint64 item = begin; item < end; ++item) {
            const SampleLine line = lineOf(item);
            if (line.firstColumn < 0 || line.firstColumn + perLine > qint64(spans.size()))
                continue;
            sampleLine(src.layer(line.layer), src.width, spanOf(line.y1, line.y2, src.height),
                       spans.data() + line.firstColumn, perLine, line.out, rowWeights);
        }
    });
}

void resamplePano(const PanoPixels &src, unsigned char *dst, int newWidth, int newHeight, int threads)
{
    if (!src.data || !dst || src.width <= 0 || src.height <= 0 || newWidth <= 0 || newHeight <= 0)
        return;
    // On an axis one pixel long the formula's span is empty: the one pixel is taken whole.
    const double sx = double(src.width - 1) / newWidth;
    const double sy = double(src.height - 1) / newHeight;
    std::vector<std::pair<double, double>> columns(static_cast<size_t>(newWidth));
    for (int k = 0; k < newWidth; ++k)
        columns[size_t(k)] = src.width == 1 ? std::pair(0.0, 1.0) : std::pair(k * sx, k * sx + sx);
    const qint64 rowBytes = qint64(newWidth) * 3;
    resampleLines(src, columns, newWidth, qint64(src.layers) * newHeight, [&](qint64 item) {
        const int j = int(item % newHeight);
        SampleLine line;
        line.layer = int(item / newHeight);
        line.y1 = src.height == 1 ? 0.0 : j * sy;
        line.y2 = src.height == 1 ? 1.0 : line.y1 + sy;
        line.out = dst + item * rowBytes;
        return line;
    }, threads);
}

} // namespace talvex
