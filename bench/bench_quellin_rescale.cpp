// Quellin's rescale worker re-rendering a full 10 x 10 grid of large JPEGs (12 megapixels,
// turned by 90 degrees, cropped with a shift, fitted into 300 x 300 cells), beside decoding
// the same files with the toolkit alone on one thread, the worker's count. Aim: the grid
// within 1.20 of the decoding alone. Then the latency from one cell's shift edit to its new
// picture in the model, beside that file's decode time; aim: decode + 20 ms.

#include "bench_support.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "rescale_images.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace quellin;

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr int kIterations = 3;

// The same photo under 100 names, so that every cell loads a file of its own.
const QStringList &files()
{
    static const QStringList list = [] {
        QStringList out;
        const QString first = workFolder().filePath(QStringLiteral("cell0.jpg"));
        save_bitmap(fixtures::photo_like(kWidth, kHeight), first, false, 90);
        out.append(first);
        for (int i = 1; i < kCellCount; ++i) {
            const QString name = workFolder().filePath(QStringLiteral("cell%1.jpg").arg(i));
            QFile::copy(first, name);
            out.append(name);
        }
        return out;
    }();
    return list;
}

void fillGrid(GridModel &model)
{
    GridSettings &s = model.data.settings;
    s.columns = s.rows = kGridSide;
    s.width = s.height = 300;
    s.angle = 90;
    s.insertion = InsertOutside;
    s.cropLeft = 100;
    s.cropTop = 200;
    s.cropWidth = 2600;
    s.cropHeight = 3600;
    for (int i = 0; i < kCellCount; ++i) {
        model.data.cells[i].picName = files()[i];
        model.data.cells[i].shiftHoriz = i % 7;
    }
}

void waitIdle(ReScaleImages &worker)
{
    while (worker.busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_DecodeOnly(benchmark::State &state)
{
    files();
    for (auto _ : state)
        for (const QString &f : files()) {
            QImage img;
            read_bitmap(img, f);
            benchmark::DoNotOptimize(img.constBits());
        }
}

void BM_RescaleGrid(benchmark::State &state)
{
    GridModel model;
    fillGrid(model);
    ReScaleImages worker(model);
    for (auto _ : state) {
        model.markShownForRender();
        worker.resume();
        waitIdle(worker);
    }
    if (model.face(99).isNull())
        state.SkipWithError("the grid was not rendered");
}

void BM_DecodeOneCell(benchmark::State &state)
{
    files();
    for (auto _ : state) {
        QImage img;
        read_bitmap(img, files()[42]);
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_ShiftToNewPicture(benchmark::State &state)
{
    GridModel model;
    fillGrid(model);
    ReScaleImages worker(model);
    for (auto _ : state) {
        model.data.cells[42].shiftHoriz += 10;
        model.markForRender(42);
        worker.resume();
        waitIdle(worker);
    }
}

} // namespace

RATIO_BENCHMARK(BM_DecodeOnly, kIterations);
RATIO_BENCHMARK(BM_RescaleGrid, kIterations);
RATIO_BENCHMARK(BM_DecodeOneCell, kIterations);
RATIO_BENCHMARK(BM_ShiftToNewPicture, kIterations);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RatioReporter reporter(kIterations);
    if (!runBenchmarks(argc, argv, &reporter))
        return 1;

    const double decode = reporter.get("BM_DecodeOnly"), grid = reporter.get("BM_RescaleGrid");
    const double one = reporter.get("BM_DecodeOneCell"), shift = reporter.get("BM_ShiftToNewPicture");
    std::printf("\n%d x %d JPEGs, 10 x 10 cells, one worker thread:\n", kWidth, kHeight);
    if (decode > 0 && grid > 0)
        std::printf("  grid re-render / decoding alone   %.2f  (aim 1.20 or below: %s)\n", grid / decode,
                    grid / decode <= 1.20 ? "met" : "missed");
    if (one > 0 && shift > 0)
        std::printf("  shift edit to new picture         %.1f ms, decode %.1f ms, over by %.1f ms  (aim 20 ms: %s)\n",
                    shift * 1e3, one * 1e3, (shift - one) * 1e3, shift - one <= 0.020 ? "met" : "missed");
    return 0;
}
