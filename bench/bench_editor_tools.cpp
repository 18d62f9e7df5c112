// Ostrevo_Editor's tools on long strips:
//  - a smoothing stroke of 500 points at radius 100 over three 40000 x 1080 layers, the points
//    coming as from a 250 Hz mouse: how long the eraser takes a point, and how long the
//    window waits at the release (the queue finished and the snapshot copied; aim: under
//    100 ms);
//  - accelerated motion at "Ускорение" 10 on one 40000 x 1080 layer, weights rising from 1 to
//    11 and falling back across the strip: its time and peak memory beside memcpy of the
//    bytes it writes.
//   build/bench/bench_editor_tools
#include "bench_support.h"
#include "memcpy_reference.h"
#include "strip_document.h"
#include "strip_columns.h"
#include "strip_tools.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

using namespace ostrevo_editor;

namespace {

constexpr int Width = 40000;
constexpr int Height = 1080;

// The three layers of a strip, each of its own ramps.
Layers strip()
{
    return {rampPicture(Width, Height, 1), rampPicture(Width, Height, 2), rampPicture(Width, Height, 3)};
}

void BM_SmoothingStroke(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("strip"));
    saveTriple(strip(), saveNames(base, QStringLiteral(".bmp")));
    StripDocument doc(dir.path());
    QStringList messages;
    doc.open(base + QStringLiteral(".bmp"), messages);
    const auto brush = makeBrush(100);
    double wait = 0, stroke = 0;
    for (auto _ : state) {
        doc.beginStroke();
        stroke = seconds([&] {
            for (int i = 0; i < 500; ++i) {
                doc.addPoint(2000 + i * 10, 400 + (i % 50) * 4, EraserMode::Smooth, 80, brush);
                if (i % 25 == 24)
                    doc.wakeEraser(); // the window's 100 ms timer
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
        });
        wait = seconds([&] { doc.endStroke(QStringLiteral("eraser")); });
        doc.flushSnapshots();
    }
    // The eraser's own rate, without the mouse: one point at a time.
    Layers &layers = doc.editLayers();
    const LayerPixels r = writablePixels(layers.result), s = writablePixels(layers.source),
                      b = writablePixels(layers.background);
    const double point = seconds([&] {
        for (int i = 0; i < 50; ++i)
            erasePoint(r, s, b, {3000 + i * 10, 500, EraserMode::Smooth, 80, brush});
    }) / 50;
    state.counters["stroke_ms"] = stroke * 1e3;
    state.counters["point_ms"] = point * 1e3;
    state.counters["release_wait_ms"] = wait * 1e3;
    std::printf("smoothing stroke, 500 points at radius 100 over %.0f ms: %.2f ms a point, the window waits %.1f ms "
                "at the release (aim under 100 ms: %s)\n",
                stroke * 1e3, point * 1e3, wait * 1e3, wait < 0.1 ? "met" : "missed");
}
BENCHMARK(BM_SmoothingStroke)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Acceleration(benchmark::State &state)
{
    Layers one = strip();
    // A drag from the middle height of a 1000-pixel control up to its top at the middle of the
    // strip and back down: weights 1 .. 11 .. 1.
    AccelerationDrag drag;
    drag.begin(0, 500, Width, 1000);
    drag.move(Width / 2, 0, 1.0, 10);
    drag.move(Width - 1, 500, 1.0, 10);
    const std::vector<float> weights = drag.takeWeights();
    double total = 0;
    qint64 written = 0, peak = 0;
    int runs = 0;
    for (auto _ : state) {
        QImage picture = one.result;
        const qint64 before = resetPeak() * 1024;
        QImage out = picture;
        total += seconds([&] { ostrevo::bitmapAcceleration(out, weights.data()); });
        peak = statusKb("VmHWM:") * 1024 - before;
        written = qint64(out.bytesPerLine()) * out.height();
        ++runs;
    }
    const double copy = memcpySeconds(size_t(written));
    // The same copy into memory never touched before, as a new layer is.
    double fresh = 0;
    {
        std::vector<unsigned char> from(size_t(written), 1);
        fresh = seconds([&] {
            std::unique_ptr<unsigned char[]> to(new unsigned char[size_t(written)]);
            std::memcpy(to.get(), from.data(), size_t(written));
            benchmark::DoNotOptimize(to.get());
        });
    }
    state.counters["fresh_memcpy_ms"] = fresh * 1e3;
    state.counters["ms"] = total / runs * 1e3;
    state.counters["memcpy_ms"] = copy * 1e3;
    state.counters["vs_memcpy"] = total / runs / copy;
    state.counters["peak_MB"] = peak / 1e6;
    std::printf("acceleration 10 on one layer: %.0f ms for %.0f MB written, memcpy %.0f ms (ratio %.2f), memcpy "
                "into new memory %.0f ms (ratio %.2f); peak memory %.0f MB above the layer (the new layer is %.0f MB)\n",
                total / runs * 1e3, written / 1e6, copy * 1e3, total / runs / copy, fresh * 1e3, total / runs / fresh,
                peak / 1e6, written / 1e6);
}
BENCHMARK(BM_Acceleration)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
