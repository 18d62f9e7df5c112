// Ostrevo_Editor's history and eraser on three 40000 x 1080 layers:
//  - a snapshot's time on the window's thread beside memcpy of the same bytes (aim: 1.5x or less);
//  - the snapshot writer's rate beside a plain sequential write of the same size;
//  - the longest wait of the window during ten strokes 200 ms apart (drain and snapshot);
//  - one view refresh (1280 x 1000 exposed) while a stroke is painted, at fit and at 300%
//    (aim: under 16 ms).
//   build/bench/bench_editor_history
#include "bench_support.h"
#include "memcpy_reference.h"
#include "picture_view.h"
#include "strip_document.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace ostrevo_editor;

namespace {

// Three such layers at three bytes a pixel make the snapshot's bytes below: 40000 × 1080 × 3 =
// 129.6 MB a layer, 388.8 MB in all.
constexpr int Width = 40000;
constexpr int Height = 1080;

// Built once on first call and shared by every benchmark here, so the cost of making the ramps
// falls outside any timed step.
const Layers &layers()
{
    static const Layers l{rampPicture(Width, Height, 1), rampPicture(Width, Height, 2), rampPicture(Width, Height, 3)};
    return l;
}

void BM_SnapshotOnWindowThread(benchmark::State &state)
{
    QTemporaryDir dir;
    SaveBitmaps writer;
    UndoRedo undo(writer);
    undo.SetDir(dir.path());
    const size_t bytes = size_t(Width) * Height * 3 * 3;
    // The first snapshot copies into new memory; later ones reuse the writer's last copies.
    layers();
    const double first = seconds([&] { undo.Save(QStringLiteral("del_row"), layers(), true); });
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        // The untimed wait lets the previous snapshot's background write finish, so each timed
        // Save starts with an idle writer and does not count its work.
        state.PauseTiming();
        writer.waitIdle();
        state.ResumeTiming();
        total += seconds([&] { undo.Save(QStringLiteral("del_row"), layers(), true); });
        ++runs;
    }
    // The last write must end before the memcpy reference is timed, or the two would share memory
    // bandwidth.
    writer.waitIdle();
    const double copy = memcpySeconds(bytes);
    state.counters["first_ms"] = first * 1e3;
    state.counters["ms"] = total / runs * 1e3;
    state.counters["memcpy_ms"] = copy * 1e3;
    // For example, a 60 ms Save beside a 40 ms memcpy gives 1.50, which the line below counts as
    // met.
    state.counters["vs_memcpy"] = total / runs / copy;
    std::printf("first snapshot of three layers (new memory): %.1f ms\n", first * 1e3);
    std::printf("snapshot of three layers: %.1f ms on the window's thread, memcpy %.1f ms, ratio %.2f (aim 1.50 or less: %s)\n",
                total / runs * 1e3, copy * 1e3, total / runs / copy, total / runs / copy <= 1.5 ? "met" : "missed");
}
BENCHMARK(BM_SnapshotOnWindowThread)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_WriterRate(benchmark::State &state)
{
    QTemporaryDir dir;
    SaveBitmaps writer;
    const QImage &picture = layers().result;
    // Counts whole rows by bytesPerLine, row padding included, and only the result layer is
    // written.
    const qint64 bytes = qint64(picture.bytesPerLine()) * Height;
    double ours = 0, plain = 0;
    int n = 0;
    for (auto _ : state) {
        ours += seconds([&] {
            // Only the first of the three items is filled, and the wait sits inside the timed
            // lambda, so the time covers the whole write to disk; the same file is overwritten
            // each run.
            writer.hand({SaveBitmaps::Item{picture, dir.filePath(QStringLiteral("1-1.tmp"))}, {}, {}});
            writer.waitIdle();
        });
        plain += seconds([&] {
            QFile f(dir.filePath(QStringLiteral("plain.bin")));
            f.open(QIODevice::WriteOnly);
            f.write(reinterpret_cast<const char *>(picture.constBits()), bytes);
            f.close();
        });
        ++n;
    }
    // The rate is bytes over the mean time of a run; the printed ratio plain / ours equals writer
    // rate over plain rate, so 1.00 means equally fast.
    state.counters["writer_MB_s"] = bytes / (ours / n) / 1e6;
    state.counters["plain_MB_s"] = bytes / (plain / n) / 1e6;
    std::printf("snapshot writer %.0f MB/s, plain sequential write %.0f MB/s, ratio %.2f\n", bytes / (ours / n) / 1e6,
                bytes / (plain / n) / 1e6, plain / ours);
}
BENCHMARK(BM_WriterRate)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A stroke of 30 points across the layers at radius 30.
void queueStroke(StripDocument &doc, int stroke)
{
    // Stroke k runs x from 1000 + 3000k to 580 pixels further at y = 300 + 50k, so stroke 9 ends
    // near x 28580, y 750, inside the 40000 × 1080 layers.
    doc.beginStroke();
    const auto brush = makeBrush(30);
    for (int i = 0; i < 30; ++i)
        doc.addPoint(1000 + stroke * 3000 + i * 20, 300 + stroke * 50, EraserMode::Mix, 80, brush);
    doc.wakeEraser();
}

