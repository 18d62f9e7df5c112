#pragma once
// The editor's open strip triple with its history and workers: the three layers, the
// snapshot folder, the snapshot writer and the eraser. Everything that reads or changes the
// layers as a whole first lets the eraser finish the points it has queued.

#include "eraser.h"
#include "save_bitmaps.h"
#include "snapshot_folder.h"
#include "strip_triple.h"
#include "undo_redo.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace ostrevo_editor {

class StripDocument : public QObject
{
    Q_OBJECT
public:
    // Snapshots go to a folder of this editor's own inside workFolder, or inside the per-user
    // temporary folder when workFolder cannot hold one (folderMessage() then says so).
    explicit StripDocument(const QString &workFolder, QObject *parent = nullptr);
    ~StripDocument() override;

    const QString &folderMessage() const { return m_folderMessage; }
    QString snapshotFolder() const { return m_folder.path(); }

    bool loaded() const { return m_loaded; }
    QSize size() const { return m_layers.result.size(); }
    // The layers as they are now; the result may still change under queued eraser points.
    const Layers &layers() const { return m_layers; }
    // The layers for a tool to change: queued eraser points are painted first.
    Layers &editLayers();
    // The same for a tool that changes their size: the snapshot writer is let finish what it
    // holds, and the copies it keeps for the next snapshot, of the present size, are let go,
    // so that the memory the tool counts on is there.
    Layers &editLayersToResize();

    // Opens the triple of a result file: the messages to show, in order; the layers change
    // only when the result is true. The history restarts with the opened triple.
    bool open(const QString &resultFile, QStringList &messages);
    // Checks, then writes, all three files; "" or the message to show.
    QString save(const TripleNames &names);
    // Mirrors all three layers left to right (no history entry).
    void mirror();

    // Records the layers under command.
    void snapshot(const QString &command);
    // Tells the next snapshot to store the source and background too.
    void markAllLayersChanged() { m_allChanged = true; }
    UndoRedo::Outcome undo();
    UndoRedo::Outcome redo();
    // The pixel editor's session: its paints go through pixelEditLayers(); revertPixelEdit
    // brings back the result as it was when the session began, or at the last change made
    // since by anything else (that change keeps the paints before it; a save is no change);
    // neither the history nor the other layers are touched. The session ends with either
    // call of the two below.
    void beginPixelEdit();
    Layers &pixelEditLayers();
    void revertPixelEdit();
    void endPixelEdit();
    // The history once the snapshot handed last is written (or dropped when it could not be).
    const UndoRedo &history()
    {
        m_undo.settle();
        return m_undo;
    }
    const QString &errorText() const { return m_undo.errorText(); }
    // Waits until the snapshot writer has written what it was handed.
    void flushSnapshots() { m_undo.settle(); }

    // A stroke: begin before the first point; points queue for the eraser; end paints them
    // all and records the stroke under command.
    void beginStroke();
    void addPoint(int x, int y, EraserMode mode, int opacity, std::shared_ptr<const Brush> brush);
    void wakeEraser() { m_eraser.wake(); }
    bool eraserBusy() const { return m_eraser.busy(); }
    void endStroke(const QString &command);
    // Hold while reading the result's pixels as the eraser may write them.
    std::mutex &paintLock() { return m_eraser.paintLock(); }

signals:
    // Something went wrong in a worker (sent on the window's thread).
    void workerMessage(const QString &message);

private:
    void replaceLayers(Layers layers);

    SnapshotFolder m_folder;
    QString m_folderMessage;
    SaveBitmaps m_writer;
    UndoRedo m_undo{m_writer, 10};
    Layers m_layers;
    bool m_loaded = false;
    bool m_allChanged = false;
    // The pixel editor's session, and the result before its first paint since the session
    // began or the layers last changed otherwise (null until then).
    bool m_pixelEdit = false;
    QImage m_pixelStart;
    Eraser m_eraser; // last, so it stops first
};

} // namespace ostrevo_editor
