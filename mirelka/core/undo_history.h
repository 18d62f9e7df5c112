#pragma once
// Mirelka's undo history: every state of the result picture as a BMP file in the per-user
// history folder, entry k of this history named prefix + k + ".bmp", with no depth limit.
//
// Several running copies share the folder. Each holds a lock file of its own for the number
// in its prefix (CopyLocks), so the first copy's clean-up at start, and a later copy picking
// a prefix, never touch the files of a copy that still runs. The lock files lie in a
// subfolder, which the clean-up of plain files leaves alone.

#include <QImage>
#include <QString>

#include <vector>

namespace mirelka {

// The locks of the running copies, all flock locks freed by the kernel when a process ends.
// Every copy holds a shared lock on one lock file; a copy that can take it exclusively is the
// only one running, so it is the first (and then holds it shared like the rest). Each copy also
// holds an exclusive lock on the file of its own prefix number. Locks of two separate opens
// conflict even inside one process, so one process can play several copies.
class CopyLocks
{
public:
    static constexpr int Numbers = 1000;

    CopyLocks() = default;
    CopyLocks(const CopyLocks &) = delete;
    CopyLocks &operator=(const CopyLocks &) = delete;
    ~CopyLocks() { stop(); }

    // Takes the shared lock in folder (created with mode 0700 when missing; a link or a folder
    // of another owner is refused). False when the lock cannot be had.
    bool start(const QString &folder);
    bool isFirst() const { return first_; }
    // Holds the lock of the first free number from start on (wrapping round) and gives it;
    // -1 when every number is taken. Releases the number held before.
    int takeNumber(int start);
    void releaseNumber();
    int number() const { return number_; }
    // Whether a running copy (this one included) holds number n.
    bool numberInUse(int n) const;
    void stop();

private:
    int openLockFile(const QString &name) const;

    QString folder_;
    int runningFd_ = -1;
    int numberFd_ = -1;
    int number_ = -1;
    bool first_ = false;
};

class UNDO
{
public:
    // Where the prefix numbers come from; without it a random number, as two copies that
    // happen to draw the same number then share entries.
    CopyLocks *locks = nullptr;

    // Stores the folder with a final "/"; with wipe, deletes the plain files in it, except
    // those whose prefix number a running copy holds.
    void init(const QString &folder, bool wipe);
    // A new history: a new prefix, no entries.
    void open();
    // Writes bmp as the entry after the current one, which becomes current; later entries drop
    // out of reach, whether or not the write works. FileError when it cannot be written: the
    // cursor and the earlier entries stay, and the next save that works records the picture
    // then shown. When the first entry of a history (the opened picture) cannot be written, a
    // copy of it is kept and written first by the next save that works, so that undo still
    // reaches it.
    void save(const QImage &bmp);
    // Loads the entry before (after) the current one into bmp and moves the cursor there;
    // false, changing nothing, at the end of the history. After a save that failed, undo first
    // loads the current entry, the state before the change that could not be recorded.
    // FileError when the entry cannot be read: the cursor and bmp stay.
    bool undo(QImage &bmp);
    bool redo(QImage &bmp);
    // Deletes every file of the folder whose name begins with the prefix, and frees the prefix.
    void close();

    // The history can be kept: init was given a folder.
    bool usable() const { return !folder.isEmpty(); }
    QString entryName(int k) const { return folder + prefix + QString::number(k) + QStringLiteral(".bmp"); }

    QString folder;
    QString prefix;
    int entries = 0;
    int current = -1;
    // The last save failed: the picture shown is newer than the current entry.
    bool behind = false;

private:
    QImage load(int k) const;
    void write(const QImage &bmp);

    QImage firstEntry_; // the opened picture while its entry could not be written
};

} // namespace mirelka
