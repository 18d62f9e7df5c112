/*
 * Creates a private per-editor folder for snapshot files under a parent folder, guarded by an
 * flock on a lock file held for the editor's life, and removes folders left by editors no longer
 * running. create first sweeps abandoned folders, then makes a hidden temporary folder, locks it,
 * and renames it to its final name. The destructor deletes the editor's own files and the folder,
 * and closing the descriptor releases the lock. Only files isOurFile recognises are deleted, so a
 * folder holding anything else survives the rmdir.
 */
#include "snapshot_folder.h"

#include "paths.h"
#include "toolkit_reasons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrevo_editor {

namespace {

const char kPrefix[] = "Ostrevo_Editor-";
const char kLockName[] = "editor.lock";

// The files an editor writes into its folder: snapshots, their half-written forms and the lock.
bool isOurFile(const QString &name)
{
    // Matches names such as 12-3.tmp and 12-3.tmp.x: digits, a dash, one digit from 1 to 4, then
    // .tmp with an optional further suffix.
    static const QRegularExpression snapshot(QStringLiteral("^\\d+-[1-4]\\.tmp(\\..*)?$"));
    return name == QLatin1String(kLockName) || snapshot.match(name).hasMatch();
}

void removeOurFiles(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isOurFile(name))
            QFile::remove(dir.filePath(name));
    ::rmdir(QFile::encodeName(folder).constData());
}

} // namespace

SnapshotFolder::~SnapshotFolder()
{
    if (m_path.isEmpty())
        return;
    removeOurFiles(m_path);
    ::close(m_lockFd);
}

int SnapshotFolder::removeAbandoned(const QString &parent)
{
    int removed = 0;
    const QDir dir(parent);
    const QStringList folders = dir.entryList({QLatin1String(kPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::NoSymLinks);
    for (const QString &name : folders) {
        const QString folder = dir.filePath(name);
        struct stat st;
        // Only real folders owned by the running user are touched; symlinks and other users'
        // folders are skipped.
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        const QByteArray lock = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kLockName));
        const int fd = ::open(lock.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A lock we can take belongs to no running editor; we keep it while we clean up.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            removeOurFiles(folder);
            // The folder is counted only when rmdir succeeded, that is, when it held nothing but
            // our files.
            if (!QFileInfo::exists(folder))
                ++removed;
        }
        ::close(fd);
    }
    return removed;
}

bool SnapshotFolder::create(const QString &parent)
{
    m_error.clear();
    if (parent.isEmpty() || !QFileInfo(parent).isDir()) {
        m_error = QStringLiteral("нет такого каталога");
        return false;
    }
    removeAbandoned(parent);
    // The folder is made under a hidden name and takes its final name only once its lock is
    // held, so another editor cleaning up never sees it unlocked.
    const QString dirPath = resolvedPath(parent);
    // mkdtemp replaces the six X's with a unique suffix and creates the folder with mode 0700.
    QByteArray templ = QFile::encodeName(dirPath + QStringLiteral("/.") + QLatin1String(kPrefix) + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(templ.data())) {
        m_error = systemReason(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QString hidden = QFile::decodeName(templ);
    const QByteArray lock = QFile::encodeName(hidden + QLatin1Char('/') + QLatin1String(kLockName));
    // O_EXCL and O_NOFOLLOW require the lock file to be newly created here, never an existing file
    // or a link.
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = systemReason(QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        removeOurFiles(hidden);
        return false;
    }
    // The final name reuses the six-character suffix mkdtemp chose.
    const QString finalPath = dirPath + QLatin1Char('/') + QLatin1String(kPrefix) + hidden.right(6);
    if (::rename(templ.constData(), QFile::encodeName(finalPath).constData()) != 0) {
        m_error = systemReason(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        removeOurFiles(hidden);
        return false;
    }
    m_lockFd = fd;
    m_path = finalPath + QLatin1Char('/');
    return true;
}

} // namespace ostrevo_editor
