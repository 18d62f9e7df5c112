// The Vintorel decoder program driven by the real client, on videos made by ffmpeg whose
// frames show their own number as eight black or white stripes (bit k of the number in
// stripe k, 20 pixels wide), big enough to survive lossy coding.
#include "scoped_env.h"
#include "shared_names.h"
#include "index_cache.h"
#include "video_source.h"
#include "vintorel.h"
#include "vintorel_transport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QProcess>
#include <QScopeGuard>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <limits>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace vintorel;
using namespace std::chrono_literals;

namespace {

constexpr int kW = 160;
constexpr int kH = 120;
const QString kDecoder = QStringLiteral(ZIRN_PROGRAM_BIN_DIR "/Vintorel");
// How long a test waits for a process to start, come up or end: far longer than any of that
// takes, also on a machine so busy that starting a program takes seconds, yet within the
// test's time limit. A decoder that never comes up fails the test when it runs out.
constexpr std::chrono::milliseconds kProcessWait = std::chrono::seconds(100);

// Luma stripes: stripe k is white when bit k of the frame number is set.
const QString kStripes = QStringLiteral(
    "color=black:size=160x120:rate=25:duration=%1,format=gray,"
    "geq=lum='255*mod(floor(N/pow(2\\,floor(X/20)))\\,2)',format=yuv420p");

// Reads the number back from the middle row of a packed BGR frame.
int frameNumber(const unsigned char* bgr, int width = kW, int height = kH)
{
    int n = 0;
    const unsigned char* row = bgr + std::size_t(height / 2) * width * 3;
    for (int k = 0; k < 8; ++k) {
        if (row[(k * 20 + 10) * 3 + 1] > 128)
            n |= 1 << k;
    }
    return n;
}

bool processGone(pid_t pid, std::chrono::milliseconds within)
{
    // Reaps it when it is our own child, so that it does not linger as a zombie.
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid || ::kill(pid, 0) != 0)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

class VintorelDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test has its own folder, also its runtime folder; a client started by a test
        // shares its parent's and needs no folder.
        if (std::getenv("VINTOREL_TEST_CHILD"))
            return;
        dir_.emplace();
        ASSERT_TRUE(dir_->isValid());
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_->path()).constData(), 1);
        // The index cache too.
        ::setenv("XDG_CACHE_HOME", QFile::encodeName(dir_->path()).constData(), 1);
    }

    void TearDown() override
    {
        for (auto& client : clients_)
            client->Exit();
    }

    QString path(const QString& name) const { return dir_->filePath(name); }

    // Runs ffmpeg with the given arguments after the input; the file lands in the folder.
    QString make(const QString& name, const QString& source, const QStringList& encode)
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", source} + encode +
                                                   QStringList{path(name)});
        EXPECT_TRUE(ffmpeg.waitForFinished(200000));
        EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        return path(name);
    }

    QString stripes(const QString& name, int frames, const QStringList& encode)
    {
        return make(name, kStripes.arg(frames / 25.0), encode);
    }

    // A client whose decoder is up (its first command answered), or only started.
    VINTOREL& start(bool up = true)
    {
        auto client = std::make_unique<VINTOREL>();
        client->SetShareName(QStringLiteral("TALVEX3D_%1").arg(clients_.size()));
        client->SetEXE(kDecoder);
        VintorelTiming timing;
        timing.runPause = 20ms;
        timing.readPause = 20ms;
        // Opening indexes the video; on a machine busy with parallel tests that can take longer
        // than the window's 3 s, and a test should not fail for it.
        timing.openTries = 500;
        client->SetTiming(timing);
        client->Run();
        if (up) {
            EXPECT_TRUE(client->TimeOut(5));
        }
        clients_.push_back(std::move(client));
        return *clients_.back();
    }

    // Opens the video and sizes the buffers for `frames` frames a read.
    static void open(VINTOREL& client, const QString& video, int frames)
    {
        ASSERT_TRUE(client.Open(video)) << client.ErrorText.toStdString();
        ASSERT_TRUE(client.SetFramesBuf(frames));
        ASSERT_TRUE(client.ResizeVideoBuf());
    }

    // The number shown by frame j of the last read.
    static int shown(const VINTOREL& client, int j)
    {
        return frameNumber(client.FrameBuffer.data() + std::size_t(j) * client.FrameWidth * client.FrameHeight * 3,
                           client.FrameWidth, client.FrameHeight);
    }

    std::optional<QTemporaryDir> dir_;
    std::vector<std::unique_ptr<VINTOREL>> clients_;
};

TEST_F(VintorelDecoder, LosslessFramesArePixelExact)
{
    // Every pixel of every frame differs; ffv1 in BGR keeps them exactly.
    const QString video = make(QStringLiteral("lossless.mkv"),
                               QStringLiteral("color=black:size=160x120:rate=25:duration=1.2,format=gbrp,"
                                              "geq=r='mod(X*7+N*13\\,256)':g='mod(Y*5+N*3\\,256)':b='mod(X+Y+N*29\\,256)'"),
                               {"-c:v", "ffv1", "-pix_fmt", "bgr0"});
    VINTOREL& client = start();
    open(client, video, 20);
    EXPECT_EQ(client.FrameWidth, kW);
    EXPECT_EQ(client.FrameHeight, kH);
    EXPECT_EQ(client.FrameCount, 30);
    EXPECT_EQ(client.Fps, 25.0);

    auto check = [&](int first, int count) {
        for (int j = 0; j < count; ++j) {
            const int n = first + j;
            const unsigned char* frame = client.FrameBuffer.data() + std::size_t(j) * kW * kH * 3;
            int wrong = 0;
            for (int y = 0; y < kH; ++y) {
                const unsigned char* row = frame + std::size_t(y) * kW * 3;
                for (int x = 0; x < kW; ++x) {
                    wrong += row[x * 3] != (x + y + n * 29) % 256;
                    wrong += row[x * 3 + 1] != (y * 5 + n * 3) % 256;
                    wrong += row[x * 3 + 2] != (x * 7 + n * 13) % 256;
                }
            }
            EXPECT_EQ(wrong, 0) << "frame " << n;
        }
    };
    client.Seek(0);
    ASSERT_TRUE(client.Read());
    ASSERT_TRUE(client.GetData());
    check(0, 20);
    ASSERT_TRUE(client.SetFramesBuf(1));
    ASSERT_TRUE(client.ResizeVideoBuf());
    client.Seek(23);
    ASSERT_TRUE(client.Read());
    ASSERT_TRUE(client.GetData());
    check(23, 1);
}

// One kind of video each: codec and container, key-frame interval, B-frames, timestamps.
struct Kind {
    const char* name;
    const char* file;
    int frames;
    std::vector<const char*> encode;
    const char* fps;  // in the open reply
};

void PrintTo(const Kind& kind, std::ostream* os)
{
    *os << kind.file;
}

class VintorelKinds : public VintorelDecoder, public ::testing::WithParamInterface<Kind> {};

