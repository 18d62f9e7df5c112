#pragma once
// The panorama model of Talvex_3D: video size and frame range, belt settings, the belt
// column of every view point and the pixels of all layers in one buffer.
//
// Buffer layout: layer l, row y, column x is the pixel at byte offset
// ((l * PanoHeight + y) * PanoWidth + x) * 3, bytes blue, green, red; layers follow each
// other without gaps. Every product of sizes is computed in 64 bits.
//
// Threads: during a build the workers write disjoint columns of Buffer without a lock and
// add to FramesDone; everything else is used by the main thread only, and the main thread
// neither resizes nor edits the buffer while a build runs.

#include "table_view.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>

class QImage;

namespace talvex {

// A block of bytes owned by the model, with a 64-bit size. Fresh storage is zero-filled, so
// no leftover memory can reach a saved picture. Every operation that allocates returns false
// and leaves the buffer as it was when the memory cannot be had.
class ByteBuffer
{
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer &) = delete;
    ByteBuffer &operator=(const ByteBuffer &) = delete;
    ByteBuffer(ByteBuffer &&other) noexcept;
    ByteBuffer &operator=(ByteBuffer &&other) noexcept;

    unsigned char *data() { return m_data; }
    const unsigned char *data() const { return m_data; }
    qint64 size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // Replaces the contents by `bytes` zero bytes (0 gives an empty buffer).
    bool allocate(qint64 bytes);
    // Changes the size keeping the first min(old, new) bytes; bytes added at the end are zero.
    bool resize(qint64 bytes);
    // Makes this buffer an exact copy of `other`, reusing the storage when the size matches.
    bool assign(const ByteBuffer &other);
    void clear();
    void swap(ByteBuffer &other) noexcept;

private:
    unsigned char *m_data = nullptr;
    qint64 m_size = 0;
};

// A table view being made aside from the model: the layers it reads (in place, so the
// model's buffer must stay as it is until it has run), its parameters and geometry, and the
// table pictures, their backgrounds drawn. Run may be called on any thread.
struct TableBuild {
    PanoPixels source;
    TableParams params;
    TableGeometry geometry;
    ByteBuffer pixels;
    void Run(int threads) { resampleTable(source, pixels.data(), params, geometry, threads); }
};

// A resized panorama being made aside from the model, read as a TableBuild reads it.
struct ResizeBuild {
    PanoPixels source;
    int width = 0;
    int height = 0;
    ByteBuffer pixels;
    void Run(int threads) { resamplePano(source, pixels.data(), width, height, threads); }
};

class MAIN
{
public:
    // The belts of at most this many view points exist; a build refuses more view points.
    static constexpr int MaxBelts = 100; // BuildViewPointsText names this bound
    // Shown when a panorama does not fit in memory (or its size cannot be represented).
    static constexpr const char *NoMemoryText = "Can't allocate enought memory!";
    // Shown when a build is asked for a count of view points outside 1 .. MaxBelts.
    static constexpr const char *BuildViewPointsText = "Для построения нужно от 1 до 100 точек обзора!";

    MAIN() = default;
    MAIN(const MAIN &) = delete;
    MAIN &operator=(const MAIN &) = delete;

