// Saving and opening Talvex_3D image sets: a 3-layer 20000 x 1080 panorama written as JPEG
// (quality 90) and PNG sets by the saving job, beside the toolkit's encoder writing the same
// layers whole in the same run, and opened again beside decoding the same files. The ratios
// (set / plain, the cost of the split and the job) and the memory the job adds beyond the
// model (aim: one part) are printed at the end.

#include "bench_support.h"
#include "file_pano.h"
#include "main_model.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "save_pano.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using namespace talvex;

namespace {

constexpr int kWidth = 20000, kHeight = 1080, kLayers = 3;
constexpr int kLimit = 6000; // four parts a layer
constexpr int kIterations = 3;

// Allocated once and never freed, so main's closing report can still read its buffer after every
// benchmark has run.
MAIN &model()
{
    static MAIN *m = [] {
        auto *p = new MAIN;
        p->ResizePano(kWidth, kHeight, kLayers);
        // A picture that never repeats along a row, as a real panorama (a repeated tile would
        // let the encoders of whole rows find matches that parts cannot).
        const QImage picture = fixtures::photo_like(kWidth, kHeight);
        // All three layers get the same rows, each copying RowBytes bytes, so the picture's rows
        // must be at least that long.
        for (int l = 0; l < kLayers; ++l)
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(p->Layer(l) + qint64(y) * p->RowBytes(), picture.constScanLine(y), size_t(p->RowBytes()));
        return p;
    }();
    return *m;
}

// Wraps the model's layer without copying its pixels, so the image is valid only while the model
// is.
QImage layer(int l)
{
    const MAIN &m = model();
    return QImage(m.Layer(l), m.PanoWidth, m.PanoHeight, m.RowBytes(), QImage::Format_BGR888);
}

// The same limit for both formats cuts the JPEG and PNG sets at the same columns.
FILE_PANO limits()
{
    FILE_PANO fp;
    fp.LimitJPG = fp.LimitPNG = kLimit;
    return fp;
}

// Peak memory growth in MB for each save and open run, keyed by the operation name and extension,
// for example "save.jpg".
std::map<std::string, double> extraMb;

void saveSet(benchmark::State &state, const char *ext)
{
    model();
    // The peak is reset once, before the loop, so the figure is the highest over all iterations.
    const qint64 base = resetPeak();
    for (auto _ : state) {
        // Every iteration writes to the same base name and overwrites the previous set; a failed
        // job ends the benchmark with its error text.
        SavePano job(model(), limits(), workFolder().filePath(QStringLiteral("set")), QLatin1String(ext));
        job.start();
        job.wait();
        if (!job.ErrorText().isEmpty())
            state.SkipWithError(job.ErrorText().toStdString().c_str());
    }
    // VmHWM is in kB, so dividing the growth by 1024 gives MiB.
    extraMb[std::string("save") + ext] = double(statusKb("VmHWM:") - base) / 1024.0;
}

void savePlain(benchmark::State &state, const char *ext)
{
    model();
    for (auto _ : state)
        for (int l = 0; l < kLayers; ++l)
            save_bitmap(layer(l), workFolder().filePath(QStringLiteral("plain_%1%2").arg(l).arg(QLatin1String(ext))), false, 90);
}

void openSet(benchmark::State &state, const char *ext)
{
    // The set is saved outside the timed loop when this benchmark runs without the save before it,
    // for example under a filter.
    const QString first = workFolder().filePath(QStringLiteral("set_1_1%1").arg(QLatin1String(ext)));
    if (!QFile::exists(first)) {
        SavePano job(model(), limits(), workFolder().filePath(QStringLiteral("set")), QLatin1String(ext));
        job.start();
        job.wait();
    }
    const qint64 base = resetPeak();
    for (auto _ : state) {
        FILE_PANO fp;
        ByteBuffer pixels;
        // The buffer is sized from the width, height and layers read from the first part; any
        // failing step ends the benchmark with the file's error.
        if (!fp.GetPanoInfo(first) || !pixels.allocate(MAIN::PanoBytes(fp.Width, fp.Height, fp.Layers))
            || !fp.Load(pixels.data(), fp.Width, fp.Height))
            state.SkipWithError(fp.Error.toStdString().c_str());
    }
    extraMb[std::string("open") + ext] = double(statusKb("VmHWM:") - base) / 1024.0;
}

void decodePlain(benchmark::State &state, const char *ext)
{
    const FILE_PANO fp = limits();
    QStringList names;
    // Builds the same part names the save produces, so the plain decode reads exactly the files
    // the set opens; it depends on those files already existing.
    for (int l = 1; l <= kLayers; ++l)
        for (qint64 p = 1; p <= fp.PartCount(QLatin1String(ext), kWidth); ++p)
            names << PartFileName(workFolder().filePath(QStringLiteral("set")), l, p, QLatin1String(ext));
    QImage img;
    for (auto _ : state)
        for (const QString &name : names) {
            read_bitmap(img, name);
            benchmark::DoNotOptimize(img.constBits());
        }
}

void BM_SaveSetJpeg(benchmark::State &s) { saveSet(s, ".jpg"); }
void BM_SavePlainJpeg(benchmark::State &s) { savePlain(s, ".jpg"); }
void BM_OpenSetJpeg(benchmark::State &s) { openSet(s, ".jpg"); }
void BM_DecodeJpeg(benchmark::State &s) { decodePlain(s, ".jpg"); }
void BM_SaveSetPng(benchmark::State &s) { saveSet(s, ".png"); }
void BM_SavePlainPng(benchmark::State &s) { savePlain(s, ".png"); }
void BM_OpenSetPng(benchmark::State &s) { openSet(s, ".png"); }
void BM_DecodePng(benchmark::State &s) { decodePlain(s, ".png"); }

} // namespace

