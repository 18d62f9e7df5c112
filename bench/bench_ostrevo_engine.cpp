// Ostrevo's strip engine and its workers, timed as whole jobs:
//  - one take (strip cut and appended to both panoramas) as the panorama grows to 100000
//    columns, beside a memcpy of the strip's bytes: the time must stay flat;
//  - "Далее (10)" on its ten workers beside ten single "Далее" steps, on 1280 x 720 frames that
//    ffmpeg makes, separated against a background frame;
//  - the thumbnail pass beside `ffmpeg -i pic%05d.bmp -vf scale=100:56 -f null -` on the same
//    frames.
// A table at the end gives the ratios and the aims.

#include "memcpy_reference.h"
#include "strip_engine.h"
#include "thumbnail_atlas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace ostrevo;

namespace {

// Shared store of measured values, keyed by name. Benchmarks write to it and main reads it after
// all of them have run. Only benchmarks that actually ran fill their keys, so main checks each key
// with count before printing its section.
std::map<std::string, double> &results()
{
    static std::map<std::string, double> r;
    return r;
}

// Runs this thread's event loop until the predicate turns true. WaitForMoreEvents with a 5 ms
// limit lets the loop sleep while idle but still recheck at least every 5 ms. Events posted to
// this thread are handled here, so a predicate that depends on them can change. There is no
// timeout.
void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// The same generated frame at every position: the take benchmark measures the panorama, not
// the frame files.
class OneFrameFolder : public FrameFolder
{
public:
    // Fills every byte of the frame with x ^ y, cut to uchar. Each BGR888 row holds w * 3 bytes,
    // so a 640-wide frame gives 1920 bytes per row.
    OneFrameFolder(int count, int w, int h) : m_count(count), m_frame(w, h, QImage::Format_BGR888)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                m_frame.scanLine(y)[x] = uchar(x ^ y);
    }
    int count() const override { return m_count; }
    // Positions are named by their decimal number; no file is read.
    QString fileName(int position) const override { return QString::number(position); }
    // Ignores the position and returns the one stored frame. QImage is implicitly shared, so each
    // load is cheap and the take benchmark times only the panorama work.
    QImage load(int) const override { return m_frame; }

private:
    int m_count;
    QImage m_frame;
};

// Frames made by ffmpeg's test source, "pic00001.bmp" onward, in a folder of their own.
struct FfmpegFrames {
    // The temporary folder and its frames are removed when this object is destroyed. dir is
    // declared first, so it exists before the constructor body calls folder().
    QTemporaryDir dir;
    bool ok = false;
    FfmpegFrames(int count, int w, int h)
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        // ok stays false when ffmpeg is not on the PATH. The benchmarks then skip with an error.
        if (ffmpeg.isEmpty())
            return;
        QProcess p;
        p.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                         QStringLiteral("-i"), QStringLiteral("testsrc=size=%1x%2:rate=25").arg(w).arg(h),
                         QStringLiteral("-frames:v"), QString::number(count), folder() + QStringLiteral("pic%05d.bmp")});
        // Waits at most 600000 ms, that is ten minutes. A timeout, a failed start or a nonzero
        // exit all leave ok false.
        ok = p.waitForFinished(600000) && p.exitCode() == 0;
    }
    // Ends in a slash, so a file pattern such as pic%05d.bmp can be appended directly.
    QString folder() const { return dir.path() + QStringLiteral("/"); }
};

// 20 columns per take, a 100000-column target, and timing in blocks of 250 takes. The folder gets
// 100000 / 20 = 5000 positions.
constexpr int kTakeWidth = 20, kTakeColumns = 100000, kBlock = 250;

