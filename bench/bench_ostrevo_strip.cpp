// Ostrevo's per-frame work on a 1920 x 1080 frame: free rotation beside Qt's smooth
// transform, the HSL array, the background mask and its noise removal beside their plain
// forms, and a whole recompute (mask, noise removal, result) at the default fields and at
// the largest radii against an unrelated background, where no search stops early.
// A table at the end gives the ratios and the recompute times against their aims.

#include "bench_support.h"
#include "frame_pipeline.h"
#include "hsl_mask.h"
#include "memcpy_reference.h"
#include "naive_mask.h"
#include "picture_fixtures.h"
#include "strip_geometry.h"

#include <QThreadPool>
#include <QTransform>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

using namespace ostrevo;

namespace {

// Full-HD frame size used by every benchmark in this file.
constexpr int kW = 1920, kH = 1080;

// Holds the current frame and its inverse as a background that does not match it. Both HSL arrays
// are computed once here, so the mask and recompute benchmarks do not time the conversion.
struct Frames {
    QImage current, unrelated;
    std::vector<float> currentHsl, unrelatedHsl;
};

const Frames &frames()
{
    // Built on the first call only. That first call is the untimed warm-up in run(), so no
    // benchmark's measurement includes it.
    static const Frames f = [] {
        Frames f;
        f.current = fixtures::photo_like(kW, kH);
        f.unrelated = f.current.copy();
        f.unrelated.invertPixels(); // opposite hue and lightness almost everywhere
        f.currentHsl = pictureHsl(f.current);
        f.unrelatedHsl = pictureHsl(f.unrelated);
        return f;
    }();
    return f;
}

// Best time of each measured operation, in seconds.
std::map<std::string, double> &best()
{
    static std::map<std::string, double> b;
    return b;
}

// Records the best time, not the mean. A name measured again, as with repetitions, keeps the
// minimum across runs, while the counter shows this run's best only.
void run(benchmark::State &state, const std::string &name, const std::function<void()> &op)
{
    // Untimed warm-up call: lazy statics and the first allocation of output buffers happen here,
    // not in the measurement.
    op();
    double b = 1e9;
    for (auto _ : state) {
        b = std::min(b, seconds(op));
        // Keeps the compiler from dropping the writes op made.
        benchmark::ClobberMemory();
    }
    auto it = best().find(name);
    best()[name] = it == best().end() ? b : std::min(it->second, b);
    state.counters["ms"] = b * 1e3;
}

// rx and ry go to makeMask_HSL as its last two arguments. radius is used only by the recompute
// benchmark.
struct MaskCase {
    const char *name;
    int rx, ry, radius;
    bool matching; // background = the frame itself: every search stops at once
};
// The order matters: state.range(0) in the registrations and in BM_Recompute indexes this array, 0
// to 2.
const MaskCase kCases[] = {
    {"defaults unrelated", 1, 1, 1, false},
    {"largest unrelated", 10, 10, 6, false},
    {"largest matching", 10, 10, 6, true},
};

void BM_RotateAny(benchmark::State &state)
{
    QImage dst;
    run(state, "bitmapRotateAny", [&] { bitmapRotateAny(frames().current, dst, 35); });
}

void BM_QtSmoothRotate(benchmark::State &state)
{
    // The conversion to RGB32 happens outside the timed lambda, so only the rotation is measured.
    const QImage rgb32 = frames().current.convertToFormat(QImage::Format_RGB32);
    QImage dst;
    run(state, "QImage::transformed", [&] {
        dst = rgb32.transformed(QTransform().rotate(3.5), Qt::SmoothTransformation);
    });
}

void BM_PictureHsl(benchmark::State &state)
{
    std::vector<float> hsl;
    run(state, "pictureHsl", [&] { hsl = pictureHsl(frames().current); });
}

void BM_MakeMask(benchmark::State &state)
{
    const MaskCase &c = kCases[state.range(0)];
    // A nonzero second argument selects the naive form. Its name gains " plain", which is how main
    // pairs it with the fast one.
    const bool plain = state.range(1);
    const Frames &f = frames();
    const std::vector<float> &back = c.matching ? f.currentHsl : f.unrelatedHsl;
    // One byte per pixel: 1920 × 1080 = 2073600 bytes.
    std::vector<unsigned char> mask(size_t(kW) * kH);
    const std::string name = std::string("makeMask_HSL ") + c.name + (plain ? " plain" : "");
    state.SetLabel(name);
    run(state, name, [&] {
        if (plain)
            naive::makeMask_HSL(f.currentHsl.data(), back.data(), mask.data(), kW, kH, 0, 0, 15, 0.15f, 0.15f, 128,
                                c.rx, c.ry);
        else
            makeMask_HSL(f.currentHsl.data(), back.data(), mask.data(), kW, kH, 0, 0, 15, 0.15f, 0.15f, 128, c.rx,
                         c.ry);
    });
}

void BM_AnalyzeMask(benchmark::State &state)
{
    const int r = int(state.range(0));
    const bool plain = state.range(1);
    std::vector<unsigned char> source(size_t(kW) * kH);
    // A fixed pseudo-random pattern made from a multiplicative hash of the index. Residues 1 and 2
    // give 255, so about two thirds of the pixels are set. i is size_t, so the product is computed
    // in that width.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = (i * 2654435761u >> 13) % 3 ? 255 : 0;
    std::vector<unsigned char> mask;
    const std::string name = "analyzeMask r " + std::to_string(r) + (plain ? " plain" : "");
    state.SetLabel(name);
    run(state, name, [&] {
        // analyzeMask works in place, so each call starts from a fresh copy. The copy is timed for
        // both forms alike.
        mask = source;
        if (plain)
            naive::analyzeMask(mask.data(), kW, kH, r, 50);
        else
            analyzeMask(mask.data(), kW, kH, r, 50);
    });
}

void BM_Recompute(benchmark::State &state)
{
    const MaskCase &c = kCases[state.range(0)];
    const Frames &f = frames();
    auto bg = std::make_shared<Background>();
    bg->width = kW;
    bg->height = kH;
    // The chosen HSL array is copied once here and shared, not converted per call.
    bg->hsl = std::make_shared<const std::vector<float>>(c.matching ? f.currentHsl : f.unrelatedHsl);
    // A one-pixel-wide column at x = 960 of the chosen background.
    bg->column = (c.matching ? f.current : f.unrelated).copy(kW / 2, 0, 1, kH);
    SeparationSnapshot snapshot;
    snapshot.params.horizontal = c.rx;
    snapshot.params.vertical = c.ry;
    snapshot.params.radius = c.radius;
    snapshot.background = bg;
    std::vector<unsigned char> mask;
    QImage result;
    const std::string name = std::string("recompute ") + c.name;
    state.SetLabel(name);
    run(state, name, [&] { separate(f.current, f.currentHsl, snapshot, mask, result); });
}

} // namespace

