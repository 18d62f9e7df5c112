// Sovrant's composition and batch.
//  - Outer frames without frames or shadow (a row copy) on a 24-megapixel photo, beside a
//    memcpy of the canvas's bytes.
//  - A batch of 50 real JPEG photos (the wallpapers of Debian's photo packages, copied under
//    distinct names) fitted into 2000 x 2000 with 1-pixel frames and saved as JPEG, in
//    megapixels of source a second: on one worker and on every core, beside the toolkit alone
//    decoding and encoding the same files on one thread, and beside ImageMagick doing the same
//    job (`convert -resize 2000x2000 -bordercolor black -border 3`, one process per core).

#include "batch.h"
#include "bench_support.h"
#include "composition.h"
#include "memcpy_reference.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "picture_size.h"
#include "row_bands.h"
#include "wallpaper_photos.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace sovrant;

namespace {

const QImage &photo()
{
    static const QImage p = fixtures::photo_like(6000, 4000);
    return p;
}

void BM_OuterFramesRowCopy(benchmark::State &state)
{
    FrameSettings s;
    s.thickness[0] = s.thickness[1] = s.thickness[2] = 0;
    s.shadowThickness = 0;
    const int threads = int(state.range(0));
    qint64 bytes = 0;
    double total = 0;
    for (auto _ : state) {
        total += seconds([&] {
            const QImage c = composeFrame(photo(), s, threads);
            bytes = c.sizeInBytes();
            benchmark::DoNotOptimize(c.constBits());
        });
    }
    // 1.00 would be as fast as one memcpy of the canvas.
    state.counters["vs_memcpy"] = memcpySeconds(size_t(bytes)) / (total / double(state.iterations()));
    state.counters["MP_per_s"] = 24.0 * double(state.iterations()) / total;
}

void batches()
{
    QTemporaryDir tmp;
    const QString photos = tmp.filePath("photos");
    QDir().mkpath(photos);
    QStringList files;
    if (!fillPhotoFolder(photos, files, 50)) {
        std::printf("\nBatch: the wallpaper packages are not installed; skipped.\n");
        return;
    }
    double megapixels = 0;
    for (const QString &f : files) {
        QSize size;
        read_picture_size(size, f);
        megapixels += size.width() * double(size.height()) / 1e6;
    }
    FrameSettings frame;
    frame.type = FitRectangle;
    frame.targetWidth = frame.targetHeight = 2000;
    frame.shadowThickness = 0;
    SaveSettings save;
    save.operation = IntoFolder;
    save.folder = tmp.filePath("out");
    save.fileType = 2;

    const auto batch = [&](int workers) {
        return seconds([&] {
            BatchRun run(files, frame, save, workers);
            run.wait();
        });
    };
    const double one = bestOf(2, [&] { return batch(1); });
    const double all = bestOf(2, [&] { return batch(0); });
    const double toolkit = bestOf(2, [&] {
        return seconds([&] {
            for (const QString &f : files) {
                QImage image;
                read_bitmap(image, f);
                save_bitmap(image, tmp.filePath("plain.jpg"), false, 90);
            }
        });
    });
    double magick = 0;
    if (!QStandardPaths::findExecutable("convert").isEmpty()) {
        const QString out = tmp.filePath("magick");
        QDir().mkpath(out);
        magick = bestOf(2, [&] {
            return seconds([&] {
                QProcess xargs;
                xargs.setWorkingDirectory(photos);
                xargs.start("xargs", {"-P", QString::number(coreCount()), "-I{}", "convert", "{}", "-resize",
                                      "2000x2000", "-bordercolor", "black", "-border", "3", "-quality", "90",
                                      out + "/{}"});
                xargs.waitForStarted();
                QStringList names;
                for (const QString &f : files)
                    names << QFileInfo(f).fileName();
                xargs.write((names.join('\n') + '\n').toUtf8());
                xargs.closeWriteChannel();
                xargs.waitForFinished(-1);
            });
        });
    }
    std::printf("\nBatch of %d real JPEG photos (%.0f megapixels), fitted into 2000 x 2000, JPEG out; %d cores\n",
                int(files.size()), megapixels, coreCount());
    std::printf("  batch, one worker                      %7.1f MP/s\n", megapixels / one);
    std::printf("  batch, every core                      %7.1f MP/s  (x%.2f of one worker)\n", megapixels / all,
                one / all);
    std::printf("  toolkit decode + encode, one thread    %7.1f MP/s\n", megapixels / toolkit);
    if (magick > 0)
        std::printf("  convert -resize -border, %d processes  %7.1f MP/s\n", coreCount(), megapixels / magick);
    else
        std::printf("  convert not installed (imagemagick)\n");
    std::printf("  one worker / toolkit alone: %.2f of its rate (aim 0.75 or more)\n", toolkit / one);
    if (magick > 0)
        std::printf("  every core / ImageMagick: %.2f of its rate\n", magick / all);
}

} // namespace

BENCHMARK(BM_OuterFramesRowCopy)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The batch runs unless a filter names only the composition.
    const bool withBatch = filterKeeps(argc, argv, "Batch");
    if (!runBenchmarks(argc, argv))
        return 1;
    if (withBatch)
        batches();
    return 0;
}
