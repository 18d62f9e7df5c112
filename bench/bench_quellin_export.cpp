// Quellin's web export of a 10 x 10 grid of 1600 x 1200 JPEGs with 20 distinct sounds (the
// pictures on every core, the 40 ffmpeg conversions side by side with them), beside its two
// parts measured apart: the same ffmpeg commands run by `xargs -P<cores>`, and the picture pass
// alone. Aim: the whole export within 1.15 of the slower part. Needs ffmpeg and xargs.

#include "bench_support.h"
#include "export_images.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "row_bands.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace quellin;

namespace {

// Each sound goes on two cells, k and k + 50, so the 20 sounds fill cells 0 to 19 and 50 to 69,
// and the other cells have a picture only.
constexpr int kSounds = 20;
constexpr int kIterations = 3;

QString ffmpeg()
{
    // Looked up once on the PATH. An empty result makes every benchmark skip before it calls
    // job(), which is the first call that needs ffmpeg.
    static const QString path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return path;
}

// The grid: one photo under 100 names, sound k on cells k and k + 50 (20 distinct sounds of
// 4 seconds each).
const ProjectData &grid()
{
    // Built on first use, through job() before any timed loop, so writing the photos and making
    // the sounds are never timed.
    static const ProjectData data = [] {
        ProjectData d;
        GridSettings &s = d.settings;
        s.columns = s.rows = kGridSide;
        s.width = s.height = 240;
        const QString first = workFolder().filePath(QStringLiteral("cell0.jpg"));
        // The photo is encoded once, and the other cells get byte copies, so each cell still reads
        // a file of its own.
        save_bitmap(fixtures::photo_like(1600, 1200), first, false, 90);
        for (int i = 0; i < kCellCount; ++i) {
            const QString name = workFolder().filePath(QStringLiteral("cell%1.jpg").arg(i));
            if (i)
                QFile::copy(first, name);
            d.cells[i].picName = name;
        }
        for (int k = 0; k < kSounds; ++k) {
            const QString name = workFolder().filePath(QStringLiteral("sound%1.wav").arg(k));
            // Makes each tone with ffmpeg's sine source at 300 + 20k Hz, for example 680 Hz for k
            // = 19: 4 seconds, stereo, 44100 Hz. Its exit code is not checked here.
            QProcess::execute(ffmpeg(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QStringLiteral("sine=frequency=%1:duration=4:sample_rate=44100").arg(300 + 20 * k),
                                         QStringLiteral("-ac"), QStringLiteral("2"), name});
            d.cells[k].soundName = d.cells[k + 50].soundName = name;
        }
        return d;
    }();
    return data;
}

ExportJob job(bool withSounds)
{
    // The picture-only pass differs only in leaving j.ffmpeg unset.
    ExportJob j{grid(), *exportNames(workFolder().filePath(QStringLiteral("face.qen.prj")))};
    if (withSounds)
        j.ffmpeg = ffmpeg();
    return j;
}

void runExport(benchmark::State &state, bool withSounds)
{
    if (ffmpeg().isEmpty()) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    const ExportJob j = job(withSounds);
    for (auto _ : state) {
        // A new exporter each round, so no state carries over from the round before.
        WebExport exporter;
        bool ended = false;
        // The export runs through the event loop and reports back through this signal. Setting
        // ended before looking at the errors means a failed export still ends the wait below.
        QObject::connect(&exporter, &WebExport::finished, [&](const WebExport::Result &r) {
            ended = true;
            if (!r.errors.isEmpty())
                state.SkipWithError(r.errors.first().toStdString().c_str());
        });
        exporter.start(j);
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void BM_Export(benchmark::State &state)
{
    runExport(state, true);
}

void BM_PicturesOnly(benchmark::State &state)
{
    runExport(state, false);
}

void BM_FfmpegXargs(benchmark::State &state)
{
    if (ffmpeg().isEmpty()) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    // One line of ffmpeg arguments per conversion, the same ones the export passes.
    const ExportJob j = job(true);
    // Made before timing so that the conversions have a folder to write into.
    QDir().mkpath(j.names.outputDir);
    QByteArray lines;
    // Two lines per sound, OGG and MP3, matching the export's own conversions. xargs -L 1 turns
    // each line into one ffmpeg run, and -P runs up to one per core.
    for (const ExportSound &s : exportSounds(j.data))
        for (const char *ext : {".ogg", ".mp3"})
            lines += (QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error")}
                      + soundArguments(s.source, j.names.outputDir + QLatin1Char('/') + exportNumber(s.index)
                                                     + QLatin1String(ext)))
                         .join(QLatin1Char(' '))
                         .toUtf8()
                     + '\n';
    for (auto _ : state) {
        QProcess xargs;
        xargs.start(QStringLiteral("xargs"),
                    {QStringLiteral("-P%1").arg(coreCount()), QStringLiteral("-L"), QStringLiteral("1"), ffmpeg()});
        xargs.write(lines);
        // Closing stdin gives xargs end of input. Without it, waitForFinished(-1) would never
        // return.
        xargs.closeWriteChannel();
        xargs.waitForFinished(-1);
        if (xargs.exitCode() != 0)
            state.SkipWithError("xargs ffmpeg failed");
    }
}

} // namespace

RATIO_BENCHMARK(BM_FfmpegXargs, kIterations);
RATIO_BENCHMARK(BM_PicturesOnly, kIterations);
RATIO_BENCHMARK(BM_Export, kIterations);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RatioReporter reporter(kIterations);
    if (!runBenchmarks(argc, argv, &reporter))
        return 1;

    const double sounds = reporter.get("BM_FfmpegXargs"), pictures = reporter.get("BM_PicturesOnly");
    const double whole = reporter.get("BM_Export");
    std::printf("\n%d cores; 10 x 10 cells of 1600 x 1200, %d sounds of 4 s to OGG and MP3:\n", coreCount(), kSounds);
    // Prints the ratio only when all three were measured with times above zero.
    if (sounds > 0 && pictures > 0 && whole > 0) {
        const double slower = std::max(sounds, pictures);
        std::printf("  ffmpeg by xargs %.0f ms, pictures alone %.0f ms, export %.0f ms\n", sounds * 1e3,
                    pictures * 1e3, whole * 1e3);
        // Compared with the slower part, because the two parts run side by side. For example,
        // xargs 2.0 s, pictures 1.5 s and export 2.2 s give 2.2 / 2.0 = 1.10, which is met.
        std::printf("  export / slower part   %.2f  (aim 1.15 or below: %s)\n", whole / slower,
                    whole / slower <= 1.15 ? "met" : "missed");
    }
    return 0;
}