TEST_P(VintorelKinds, EveryFrameByNumberSinglyAndInBatches)
{
    const Kind& kind = GetParam();
    QStringList encode;
    for (const char* arg : kind.encode)
        encode << QString::fromLatin1(arg);
    const QString video = stripes(QString::fromLatin1(kind.file), kind.frames, encode);

    // The open reply as the decoder writes it (Open goes on to "bufupdate", whose reply is empty).
    VINTOREL& preview = start();
    ASSERT_TRUE(preview.Command(QStringLiteral("open ") + video));
    for (int i = 0; i < 30 && !preview.Result(); ++i) {
    }
    EXPECT_EQ(preview.Reply, QStringLiteral("160 120 %1 %2").arg(kind.frames).arg(QLatin1String(kind.fps)));
    open(preview, video, 1);
    EXPECT_EQ(preview.FrameCount, kind.frames);

    // Single reads in shuffled order: each one a seek.
    std::vector<int> order(std::size_t(kind.frames));
    for (int f = 0; f < kind.frames; ++f)
        order[std::size_t(f)] = f;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int f : order) {
        preview.Seek(f);
        ASSERT_TRUE(preview.Read());
        ASSERT_TRUE(preview.GetData());
        EXPECT_EQ(shown(preview, 0), f) << "single read of frame " << f;
    }

    // A build worker's road: 20-frame batches read ahead, from an odd start across key frames.
    VINTOREL& build = start();
    ASSERT_TRUE(build.TimeOut(1));
    open(build, video, 20);
    build.Seek(7);
    ASSERT_TRUE(build.ReadAsync());
    for (int first = 7; first < kind.frames; first += 20) {
        while (!build.Result()) {
            ASSERT_TRUE(build.DecoderAlive());
        }
        ASSERT_TRUE(build.GetData());
        ASSERT_TRUE(build.ReadAsync());
        for (int j = 0; j < 20; ++j) {
            const int want = std::min(first + j, kind.frames - 1);  // past the end: the last frame
            EXPECT_EQ(shown(build, j), want) << "batch from " << first << ", frame " << j;
        }
    }
    build.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Videos, VintorelKinds,
    ::testing::Values(
        // H.264 with B-frames and key frames 40 apart.
        Kind{"H264BFramesLongGop", "h264.mp4", 95,
             {"-c:v", "libx264", "-bf", "3", "-g", "40", "-x264-params", "scenecut=0", "-crf", "20"}, "25"},
        // Variable frame rate: frame durations of 40 and 57 ms in turn; the reply gives the
        // average over the stream.
        Kind{"VariableFrameRate", "vfr.mkv", 60,
             {"-vf", "settb=1/1000,setpts=N*40+floor(N/2)*17", "-fps_mode", "passthrough", "-c:v", "libx264",
              "-bf", "2", "-g", "25"},
             "20.775"},
        // AVI with B-frames: the pts of reference frames are not stored.
        Kind{"Mpeg4AviBFrames", "mpeg4.avi", 70, {"-c:v", "mpeg4", "-bf", "2", "-g", "12", "-q:v", "3"}, "25"},
        // MPEG program stream: timestamps only on some packets.
        Kind{"Mpeg2ProgramStream", "mpeg2.mpg", 70, {"-c:v", "mpeg2video", "-bf", "2", "-g", "12", "-q:v", "3"},
             "25"},
        Kind{"MjpegMov", "mjpeg.mov", 45, {"-c:v", "mjpeg", "-q:v", "3"}, "25"},
        Kind{"HevcMp4", "hevc.mp4", 50, {"-c:v", "libx265", "-g", "20", "-x265-params", "log-level=error"}, "25"},
        // VP9 hides its alternative reference frames in superframes.
        Kind{"Vp9Webm", "vp9.webm", 50, {"-c:v", "libvpx-vp9", "-g", "20", "-b:v", "300k", "-deadline", "realtime"},
             "25"}),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// Reading any frame straight after opening, so after a seek, gives the frame that reading
// straight through gives at that index, which is ffmpeg's: also where the container's
// timestamps cannot place the key frame sought (MPEG program streams, whose groups of pictures
// may start in a packet without a time), where a key frame opens its group of pictures, and
// where the stream stores no timestamps at all.
TEST_F(VintorelDecoder, EveryFrameReadAfterASeekIsTheFrameReadStraightThrough)
{
    av_log_set_level(AV_LOG_QUIET);  // the decoder's reports of references missing after a seek
    constexpr int frames = 50;
    const QString source = QStringLiteral("testsrc=size=352x288:rate=25");
    const QStringList mpeg2 = {"-c:v", "mpeg2video", "-bf", "2"};
    const QStringList openGops = {"-c:v", "libx264", "-bf", "3", "-g", "12", "-x264-params", "open-gop=1:scenecut=0"};
    const std::pair<const char*, QStringList> videos[] = {
        {"mpeg2.mpg", mpeg2}, {"mpeg2.ts", mpeg2}, {"open-gop.mkv", openGops}, {"no-times.h264", openGops}};
    for (const auto& [name, encode] : videos) {
        SCOPED_TRACE(name);
        const QString video = make(QString::fromLatin1(name), source, QStringList{"-frames:v", QString::number(frames)} + encode);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", video, "-fps_mode", "passthrough", "-f", "rawvideo",
                                                "-pix_fmt", "bgr24", "-"});
        ASSERT_TRUE(ffmpeg.waitForFinished(200000));
        const QByteArray decoded = ffmpeg.readAllStandardOutput();
        const std::string path = video.toStdString();
        std::string error;

        VideoSource straight;
        ASSERT_TRUE(straight.open(path, VideoSource::Clock::now() + 60s, error)) << error;
        ASSERT_EQ(straight.info().frameCount, frames);
        const std::size_t bytes = std::size_t(straight.frameBytes());
        ASSERT_EQ(std::size_t(decoded.size()), frames * bytes);
        std::vector<std::vector<unsigned char>> expected(frames, std::vector<unsigned char>(bytes));
        for (int f = 0; f < frames; ++f) {
            straight.readFrame(f, expected[std::size_t(f)].data(), {});
            EXPECT_TRUE(std::equal(expected[std::size_t(f)].begin(), expected[std::size_t(f)].end(),
                                   reinterpret_cast<const unsigned char*>(decoded.constData()) + f * bytes))
                << "frame " << f << " read straight through";
        }

        // A seek to every frame from a fresh open, then backwards through one source.
        std::vector<unsigned char> frame(bytes);
        for (int f = 0; f < frames; ++f) {
            VideoSource fresh;
            ASSERT_TRUE(fresh.open(path, VideoSource::Clock::now() + 60s, error)) << error;
            EXPECT_EQ(fresh.readFrame(f, frame.data(), {}), FrameResult::Decoded) << f;
            EXPECT_TRUE(frame == expected[std::size_t(f)]) << "frame " << f << " after a seek";
        }
        VideoSource backwards;
        ASSERT_TRUE(backwards.open(path, VideoSource::Clock::now() + 60s, error)) << error;
        for (int f = frames - 1; f >= 0; --f) {
            EXPECT_EQ(backwards.readFrame(f, frame.data(), {}), FrameResult::Decoded) << f;
            EXPECT_TRUE(frame == expected[std::size_t(f)]) << "frame " << f << " read backwards";
        }
    }
}

// A long MPEG program stream with sound: a 4.8 s clip joined to itself 25 times by stream copy
// (3000 frames), made once in the build folder and shared by the tests that need it.
QString longProgramStream()
{
    const QString video = QStringLiteral(ZIRN_TEST_BIN_DIR "/long-program-stream.mpg");
    if (QFileInfo::exists(video))
        return video;
    QTemporaryDir work(QStringLiteral(ZIRN_TEST_BIN_DIR "/long-program-stream-XXXXXX"));
    const QString clip = work.filePath(QStringLiteral("clip.mpg"));
    const QString joined = work.filePath(QStringLiteral("long.mpg"));
    for (const QStringList& args :
         {QStringList{"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25", "-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=48000", "-t", "4.8", "-c:v", "mpeg2video", "-bf", "2", "-g",
                      "12", "-q:v", "6", "-c:a", "mp2", clip},
          QStringList{"-stream_loop", "24", "-i", clip, "-c", "copy", joined}}) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-nostdin", "-y"} + args);
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
            return QString();
    }
    // Tests running at the same time each make their own and the first rename wins.
    ::rename(QFile::encodeName(joined).constData(), QFile::encodeName(video).constData());
    return video;
}

// Frames `numbers` (ascending) of a video as ffmpeg decodes them straight through, BGR.
std::vector<QByteArray> ffmpegFrames(const QString& video, const std::vector<int64_t>& numbers, std::size_t bytes)
{
    QString select;
    for (const int64_t n : numbers)
        select += (select.isEmpty() ? QString() : QStringLiteral("+")) + QStringLiteral("eq(n\\,%1)").arg(n);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-nostdin", "-i", video, "-vf", "select=" + select,
                                            "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    EXPECT_TRUE(ffmpeg.waitForFinished(120000));
    const QByteArray all = ffmpeg.readAllStandardOutput();
    std::vector<QByteArray> frames;
    for (std::size_t i = 0; i < numbers.size() && (i + 1) * bytes <= std::size_t(all.size()); ++i)
        frames.push_back(all.mid(qsizetype(i * bytes), qsizetype(bytes)));
    return frames;
}

