// Talvex_3D's animated GIF export: 30 and 60 layers of an 8000 x 540 panorama by the export
// job, beside ffmpeg making a GIF of the same frames fed as raw bgr24 (split, palettegen and
// paletteuse in one filter graph) in the same run. Each side runs in a process of its own:
// time, peak memory (for the job, what the export adds to the process beyond the model; for
// ffmpeg, its whole peak), file size, and the PSNR of frame 0 against its layer. Aims: the job
// at least as fast as ffmpeg, its PSNR within 1 dB of ffmpeg's, its added memory the same for
// 30 and 60 layers.

#include "bench_support.h"
#include "export_gif.h"
#include "main_model.h"
#include "picture_files.h"
#include "picture_fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using namespace talvex;

namespace {

constexpr int kWidth = 8000, kHeight = 540, kShift = 8;

// The picture the layers are cut from: layer l is its columns l * kShift on, as neighbouring
// view points of one scene.
const QImage &scene()
{
    static const QImage picture = fixtures::photo_like(kWidth + 60 * kShift, kHeight);
    return picture;
}

void fill(MAIN &m, int layers)
{
    m.ResizePano(kWidth, kHeight, layers);
    for (int l = 0; l < layers; ++l)
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(m.Layer(l) + qint64(y) * m.RowBytes(), scene().constScanLine(y) + l * kShift * 3,
                        size_t(m.RowBytes()));
}

struct Result
{
    double seconds = 0;
    double peakMb = 0;
};

// Runs work in a child process and returns what it wrote into the pipe.
template <typename Work>
Result inChild(Work work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Result r = work();
        if (write(fds[1], &r, sizeof r) != sizeof r)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Result r;
    if (read(fds[0], &r, sizeof r) != sizeof r)
        r = {};
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return r;
}

double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// The job's own steps on this thread.
struct ExportHere : ExportGIF
{
    using ExportGIF::ExportGIF;
    void runHere() { Execute(); }
};

Result ours(int layers, const QString &file)
{
    return inChild([&] {
        MAIN m;
        fill(m, layers);
        const double before = peakMb();
        QElapsedTimer t;
        t.start();
        ExportHere job(m, file, 100);
        job.runHere();
        Result r;
        r.seconds = t.nsecsElapsed() / 1e9;
        r.peakMb = peakMb() - before;
        return r;
    });
}

Result ffmpeg(int layers, const QString &file)
{
    return inChild([&] {
        MAIN m;
        fill(m, layers);
        int in[2];
        if (pipe(in) != 0)
            return Result{};
        QElapsedTimer t;
        t.start();
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            close(in[0]);
            close(in[1]);
            const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
            const std::string out = file.toStdString();
            execlp("ffmpeg", "ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr24", "-s", size.c_str(),
                   "-r", "10", "-i", "-", "-filter_complex", "split[a][b];[a]palettegen[p];[b][p]paletteuse",
                   "-loop", "0", out.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in[0]);
        const qint64 bytes = m.LayerBytes();
        for (int l = 0; l < layers; ++l) {
            const unsigned char *p = m.Layer(l);
            for (qint64 done = 0; done < bytes;) {
                const ssize_t n = write(in[1], p + done, size_t(bytes - done));
                if (n <= 0)
                    break;
                done += n;
            }
        }
        close(in[1]);
        int status = 0;
        rusage u{};
        wait4(pid, &status, 0, &u);
        Result r;
        r.seconds = t.nsecsElapsed() / 1e9;
        r.peakMb = u.ru_maxrss / 1024.0;
        return r;
    });
}

// Frame 0 of a GIF against layer 0, through ffmpeg's decoder for both files.
double psnr(const QString &gif)
{
    const QString png = gif + QStringLiteral(".frame0.png");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", gif, "-frames:v", "1", png});
    p.waitForFinished(120000);
    QImage frame;
    if (!read_bitmap(frame, png))
        return 0;
    frame = frame.convertToFormat(QImage::Format_BGR888);
    double sum = 0;
    for (int y = 0; y < kHeight; ++y) {
        const uchar *a = frame.constScanLine(y), *b = scene().constScanLine(y);
        for (int i = 0; i < kWidth * 3; ++i) {
            const int d = a[i] - b[i];
            sum += d * d;
        }
    }
    const double mse = sum / (double(kWidth) * kHeight * 3);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

std::map<std::string, std::map<int, Result>> results;

void report(benchmark::State &state, const std::string &who, int layers, const Result &r, const QString &file)
{
    state.SetIterationTime(r.seconds);
    results[who][layers] = r;
    state.counters["peak_MB"] = r.peakMb;
    state.counters["file_MB"] = QFileInfo(file).size() / 1e6;
    state.counters["psnr_dB"] = psnr(file);
}

void BM_ExportGif(benchmark::State &state)
{
    const int layers = int(state.range(0));
    const QString file = workFolder().filePath(QStringLiteral("ours_%1.gif").arg(layers));
    Result r;
    for (auto _ : state) {
        r = ours(layers, file);
        state.SetIterationTime(r.seconds);
    }
    report(state, "ours", layers, r, file);
}
BENCHMARK(BM_ExportGif)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Ffmpeg(benchmark::State &state)
{
    const int layers = int(state.range(0));
    const QString file = workFolder().filePath(QStringLiteral("ffmpeg_%1.gif").arg(layers));
    Result r;
    for (auto _ : state) {
        r = ffmpeg(layers, file);
        state.SetIterationTime(r.seconds);
    }
    report(state, "ffmpeg", layers, r, file);
}
BENCHMARK(BM_Ffmpeg)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    scene();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nlayers  time ours/ffmpeg  added memory ours (MB)  peak ffmpeg (MB)\n");
    for (const int layers : {30, 60}) {
        const Result &o = results["ours"][layers], &f = results["ffmpeg"][layers];
        if (f.seconds > 0)
            std::printf("%6d  %17.2f  %22.1f  %16.1f\n", layers, o.seconds / f.seconds, o.peakMb, f.peakMb);
    }
    benchmark::Shutdown();
    return 0;
}
