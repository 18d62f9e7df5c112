#pragma once
// A folder on a full file system, for the tests that check what a save does when the disk is
// full. Where the test may mount one (as root), the folder is a small tmpfs filled to the last
// block, and every write into it fails as on a real full disk (ENOSPC). Elsewhere the folder is
// ordinary and fill() limits the size of any file the process writes instead (EFBIG), which
// fails the same writes.

#include "file_size_limit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <memory>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class FullDisk
{
public:
    // Makes the folder path (which must not exist yet) and mounts a tmpfs of a few blocks on
    // it where that is allowed.
    explicit FullDisk(const QString &path) : path_(path)
    {
        QDir().mkpath(path);
        mounted_ = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                           "size=64k,mode=0700")
                   == 0;
    }
    ~FullDisk()
    {
        limit_.reset();
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    const QString &path() const { return path_; }
    QString operator()(const QString &name) const { return path_ + QLatin1Char('/') + name; }
    bool isTmpfs() const { return mounted_; }

    // Takes what space is left (or, without a tmpfs, lets no file grow beyond limitBytes).
    void fill(rlim_t limitBytes = 16)
    {
        if (!mounted_) {
            limit_ = std::make_unique<FileSizeLimit>(limitBytes);
            return;
        }
        const int fd = ::open(QFile::encodeName((*this)(QStringLiteral(".filler"))).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const QByteArray block(4096, 'f');
        while (fd >= 0 && ::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        // The last partial block, byte by byte.
        while (fd >= 0 && ::write(fd, "f", 1) == 1) {
        }
        if (fd >= 0)
            ::close(fd);
    }

    // Gives the space back.
    void empty()
    {
        limit_.reset();
        if (mounted_)
            QFile::remove((*this)(QStringLiteral(".filler")));
    }

    // The names in the folder other than the filler: what a failed save must not leave.
    QStringList entries() const
    {
        QStringList names = QDir(path_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    QString path_;
    bool mounted_ = false;
    std::unique_ptr<FileSizeLimit> limit_;
};
