// Talvex_3D's area-mean resampling on a 3-layer 40000 x 1080 panorama: building the table view
// with the initial parameters (rows 100 high, 1000 wide) and resizing to half width and height,
// on one thread and on every core, beside libswscale's area scaler (SWS_AREA, one thread) doing
// the same scaling of the same pixels in the same run. The ratios and the core count are
// printed at the end.
//   build/bench/bench_table_resize
#include "area_sampling.h"
#include "bench_support.h"
#include "table_view.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 40000;
constexpr int kHeight = 1080;
constexpr int kLayers = 3;
constexpr int kIterations = 3;
const talvex::TableParams kTable{}; // 1000 wide, rows 100 high, borders 8, frames on

// Picture-like pixels: smooth gradients with some detail, different per layer.
const std::vector<unsigned char> &panorama()
{
    static std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> p(size_t(kWidth) * kHeight * kLayers * 3);
        size_t i = 0;
        for (int l = 0; l < kLayers; ++l)
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    p[i++] = (unsigned char)(x / 7 + l * 40);
                    p[i++] = (unsigned char)(y / 3 + (x % 13) * 5);
                    p[i++] = (unsigned char)((x ^ y) + l);
                }
        return p;
    }();
    return pixels;
}

talvex::PanoPixels source()
{
    return {panorama().data(), kWidth, kHeight, kLayers};
}

talvex::TableGeometry tableGeometry()
{
    talvex::TableGeometry g;
    talvex::tableGeometry(kWidth, kHeight, kTable, g);
    return g;
}

void table(benchmark::State &state, int threads)
{
    const talvex::TableGeometry g = tableGeometry();
    std::vector<unsigned char> out(size_t(kTable.width) * g.height * kLayers * 3);
    for (auto _ : state) {
        talvex::resampleTable(source(), out.data(), kTable, g, threads);
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_TableOneThread(benchmark::State &state) { table(state, 1); }
void BM_TableAllCores(benchmark::State &state) { table(state, 0); }

void resize(benchmark::State &state, int threads)
{
    std::vector<unsigned char> out(size_t(kWidth / 2) * (kHeight / 2) * kLayers * 3);
    for (auto _ : state) {
        talvex::resamplePano(source(), out.data(), kWidth / 2, kHeight / 2, threads);
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_ResizeOneThread(benchmark::State &state) { resize(state, 1); }
void BM_ResizeAllCores(benchmark::State &state) { resize(state, 0); }

// Every layer scaled to w x h by libswscale's area scaler, 24-bit BGR in and out.
void swscaleLayers(benchmark::State &state, int w, int h)
{
    SwsContext *context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_BGR24, SWS_AREA,
                                         nullptr, nullptr, nullptr);
    if (!context) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    std::vector<unsigned char> out(size_t(w) * h * kLayers * 3);
    for (auto _ : state) {
        for (int l = 0; l < kLayers; ++l) {
            const uint8_t *in[1] = {source().layer(l)};
            const int inStride[1] = {kWidth * 3};
            uint8_t *dst[1] = {out.data() + size_t(l) * w * h * 3};
            const int dstStride[1] = {w * 3};
            sws_scale(context, in, inStride, 0, kHeight, dst, dstStride);
        }
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(context);
}
// The table's scaling: each layer to its row length at the row height.
void BM_TableSwscale(benchmark::State &state) { swscaleLayers(state, int(tableGeometry().rowLen), kTable.rowHeight); }
void BM_ResizeSwscale(benchmark::State &state) { swscaleLayers(state, kWidth / 2, kHeight / 2); }

} // namespace

RATIO_BENCHMARK(BM_TableOneThread, kIterations);
RATIO_BENCHMARK(BM_TableAllCores, kIterations);
RATIO_BENCHMARK(BM_TableSwscale, kIterations);
RATIO_BENCHMARK(BM_ResizeOneThread, kIterations);
RATIO_BENCHMARK(BM_ResizeAllCores, kIterations);
RATIO_BENCHMARK(BM_ResizeSwscale, kIterations);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RatioReporter reporter(kIterations);
    if (!runBenchmarks(argc, argv, &reporter))
        return 1;

    const int cores = QThreadPool::globalInstance()->maxThreadCount();
    std::printf("\n%d layers of %d x %d, %d cores:\n", kLayers, kWidth, kHeight, cores);
    const char *jobs[2] = {"Table", "Resize"};
    for (const char *job : jobs) {
        const double one = reporter.get(("BM_" + std::string(job) + "OneThread").c_str());
        const double all = reporter.get(("BM_" + std::string(job) + "AllCores").c_str());
        const double sws = reporter.get(("BM_" + std::string(job) + "Swscale").c_str());
        if (one <= 0 || all <= 0 || sws <= 0)
            continue;
        std::printf("  %-6s one thread %.0f ms, all cores %.0f ms, SWS_AREA %.0f ms\n", job, one * 1e3, all * 1e3,
                    sws * 1e3);
        std::printf("         all cores / one thread speed-up %.2f  (aim 4 or more on 8 cores: %s)\n", one / all,
                    one / all >= 4 ? "met" : "missed");
        std::printf("         all cores / SWS_AREA time       %.2f  (aim 1.00 or below: %s)\n", all / sws,
                    all <= sws ? "met" : "missed");
    }
    return 0;
}
