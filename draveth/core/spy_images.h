#pragma once
// A watched folder of pictures: its sorted list of picture files, which of them still need a
// thumbnail, the finished thumbnails and a short information text per file. The window thread
// rescans the folder (Reload) and receives the thumbnails; five ThumbnailUpdater workers per
// watcher take the files to render from it one at a time.
//
// Threads: SetDirectory, SetSize, MakeList, Reload, StoreThumbnail and every reader of the
// list, the thumbnails and the infos run on the window thread alone. Workers see the watcher
// only through TakeJob, which hands out one queue item under the watcher's lock; the window
// thread replaces the list and the queue under the same lock, so a worker never reads them
// half replaced. Thumbnails come back by value and land only when their list is still the
// current one.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <vector>

class QThread;

namespace draveth {

// One thumbnail to render: entry index of the list whose generation it was taken from.
struct ThumbnailJob
{
    quint64 generation = 0;
    int index = -1;
    QString path;
    int size = 0;
};

// One finished thumbnail on its way back to the window thread.
struct Thumbnail
{
    quint64 generation = 0;
    int index = -1;
    QImage cell; // size x size, Format_BGR888
    QString info;
};

class SpyImages
{
public:
    static constexpr int DefaultSize = 150;
    // The info of a picture that cannot be read, after its extension and ": ".
    static inline const QString ReadErrorText = QStringLiteral("ошибка чтения");

    SpyImages();
    // Every worker of this watcher must have been stopped and joined before.
    ~SpyImages();
    SpyImages(const SpyImages &) = delete;
    SpyImages &operator=(const SpyImages &) = delete;

    // Watches dir (a final "/" dropped); the list empties and the next Reload rebuilds.
    void SetDirectory(const QString &dir);
    // Nothing when size is the cell size already; otherwise the list empties and the next
    // Reload renders every thumbnail again at the new size (at least 1).
    void SetSize(int size);
    // Scans the folder into the scan list: its plain picture files (".jpg", ".jpeg", ".png",
    // ".gif", ".bmp" in any letter case), each as an entry (see Entry), sorted without regard
    // to letter case. A folder that is missing or cannot be read gives an empty scan.
    void MakeList();
    // Index of the first list entry equal to entry (letter case counts), -1 when none is.
    int Search(const QString &entry) const;
    // Rescans; when the scan differs from the list (or the list was emptied by SetDirectory or
    // SetSize) it becomes the list: thumbnails and infos of entries that stay are kept at their
    // new indexes, the other entries (and those still waiting for their thumbnail) are queued
    // for the workers, who are woken; true then. False when nothing changed or a reload is
    // running already.
    bool Reload();
    // The update step of a worker, on the window thread: stores the thumbnail and its info and
    // returns true, or drops it (false) when the list has changed since it was handed out.
    bool StoreThumbnail(const Thumbnail &thumbnail);

    int Count() const { return int(list_.size()); }
    int Size() const { return size_; }
    QString Directory() const { return directory_; }
    bool Reloading() const { return reloading_; }
    // Entry i of the list: the full path, TAB, the modification time in nanoseconds since
    // 1970, TAB, the size in bytes. A rewritten file thus gets a new entry.
    QString Entry(int i) const { return list_.value(i); }
    // The full path of entry i (the path itself may hold a TAB).
    QString Path(int i) const;
    // The thumbnail of entry i; null until it is rendered.
    QImage Cell(int i) const { return cells_.value(i); }
    // "JPG 4000x3000" (extension, size of the picture in the file); "" until rendered.
    QString Info(int i) const { return infos_.value(i); }
    // Entries that the last rebuild queued for rendering, handed out or not.
    int Queued() const;
    // Queue items not yet handed out.
    int Pending() const;

    // Worker side: waits until a queue item is free or worker is asked to stop
    // (QThread::requestInterruption followed by WakeWorkers). Takes the item (taking and
    // advancing the hand-out index are one step under the lock) and copies what the job needs
    // into job; false when the worker is to stop.
    bool TakeJob(ThumbnailJob &job, const QThread &worker);
    // Wakes every waiting worker so that it looks at the queue and its stop request again.
    void WakeWorkers();

    // Renders the thumbnail of path into cell (made size x size, Format_BGR888): grey
    // (50, 50, 50), the picture fitted in with its proportions kept, centred, nearest pixels.
    // The picture is decoded reduced, never whole. Returns the info, or "" for an extension
    // that names no picture. Raises FileError when the picture cannot be read or is over the
    // memory budget; cell is grey then.
    static QString MakeImagePreview(const QString &path, QImage &cell, int size);

private:
    void clearList();

    // Written by the window thread under mutex_; read by workers under mutex_ and by the
    // window thread freely.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    int size_ = DefaultSize;
    QStringList list_;
    std::vector<int> queue_; // entry indexes whose thumbnail is still to render
    size_t next_ = 0;        // the next queue item to hand out
    quint64 generation_ = 0; // changes with every new list

    // The window thread's own.
    QStringList scan_;
    QStringList infos_;
    QVector<QImage> cells_;
    QString directory_;
    bool reloading_ = false;
    bool stale_ = true; // the next Reload rebuilds whatever the scan gives
};

} // namespace draveth