BENCHMARK(BM_RotateAny)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_QtSmoothRotate)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PictureHsl)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MakeMask)->Unit(benchmark::kMillisecond)->Iterations(3)
    ->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({2, 1});
BENCHMARK(BM_AnalyzeMask)->Unit(benchmark::kMillisecond)->Iterations(5)
    ->Args({1, 0})->Args({1, 1})->Args({6, 0})->Args({6, 1});
BENCHMARK(BM_Recompute)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1)->Arg(2);

int main(int argc, char **argv)
{
    // A false return from the benchmark run makes the program exit with 1 and print no table.
    if (!runBenchmarks(argc, argv))
        return 1;

    const auto &b = best();
    const auto ratio = [&](const std::string &slow, const std::string &fast) {
        const auto s = b.find(slow), f = b.find(fast);
        // A pair is skipped when either side was filtered out or not run.
        if (s == b.end() || f == b.end())
            return;
        std::printf("  %-44s %8.2f x\n", (slow + " / fast").c_str(), s->second / f->second);
    };
    std::printf("\n%d x %d frame, %u hardware threads, %d in the thread pool\n", kW, kH,
                std::thread::hardware_concurrency(), QThreadPool::globalInstance()->maxThreadCount());
    std::printf("Time ratios (above 1: ours is faster):\n");
    ratio("QImage::transformed", "bitmapRotateAny");
    for (const MaskCase &c : kCases)
        ratio(std::string("makeMask_HSL ") + c.name + " plain", std::string("makeMask_HSL ") + c.name);
    ratio("analyzeMask r 1 plain", "analyzeMask r 1");
    ratio("analyzeMask r 6 plain", "analyzeMask r 6");
    std::printf("Whole recompute (mask, noise removal, result):\n");
    // Compares the best time in milliseconds with the limit. A name that did not run prints
    // nothing.
    const auto aim = [&](const char *name, double limitMs) {
        const auto it = b.find(name);
        if (it != b.end())
            std::printf("  %-44s %8.1f ms  aim %.0f ms %s\n", name, it->second * 1e3, limitMs,
                        it->second * 1e3 <= limitMs ? "met" : "MISSED");
    };
    aim("recompute defaults unrelated", 50);
    aim("recompute largest unrelated", 500);
    aim("recompute largest matching", 500);
    return 0;
}
