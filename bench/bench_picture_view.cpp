// Painting of Talvex_3D's main picture: one full exposed area (1280 x 1000 display pixels)
// sampled from a 200000 x 1080 layer at several zooms, as one scroll step repaints it. Beside
// it a memcpy of the same output bytes in the same run; "frames_per_s" is the repaint rate
// a scroll can reach on this part alone.
//   build/bench/bench_picture_view
#include "memcpy_reference.h"
#include "picture_view.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int LayerWidth = 200000;
constexpr int LayerHeight = 1080;
const QSize Exposed(1280, 1000);

const std::vector<unsigned char> &layer()
{
    static std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> p(size_t(LayerWidth) * LayerHeight * 3);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<unsigned char>(i * 7 / 3);
        return p;
    }();
    return pixels;
}

// zoom in percent; the exposed area sits far right in the picture.
void BM_SamplePicture(benchmark::State &state)
{
    const int zoom = int(state.range(0));
    const PictureRows rows{layer().data(), LayerWidth, LayerHeight, qint64(LayerWidth) * 3};
    const QSize display(int(qint64(LayerWidth) * zoom / 100), int(qint64(LayerHeight) * zoom / 100));
    const QRect target(QPoint(display.width() - Exposed.width() - 7, 0),
                       QSize(Exposed.width(), std::min(Exposed.height(), display.height())));
    QImage out;
    for (auto _ : state) {
        samplePicture(rows, display, target, out);
        benchmark::DoNotOptimize(out.constBits());
    }
    const size_t bytes = size_t(target.width()) * target.height() * 4;
    const double copy = memcpySeconds(bytes);
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["memcpy_us"] = copy * 1e6;
}

} // namespace

BENCHMARK(BM_SamplePicture)->Arg(10)->Arg(33)->Arg(50)->Arg(100)->Arg(150)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
