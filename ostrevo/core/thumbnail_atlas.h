#pragma once
// The thumbnails of every frame of the work folder, for the thumbnail row of the main window.
//
// Layout: frame index i (from 0) owns the cell at column i mod cols, row i div cols, with its
// top-left pixel at (sx * column, sy * row); 50 rows, cols = ceil(pictures / 50); the cells
// fill row by row. The pixels lie in tiles of a few cells each, allocated as the cells are
// filled, so that a long video never needs one picture of gigabytes.
//
// One MakePreview worker fills the atlas, frame by frame; a cell is read only once its loaded
// flag is set, and the flag is set after the cell is complete.

#include "frame_folder.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace ostrevo {

struct AtlasLayout {
    static constexpr int kRows = 50;       // PREVIEW_ROWS
    static constexpr int kLongSide = 100;  // the long side of a thumbnail

    int pictures = 0;    // PICTURES
    int sx = 0, sy = 0;  // PREVIEW_SX, PREVIEW_SY: at least 1 pixel each
    int cols = 0;        // PREVIEW_COLS

    // The layout for pictures frames of imageSx x imageSy pixels.
    static AtlasLayout forFrames(int pictures, int imageSx, int imageSy);
    int column(int index) const { return index % cols; }
    int row(int index) const { return index / cols; }
    // The top-left pixel of a frame's cell in the atlas.
    QPoint cellOrigin(int index) const { return {sx * column(index), sy * row(index)}; }
};

class ThumbnailAtlas
{
public:
    // Cells per tile, along an atlas row.
    static constexpr int kTileCells = 32;

    explicit ThumbnailAtlas(const AtlasLayout &layout);
    const AtlasLayout &layout() const { return m_layout; }

    // PREVIEW_LOADED: whether a frame's cell is complete.
    bool loaded(int index) const;
    // A copy of a frame's cell; a null picture until it is loaded.
    QImage cell(int index) const;

    // The worker's side: copies a sx x sy picture into a frame's cell, then marks it loaded.
    // False when its tile cannot be allocated.
    bool put(int index, const QImage &thumbnail);

private:
    int tileOf(int index) const;
    uchar *cellBits(int index) const;
    qsizetype tileStride() const { return qsizetype(m_layout.sx) * kTileCells * 3; }

    AtlasLayout m_layout;
    int m_tilesPerRow = 0;
    // A tile is written only by the worker, before the flag of its first loaded cell is set.
    std::vector<std::unique_ptr<uchar[]>> m_tiles;
    std::unique_ptr<std::atomic<unsigned char>[]> m_loaded;
};

// The thumbnail worker: one pass over all frames, stoppable at every frame boundary. Each
// frame's outcome goes to report(index, error) on the worker's thread; error is empty when the
// cell is in place.
class MakePreview
{
public:
    using Report = std::function<void(int index, const QString &error)>;

    MakePreview(std::shared_ptr<const FrameFolder> folder, std::shared_ptr<ThumbnailAtlas> atlas, Report report);
    // Stops the pass after its current frame and joins it.
    ~MakePreview();
    MakePreview(const MakePreview &) = delete;
    MakePreview &operator=(const MakePreview &) = delete;

    void start();
    void stop();
    bool running() const { return m_thread.joinable() && !m_done.load(); }

private:
    void Execute();

    std::shared_ptr<const FrameFolder> m_folder;
    std::shared_ptr<ThumbnailAtlas> m_atlas;
    Report m_report;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// The thumbnails the main window owns: the atlas of the frames last opened and its worker.
// Reports reach this object by queued calls carrying their pass, so those of a pass that was
// stopped are ignored.
class Thumbnails : public QObject
{
    Q_OBJECT
public:
    explicit Thumbnails(QObject *parent = nullptr);
    // Stops and joins the worker.
    ~Thumbnails() override;

    // Stops the pass under way (after its current frame) and starts one over the new frames.
    void open(std::shared_ptr<const FrameFolder> folder, int imageSx, int imageSy);
    // Stops the pass under way and joins it.
    void stop();

    std::shared_ptr<const ThumbnailAtlas> atlas() const { return m_atlas; }
    quint64 pass() const { return m_pass; }
    int progress() const { return m_progress; }
    bool running() const { return m_worker && m_worker->running(); }

signals:
    // Show: the frame whose thumbnail was made last (PROGRESS).
    void progressChanged(int progress);
    // The thumbnail of the last frame is in.
    void finished();
    // A frame could not be made into a thumbnail (the first such frame of a pass).
    void failed(const QString &message);

private:
    void Show(quint64 pass, int index, const QString &error);

    std::shared_ptr<ThumbnailAtlas> m_atlas;
    std::unique_ptr<MakePreview> m_worker;
    quint64 m_pass = 0;
    int m_progress = -1;
    bool m_failureShown = false;
};

} // namespace ostrevo
