#pragma once
// The bandwidth limit that benchmarks compare against: memcpy of the same number of bytes,
// timed in the same run.

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Best of several memcpy runs of bytes between two buffers that are already touched.
inline double memcpySeconds(size_t bytes)
{
    static std::vector<unsigned char> from, to;
    if (from.size() < bytes) {
        from.assign(bytes, 1);
        to.assign(bytes, 2);
    }
    double best = 1e9;
    for (int i = 0; i < 7; ++i) {
        best = std::min(best, seconds([&] { std::memcpy(to.data(), from.data(), bytes); }));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return best;
}
