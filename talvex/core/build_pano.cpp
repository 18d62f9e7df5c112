#include "build_pano.h"

#include "main_model.h"
#include "vintorel_source.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QSize>

#include <algorithm>
#include <cstring>
#include <new>

namespace talvex {

BuildPano *buildPano[MaxBuildThreads] = {};
int THREADS = 1;
QString TempFilename;

FrameRange workerRange(qint64 firstFrame, qint64 lastFrame, qint64 framesInRange, int threadCount,
                       int threadIndex)
{
    if (threadCount < 1 || threadIndex < 0 || threadIndex >= threadCount)
        return {};
    const qint64 share = framesInRange / threadCount;
    FrameRange r;
    r.first = threadIndex * share + firstFrame;
    r.last = threadIndex == threadCount - 1 ? lastFrame : r.first + share - 1;
    return r;
}

namespace {

// Where the picture of a layout (the frame turned, then mirrored) takes its pixels from: picture
// pixel (x, y) is frame pixel column(x) + row(y); of each, one coordinate is zero, since the frame
// column and row each depend on x alone or on y alone.
struct PictureMap
{
    int w = 0; // frame
    int h = 0;
    int rot = 0;
    bool flipLeftRight = false;
    bool flipUpDown = false;
    int pictureWidth = 0;
    int pictureHeight = 0;

    explicit PictureMap(const BeltLayout &layout)
        : w(std::max(layout.frameWidth, 0)), h(std::max(layout.frameHeight, 0)),
          rot((layout.rotation == 90 || layout.rotation == 180 || layout.rotation == 270)
                  ? layout.rotation
                  : 0),
          flipLeftRight(layout.flipLeftRight), flipUpDown(layout.flipUpDown)
    {
        const bool turned = rot == 90 || rot == 270;
        pictureWidth = turned ? h : w;
        pictureHeight = turned ? w : h;
    }

