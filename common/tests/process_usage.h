#pragma once
// What this process has read and the most memory it has held, from /proc, for tests that show
// that a read takes little of either.

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace usage {

// Bytes this process has read from files so far; -1 where /proc/self/io cannot be read.
inline qint64 bytes_read()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A figure of /proc/self/status in bytes ("VmHWM", "VmRSS"); -1 where it cannot be read.
inline qint64 status_bytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Sets the peak (VmHWM) back to the memory held now; false where the system does not let it.
inline bool reset_peak()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return done;
}

// What action read and how far the peak memory rose above what was held before it; both -1
// where /proc does not tell.
struct Cost
{
    qint64 read = -1;
    qint64 peakRise = -1;
};

template <typename Action>
Cost cost_of(Action action)
{
    Cost cost;
    const bool peak = reset_peak();
    const qint64 held = status_bytes("VmRSS");
    const qint64 before = bytes_read();
    action();
    if (before >= 0)
        cost.read = bytes_read() - before;
    if (peak && held >= 0)
        cost.peakRise = status_bytes("VmHWM") - held;
    return cost;
}

} // namespace usage
