#pragma once
// Building panoramas from a video by slit scanning: every frame gives, for each view point, a
// belt of BeltWidth columns, and the belts of consecutive frames lie side by side in the
// view point's layer of the model's buffer.

#include "frame_source.h"
#include "memory_budget.h"

#include <QRect>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace talvex {

// Frames first..last, both included; empty when last < first.
struct FrameRange
{
    qint64 first = 0;
    qint64 last = -1;
    qint64 count() const { return last >= first ? last - first + 1 : 0; }
};

// The part of the build range firstFrame..lastFrame (framesInRange frames) that worker
// threadIndex of threadCount takes: an equal share each, the last worker also the remainder.
// With more workers than frames every worker but the last gets an empty range.
FrameRange workerRange(qint64 firstFrame, qint64 lastFrame, qint64 framesInRange, int threadCount,
                       int threadIndex);

// Where the belts of a build come from and where they go.
struct BeltLayout
{
    int frameWidth = 0; // decoded frame
    int frameHeight = 0;
    int rotation = 0; // 0, 90, 180 or 270 (turning clockwise); anything else counts as 0
    bool flipLeftRight = false;
    bool flipUpDown = false;
    int beltWidth = 1;
    std::vector<int> belts; // belt column of each view point, in the turned and mirrored picture
    int panoWidth = 0;
    int panoHeight = 0;
};

// Copies belts of frame batches into a panorama buffer. The picture of a frame is the frame
// turned by the rotation and then mirrored; panorama column c of a frame's belt holds picture
// column belts[i] - c (the belt runs leftwards from the belt column), clamped to the picture.
// Frame number s of the build (counted from the build's first frame) fills columns
// s x beltWidth .. s x beltWidth + beltWidth - 1 of every layer; different frames never write
// the same bytes, so workers with disjoint frames may copy at the same time.
class MAIN;

// The layout of a build of the model's view points from frames of frameWidth x frameHeight.
BeltLayout beltLayout(const MAIN &model, int frameWidth, int frameHeight);

// The rectangles of the frame that a decoder converts for a build, so that it converts no more
// of each frame than the belts read: for each view point the smallest rectangle that holds
// every pixel its belt reads (rows past the panorama's height included in none), widened to
// even edges, or to the frame's own edge, so that it holds whole 2 x 2 blocks of 4:2:0 chroma.
// Rectangles that overlap or lie closer than BandGap pixels are joined into the one that holds
// both (a gap that narrow costs less to convert than a band of its own), and the nearest ones
// are joined further while there are more than MaxBands. Ordered from the frame's top left;
// none overlaps another. Empty when nothing is read.
inline constexpr int BandGap = 16;
inline constexpr int MaxBands = 32;
std::vector<QRect> beltBands(const BeltLayout &layout);

class BeltCopier
{
public:
    // Frames as a FrameSource delivers them: whole, or with bands (which must hold every pixel
    // the layout reads, as beltBands gives them) the bands' pixels packed, band after band,
    // row after row. Bands that miss a pixel read make a copier that copies nothing.
    explicit BeltCopier(const BeltLayout &layout, const std::vector<QRect> &bands = {});

    // Bytes of one frame as the source delivers it.
    qint64 frameBytes() const { return frameBytes_; }

    // frames: count frames packed as a FrameSource delivers them; the first of them is frame
    // number slot of the build. pano: the buffer of panoBytes bytes (layers one after the other,
    // panoHeight rows of panoWidth pixels each). Frames whose columns would fall outside the
    // panorama, and every frame when panoBytes is too small for the layout, are skipped.
    // Returns the number of frames copied.
    int copy(const uchar *frames, int count, qint64 slot, uchar *pano, qint64 panoBytes) const;

private:
    BeltLayout layout_;
    qint64 frameBytes_ = 0;
    int rows_ = 0;                     // panorama rows that get pixels: min(panoHeight, picture height)
    // per band and panorama row: its part of the byte offset in a frame
    std::vector<qint64> rowOffset_;
    std::vector<qint64> columnOffset_; // per view point and belt column: the column's part
    std::vector<int> band_;            // per view point: the band it reads
    std::vector<char> forward_;        // per view point: its belt is one forward run of the frame
};

// How many workers a build runs and how many frames each of them reads at once, so that the
// frames they hold together fit the memory budget: whole batches when they fit, else fewer
// frames a read, and where the workers cannot each hold one frame, fewer workers (one at least).
struct BuildPlan
{
    int workers = 1;
    int batchFrames = 20;
};