void BM_TakeAsThePanoramaGrows(benchmark::State &state)
{
    for (auto _ : state) {
        BackgroundSeparation separation;
        StripEngine engine(separation);
        engine.SpinEdit3Change(kTakeWidth);
        engine.openFrames(std::make_shared<OneFrameFolder>(kTakeColumns / kTakeWidth, 640, 480));
        std::vector<double> perTake;
        // Stops once one more block of 250 takes of 20 columns, that is 5000 columns, would pass
        // 100000.
        while (engine.panoramaWidth() + kBlock * kTakeWidth <= kTakeColumns) {
            const double s = seconds([&] {
                for (int k = 0; k < kBlock; ++k)
                    engine.N25Click();
            });
            // Averages over the block, so that timer resolution does not dominate a single short
            // take.
            perTake.push_back(s / kBlock);
        }
        const double first = perTake.front(), last = perTake.back();
        results()["take first"] = first;
        results()["take last"] = last;
        // Reference cost of copying the strip into both panoramas: 2 × 20 columns × 480 rows × 3
        // bytes = 57600 bytes.
        results()["take strip memcpy"] = memcpySeconds(size_t(2) * kTakeWidth * 480 * 3);
        results()["take columns"] = engine.panoramaWidth();
        state.counters["first_us"] = first * 1e6;
        state.counters["last_us"] = last * 1e6;
        // A ratio near 1 means a take costs the same at 100000 columns as at the start. main
        // checks it against 2.
        state.counters["last/first"] = last / first;
    }
}
BENCHMARK(BM_TakeAsThePanoramaGrows)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TenFrameStepBesideTenSingleSteps(benchmark::State &state)
{
    // Static, so ffmpeg makes these 52 frames only once per process, in a folder kept until exit.
    static FfmpegFrames frames(52, 1280, 720);
    if (!frames.ok) {
        state.SkipWithError("ffmpeg could not make the frames");
        return;
    }
    const auto folder = std::make_shared<WorkFolderFrames>(frames.folder());
    constexpr int kSteps = 4;
    QThreadPool *pool = QThreadPool::globalInstance();
    // The global pool's size is saved here because setMaxThreadCount(0) below changes it for the
    // whole process. It is restored after each iteration.
    const int poolThreads = pool->maxThreadCount();
    for (auto _ : state) {
        // Pooled: each frame's rows also spread over the pool, as in the program. Closed: the
        // pool takes no helper, each frame stays on its one thread.
        for (bool pooled : {true, false}) {
            pool->setMaxThreadCount(pooled ? poolThreads : 0);
            double ten = 0, single = 0;
            // Each mode gets a fresh engine and separation, so both start at the same position
            // with a newly made background.
            for (bool atOnce : {true, false}) {
                BackgroundSeparation separation;
                StripEngine engine(separation);
                engine.openFrames(folder);
                // The background frame is built before the timer starts, so its cost is in neither
                // time.
                separation.makeBackgroundFrame();
                const double s = seconds([&] {
                    for (int k = 0; k < kSteps; ++k) {
                        if (atOnce) {
                            // The ten-frame step returns while its workers may still run. Waiting
                            // for busy() to turn false puts the whole job inside the timed span.
                            engine.N102Click();
                            waitUntil([&] { return !engine.busy(); });
                        } else {
                            // The single steps are timed with no wait after them.
                            for (int i = 0; i < 10; ++i)
                                engine.BitBtn3Click();
                        }
                    }
                });
                (atOnce ? ten : single) = s / kSteps;
            }
            const std::string kind = pooled ? "pooled" : "closed";
            results()["step ten workers " + kind] = ten;
            results()["step ten singles " + kind] = single;
            // Above 1 means the ten workers beat ten single steps.
            state.counters["speedup_" + kind] = single / ten;
        }
        // Restores the saved pool size, so later benchmarks see the pool as it was.
        pool->setMaxThreadCount(poolThreads);
    }
}
BENCHMARK(BM_TenFrameStepBesideTenSingleSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ThumbnailsBesideFfmpeg(benchmark::State &state)
{
    constexpr int kFrames = 200;
    // A static separate from the one in the other benchmark, so these 200 frames get their own
    // folder and ffmpeg run.
    static FfmpegFrames frames(kFrames, 1280, 720);
    if (!frames.ok) {
        state.SkipWithError("ffmpeg could not make the frames");
        return;
    }
    const auto folder = std::make_shared<WorkFolderFrames>(frames.folder());
    for (auto _ : state) {
        // Starts high so that std::min keeps the faster of the two rounds for each side.
        double ours = 1e9, theirs = 1e9;
        for (int round = 0; round < 2; ++round) {
            Thumbnails thumbs;
            bool done = false;
            // The connection is made before open, so a finish signal that arrives during the wait
            // is not missed.
            QObject::connect(&thumbs, &Thumbnails::finished, [&] { done = true; });
            ours = std::min(ours, seconds([&] {
                thumbs.open(folder, 1280, 720);
                waitUntil([&] { return done; });
            }));
            QProcess p;
            theirs = std::min(theirs, seconds([&] {
                // ffmpeg decodes the same BMP files, scales them to 100 x 56 and discards the
                // output. Its time includes process start, decoding and scaling.
                p.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                         frames.folder() + QStringLiteral("pic%05d.bmp"), QStringLiteral("-vf"),
                         QStringLiteral("scale=100:56"), QStringLiteral("-f"), QStringLiteral("null"),
                         QStringLiteral("-")});
                p.waitForFinished(600000);
            }));
        }
        // Frames per second: 200 frames divided by the best time in seconds.
        results()["thumbs ours"] = kFrames / ours;
        results()["thumbs ffmpeg"] = kFrames / theirs;
        state.counters["ours_fps"] = kFrames / ours;
        state.counters["ffmpeg_fps"] = kFrames / theirs;
    }
}
BENCHMARK(BM_ThumbnailsBesideFfmpeg)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Created before any benchmark runs, since the benchmarks use QProcess, signals and the event
    // loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto &r = results();
    std::printf("\n%d cores, %d threads in the pool\n", QThread::idealThreadCount(),
                QThreadPool::globalInstance()->maxThreadCount());
    if (r.count("take first")) {
        std::printf("Take of a %d-column strip (640 x 480 frames), panorama grown to %.0f columns:\n", kTakeWidth,
                    r["take columns"]);
        std::printf("  first %d takes  %8.2f us per take\n", kBlock, r["take first"] * 1e6);
        std::printf("  last %d takes   %8.2f us per take\n", kBlock, r["take last"] * 1e6);
        // The take aim is a last-to-first ratio below 2.
        std::printf("  last / first     %8.2f    aim: flat (below 2) %s\n", r["take last"] / r["take first"],
                    r["take last"] / r["take first"] < 2 ? "met" : "MISSED");
        std::printf("  memcpy of the strip into both panoramas %8.2f us\n", r["take strip memcpy"] * 1e6);
    }
    if (r.count("step ten workers pooled")) {
        std::printf("\"Далее (10)\" on 1280 x 720 frames with separation, per step:\n");
        for (const char *kind : {"pooled", "closed"}) {
            // Both kinds are written in the same iteration as the pooled key checked above, so
            // these lookups find real values.
            const double ten = r[std::string("step ten workers ") + kind], single = r[std::string("step ten singles ") + kind];
            std::printf("  %s: ten workers %6.1f ms, ten single steps %6.1f ms, speed-up %5.2f x\n",
                        std::strcmp(kind, "pooled") == 0 ? "rows of a frame on every core (as run)"
                                                         : "one thread per frame                  ",
                        ten * 1e3, single * 1e3, single / ten);
        }
        // The aim applies to the closed pool only, where each frame stays on one thread.
        const double closed = r["step ten singles closed"] / r["step ten workers closed"];
        std::printf("  aim: 3x with one thread per frame on 8 cores %s\n", closed >= 3 ? "met" : "missed");
    }
    if (r.count("thumbs ours")) {
        std::printf("Thumbnails of 1280 x 720 frames (100 x 56):\n");
        std::printf("  ours             %8.1f frames/s\n", r["thumbs ours"]);
        std::printf("  ffmpeg scale     %8.1f frames/s\n", r["thumbs ffmpeg"]);
        std::printf("  ours / ffmpeg    %8.2f\n", r["thumbs ours"] / r["thumbs ffmpeg"]);
    }
    return 0;
}
