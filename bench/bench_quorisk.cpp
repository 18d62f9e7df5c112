// Quorisk's re-centring of a 30000 x 5000 panorama:
//  - one shift rendered into the picture allocated at open, beside a memcpy of the same bytes
//    into memory already touched (`x_memcpy`: our time / memcpy's, aim under 1.3);
//  - a click at fit zoom until the repaint is ready: the shift, the render and the sampling
//    of the shown 1084 x 180 picture (`click_ms`);
//  - open, shift and save of the panorama as JPEG (quality 90) beside djpeg + cjpeg doing the
//    same decode and encode (`vs_djpeg_cjpeg`: our time / the tools', aim 1.10 or below).
//   build/bench/bench_quorisk
#include "centre_shift.h"
#include "memcpy_reference.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "picture_view.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quorisk;

namespace {

constexpr int PanoWidth = 30000;
constexpr int PanoHeight = 5000;
constexpr int Quality = 90;

const QImage &panorama()
{
    static const QImage pano = fixtures::photo_like(PanoWidth, PanoHeight);
    return pano;
}

void BM_RenderShift(benchmark::State &state)
{
    QImage target(panorama().size(), panorama().format());
    target.fill(0);
    int step = 0;
    for (auto _ : state) {
        renderShift(panorama(), {(step += 7919) % PanoWidth, step % PanoHeight}, target);
        benchmark::DoNotOptimize(target.constBits());
    }
    const double copy = memcpySeconds(size_t(panorama().sizeInBytes()));
    // copy x iterations / time is memcpy's share of our time; inverted, our time over memcpy's.
    state.counters["x_memcpy"] =
        benchmark::Counter(copy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["memcpy_ms"] = copy * 1e3;
}

void BM_ClickToRepaint(benchmark::State &state)
{
    QImage target(panorama().size(), panorama().format());
    target.fill(0);
    const QSize shown = shownSize(Zoom::FitBoth, panorama().size(), QSize(1100, 650));
    Shift shift;
    QImage out;
    for (auto _ : state) {
        shift = clickShift(shift, ShiftMode::Horizontal, panorama().size(), shown, shown.width() / 3, 10);
        renderShift(panorama(), shift, target);
        const PictureRows rows{target.constBits(), target.width(), target.height(), target.bytesPerLine()};
        samplePicture(rows, shown, QRect(QPoint(0, 0), shown), out);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["click_ms"] = benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

bool runTool(const QString &program, const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    QProcess p;
    p.start(path, arguments);
    return !path.isEmpty() && p.waitForFinished(-1) && p.exitCode() == 0;
}

void BM_OpenShiftSave(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("pano.jpg");
    const QString out = dir.filePath("out.jpg");
    save_jpeg_file(panorama(), in, Quality);
    CentreShift pano;
    double ours = 1e9;
    for (auto _ : state) {
        ours = std::min(ours, seconds([&] {
            pano.open(in);
            pano.click(ShiftMode::Horizontal, {1000, 166}, 333, 0);
            pano.save(out, Quality);
        }));
    }
    const QString ppm = dir.filePath("pano.ppm");
    double tools = 1e9;
    for (int i = 0; i < 3; ++i) {
        bool ok = true;
        tools = std::min(tools, seconds([&] {
            ok = runTool("djpeg", {"-ppm", "-outfile", ppm, in})
                 && runTool("cjpeg", {"-quality", QString::number(Quality), "-outfile", dir.filePath("tools.jpg"), ppm});
        }));
        if (!ok) {
            state.SkipWithError("djpeg or cjpeg is not installed");
            return;
        }
    }
    state.counters["ours_s"] = ours;
    state.counters["tools_s"] = tools;
    state.counters["vs_djpeg_cjpeg"] = ours / tools;
}

} // namespace

BENCHMARK(BM_RenderShift)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClickToRepaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenShiftSave)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK_MAIN();
