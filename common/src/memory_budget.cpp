#include "memory_budget.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <limits>

#include <malloc.h>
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

// Half of the memory the system could give without swapping now; the largest qint64 when the
// figure cannot be read.
qint64 halfAvailableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        while (!meminfo.atEnd()) {
            const QByteArray line = meminfo.readLine();
            if (line.startsWith("MemAvailable:")) {
                bool ok = false;
                const qint64 kb = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
                if (ok && kb > 0)
                    return kb * 1024 / 2;
            }
        }
    }
    return std::numeric_limits<qint64>::max();
}

} // namespace

qint64 memoryBudget()
{
    const qint64 set = g_budgetOverride.load(std::memory_order_relaxed);
    if (set > 0)
        return set;
    return qMax(qMin(halfPhysicalMemory(), halfAddressSpaceLimit()), qint64(64) << 20);
}

qint64 sharedMemoryBudget()
{
    const qint64 budget = memoryBudget();
    if (g_budgetOverride.load(std::memory_order_relaxed) > 0)
        return budget;
    return std::min(budget, halfAvailableMemory());
}

void fitAllocatorToAddressSpace()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    // glibc reserves 64 MB of addresses for each allocation arena beyond the first.
    constexpr rlim_t kArenaReserve = rlim_t(64) << 20;
    const rlim_t arenas = std::clamp<rlim_t>(limit.rlim_cur / 16 / kArenaReserve, 1, 64);
    mallopt(M_ARENA_MAX, int(arenas));
}

void setMemoryBudget(qint64 bytes)
{
    g_budgetOverride.store(bytes > 0 ? bytes : 0, std::memory_order_relaxed);
}

bool fitsMemoryBudget(qint64 width, qint64 height, int bytesPerPixel, qint64 besideBytes)
{
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0)
        return false;
    const qint64 room = memoryBudget() - besideBytes;
    // width, height and bytesPerPixel are positive: divide instead of multiplying.
    return room > 0 && width <= room / bytesPerPixel / height;
}
