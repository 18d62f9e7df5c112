#include "ordinary_file.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString errnoReason(int code)
{
    return systemReason(QString::fromLocal8Bit(std::strerror(code)));
}

namespace {

// Opens path for reading without blocking; the descriptor, or FileError unless it is an
// ordinary file.
int openOrdinary(const QString &fileName, struct stat &st)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileError(fileName, reasonText(Reason::FileCannotBeOpened).arg(errnoReason(errno)));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileError(fileName, reasonText(Reason::NotOrdinaryFile));
    }
    return fd;
}

} // namespace

void openOrdinaryFile(QFile &file, const QString &fileName)
{
    struct stat st {};
    const int fd = openOrdinary(fileName, st);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(fileName, reasonText(Reason::FileCannotBeOpened).arg(systemReason(file.errorString())));
    }
}

QByteArray readOrdinaryFile(const QString &fileName, qint64 maxSize, Reason tooLarge)
{
    struct stat st {};
    const int fd = openOrdinary(fileName, st);
    QByteArray bytes;
    int failure = 0;
    if (st.st_size > maxSize) {
        ::close(fd);
        throw FileError(fileName, reasonText(tooLarge));
    }
    try {
        bytes.resize(qsizetype(st.st_size));
    } catch (const std::bad_alloc &) {
        ::close(fd);
        throw FileError(fileName, reasonText(Reason::NoMemoryToLoad));
    }
    // Read to the end, whatever the size said: a file that grew meanwhile is read whole, and
    // one that went past the limit is still refused.
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > maxSize)
                break;
            bytes.resize(std::min<qsizetype>(bytes.size() + 64 * 1024, qsizetype(maxSize) + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    if (failure != 0)
        throw FileError(fileName, reasonText(Reason::FileCannotBeRead).arg(errnoReason(failure)));
    if (done > maxSize)
        throw FileError(fileName, reasonText(tooLarge));
    bytes.resize(done);
    return bytes;
}

void checkOrdinaryFile(const QString &fileName)
{
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        throw FileError(fileName, reasonText(Reason::FileCannotBeOpened).arg(errnoReason(errno)));
    if (!S_ISREG(st.st_mode))
        throw FileError(fileName, reasonText(Reason::NotOrdinaryFile));
}

void checkSaveTarget(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            // A file its user may not write where it stands is not replaced either: a file put
            // in its place would overwrite it all the same wherever the folder is the user's
            // (one made read-only, or another user's, which would become the user's). Root, whom
            // the modes do not stop, is stopped as editors stop it, by a file that no one may
            // write.
            int code = 0;
            if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
                code = errno;
            else if ((st.st_mode & 0222) == 0)
                code = EACCES;
            if (code != 0)
                throw FileError(fileName, reasonText(Reason::SaveTargetReadOnly).arg(errnoReason(code)));
            return;
        }
    } else {
        // Nothing there is a new name; other failures (a missing folder, no permission) are
        // reported when the file is created. A link to nothing is refused.
        const bool brokenLink = errno == ENOENT && ::lstat(path.constData(), &st) == 0;
        if (!brokenLink)
            return;
    }
    throw FileError(fileName, reasonText(Reason::SaveTargetNotOrdinary));
}

