#include "ordinary_file.h"

#include "file_error.h"
#include "toolkit_reasons.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void openOrdinaryFile(QFile &file, const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const QString reason = systemReason(QString::fromLocal8Bit(std::strerror(errno)));
        throw FileError(fileName, reasonText(Reason::FileCannotBeOpened).arg(reason));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileError(fileName, reasonText(Reason::NotOrdinaryFile));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(fileName, reasonText(Reason::FileCannotBeOpened).arg(systemReason(file.errorString())));
    }
}

void checkSaveTarget(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) {
        if (S_ISREG(st.st_mode))
            return;
    } else {
        // Nothing there is a new name; other failures (a missing folder, no permission) are
        // reported when the file is created. A link to nothing is refused.
        const bool brokenLink = errno == ENOENT && ::lstat(path.constData(), &st) == 0;
        if (!brokenLink)
            return;
    }
    throw FileError(fileName, reasonText(Reason::SaveTargetNotOrdinary));
}

