// The Vintorel decoder through its client on a 1080p H.264 video, each job beside the
// ffmpeg command line doing the same decoding in the same run:
//   - sequential reads in batches of 20 (a build worker's road, with read-ahead) beside
//     `ffmpeg -threads N -i VIDEO -pix_fmt bgr24 -f null -` with the decoder's thread count;
//   - random single-frame reads (the preview's road) beside one
//     `ffmpeg -ss T -i VIDEO -frames:v 1 -f null -` per frame.
// Then MPEG program streams (long .mpg files joined from a clip by stream copy): random
// single-frame reads beside the same content as .mp4 and in the file's last tenth beside its
// first (a seek costs the same anywhere), and the open of an hour of .mpg by one decoder and by
// ten at once, with no index cached and with one.
// "vs_ffmpeg" is our rate as a fraction of ffmpeg's (1.0 = as fast); a table follows the run.
// VINTOREL_BENCH_VIDEO names a video to use in place of the generated one.

#include "bench_support.h"
#include "video_source.h"
#include "vintorel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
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
    double ffmpeg;  // or what `versus` names
    double aim;
    const char* versus = "ffmpeg";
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

// Opens path for reads of `frames` frames at a time; false (and the benchmark skipped) when
// the decoder cannot.
bool openForReads(benchmark::State& state, Client& client, const QString& path, int frames)
{
    if (client->Open(path) && client->SetFramesBuf(frames) && client->ResizeVideoBuf())
        return true;
    state.SkipWithError("the decoder cannot open the video");
    return false;
}

// `count` frames of [from, to) picked at random.
std::vector<std::int64_t> randomPicks(std::int64_t from, std::int64_t to, int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::int64_t> picks(static_cast<size_t>(count));
    for (auto& f : picks)
        f = from + std::int64_t(rng() % std::uint64_t(to - from));
    return picks;
}

// Single-frame reads a second of the frames picked, each read a seek.
double singleReads(Client& client, const std::vector<std::int64_t>& picks)
{
    const auto start = Clock::now();
    for (std::int64_t f : picks) {
        client->Seek(f);
        client->Read();
        client->GetData();
        benchmark::DoNotOptimize(client->FrameBuffer.data());
    }
    return double(picks.size()) / since(start);
}

void BM_SequentialBatches(benchmark::State& state)
{
    const Video& v = video();
    const int threads = vintorel::VideoSource::decoderThreads();
    Client client;
    if (!openForReads(state, client, v.path, 20))
        return;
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
    if (!openForReads(state, client, v.path, 1))
        return;
    const std::int64_t frames = client->FrameCount;
    const double fps = client->Fps > 0 ? client->Fps : 25;
    const std::vector<std::int64_t> picks = randomPicks(0, frames, 20, 3);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            ours = std::max(ours, singleReads(client, picks));

            const auto start = Clock::now();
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

// ---- MPEG program streams ----
// A 2-minute clip with sound joined to itself by stream copy, as camcorders and DVDs give long
// program streams: 9 copies of 720 x 576 (27000 frames), 1 of 1280 x 720 (3000 frames), and
// 30 copies of 720 x 576 for an hour. Each beside the same content remuxed to .mp4.
struct ProgramStream {
    QString mpg;
    QString mp4;
};

QString clip(int width, int height)
{
    const QString path = workFolder().filePath(QStringLiteral("clip_%1x%2.mpg").arg(width).arg(height));
    if (!QFileInfo::exists(path))
        runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=120").arg(width).arg(height),
                   "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=120", "-c:v", "mpeg2video",
                   "-b:v", "1500k", "-bf", "2", "-g", "12", "-c:a", "mp2", path});
    return path;
}

ProgramStream programStream(int width, int height, int copies)
{
    ProgramStream v;
    v.mpg = workFolder().filePath(QStringLiteral("long_%1x%2_%3.mpg").arg(width).arg(height).arg(copies));
    v.mp4 = v.mpg.chopped(4) + QStringLiteral(".mp4");
    if (!QFileInfo::exists(v.mpg)) {
        runFfmpeg({"-stream_loop", QString::number(copies - 1), "-i", clip(width, height), "-c", "copy", v.mpg});
        runFfmpeg({"-i", v.mpg, "-c", "copy", v.mp4});
    }
    return v;
}