    // Fields, all sizes and coordinates signed 32-bit, frame numbers 64-bit.
    int PanoWidth = 0;
    int PanoHeight = 0;
    int ViewPoints = 1;        // number of layers the buffer holds
    // View points of the next build: what "Количество" chose, or the layer count after a
    // paste, load, deletion, undo or a new panorama. The belts, the preview's overlay and the
    // build's sizing use it; only a build (ResizePano()) makes it the layer count.
    int BuildViewPoints = 1;
    int CurItem = 0;           // current layer, 0-based
    int BeltWidth = 1;         // columns taken from each frame
    int BeltPosition = 500;    // per mille across the frame
    int BeltDistance = 900;    // spread of the view points' belts, per mille
    int RotationAngle = 0;     // 0, 90, 180 or 270
    int VideoWidth = 0;
    int VideoHeight = 0;
    int BackupWidth = 0;
    int BackupHeight = 0;
    int BackupViewPoints = 0;
    // Belt column of each view point in the rotated frame. With small frames and several
    // view points these may lie outside 0 .. frame width - 1: every reader clamps them to the
    // frame. Only the first min(ViewPoints, MaxBelts) entries are meaningful.
    int Belts[MaxBelts] = {};
    int TableWidth = 0;
    int TableHeight = 0;
    // Layers of the table pictures: the layer count when they were made, which later edits
    // of the panorama do not change.
    int TableLayers = 0;
    qint64 VideoFrames = 0;
    qint64 FirstFrame = 0;
    qint64 LastFrame = 0;
    qint64 FramesInRange = 0;
    // Frames copied by all build workers together; workers add with fetch_add, the video
    // window's timer loads it (ordering of the pixel writes comes from the workers' Done
    // flags, so relaxed order is enough here).
    std::atomic<qint64> FramesDone{0};
    ByteBuffer Buffer;
    ByteBuffer BackupBuffer;
    ByteBuffer TableBuffer;
    bool FlipUpDown = false;
    bool FlipLeftRight = false;
    bool HasData = false;

    // Receives the model's error texts (NoMemoryText...); the main window sets it to a
    // message box. Unset, errors are only returned as false.
    std::function<void(const QString &)> ShowMessage;

    // Setters: each stores its argument.
    void SetVideoInfo(int width, int height, qint64 frames);   // FirstFrame 0, LastFrame frames-1
    void SetFrames(qint64 first, qint64 last);                  // also FramesInRange
    void SetBeltWidth(int n) { BeltWidth = n; }
    void SetBeltPosition(int n) { BeltPosition = n; }
    void SetBeltDistance(int n) { BeltDistance = n; }
    // Sets the view points of the next build (BuildViewPoints); the layers in the buffer stay.
    // Refused (returns false, nothing changes) outside 1 .. MaxBelts.
    bool SetViewPoints(int n);
    void SetRotationAngle(int n) { RotationAngle = n; }
    void SetCurItem(int n) { CurItem = n; }

    // Recomputes Belts[0 .. min(BuildViewPoints, MaxBelts) - 1] from the video size, rotation
    // and belt settings.
    void RecalculateBelts();

    // Sizes the panorama for a build: PanoHeight from the rotated frame, PanoWidth =
    // FramesInRange * BeltWidth, a zero-filled buffer of BuildViewPoints layers, which then
    // become ViewPoints. HasData is not touched. On failure (no memory, a width past 32 bits,
    // view points outside 1 .. MaxBelts) the error text goes to ShowMessage, the model keeps
    // its previous panorama and the result is false.
    bool ResizePano();
    // Replaces the panorama by a zero-filled one of the given size (ViewPoints and
    // BuildViewPoints both take viewPoints) and sets HasData. On failure (negative or unrepresentable size, no memory) the model is unchanged, the
    // error goes to ShowMessage and the result is false.
    bool ResizePano(int width, int height, int viewPoints);
    // Takes pixels, laid out as Buffer for a width x height panorama of viewPoints layers, as
    // the panorama and sets HasData; the old buffer is freed. False, model unchanged, when the
    // size of pixels does not match or is empty.
    bool AdoptPano(ByteBuffer &&pixels, int width, int height, int viewPoints);

    // Edits of every layer. Spans are inclusive; columns and rows outside the picture are
    // clipped first, and an empty span does nothing. Every edit first checks Consistent() and
    // does nothing (the bool ones return false) on a model that fails it.
    void SmoothHoriz(int x1, int x2);
    void SmoothVert(int y1, int y2);
    void CutHoriz(int x1, int x2);
    void CutVert(int y1, int y2);
    // Repeat column x1 (row y1) so that it fills x1..x2 (y1..y2). False (model unchanged,
    // error to ShowMessage) when the larger buffer cannot be had.
    bool InsertHoriz(int x1, int x2);
    bool InsertVert(int y1, int y2);
    void Reverse(int x1, int x2);
    void ChangePanoOrder();
    // Also sets BuildViewPoints to the layers left.
    void DeleteCurrentPano();
    void MirrorHoriz();
    void MirrorVert();