// Registration order runs each save before its open and decode, which read the files it leaves.
RATIO_BENCHMARK(BM_SaveSetJpeg, kIterations);
RATIO_BENCHMARK(BM_SavePlainJpeg, kIterations);
RATIO_BENCHMARK(BM_OpenSetJpeg, kIterations);
RATIO_BENCHMARK(BM_DecodeJpeg, kIterations);
RATIO_BENCHMARK(BM_SaveSetPng, kIterations);
RATIO_BENCHMARK(BM_SavePlainPng, kIterations);
RATIO_BENCHMARK(BM_OpenSetPng, kIterations);
RATIO_BENCHMARK(BM_DecodePng, kIterations);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RatioReporter reporter(kIterations);
    if (!runBenchmarks(argc, argv, &reporter))
        return 1;
    const std::pair<const char *, const char *> pairs[] = {{"BM_SaveSetJpeg", "BM_SavePlainJpeg"},
                                                           {"BM_OpenSetJpeg", "BM_DecodeJpeg"},
                                                           {"BM_SaveSetPng", "BM_SavePlainPng"},
                                                           {"BM_OpenSetPng", "BM_DecodePng"}};
    std::printf("\nRatios, image set / the same pixels through the toolkit alone (aim: below 1.10), "
                "%d layers of %d x %d cut at %d:\n", kLayers, kWidth, kHeight, kLimit);
    for (const auto &[ours, plain] : pairs) {
        const double a = reporter.get(ours), b = reporter.get(plain);
        // A time of zero or less means the pair was not run, for example when filtered out.
        if (a <= 0 || b <= 0)
            std::printf("  %-12s / %-14s  not measured\n", ours + 3, plain + 3);
        else
            std::printf("  %-12s / %-14s  %.2f\n", ours + 3, plain + 3, a / b);
    }
    const double modelMb = double(model().Buffer.size()) / (1024.0 * 1024.0);
    // One part is 6000 × 1080 × 3 = 19.44 MB, printed as about 18.5 MiB.
    const double partMb = double(kLimit) * kHeight * 3 / (1024.0 * 1024.0);
    std::printf("\nMemory beyond the model (%.0f MB); one part is %.1f MB:\n", modelMb, partMb);
    for (const auto &[what, mb] : extraMb)
        std::printf("  %-10s %7.1f MB%s\n", what.c_str(), mb,
                    what.rfind("open", 0) == 0 ? "  (the set is read beside the model, then takes its place)" : "");
    return 0;
}