// In a long program stream a seek starts from the key frame of the frame asked for (the
// cost is in bench_vintorel): frames near the start, the middle and the end read after a
// fresh open, and backwards through one source, are ffmpeg's frames read straight through.
TEST_F(VintorelDecoder, FramesOfALongProgramStreamAfterASeekAreTheFramesReadStraightThrough)
{
    av_log_set_level(AV_LOG_QUIET);
    const QString video = longProgramStream();
    ASSERT_FALSE(video.isEmpty());
    const std::string path = video.toStdString();
    std::string error;
    VideoSource source;
    ASSERT_TRUE(source.open(path, VideoSource::Clock::now() + 60s, error)) << error;
    ASSERT_EQ(source.info().frameCount, 3000);
    const std::size_t bytes = std::size_t(source.frameBytes());
    // Near the start, around a join of two copies of the clip, the middle and the end.
    const std::vector<int64_t> numbers = {0, 5, 13, 119, 120, 121, 1500, 1511, 2890, 2995, 2999};
    const std::vector<QByteArray> expected = ffmpegFrames(video, numbers, bytes);
    ASSERT_EQ(expected.size(), numbers.size());

    std::vector<unsigned char> frame(bytes);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        VideoSource fresh;
        ASSERT_TRUE(fresh.open(path, VideoSource::Clock::now() + 60s, error)) << error;
        EXPECT_EQ(fresh.readFrame(numbers[i], frame.data(), {}), FrameResult::Decoded) << numbers[i];
        EXPECT_TRUE(QByteArray::fromRawData(reinterpret_cast<const char*>(frame.data()), qsizetype(bytes)) == expected[i])
            << "frame " << numbers[i] << " after a fresh open";
        // From a packet or two before the key frame of its group of 12, not from the start.
        EXPECT_LE(fresh.packetsRead(), 40) << "frame " << numbers[i];
    }
    for (std::size_t i = numbers.size(); i-- > 0;) {
        EXPECT_EQ(source.readFrame(numbers[i], frame.data(), {}), FrameResult::Decoded) << numbers[i];
        EXPECT_TRUE(QByteArray::fromRawData(reinterpret_cast<const char*>(frame.data()), qsizetype(bytes)) == expected[i])
            << "frame " << numbers[i] << " read backwards";
    }
}

// A file name may hold line feeds and backslashes, also a backslash before an "n".
TEST_F(VintorelDecoder, FileNamesWithLineFeedsOpen)
{
    const QString video = stripes(QStringLiteral("line\nfeed \\n and \\.mp4"), 10, {"-c:v", "libx264", "-g", "5"});
    ASSERT_TRUE(QFileInfo::exists(video));
    VINTOREL& client = start();
    open(client, video, 1);
    EXPECT_EQ(client.FrameCount, 10);
    client.Seek(7);
    ASSERT_TRUE(client.Read());
    ASSERT_TRUE(client.GetData());
    EXPECT_EQ(shown(client, 0), 7);
}

// A cut made by stream copy starts between key frames: the container's edit list hides the
// frames before the cut, which are decoded but not shown. Frame 0 is the first one shown.
TEST_F(VintorelDecoder, FramesCutAwayByAnEditListAreNotCounted)
{
    const QString whole = stripes(QStringLiteral("whole.mp4"), 90, {"-c:v", "libx264", "-bf", "3", "-g", "30"});
    QProcess cut;
    cut.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-ss", "0.5", "-i", whole, "-c", "copy", path("cut.mp4")});
    ASSERT_TRUE(cut.waitForFinished(60000));
    ASSERT_EQ(cut.exitCode(), 0);

    VINTOREL& client = start();
    open(client, path(QStringLiteral("cut.mp4")), 20);
    EXPECT_EQ(client.FrameCount, 77);  // frames 13 to 89 of the whole
    for (std::int64_t first : {std::int64_t(40), std::int64_t(0)}) {
        client.Seek(first);
        ASSERT_TRUE(client.Read());
        ASSERT_TRUE(client.GetData());
        for (int j = 0; j < 20; ++j)
            EXPECT_EQ(shown(client, j), 13 + first + j) << first << "+" << j;
    }
}

TEST_F(VintorelDecoder, ReadsPastTheEndAreAnsweredWithTheLastFrame)
{
    const QString video = stripes(QStringLiteral("short.mp4"), 30, {"-c:v", "libx264", "-bf", "2", "-g", "10"});
    VINTOREL& client = start();
    open(client, video, 20);
    client.Seek(25);
    ASSERT_TRUE(client.Read());
    ASSERT_TRUE(client.GetData());
    for (int j = 0; j < 20; ++j)
        EXPECT_EQ(shown(client, j), std::min(25 + j, 29)) << j;

    client.Seek(1000);
    ASSERT_TRUE(client.Read());
    ASSERT_TRUE(client.GetData());
    EXPECT_EQ(shown(client, 0), 29);
    EXPECT_EQ(shown(client, 19), 29);
}

// A read that runs out of the time the client gave it is refused, never answered with other
// frames; the same delay within a longer limit is answered. (The delay is the decoder's own,
// made for tests: every read counts as begun that much earlier.)
TEST_F(VintorelDecoder, ReadThatRunsOutOfTimeIsRefused)
{
    const QString video = stripes(QStringLiteral("slow.mp4"), 30, {"-c:v", "libx264", "-bf", "2", "-g", "10"});
    ScopedEnv env;
    env.set("VINTOREL_TEST_READ_DELAY_MS", QStringLiteral("1500"));
    VINTOREL& hurried = start();
    VINTOREL& patient = start();
    ASSERT_TRUE(hurried.TimeOut(1));
    ASSERT_TRUE(patient.TimeOut(30));
    for (VINTOREL* client : {&hurried, &patient})
        open(*client, video, 1);

    hurried.Seek(17);
    EXPECT_FALSE(hurried.Read());
    EXPECT_TRUE(hurried.ResultFailed());
    EXPECT_EQ(hurried.NextFrame, 17);
    // A batch read ahead is refused too: its wait ends at once instead of running out.
    hurried.SetFramesBuf(5);
    hurried.Seek(3);
    ASSERT_TRUE(hurried.ReadAsync());
    while (!hurried.Result() && !hurried.ResultFailed())
        ASSERT_TRUE(hurried.DecoderAlive());
    EXPECT_TRUE(hurried.ResultFailed());

    patient.Seek(17);
    ASSERT_TRUE(patient.Read());
    EXPECT_FALSE(patient.ResultFailed());
    ASSERT_TRUE(patient.GetData());
    EXPECT_EQ(shown(patient, 0), 17);
}

// Numbers near the largest there is: a read whose first + count still fits is answered with
// the last frame; one past it is refused, never wrapped round to frame 0.
TEST_F(VintorelDecoder, ReadsAtTheLargestFrameNumbers)
{
    const QString video = stripes(QStringLiteral("short.mp4"), 10, {"-c:v", "libx264", "-g", "5"});
    VINTOREL& client = start();
    open(client, video, 2);
    const MappedBlock result = MappedBlock::open(blockName(Block::Result, client.EffectiveShare()), kMapSize);
    ASSERT_TRUE(result.valid());
    const struct Case {
        const char* read;
        ReplyState state;
    } cases[] = {
        {"read 9223372036854775805 2", ReplyState::Matched},
        {"read 9223372036854775806 2", ReplyState::Failed},
        {"read 9223372036854775807 1", ReplyState::Failed},
        {"read 9223372036854775807", ReplyState::Failed},
        {"read -9223372036854775808 2", ReplyState::Matched},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(client.Command(QString::fromLatin1(k.read)));
        ReplyState state = ReplyState::None;
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (state == ReplyState::None && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(1ms);
            state = matchReply(result.data(), k.read);
        }
        EXPECT_EQ(state, k.state) << k.read;
        if (state == ReplyState::Matched) {
            ASSERT_TRUE(client.GetData());
            // Before the start: the first frame.
            const int want = k.read[5] == '-' ? 0 : 9;
            EXPECT_EQ(shown(client, 0), want) << k.read;
            EXPECT_EQ(shown(client, 1), want) << k.read;
        }
    }
}

TEST_F(VintorelDecoder, CloseThenOpenAnotherOfOtherSize)
{
    const QString first = stripes(QStringLiteral("first.mp4"), 30, {"-c:v", "libx264"});
    const QString second = make(QStringLiteral("second.mkv"),
                                QStringLiteral("color=white:size=320x200:rate=10:duration=4"), {"-c:v", "ffv1"});
    VINTOREL& client = start();
    open(client, first, 1);
    client.Seek(17);
    ASSERT_TRUE(client.Read());
    ASSERT_TRUE(client.GetData());
    EXPECT_EQ(shown(client, 0), 17);

    ASSERT_TRUE(client.Close());
    open(client, second, 2);
    EXPECT_EQ(client.FrameWidth, 320);
    EXPECT_EQ(client.FrameHeight, 200);
    EXPECT_EQ(client.FrameCount, 40);
    client.Seek(38);
    ASSERT_TRUE(client.Read());
    ASSERT_TRUE(client.GetData());
    ASSERT_EQ(client.FrameBuffer.size(), std::size_t(2 * 320 * 200 * 3));
    EXPECT_TRUE(std::all_of(client.FrameBuffer.begin(), client.FrameBuffer.end(),
                            [](unsigned char c) { return c == 255; }));
}

