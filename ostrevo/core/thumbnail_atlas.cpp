/*
 * Builds and serves the frame thumbnails. AtlasLayout::forFrames sizes the cells and the grid.
 * ThumbnailAtlas keeps cells in tiles allocated on demand and publishes each cell with an atomic
 * flag. MakePreview's thread loads each frame and puts it. Thumbnails owns both and relays each
 * report to its own thread, where a pass counter discards reports of a stopped pass.
 */
#include "thumbnail_atlas.h"

#include "bitmap.h"
#include "file_error.h"
#include "frame_pipeline.h"

#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

namespace ostrevo {

AtlasLayout AtlasLayout::forFrames(int pictures, int imageSx, int imageSy)
{
    AtlasLayout l;
    l.pictures = std::max(0, pictures);
    imageSx = std::max(1, imageSx);
    imageSy = std::max(1, imageSy);
    // The longer side becomes 100 pixels and the other keeps the aspect; 1920 x 1080 gives 100 x
    // 56.
    if (imageSy < imageSx) {
        l.sx = kLongSide;
        l.sy = int(qint64(imageSy) * kLongSide / imageSx);
    } else {
        l.sy = kLongSide;
        l.sx = int(qint64(imageSx) * kLongSide / imageSy);
    }
    // Frames more than 100 times wider than high (or the reverse) still get a visible side.
    l.sx = std::max(1, l.sx);
    l.sy = std::max(1, l.sy);
    // Enough columns that at most 50 rows are used; 120 frames give 3 columns, so frame 7 sits at
    // column 1, row 2.
    l.cols = std::max(1, (l.pictures + kRows - 1) / kRows);
    return l;
}

// There are ceil(cols / 32) tiles per atlas row and one row of tiles per atlas row, with no tile
// memory allocated yet. There is one loaded flag per frame, and at least one flag.
ThumbnailAtlas::ThumbnailAtlas(const AtlasLayout &layout)
    : m_layout(layout), m_tilesPerRow((layout.cols + kTileCells - 1) / kTileCells),
      m_tiles(size_t(m_tilesPerRow) * AtlasLayout::kRows),
      m_loaded(new std::atomic<unsigned char>[size_t(std::max(1, layout.pictures))])
{
    for (int i = 0; i < std::max(1, layout.pictures); ++i)
        m_loaded[size_t(i)].store(0, std::memory_order_relaxed);
}

int ThumbnailAtlas::tileOf(int index) const
{
    // With cols 100 there are 4 tiles per row; frame 250 is at column 50, row 2, so it lies in
    // tile 2 * 4 + 1 = 9, as cell 18 of that tile.
    return m_layout.row(index) * m_tilesPerRow + m_layout.column(index) / kTileCells;
}

uchar *ThumbnailAtlas::cellBits(int index) const
{
    return m_tiles[size_t(tileOf(index))].get() + qsizetype(m_layout.column(index) % kTileCells) * m_layout.sx * 3;
}

bool ThumbnailAtlas::loaded(int index) const
{
    // The acquire load pairs with the release store in put, so a caller that sees the flag also
    // sees the cell's pixels.
    return index >= 0 && index < m_layout.pictures && m_loaded[size_t(index)].load(std::memory_order_acquire) != 0;
}

QImage ThumbnailAtlas::cell(int index) const
{
    if (!loaded(index))
        return {};
    QImage out(m_layout.sx, m_layout.sy, QImage::Format_BGR888);
    if (out.isNull())
        return {};
    const uchar *bits = cellBits(index);
    for (int y = 0; y < m_layout.sy; ++y)
        std::memcpy(out.scanLine(y), bits + y * tileStride(), size_t(m_layout.sx) * 3);
    return out;
}

bool ThumbnailAtlas::put(int index, const QImage &thumbnail)
{
    if (index < 0 || index >= m_layout.pictures || thumbnail.width() != m_layout.sx
        || thumbnail.height() != m_layout.sy || thumbnail.format() != QImage::Format_BGR888)
        return false;
    std::unique_ptr<uchar[]> &tile = m_tiles[size_t(tileOf(index))];
    if (!tile) {
        // A tile is allocated when its first cell is put; nothrow turns a failed allocation into a
        // false return.
        tile.reset(new (std::nothrow) uchar[size_t(tileStride()) * size_t(m_layout.sy)]);
        if (!tile)
            return false;
    }
    uchar *bits = cellBits(index);
    for (int y = 0; y < m_layout.sy; ++y)
        std::memcpy(bits + y * tileStride(), thumbnail.constScanLine(y), size_t(m_layout.sx) * 3);
    // Set only after the copy, so a reader never sees a half-written cell.
    m_loaded[size_t(index)].store(1, std::memory_order_release);
    return true;
}

MakePreview::MakePreview(std::shared_ptr<const FrameFolder> folder, std::shared_ptr<ThumbnailAtlas> atlas,
                         Report report)
    : m_folder(std::move(folder)), m_atlas(std::move(atlas)), m_report(std::move(report))
{
}

MakePreview::~MakePreview()
{
    stop();
}

void MakePreview::start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Execute(); });
}