    QPoint column(int x) const
    {
        if (flipLeftRight)
            x = pictureWidth - 1 - x;
        switch (rot) {
        case 90: return {0, h - 1 - x};
        case 180: return {w - 1 - x, 0};
        case 270: return {0, x};
        default: return {x, 0};
        }
    }
    QPoint row(int y) const
    {
        if (flipUpDown)
            y = pictureHeight - 1 - y;
        switch (rot) {
        case 90: return {y, 0};
        case 180: return {0, h - 1 - y};
        case 270: return {w - 1 - y, 0};
        default: return {0, y};
        }
    }
    // Picture column of belt column c of a belt at picture column belt, clamped to the picture.
    int beltColumn(int belt, int c) const
    {
        return int(std::clamp<qint64>(qint64(belt) - c, 0, pictureWidth - 1));
    }
};

} // namespace

BeltCopier::BeltCopier(const BeltLayout &layout) : layout_(layout)
{
    const PictureMap map(layout);
    const qint64 stride = qint64(map.w) * 3;
    frameBytes_ = stride * map.h;
    layout_.beltWidth = std::max(layout.beltWidth, 1);
    rows_ = std::clamp(layout.panoHeight, 0, map.pictureHeight);

    // The byte offset of a picture pixel splits into a part for the column and one for the row.
    const auto offset = [stride](QPoint p) { return p.y() * stride + qint64(p.x()) * 3; };
    rowOffset_.resize(size_t(rows_));
    for (int k = 0; k < rows_; ++k)
        rowOffset_[size_t(k)] = offset(map.row(k));

    const size_t views = layout.belts.size();
    const int bw = layout_.beltWidth;
    columnOffset_.resize(map.pictureWidth > 0 ? views * size_t(bw) : 0);
    forward_.assign(views, 0);
    if (map.pictureWidth <= 0)
        return;
    for (size_t i = 0; i < views; ++i) {
        qint64 *cols = columnOffset_.data() + i * size_t(bw);
        bool forward = true;
        for (int c = 0; c < bw; ++c) {
            cols[c] = offset(map.column(map.beltColumn(layout.belts[i], c)));
            forward = forward && cols[c] == cols[0] + qint64(c) * 3;
        }
        forward_[i] = forward;
    }
}

BeltLayout beltLayout(const MAIN &m, int frameWidth, int frameHeight)
{
    BeltLayout layout;
    layout.frameWidth = frameWidth;
    layout.frameHeight = frameHeight;
    layout.rotation = m.RotationAngle;
    layout.flipLeftRight = m.FlipLeftRight;
    layout.flipUpDown = m.FlipUpDown;
    layout.beltWidth = m.BeltWidth;
    layout.belts.assign(m.Belts, m.Belts + m.BeltCount());
    layout.panoWidth = m.PanoWidth;
    layout.panoHeight = m.PanoHeight;
    return layout;
}

QRect beltBand(const BeltLayout &layout)
{
    const PictureMap map(layout);
    const int rows = std::clamp(layout.panoHeight, 0, map.pictureHeight);
    if (map.pictureWidth <= 0 || rows <= 0 || layout.belts.empty())
        return {};
    // A belt runs leftwards from its column: its picture columns are belt - (width - 1) .. belt.
    const int bw = std::max(layout.beltWidth, 1);
    int first = map.pictureWidth - 1, last = 0;
    for (const int belt : layout.belts) {
        first = std::min(first, map.beltColumn(belt, bw - 1));
        last = std::max(last, map.beltColumn(belt, 0));
    }
    // Both maps are monotonic along their axis, so the corners bound the rectangle.
    QRect band;
    for (const int x : {first, last})
        for (const int y : {0, rows - 1}) {
            const QPoint p = map.column(x) + map.row(y);
            band |= QRect(p, QSize(1, 1));
        }
    // Whole 2 x 2 blocks, as 4:2:0 chroma holds them.
    const int left = band.left() & ~1, top = band.top() & ~1;
    const int right = std::min(map.w, (band.right() + 2) & ~1);
    const int bottom = std::min(map.h, (band.bottom() + 2) & ~1);
    return QRect(left, top, right - left, bottom - top);
}

int BeltCopier::copy(const uchar *frames, int count, qint64 slot, uchar *pano, qint64 panoBytes) const
{
    const qint64 pw = layout_.panoWidth;
    const qint64 ph = layout_.panoHeight;
    const size_t views = layout_.belts.size();
    const int bw = layout_.beltWidth;
    if (count <= 0 || slot < 0 || columnOffset_.empty() || rows_ == 0 || pw <= 0
        || panoBytes < qint64(views) * ph * pw * 3)
        return 0;
    const qint64 slotsInPano = pw / bw;
    const int n = int(std::clamp<qint64>(slotsInPano - slot, 0, count));
    if (n == 0)
        return 0;

    const size_t beltBytes = size_t(bw) * 3;
    for (size_t i = 0; i < views; ++i) {
        const qint64 *cols = columnOffset_.data() + i * size_t(bw);
        uchar *layer = pano + qint64(i) * ph * pw * 3;
        for (int k = 0; k < rows_; ++k) {
            // The n belts of this row lie side by side in the panorama: one sequential run.
            uchar *dst = layer + (k * pw + slot * bw) * 3;
            const uchar *rowSrc = frames + rowOffset_[size_t(k)];
            for (int j = 0; j < n; ++j, dst += beltBytes) {
                const uchar *src = rowSrc + j * frameBytes_;
                if (forward_[i]) {
                    std::memcpy(dst, src + cols[0], beltBytes);
                    continue;
                }
                uchar *d = dst;
                for (int c = 0; c < bw; ++c, d += 3) {
                    const uchar *s = src + cols[c];
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
            }
        }
    }
    return n;
}

BuildPano::BuildPano(MAIN *model, QObject *parent)
    : QThread(parent), VideoPath(TempFilename),
      // The decoder's path is looked up here, on the thread that creates the worker.
      Sources([exe = decoderPath()](int threadIndex) { return makeBuildSource(threadIndex, exe); }),
      model_(model ? model : main)
{
}

BuildPano::~BuildPano()
{
    Stop();
    wait();
}

void BuildPano::Stop()
{
    requestInterruption();
    const std::lock_guard lock(sourceMutex_);
    if (source_)
        source_->stop();
}

void BuildPano::run()
{
    std::unique_ptr<FrameSource> reader;
    try {
        if (Sources)
            reader = Sources(ThreadIndex);
        if (reader) {
            const std::lock_guard lock(sourceMutex_);
            source_ = reader.get();
            if (isInterruptionRequested()) // Stop() came before the source
                reader->stop();
        }
        if (!reader || !model_) {
            report(OpenFailedText);
        } else {
            execute(*reader);
        }
    } catch (const std::bad_alloc &) {
        report(QString::fromLatin1(MAIN::NoMemoryText));
    } catch (const std::exception &e) {
        report(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        report(ReadFailedText);
    }
    // The decoder is told to end whatever happened above.
    if (reader) {
        try {
            reader->exit();
        } catch (...) {
        }
        const std::lock_guard lock(sourceMutex_);
        source_ = nullptr;
    }
    reader.reset();
    Done.store(true, std::memory_order_release);
}

void BuildPano::execute(FrameSource &reader)
{
    // A stop makes every later wait fail at once: that is no error to report.
    reader.run();
    if (!reader.open(VideoPath)) {
        if (!isInterruptionRequested())
            report(OpenFailedText);
        return;
    }

    const MAIN &m = *model_;
    const BeltLayout layout = beltLayout(m, reader.width(), reader.height());
    const BeltCopier copier(layout);
    // Only the part of each frame the belts read is converted. A decoder that refuses it
    // goes on with whole frames, which serve as well.
    const QRect band = beltBand(layout);
    if (!band.isEmpty() && band != QRect(0, 0, layout.frameWidth, layout.frameHeight))
        reader.setBand(band);
    const FrameRange range =
        workerRange(m.FirstFrame, m.LastFrame, m.FramesInRange, ThreadCount, ThreadIndex);

    FramesCopied.store(0, std::memory_order_relaxed);
    if (!reader.setFramesBuf(BatchFrames)) {
        if (!isInterruptionRequested())
            report(ReadFailedText);
    } else {
        reader.seek(range.first);
        if (range.count() > 0)
            reader.readAsync();
        for (qint64 cur = range.first; cur <= range.last && !isInterruptionRequested();) {
            const BatchWait wait = waitForBatch(reader);
            if (wait == BatchWait::Stopped)
                break;
            if (wait == BatchWait::Failed || !reader.getData()) {
                if (!isInterruptionRequested())
                    report(ReadFailedText);
                break;
            }
            // The decoder works on the next batch while this one is copied.
            const qint64 next = cur + BatchFrames;
            if (next <= range.last)
                reader.readAsync();
            const int n = int(std::min<qint64>(BatchFrames, range.last - cur + 1));
            copier.copy(reader.frameBuffer(), n, cur - m.FirstFrame, model_->Buffer.data(),
                        model_->Buffer.size());
            model_->FramesDone.fetch_add(n, std::memory_order_relaxed);
            FramesCopied.store(FramesCopied.load(std::memory_order_relaxed) + n,
                               std::memory_order_relaxed);
            cur = next;
        }
    }
    reader.close();
}

BuildPano::BatchWait BuildPano::waitForBatch(FrameSource &reader)
{
    QElapsedTimer timer;
    timer.start();
    while (!reader.result()) {
        if (isInterruptionRequested())
            return BatchWait::Stopped;
        if (!reader.alive() || timer.elapsed() > BatchTimeoutMs)
            return BatchWait::Failed;
    }
    return BatchWait::Ready;
}

void BuildPano::report(const QString &message)
{
    ErrorMessage = message;
    emit Error(QStringLiteral("Thread ") + QString::number(ThreadIndex) + QStringLiteral(": ")
               + message);
}

} // namespace talvex
