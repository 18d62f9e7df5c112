#pragma once
// A real full disk for the tests of writers that must fail cleanly when the disk fills up: a
// small tmpfs mounted on a temporary folder (only where the test may mount one, as root), which
// fill() fills to the last byte and makeRoom() empties again. Where no tmpfs can be mounted,
// ok() is false; FullDisk then cuts writes off at a file size instead (FileSizeLimit).

#include "file_size_limit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <optional>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallFileSystem
{
public:
    explicit SmallFileSystem(int kilobytes = 256)
    {
        if (!dir_.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
        mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool ok() const { return mounted_; }
    QString path() const { return dir_.path(); }

    // Takes every free byte with a file of its own.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(fillerName()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const char block[4096] = {};
        for (size_t size = sizeof block; size > 0;)
            if (::write(fd, block, size) < 0)
                size /= 2; // the last blocks of the disk take less than a page
        ::close(fd);
        return true;
    }
    void makeRoom() { QFile::remove(fillerName()); }

private:
    QString fillerName() const { return dir_.path() + QStringLiteral("/.filler"); }

    QTemporaryDir dir_;
    bool mounted_ = false;
};

// A folder whose disk fill() makes full until makeRoom(): the small tmpfs where one can be
// mounted, else an ordinary temporary folder where no file may grow past 2000 bytes meanwhile
// (so the writes that fail must be larger than that).
class FullDisk
{
public:
    explicit FullDisk(int kilobytes = 256) : disk_(kilobytes) {}

    QString folder() const { return disk_.ok() ? disk_.path() : fallback_.path(); }
    bool fill()
    {
        if (disk_.ok())
            return disk_.fill();
        return limit_.emplace(2000).ok();
    }
    void makeRoom()
    {
        if (disk_.ok())
            disk_.makeRoom();
        limit_.reset();
    }

private:
    SmallFileSystem disk_;
    QTemporaryDir fallback_;
    std::optional<FileSizeLimit> limit_;
};
