#pragma once
// Splitting the rows of a picture into bands that run in parallel on the global thread pool.
// The calling thread works on the bands too, so a call may come from any thread, a pool
// thread included, and calls nested inside a band never wait for a free pool thread.

#include <atomic>
#include <functional>

// The number of threads that "every core" means here (at least 1).
int coreCount();

// Calls band(first, end) for consecutive row ranges covering 0 .. rows - 1 once each, every
// range at least minRows high (the last may be lower), in parallel, and returns when every
// band begun has ended. threads > 0 caps the bands (and so the threads working at once) at
// that many, 1 keeping all the work on the calling thread; 0 lets the pool decide. When stop
// is given and becomes true, bands not yet begun are skipped. Each band must write only its
// own rows. An exception from a band skips the bands not yet begun and is raised here once
// every band begun has ended.
void forEachRowBand(int rows, int minRows, const std::function<void(int, int)> &band,
                    const std::atomic<bool> *stop = nullptr, int threads = 0);