    // One-level undo of the whole buffer and its sizes. Backup returns false (and leaves no
    // backup, so a later Undo does nothing) when the copy cannot be had; Undo returns false
    // when there is no backup or no memory for the copy (model unchanged). Undo sets
    // BuildViewPoints to the restored layer count.
    bool Backup();
    bool Undo();
    bool HasBackup() const { return m_hasBackup; }

    // The table view. PrepareTable checks params against the panorama and gets the table
    // pictures' memory with their backgrounds drawn: an empty text then, else why not (the
    // model is unchanged either way). AdoptTable takes a build that has run as the table.
    QString PrepareTable(const TableParams &params, TableBuild &out) const;
    void AdoptTable(TableBuild &&build);
    // Both at once, the resampling on every core; false (the reason to ShowMessage, the old
    // table kept) when the table cannot be made. Colours are 0x00BBGGRR.
    bool MakeTable(int width, int rowHeight, int border, int gap, int frame, quint32 backgroundColour,
                   quint32 frameColour);
    // bitmap becomes the table picture of `layer` (TableWidth x TableHeight, BGR888); false,
    // bitmap untouched, for a layer the table does not have.
    bool ShowTable(QImage &bitmap, int layer) const;
    // The table pictures as layers in place.
    PanoPixels TablePixels() const { return {TableBuffer.data(), TableWidth, TableHeight, TableLayers}; }
    // Writes every table layer as name + ext (one layer) or name + "_" + i + ext, by ext:
    // ".bmp", ".png", ".gif", ".jpg", ".jpeg" (quality 90); false, writing nothing, for any
    // other extension or no table. A file that cannot be written raises FileError.
    bool SaveTable(const QString &name, const QString &ext) const;

    // The resize: every layer resampled to width x height by area means. PrepareResize
    // gets the new buffer (a side below 1 becomes 1): an empty text, else why not.
    // AdoptResize makes the old panorama the undo copy (moved, not copied) and the new one
    // the panorama; false, model unchanged, when the panorama changed since PrepareResize.
    QString PrepareResize(int width, int height, ResizeBuild &out) const;
    bool AdoptResize(ResizeBuild &&build);
    // Both at once on every core; false with the reason to ShowMessage.
    bool Resample(int width, int height);

    // Helpers for readers of the buffer.
    qint64 LayerBytes() const { return qint64(PanoWidth) * PanoHeight * 3; }
    qint64 RowBytes() const { return qint64(PanoWidth) * 3; }
    unsigned char *Layer(int l) { return Buffer.data() + l * LayerBytes(); }
    PanoPixels Pixels() const { return {Buffer.data(), PanoWidth, PanoHeight, ViewPoints}; }
    const unsigned char *Layer(int l) const { return Buffer.data() + l * LayerBytes(); }
    // Number of view points that have a belt: BuildViewPoints limited to 0 .. MaxBelts.
    int BeltCount() const;
    // The invariant every edit relies on: sizes not negative and Buffer holding exactly
    // PanoWidth x PanoHeight x ViewPoints pixels.
    bool Consistent() const;

    // Bytes of a width x height x layers panorama, or -1 when a size is negative or the
    // product does not fit in 63 bits.
    static qint64 PanoBytes(qint64 width, qint64 height, qint64 layers);

private:
    void report(const char *text) const;
    bool clipSpan(int &a, int &b, int size) const;

    bool m_hasBackup = false;
};

// The model of the running program: created by the main window's constructor, deleted when
// it closes.
extern MAIN *main;

// Recovers a mouse coordinate that arrived as a wrapped 16-bit value in a picture wider than
// 32767 pixels: v itself when lo <= v <= hi, else v plus the multiple of 65536 that first
// reaches lo, or 0 when that skips past hi or a 32-bit value would have gone negative.
int getTrueCoord(int lo, int hi, int v);

} // namespace talvex
