// Edits of the panorama model on a buffer of about 1 GB (16 layers of 28000 x 768 pixels),
// each timed beside a memcpy of the same number of bytes in the same run. "x_memcpy" is the
// operation's time as a multiple of memcpy's (1.0 = as fast as copying the whole buffer once);
// a table of them is printed at the end.

#include "main_model.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using talvex::MAIN;

namespace {

constexpr int kW = 28000, kH = 768, kLayers = 16;

MAIN &model()
{
    static MAIN *m = [] {
        auto *p = new MAIN;
        if (!p->ResizePano(kW, kH, kLayers))
            std::abort();
        unsigned char *b = p->Buffer.data();
        for (qint64 i = 0; i < p->Buffer.size(); ++i)
            b[i] = (unsigned char)(i * 131 >> 7);
        return p;
    }();
    return *m;
}

double seconds(const std::function<void()> &fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of several memcpy runs of the model's bytes between two buffers already touched.
double memcpySeconds()
{
    static const double best = [] {
        const size_t bytes = size_t(model().Buffer.size());
        std::unique_ptr<unsigned char[]> from(new unsigned char[bytes]);
        std::unique_ptr<unsigned char[]> to(new unsigned char[bytes]);
        std::memset(from.get(), 1, bytes);
        std::memset(to.get(), 2, bytes);
        double t = 1e9;
        for (int i = 0; i < 5; ++i) {
            t = std::min(t, seconds([&] { std::memcpy(to.get(), from.get(), bytes); }));
            benchmark::DoNotOptimize(to.get());
            benchmark::ClobberMemory();
        }
        return t;
    }();
    return best;
}

std::map<std::string, double> &ratios()
{
    static std::map<std::string, double> r;
    return r;
}

// Times `op` alone on every iteration; `restore` (untimed) brings the model back to its size.
void run(benchmark::State &state, const char *name, const std::function<void(MAIN &)> &op,
         const std::function<void(MAIN &)> &restore = {})
{
    MAIN &m = model();
    const double copy = memcpySeconds();
    double best = 1e9;
    for (auto _ : state) {
        const double t = seconds([&] { op(m); });
        state.SetIterationTime(t);
        best = std::min(best, t);
        benchmark::DoNotOptimize(m.Buffer.data());
        if (restore)
            restore(m);
    }
    state.counters["x_memcpy"] = best / copy;
    state.counters["GB"] = double(m.Buffer.size()) / 1e9;
    ratios()[name] = best / copy;
}

void BM_CutHoriz(benchmark::State &s)
{
    run(s, "CutHoriz", [](MAIN &m) { m.CutHoriz(100, 109); },
        [](MAIN &m) { m.InsertHoriz(100, 110); });
}
void BM_InsertHoriz(benchmark::State &s)
{
    run(s, "InsertHoriz", [](MAIN &m) { m.InsertHoriz(100, 109); },
        [](MAIN &m) { m.CutHoriz(101, 109); });
}
void BM_CutVert(benchmark::State &s)
{
    run(s, "CutVert", [](MAIN &m) { m.CutVert(10, 19); }, [](MAIN &m) { m.InsertVert(10, 20); });
}
void BM_InsertVert(benchmark::State &s)
{
    run(s, "InsertVert", [](MAIN &m) { m.InsertVert(10, 19); }, [](MAIN &m) { m.CutVert(11, 19); });
}
void BM_MirrorHoriz(benchmark::State &s)
{
    run(s, "MirrorHoriz", [](MAIN &m) { m.MirrorHoriz(); });
}
void BM_MirrorVert(benchmark::State &s)
{
    run(s, "MirrorVert", [](MAIN &m) { m.MirrorVert(); });
}
void BM_Reverse(benchmark::State &s)
{
    run(s, "Reverse", [](MAIN &m) { m.Reverse(1, kW - 2); });
}
void BM_Backup(benchmark::State &s)
{
    model().Backup(); // the first backup also maps its pages
    run(s, "Backup", [](MAIN &m) { m.Backup(); });
}

} // namespace

BENCHMARK(BM_CutHoriz)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertHoriz)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutVert)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertVert)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorHoriz)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorVert)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reverse)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backup)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nmemcpy of %.2f GB: %.1f ms\n", double(model().Buffer.size()) / 1e9,
                memcpySeconds() * 1e3);
    std::printf("%-12s %s\n", "operation", "time / memcpy (best run)");
    for (const auto &[name, r] : ratios())
        std::printf("%-12s %.2f\n", name.c_str(), r);
    return 0;
}
