// Brimora's tuned preview of a 24-megapixel JPEG, from the request a slider change makes to the
// picture reaching the window thread: once for a frame not read before (decode, quarter turn,
// bitmapSet and the colour curve), and once for the frame just shown, whose turned picture the
// worker keeps (a slider drag on one frame). Beside them, in the same run: decoding the same
// JPEG alone, its quarter turn on one thread and on every core, and painting the delivered
// 24-megapixel picture into a 1000-pixel-wide preview.
// Aims: a new frame under 1.5 times the decode; the kept frame under 50 ms.

#include "bench_support.h"
#include "frame_tuning.h"
#include "picture_files.h"
#include "preview_workers.h"
#include "tuned_frame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

using namespace brimora;

namespace {

constexpr int kW = 6000, kH = 4000;
constexpr int kCopies = 3; // more than the worker keeps, so that each cold request reads a file

// Photo-like frames written once as JPEG at quality 90.
const QStringList &jpegs()
{
    static const QStringList files = [] {
        QImage p(kW, kH, QImage::Format_BGR888);
        std::mt19937 rng(11);
        for (int y = 0; y < kH; ++y) {
            uchar *row = p.scanLine(y);
            for (int x = 0; x < kW; ++x, row += 3) {
                const unsigned noise = rng() & 7;
                row[0] = uchar((x * 255 / kW + noise) & 255);
                row[1] = uchar((y * 255 / kH + noise) & 255);
                row[2] = uchar((((x / 300) ^ (y / 300)) & 1) * 160 + noise);
            }
        }
        QStringList out;
        for (int i = 0; i < kCopies; ++i) {
            out << workFolder().filePath(QStringLiteral("frame%1.jpg").arg(i));
            save_bitmap(p, out.back(), false, 90);
        }
        return out;
    }();
    return files;
}

TuneRequest request(const QString &path, double alpha)
{
    TuneRequest r;
    r.path = path;
    r.rotation = 90;
    r.current = tuneBlock(200, 300, 3600, 5200, 0xFFFFFF, {"12", "-7", QString::number(alpha), "-80", "8", "12", "-5"});
    return r;
}

// Seconds from the post to the picture on this (the window's) thread.
double latency(TunePicture &worker, const TuneRequest &r, QImage &shown)
{
    bool done = false;
    worker.onShow = [&](const TuneResult &result) {
        shown = result.picture;
        done = true;
    };
    QElapsedTimer clock;
    clock.start();
    if (!worker.post(r))
        return 0;
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    return clock.nsecsElapsed() * 1e-9;
}

void BM_DecodeJpeg(benchmark::State &state)
{
    double best = 1e9;
    for (auto _ : state) {
        QImage img;
        QElapsedTimer clock;
        clock.start();
        read_bitmap(img, jpegs()[0]);
        best = std::min(best, clock.nsecsElapsed() * 1e-9);
        benchmark::DoNotOptimize(img.constBits());
    }
    recordBest(state, "JPEG decode alone", best);
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TunedPreviewNewFrame(benchmark::State &state)
{
    TunePicture worker(nullptr);
    QImage shown;
    double best = 1e9;
    int i = 0;
    for (auto _ : state)
        best = std::min(best, latency(worker, request(jpegs()[i++ % kCopies], 3), shown));
    recordBest(state, "tuned preview, frame not read", best);
}
BENCHMARK(BM_TunedPreviewNewFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

void BM_TunedPreviewKeptFrame(benchmark::State &state)
{
    TunePicture worker(nullptr);
    QImage shown;
    latency(worker, request(jpegs()[0], 0), shown);
    double best = 1e9;
    int step = 0;
    for (auto _ : state) // the angle slider moving on one frame
        best = std::min(best, latency(worker, request(jpegs()[0], ++step), shown));
    recordBest(state, "tuned preview, frame kept", best);
}
BENCHMARK(BM_TunedPreviewKeptFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The quarter turn of a new frame, on one thread and on every core.
void BM_Turn90(benchmark::State &state)
{
    QImage picture, turned;
    read_bitmap(picture, jpegs()[0]);
    const int threads = int(state.range(0));
    double best = 1e9;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bitmapRotateInBands(picture, turned, 90, threads);
        best = std::min(best, clock.nsecsElapsed() * 1e-9);
    }
    recordBest(state, threads == 1 ? "turn by 90, one thread" : "turn by 90, every core", best);
}
BENCHMARK(BM_Turn90)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_PaintPreview(benchmark::State &state)
{
    QImage picture;
    read_bitmap(picture, jpegs()[0]);
    const QSize control(1000, 667);
    QImage backing(control, QImage::Format_RGB32);
    double best = 1e9;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QPainter painter(&backing);
        painter.drawImage(QRect(QPoint(0, 0), control), picture);
        painter.end();
        best = std::min(best, clock.nsecsElapsed() * 1e-9);
    }
    recordBest(state, "paint into a 1000 x 667 preview", best);
}
BENCHMARK(BM_PaintPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!runBenchmarks(argc, argv))
        return 1;

    std::printf("\nTuned preview of a %d x %d JPEG, %d cores:\n", kW, kH, QThread::idealThreadCount());
    for (const auto &[name, ms] : bestMs())
        std::printf("  %-34s %8.1f ms\n", name.c_str(), ms);
    const auto &b = bestMs();
    if (b.count("JPEG decode alone") && b.count("tuned preview, frame not read")) {
        const double ratio = b.at("tuned preview, frame not read") / b.at("JPEG decode alone");
        std::printf("  new frame over decode: %.2f (aim under 1.5: %s)\n", ratio, ratio < 1.5 ? "met" : "MISSED");
    }
    if (b.count("tuned preview, frame kept")) {
        const double ms = b.at("tuned preview, frame kept");
        std::printf("  kept frame: %.1f ms (aim under 50 ms: %s)\n", ms, ms < 50 ? "met" : "MISSED");
    }
    return 0;
}
