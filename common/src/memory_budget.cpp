#include "memory_budget.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace {

std::atomic<qint64> g_budgetOverride{0};

qint64 halfPhysicalMemory()
{
    static const qint64 half = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0)
            return qint64(2) << 30; // unknown: assume a 4 GB machine
        return qint64(pages) * qint64(pageSize) / 2;
    }();
    return half;
}

// Half of the address space the process may take, when it is limited (ulimit -v): a process
// held below the machine's memory can allocate no more than that, whatever the machine has.
qint64 halfAddressSpaceLimit()
{
    static const qint64 half = [] {
        struct rlimit limit {};
        if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return std::numeric_limits<qint64>::max();
        return qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<qint64>::max()))) / 2;
    }();
    return half;
}

} // namespace

qint64 memoryBudget()
{
    const qint64 set = g_budgetOverride.load(std::memory_order_relaxed);
    if (set > 0)
        return set;
    return qMax(qMin(halfPhysicalMemory(), halfAddressSpaceLimit()), qint64(64) << 20);
}

void setMemoryBudget(qint64 bytes)
{
    g_budgetOverride.store(bytes > 0 ? bytes : 0, std::memory_order_relaxed);
}

bool fitsMemoryBudget(qint64 width, qint64 height, int bytesPerPixel)
{
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0)
        return false;
    const qint64 budget = memoryBudget();
    // width, height and bytesPerPixel are positive: divide instead of multiplying.
    return width <= budget / bytesPerPixel / height;
}