TEST_F(VintorelDecoder, DamagedAndNonVideoFilesAreRefused)
{
    const QString good = stripes(QStringLiteral("good.mp4"), 25, {"-c:v", "libx264"});
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = goodFile.readAll();

    auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path(name);
    };
    QByteArray scrambled = bytes;
    for (qsizetype i = 0; i < scrambled.size(); i += 2)
        scrambled[i] = char(i * 37);
    const QStringList refused = {
        write(QStringLiteral("notes.txt"), "just some words, not a video\n"),
        write(QStringLiteral("scrambled.mp4"), scrambled),
        write(QStringLiteral("cut.mp4"), bytes.left(200)),
        write(QStringLiteral("empty.mp4"), QByteArray()),
        write(QStringLiteral("list.m3u8"), "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + good.toUtf8() +
                                               "\n#EXT-X-ENDLIST\n"),
        make(QStringLiteral("sound.wav"), QStringLiteral("sine=duration=0.5"), {}),
        path(QStringLiteral("missing.mp4")),
        dir_->path(),
    };

    VINTOREL& client = start();
    for (const QString& file : refused) {
        client.ErrorText.clear();
        EXPECT_FALSE(client.Open(file)) << file.toStdString();
        EXPECT_TRUE(client.ErrorText.contains(QStringLiteral("Can't open file"))) << file.toStdString();
        EXPECT_FALSE(client.Opened);
    }
    // The decoder is still there for a good file.
    open(client, good, 1);
    EXPECT_EQ(client.FrameCount, 25);
}

TEST_F(VintorelDecoder, ExitAndSignalsLeaveNoNamesBehind)
{
    VINTOREL& client = start();
    const std::string share = client.EffectiveShare();
    const pid_t pid = client.DecoderPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(markerHeld(share));
    client.Exit();
    EXPECT_TRUE(processGone(pid, kProcessWait));
    EXPECT_FALSE(anyNameLeft(share));
    // The runtime folder goes with the last marker in it.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("vintorel"))));

    // SIGTERM and SIGINT clean up as "exit" does.
    for (int sig : {SIGTERM, SIGINT}) {
        QProcess decoder;
        const QString name = QStringLiteral("SIGNALLED_%1_%2").arg(sig).arg(::getpid());
        decoder.start(kDecoder, {name});
        ASSERT_TRUE(decoder.waitForStarted());
        ASSERT_TRUE(waitForMarker(name.toStdString(), kProcessWait));
        ::kill(pid_t(decoder.processId()), sig);
        ASSERT_TRUE(decoder.waitForFinished(int(kProcessWait.count())));
        EXPECT_EQ(decoder.exitStatus(), QProcess::NormalExit);
        EXPECT_FALSE(anyNameLeft(name.toStdString()));
    }
}

TEST_F(VintorelDecoder, ArgumentsAndNamesInUse)
{
    auto run = [](const QStringList& args) {
        QProcess decoder;
        decoder.start(kDecoder, args);
        EXPECT_TRUE(decoder.waitForFinished(int(kProcessWait.count())));
        return decoder.exitCode();
    };
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({QStringLiteral("A"), QStringLiteral("B")}), 2);
    EXPECT_EQ(run({QStringLiteral("bad/name")}), 2);
    EXPECT_EQ(run({QString(101, QLatin1Char('A'))}), 2);

    // A live decoder keeps its name: a second one of that name ends with code 3.
    VINTOREL& client = start();
    EXPECT_EQ(run({QString::fromStdString(client.EffectiveShare())}), 3);
    EXPECT_TRUE(client.DecoderAlive());

    // Names left by a decoder that was killed are cleared by the next one.
    const std::string share = client.EffectiveShare();
    ::kill(client.DecoderPid(), SIGKILL);
    ASSERT_TRUE(processGone(client.DecoderPid(), kProcessWait));
    ASSERT_TRUE(blockExists(Block::Command, share));
    QProcess next;
    next.start(kDecoder, {QString::fromStdString(share)});
    ASSERT_TRUE(next.waitForStarted());
    EXPECT_TRUE(waitForMarker(share, kProcessWait));
    next.terminate();
    EXPECT_TRUE(next.waitForFinished(int(kProcessWait.count())));
    EXPECT_FALSE(anyNameLeft(share));
}

// Copies the video stream of `from` into a new file `to` with the given display matrix.
bool remuxWithDisplayMatrix(const QString& from, const QString& to, const std::array<int32_t, 9>& matrix)
{
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(from).constData(), nullptr, nullptr) < 0)
        return false;
    AVFormatContext* out = nullptr;
    bool ok = avformat_find_stream_info(in, nullptr) >= 0
              && avformat_alloc_output_context2(&out, nullptr, nullptr, QFile::encodeName(to).constData()) >= 0;
    AVStream* stream = ok ? avformat_new_stream(out, nullptr) : nullptr;
    ok = stream && avcodec_parameters_copy(stream->codecpar, in->streams[0]->codecpar) >= 0;
    if (ok) {
        stream->codecpar->codec_tag = 0;
        stream->time_base = in->streams[0]->time_base;
        auto* side = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * matrix.size()));
        ok = side != nullptr;
        if (ok)
            std::copy(matrix.begin(), matrix.end(), side);
    }
    ok = ok && avio_open(&out->pb, QFile::encodeName(to).constData(), AVIO_FLAG_WRITE) >= 0
         && avformat_write_header(out, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    while (ok && av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == 0) {
            av_packet_rescale_ts(packet, in->streams[0]->time_base, stream->time_base);
            packet->stream_index = 0;
            ok = av_interleaved_write_frame(out, packet) >= 0;
        }
        av_packet_unref(packet);
    }
    ok = ok && av_write_trailer(out) >= 0;
    av_packet_free(&packet);
    if (out) {
        avio_closep(&out->pb);
        avformat_free_context(out);
    }
    avformat_close_input(&in);
    return ok;
}

// A portrait phone video is stored on its side with a display matrix that turns it upright;
// the decoder shows every frame as players do (ffmpeg's own turned output is the reference),
// and its open reply gives the size as shown.
TEST_F(VintorelDecoder, FramesAreShownUpright)
{
    // Every pixel different, kept exactly (PNG frames).
    const QString stored = make(QStringLiteral("stored.mov"),
                                QStringLiteral("color=black:size=48x32:rate=25:duration=0.12,format=gbrp,"
                                               "geq=r='X*5':g='Y*7':b='N*50+X'"),
                                {"-c:v", "png", "-pix_fmt", "rgb24"});
    const QString tagged = path(QStringLiteral("rotate90.mov"));
    QProcess copy;
    copy.start(QStringLiteral("ffmpeg"),
               {"-v", "error", "-y", "-i", stored, "-c", "copy", "-metadata:s:v", "rotate=90", tagged});
    ASSERT_TRUE(copy.waitForFinished(60000));
    ASSERT_EQ(copy.exitCode(), 0);
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v", "-show_entries",
                                            "stream_side_data=rotation", "-of", "csv=p=0", tagged});
    ASSERT_TRUE(probe.waitForFinished(60000));
    ASSERT_EQ(probe.readAllStandardOutput().trimmed(), QByteArray("90")) << "the rotation tag was not written";

    constexpr int32_t one = 1 << 16, w = 1 << 30;
    const struct Case {
        const char* name;
        std::array<int32_t, 9> matrix;  // all zero: made by the ffmpeg command above
        bool turned;
    } cases[] = {
        {"rotate90.mov", {}, true},
        {"turn180.mov", {-one, 0, 0, 0, -one, 0, 0, 0, w}, false},
        {"turn270.mov", {0, one, 0, -one, 0, 0, 0, 0, w}, true},
        {"mirrored.mov", {-one, 0, 0, 0, one, 0, 0, 0, w}, false},
        {"upside-down.mov", {one, 0, 0, 0, -one, 0, 0, 0, w}, false},
        {"turned-mirrored.mov", {0, one, 0, one, 0, 0, 0, 0, w}, true},
    };
    const auto shownByFfmpeg = [](const QString& video) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
        EXPECT_TRUE(ffmpeg.waitForFinished(200000));
        const QByteArray frames = ffmpeg.readAllStandardOutput();
        EXPECT_EQ(frames.size(), 3 * 48 * 32 * 3);
        return frames;
    };
    const QByteArray asStored = shownByFfmpeg(stored);
    VINTOREL& client = start();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString video = path(QString::fromLatin1(k.name));
        if (k.matrix[8] != 0)
            ASSERT_TRUE(remuxWithDisplayMatrix(stored, video, k.matrix));
        const QByteArray shown = shownByFfmpeg(video);
        ASSERT_NE(shown, asStored);

        open(client, video, 3);
        EXPECT_EQ(client.FrameWidth, k.turned ? 32 : 48);
        EXPECT_EQ(client.FrameHeight, k.turned ? 48 : 32);
        client.Seek(0);
        ASSERT_TRUE(client.Read());
        ASSERT_TRUE(client.GetData());
        ASSERT_EQ(client.FrameBuffer.size(), std::size_t(shown.size()));
        EXPECT_TRUE(std::equal(client.FrameBuffer.begin(), client.FrameBuffer.end(),
                               reinterpret_cast<const unsigned char*>(shown.constData())));
    }
}

