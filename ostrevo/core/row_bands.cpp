/*
 * Cuts the rows into contiguous bands and hands them to QtConcurrent::blockingMap, which returns
 * only after each band has run. When there is a single band, it runs directly on the caller. The
 * stop flag is checked only before a band starts.
 */
#include "row_bands.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <utility>
#include <vector>

namespace ostrevo {

void forEachRowBand(int rows, int minRows, const std::function<void(int, int)> &band,
                    const std::atomic<bool> *stop)
{
    if (rows <= 0)
        return;
    minRows = std::max(1, minRows);
    // A few bands per thread even out rows that cost more than others.
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    // For example, 1000 rows, minRows 100 and 8 pool threads give min(10, 32) = 10 bands of 100
    // rows.
    const int count = std::clamp(rows / minRows, 1, threads * 4);
    if (count == 1) {
        if (!stop || !stop->load(std::memory_order_relaxed))
            band(0, rows);
        return;
    }
    std::vector<std::pair<int, int>> bands;
    bands.reserve(count);
    for (int k = 0; k < count; ++k)
        bands.emplace_back(int(qint64(rows) * k / count), int(qint64(rows) * (k + 1) / count));
    QtConcurrent::blockingMap(bands, [&](const std::pair<int, int> &b) {
        if (!stop || !stop->load(std::memory_order_relaxed))
            band(b.first, b.second);
    });
}

} // namespace ostrevo