// Writes into the file beside the target through a buffer of its own, so that an encoder's
// small writes cost no system call each, and keeps the first failure. Without a file (fd < 0)
// everything written stays in the buffer: the whole content, for a file written in place.
class FileReplacement::Device : public QIODevice
{
public:
    explicit Device(int fd) : m_fd(fd), m_inMemory(fd < 0)
    {
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    ~Device() override { closeFile(); }

    bool isSequential() const override { return true; }
    int failure() const { return m_failure; }
    const QByteArray &content() const { return m_buffer; }

    // Writes the buffer out; false (failure() set) when that fails.
    bool drain()
    {
        if (m_inMemory)
            return m_failure == 0;
        writeOut(m_buffer.constData(), m_buffer.size());
        m_buffer.clear();
        return m_failure == 0;
    }

    bool sync()
    {
        if (m_failure == 0 && ::fsync(m_fd) != 0)
            setFailure(errno);
        return m_failure == 0;
    }

    // Closes the descriptor; false when the close reports a failure of an earlier write.
    bool closeFile()
    {
        if (m_fd < 0)
            return m_failure == 0;
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR)
            setFailure(errno);
        return m_failure == 0;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_failure != 0)
            return -1;
        if (m_inMemory) {
            try {
                m_buffer.append(data, qsizetype(size));
            } catch (const std::bad_alloc &) {
                setFailure(ENOMEM);
                return -1;
            }
            return size;
        }
        if (m_fd < 0)
            return -1;
        if (size >= kBufferSize) {
            // A large block goes out as it is, after what is buffered.
            if (!drain() || !writeOut(data, qsizetype(size)))
                return -1;
            return size;
        }
        m_buffer.append(data, qsizetype(size));
        if (m_buffer.size() >= kBufferSize && !drain())
            return -1;
        return size;
    }

private:
    static constexpr qsizetype kBufferSize = 256 * 1024;

    bool writeOut(const char *data, qsizetype size)
    {
        qsizetype done = 0;
        while (m_failure == 0 && done < size) {
            const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                setFailure(n < 0 ? errno : ENOSPC);
            else
                done += n;
        }
        return m_failure == 0;
    }

    void setFailure(int code)
    {
        if (m_failure == 0) {
            m_failure = code;
            setErrorString(QString::fromLocal8Bit(std::strerror(code)));
        }
    }

    int m_fd;
    const bool m_inMemory;
    int m_failure = 0;
    QByteArray m_buffer;
};

namespace {

// The file beside target: a hidden name of fixed length in the target's folder, so that any
// name the file system allows for the target leaves room for it. The descriptor, or -1 with
// code set.
int createAside(const QByteArray &target, QByteArray &aside, int &code)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    for (int attempt = 0; attempt <= 100; ++attempt) {
        aside = folder + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0') +
                ".part";
        // 0666 less the user's mask, as a new file gets; a replaced file's own mode follows.
        const int fd = ::open(aside.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        code = errno;
        if (code != EEXIST)
            break;
    }
    aside.clear();
    return -1;
}

} // namespace

void keepOwnerAndMode(int fd, const struct stat &old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    (void)::fchmod(fd, old.st_mode & 07777);
}

bool overwrittenInPlace(const struct stat &st)
{
    // Root's files are never another user's: root may give a replacement any owner.
    const bool othersFile = st.st_uid != ::geteuid() && ::geteuid() != 0;
    return st.st_nlink > 1 || othersFile;
}

