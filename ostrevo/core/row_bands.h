#pragma once
// Splits the rows of a picture into bands and runs them on the global thread pool; the
// calling thread works too, so this may be called from any thread, a pool thread included.

#include <atomic>
#include <functional>

namespace ostrevo {

// Calls band(first, end) for consecutive row ranges covering 0 .. rows - 1, each at least
// minRows high (the last may be lower), in parallel. When stop is given and becomes true,
// bands not yet begun are skipped. Returns when every band begun has ended.
void forEachRowBand(int rows, int minRows, const std::function<void(int, int)> &band,
                    const std::atomic<bool> *stop = nullptr);

} // namespace ostrevo
