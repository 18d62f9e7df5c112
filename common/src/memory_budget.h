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

// The memory that works running side by side may share between them: the budget above, and
// no more than half of what the system has available at the moment of the call (MemAvailable).
// One work that fits the budget alone may still run alone when this is smaller; works beside
// it wait for memory rather than fail each other. A budget set by a test holds here too.
qint64 sharedMemoryBudget();

// Under an address-space limit (ulimit -v) every thread that allocates would otherwise reserve
// a range of addresses of its own for its allocations (64 MB each with glibc), and a pool of
// workers would take a large part of the limit before any picture is made. This holds those
// ranges to a sixteenth of the limit, shared by all threads. Called once at start-up, before
// the worker threads; does nothing without a limit.
void fitAllocatorToAddressSpace();

// True when width x height pixels of bytesPerPixel bytes each fit the budget beside
// besideBytes kept at the same time (sizes of 0 or below never fit). Computed in 64 bits, so
// no product overflows.
bool fitsMemoryBudget(qint64 width, qint64 height, int bytesPerPixel, qint64 besideBytes = 0);
