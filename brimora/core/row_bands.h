#pragma once
// Splitting a picture's rows between threads.

#include <functional>

namespace brimora {

// The number of threads that "every core" means here (at least 1).
int coreCount();

// Calls work(beginRow, endRow) for contiguous bands that cover rows 0 .. rows - 1 once each,
// on up to threads threads at the same time (0: one per core), and returns when all are done.
// Small pictures stay on the calling thread. Each band must write only its own rows.
void forRowBands(int rows, int threads, const std::function<void(int, int)> &work);

} // namespace brimora
