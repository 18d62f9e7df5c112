#include "row_bands.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SANITIZE_THREAD__)
// Qt's thread pool hands a helper over through locks ThreadSanitizer does not see (Qt is not
// built with it); these two calls tell it of that hand-over.
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

namespace {

#if defined(__SANITIZE_THREAD__)
char handOver;
void handingOver() { __tsan_release(&handOver); }
void takenOver() { __tsan_acquire(&handOver); }
#else
void handingOver() {}
void takenOver() {}
#endif

// The bands of one call. The calling thread and any pool threads that join take bands by one
// atomic step until none are left. The caller waits only for bands some thread has already
// begun, never for a helper still queued, so calls nested inside bands (from pool threads)
// cannot wait on each other. Helpers hold this by shared pointer: one that starts after the
// call has ended finds no band left and never touches the caller's function.
struct Bands {
    const std::function<void(int, int)> *band = nullptr; // valid until every band is done
    const std::atomic<bool> *stop = nullptr;
    std::vector<std::pair<int, int>> ranges;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};

    std::mutex mutex;
    std::condition_variable allDone;
    int done = 0;
    std::exception_ptr error;

    bool skipping() const
    {
        return failed.load(std::memory_order_relaxed) || (stop && stop->load(std::memory_order_relaxed));
    }

    void work()
    {
        const int count = int(ranges.size());
        for (int k; (k = next.fetch_add(1)) < count;) {
            std::exception_ptr e;
            if (!skipping()) {
                try {
                    (*band)(ranges[size_t(k)].first, ranges[size_t(k)].second);
                } catch (...) {
                    e = std::current_exception();
                    failed = true;
                }
            }
            std::lock_guard lock(mutex);
            if (e && !error)
                error = e;
            if (++done == count)
                allDone.notify_all();
        }
    }
};

} // namespace

int coreCount()
{
    return std::max(1, QThread::idealThreadCount());
}

void forEachRowBand(int rows, int minRows, const std::function<void(int, int)> &band,
                    const std::atomic<bool> *stop, int threads)
{
    if (rows <= 0)
        return;
    minRows = std::max(1, minRows);
    QThreadPool *pool = QThreadPool::globalInstance();
    const int poolThreads = std::max(1, pool->maxThreadCount());
    // Unless capped, a few bands per thread even out rows that cost more than others.
    const int count = std::clamp(rows / minRows, 1, threads > 0 ? threads : poolThreads * 4);
    if (count == 1) {
        if (!stop || !stop->load(std::memory_order_relaxed))
            band(0, rows);
        return;
    }
    auto bands = std::make_shared<Bands>();
    bands->band = &band;
    bands->stop = stop;
    bands->ranges.reserve(size_t(count));
    for (int k = 0; k < count; ++k)
        bands->ranges.emplace_back(int(qint64(rows) * k / count), int(qint64(rows) * (k + 1) / count));

    // Publishes the ranges (and whatever the caller wrote before) to the helpers, whose first
    // step is an atomic read-modify-write of next.
    bands->next.store(0, std::memory_order_release);
    // Helpers only where a pool thread is free now; the caller does whatever they do not take.
    const int helpers = std::min(count, threads > 0 ? threads : poolThreads + 1) - 1;
    for (int h = 0; h < helpers; ++h) {
        std::function<void()> helper = [bands] {
            takenOver();
            bands->work();
        };
        handingOver();
        if (!pool->tryStart(std::move(helper)))
            break;
    }
    bands->work();

    std::unique_lock lock(bands->mutex);
    bands->allDone.wait(lock, [&] { return bands->done == count; });
    if (bands->error)
        std::rethrow_exception(bands->error);
}
