#include "output_set.h"

#include "ordinary_file.h"
#include "paths.h"
#include "toolkit_reasons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Where the earlier files are kept while the new ones are put in place: a folder inside the
// hidden one, so the names stay those of the files (a name of any length fits).
const QString kKept = QStringLiteral("/.kept");

} // namespace

OutputSet::OutputSet() = default;

OutputSet::~OutputSet()
{
    if (!m_committed)
        discard();
}

QString OutputSet::keptNote(const QString &reason)
{
    const QString note = reasonText(Reason::EarlierOutputUnchanged);
    return reason.endsWith(note) ? reason : reason + QStringLiteral("; ") + note;
}

void OutputSet::makeFolder(const QString &folder)
{
    std::lock_guard lock(m_mutex);
    makeFolderLocked(resolvedPath(folder));
}

void OutputSet::makeFolderLocked(const QString &folder)
{
    // The missing folders from the outermost in.
    QStringList missing;
    for (QString f = folder; !QFileInfo(f).isDir();) {
        missing.prepend(f);
        const QString parent = QFileInfo(f).path();
        if (parent == f)
            break;
        f = parent;
    }
    for (const QString &f : missing) {
        if (::mkdir(native(f).constData(), 0777) == 0)
            m_madeFolders << f;
        else if (errno != EEXIST || !QFileInfo(f).isDir())
            throw FileError(f, reasonText(Reason::FolderCannotBeCreated) + QStringLiteral(": ") + errnoReason(errno));
    }
}

const OutputSet::Stage &OutputSet::stageLocked(const QString &folder, const QString &fileName)
{
    for (const Stage &s : m_stages)
        if (s.folder == folder)
            return s;
    // A folder that is missing is not made here: only makeFolder makes folders.
    Stage stage{folder, {}};
    for (int attempt = 0;; ++attempt) {
        stage.hidden = folder + QStringLiteral("/.~") + QString::number(QRandomGenerator::global()->generate(), 36);
        if (::mkdir(native(stage.hidden).constData(), 0700) == 0)
            break;
        if (errno != EEXIST || attempt > 100)
            throw FileError(fileName, reasonText(Reason::FileCannotBeCreated).arg(errnoReason(errno)));
    }
    m_stages.push_back(stage);
    return m_stages.back();
}

QString OutputSet::path(const QString &fileName, Order order)
{
    const QFileInfo info(fileName);
    // Where the file system finds the name: "ld/../x" with ld a link goes up from its target.
    const QString folder = resolvedFolderOf(fileName);
    std::lock_guard lock(m_mutex);
    const Stage &stage = stageLocked(folder, fileName);
    if (order == Last && !m_last.contains(folder + QLatin1Char('/') + info.fileName()))
        m_last << folder + QLatin1Char('/') + info.fileName();
    return stage.hidden + QLatin1Char('/') + info.fileName();
}

FileError OutputSet::failure(const FileError &e) const
{
    return FileError(shown(e.fileName()), keptNote(e.reason()));
}

QString OutputSet::shown(const QString &text) const
{
    std::lock_guard lock(m_mutex);
    QString out = text;
    for (const Stage &s : m_stages)
        out.replace(s.hidden, s.folder);
    return out;
}

