#pragma once
// The snapshot writer: a thread that writes the pictures handed to it as bitmap files, so
// that taking a snapshot costs the window one copy in memory and no wait for the disk.

#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ostrevo_editor {

// Writes picture as a 24-bit Windows bitmap whatever the file's name, whole or not at all.
// Raises FileError.
void writeSnapshotFile(const QImage &picture, const QString &fileName);
// A deep copy of a picture for the writer, into spare when spare has the picture's size,
// format and row length and shares its pixels with nobody (a fresh copy of a long strip
// spends most of its time on the page faults of new memory); large pictures are copied by
// several threads. Raises std::bad_alloc.
QImage snapshotCopy(const QImage &picture, QImage spare = QImage());
// Reads a file written by writeSnapshotFile. Raises FileError (also when out of memory).
QImage readSnapshotFile(const QString &fileName);

class SaveBitmaps : public QObject
{
    Q_OBJECT
public:
    struct Item {
        QImage picture;
        QString fileName; // empty: nothing to write
    };

    SaveBitmaps();
    ~SaveBitmaps() override; // finishes the pictures in hand, then stops

    // Waits while the writer is busy, then hands it up to three pictures and wakes it.
    void hand(std::array<Item, 3> items);
    // Waits until the writer has finished with what it was handed.
    void waitIdle();
    // The picture written last in place i (0..2), kept for the next snapshot to copy into
    // instead of new memory; null when there is none. Taking it leaves none.
    QImage takeSpare(int i);
    // Lets go of the kept pictures (the layers changed size, or their memory is wanted); with a
    // size given, only of those of another size.
    void dropSpares(QSize except = QSize());
    bool busy() const;
    // Whether a file of the pictures handed last could not be written; the writer then
    // leaves the rest of them unwritten. Taking it clears it. Asked once the writer is idle.
    bool takeFailure();

signals:
    // A file could not be written (sent from the writer's thread); once, until a snapshot is
    // written whole again.
    void writeFailed(const QString &message);

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::array<Item, 3> m_items;
    std::array<QImage, 3> m_spares;
    bool m_busy = false, m_quit = false;
    bool m_failed = false;     // the pictures in hand or handed last
    bool m_reported = false;   // a failure was reported and nothing was written whole since
    std::thread m_thread;
};

} // namespace ostrevo_editor
