// A whole panorama build of a 1080p video with 1, 2, 4 and 8 workers, each with its own
// Vintorel decoder, in frames per second: with the decoders converting and handing over only
// the bands of the frame the belts read, for 3 view points spread as the window sets them (900
// per mille) and close together (100 per mille) and for 10 spread view points, and with whole
// frames as builds did before bands (3 spread view points); beside ffmpeg decoding the same
// video with the same number of threads, without conversion ("-f null"); and the belt copy
// alone over 20-frame batches. Every decoder runs with one decoding thread
// (VINTOREL_THREADS=1), so N workers use N decoding threads like "ffmpeg -threads N". The
// builds and ffmpeg run in rounds, one of each a round, so that a machine loaded by other work
// loads them alike; the ratios to ffmpeg are taken within each round. A table of the median
// rates and ratios, and the core count, is printed at the end; --benchmark_repetitions=N
// adds rounds.
//
// The video is made by ffmpeg (testsrc2, H.264, a key frame every 60 frames as a camera writes
// them) in a temporary folder; the decoder is taken from ZIRN_BIN_DIR, else from the build's
// bin folder. A worker's first read decodes from the key frame before its range, so longer
// groups of pictures cost the workers more than ffmpeg, which decodes the video once.

#include "build_pano.h"
#include "main_model.h"
#include "memcpy_reference.h"
#include "vintorel_source.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <memory>
#include <thread>
#include <vector>

using namespace talvex;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 900;

// Made once, in a temporary folder that goes when the program ends (also through std::exit).
struct Video {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("bench1080.mp4"));
    bool made = false;

    Video()
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i",
                      QStringLiteral("testsrc2=size=%1x%2:rate=30").arg(kWidth).arg(kHeight), "-frames:v",
                      QString::number(kFrames), "-c:v", "libx264", "-preset", "veryfast", "-g", "60",
                      "-pix_fmt", "yuv420p", path});
        made = dir.isValid() && ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0;
    }
};

const Video &video()
{
    static const Video v;
    if (!v.made) {
        std::fprintf(stderr, "ffmpeg could not make the video\n");
        std::exit(1);
    }
    return v;
}

QString decoder()
{
    QString bin = qEnvironmentVariable("ZIRN_BIN_DIR");
    if (bin.isEmpty())
        bin = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -3)
              + QStringLiteral("/bin");
    return bin + QStringLiteral("/Vintorel");
}

// The view points of a build, and how its decoders convert frames.
enum Mode { WholeFrames, SpreadBand, CloseBand, TenBand, Modes };
constexpr int kSpread = 900, kClose = 100; // per mille: the window's default, and close together
const char *const kModeNames[Modes] = {"whole", "spread", "close", "ten"};

// The model as the video window leaves it before a build: 3 view points (10 for TenBand), belt
// width 2, spread by the distance of the mode.
void prepare(MAIN &m, qint64 frames = kFrames, Mode mode = SpreadBand)
{
    m.SetVideoInfo(kWidth, kHeight, kFrames);
    m.SetFrames(0, frames - 1);
    m.SetBeltWidth(2);
    m.SetBeltDistance(mode == CloseBand ? kClose : kSpread);
    m.SetViewPoints(mode == TenBand ? 10 : 3);
    m.RecalculateBelts();
    if (!m.ResizePano()) {
        std::fprintf(stderr, "no memory for the panorama\n");
        std::exit(1);
    }
}

// Per worker count, the rates of every round: of each mode's build, and of ffmpeg decoding.
std::map<int, std::vector<double>> buildRates[Modes], decodeRates;
double copyFrameSeconds = 0;
double startSeconds = 0;

// Seconds of one build of frames 0..frames-1 with threads workers; error says why it failed.
double buildSeconds(int threads, qint64 frames, Mode mode, QString *error)
{
    qputenv("VINTOREL_THREADS", "1");
    const QString exe = decoder();
    const QString path = video().path;
    MAIN model;
    prepare(model, frames, mode);
    std::vector<std::unique_ptr<BuildPano>> workers;
    const double t = seconds([&] {
        for (int i = 0; i < threads; ++i) {
            auto w = std::make_unique<BuildPano>(&model);
            w->ThreadCount = threads;
            w->ThreadIndex = i;
            w->VideoPath = path;
            w->Sources = [exe, mode](int index) { return makeBuildSource(index, exe, mode == WholeFrames); };
            w->start();
            workers.push_back(std::move(w));
        }
        for (auto &w : workers)
            w->wait();
    });
    for (auto &w : workers)
        if (!w->ErrorMessage.isEmpty())
            *error = w->ErrorMessage;
    if (model.FramesDone.load() != frames)
        *error = QStringLiteral("not every frame was built");
    return t;
}

