// Bitmap operations on a 24-megapixel picture, each beside a memcpy of the same number of
// bytes in the same run. "vs_memcpy" is the operation's rate as a fraction of memcpy's
// (1.0 = as fast as copying the bytes it writes); a table of them is printed at the end.

#include "bench_support.h"
#include "bitmap.h"
#include "memcpy_reference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kW = 6000, kH = 4000; // 24 megapixels

const QImage &picture()
{
    static const QImage img = [] {
        QImage p(kW, kH, QImage::Format_BGR888);
        std::mt19937 rng(1);
        for (int y = 0; y < kH; ++y) {
            uchar *row = p.scanLine(y);
            for (int i = 0; i < kW * 3; i += 4) {
                const quint32 v = rng();
                std::memcpy(row + i, &v, std::min(4, kW * 3 - i));
            }
        }
        return p;
    }();
    return img;
}

struct Result {
    std::string name;
    double ratio;
    double aim;
};
std::vector<Result> &results()
{
    static std::vector<Result> r;
    return r;
}

// Times op (after one warm-up call that also sizes its destination) against a memcpy of bytes.
void measure(benchmark::State &state, const char *name, size_t bytes, double aim, const std::function<void()> &op)
{
    op();
    const double copy = memcpySeconds(bytes);
    double best = 1e9;
    for (auto _ : state) {
        best = std::min(best, seconds(op));
        benchmark::ClobberMemory();
    }
    const double ratio = copy / best;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["vs_memcpy"] = ratio;
    state.counters["memcpy_ms"] = copy * 1e3;
    auto &list = results();
    auto it = std::find_if(list.begin(), list.end(), [&](const Result &r) { return r.name == name; });
    if (it == list.end())
        list.push_back({name, ratio, aim});
    else
        it->ratio = ratio;
}

constexpr size_t kPictureBytes = size_t(kW) * kH * 3;
constexpr double kRowAim = 0.5, kTurnAim = 0.2;

void BM_Rotate(benchmark::State &state)
{
    const int angle = int(state.range(0));
    QImage dst;
    const std::string name = "bitmapRotate " + std::to_string(angle);
    measure(state, name.c_str(), kPictureBytes, angle % 180 ? kTurnAim : kRowAim,
            [&] { bitmapRotate(picture(), dst, angle); });
}
BENCHMARK(BM_Rotate)->Arg(0)->Arg(90)->Arg(180)->Arg(270)->Unit(benchmark::kMillisecond);

void BM_MirrorHor(benchmark::State &state)
{
    QImage dst;
    measure(state, "bitmapMirrorHor", kPictureBytes, kRowAim, [&] { bitmapMirrorHor(picture(), dst); });
}
BENCHMARK(BM_MirrorHor)->Unit(benchmark::kMillisecond);

void BM_MirrorVert(benchmark::State &state)
{
    QImage dst;
    measure(state, "bitmapMirrorVert", kPictureBytes, kRowAim, [&] { bitmapMirrorVert(picture(), dst); });
}
BENCHMARK(BM_MirrorVert)->Unit(benchmark::kMillisecond);

// Cut and crop take the middle 5000 x 3000 pixels.
void BM_Cut(benchmark::State &state)
{
    QImage dst;
    measure(state, "bitmapCut", size_t(5000) * 3000 * 3, kRowAim, [&] { bitmapCut(picture(), 500, 500, 5000, 3000, dst); });
}
BENCHMARK(BM_Cut)->Unit(benchmark::kMillisecond);

void BM_Crop(benchmark::State &state)
{
    QImage dst;
    measure(state, "bitmapCrop", size_t(5000) * 3000 * 3, kRowAim, [&] { bitmapCrop(picture(), dst, 500, 500, 5000, 3000); });
}
BENCHMARK(BM_Crop)->Unit(benchmark::kMillisecond);

// The whole picture stretched onto a destination of the same area and the other shape.
void BM_CopyRectScaled(benchmark::State &state)
{
    QImage dst(kH, kW, QImage::Format_BGR888);
    measure(state, "bitmapCopyRect scaled", kPictureBytes, 0, [&] { bitmapCopyRect(picture(), dst); });
}
BENCHMARK(BM_CopyRectScaled)->Unit(benchmark::kMillisecond);

const std::vector<uchar> &matrix()
{
    static const std::vector<uchar> m = [] {
        std::vector<uchar> v(kPictureBytes);
        makeMatrixFromBitmap(picture(), v.data());
        return v;
    }();
    return m;
}

// One mean over the whole picture with fractional bounds.
void BM_RectColorWhole(benchmark::State &state)
{
    const std::vector<uchar> &m = matrix();
    measure(state, "getRectColor whole", kPictureBytes, 0, [&] {
        benchmark::DoNotOptimize(getRectColor(m.data(), kW, kH, 0.5, 0.5, kW - 0.5, kH - 0.5));
    });
}
BENCHMARK(BM_RectColorWhole)->Unit(benchmark::kMillisecond);

// The picture shrunk into cells of 7.5 x 7.5 pixels, as a table view does.
void BM_RectColorCells(benchmark::State &state)
{
    const std::vector<uchar> &m = matrix();
    constexpr double kCell = 7.5;
    static std::vector<uchar> out(size_t(kW / kCell + 1) * size_t(kH / kCell + 1) * 3);
    measure(state, "getRectColor 7.5px cells", kPictureBytes, 0, [&] {
        uchar *o = out.data();
        for (double y = 0; y + kCell <= kH; y += kCell)
            for (double x = 0; x + kCell <= kW; x += kCell, o += 3)
                getRectColor(m.data(), kW, kH, x, y, x + kCell, y + kCell, o);
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_RectColorCells)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!runBenchmarks(argc, argv))
        return 1;

    std::printf("\nRate as a fraction of memcpy of the same bytes (%d x %d, 24 bits):\n", kW, kH);
    for (const Result &r : results()) {
        if (r.aim > 0)
            std::printf("  %-26s %5.2f   aim %.2f %s\n", r.name.c_str(), r.ratio, r.aim, r.ratio >= r.aim ? "met" : "MISSED");
        else
            std::printf("  %-26s %5.2f\n", r.name.c_str(), r.ratio);
    }
    return 0;
}
