/*
 * Writes editor snapshots as bitmap files on a background thread, reads them back, and makes the
 * in-memory copies the window hands over. The window copies each picture with snapshotCopy,
 * usually into a spare from takeSpare, and passes up to three items to hand. run writes them
 * without holding the lock, records any failure, and keeps the written pictures as the next
 * spares. m_busy is the hand-over flag: hand, waitIdle and the destructor wait on m_idle until it
 * clears.
 */
#include "save_bitmaps.h"

#include "ordinary_file.h"
#include "picture_codecs.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <thread>
#include <vector>

namespace ostrevo_editor {

void writeSnapshotFile(const QImage &picture, const QString &fileName)
{
    if (picture.isNull())
        throw FileError(fileName, reasonText(Reason::NoPictureToSave));
    // Whole or absent. Unlike a file the user keeps it is not forced to the disk: the history
    // does not outlive the editor.
    FileReplacement out(fileName, Durability::Passing);
    try {
        picture_io::encode_bmp(picture, out.device(), fileName);
    } catch (const std::bad_alloc &) {
        throw FileError(fileName, reasonText(Reason::NoMemoryToSave));
    }
    out.commit();
}

QImage readSnapshotFile(const QString &fileName)
{
    QFile file;
    openOrdinaryFile(file, fileName);
    try {
        const qint64 size = file.size();
        if (size <= 0)
            throw FileError(fileName, reasonText(Reason::FileEmpty));
        QImage picture;
        // Mapping avoids a second buffer for the whole file; when mapping fails the file is read
        // whole, and a short read is reported as unreadable.
        if (const uchar *mapped = file.map(0, size)) {
            picture = picture_io::decode_bmp(mapped, size, fileName);
        } else {
            const QByteArray data = file.readAll();
            if (data.size() != size)
                throw FileError(fileName, reasonText(Reason::FileCannotBeRead).arg(systemReason(file.errorString())));
            picture = picture_io::decode_bmp(reinterpret_cast<const uchar *>(data.constData()), data.size(), fileName);
        }
        if (picture.format() != QImage::Format_BGR888)
            picture = picture.convertToFormat(QImage::Format_BGR888);
        // A failed conversion gives a null image, which is treated as lack of memory and reaches
        // the caller as NoMemoryToLoad.
        if (picture.isNull())
            throw std::bad_alloc();
        return picture;
    } catch (const std::bad_alloc &) {
        throw FileError(fileName, reasonText(Reason::NoMemoryToLoad));
    }
}

QImage snapshotCopy(const QImage &picture, QImage spare)
{
    if (picture.isNull())
        return QImage();
    const size_t bytes = size_t(picture.sizeInBytes());
    // The spare must be unshared, otherwise writing through bits() would detach it and allocate
    // anyway.
    const bool reuse = !spare.isNull() && spare.size() == picture.size() && spare.format() == picture.format()
        && spare.bytesPerLine() == picture.bytesPerLine() && spare.isDetached();
    QImage copy = reuse ? std::move(spare) : QImage(picture.size(), picture.format());
    if (copy.isNull() || copy.bytesPerLine() != picture.bytesPerLine())
        throw std::bad_alloc();
    uchar *to = copy.bits();
    const uchar *from = picture.constBits();
    // Each thread copies its own share; one copy per 32 MB, at most four.
    const size_t parts = std::clamp<size_t>(bytes >> 25, 1, 4);
    // Shares are rounded up to 4096 bytes. For 80 MB, 80 MB >> 25 gives 2 parts of 40 MB each; the
    // last part takes what remains, and a part starting past the end is skipped.
    const size_t share = (bytes / parts + 4095) & ~size_t(4095);
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < parts; ++i) {
        const size_t begin = i * share;
        if (begin < bytes)
            helpers.emplace_back([=] { std::memcpy(to + begin, from + begin, std::min(share, bytes - begin)); });
    }
    // The calling thread copies the first share itself while the helpers copy the others.
    std::memcpy(to, from, std::min(share, bytes));
    for (std::thread &t : helpers)
        t.join();
    return copy;
}

SaveBitmaps::SaveBitmaps() : m_thread([this] { run(); }) {}

SaveBitmaps::~SaveBitmaps()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_busy; });
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SaveBitmaps::hand(std::array<Item, 3> items)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_busy; });
        m_items = std::move(items);
        m_busy = true;
    }
    m_wake.notify_one();
}

void SaveBitmaps::waitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_busy; });
}

QImage SaveBitmaps::takeSpare(int i)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_spares[size_t(i)], QImage());
}

void SaveBitmaps::dropSpares(QSize except)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (QImage &spare : m_spares)
        if (!except.isValid() || spare.size() != except)
            spare = QImage();
}

bool SaveBitmaps::busy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_busy;
}

bool SaveBitmaps::takeFailure()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_failed, false);
}

void SaveBitmaps::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_busy; });
        if (m_busy) {
            // The window does not touch the items while busy is set.
            std::array<Item, 3> items = std::move(m_items);
            m_items = {};
            // m_reported is read under the lock, so a failure already reported is not reported
            // again until a batch is written whole.
            const bool reported = m_reported;
            lock.unlock();
            // A snapshot missing one of its files is of no use: the rest is not written.
            bool failed = false;
            for (Item &item : items) {
                // After the first failure the remaining items are skipped; an item with no file
                // name is always skipped.
                if (item.fileName.isEmpty() || failed)
                    continue;
                try {
                    writeSnapshotFile(item.picture, item.fileName);
                } catch (const FileError &e) {
                    failed = true;
                    if (!reported)
                        emit writeFailed(QStringLiteral("Не удалось записать файл отмены: (%1)\n%2").arg(e.fileName(), e.reason()));
                }
            }
            lock.lock();
            m_failed = failed;
            // A batch written whole clears m_reported, so the next failure is reported again.
            m_reported = failed;
            // The copies stay as spares for the next snapshot to copy into.
            for (size_t i = 0; i < items.size(); ++i)
                if (!items[i].picture.isNull())
                    m_spares[i] = std::move(items[i].picture);
            m_busy = false;
            m_idle.notify_all();
            continue;
        }
        // Quit is checked only after any pending batch, so a batch handed before quitting is still
        // written.
        if (m_quit)
            return;
    }
}

} // namespace ostrevo_editor