void OutputSet::commit()
{
    std::lock_guard lock(m_mutex);
    struct Move {
        QString from, to, kept;
        bool replacing = false;
        bool done = false;
    };
    std::vector<Move> moves;
    QStringList lastFound;
    for (const Stage &s : m_stages) {
        QStringList names = QDir(s.hidden).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString &name : names) {
            const QString to = s.folder + QLatin1Char('/') + name;
            if (m_last.contains(to))
                continue;
            moves.push_back({s.hidden + QLatin1Char('/') + name, to, s.hidden + kKept + QLatin1Char('/') + name});
        }
    }
    for (const QString &to : m_last) {
        const QFileInfo info(to);
        const auto s = std::find_if(m_stages.begin(), m_stages.end(),
                                    [&](const Stage &st) { return st.folder == info.path(); });
        moves.push_back({s->hidden + QLatin1Char('/') + info.fileName(), to, s->hidden + kKept + QLatin1Char('/') + info.fileName()});
    }

    // name by value: it may belong to a stage that discarding clears.
    auto fail = [&](QString name, const QString &reason) {
        // Back to the earlier output: each file put in place is taken out again, newest first.
        for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
            if (!m->done)
                continue;
            if (m->replacing)
                ::rename(native(m->kept).constData(), native(m->to).constData());
            else
                ::unlink(native(m->to).constData());
        }
        discardLocked();
        throw FileError(name, keptNote(reason));
    };

    // Everything is looked at before anything is moved: a file missing, a name taken by a
    // folder or a device, or data that cannot reach the disk stops the output untouched.
    for (Move &m : moves) {
        struct stat st {};
        if (::lstat(native(m.from).constData(), &st) != 0)
            fail(m.to, reasonText(Reason::FileCannotBeWritten).arg(errnoReason(errno)));
        if (::lstat(native(m.to).constData(), &st) == 0) {
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
                fail(m.to, reasonText(Reason::SaveTargetNotOrdinary));
            m.replacing = true;
            // A file replacing one the user kept takes its owner, group and mode, and reaches
            // the disk before the rename.
            struct stat old {};
            const bool known = ::stat(native(m.to).constData(), &old) == 0 && S_ISREG(old.st_mode);
            const int fd = ::open(native(m.from).constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && known)
                keepOwnerAndMode(fd, old);
            const int code = fd < 0 ? errno : (::fsync(fd) == 0 ? 0 : errno);
            if (fd >= 0)
                ::close(fd);
            if (code != 0)
                fail(m.to, reasonText(Reason::FileCannotBeWritten).arg(errnoReason(code)));
        }
    }
    for (const Stage &s : m_stages)
        if (::mkdir(native(s.hidden + kKept).constData(), 0700) != 0 && errno != EEXIST)
            fail(s.folder, reasonText(Reason::FileCannotBeCreated).arg(errnoReason(errno)));
    for (Move &m : moves) {
        // The earlier file is kept under a second name (a hard link, so its name never stands
        // empty; moved where the file system has no links) until every new file is in place.
        if (m.replacing && ::link(native(m.to).constData(), native(m.kept).constData()) != 0
            && ::rename(native(m.to).constData(), native(m.kept).constData()) != 0)
            fail(m.to, reasonText(Reason::FileCannotBeWritten).arg(errnoReason(errno)));
        if (::rename(native(m.from).constData(), native(m.to).constData()) != 0) {
            const int code = errno;
            if (m.replacing) // kept already, not in place yet: put back on its own
                ::rename(native(m.kept).constData(), native(m.to).constData());
            m.replacing = false;
            fail(m.to, reasonText(Reason::FileCannotBeWritten).arg(errnoReason(code)));
        }
        m.done = true;
    }
    m_committed = true;
    for (const Stage &s : m_stages)
        QDir(s.hidden).removeRecursively();
    m_stages.clear();
    m_last.clear();
    m_madeFolders.clear();
}

bool OutputSet::isEmpty() const
{
    std::lock_guard lock(m_mutex);
    return m_stages.empty() && m_madeFolders.isEmpty();
}

void OutputSet::discard()
{
    std::lock_guard lock(m_mutex);
    discardLocked();
}

void OutputSet::discardLocked()
{
    for (const Stage &s : m_stages)
        QDir(s.hidden).removeRecursively();
    m_stages.clear();
    m_last.clear();
    // Innermost first; a folder that holds anything (a file the user put there meanwhile) stays.
    for (auto f = m_madeFolders.crbegin(); f != m_madeFolders.crend(); ++f)
        ::rmdir(native(*f).constData());
    m_madeFolders.clear();
}
