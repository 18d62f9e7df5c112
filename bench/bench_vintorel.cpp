// The Vintorel decoder through its client on a 1080p H.264 video, each job beside the
// ffmpeg command line doing the same decoding in the same run:
//   - sequential reads in batches of 20 (a build worker's road, with read-ahead) beside
//     `ffmpeg -threads N -i VIDEO -pix_fmt bgr24 -f null -` with the decoder's thread count;
//   - random single-frame reads (the preview's road) beside one
//     `ffmpeg -ss T -i VIDEO -frames:v 1 -f null -` per frame.
// "vs_ffmpeg" is our rate as a fraction of ffmpeg's (1.0 = as fast); a table follows the run.
// VINTOREL_BENCH_VIDEO names a video to use in place of the generated one.

#include "bench_support.h"
#include "video_source.h"
#include "vintorel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool runFfmpeg(const QStringList& args)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-nostdin"} + args);
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

struct Video {
    QString path;
    std::int64_t frames = 0;
    double fps = 0;
};

// 24 s of 1080p at 25 frames per second, H.264 with B-frames and a key frame every 2 s.
const Video& video()
{
    static const Video v = [] {
        Video result;
        if (const char* given = std::getenv("VINTOREL_BENCH_VIDEO")) {
            result.path = QString::fromLocal8Bit(given);
        } else {
            result.path = workFolder().filePath(QStringLiteral("bench_1080p.mp4"));
            runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=24", "-c:v", "libx264",
                       "-preset", "veryfast", "-bf", "3", "-g", "50", "-pix_fmt", "yuv420p", result.path});
        }
        return result;
    }();
    return v;
}

struct Row {
    std::string name;
    double ours;
    double ffmpeg;
    double aim;
};
std::vector<Row>& rows()
{
    static std::vector<Row> r;
    return r;
}

class Client {
public:
    Client()
    {
        client_.SetShareName(QStringLiteral("BENCH"));
        client_.SetEXE(QStringLiteral(ZIRN_PROGRAM_BIN_DIR "/Vintorel"));
        client_.Run();
    }
    ~Client() { client_.Exit(); }
    VINTOREL* operator->() { return &client_; }

private:
    VINTOREL client_;
};

void BM_SequentialBatches(benchmark::State& state)
{
    const Video& v = video();
    const int threads = vintorel::VideoSource::decoderThreads();
    Client client;
    if (!client->Open(v.path) || !client->SetFramesBuf(20) || !client->ResizeVideoBuf()) {
        state.SkipWithError("the decoder cannot open the video");
        return;
    }
    const std::int64_t frames = client->FrameCount;
    // The best of a few rounds each, taken in turn, so that a busy moment hurts neither side.
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            auto start = Clock::now();
            client->Seek(0);
            client->ReadAsync();
            for (std::int64_t first = 0; first < frames; first += 20) {
                while (!client->Result()) {
                    if (!client->DecoderAlive()) {
                        state.SkipWithError("the decoder ended");
                        return;
                    }
                }
                client->GetData();
                benchmark::DoNotOptimize(client->FrameBuffer.data());
                if (first + 20 < frames)
                    client->ReadAsync();
            }
            ours = std::max(ours, double(frames) / since(start));

            start = Clock::now();
            runFfmpeg({"-threads", QString::number(threads), "-i", v.path, "-pix_fmt", "bgr24", "-f", "null", "-"});
            theirs = std::max(theirs, double(frames) / since(start));
        }
    }
    state.counters["fps"] = ours;
    state.counters["ffmpeg_fps"] = theirs;
    state.counters["vs_ffmpeg"] = ours / theirs;
    state.counters["threads"] = threads;
    rows().push_back({"sequential 20-frame batches (frames/s)", ours, theirs, 0.85});
}
BENCHMARK(BM_SequentialBatches)->Unit(benchmark::kSecond)->Iterations(1);

void BM_RandomSingleFrames(benchmark::State& state)
{
    const Video& v = video();
    Client client;
    if (!client->Open(v.path) || !client->SetFramesBuf(1) || !client->ResizeVideoBuf()) {
        state.SkipWithError("the decoder cannot open the video");
        return;
    }
    const std::int64_t frames = client->FrameCount;
    const double fps = client->Fps > 0 ? client->Fps : 25;
    std::mt19937 rng(3);
    std::vector<std::int64_t> picks(20);
    for (auto& f : picks)
        f = std::int64_t(rng() % std::uint64_t(frames));
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            auto start = Clock::now();
            for (std::int64_t f : picks) {
                client->Seek(f);
                client->Read();
                client->GetData();
                benchmark::DoNotOptimize(client->FrameBuffer.data());
            }
            ours = std::max(ours, double(picks.size()) / since(start));

            start = Clock::now();
            for (std::int64_t f : picks)
                runFfmpeg({"-ss", QString::number(double(f) / fps, 'f', 3), "-i", v.path, "-frames:v", "1", "-f", "null", "-"});
            theirs = std::max(theirs, double(picks.size()) / since(start));
        }
    }
    state.counters["reads_per_s"] = ours;
    state.counters["ffmpeg_per_s"] = theirs;
    state.counters["vs_ffmpeg"] = ours / theirs;
    rows().push_back({"random single frames (reads/s)", ours, theirs, 0});
}
BENCHMARK(BM_RandomSingleFrames)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!runBenchmarks(argc, argv))
        return 1;

    std::printf("\nVintorel beside ffmpeg on %s:\n", qPrintable(video().path));
    for (const Row& r : rows()) {
        const double ratio = r.ours / r.ffmpeg;
        std::printf("  %-40s ours %8.1f  ffmpeg %8.1f  ratio %5.2f", r.name.c_str(), r.ours, r.ffmpeg, ratio);
        if (r.aim > 0)
            std::printf("   aim %.2f %s", r.aim, ratio >= r.aim ? "met" : "MISSED");
        std::printf("\n");
    }
    return 0;
}