// What a decoder holds whatever its reads (the video's reference frames, those its decoding
// threads work on, its conversion picture), in converted frames: a 4K H.264 decoder with two
// threads held 8 to 9.5.
inline constexpr int DecoderFrames = 10;
// Bytes one worker and its decoder hold while reading batches of frames frames, of readBytes
// bytes each as the worker receives them (the bands' pixels, or whole frames: 0), from a
// video of frameWidth x frameHeight.
qint64 workerBytes(qint64 readBytes, int frameWidth, int frameHeight, int frames);
// Frames a read of each of workers workers within budget: 1 to 20 (1 also where even that
// does not fit).
int batchFrames(qint64 readBytes, int frameWidth, int frameHeight, int workers,
                qint64 budget = memoryBudget());
// The plan for at most workers workers (1..MaxBuildThreads) within budget.
BuildPlan buildPlan(qint64 readBytes, int frameWidth, int frameHeight, int workers,
                    qint64 budget = memoryBudget());
// The plan for a build of the model's view points from its video size.
BuildPlan buildPlan(const MAIN &model, int workers);

// One worker of a build. The video window creates `THREADS` of them, sets ThreadCount and
// ThreadIndex, starts them, watches Done, FramesCopied and the model's FramesDone from its
// timer, and deletes them; deleting a running worker asks it to stop and waits until it has.
// The window starts as many workers as buildPlan allows of the THREADS chosen.
//
// A worker starts its own decoder, opens the video, limits its reads to the bands of the frame
// the belts read (beltBands), takes its share of the model's frame range (workerRange), reads
// batches of as many frames as batchFrames gives for ThreadCount workers (at most 20) with the
// next batch requested before the current one is copied, and copies every view point's belts
// into the model's buffer. It reads the model's
// build parameters, which must stay unchanged until every worker is Done, and never touches a
// window. Stop() (also the destructor) ends every wait at once, the decoder's start-up, open and
// settling included, and the decoder is then ended without grace; a wait for a batch also ends
// when the decoder has died, and after BatchTimeoutMs at the latest.
class BuildPano : public QThread
{
    Q_OBJECT
public:
    using SourceFactory = std::function<std::unique_ptr<FrameSource>(int threadIndex)>;

    // Frames a read asks for at most (buildPlan may give fewer).
    static constexpr int BatchFrames = 20;
    // Longest wait for one batch while the decoder is alive.
    static constexpr int BatchTimeoutMs = 60000;
    static inline const QString OpenFailedText = QStringLiteral("Не могу открыть файл!");
    static inline const QString ReadFailedText = QStringLiteral("Проблема с чтением данных!");

    // Builds into model (the global main when null). The video path is TempFilename as it is now.
    explicit BuildPano(MAIN *model = nullptr, QObject *parent = nullptr);
    ~BuildPano() override;

    int ThreadCount = 1;
    int ThreadIndex = 0;
    // Frames of this worker's reads, as buildPlan gave them; 0 until the video is open. Read it
    // only once Done.
    int BatchFramesUsed = 0;
    // Frames this worker has copied; written by the worker only.
    std::atomic<int> FramesCopied{0};
    // Set (release) as the worker's very last step, however it ends; load it with acquire
    // before looking at what the worker wrote.
    std::atomic<bool> Done{false};
    // The message of the last error, without the worker prefix; read it only once Done.
    QString ErrorMessage;
    QString VideoPath;
    // Makes this worker's decoder; by default the Vintorel client with share "TALVEX3D_" + index.
    SourceFactory Sources;

    bool isDone() const { return Done.load(std::memory_order_acquire); }
    // Asks the worker to stop (requestInterruption) and its decoder's waits to end; returns at
    // once. Join with wait() or by deleting the worker.
    void Stop();

signals:
    // Emitted from the worker thread with "Thread " + ThreadIndex + ": " + ErrorMessage. The
    // window connects it with Qt::QueuedConnection: the worker never waits for the window.
    void Error(const QString &text);

protected:
    void run() override;

private:
    enum class BatchWait { Ready, Stopped, Failed };
    // Everything from starting the decoder to closing the video; run() then ends the decoder,
    // also after an exception.
    void execute(FrameSource &reader);
    BatchWait waitForBatch(FrameSource &reader);
    void report(const QString &message);

    MAIN *model_;
    // The source of the running worker, for Stop() from another thread.
    std::mutex sourceMutex_;
    FrameSource *source_ = nullptr;
};

// The workers of the running build (entry i holds worker i), the number of workers of the
// next build (1..10) and the path of the video it reads.
inline constexpr int MaxBuildThreads = 10;
extern BuildPano *buildPano[MaxBuildThreads];
extern int THREADS;
extern QString TempFilename;

} // namespace talvex