// Seconds of ffmpeg decoding the video with threads threads, without conversion.
double decodeSeconds(int threads, QString *error)
{
    QProcess ffmpeg;
    const double t = seconds([&] {
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-threads", QString::number(threads), "-i",
                                                video().path, "-f", "null", "-"});
        ffmpeg.waitForFinished(-1);
    });
    if (ffmpeg.exitCode() != 0)
        *error = QStringLiteral("ffmpeg failed");
    return t;
}

// One round: ffmpeg decoding, then a build of every mode, with threads workers and decoding
// threads. On a machine that other work loads, the ratios are taken within a round, where
// the load is about the same for all.
void BM_Round(benchmark::State &state)
{
    const int threads = int(state.range(0));
    for (auto _ : state) {
        QString error;
        double total = decodeSeconds(threads, &error);
        decodeRates[threads].push_back(kFrames / total);
        for (int mode = 0; mode < Modes; ++mode) {
            const double t = buildSeconds(threads, kFrames, Mode(mode), &error);
            buildRates[mode][threads].push_back(kFrames / t);
            total += t;
        }
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
        state.SetIterationTime(total);
    }
}

// A build of one frame: starting the decoder, opening the video, ending the decoder.
void BM_StartAndEnd(benchmark::State &state)
{
    double best = 1e9;
    for (auto _ : state) {
        QString error;
        const double t = buildSeconds(1, 1, CloseBand, &error);
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
        state.SetIterationTime(t);
        best = std::min(best, t);
    }
    startSeconds = best;
}

// The belt copy of one 20-frame batch into a panorama of the whole video, as a worker does it.
void BM_BeltCopy(benchmark::State &state)
{
    MAIN model;
    prepare(model);
    const BeltCopier copier(beltLayout(model, kWidth, kHeight));
    std::vector<uchar> frames(size_t(BuildPano::BatchFrames) * kWidth * kHeight * 3, 7);
    qint64 slot = 0;
    double total = 0;
    qint64 copied = 0;
    for (auto _ : state) {
        const double t = seconds([&] {
            copier.copy(frames.data(), BuildPano::BatchFrames, slot, model.Buffer.data(), model.Buffer.size());
        });
        slot = (slot + BuildPano::BatchFrames) % (kFrames - BuildPano::BatchFrames);
        state.SetIterationTime(t);
        total += t;
        copied += BuildPano::BatchFrames;
    }
    copyFrameSeconds = total / double(copied);
    state.counters["frames_per_s"] = copied / total;
}

BENCHMARK(BM_StartAndEnd)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeltCopy)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Round)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (decodeRates.empty())
        return 0;
    std::printf("\n%d frames of %dx%d, belt width 2; %u cores; a build of one frame takes %.0f ms\n", kFrames,
                kWidth, kHeight, std::thread::hardware_concurrency(), startSeconds * 1000);
    for (int mode = SpreadBand; mode < Modes; ++mode) {
        MAIN m;
        prepare(m, 1, Mode(mode));
        std::printf("%s:", kModeNames[mode]);
        for (const QRect &band : beltBands(beltLayout(m, kWidth, kHeight)))
            std::printf(" %dx%d at x %d", band.width(), band.height(), band.x());
        std::printf("\n");
    }
    std::printf("frames per second (medians of %zu rounds), and over ffmpeg's decoding in the same round "
                "(/dec, medians):\n%8s %10s",
                decodeRates.begin()->second.size(), "threads", "ff decode");
    for (const char *name : kModeNames)
        std::printf(" %10s", name);
    for (const char *name : kModeNames)
        std::printf(" %10s", (std::string(name) + "/dec").c_str());
    std::printf(" %10s\n", "copy");
    for (const auto &[n, decodes] : decodeRates) {
        std::printf("%8d %10.1f", n, median(decodes));
        for (const auto &rates : buildRates)
            std::printf(" %10.1f", median(rates.at(n)));
        for (const auto &rates : buildRates) {
            std::vector<double> ratios;
            for (size_t k = 0; k < decodes.size() && k < rates.at(n).size(); ++k)
                ratios.push_back(rates.at(n)[k] / decodes[k]);
            std::printf(" %10.2f", median(ratios));
        }
        // Of one worker's time per frame, the part spent copying belts.
        std::printf(" %9.1f%%\n", 100 * copyFrameSeconds * median(buildRates[SpreadBand].at(n)) / n);
    }
    return 0;
}
