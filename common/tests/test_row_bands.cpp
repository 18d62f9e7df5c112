// Row bands on the thread pool: every row exactly once whatever the split, a cap of one
// thread stays on the caller, nested calls from every pool thread finish, and a stop skips
// the bands not yet begun.
#include "row_bands.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace {

// How often each row was visited, and the bands as they were called.
struct Visits {
    std::vector<std::atomic<int>> rows;
    std::mutex mutex;
    std::vector<std::pair<int, int>> bands;
    explicit Visits(int n) : rows(size_t(std::max(0, n))) {}
    void add(int first, int end)
    {
        for (int y = first; y < end; ++y)
            rows[size_t(y)].fetch_add(1);
        std::lock_guard lock(mutex);
        bands.emplace_back(first, end);
    }
};

} // namespace

TEST(RowBands, EveryRowOnceInBandsOfAtLeastMinRows)
{
    struct Case {
        int rows, minRows, threads;
    };
    const Case cases[] = {{1, 1, 0},    {7, 1, 0},  {1000, 1, 0},  {1000, 32, 0}, {1000, 5000, 0},
                          {999, 32, 3}, {64, 0, 0}, {100000, 1, 0}, {33, 32, 0},  {5, 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.minRows << " min, " << c.threads << " threads");
        Visits v(c.rows);
        forEachRowBand(c.rows, c.minRows, [&](int first, int end) { v.add(first, end); }, nullptr, c.threads);
        for (int y = 0; y < c.rows; ++y) {
            ASSERT_EQ(v.rows[size_t(y)].load(), 1) << "row " << y;
        }
        const int minRows = std::max(1, c.minRows);
        for (const auto &[first, end] : v.bands) {
            EXPECT_TRUE(end - first >= minRows || (first == 0 && end == c.rows)) << first << ".." << end;
        }
        if (c.threads > 0) {
            EXPECT_LE(int(v.bands.size()), c.threads);
        }
    }
}

TEST(RowBands, NoRowsCallsNothing)
{
    for (int rows : {0, -5}) {
        int calls = 0;
        forEachRowBand(rows, 1, [&](int, int) { ++calls; });
        EXPECT_EQ(calls, 0);
    }
}

TEST(RowBands, OneThreadKeepsTheWorkOnTheCaller)
{
    std::set<Qt::HANDLE> threads;
    forEachRowBand(10000, 1, [&](int, int) { threads.insert(QThread::currentThreadId()); }, nullptr, 1);
    EXPECT_EQ(threads, std::set<Qt::HANDLE>{QThread::currentThreadId()});
}

TEST(RowBands, NestedCallsFromEveryPoolThreadFinish)
{
    // The outer bands occupy every pool thread; each nests a split of its own, which must be
    // done by the threads already inside rather than wait for a free one.
    const int outer = QThreadPool::globalInstance()->maxThreadCount() * 4;
    std::atomic<long> inner{0};
    forEachRowBand(outer, 1, [&](int first, int end) {
        for (int k = first; k < end; ++k)
            forEachRowBand(256, 1, [&](int a, int b) { inner.fetch_add(b - a); });
    });
    EXPECT_EQ(inner.load(), long(outer) * 256);
}

TEST(RowBands, StopSkipsTheBandsNotYetBegun)
{
    std::atomic<bool> stop{true};
    int calls = 0;
    forEachRowBand(1000, 1, [&](int, int) { ++calls; }, &stop);
    EXPECT_EQ(calls, 0);

    // Stopped by the first band that runs: each working thread finishes at most the band it
    // had begun, far fewer than the four bands per thread there are.
    stop = false;
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    std::atomic<int> begun{0};
    forEachRowBand(threads * 4, 1, [&](int, int) {
        begun.fetch_add(1);
        stop = true;
    }, &stop);
    EXPECT_GE(begun.load(), 1);
    EXPECT_LE(begun.load(), threads + 1);
}

TEST(RowBands, AnExceptionFromABandReachesTheCaller)
{
    std::atomic<int> begun{0};
    EXPECT_THROW(forEachRowBand(1000, 1, [&](int first, int) {
        begun.fetch_add(1);
        if (first == 0)
            throw std::bad_alloc();
    }), std::bad_alloc);
    EXPECT_GE(begun.load(), 1);
}