FileReplacement::FileReplacement(const QString &fileName, Durability durability)
    : m_fileName(fileName), m_target(QFile::encodeName(fileName)), m_durability(durability)
{
    checkSaveTarget(fileName);
    struct stat st {};
    if (::lstat(m_target.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link to an ordinary file: the file it names is replaced and the link stays.
        char resolved[PATH_MAX];
        if (::realpath(m_target.constData(), resolved))
            m_target = QByteArray(resolved);
    }
    m_replacing = ::stat(m_target.constData(), &st) == 0 && S_ISREG(st.st_mode);
    if (m_replacing && overwrittenInPlace(st)) {
        if (!openInPlace())
            throw FileError(fileName, reasonText(Reason::FileCannotBeCreated).arg(errnoReason(errno)));
        return;
    }
    int code = 0;
    const int fd = createAside(m_target, m_aside, code);
    if (fd < 0) {
        // No file can be made in the folder (no right to write there, a folder made immutable):
        // a file the user may write is still overwritten in place.
        if (m_replacing && (code == EACCES || code == EPERM) && openInPlace())
            return;
        throw FileError(fileName, reasonText(Reason::FileCannotBeCreated).arg(errnoReason(code)));
    }
    if (m_replacing)
        keepOwnerAndMode(fd, st);
    m_device = std::make_unique<Device>(fd);
}

bool FileReplacement::openInPlace()
{
    // Not truncated: the old file stays whole until the new content is complete.
    // Read and write where allowed: where the file system cannot reserve space itself, the C
    // library reserves it by reading and writing each block.
    m_inPlace = ::open(m_target.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_inPlace < 0 && errno == EACCES)
        m_inPlace = ::open(m_target.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (m_inPlace < 0)
        return false;
    m_device = std::make_unique<Device>(-1);
    return true;
}

FileReplacement::~FileReplacement()
{
    discard();
}

QIODevice &FileReplacement::device()
{
    return *m_device;
}

void FileReplacement::fail(Reason reason, int code)
{
    discard();
    throw FileError(m_fileName, reasonText(reason).arg(errnoReason(code)));
}

void FileReplacement::write(const QByteArray &bytes)
{
    if (m_device->write(bytes) != bytes.size())
        fail(Reason::FileCannotBeWritten, m_device->failure() != 0 ? m_device->failure() : EIO);
}

void FileReplacement::finish()
{
    if (m_finished)
        return;
    if (m_aside.isEmpty() && m_inPlace < 0)
        throw FileError(m_fileName, reasonText(Reason::FileCannotBeWritten).arg(errnoReason(ECANCELED)));
    if (m_inPlace >= 0) {
        // The content is complete in memory; the old file is written only by commit().
        if (!m_device->drain())
            fail(Reason::FileCannotBeWritten, m_device->failure());
        m_finished = true;
        return;
    }
    // Synced only where an older file is replaced: a crash before the data reached the disk
    // could otherwise leave an empty file where the old one was. A new name loses nothing.
    const bool sync = m_durability == Durability::Kept && m_replacing;
    if (!m_device->drain() || (sync && !m_device->sync()) || !m_device->closeFile())
        fail(Reason::FileCannotBeWritten, m_device->failure());
    m_finished = true;
}

void FileReplacement::commit()
{
    finish();
    if (m_inPlace >= 0) {
        writeInPlace();
        return;
    }
    if (::rename(m_aside.constData(), m_target.constData()) != 0)
        fail(Reason::FileCannotBeWritten, errno);
    m_aside.clear();
}

void FileReplacement::writeInPlace()
{
    const QByteArray &bytes = m_device->content();
    const int fd = m_inPlace;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail(Reason::OldFileUnchanged, errno);
    // Before a byte of the old file is overwritten, a failure leaves it as it was: its length
    // (reserving space may lengthen it with zeros after its end) and its times, which reserving
    // and cutting it back both move.
    const auto unchanged = [&](int code) {
        struct stat now {};
        if (::fstat(fd, &now) == 0 && now.st_size != st.st_size)
            (void)::ftruncate(fd, st.st_size);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(fd, times);
        fail(Reason::OldFileUnchanged, code);
    };
    // The space first: on a full disk nothing of the old file is touched.
    if (!bytes.isEmpty()) {
        const int code = ::posix_fallocate(fd, 0, off_t(bytes.size()));
        // Where space cannot be reserved at all (a write-only file the C library cannot read
        // to reserve it), the writes below still report a full disk.
        if (code != 0 && code != EOPNOTSUPP && code != EBADF)
            unchanged(code);
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : ENOSPC;
            if (done == 0)
                unchanged(code);
            fail(Reason::OldFileNotWhole, code);
        }
        done += n;
    }
    if (::ftruncate(fd, off_t(bytes.size())) != 0)
        fail(Reason::OldFileNotWhole, errno);
    if (m_durability == Durability::Kept && ::fsync(fd) != 0)
        fail(Reason::OldFileNotWhole, errno);
    m_inPlace = -1;
    if (::close(fd) != 0 && errno != EINTR)
        fail(Reason::OldFileNotWhole, errno);
}

void FileReplacement::discard()
{
    if (m_device)
        m_device->closeFile();
    if (!m_aside.isEmpty())
        ::unlink(m_aside.constData());
    m_aside.clear();
    if (m_inPlace >= 0)
        ::close(m_inPlace);
    m_inPlace = -1;
}

void writeWholeFile(const QString &fileName, const QByteArray &bytes, Durability durability)
{
    FileReplacement file(fileName, durability);
    file.write(bytes);
    file.commit();
}
