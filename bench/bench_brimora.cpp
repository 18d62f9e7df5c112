// Brimora's tuned frame on a 24-megapixel picture: bitmapSet plus the colour curve in one pass
// (the work of every tuned preview and exported picture), on one thread and on every core,
// beside Qt's own nearest-neighbour turn and scale (QImage::transformed, FastTransformation)
// and a memcpy of the frame (the bandwidth floor), all in the same run. The table at the end
// gives milliseconds per frame; the aim is under 50 ms on 8 cores, so that a slider drag
// previews smoothly.

#include "bench_support.h"
#include "frame_tuning.h"
#include "memcpy_reference.h"
#include "row_bands.h"
#include "tuned_frame.h"

#include <QTransform>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace brimora;

namespace {

constexpr int kW = 6000, kH = 4000; // 24 megapixels
constexpr double kAimMs = 50;

// A frame with smooth gradients and noise, the same every run.
const QImage &frame()
{
    static const QImage img = [] {
        QImage p(kW, kH, QImage::Format_BGR888);
        std::mt19937 rng(7);
        for (int y = 0; y < kH; ++y) {
            uchar *row = p.scanLine(y);
            for (int x = 0; x < kW; ++x, row += 3) {
                const unsigned noise = rng() & 15;
                row[0] = uchar((x * 255 / kW + noise) & 255);
                row[1] = uchar((y * 255 / kH + noise) & 255);
                row[2] = uchar(((x + y) * 127 / kH + noise) & 255);
            }
        }
        return p;
    }();
    return img;
}

// The tuning of a typical frame: a small turn, a slight enlargement, brighter, more contrast.
TuneBlock tuning()
{
    TuneBlock b;
    b.left = 0;
    b.top = 0;
    b.width = kW;
    b.height = kH;
    b.minusDx = -12;
    b.minusDy = 7;
    b.background = 0x202020;
    b.angle = -3.5;
    b.scale = -80;
    b.brightness = 8;
    b.contrast = 12;
    b.gamma = -5;
    return b;
}

void BM_TunedFrame(benchmark::State &state)
{
    const int threads = int(state.range(0)) == 0 ? coreCount() : int(state.range(0));
    QImage out;
    composeTunedFrame(frame(), tuning(), out, threads); // sizes out
    double best = 1e9;
    for (auto _ : state) {
        best = std::min(best, seconds([&] { composeTunedFrame(frame(), tuning(), out, threads); }));
        benchmark::DoNotOptimize(out.constBits());
    }
    recordBest(state, "bitmapSet + colour, " + std::to_string(threads) + " thread" + (threads > 1 ? "s" : ""), best);
}
BENCHMARK(BM_TunedFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtTransformed(benchmark::State &state)
{
    const TuneBlock b = tuning();
    const double s = 1000.0 / (1000.0 + b.scale);
    QTransform t;
    t.rotate(-b.angle).scale(s, s);
    double best = 1e9;
    for (auto _ : state) {
        QImage out;
        best = std::min(best, seconds([&] { out = frame().transformed(t, Qt::FastTransformation); }));
        benchmark::DoNotOptimize(out.constBits());
    }
    recordBest(state, "QImage::transformed (fast)", best);
}
BENCHMARK(BM_QtTransformed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Memcpy(benchmark::State &state)
{
    double best = 1e9;
    for (auto _ : state)
        best = std::min(best, memcpySeconds(size_t(kW) * kH * 3));
    recordBest(state, "memcpy of the frame", best);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// One thread and every core give the same bytes.
bool sameOnEveryCore()
{
    QImage one, all;
    composeTunedFrame(frame(), tuning(), one, 1);
    composeTunedFrame(frame(), tuning(), all, coreCount());
    for (int y = 0; y < kH; ++y)
        if (std::memcmp(one.constScanLine(y), all.constScanLine(y), size_t(kW) * 3) != 0)
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!runBenchmarks(argc, argv))
        return 1;

    std::printf("\nTuned frame of %d x %d (24 bits), %d cores:\n", kW, kH, coreCount());
    for (const auto &[name, ms] : bestMs())
        std::printf("  %-34s %8.1f ms\n", name.c_str(), ms);
    const std::string all = "bitmapSet + colour, " + std::to_string(coreCount()) + " thread" + (coreCount() > 1 ? "s" : "");
    if (const auto it = bestMs().find(all); it != bestMs().end())
        std::printf("  aim on every core: under %.0f ms %s\n", kAimMs, it->second < kAimMs ? "met" : "MISSED");
    std::printf("  one thread and every core give the same bytes: %s\n", sameOnEveryCore() ? "yes" : "NO");
    return 0;
}
