#include "area_sampling.h"

#include "bitmap.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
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

void resamplePano(const PanoPixels &src, unsigned char *dst, int newWidth, int newHeight, int threads)
{
    if (!src.data || !dst || src.width <= 0 || src.height <= 0 || newWidth <= 0 || newHeight <= 0)
        return;
    const double sx = double(src.width - 1) / newWidth;
    const double sy = double(src.height - 1) / newHeight;
    const qint64 rowBytes = qint64(newWidth) * 3;
    forEachBand(qint64(src.layers) * newHeight, threads, [&](qint64 begin, qint64 end) {
        for (qint64 item = begin; item < end; ++item) {
            const int l = int(item / newHeight);
            const int j = int(item % newHeight);
            const double y1 = src.height == 1 ? 0.0 : j * sy;
            const double y2 = src.height == 1 ? 1.0 : y1 + sy;
            unsigned char *out = dst + item * rowBytes;
            const unsigned char *layer = src.layer(l);
            for (int k = 0; k < newWidth; ++k, out += 3) {
                const double x1 = src.width == 1 ? 0.0 : k * sx;
                const double x2 = src.width == 1 ? 1.0 : x1 + sx;
                getRectColor(layer, src.width, src.height, x1, y1, x2, y2, out);
            }
        }
    });
}

} // namespace talvex
