#pragma once
// Files the toolkit reads and replaces are ordinary files. A name may also stand for a named
// pipe, a device or a folder: opening a pipe for reading waits for a writer for ever, and
// saving over a device through a file written aside would put an ordinary file in the
// device's place. Every file of the programs is read and written here: settings, projects,
// templates, pages, pictures, exports.
//
// Reading opens without blocking and looks at what was opened before reading a byte. Writing
// goes to a file beside the target that is renamed over it only once every write, the flush
// and the close have succeeded; on any failure the file beside is removed and the old file is
// left byte for byte. The file beside takes the old file's group, its owner where the user
// may give it, and its mode. An old file the user may not write where it stands (made
// read-only, another user's) is refused before anything is written. Three kinds of old file
// are written in place instead, as editors do: one with other names (a hard link, which a
// rename would part from them), another user's file the user may write (which a file put in
// its place would take from its owner), and a writable one in a folder where no file can be
// made beside it. Their new content is kept in memory until it is complete and the space for
// it is reserved; only then is the old file overwritten. A save that fails before that leaves
// the old file's content, length and times as they were.

#include "file_error.h"
#include "toolkit_reasons.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <memory>
#include <vector>

// Opens file for reading over fileName when it is an ordinary file (a symbolic link to one is
// followed). Never waits: a pipe or a device is opened without blocking, seen for what it is
// and closed again. FileError (in the interface's language) otherwise.
void openOrdinaryFile(QFile &file, const QString &fileName);

// The whole of the ordinary file fileName. A file larger than maxSize is refused with the
// reason tooLarge before anything is read; so is anything but an ordinary file. FileError
// also when the file cannot be opened or read to its end.
QByteArray readOrdinaryFile(const QString &fileName, qint64 maxSize, Reason tooLarge);

// No settings, project, template or page file comes near this; a file beyond it is refused
// before it is read.
inline constexpr qint64 kMaxTextFileSize = 64 * 1024 * 1024;

// FileError unless fileName names an ordinary file that exists (a symbolic link to one
// followed). For names handed to code that opens them itself (SQLite, ffmpeg, the decoder, the
// sound layer): such code would block on a pipe or read a device.
void checkOrdinaryFile(const QString &fileName);

// FileError unless fileName names nothing yet or an ordinary file, a symbolic link to one
// followed (the link's target is what a save replaces), that the user may write where it
// stands. A folder, a pipe, a device, or a link to one of them or to nothing, is refused
// (Reason::SaveTargetNotOrdinary); so is a file the user may not write, or, for root, one
// without any write permission (Reason::SaveTargetReadOnly). Every writer asks this before it
// changes anything.
void checkSaveTarget(const QString &fileName);

// The system's reason for errno code, in the interface's language where it is a common one.
QString errnoReason(int code);

// Gives the file open as fd what a replaced file had: its owner and group where the user may
// give them (its group alone otherwise), then its mode, which a change of owner may cut down.
void keepOwnerAndMode(int fd, const struct stat &old);

// Whether an existing ordinary file (st, as stat gives it) is overwritten in place rather than
// replaced by a file renamed over it: one with other names, which a rename would part from them,
// and another user's file the user may write, which a file put in its place would take from its
// owner.
bool overwrittenInPlace(const struct stat &st);

// Whether a file is made to reach the disk before it replaces an older one of its name. Files
// the user keeps are; files that do not outlive the program (histories, snapshots) need not be.
enum class Durability { Kept, Passing };

// One file written whole or not at all:
//
//     FileReplacement out(name);      // FileError: not an ordinary file, cannot be created
//     out.write(bytes);               // or encode into out.device()
//     out.commit();                   // FileError: the old file stays as it was
//
// A replacement destroyed before commit() removes its file beside the target. Written in place,
// a failure of commit() says whether the old file is still whole (Reason::OldFileUnchanged,
// Reason::OldFileNotWhole): a write can fail after part of the old file was overwritten.
class FileReplacement
{
public:
    explicit FileReplacement(const QString &fileName, Durability durability = Durability::Kept);
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // The name the caller gave (errors name it).
    const QString &fileName() const { return m_fileName; }

    // Where encoders write: a sequential device whose write() returns -1 once anything
    // failed. The failure is raised by write() or finish().
    QIODevice &device();
    void write(const QByteArray &bytes);

    // Writes what is buffered, syncs (Durability::Kept) and closes the file beside: it is
    // complete, not yet in place. FileError with the system's reason on any failure.
    void finish();
    // finish() when not done yet, then renames the file over the target (or, in place,
    // reserves the space and overwrites the target).
    void commit();
    // Removes the file beside; the target is not touched.
    void discard();

private:
    class Device;
    [[noreturn]] void fail(Reason reason, int code);
    bool openInPlace();
    void writeInPlace();

    QString m_fileName;
    QByteArray m_target; // the file replaced: fileName, or the file its link names
    QByteArray m_aside;
    Durability m_durability;
    std::unique_ptr<Device> m_device;
    int m_inPlace = -1; // the target, open for writing, when it is overwritten in place
    bool m_replacing = false; // an ordinary file of that name exists
    bool m_finished = false;
};

// Writes bytes as fileName through a FileReplacement.
void writeWholeFile(const QString &fileName, const QByteArray &bytes, Durability durability = Durability::Kept);