// Band reads hold the bands' pixels packed, band after band, with the bytes of a whole-frame
// read, in every orientation a display matrix can ask for, on 4:2:0 H.264 (converted only in
// the bands) and on RGB frames (converted whole); a read's size is what its bands hold.
TEST_F(VintorelDecoder, BandReadsHoldTheBandsPackedWithTheWholeFramesBytes)
{
    constexpr int32_t one = 1 << 16, w = 1 << 30;
    const std::array<int32_t, 9> matrices[] = {
        {one, 0, 0, 0, one, 0, 0, 0, w},   {0, one, 0, -one, 0, 0, 0, 0, w}, {-one, 0, 0, 0, -one, 0, 0, 0, w},
        {0, -one, 0, one, 0, 0, 0, 0, w},  {-one, 0, 0, 0, one, 0, 0, 0, w}, {one, 0, 0, 0, -one, 0, 0, 0, w},
        {0, one, 0, one, 0, 0, 0, 0, w},
    };
    // Rows of a multiple of 16 pixels, as libswscale's vector code likes them, where the bands' are not.
    const QString h264 = make(QStringLiteral("band.mp4"), QStringLiteral("testsrc=size=64x48:rate=25:duration=0.12"),
                              {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const QString rgb = make(QStringLiteral("band.mov"), QStringLiteral("testsrc=size=50x34:rate=25:duration=0.12"),
                             {"-c:v", "png", "-pix_fmt", "rgb24"});
    // Odd edges (widened for the conversion on every side), one band inside another's 2 x 2
    // blocks, one overlapping another, and one at the frame's bottom right corner.
    const auto bandsOf = [](int fw, int fh) {
        return std::vector<VINTOREL::Band>{{5, 3, 9, 21}, {15, 1, 1, 7}, {9, 20, 12, 5}, {fw - 3, fh - 5, 3, 5}};
    };
    int video = 0;
    for (const QString& stored : {h264, rgb}) {
        for (const auto& matrix : matrices) {
            SCOPED_TRACE(testing::Message() << stored.toStdString() << " matrix " << video);
            const QString tagged = path(QStringLiteral("tagged%1.mov").arg(video++));
            ASSERT_TRUE(remuxWithDisplayMatrix(stored, tagged, matrix));
            VINTOREL& client = start();
            EXPECT_FALSE(client.SetBands({{1, 1, 4, 4}})) << "no video open";
            open(client, tagged, 3);
            const int fw = client.FrameWidth, fh = client.FrameHeight;
            const std::vector<VINTOREL::Band> bands = bandsOf(fw, fh);
            EXPECT_FALSE(client.SetBands({{1, 1, 4, 4}, {fw - 3, 0, 4, 4}})) << "leaves the frame";
            EXPECT_FALSE(client.SetBands({{0, 0, 0, 4}})) << "empty";
            EXPECT_FALSE(client.SetBands({})) << "none";
            EXPECT_FALSE(client.SetBands(std::vector<VINTOREL::Band>(33, {0, 0, 2, 2}))) << "more than 32";
            ASSERT_TRUE(client.SetBands(bands)) << client.ErrorText.toStdString();
            std::size_t bandBytes = 0;
            for (const VINTOREL::Band& b : bands)
                bandBytes += std::size_t(b.w) * b.h * 3;
            EXPECT_EQ(client.ReadFrameBytes(), std::int64_t(bandBytes));
            ASSERT_TRUE(client.SetFramesBuf(3));
            ASSERT_TRUE(client.ResizeVideoBuf());
            EXPECT_EQ(client.FrameBuffer.size(), 3 * bandBytes);
            client.Seek(0);
            ASSERT_TRUE(client.Read());
            ASSERT_TRUE(client.GetData());
            const std::vector<unsigned char> packed = client.FrameBuffer;

            ASSERT_TRUE(client.ClearBand());
            ASSERT_TRUE(client.SetFramesBuf(3));
            ASSERT_TRUE(client.ResizeVideoBuf());
            client.Seek(0);
            ASSERT_TRUE(client.Read());
            ASSERT_TRUE(client.GetData());
            const std::vector<unsigned char>& whole = client.FrameBuffer;
            ASSERT_EQ(whole.size(), std::size_t(3) * fw * fh * 3);
            int wrong = 0;
            const unsigned char* p = packed.data();
            for (int j = 0; j < 3; ++j)
                for (const VINTOREL::Band& b : bands)
                    for (int y = b.y; y < b.y + b.h; ++y)
                        for (int x = b.x; x < b.x + b.w; ++x, p += 3)
                            wrong += !std::equal(p, p + 3, &whole[((std::size_t(j) * fh + y) * fw + x) * 3]);
            EXPECT_EQ(wrong, 0);
        }
    }
}

// Without XDG_RUNTIME_DIR the markers go to a folder in the temporary folder that any local
// user could take first, and block names that others could guess would stop a decoder from
// making its own. Whatever is planted, the preview still starts and shows its frames; what
// is not ours is left as it is.
TEST_F(VintorelDecoder, PreviewStartsWhateverIsPlantedInItsWay)
{
    const QString video = stripes(QStringLiteral("planted.mp4"), 10, {"-c:v", "libx264", "-g", "5"});
    const bool root = ::geteuid() == 0;
    const pid_t pid = ::getpid();
    // Names the next preview's blocks would have if they were made of its name and pid alone.
    std::vector<std::string> guessed;

    enum class Where { Cache, Tmp };
    const struct Case {
        const char* what;
        Where where;  // the folder the markers end up in
        std::function<bool(const QString& taken)> plant;
    } cases[] = {
        {"plain file", Where::Cache, [](const QString& taken) { return QFile(taken).open(QIODevice::WriteOnly); }},
        {"link to a folder", Where::Cache,
         [this](const QString& taken) { return QFile::link(dir_->path(), taken); }},
        {"link to nowhere", Where::Cache,
         [this](const QString& taken) { return QFile::link(path(QStringLiteral("nowhere")), taken); }},
        // Only root can give a folder to another user.
        {"folder of another user", Where::Cache,
         [root](const QString& taken) {
             return root && QDir().mkpath(taken) && ::chown(QFile::encodeName(taken).constData(), 65534, 65534) == 0;
         }},
        {"guessed block names", Where::Tmp,
         [this, root, pid, &guessed](const QString&) {
             for (const Block b : {Block::Command, Block::Result, Block::Data})
                 guessed.push_back(blockName(b, "TALVEX3D_" + std::to_string(clients_.size()) + "_" + std::to_string(pid)));
             for (const std::string& name : guessed) {
                 const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
                 if (fd < 0)
                     return false;
                 if (root && ::fchown(fd, 65534, 65534) != 0)
                     return false;
                 ::close(fd);
             }
             return true;
         }},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString tmp = path(QStringLiteral("tmp%1").arg(row));
        const QString cache = path(QStringLiteral("cache%1").arg(row++));
        ASSERT_TRUE(QDir().mkpath(tmp));
        const QString taken = tmp + QStringLiteral("/vintorel-%1").arg(::geteuid());
        if (!k.plant(taken)) {
            EXPECT_FALSE(root) << "could not plant";
            continue;
        }
        QFileInfo before(taken);
        before.setCaching(false);
        const bool wasLink = before.isSymLink();
        ScopedEnv env;
        env.unset("XDG_RUNTIME_DIR");
        env.set("TMPDIR", tmp);
        env.set("XDG_CACHE_HOME", cache);

        VINTOREL& client = start();
        open(client, video, 2);
        client.Seek(4);
        ASSERT_TRUE(client.Read());
        ASSERT_TRUE(client.GetData());
        EXPECT_EQ(shown(client, 0), 4);
        EXPECT_EQ(shown(client, 1), 5);
        const std::string share = client.EffectiveShare();
        const QString marker = QString::fromStdString(markerPath(share));
        EXPECT_TRUE(marker.startsWith((k.where == Where::Cache ? cache : tmp) + QLatin1Char('/')))
            << marker.toStdString();
        client.Exit();
        EXPECT_FALSE(anyNameLeft(share));

        // What was planted is still there as it was.
        EXPECT_EQ(before.isSymLink(), wasLink);
        if (k.where == Where::Tmp) {
            for (const std::string& name : guessed) {
                struct stat st {};
                const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
                EXPECT_GE(fd, 0) << name;
                if (fd >= 0 && root) {
                    EXPECT_EQ(::fstat(fd, &st), 0);
                    EXPECT_EQ(st.st_uid, 65534u);
                }
                if (fd >= 0)
                    ::close(fd);
                ::shm_unlink(name.c_str());
            }
        }
    }
}

// Decoders slowed at each step of their start, several clients at once: the first command
// (here the open) waits for the decoder to be up, however long that takes, and is taken
// whichever side runs first. A decoder slower than any fixed wait is waited for too.
TEST_F(VintorelDecoder, EveryOpenIsAnsweredWhicheverStepTheDecoderIsSlowAt)
{
    const QString video = stripes(QStringLiteral("start.mp4"), 10, {"-c:v", "libx264", "-g", "5"});
    const struct Row {
        const char* delay;  // VINTOREL_TEST_START_DELAY
    } rows[] = {{""}, {"begin:6000"}, {"blocks:1500"}, {"marker:300"}, {"marker:1500"}};
    constexpr int perRow = 3;
    std::vector<std::pair<const char*, VINTOREL*>> started;
    for (const Row& row : rows) {
        ScopedEnv env;
        env.set("VINTOREL_TEST_START_DELAY", QString::fromLatin1(row.delay));
        for (int i = 0; i < perRow; ++i)
            started.emplace_back(row.delay, &start(false));
    }
    std::vector<std::thread> threads;
    std::vector<int> frameShown(started.size(), -1);
    for (std::size_t i = 0; i < started.size(); ++i) {
        threads.emplace_back([&, i] {
            VINTOREL& c = *started[i].second;
            if (c.Open(video) && c.SetFramesBuf(1) && c.ResizeVideoBuf()) {
                c.Seek(7);
                if (c.Read() && c.GetData())
                    frameShown[i] = shown(c, 0);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < started.size(); ++i)
        EXPECT_EQ(frameShown[i], 7) << "slowed at " << started[i].first << ": " << started[i].second->ErrorText.toStdString();
}

// Without XDG_RUNTIME_DIR, a TMPDIR that names no folder the markers can go in is skipped by
// the decoder and the client alike: the client finds the marker where the decoder published
// it (the cache folder), and the decoder's exit leaves no marker behind.
TEST_F(VintorelDecoder, MarkerIsFoundWhateverTheTemporaryFolder)
{
    const bool root = ::geteuid() == 0;
    const QString rootFolder = QStringLiteral("/vintorel-%1").arg(::geteuid());
    const bool rootFolderBefore = QFileInfo::exists(rootFolder);
    // Root may write in any folder of mode 0500; a folder of the kernel's it cannot make.
    const QString readOnly = root ? QStringLiteral("/proc") : path(QStringLiteral("readonly"));
    if (!root) {
        ASSERT_TRUE(QDir().mkpath(readOnly));
        ::chmod(QFile::encodeName(readOnly).constData(), 0500);
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), path(QStringLiteral("to-root"))));
    const struct Case {
        const char* what;
        QString tmpdir;
    } cases[] = {
        {"missing", path(QStringLiteral("missing"))},
        {"root", QStringLiteral("/")},
        {"root spelt otherwise", QStringLiteral("//./")},
        // ".." after a link is taken where the link leads: a link to the root, and up from it.
        {"root through a link", path(QStringLiteral("to-root")) + QStringLiteral("/..")},
        {"empty", QString()},
        {"relative", QStringLiteral("tmp")},
        {"not writable", readOnly},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString cache = path(QStringLiteral("cache%1").arg(row++));
        ScopedEnv env;
        env.unset("XDG_RUNTIME_DIR");
        env.set("TMPDIR", k.tmpdir);
        env.set("XDG_CACHE_HOME", cache);

        VINTOREL& client = start();
        const std::string share = client.EffectiveShare();
        EXPECT_TRUE(markerHeld(share));
        const QString marker = QString::fromStdString(markerPath(share));
        EXPECT_TRUE(marker.startsWith(cache + QStringLiteral("/vintorel/"))) << marker.toStdString();
        client.Exit();
        clients_.pop_back();
        EXPECT_FALSE(anyNameLeft(share));
        const QStringList left = QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const QStringList inFolder =
            QDir(cache + QStringLiteral("/vintorel")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_TRUE(inFolder.isEmpty()) << inFolder.join(' ').toStdString() << " " << left.join(' ').toStdString();
    }
    if (!rootFolderBefore) {
        EXPECT_FALSE(QFileInfo::exists(rootFolder));
    }
    if (!root)
        ::chmod(QFile::encodeName(readOnly).constData(), 0700);
}

// When no folder at all can hold the markers the decoder ends at once, and the open's wait for
// it to be up ends with it instead of looking for a marker that will never come.
TEST_F(VintorelDecoder, StartEndsWhenTheDecoderFindsNoMarkerFolder)
{
    const QString notAFolder = path(QStringLiteral("file"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ScopedEnv env;
    env.unset("XDG_RUNTIME_DIR");
    env.set("TMPDIR", path(QStringLiteral("missing")));
    env.set("XDG_CACHE_HOME", notAFolder + QStringLiteral("/cache"));

    VINTOREL client;
    client.SetShareName(QStringLiteral("TALVEX3D_NOWHERE"));
    client.SetEXE(kDecoder);
    VintorelTiming timing;
    timing.runPause = 20ms;
    client.SetTiming(timing);
    client.Run();
    EXPECT_FALSE(client.Open(path(QStringLiteral("none.mp4"))));
    EXPECT_FALSE(client.DecoderAlive());
}

// Started by KilledClientTakesItsDecoder as a separate process: a client that runs its
// decoder, tells its share and pid, and waits to be killed.
TEST_F(VintorelDecoder, DISABLED_ClientThatWaitsToBeKilled)
{
    VINTOREL& client = start();
    std::printf("%s %d\n", client.EffectiveShare().c_str(), int(client.DecoderPid()));
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(1s);
}

TEST_F(VintorelDecoder, KilledClientTakesItsDecoder)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VINTOREL_TEST_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QString::fromLocal8Bit(program_invocation_name),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=VintorelDecoder.DISABLED_ClientThatWaitsToBeKilled")});
    ASSERT_TRUE(child.waitForStarted());
    // Its output holds a line "<share> <decoder pid>".
    QByteArray output;
    QList<QByteArray> fields;
    const auto end = std::chrono::steady_clock::now() + kProcessWait;
    while (fields.size() != 2 && std::chrono::steady_clock::now() < end) {
        child.waitForReadyRead(100);
        output += child.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("TALVEX3D_") && line.count(' ') == 1)
                fields = line.split(' ');
        }
    }
    ASSERT_EQ(fields.size(), 2) << output.toStdString();
    const std::string share = fields[0].toStdString();
    const pid_t decoder = pid_t(fields[1].toInt());
    ASSERT_GT(decoder, 0);
    ASSERT_TRUE(markerHeld(share));

    child.kill();
    child.waitForFinished(int(kProcessWait.count()));
    EXPECT_TRUE(processGone(decoder, kProcessWait));
    EXPECT_FALSE(anyNameLeft(share));
}

// A client can end before its decoder has set up the death signal; the decoder, handed on to
// another parent, then finds its client gone by the process id in the share, ends at once and
// makes nothing.
TEST_F(VintorelDecoder, DecoderOfAnEndedClientEndsAtOnce)
{
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(int(kProcessWait.count())));
    const std::string share = "TALVEX3D_A_" + std::to_string(pid);
    QProcess decoder;
    decoder.start(kDecoder, {QString::fromStdString(share)});
    ASSERT_TRUE(decoder.waitForFinished(int(kProcessWait.count())));
    EXPECT_EQ(decoder.exitCode(), 0);
    EXPECT_FALSE(anyNameLeft(share));
}

// When counting would take longer than the client waits for "open", the container's
// count and the frame rate stand in, and frames are still found by number; but not a count
// larger than the file could hold, which only a damaged header gives.
TEST_F(VintorelDecoder, CountFromTheContainerWhenIndexingRunsOutOfTime)
{
    const auto openLate = [](const QString& video, VideoSource& source) {
        source.setBackgroundIndexing(false);
        std::string error;
        EXPECT_TRUE(source.open(video.toStdString(), VideoSource::Clock::now() - 1s, error)) << error;
        return source.isOpen();
    };
    // Frame 0 and others before the frame read last are found again from the start of the file.
    const QStringList h264 = {"-c:v", "libx264", "-bf", "2", "-g", "15"};
    // In AVI the times of frames that others refer to are not stored.
    const QStringList mpeg4 = {"-c:v", "mpeg4", "-bf", "2", "-g", "12", "-q:v", "3"};
    for (const auto& [name, encode] : {std::pair{"cfr.mp4", h264}, {"cfr.mkv", h264}, {"cfr.avi", mpeg4}}) {
        SCOPED_TRACE(name);
        const QString video = stripes(QString::fromLatin1(name), 60, encode);
        VideoSource source;
        ASSERT_TRUE(openLate(video, source));
        EXPECT_FALSE(source.countIsExact());
        EXPECT_EQ(source.info().frameCount, 60);
        std::vector<unsigned char> frame(std::size_t(source.frameBytes()));
        for (int f : {45, 3, 30, 31, 59, 0, 16}) {
            EXPECT_EQ(source.readFrame(f, frame.data(), {}), FrameResult::Decoded) << f;
            EXPECT_EQ(frameNumber(frame.data()), f);
        }
        EXPECT_FALSE(source.framesExact());
    }

    // A segment Duration (id 0x4489, an 8-byte big-endian double in milliseconds) of 30000 years.
    const QString damaged = path(QStringLiteral("cfr.mkv"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf(QByteArray("\x44\x89\x88", 3));
    ASSERT_GE(at, 0);
    const quint64 bits = qToBigEndian(std::bit_cast<quint64>(1e15));
    bytes.replace(at + 3, 8, reinterpret_cast<const char*>(&bits), 8);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    VideoSource counted;
    ASSERT_TRUE(openLate(damaged, counted));
    EXPECT_TRUE(counted.countIsExact());
    EXPECT_EQ(counted.info().frameCount, 60);
}

// Ten decoders opening one variable-rate video that no decoder has indexed yet, at once, as a
// build's workers do: each answers only with the whole index, so all give the exact count and
// rate and the same frames; the video is indexed once and its index left in the cache.
TEST_F(VintorelDecoder, TenDecodersOpeningOneNewVideoAgree)
{
    constexpr int frames = 240;
    const QString video = stripes(QStringLiteral("vfr.mkv"), frames,
                                  {"-vf", "settb=1/1000,setpts=if(lt(N\\,120)\\,N*40\\,4800+(N-120)*80)",
                                   "-fps_mode", "passthrough", "-c:v", "libx264", "-bf", "2", "-g", "25"});
    std::vector<VINTOREL*> clients;
    for (int i = 0; i < 10; ++i)
        clients.push_back(&start(false));
    std::vector<std::thread> opens;
    std::vector<int> opened(clients.size());
    for (std::size_t i = 0; i < clients.size(); ++i)
        opens.emplace_back([&, i] { opened[i] = clients[i]->Open(video) && clients[i]->SetFramesBuf(1) &&
                                                clients[i]->ResizeVideoBuf(); });
    for (std::thread& t : opens)
        t.join();
    for (std::size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(opened[i]);
        VINTOREL& c = *clients[i];
        EXPECT_EQ(c.FrameCount, frames);
        EXPECT_NEAR(c.Fps, 239.0 / 14.32, 0.01);  // 120 frames at 25, then 120 at 12.5 a second
        for (int f : {0, 119, 120, 121, 200, 239}) {
            c.Seek(f);
            ASSERT_TRUE(c.Read());
            ASSERT_TRUE(c.GetData());
            EXPECT_EQ(shown(c, 0), f) << "frame " << f;
        }
    }
    const QStringList entries = QDir(path(QStringLiteral("vintorel-index"))).entryList({QStringLiteral("*.index")});
    EXPECT_EQ(entries.size(), 1);
}

// The index cache serves only the file it was made for, and only whole: an entry cut short, or
// left by a file since changed, is indexed anew; a file changed at the same path gives its own count.
TEST_F(VintorelDecoder, IndexCacheServesOnlyTheFileItWasMadeFor)
{
    const QString video = stripes(QStringLiteral("cached.mp4"), 50, {"-c:v", "libx264", "-bf", "2", "-g", "10"});
    const auto openCached = [&](int count) {
        VideoSource source;
        source.setIndexCache(true);
        std::string error;
        EXPECT_TRUE(source.open(video.toStdString(), VideoSource::Clock::now() + 60s, error)) << error;
        EXPECT_EQ(source.info().frameCount, count);
        std::vector<unsigned char> frame(std::size_t(source.frameBytes()));
        EXPECT_EQ(source.readFrame(count - 3, frame.data(), {}), FrameResult::Decoded);
        EXPECT_EQ(frameNumber(frame.data()), count - 3);
        return source.indexFromCache();
    };
    EXPECT_FALSE(openCached(50));
    EXPECT_TRUE(openCached(50));

    const QDir cache(path(QStringLiteral("vintorel-index")));
    const QStringList entries = cache.entryList({QStringLiteral("*.index")});
    ASSERT_EQ(entries.size(), 1);
    const QString entry = cache.filePath(entries.front());
    ASSERT_EQ(::truncate(QFile::encodeName(entry).constData(), QFileInfo(entry).size() - 5), 0);
    EXPECT_FALSE(openCached(50));
    EXPECT_TRUE(openCached(50));

    // Changed in place: same size, another modification time.
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_FALSE(openCached(50));
    EXPECT_TRUE(openCached(50));
    stripes(QStringLiteral("cached.mp4"), 70, {"-c:v", "libx264", "-bf", "2", "-g", "10"});
    EXPECT_FALSE(openCached(70));

    // Bounded: with room for about one entry, a second video's entry pushes out the one used
    // least lately, and an index larger than the bound is not kept at all.
    const qint64 one = QFileInfo(entry).size();
    IndexCache::setMaxBytes(one + one / 2);
    const auto restore = qScopeGuard([] { IndexCache::setMaxBytes(0); });
    const QString other = stripes(QStringLiteral("other.mp4"), 72, {"-c:v", "libx264", "-g", "10"});
    VideoSource source;
    source.setIndexCache(true);
    std::string error;
    ASSERT_TRUE(source.open(other.toStdString(), VideoSource::Clock::now() + 60s, error)) << error;
    EXPECT_FALSE(source.indexFromCache());
    const QStringList left = cache.entryList({QStringLiteral("*.index")});
    ASSERT_EQ(left.size(), 1);
    EXPECT_NE(left.front(), entries.front());
    const QString large = stripes(QStringLiteral("large.mp4"), 200, {"-c:v", "libx264", "-g", "10"});
    ASSERT_TRUE(source.open(large.toStdString(), VideoSource::Clock::now() + 60s, error)) << error;
    EXPECT_EQ(cache.entryList({QStringLiteral("*.index")}), left);

    // The lock of a video whose index was not kept (the large one) does not stay for ever: once
    // old, the next trim takes it; locks beside kept entries stay.
    for (const QString& lock : cache.entryList({QStringLiteral("*.lock")})) {
        QFile old(cache.filePath(lock));
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const QString small = stripes(QStringLiteral("small.mp4"), 20, {"-c:v", "libx264", "-g", "10"});
    ASSERT_TRUE(source.open(small.toStdString(), VideoSource::Clock::now() + 60s, error)) << error;
    const QStringList locks = cache.entryList({QStringLiteral("*.lock")});
    EXPECT_FALSE(locks.isEmpty());
    for (const QString& lock : locks)
        EXPECT_TRUE(QFileInfo::exists(cache.filePath(lock.chopped(5)))) << lock.toStdString();
}

// The cache trusts only what can be trusted: a video rewritten in place with its modification
// time set back is indexed anew (its change time moved); a named pipe at an entry's or its
// lock's name neither blocks the open nor serves; a cache folder that others may enter, or
// that is another user's, is not used at all.
TEST_F(VintorelDecoder, IndexCacheTrustsOnlyWhatIsItsOwn)
{
    const QString video = stripes(QStringLiteral("kept.mp4"), 50, {"-c:v", "libx264", "-bf", "2", "-g", "10"});
    const auto openCached = [&](int count = 50) {
        VideoSource source;
        source.setIndexCache(true);
        std::string error;
        EXPECT_TRUE(source.open(video.toStdString(), VideoSource::Clock::now() + 60s, error)) << error;
        EXPECT_EQ(source.info().frameCount, count);
        return source.indexFromCache();
    };
    const QByteArray videoName = QFile::encodeName(video);
    const struct Case {
        const char* what;
        bool rootOnly;
        std::function<bool(const QString& folder, const QString& entry)> spoil;
    } cases[] = {
        {"rewritten with its time set back", false,
         [&](const QString&, const QString&) {
             struct stat st {};
             QFile file(video);
             if (::stat(videoName.constData(), &st) != 0 || !file.open(QIODevice::ReadWrite))
                 return false;
             const QByteArray bytes = file.readAll();
             std::this_thread::sleep_for(20ms);  // past the file system's clock tick
             if (!file.seek(0) || file.write(bytes) != bytes.size() || !file.flush())
                 return false;
             file.close();
             const timespec times[2] = {st.st_atim, st.st_mtim};
             return ::utimensat(AT_FDCWD, videoName.constData(), times, 0) == 0;
         }},
        {"pipe at the entry", false,
         [](const QString&, const QString& entry) {
             const QByteArray name = QFile::encodeName(entry);
             return ::unlink(name.constData()) == 0 && ::mkfifo(name.constData(), 0600) == 0;
         }},
        {"pipe at the lock", false,
         [](const QString&, const QString& entry) {
             const QByteArray lock = QFile::encodeName(entry + QStringLiteral(".lock"));
             ::unlink(lock.constData());
             return ::unlink(QFile::encodeName(entry).constData()) == 0 && ::mkfifo(lock.constData(), 0600) == 0;
         }},
        {"folder others may write", false,
         [](const QString& folder, const QString&) { return ::chmod(QFile::encodeName(folder).constData(), 0777) == 0; }},
        {"folder others may read", false,
         [](const QString& folder, const QString&) { return ::chmod(QFile::encodeName(folder).constData(), 0755) == 0; }},
        {"folder of another user", true,
         [](const QString& folder, const QString&) {
             return ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
         }},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.rootOnly && ::geteuid() != 0)
            continue;
        ScopedEnv env;
        const QString base = path(QStringLiteral("cache%1").arg(row++));
        env.set("XDG_CACHE_HOME", base);
        EXPECT_FALSE(openCached());
        ASSERT_TRUE(openCached());
        const QString folder = base + QStringLiteral("/vintorel-index");
        const QStringList entries = QDir(folder).entryList({QStringLiteral("*.index")});
        ASSERT_EQ(entries.size(), 1);
        ASSERT_TRUE(k.spoil(folder, folder + QLatin1Char('/') + entries.front()));
        EXPECT_FALSE(openCached());
    }
}

// Decoders that wait for another's entry wait side by side: when it is written they all read it
// together, none holding the others up; when it could not be written (a full disk) each
// indexes at once, none waiting for another's turn.
TEST_F(VintorelDecoder, DecodersWaitingForAnEntryGoOnTogether)
{
    const QString video = path(QStringLiteral("any.mp4"));
    {
        QFile file(video);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not looked at");
    }
    const std::vector<IndexedPacket> index = {{0, 0, 0, 10, true, true}, {1, 1, 10, 10, false, true}};
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "entry written" : "entry not written");
        ScopedEnv env;
        env.set("XDG_CACHE_HOME", path(saved ? QStringLiteral("written") : QStringLiteral("unwritten")));
        auto first = std::make_unique<IndexCache>(video.toStdString());
        std::vector<IndexedPacket> packets;
        ASSERT_EQ(first->fetch(0, 100, packets, {}), IndexCache::Fetch::Index);

        constexpr int waiters = 4;
        std::vector<std::unique_ptr<IndexCache>> caches;
        for (int i = 0; i < waiters; ++i)
            caches.push_back(std::make_unique<IndexCache>(video.toStdString()));
        std::atomic<int> waiting{0};
        std::vector<IndexCache::Fetch> fetched(waiters, IndexCache::Fetch::Stopped);
        std::vector<std::thread> threads;
        const auto giveUp = std::chrono::steady_clock::now() + 60s;  // were they to wait for ever
        for (int i = 0; i < waiters; ++i) {
            threads.emplace_back([&, i] {
                bool counted = false;
                std::vector<IndexedPacket> got;
                fetched[std::size_t(i)] = caches[std::size_t(i)]->fetch(0, 100, got, [&] {
                    if (!counted) {
                        counted = true;
                        ++waiting;
                    }
                    return std::chrono::steady_clock::now() > giveUp;
                });
                if (fetched[std::size_t(i)] == IndexCache::Fetch::Loaded) {
                    EXPECT_EQ(got.size(), index.size());
                }
            });
        }
        while (waiting.load() < waiters)
            std::this_thread::sleep_for(1ms);
        if (saved)
            first->save(0, index);
        first.reset();
        // Every waiter returns while all of them are still there, and none holds the lock.
        for (std::thread& t : threads)
            t.join();
        for (int i = 0; i < waiters; ++i)
            EXPECT_EQ(fetched[std::size_t(i)], saved ? IndexCache::Fetch::Loaded : IndexCache::Fetch::Index) << i;
        const QStringList locks =
            QDir(path(saved ? QStringLiteral("written") : QStringLiteral("unwritten")) + QStringLiteral("/vintorel-index"))
                .entryList({QStringLiteral("*.lock")});
        ASSERT_EQ(locks.size(), 1);
        const int fd = ::open(QFile::encodeName(path(saved ? QStringLiteral("written") : QStringLiteral("unwritten")) +
                                                QStringLiteral("/vintorel-index/") + locks.front())
                                  .constData(),
                              O_RDWR);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
    }
}

// Decoders whose index cannot be kept (no file may pass 60000 bytes, as on a full disk: room
// for one frame's block, not for the entry) opening one video at once: every open is answered
// with the exact count, and nothing is left in the cache.
TEST_F(VintorelDecoder, SeveralDecodersOpenAVideoWhoseIndexCannotBeKept)
{
    constexpr int frames = 2500;  // an entry of about 72 KB
    const QString video = stripes(QStringLiteral("unkept.mp4"), frames, {"-c:v", "libx264", "-bf", "2", "-g", "25"});
    std::vector<VINTOREL*> clients;
    {
        // The decoders inherit the limit and SIGXFSZ ignored: a write past it fails with EFBIG.
        rlimit had {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &had), 0);
        struct sigaction ignore {}, old {};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
        rlimit small = had;
        small.rlim_cur = 60000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        for (int i = 0; i < 5; ++i)
            clients.push_back(&start(false));
        ::setrlimit(RLIMIT_FSIZE, &had);
        ::sigaction(SIGXFSZ, &old, nullptr);
    }
    std::vector<std::thread> opens;
    std::vector<std::int64_t> counted(clients.size(), -1);
    for (std::size_t i = 0; i < clients.size(); ++i)
        opens.emplace_back([&, i] { counted[i] = clients[i]->Open(video) ? clients[i]->FrameCount : -1; });
    for (std::thread& t : opens)
        t.join();
    for (std::size_t i = 0; i < clients.size(); ++i)
        EXPECT_EQ(counted[i], frames) << i << clients[i]->ErrorText.toStdString();
    EXPECT_TRUE(QDir(path(QStringLiteral("vintorel-index"))).entryList({QStringLiteral("*.index")}).isEmpty());
}

// Every frame of a video is indexed, so one with more than a bound is refused, also when
// the container's count would stand in for counting.
TEST_F(VintorelDecoder, VideoWithTooManyFramesIsRefused)
{
    const QString video = stripes(QStringLiteral("many.mp4"), 60, {"-c:v", "libx264", "-g", "15"});
    for (const auto late : {false, true}) {
        VideoSource source;
        source.setBackgroundIndexing(false);
        source.setMaxFrames(40);
        std::string error;
        EXPECT_FALSE(source.open(video.toStdString(), VideoSource::Clock::now() + (late ? -1s : 60s), error)) << late;
        EXPECT_EQ(error, "too many frames") << late;
    }
}

// Meanwhile the whole index is made in the background and taken over by a later read: then
// a variable frame rate, which the estimate gets wrong, is read exactly.
TEST_F(VintorelDecoder, IndexMadeInTheBackgroundIsTakenOver)
{
    const QString video = stripes(QStringLiteral("vfr.mkv"), 60,
                                  {"-vf", "settb=1/1000,setpts=N*40+floor(N/2)*17", "-fps_mode", "passthrough",
                                   "-c:v", "libx264", "-bf", "2", "-g", "25"});
    VideoSource source;
    std::string error;
    ASSERT_TRUE(source.open(video.toStdString(), VideoSource::Clock::now() - 1s, error)) << error;
    EXPECT_FALSE(source.countIsExact());
    std::vector<unsigned char> frame(std::size_t(source.frameBytes()));
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!source.framesExact() && std::chrono::steady_clock::now() < end) {
        source.readFrame(0, frame.data(), {});
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(source.framesExact());
    EXPECT_EQ(source.info().frameCount, 60);
    std::vector<int> order(60);
    for (int f = 0; f < 60; ++f)
        order[std::size_t(f)] = f;
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (int f : order) {
        EXPECT_EQ(source.readFrame(f, frame.data(), {}), FrameResult::Decoded) << f;
        EXPECT_EQ(frameNumber(frame.data()), f);
    }
}

}  // namespace
