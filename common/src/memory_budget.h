#pragma once
// The memory one picture, one working buffer or one group of buffers that belong together may
// take: half of the machine's physical memory, or half of the process's address-space limit
// where that is smaller. Sizes declared by a file, typed by the user or
// derived from a video are checked against it before anything is allocated, so that a file
// claiming more than it holds, or a size that is far too large, gets a message instead of
// taking the machine's memory.

#include <QtGlobal>

// The budget in bytes (at least 64 MB unless a test set a smaller one).
qint64 memoryBudget();

// Tests set a budget of their own so that they need no large machine; 0 or less restores
// half of the physical memory. Affects every thread.
void setMemoryBudget(qint64 bytes);

// True when width x height pixels of bytesPerPixel bytes each fit the budget (sizes of 0 or
// below never fit). Computed in 64 bits, so no product overflows.
bool fitsMemoryBudget(qint64 width, qint64 height, int bytesPerPixel);