// Each decoder's index cache in a folder of the benchmark's own, empty when fresh.
void useCache(bool fresh)
{
    const QString folder = workFolder().filePath(QStringLiteral("cache"));
    if (fresh)
        QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder));
}

// Single-frame reads a second at random frames of [from, to), each read a seek.
double randomReads(Client& client, std::int64_t from, std::int64_t to, unsigned seed)
{
    return singleReads(client, randomPicks(from, to, 24, seed));
}

void programStreamReads(benchmark::State& state, int width, int height, int copies)
{
    const ProgramStream v = programStream(width, height, copies);
    useCache(false);
    Client mpg, mp4;
    if (!openForReads(state, mpg, v.mpg, 1) || !openForReads(state, mp4, v.mp4, 1))
        return;
    const std::int64_t frames = mpg->FrameCount;
    double ours = 0, theirs = 0, first = 0, last = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            ours = std::max(ours, randomReads(mpg, 0, frames, 5 + round));
            theirs = std::max(theirs, randomReads(mp4, 0, frames, 5 + round));
            first = std::max(first, randomReads(mpg, 0, frames / 10, 9 + round));
            last = std::max(last, randomReads(mpg, frames - frames / 10, frames, 9 + round));
        }
    }
    state.counters["mpg_reads_per_s"] = ours;
    state.counters["mp4_reads_per_s"] = theirs;
    state.counters["first_tenth"] = first;
    state.counters["last_tenth"] = last;
    const std::string name = std::to_string(height) + "p .mpg, " + std::to_string(frames) + " frames";
    rows().push_back({name + ": random reads/s", ours, theirs, 0.5, ".mp4"});
    rows().push_back({name + ": last tenth", last, first, 0.8, "1st tenth"});
}

void BM_ProgramStreamSd(benchmark::State& state)
{
    programStreamReads(state, 720, 576, 9);
}
BENCHMARK(BM_ProgramStreamSd)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ProgramStream720p(benchmark::State& state)
{
    programStreamReads(state, 1280, 720, 1);
}
BENCHMARK(BM_ProgramStream720p)->Unit(benchmark::kSecond)->Iterations(1);

// Seconds until `decoders` decoders started at once have all opened the video.
double openAll(const QString& video, int decoders)
{
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < decoders; ++i)
        clients.push_back(std::make_unique<Client>());
    const auto start = Clock::now();
    std::vector<std::thread> opens;
    for (auto& c : clients)
        opens.emplace_back([&c, &video] { (*c)->Open(video); });
    for (std::thread& t : opens)
        t.join();
    return since(start);
}

// The open of an hour of program stream: by one decoder and by ten at once (a build's
// workers), with no index in the cache, and again once the index is there.
void BM_ProgramStreamHourOpen(benchmark::State& state)
{
    const ProgramStream v = programStream(720, 576, 30);
    double one = 0, ten = 0, cached = 0;
    for (auto _ : state) {
        useCache(true);
        one = openAll(v.mpg, 1);
        useCache(true);
        ten = openAll(v.mpg, 10);
        cached = openAll(v.mpg, 10);
    }
    state.counters["one_s"] = one;
    state.counters["ten_s"] = ten;
    state.counters["ten_cached_s"] = cached;
    rows().push_back({"1-hour .mpg: ten opening at once (s)", ten, one, 0, "one"});
    rows().push_back({"1-hour .mpg: ten, index cached (s)", cached, one, 0, "one"});
}
BENCHMARK(BM_ProgramStreamHourOpen)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!runBenchmarks(argc, argv))
        return 1;

    // The 1080p video is named only when a row was measured on it (making it takes a while).
    const bool onVideo = std::any_of(rows().begin(), rows().end(), [](const Row& r) { return r.name.rfind("sequential", 0) == 0 || r.name.rfind("random single", 0) == 0; });
    std::printf("\nVintorel beside ffmpeg%s%s:\n", onVideo ? " on " : "", onVideo ? qPrintable(video().path) : "");
    for (const Row& r : rows()) {
        const double ratio = r.ours / r.ffmpeg;
        std::printf("  %-44s ours %8.2f  %-9s %8.2f  ratio %5.2f", r.name.c_str(), r.ours, r.versus, r.ffmpeg, ratio);
        if (r.aim > 0)
            std::printf("   aim %.2f %s", r.aim, ratio >= r.aim ? "met" : "MISSED");
        std::printf("\n");
    }
    return 0;
}
