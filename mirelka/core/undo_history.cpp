#include "undo_history.h"

#include "file_error.h"
#include "ordinary_file.h"
#include "picture_codecs.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirelka {

namespace {

QString systemReason()
{
    return ::systemReason(QString::fromLocal8Bit(std::strerror(errno)));
}

// Opens name for reading without following a link and without waiting on a pipe. FileError
// unless it is an ordinary file.
int openNoLink(const QString &name)
{
    const QByteArray native = QFile::encodeName(name);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw FileError(name, systemReason());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileError(name, reasonText(Reason::NotOrdinaryFile));
    }
    return fd;
}

// The number of a file name "N_..." with N 0 to 999 in plain decimal, else -1.
int prefixNumber(const QString &name)
{
    const int bar = name.indexOf(QLatin1Char('_'));
    if (bar < 1 || bar > 3)
        return -1;
    bool ok = false;
    const int n = name.left(bar).toInt(&ok);
    if (!ok || n < 0 || n >= CopyLocks::Numbers || QString::number(n) != name.left(bar))
        return -1;
    return n;
}

} // namespace

// ---- CopyLocks ------------------------------------------------------------------------------

int CopyLocks::openLockFile(const QString &name) const
{
    const QByteArray native = QFile::encodeName(folder_ + name);
    return ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool CopyLocks::start(const QString &folder)
{
    stop();
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    folder_ = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    runningFd_ = openLockFile(QStringLiteral("running.lock"));
    if (runningFd_ < 0)
        return false;
    first_ = ::flock(runningFd_, LOCK_EX | LOCK_NB) == 0;
    // Converting to shared (or waiting for it) keeps the file locked by some copy all along.
    if (::flock(runningFd_, LOCK_SH) != 0) {
        stop();
        return false;
    }
    return true;
}

int CopyLocks::takeNumber(int start)
{
    releaseNumber();
    if (runningFd_ < 0)
        return -1;
    for (int i = 0; i < Numbers; ++i) {
        const int n = ((start + i) % Numbers + Numbers) % Numbers;
        const int fd = openLockFile(QString::number(n) + QStringLiteral(".lock"));
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            numberFd_ = fd;
            number_ = n;
            return n;
        }
        ::close(fd);
    }
    return -1;
}

void CopyLocks::releaseNumber()
{
    if (numberFd_ >= 0)
        ::close(numberFd_); // frees the lock; the file stays for the next copy
    numberFd_ = -1;
    number_ = -1;
}

bool CopyLocks::numberInUse(int n) const
{
    if (n == number_)
        return true;
    const QByteArray native = QFile::encodeName(folder_ + QString::number(n) + QStringLiteral(".lock"));
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT; // a lock file that cannot be opened may be someone's
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

void CopyLocks::stop()
{
    releaseNumber();
    if (runningFd_ >= 0)
        ::close(runningFd_);
    runningFd_ = -1;
    first_ = false;
}

// ---- UNDO -----------------------------------------------------------------------------------

void UNDO::init(const QString &folderName, bool wipe)
{
    folder = folderName;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!wipe || folder.isEmpty())
        return;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const int n = prefixNumber(name);
        if (n >= 0 && locks && locks->numberInUse(n))
            continue;
        QFile::remove(folder + name);
    }
}

void UNDO::open()
{
    int n = int(QRandomGenerator::global()->bounded(CopyLocks::Numbers));
    if (locks)
        n = locks->takeNumber(n);
    prefix = n < 0 ? QString() : QString::number(n) + QLatin1Char('_');
    entries = 0;
    current = -1;
    behind = false;
    firstEntry_ = QImage();
}

void UNDO::save(const QImage &bmp)
{
    // Whatever comes of the write, the states after the current one are gone: redo must never
    // bring one of them back over this newer picture.
    entries = current + 1;
    if (!usable() || prefix.isEmpty()) {
        ++current;
        entries = current + 1;
        behind = false;
        return;
    }
    if (!firstEntry_.isNull()) {
        write(firstEntry_);
        firstEntry_ = QImage();
    }
    try {
        write(bmp);
    } catch (...) {
        // The opened picture is kept (as a copy: it is painted on in place) until its entry can
        // be written; a copy that cannot be made leaves the history without it.
        if (current < 0 && firstEntry_.isNull())
            firstEntry_ = bmp.copy();
        throw;
    }
}

// Writes bmp as the entry after the current one and makes it current; on failure, marks the
// picture shown as newer than the current entry.
void UNDO::write(const QImage &bmp)
{
    // Written aside and renamed over the entry, so that a failed write leaves no broken entry;
    // the cursor moves only once the entry is complete.
    const QString name = entryName(current + 1);
    struct stat st {};
    if (::lstat(QFile::encodeName(name).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        behind = true;
        throw FileError(name, reasonText(Reason::SaveTargetNotOrdinary));
    }
    try {
        FileReplacement out(name, Durability::Passing);
        picture_io::encode_bmp(bmp, out.device(), name);
        out.commit();
    } catch (...) {
        behind = true;
        throw;
    }
    ++current;
    entries = current + 1;
    behind = false;
}

QImage UNDO::load(int k) const
{
    const QString name = entryName(k);
    const int fd = openNoLink(name);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(name, ::systemReason(file.errorString()));
    }
    const qint64 size = file.size();
    if (size <= 0)
        throw FileError(name, reasonText(Reason::FileEmpty));
    if (const uchar *mapped = file.map(0, size))
        return picture_io::decode_bmp(mapped, size, name);
    const QByteArray bytes = file.readAll();
    return picture_io::decode_bmp(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), name);
}

bool UNDO::undo(QImage &bmp)
{
    if (!usable() || prefix.isEmpty())
        return false;
    // The picture shown holds a change that could not be recorded: back to the entry before it.
    if (behind && current >= 0) {
        bmp = load(current);
        behind = false;
        return true;
    }
    if (current <= 0)
        return false;
    bmp = load(current - 1);
    --current;
    return true;
}

bool UNDO::redo(QImage &bmp)
{
    if (current >= entries - 1 || !usable() || prefix.isEmpty())
        return false;
    bmp = load(current + 1);
    ++current;
    behind = false;
    return true;
}

void UNDO::close()
{
    if (usable() && !prefix.isEmpty()) {
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names)
            if (name.startsWith(prefix, Qt::CaseSensitive))
                QFile::remove(folder + name);
    }
    if (locks)
        locks->releaseNumber();
    prefix.clear();
    entries = 0;
    current = -1;
    behind = false;
    firstEntry_ = QImage();
}

} // namespace mirelka
