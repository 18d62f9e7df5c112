#include "build_pano.h"

#include "main_model.h"
#include "memory_budget.h"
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

// The rectangle of the frame that holds every pixel the belt at picture column belt reads in
// the first rows rows of the picture, widened to whole 2 x 2 blocks.
QRect beltRect(const PictureMap &map, int rows, int belt, int beltWidth)
{
    // A belt runs leftwards from its column: its picture columns are belt - (width - 1) .. belt.
    const int first = map.beltColumn(belt, std::max(beltWidth, 1) - 1), last = map.beltColumn(belt, 0);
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

} // namespace

BeltCopier::BeltCopier(const BeltLayout &layout, const std::vector<QRect> &bands) : layout_(layout)
{
    const PictureMap map(layout);
    layout_.beltWidth = std::max(layout.beltWidth, 1);
    rows_ = std::clamp(layout.panoHeight, 0, map.pictureHeight);
    const size_t views = layout.belts.size();
    const int bw = layout_.beltWidth;
    forward_.assign(views, 0);
    band_.assign(views, -1);
    if (map.pictureWidth <= 0)
        return;

    // Whole frames are one band over the whole frame.
    const std::vector<QRect> areas = bands.empty() ? std::vector<QRect>{QRect(0, 0, map.w, map.h)} : bands;
    std::vector<qint64> bandStart(areas.size());
    frameBytes_ = 0;
    for (size_t b = 0; b < areas.size(); ++b) {
        bandStart[b] = frameBytes_;
        frameBytes_ += qint64(areas[b].width()) * areas[b].height() * 3;
    }
    // Within band b, frame pixel p lies at bandStart[b] + (p.y - top) x stride + (p.x - left) x 3:
    // a part for the picture's column and one for its row, the band's corner in the row's part.
    const auto offset = [&areas](size_t b, QPoint p) {
        return p.y() * qint64(areas[b].width()) * 3 + qint64(p.x()) * 3;
    };
    rowOffset_.resize(areas.size() * size_t(rows_));
    for (size_t b = 0; b < areas.size(); ++b)
        for (int k = 0; k < rows_; ++k)
            rowOffset_[b * size_t(rows_) + size_t(k)] =
                bandStart[b] + offset(b, map.row(k) - areas[b].topLeft());

    columnOffset_.resize(views * size_t(bw));
    for (size_t i = 0; i < views; ++i) {
        const QRect read = rows_ > 0 ? beltRect(map, rows_, layout.belts[i], bw) : QRect();
        for (size_t b = 0; b < areas.size() && band_[i] < 0; ++b)
            if (areas[b].contains(read))
                band_[i] = int(b);
        if (band_[i] < 0) {
            // A pixel read lies in no band: nothing of this layout can be copied right.
            columnOffset_.clear();
            return;
        }
        qint64 *cols = columnOffset_.data() + i * size_t(bw);
        bool forward = true;
        for (int c = 0; c < bw; ++c) {
            cols[c] = offset(size_t(band_[i]), map.column(map.beltColumn(layout.belts[i], c)));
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

std::vector<QRect> beltBands(const BeltLayout &layout)
{
    const PictureMap map(layout);
    const int rows = std::clamp(layout.panoHeight, 0, map.pictureHeight);
    if (map.pictureWidth <= 0 || rows <= 0 || layout.belts.empty())
        return {};
    std::vector<QRect> bands;
    for (const int belt : layout.belts)
        bands.push_back(beltRect(map, rows, belt, layout.beltWidth));
    // The bands of one layout all span the same rows of the frame (turned by 0 or 180 degrees)
    // or the same columns (90 or 270): they follow each other along one axis.
    const bool across = map.rot == 90 || map.rot == 270;
    const auto start = [across](const QRect &r) { return across ? r.top() : r.left(); };
    const auto end = [across](const QRect &r) { return across ? r.bottom() : r.right(); };
    std::sort(bands.begin(), bands.end(), [&](const QRect &a, const QRect &b) { return start(a) < start(b); });
    std::vector<QRect> joined;
    for (const QRect &band : bands) {
        if (!joined.empty() && start(band) - end(joined.back()) - 1 < BandGap)
            joined.back() |= band;
        else
            joined.push_back(band);
    }
    while (joined.size() > size_t(MaxBands)) {
        size_t nearest = 0;
        for (size_t k = 1; k + 1 < joined.size(); ++k)
            if (start(joined[k + 1]) - end(joined[k]) < start(joined[nearest + 1]) - end(joined[nearest]))
                nearest = k;
        joined[nearest] |= joined[nearest + 1];
        joined.erase(joined.begin() + qsizetype(nearest) + 1);
    }
    return joined;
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
        const qint64 *rowOffset = rowOffset_.data() + size_t(band_[i]) * size_t(rows_);
        uchar *layer = pano + qint64(i) * ph * pw * 3;
        for (int k = 0; k < rows_; ++k) {
            // The n belts of this row lie side by side in the panorama: one sequential run.
            uchar *dst = layer + (k * pw + slot * bw) * 3;
            const uchar *rowSrc = frames + rowOffset[k];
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

qint64 workerBytes(qint64 readBytes, int frameWidth, int frameHeight, int frames)
{
    const qint64 frameBytes = qint64(std::max(frameWidth, 1)) * std::max(frameHeight, 1) * 3;
    if (readBytes <= 0)
        readBytes = frameBytes;
    // Each frame of a batch: in the decoder's frame block, in the worker's copy of it, and
    // decoded in 4:2:0 (queued for conversion, or read ahead). Besides: the decoder's own.
    return qint64(frames) * (2 * readBytes + frameBytes / 2) + DecoderFrames * frameBytes;
}

int batchFrames(qint64 readBytes, int frameWidth, int frameHeight, int workers, qint64 budget)
{
    const qint64 one = workerBytes(readBytes, frameWidth, frameHeight, 1);
    const qint64 perFrame = workerBytes(readBytes, frameWidth, frameHeight, 2) - one;
    const qint64 share = budget / std::max(workers, 1);
    if (share <= one)
        return 1;
    return int(std::min<qint64>((share - one) / perFrame + 1, BuildPano::BatchFrames));
}

BuildPlan buildPlan(qint64 readBytes, int frameWidth, int frameHeight, int workers, qint64 budget)
{
    BuildPlan plan;
    // Workers that cannot each hold one frame within the budget are not started; one always is.
    const qint64 one = workerBytes(readBytes, frameWidth, frameHeight, 1);
    plan.workers = int(std::clamp<qint64>(budget / one, 1, std::clamp(workers, 1, MaxBuildThreads)));
    plan.batchFrames = batchFrames(readBytes, frameWidth, frameHeight, plan.workers, budget);
    return plan;
}

BuildPlan buildPlan(const MAIN &m, int workers)
{
    const BeltLayout layout = beltLayout(m, m.VideoWidth, m.VideoHeight);
    const std::vector<QRect> bands = beltBands(layout);
    return buildPlan(BeltCopier(layout, bands).frameBytes(), m.VideoWidth, m.VideoHeight, workers);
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
    // Only the parts of each frame the belts read are converted and handed over. A decoder
    // that refuses them goes on with whole frames, which serve as well.
    std::vector<QRect> bands = beltBands(layout);
    if (bands.size() == 1 && bands[0] == QRect(0, 0, layout.frameWidth, layout.frameHeight))
        bands.clear();
    if (!bands.empty() && !reader.setBands(bands))
        bands.clear();
    const BeltCopier copier(layout, bands);
    // As many frames a read as the workers together can hold.
    const int batch = batchFrames(copier.frameBytes(), layout.frameWidth, layout.frameHeight, ThreadCount);
    BatchFramesUsed = batch;
    const FrameRange range =
        workerRange(m.FirstFrame, m.LastFrame, m.FramesInRange, ThreadCount, ThreadIndex);

    FramesCopied.store(0, std::memory_order_relaxed);
    if (!reader.setFramesBuf(batch)) {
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
            const qint64 next = cur + batch;
            if (next <= range.last)
                reader.readAsync();
            const int n = int(std::min<qint64>(batch, range.last - cur + 1));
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
        if (reader.failed() || !reader.alive() || timer.elapsed() > BatchTimeoutMs)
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
