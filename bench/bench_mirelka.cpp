// Mirelka's brush dabs at their largest windows, beside the 16 ms between two mouse events:
// each tool at radius 100 (201 x 201 cells; blur with its radius 100 reads 401 x 401, smoothing
// with radius 10 reads 221 x 221) on a 1600 x 1200 photo, with 100 tones of which none matches
// and Alt held, so every cell runs the full hue test and qualifies. Then the fast forms inside
// the tools beside the plain definitions they replace, printed as ratios.

#include "bench_support.h"
#include "brush_tools.h"
#include "memcpy_reference.h"
#include "picture_fixtures.h"
#include "window_cells.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace mirelka;

namespace {

constexpr int kW = 1600, kH = 1200, kRadius = 100;
constexpr double kMouseIntervalMs = 16.0, kAimMs = 4.0;

struct Stage {
    RCOLORS colors;
    BUFPERO pero;
    BUFPIX pix;
    QImage source = fixtures::photo_like(kW, kH);
    QImage result = source.copy();
    QImage snapshot = source.copy();
    ToolSettings settings;

    Stage()
    {
        // Magenta tones, far from every colour of the photo at range 20.
        for (int i = 0; i < HueSet::MaxTones; ++i)
            colors.addTone(0, 250 + i % 6, i % 10, 250 + (i / 10) % 6);
        colors.sets[0].palette.set(9, 255, 0, 0);
        settings.radius = kRadius;
        settings.rangeWidth = 20;
        settings.opacity = 200;
        settings.smoothRadius = 10;
        settings.smoothThreshold = 1;
        settings.blurRadius = 100;
        settings.brightMode = 2;
        settings.brightAmount = 40;
        pero.init(kRadius);
        pix.init(kW, kH);
    }
};

Stage &stage()
{
    static Stage s;
    return s;
}

std::map<std::string, double> &dabMs()
{
    static std::map<std::string, double> m;
    return m;
}

struct Pair {
    double fastMs = 0, directMs = 0;
};
std::map<std::string, Pair> &pairs()
{
    static std::map<std::string, Pair> m;
    return m;
}

using Tool = void (*)(BrushContext &, int, int, bool, bool, bool);

void runDab(benchmark::State &state, const char *name, Tool tool)
{
    Stage &s = stage();
    const ToolFlags alt = toolFlags(false, false, true);
    double best = 1e9;
    for (auto _ : state) {
        s.result = s.source.copy(); // every dab starts from the same picture
        BrushContext c{s.colors, s.pero, s.pix, s.source, s.result, s.snapshot, s.settings};
        const double t = seconds([&] { tool(c, kW / 2, kH / 2, alt.fromSource, alt.allPixels, alt.matching); });
        state.SetIterationTime(t);
        best = std::min(best, t);
        benchmark::DoNotOptimize(s.result.constBits());
    }
    dabMs()[name] = best * 1e3;
    state.counters["ms"] = best * 1e3;
}

void BM_DabDraw(benchmark::State &s) { runDab(s, "SmartDraw", SmartDraw); }
void BM_DabErase(benchmark::State &s) { runDab(s, "SmartErase", SmartErase); }
void BM_DabSmoothing(benchmark::State &s) { runDab(s, "SmartSmoothing", SmartSmoothing); }
void BM_DabDiffuse(benchmark::State &s) { runDab(s, "SmartDiffuse", SmartDiffuse); }
void BM_DabBright(benchmark::State &s) { runDab(s, "SmartBright", SmartBright); }

// Best time of fn over the benchmark's iterations, in ms, into pairs()[name].
void runForm(benchmark::State &state, const std::string &name, bool direct, const std::function<void()> &fn)
{
    double best = 1e9;
    for (auto _ : state) {
        const double t = seconds(fn);
        state.SetIterationTime(t);
        best = std::min(best, t);
    }
    (direct ? pairs()[name].directMs : pairs()[name].fastMs) = best * 1e3;
}

std::vector<unsigned char> &window(int half)
{
    static std::map<int, std::vector<unsigned char>> w;
    auto &cells = w[half];
    if (cells.empty())
        readWindow(stage().source, kW / 2, kH / 2, half, cells);
    return cells;
}

// The hue test of every cell of a 201 x 201 window against 100 tones that all miss.
void BM_HueTest(benchmark::State &state)
{
    const bool direct = state.range(0);
    const std::vector<unsigned char> &cells = window(kRadius);
    const RCOLORS &colors = stage().colors;
    std::vector<unsigned char> out(cells.size() / 3);
    runForm(state, "hue test, 201 x 201 cells, 100 tones", direct, [&] {
        if (direct) {
            for (std::size_t i = 0; i < out.size(); ++i)
                out[i] = colors.checkColor(0, 20, false, cells[i * 3 + 2], cells[i * 3 + 1], cells[i * 3]);
        } else {
            ToneTables t;
            t.build(colors.sets[0], 20);
            for (std::size_t i = 0; i < out.size(); ++i)
                out[i] = t.qualifies(cells[i * 3 + 2], cells[i * 3 + 1], cells[i * 3], false);
        }
        benchmark::DoNotOptimize(out.data());
    });
}

// The blur's square means: 401 x 401 window, squares of 201 x 201, every other cell flagged.
void BM_BlurSums(benchmark::State &state)
{
    const bool direct = state.range(0);
    const int b = 100, side = 2 * (kRadius + b) + 1, n = 2 * kRadius + 1;
    const std::vector<unsigned char> &cells = window(kRadius + b);
    std::vector<unsigned char> flags(std::size_t(side) * side);
    for (std::size_t i = 0; i < flags.size(); ++i)
        flags[i] = i % 2;
    std::vector<unsigned char> out(std::size_t(n) * n * 3), filled(std::size_t(n) * n);
    runForm(state, "blur means, 401 x 401 cells, b 100", direct, [&] {
        (direct ? flaggedBoxMeansDirect : flaggedBoxMeans)(cells.data(), flags.data(), side, b, out.data(),
                                                            filled.data());
        benchmark::DoNotOptimize(out.data());
    });
}

// Smoothing's value of every brush cell: 221 x 221 window, squares of 21 x 21.
void BM_SmoothingSums(benchmark::State &state)
{
    const bool direct = state.range(0);
    const int q = 10, side = 2 * (kRadius + q) + 1, n = 2 * kRadius + 1;
    const std::vector<unsigned char> &cells = window(kRadius + q);
    std::vector<unsigned char> out(std::size_t(n) * n * 3);
    runForm(state, "smoothing values, 221 x 221 cells, q 10", direct, [&] {
        SummedArea sums;
        if (!direct)
            sums.build(cells.data(), side, side);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                unsigned char *o = &out[(std::size_t(j) * n + i) * 3];
                if (direct)
                    diffusedValue(cells.data(), side, side, q + i, q + j, q, o[2], o[1], o[0]);
                else
                    sums.diffused(cells.data(), q + i, q + j, q, o);
            }
        benchmark::DoNotOptimize(out.data());
    });
}