void BM_LongestWaitOverTenStrokes(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("strip"));
    saveTriple(layers(), saveNames(base, QStringLiteral(".bmp")));
    double longest = 0;
    for (auto _ : state) {
        // A fresh document per iteration, opened from the strip saved above.
        StripDocument doc(dir.path());
        QStringList messages;
        doc.open(base + QStringLiteral(".bmp"), messages);
        for (int stroke = 0; stroke < 10; ++stroke) {
            queueStroke(doc, stroke);
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the stroke is drawn
            // Only endStroke is timed: the wait for the eraser queue to drain and the snapshot to
            // be taken.
            const double wait = seconds([&] { doc.endStroke(QStringLiteral("eraser")); });
            std::printf("  stroke %d: the window waits %.1f ms\n", stroke + 1, wait * 1e3);
            longest = std::max(longest, wait);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    state.counters["longest_wait_ms"] = longest * 1e3;
    std::printf("longest wait of the window during ten strokes 200 ms apart: %.1f ms\n", longest * 1e3);
}
BENCHMARK(BM_LongestWaitOverTenStrokes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// zoom: 0 = fit to a 1000-pixel height, else percent.
void BM_ViewRefreshDuringStroke(benchmark::State &state)
{
    QTemporaryDir dir;
    StripDocument doc(dir.path());
    Layers copy = layers();
    const QString base = dir.filePath(QStringLiteral("strip"));
    saveTriple(copy, saveNames(base, QStringLiteral(".bmp")));
    QStringList messages;
    doc.open(base + QStringLiteral(".bmp"), messages);
    const int zoom = int(state.range(0));
    // At zoom 0 the display is 40000 × 1000 / 1080 = 37037 × 1000; at 300 it is 120000 × 3240, and
    // the target is 1280 × 1000 in both.
    const QSize display = zoom == 0 ? QSize(Width * 1000 / Height, 1000) : QSize(Width * zoom / 100, Height * zoom / 100);
    const QRect target(QPoint(display.width() / 3, 0), QSize(1280, std::min(1000, display.height())));
    std::atomic<bool> stop{false};
    doc.beginStroke();
    std::thread strokes([&] {
        // Points keep coming, as from a mouse, while the view repaints.
        const auto brush = makeBrush(30);
        for (int i = 0; !stop; ++i) {
            // x wraps every 38000 pixels and y steps once per 100 points, staying within 300 to
            // 699.
            doc.addPoint(1000 + (i * 20) % (Width - 2000), 300 + (i / 100) % 400, EraserMode::Mix, 80, brush);
            if (i % 10 == 9) {
                doc.wakeEraser();
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        }
    });
    double longest = 0;
    for (auto _ : state) {
        longest = std::max(longest, seconds([&] {
            // Holding the paint lock keeps the eraser thread from changing the result while it is
            // sampled, so the time includes any wait for that lock.
            std::unique_lock<std::mutex> lock(doc.paintLock());
            const QImage &r = doc.layers().result;
            QImage out;
            samplePicture({r.constBits(), r.width(), r.height(), r.bytesPerLine()}, display, target, out);
            benchmark::DoNotOptimize(out.constBits());
        }));
    }
    // The stroke thread is stopped and joined, and the stroke ended, before the document goes out
    // of scope.
    stop = true;
    strokes.join();
    doc.endStroke(QStringLiteral("eraser"));
    state.counters["longest_ms"] = longest * 1e3;
}
BENCHMARK(BM_ViewRefreshDuringStroke)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
