// The build workers: range split, belt copy, worker life with a stand-in decoder.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "core_app.h"
#include "belt_overlay.h"
#include "build_pano.h"
#include "fake_frame_source.h"
#include "main_model.h"
#include "memory_budget.h"
#include "vintorel_source.h"

using namespace talvex;
using talvex::fake::Build;
using talvex::fake::expectedPano;
using talvex::fake::FakeScript;

namespace {

using talvex::fixture::ensureApp;

// Waits (bounded) until cond holds.
template <class Cond>
bool eventually(Cond cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

TEST(BuildPanoRange, SplitsRangeWithRemainderToLastWorker)
{
    struct Case {
        int threads;
        qint64 first, last;
        std::vector<std::pair<qint64, qint64>> expected; // per worker, first..last
    };
    const Case cases[] = {
        {1, 0, 44, {{0, 44}}},
        {3, 10, 109, {{10, 42}, {43, 75}, {76, 109}}},
        // More workers than frames: the first three get nothing, the last all.
        {4, 0, 2, {{0, -1}, {0, -1}, {0, -1}, {0, 2}}},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < c.threads; ++i) {
            const FrameRange r = workerRange(c.first, c.last, c.last - c.first + 1, c.threads, i);
            SCOPED_TRACE(testing::Message() << c.threads << " workers, worker " << i);
            const auto [first, last] = c.expected[size_t(i)];
            if (last < first) {
                EXPECT_EQ(r.count(), 0);
            } else {
                EXPECT_EQ(r.first, first);
                EXPECT_EQ(r.last, last);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Belt copy against the picture the preview shows (framePicture: the frame turned by the
// toolkit's bitmapRotate, then mirrored).

TEST(BuildPanoBeltCopy, MatchesRotatedAndMirroredPreview)
{
    const int w = 7, h = 4; // even height: 180 turns must not read row h
    const int batch = 3, slotCount = 6, firstSlot = 2, bw = 3;
    std::vector<uchar> frames(size_t(batch) * w * h * 3);
    for (size_t b = 0; b < frames.size(); ++b)
        frames[b] = uchar(b * 7 + 1); // every byte distinct

    for (int rotation : {0, 90, 180, 270}) {
        for (int flips = 0; flips < 4; ++flips) {
            const bool lr = flips & 1, ud = flips & 2;
            SCOPED_TRACE(testing::Message() << "rotation " << rotation << " lr " << lr << " ud " << ud);
            const bool turned = rotation == 90 || rotation == 270;
            const int wr = turned ? h : w, hr = turned ? w : h;

            BeltLayout layout;
            layout.frameWidth = w;
            layout.frameHeight = h;
            layout.rotation = rotation;
            layout.flipLeftRight = lr;
            layout.flipUpDown = ud;
            layout.beltWidth = bw;
            // Inside the picture; running off its left edge; right of the picture.
            layout.belts = {wr - 1, 1, wr + 1};
            layout.panoWidth = slotCount * bw;
            layout.panoHeight = hr;
            const qint64 layerBytes = qint64(layout.panoWidth) * hr * 3;
            std::vector<uchar> pano(size_t(layerBytes) * layout.belts.size(), 0xEE);

            const BeltCopier copier(layout);
            ASSERT_EQ(copier.copy(frames.data(), batch, firstSlot, pano.data(), qint64(pano.size())),
                      batch);

            std::vector<uchar> expected(pano.size(), 0xEE);
            for (int j = 0; j < batch; ++j) {
                const QImage p = framePicture(frames.data() + size_t(j) * w * h * 3, w, h, rotation, lr, ud);
                ASSERT_EQ(p.width(), wr);
                ASSERT_EQ(p.height(), hr);
                for (size_t i = 0; i < layout.belts.size(); ++i)
                    for (int k = 0; k < hr; ++k)
                        for (int c = 0; c < bw; ++c) {
                            const int x = std::clamp(layout.belts[i] - c, 0, wr - 1);
                            uchar *d = expected.data() + i * layerBytes
                                       + (qint64(k) * layout.panoWidth + (firstSlot + j) * bw + c) * 3;
                            std::memcpy(d, p.constScanLine(k) + x * 3, 3);
                        }
            }
            EXPECT_EQ(pano, expected);
        }
    }
}

TEST(BuildPanoBeltCopy, NeverWritesPastThePanorama)
{
    BeltLayout layout;
    layout.frameWidth = 4;
    layout.frameHeight = 2;
    layout.beltWidth = 2;
    layout.belts = {3};
    layout.panoWidth = 5; // room for two whole belts
    layout.panoHeight = 2;
    std::vector<uchar> frames(3 * 4 * 2 * 3, 9);
    std::vector<uchar> pano(5 * 2 * 3 + 16, 0);
    const qint64 panoBytes = 5 * 2 * 3;
    EXPECT_EQ(BeltCopier(layout).copy(frames.data(), 3, 1, pano.data(), panoBytes), 1);
    EXPECT_EQ(BeltCopier(layout).copy(frames.data(), 3, 0, pano.data(), panoBytes - 1), 0);
    EXPECT_TRUE(std::all_of(pano.begin() + panoBytes, pano.end(), [](uchar b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(pano.begin() + 4 * 3, pano.begin() + 5 * 3, [](uchar b) { return b == 0; }));
}

// The bands against the pixels a copier really reads: every frame pixel carries its own number,
// the belts copied name the pixels read, and every pixel read must lie in a band, each band be
// the bounding box of the pixels read in it widened to even edges (or the frame's edge), and
// the bands lie apart, at least BandGap pixels, and be no more than MaxBands.
TEST(BuildPanoBeltCopy, BandsBoundEveryPixelRead)
{
    struct Case {
        int w, h;               // odd, so that widening meets the frame's edge
        std::vector<int> belts; // in per mille of the picture's width; below 0 and past 1000 run off
        int beltWidth;
        int panoRows; // 0: the whole picture height
        int bands;    // bands expected without a turn (0: not looked at)
    };
    std::vector<int> many; // 40 belts 30 columns apart: more bands than a decoder takes
    for (int k = 0; k < 40; ++k)
        many.push_back(k * 30 * 1000 / 1200);
    const Case cases[] = {
        {37, 23, {500}, 1, 0, 1},           {37, 23, {500}, 20, 0, 1},           {37, 23, {0}, 1, 0, 1},
        {37, 23, {0}, 20, 0, 1},            {37, 23, {1000}, 1, 0, 1},           {37, 23, {1000}, 20, 0, 1},
        {37, 23, {-300}, 3, 0, 1},          {37, 23, {1400}, 3, 0, 1},           {37, 23, {200, 500, 800}, 1, 0, 1},
        {37, 23, {100, 500, 1300}, 20, 0, 1}, {37, 23, {300}, 2, 5, 1},
        // Apart, and two of three within a gap
        {301, 9, {100, 500, 900}, 2, 0, 3}, {301, 9, {100, 130, 900}, 2, 0, 2},
        {1201, 3, many, 2, 0, MaxBands},
    };
    for (const Case &c : cases) {
        const int w = c.w, h = c.h;
        std::vector<uchar> frame(size_t(w) * h * 3);
        for (int i = 0; i < w * h; ++i) {
            frame[size_t(i) * 3] = uchar(i);
            frame[size_t(i) * 3 + 1] = uchar(i >> 8);
            frame[size_t(i) * 3 + 2] = 1; // never 0: a pixel that was read
        }
        for (int rotation : {0, 90, 180, 270}) {
            for (int flips = 0; flips < 4; ++flips) {
                BeltLayout layout;
                layout.frameWidth = w;
                layout.frameHeight = h;
                layout.rotation = rotation;
                layout.flipLeftRight = flips & 1;
                layout.flipUpDown = flips & 2;
                layout.beltWidth = c.beltWidth;
                const bool turned = rotation == 90 || rotation == 270;
                const int pictureWidth = turned ? h : w, pictureHeight = turned ? w : h;
                for (const int permille : c.belts)
                    layout.belts.push_back(permille * (pictureWidth - 1) / 1000);
                layout.panoWidth = c.beltWidth;
                layout.panoHeight = c.panoRows ? c.panoRows : pictureHeight;
                SCOPED_TRACE(testing::Message() << w << "x" << h << " belts " << testing::PrintToString(layout.belts)
                                                << " width " << c.beltWidth << " rotation " << rotation << " flips "
                                                << flips);

                std::vector<uchar> pano(layout.belts.size() * size_t(layout.panoWidth) * layout.panoHeight * 3, 0);
                ASSERT_EQ(BeltCopier(layout).copy(frame.data(), 1, 0, pano.data(), qint64(pano.size())), 1);
                const std::vector<QRect> bands = beltBands(layout);
                ASSERT_FALSE(bands.empty());
                EXPECT_LE(bands.size(), size_t(MaxBands));
                if (!turned) {
                    EXPECT_EQ(bands.size(), size_t(c.bands));
                }
                std::vector<QRect> read(bands.size());
                for (size_t b = 0; b < pano.size(); b += 3) {
                    if (pano[b + 2] == 0)
                        continue;
                    const int i = pano[b] | pano[b + 1] << 8;
                    const QPoint p(i % w, i / w);
                    const auto in = std::find_if(bands.begin(), bands.end(), [&](const QRect &r) { return r.contains(p); });
                    ASSERT_NE(in, bands.end()) << "pixel " << p.x() << "," << p.y() << " read in no band";
                    read[size_t(in - bands.begin())] |= QRect(p, QSize(1, 1));
                }
                for (size_t k = 0; k < bands.size(); ++k) {
                    const QRect &band = bands[k];
                    SCOPED_TRACE(testing::Message() << "band " << band.x() << "," << band.y() << " " << band.width()
                                                    << "x" << band.height());
                    // No wider than the widening to whole 2 x 2 blocks asks.
                    EXPECT_EQ(band.left(), read[k].left() & ~1);
                    EXPECT_EQ(band.top(), read[k].top() & ~1);
                    EXPECT_EQ(band.right(), std::min(w - 1, read[k].right() | 1));
                    EXPECT_EQ(band.bottom(), std::min(h - 1, read[k].bottom() | 1));
                    if (k > 0 && bands.size() <= size_t(MaxBands) - 1) {
                        const QRect &before = bands[k - 1];
                        EXPECT_GE(turned ? band.top() - before.bottom() - 1 : band.left() - before.right() - 1, BandGap);
                    }
                    if (k > 0) {
                        EXPECT_FALSE(band.intersects(bands[k - 1]));
                    }
                }
            }
        }
    }
    // Nothing read, nothing to convert.
    BeltLayout none;
    none.frameWidth = 37;
    none.frameHeight = 23;
    none.panoWidth = 1;
    none.panoHeight = 23;
    EXPECT_TRUE(beltBands(none).empty());
}

// ---------------------------------------------------------------------------------------------
// Workers with the stand-in decoder.

TEST(BuildPanoWorker, WorkersTogetherFillTheWholePanorama)
{
    struct Case {
        int threads;
        qint64 first, last;
    };
    for (const Case c : {Case{1, 0, 44}, Case{3, 10, 109}, Case{4, 0, 2}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " workers, frames " << c.first << ".." << c.last);
        Build b(c.threads, c.first, c.last);
        b.start();
        ASSERT_TRUE(b.finish());

        EXPECT_EQ(b.model.FramesDone.load(), c.last - c.first + 1);
        const std::vector<uchar> pano(b.model.Buffer.data(), b.model.Buffer.data() + b.model.Buffer.size());
        EXPECT_TRUE(pano == expectedPano(b.model));
        for (int i = 0; i < c.threads; ++i) {
            const FrameRange r = workerRange(c.first, c.last, c.last - c.first + 1, c.threads, i);
            EXPECT_EQ(b.workers[size_t(i)]->FramesCopied.load(), r.count());
            // Every worker starts, opens and ends its decoder, also with nothing to copy.
            const auto log = b.scripts[size_t(i)]->log();
            ASSERT_GE(log.size(), 5u);
            EXPECT_EQ(log[0], "run");
            EXPECT_EQ(log[1], "open /videos/clip.mp4");
            EXPECT_EQ(log[2], "frames 20");
            EXPECT_EQ(log[log.size() - 2], "close");
            EXPECT_EQ(log.back(), "exit");
        }
    }

    // One worker over 45 frames reads batches at 0, 20 and 40 and nothing past its range.
    Build one(1, 0, 44);
    one.start();
    ASSERT_TRUE(one.finish());
    EXPECT_EQ(one.scripts[0]->reads(), (std::vector<qint64>{0, 20, 40}));
    EXPECT_EQ(one.model.PanoWidth, 45 * 2);
    // Three workers from frame 10: the last one starts at 76.
    Build three(3, 10, 109);
    three.start();
    ASSERT_TRUE(three.finish());
    EXPECT_EQ(three.scripts[2]->reads(), (std::vector<qint64>{76, 96}));
    EXPECT_EQ(three.workers[2]->FramesCopied.load(), 34);
}

// The workers' batches, and their number, are made to fit the memory budget: whole batches of
// 20 when they fit, else the most frames a read that fit, and where not every worker can hold
// one frame, the most workers that can (one always runs).
TEST(BuildPanoPlan, WorkersAndBatchesFitTheMemoryBudget)
{
    constexpr int w = 3840, h = 2160;
    constexpr qint64 whole = qint64(w) * h * 3, band = 3 * 4 * h * 3;
    const auto bytes = [](qint64 read, int frames) { return workerBytes(read, w, h, frames); };
    struct Case {
        qint64 readBytes;
        int workers;
        qint64 budget;
        BuildPlan expected;
    };
    const Case cases[] = {
        {whole, 10, 10 * bytes(whole, 20), {10, 20}},
        {whole, 10, 10 * bytes(whole, 20) - 1, {10, 19}},
        {whole, 4, 4 * bytes(whole, 5) + 100, {4, 5}},
        {whole, 8, 3 * bytes(whole, 1) + bytes(whole, 1) / 2, {3, 1}},
        {whole, 8, bytes(whole, 1) - 1, {1, 1}},
        {0, 8, bytes(whole, 1) - 1, {1, 1}}, // 0: whole frames
        {whole, 0, qint64(1) << 40, {1, 20}},
        {whole, 12, qint64(1) << 40, {MaxBuildThreads, 20}},
        // Ten workers on a 4K video in half of a 23 GB machine: bands need no less.
        {whole, 10, qint64(23) << 29, {10, 15}},
        {band, 10, qint64(23) << 29, {10, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.readBytes << " bytes a frame, " << c.workers << " workers, budget "
                                        << c.budget);
        const BuildPlan plan = buildPlan(c.readBytes, w, h, c.workers, c.budget);
        EXPECT_EQ(plan.workers, c.expected.workers);
        EXPECT_EQ(plan.batchFrames, c.expected.batchFrames);
        if (plan.workers > 1 || plan.batchFrames > 1) {
            EXPECT_LE(plan.workers * bytes(c.readBytes, plan.batchFrames), c.budget);
        }
    }
    // Workers started all the same (not as the plan says) read one frame at a time.
    EXPECT_EQ(batchFrames(whole, w, h, 8, 3 * bytes(whole, 1)), 1);
    EXPECT_EQ(batchFrames(whole, w, h, 3, 3 * bytes(whole, 20)), 20);
}

// Workers under a memory budget too small for batches of 20 read fewer frames at a time and
// give the same panorama.
TEST(BuildPanoPlan, SmallBatchesGiveTheSamePanorama)
{
    const qint64 frame = 8 * 6 * 3; // the stand-in's frames
    setMemoryBudget(2 * workerBytes(frame, 8, 6, 3));
    Build b(2, 0, 44);
    b.start();
    const bool finished = b.finish();
    setMemoryBudget(0);
    ASSERT_TRUE(finished);
    const std::vector<uchar> pano(b.model.Buffer.data(), b.model.Buffer.data() + b.model.Buffer.size());
    EXPECT_TRUE(pano == expectedPano(b.model));
    EXPECT_EQ(b.workers[0]->BatchFramesUsed, 3);
    EXPECT_EQ(b.scripts[0]->log()[2], "frames 3");
    EXPECT_EQ(b.scripts[0]->reads(), (std::vector<qint64>{0, 3, 6, 9, 12, 15, 18, 21}));
    EXPECT_EQ(b.scripts[1]->reads(), (std::vector<qint64>{22, 25, 28, 31, 34, 37, 40, 43}));
}

TEST(BuildPanoWorker, FailuresReachTheWindowQueuedAndEndTheWorker)
{
    ensureApp();
    struct Case {
        const char *name;
        void (*setup)(FakeScript &);
        QString message;
        int framesCopied;
        std::vector<std::string> tail; // last calls on the decoder
    };
    const QString open = QStringLiteral("Thread 2: Не могу открыть файл!");
    const QString read = QStringLiteral("Thread 2: Проблема с чтением данных!");
    const Case cases[] = {
        {"open fails", [](FakeScript &s) { s.openFails = true; }, open, 0, {"open /videos/clip.mp4", "exit"}},
        {"second batch unreadable", [](FakeScript &s) { s.getDataFailsAt = 1; }, read, 20, {"getData", "close", "exit"}},
        {"decoder died during a wait",
         [](FakeScript &s) {
             s.holdFrom = 1;
             s.dead = true;
         },
         read, 20, {"close", "exit"}},
        {"allocation fails", [](FakeScript &s) { s.throwAt = 0; },
         QStringLiteral("Thread 2: Can't allocate enought memory!"), 0, {"getData", "exit"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Worker 2 of 3 over 150 frames: its range 100..149 spans three batches.
        Build b(3, 0, 149);
        c.setup(*b.scripts[2]);
        BuildPano &w = *b.workers[2];
        QStringList shown;
        QObject window;
        QObject::connect(&w, &BuildPano::Error, &window, [&](const QString &t) { shown << t; },
                         Qt::QueuedConnection);
        w.start();
        // The worker ends without the window running its event loop.
        ASSERT_TRUE(w.wait(QDeadlineTimer(20000)));
        EXPECT_TRUE(w.isDone());
        EXPECT_TRUE(shown.isEmpty());
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, QStringList{c.message});
        EXPECT_EQ(w.FramesCopied.load(), c.framesCopied);
        const auto log = b.scripts[2]->log();
        ASSERT_GE(log.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - std::ptrdiff_t(c.tail.size()), log.end()), c.tail);
    }
}

TEST(BuildPanoWorker, StopRequestEndsAWaitAtOnce)
{
    // The decoder never answers the second batch; the worker waits until it is told to stop.
    Build b(1, 0, 99);
    b.scripts[0]->holdFrom = 1;
    b.start();
    ASSERT_TRUE(eventually([&] { return b.scripts[0]->waitingPolls.load() > 0; }));
    EXPECT_FALSE(b.workers[0]->isDone());
    b.workers[0]->requestInterruption();
    ASSERT_TRUE(b.finish());
    EXPECT_EQ(b.model.FramesDone.load(), 20);
    const auto log = b.scripts[0]->log();
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), (std::vector<std::string>{"close", "exit"}));

    // Deleting a waiting worker stops it the same way, and passes the stop on to its source
    // (whose own waits, starting the decoder or opening, end with it).
    Build c(1, 0, 99);
    c.scripts[0]->holdFrom = 1;
    c.start();
    ASSERT_TRUE(eventually([&] { return c.scripts[0]->waitingPolls.load() > 0; }));
    c.workers.clear();
    EXPECT_EQ(c.scripts[0]->log().back(), "exit");
    EXPECT_TRUE(c.scripts[0]->stopped.load());

    // Stop() returns at once; the worker then ends by itself, without reporting the stop.
    Build d(1, 0, 99);
    d.scripts[0]->holdFrom = 1;
    d.start();
    ASSERT_TRUE(eventually([&] { return d.scripts[0]->waitingPolls.load() > 0; }));
    d.workers[0]->Stop();
    EXPECT_TRUE(d.scripts[0]->stopped.load());
    ASSERT_TRUE(d.finish());
    EXPECT_EQ(d.workers[0]->ErrorMessage, QString());
}

// ---------------------------------------------------------------------------------------------
// With the real decoder on a video made by ffmpeg.

// An H.264 4:2:0 video of 64 x 48 and 70 frames (or the size and count given) with B-frames and
// a key frame every 30 frames, so that the workers' first reads land inside groups of pictures.
QString makeVideo(const QTemporaryDir &dir, int width = 64, int height = 48, int frames = 70)
{
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc=size=%1x%2:rate=25").arg(width).arg(height), "-frames:v",
                  QString::number(frames), "-c:v", "libx264", "-g", "30", "-bf", "2", "-pix_fmt", "yuv420p",
                  path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit
        || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

// Builds frames 3..66 of the video with the given number of workers (or what setUp makes of
// the model); the panorama, or empty when a worker failed. With wholeFrames the decoders
// convert whole frames, as builds did before bands.
std::vector<uchar> buildWithDecoder(const QString &video, const QString &decoder, int threads,
                                    const std::function<void(MAIN &)> &setUp = {},
                                    bool wholeFrames = false, std::vector<int> *batches = nullptr)
{
    MAIN model;
    model.SetVideoInfo(64, 48, 70);
    model.SetFrames(3, 66);
    model.SetBeltWidth(3);
    model.SetViewPoints(2);
    model.SetRotationAngle(90);
    model.FlipUpDown = true;
    model.RecalculateBelts();
    if (setUp)
        setUp(model);
    EXPECT_TRUE(model.ResizePano());

    std::vector<std::unique_ptr<BuildPano>> workers;
    for (int i = 0; i < threads; ++i) {
        auto w = std::make_unique<BuildPano>(&model);
        w->ThreadCount = threads;
        w->ThreadIndex = i;
        w->VideoPath = video;
        w->Sources = [decoder, wholeFrames](int index) { return makeBuildSource(index, decoder, wholeFrames); };
        w->start();
        workers.push_back(std::move(w));
    }
    bool ok = true;
    for (auto &w : workers) {
        ok = w->wait(QDeadlineTimer(60000)) && w->isDone() && ok;
        EXPECT_EQ(w->ErrorMessage, QString());
        ok = ok && w->ErrorMessage.isEmpty();
        if (batches)
            batches->push_back(w->BatchFramesUsed);
    }
    EXPECT_EQ(model.FramesDone.load(), model.FramesInRange);
    if (!ok)
        return {};
    return std::vector<uchar>(model.Buffer.data(), model.Buffer.data() + model.Buffer.size());
}

// The decoder of this build: ZIRN_BIN_DIR, else the build's bin folder beside this program's
// tests folder; empty when it is not built.
QString builtDecoder()
{
    QString bin = qEnvironmentVariable("ZIRN_BIN_DIR");
    if (bin.isEmpty())
        bin = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -3)
              + QStringLiteral("/bin");
    const QString decoder = bin + QStringLiteral("/Vintorel");
    return QFileInfo(decoder).isExecutable() ? decoder : QString();
}

// Tests with the decoder of this build, each in a temporary folder of its own; skipped when
// the decoder is not built.
class WithDecoder : public testing::Test
{
protected:
    void SetUp() override
    {
        decoder = builtDecoder();
        if (decoder.isEmpty())
            GTEST_SKIP() << "the decoder is not built";
        ASSERT_TRUE(dir.isValid());
    }

    // What a build of frames 0..69 of the video that fails shows, and the frames it did.
    struct Failure {
        bool ended = false;
        QString shown;
        qint64 framesDone = -1;
    };
    void failingBuild(const QString &video, Failure &out) const
    {
        MAIN model;
        model.SetVideoInfo(64, 48, 70);
        model.SetFrames(0, 69);
        ASSERT_TRUE(model.ResizePano());
        BuildPano w(&model);
        w.VideoPath = video;
        w.Sources = [decoder = decoder](int index) { return makeBuildSource(index, decoder); };
        QObject::connect(&w, &BuildPano::Error, [&](const QString &t) { out.shown = t; });
        w.start();
        out.ended = w.wait(QDeadlineTimer(60000));
        out.framesDone = model.FramesDone.load();
    }

    QString decoder;
    QTemporaryDir dir;
};

class BuildPanoDecoder : public WithDecoder
{
};

TEST_F(BuildPanoDecoder, OneAndThreeWorkersGiveTheSamePanorama)
{
    const QString video = makeVideo(dir);
    ASSERT_FALSE(video.isEmpty()) << "ffmpeg could not make the test video";

    const std::vector<uchar> one = buildWithDecoder(video, decoder, 1);
    const std::vector<uchar> three = buildWithDecoder(video, decoder, 3);
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(one == three);
    // The frames differ from each other, so a worker that read the wrong frames would show.
    const qint64 beltBytes = 3 * 3;
    EXPECT_FALSE(std::equal(one.begin(), one.begin() + beltBytes, one.begin() + 40 * beltBytes));

    // A memory budget for two workers reading two frames at a time: of three workers asked
    // for, two run, with reads of two frames, and give the same panorama.
    {
        MAIN m;
        m.SetVideoInfo(64, 48, 70);
        m.SetBeltWidth(3);
        m.SetViewPoints(2);
        m.SetRotationAngle(90);
        m.RecalculateBelts();
        m.SetFrames(3, 66);
        m.PanoWidth = 64 * 3;
        m.PanoHeight = 64;
        const BeltLayout layout = beltLayout(m, 64, 48);
        const qint64 readBytes = BeltCopier(layout, beltBands(layout)).frameBytes();
        setMemoryBudget(2 * workerBytes(readBytes, 64, 48, 2));
        const BuildPlan plan = buildPlan(m, 3);
        std::vector<int> batches;
        const std::vector<uchar> small = buildWithDecoder(video, decoder, plan.workers, {}, false, &batches);
        setMemoryBudget(0);
        EXPECT_EQ(plan.workers, 2);
        EXPECT_EQ(batches, (std::vector<int>{2, 2}));
        EXPECT_TRUE(small == one);
    }

    // A decoder that cannot read a batch in the time it was given refuses it: the worker says
    // so at once rather than copying other frames.
    {
        qputenv("VINTOREL_TEST_READ_DELAY_MS", QByteArray::number(VintorelSource::ReadSeconds * 1000 + 1000));
        Failure slow;
        failingBuild(video, slow);
        qunsetenv("VINTOREL_TEST_READ_DELAY_MS");
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(slow.ended);
        EXPECT_EQ(slow.shown, QStringLiteral("Thread 0: Проблема с чтением данных!"));
        EXPECT_EQ(slow.framesDone, 0);
    }

    // A video the decoder cannot open: every worker says so and still ends.
    Failure missing;
    ASSERT_NO_FATAL_FAILURE(failingBuild(dir.filePath(QStringLiteral("missing.mp4")), missing));
    ASSERT_TRUE(missing.ended);
    EXPECT_EQ(missing.shown, QStringLiteral("Thread 0: Не могу открыть файл!"));
    EXPECT_EQ(missing.framesDone, 0);
}

// A long MPEG program stream (a clip with sound joined to itself by stream copy): ten workers,
// each of whose first read is a seek into the file, give the panorama of one worker reading
// it straight through.
TEST_F(BuildPanoDecoder, TenWorkersOnALongProgramStreamGiveOnesPanorama)
{
    const QString clip = dir.filePath(QStringLiteral("clip.mpg"));
    const QString video = dir.filePath(QStringLiteral("long.mpg"));
    for (const QStringList &args :
         {QStringList{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-f", "lavfi", "-i", "sine", "-t", "4.8",
                      "-c:v", "mpeg2video", "-bf", "2", "-g", "12", "-c:a", "mp2", clip},
          QStringList{"-stream_loop", "9", "-i", clip, "-c", "copy", video}}) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-nostdin", "-y"} + args);
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
            << ffmpeg.readAllStandardError().toStdString();
    }
    const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path()));
    const auto wholeFile = [](MAIN &m) {
        m.SetVideoInfo(64, 48, 1200);
        m.SetFrames(0, 1199);
        m.RecalculateBelts();
    };
    const std::vector<uchar> one = buildWithDecoder(video, decoder, 1, wholeFile);
    const std::vector<uchar> ten = buildWithDecoder(video, decoder, 10, wholeFile);
    qputenv("XDG_CACHE_HOME", cacheHome); // the test program's own, never the user's
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(one == ten);
}

// Builds whose decoders convert and hand over only the bands of each frame the belts read give
// the bytes of builds with whole frames, for belts at and past the picture's edges, narrow and
// wide, one to ten view points in one to four bands, in every turn and mirror. The frames'
// sizes are no multiple of 16 and their chroma planes odd-sized (35 x 23).
class BuildPanoBand : public WithDecoder, public testing::WithParamInterface<int> // rotation
{
};

TEST_P(BuildPanoBand, GivesTheBytesOfWholeFrames)
{
    constexpr int w = 70, h = 46, frames = 12;
    const QString video = makeVideo(dir, w, h, frames);
    ASSERT_FALSE(video.isEmpty()) << "ffmpeg could not make the test video";

    const int rotation = GetParam();
    const bool turned = rotation == 90 || rotation == 270;
    const int pw = turned ? h : w, ph = turned ? w : h;
    struct Case {
        std::vector<int> belts; // picture columns
        int beltWidth;
    };
    const Case cases[] = {
        {{0}, 1},                       // at the left edge
        {{pw - 1}, 20},                 // at the right edge
        {{7}, 20},                      // running off the left edge
        {{pw + 4}, 1},                  // past the right edge
        {{9, pw / 2, pw + 2}, 1},       // three, one of them past the edge
        {{25, pw / 2 + 1, pw - 2}, 20}, // three, wide
        {{9, 12, pw - 2}, 2},           // two in one band, one apart
        {{2, 4, 24, 26, 46, 48, 50, 66, 68, 69}, 3}, // ten in up to four bands
    };
    int index = 0;
    for (int flips = 0; flips < 4; ++flips) {
        // Every layout with and without the mirrors would be 24 builds; each mirror setting
        // meets every layout across the four rotations.
        for (size_t k = 0; k < std::size(cases); ++k, ++index) {
            if ((index + rotation / 90) % 2)
                continue;
            const Case &c = cases[k];
            const auto setUp = [&](MAIN &m) {
                m.SetVideoInfo(w, h, frames);
                m.SetFrames(1, frames - 2);
                m.SetRotationAngle(rotation);
                m.FlipLeftRight = flips & 1;
                m.FlipUpDown = flips & 2;
                m.SetBeltWidth(c.beltWidth);
                ASSERT_TRUE(m.SetViewPoints(int(c.belts.size())));
                std::copy(c.belts.begin(), c.belts.end(), m.Belts);
            };
            SCOPED_TRACE(testing::Message() << "flips " << flips << " belts "
                                            << testing::PrintToString(c.belts) << " width " << c.beltWidth);
            auto wholeBuild = std::async(std::launch::async,
                                         [&] { return buildWithDecoder(video, decoder, 1, setUp, true); });
            const std::vector<uchar> band = buildWithDecoder(video, decoder, 1, setUp);
            const std::vector<uchar> whole = wholeBuild.get();
            ASSERT_FALSE(whole.empty());
            ASSERT_EQ(band.size(), size_t(c.belts.size()) * (frames - 2) * c.beltWidth * ph * 3);
            EXPECT_TRUE(band == whole);
        }
    }

    // The bands really limit what a read holds.
    BeltLayout layout;
    layout.frameWidth = w;
    layout.frameHeight = h;
    layout.rotation = rotation;
    layout.beltWidth = 2;
    layout.belts = {1, pw / 2, pw - 1};
    layout.panoWidth = 2;
    layout.panoHeight = ph;
    VintorelSource source(QStringLiteral("TALVEX3D_0"), decoder);
    source.run();
    ASSERT_TRUE(source.open(video));
    const std::vector<QRect> bands = beltBands(layout);
    ASSERT_EQ(bands.size(), 3u);
    ASSERT_TRUE(source.setBands(bands));
    ASSERT_TRUE(source.setFramesBuf(4));
    EXPECT_EQ(source.client().FrameBuffer.size(), size_t(4 * BeltCopier(layout, bands).frameBytes()));
    EXPECT_LE(source.client().FrameBuffer.size(), size_t(4 * 3 * 4 * std::max(w, h) * 3));
    source.exit();
}

INSTANTIATE_TEST_SUITE_P(Rotations, BuildPanoBand, testing::Values(0, 90, 180, 270));

} // namespace
