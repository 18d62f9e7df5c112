#include "row_bands.h"

#include <algorithm>
#include <QtGlobal>

#include <system_error>
#include <thread>
#include <vector>

namespace brimora {

namespace {
// Below this many rows a band is not worth a thread of its own.
constexpr int kMinBandRows = 32;
} // namespace

int coreCount()
{
    return std::max(1, int(std::thread::hardware_concurrency()));
}

void forRowBands(int rows, int threads, const std::function<void(int, int)> &work)
{
    if (rows <= 0)
        return;
    if (threads <= 0)
        threads = coreCount();
    const int bands = std::clamp(rows / kMinBandRows, 1, threads);
    if (bands == 1) {
        work(0, rows);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(bands - 1));
    // Band b covers rows [b * rows / bands, (b + 1) * rows / bands); the calling thread takes
    // the first one.
    for (int b = 1; b < bands; ++b) {
        const int begin = int(qint64(b) * rows / bands);
        const int end = int(qint64(b + 1) * rows / bands);
        try {
            helpers.emplace_back([&work, begin, end] { work(begin, end); });
        } catch (const std::system_error &) {
            work(begin, end); // no thread to be had: this band runs here
        }
    }
    work(0, int(qint64(rows) / bands));
    for (auto &t : helpers)
        t.join();
}

} // namespace brimora