// Edge smoothing at the end of a stroke of one dab of radius 100 on a 6000 x 4000 picture,
// beside the two whole-picture copies (into a work buffer and back) it no longer makes.
void BM_StrokeEdges(benchmark::State &state)
{
    const bool direct = state.range(0);
    static QImage big = fixtures::photo_like(6000, 4000);
    static BUFPIX pix = [] {
        BUFPIX p;
        p.init(6000, 4000);
        for (int y = -100; y <= 100; ++y)
            for (int x = -100; x <= 100; ++x)
                if (x * x + y * y < 100 * 100)
                    p.change(3000 + x, 2000 + y);
        return p;
    }();
    const std::size_t bytes = std::size_t(big.sizeInBytes());
    static std::vector<unsigned char> work(bytes);
    runForm(state, "stroke edges, 6000 x 4000 picture, one dab", direct, [&] {
        if (direct) {
            std::memcpy(work.data(), big.constBits(), bytes);
            std::memcpy(big.bits(), work.data(), bytes);
        } else {
            pix.improve(big, 5, 10);
        }
        benchmark::DoNotOptimize(big.constBits());
    });
}

} // namespace

BENCHMARK(BM_DabDraw)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DabErase)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DabSmoothing)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DabDiffuse)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DabBright)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HueTest)->Arg(0)->Arg(1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurSums)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothingSums)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeEdges)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!runBenchmarks(argc, argv))
        return 1;
    std::printf("\nOne dab at radius 100 (best run), beside the %.0f ms between mouse events; aim below %.0f ms\n",
                kMouseIntervalMs, kAimMs);
    std::printf("%-16s %9s %12s  %s\n", "tool", "ms", "of 16 ms", "aim");
    for (const auto &[name, ms] : dabMs())
        std::printf("%-16s %9.2f %11.0f%%  %s\n", name.c_str(), ms, 100.0 * ms / kMouseIntervalMs,
                    ms < kAimMs ? "met" : "missed");
    std::printf("\nFast forms beside the plain definitions (best runs)\n");
    std::printf("%-44s %10s %12s %8s\n", "kernel", "fast ms", "direct ms", "ratio");
    for (const auto &[name, p] : pairs())
        if (p.fastMs > 0 && p.directMs > 0)
            std::printf("%-44s %10.3f %12.3f %7.1fx\n", name.c_str(), p.fastMs, p.directMs, p.directMs / p.fastMs);
    return 0;
}