void MakePreview::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void MakePreview::Execute()
{
    const AtlasLayout &layout = m_atlas->layout();
    // One thumbnail buffer serves every frame; if it cannot be allocated, each frame reports the
    // no-memory message.
    QImage thumbnail(layout.sx, layout.sy, QImage::Format_BGR888);
    for (int i = 0; i < layout.pictures && !m_stop.load(); ++i) {
        QString error;
        try {
            // Folder frames are numbered from 1, atlas indices from 0.
            const QImage frame = m_folder->load(i + 1);
            if (thumbnail.isNull())
                throw std::bad_alloc();
            bitmapCopyRect(frame, thumbnail);
            if (!m_atlas->put(i, thumbnail))
                throw std::bad_alloc();
        } catch (const FileError &e) {
            error = unreadableFrameMessage(e.fileName());
        } catch (const std::bad_alloc &) {
            error = noMemoryForFrameMessage();
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        m_report(i, error);
    }
    m_done = true;
}

Thumbnails::Thumbnails(QObject *parent) : QObject(parent) {}

Thumbnails::~Thumbnails()
{
    stop();
}

void Thumbnails::stop()
{
    // Destroying the worker stops and joins its thread; raising the pass makes reports already
    // queued stale.
    m_worker.reset();
    ++m_pass; // what the pass had still to report is dropped
}

void Thumbnails::open(std::shared_ptr<const FrameFolder> folder, int imageSx, int imageSy)
{
    stop();
    const quint64 pass = m_pass;
    m_progress = -1;
    m_failureShown = false;
    // A null folder still gets a fresh, empty atlas, but no worker.
    m_atlas = std::make_shared<ThumbnailAtlas>(AtlasLayout::forFrames(folder ? folder->count() : 0, imageSx, imageSy));
    if (!folder)
        return;
    m_worker = std::make_unique<MakePreview>(std::move(folder), m_atlas, [this, pass](int index, const QString &error) {
        // The report runs on the worker thread; the queued call moves its handling to this
        // object's thread, tagged with its pass.
        QMetaObject::invokeMethod(this, [this, pass, index, error] { Show(pass, index, error); }, Qt::QueuedConnection);
    });
    m_worker->start();
}

void Thumbnails::Show(quint64 pass, int index, const QString &error)
{
    if (pass != m_pass)
        return; // a report of a pass that was stopped
    if (!error.isEmpty() && !m_failureShown) {
        m_failureShown = true;
        emit failed(error);
    }
    m_progress = index;
    emit progressChanged(index);
    // finished is emitted when the last frame reports, whether or not it failed; an empty atlas
    // never emits it.
    if (index + 1 == m_atlas->layout().pictures)
        emit finished();
}

} // namespace ostrevo
