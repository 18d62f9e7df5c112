// Brimora's export of 100 frames from 100 large JPEGs (3000 x 2000): each read, turned by 90
// degrees, cut, stretched to 800 x 1200 and written as JPEG at quality 90 by the export
// worker; beside ImageMagick doing the same job on the same files (convert -rotate 90 -crop
// -resize! -quality 90), one process per file, all cores busy through xargs -P. Prints both
// times, their ratio (ours over ImageMagick's, lower is better) and the core count.

#include "bench_support.h"
#include "export_job.h"
#include "picture_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

using namespace brimora;

namespace {

constexpr int kFiles = 100, kW = 3000, kH = 2000;
// The crop of 1600 x 2400 goes to 800 x 1200, exactly half in each direction, so both tools shrink
// by the same whole factor.
constexpr int kOutW = 800, kOutH = 1200;
const QRect kCrop(200, 300, 1600, 2400); // in the turned 2000 x 3000 picture

// Photo-like frames, each a little different, written once.
const QStringList &sources()
{
    // Built once on first call; each of the 100 frames is written as a quality-90 JPEG into the
    // work folder, reusing one QImage buffer.
    static const QStringList files = [] {
        QStringList out;
        QImage p(kW, kH, QImage::Format_BGR888);
        std::mt19937 rng(5);
        for (int i = 0; i < kFiles; ++i) {
            for (int y = 0; y < kH; ++y) {
                uchar *row = p.scanLine(y);
                for (int x = 0; x < kW; ++x, row += 3) {
                    const unsigned noise = rng() & 7;
                    // Shifting x by i * 30 moves the gradient and checker sideways per file, so
                    // frame 1 differs from frame 0 by 30 pixels.
                    row[0] = uchar(((x + i * 30) * 255 / kW + noise) & 255);
                    row[1] = uchar((y * 255 / kH + noise) & 255);
                    // A checker of 250-pixel squares at 0 or 160, plus noise of 0 to 7, stays
                    // under 256 without wrapping.
                    row[2] = uchar(((((x + i * 30) / 250) ^ (y / 250)) & 1) * 160 + noise);
                }
            }
            // The index is padded to three digits, so 7 gives src007.jpg.
            out << workFolder().filePath(QStringLiteral("src%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            save_bitmap(p, out.back(), false, 90);
        }
        return out;
    }();
    return files;
}

double g_ours = 0, g_magick = 0;

void BM_BrimoraExport(benchmark::State &state)
{
    ExportPlan plan;
    for (const QString &s : sources())
        plan.jobs.push_back({s, FrameTexts{"0", "0", "0", "0", "0", "0", "0"}});
    plan.rotation = 90;
    plan.crop = kCrop;
    plan.width = kOutW;
    plan.height = kOutH;
    plan.type = ExportJpeg;
    plan.quality = 90;
    plan.folder = workFolder().filePath("ours");
    QDir().mkpath(plan.folder);
    double best = 1e9;
    for (auto _ : state) {
        // A new context and worker every iteration, so no state carries over between timed runs.
        QObject context;
        ExportPicture worker(&context);
        bool ended = false;
        // Any outcome, failure included, sets ended, so the wait below always stops and a failed
        // export is still timed.
        worker.onEnd = [&](ExportPicture::Outcome, const QString &) { ended = true; };
        QElapsedTimer clock;
        clock.start();
        worker.start(plan, std::make_unique<OutputSet>());
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        best = std::min(best, clock.nsecsElapsed() * 1e-9);
    }
    state.counters["best_s"] = best;
    g_ours = best;
}
// Only two runs per export, and the better one is kept, since each run converts all 100 files.
BENCHMARK(BM_BrimoraExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ImageMagick(benchmark::State &state)
{
    const QString convert = QStandardPaths::findExecutable("convert");
    // With convert absent, g_magick stays 0 and main prints only Brimora's time.
    if (convert.isEmpty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    const QString out = workFolder().filePath("magick");
    QDir().mkpath(out);
    QByteArray names;
    for (const QString &s : sources())
        names += QFileInfo(s).fileName().toUtf8() + '\n';
    // Gives 1600x2400+200+300 for the crop.
    const QString geometry = QStringLiteral("%1x%2+%3+%4").arg(kCrop.width()).arg(kCrop.height()).arg(kCrop.x()).arg(kCrop.y());
    double best = 1e9;
    for (auto _ : state) {
        QProcess xargs;
        xargs.setWorkingDirectory(workFolder().path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MAGICK_THREAD_LIMIT", "1"); // one process per core already
        xargs.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        // -I{} starts one convert per name read from stdin; -filter point with the ! size forces
        // exactly 800 x 1200 by nearest neighbour; +repage drops the offset the crop leaves.
        xargs.start("xargs", {"-P", QString::number(QThread::idealThreadCount()), "-I{}", convert, "{}", "-rotate", "90",
                              "-crop", geometry, "+repage", "-filter", "point", "-resize",
                              QStringLiteral("%1x%2!").arg(kOutW).arg(kOutH), "-quality", "90", out + "/{}"});
        xargs.write(names);
        // Closing stdin lets xargs see the end of the list and exit after its last convert.
        xargs.closeWriteChannel();
        xargs.waitForFinished(-1);
        best = std::min(best, clock.nsecsElapsed() * 1e-9);
    }
    state.counters["best_s"] = best;
    g_magick = best;
}
BENCHMARK(BM_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    // Needed before the export worker's event wait and QProcess are used.
    QCoreApplication app(argc, argv);
    sources(); // made before any timing
    if (!runBenchmarks(argc, argv))
        return 1;

    std::printf("\nExport of %d frames from %d x %d JPEGs to %d x %d, %d cores:\n", kFiles, kW, kH, kOutW, kOutH,
                QThread::idealThreadCount());
    std::printf("  Brimora export worker     %7.2f s\n", g_ours);
    if (g_magick > 0) {
        std::printf("  ImageMagick, xargs -P%-3d  %7.2f s\n", QThread::idealThreadCount(), g_magick);
        // For example 6 s over 12 s prints 0.50.
        std::printf("  ours / ImageMagick: %.2f (lower is better)\n", g_ours / g_magick);
    }
    return 0;
}
