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

// Writes the content of the file from as to, as a single save writes it: through a symbolic
// link to its target, in place for a file of several names (FileReplacement).
void writeThrough(const QString &to, const QString &from)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw FileError(to, reasonText(Reason::FileCannotBeRead).arg(systemReason(in.errorString())));
    FileReplacement out(to);
    for (;;) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty())
            break;
        out.write(chunk);
    }
    if (in.error() != QFileDevice::NoError)
        throw FileError(to, reasonText(Reason::FileCannotBeRead).arg(systemReason(in.errorString())));
    out.commit();
}

// Where the file system finds fileName: "ld/../x" with ld a link goes up from its target.
QString finalName(const QString &fileName)
{
    return resolvedFolderOf(fileName) + QLatin1Char('/') + QFileInfo(fileName).fileName();
}

// Whether anything stands under name (a link to nothing too).
bool exists(const QString &name)
{
    struct stat st {};
    return ::lstat(native(name).constData(), &st) == 0;
}

} // namespace

OutputSet::OutputSet() = default;

OutputSet::~OutputSet()
{
    if (!m_committed)
        discard();
}

QString OutputSet::keptNote(const QString &reason) const
{
    const QString note = reasonText(Reason::EarlierOutputUnchanged);
    if (!replacesEarlier() || reason.endsWith(note))
        return reason;
    return reason + QStringLiteral("; ") + note;
}

bool OutputSet::namesNothing(const QString &name)
{
    return name.trimmed().isEmpty();
}

bool OutputSet::fileNamesNothing(const QString &path, const QString &extension)
{
    QString name = get_file_name(path);
    if (!extension.isEmpty() && name.endsWith(extension, Qt::CaseInsensitive))
        name.chop(extension.size());
    return namesNothing(name);
}

void OutputSet::expect(const QString &fileName)
{
    const bool earlier = exists(finalName(fileName));
    std::lock_guard lock(m_mutex);
    m_earlier = m_earlier || earlier;
}

bool OutputSet::replacesEarlier() const
{
    std::lock_guard lock(m_mutex);
    return replacesEarlierLocked();
}

bool OutputSet::replacesEarlierLocked() const
{
    if (m_earlier)
        return true;
    // The files of a series, whose names were not asked for.
    struct stat st {};
    for (const Stage &s : m_stages)
        for (const QString &name : QDir(s.hidden).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (::lstat(native(s.folder + QLatin1Char('/') + name).constData(), &st) == 0)
                return true;
    return false;
}

void OutputSet::makeFolder(const QString &folder)
{
    if (namesNothing(folder))
        throw FileError(folder, reasonText(Reason::FolderNotGiven));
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
    const QString folder = resolvedFolderOf(fileName);
    const QString final = finalName(fileName);
    const bool earlier = exists(final);
    std::lock_guard lock(m_mutex);
    const Stage &stage = stageLocked(folder, fileName);
    m_earlier = m_earlier || earlier;
    if (order == Last && !m_last.contains(final))
        m_last << final;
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
        bool through = false; // a link or a file of several names: written as a single save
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
            if (m->through) {
                try {
                    writeThrough(m->to, m->kept);
                } catch (const FileError &) {
                    // Nothing more can be done for it; the failure reported stays the first.
                }
            } else if (m->replacing)
                ::rename(native(m->kept).constData(), native(m->to).constData());
            else
                ::unlink(native(m->to).constData());
        }
        discardLocked();
        throw FileError(name, reason);
    };

    // Everything is looked at before anything is moved: a file missing, a name taken by a
    // folder or a device, or data that cannot reach the disk stops the output untouched.
    for (Move &m : moves) {
        struct stat st {};
        if (::lstat(native(m.from).constData(), &st) != 0)
            fail(m.to, reasonText(Reason::FileCannotBeWritten).arg(errnoReason(errno)));
        if (::lstat(native(m.to).constData(), &st) == 0) {
            m.replacing = true;
            m_earlier = true;
            // Replaced only where a single save would replace it: an ordinary file (a link to
            // one) that its user may write.
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
                fail(m.to, reasonText(Reason::SaveTargetNotOrdinary));
            try {
                checkSaveTarget(m.to);
            } catch (const FileError &e) {
                fail(m.to, e.reason());
            }
            if (S_ISLNK(st.st_mode) || overwrittenInPlace(st)) {
                // Its content is kept aside (below) and written as a single save writes it:
                // a rename would put a new file in the link's place, part it from its other
                // names, which would keep the old content, or take it from its owner.
                m.through = true;
                continue;
            }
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
        if (!m.through)
            continue;
        QFile earlier(m.to);
        if (!earlier.copy(m.kept))
            fail(m.to, reasonText(Reason::FileCannotBeWritten).arg(systemReason(earlier.errorString())));
    }
    for (Move &m : moves) {
        if (m.through) {
            // Marked done first: a save that fails in place may have changed the file.
            m.done = true;
            try {
                writeThrough(m.to, m.from);
            } catch (const FileError &e) {
                fail(m.to, e.reason());
            }
            continue;
        }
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
    m_earlier = replacesEarlierLocked();
    for (const Stage &s : m_stages)
        QDir(s.hidden).removeRecursively();
    m_stages.clear();
    m_last.clear();
    // Innermost first; a folder that holds anything (a file the user put there meanwhile) stays.
    for (auto f = m_madeFolders.crbegin(); f != m_madeFolders.crend(); ++f)
        ::rmdir(native(*f).constData());
    m_madeFolders.clear();
}
