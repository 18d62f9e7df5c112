// Edits of the panorama model on a buffer of about 1 GB (16 layers of 28000 x 768 pixels),
// each timed beside a memcpy of the same number of bytes in the same run. "x_memcpy" is the
// operation's time as a multiple of memcpy's (1.0 = as fast as copying the whole buffer once);
// a table of them is printed at the end.

#include "bench_support.h"
#include "main_model.h"
#include "memcpy_reference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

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

// memcpy of the model's bytes, measured once.
double copySeconds()
{
    static const double t = memcpySeconds(size_t(model().Buffer.size()));
    return t;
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
    const double copy = copySeconds();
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
    if (!runBenchmarks(argc, argv))
        return 1;
    std::printf("\nmemcpy of %.2f GB: %.1f ms\n", double(model().Buffer.size()) / 1e9,
                copySeconds() * 1e3);
    std::printf("%-12s %s\n", "operation", "time / memcpy (best run)");
    for (const auto &[name, r] : ratios())
        std::printf("%-12s %.2f\n", name.c_str(), r);
    return 0;
}
