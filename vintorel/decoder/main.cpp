// Vintorel: the frame decoder process. One client starts it with its effective share as
// the only argument and drives it through the COMMAND, RESULT and DATA blocks
// (vintorel/PROTOCOL.md).
#include "video_source.h"
#include "vintorel_transport.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

using namespace vintorel;
using Clock = std::chrono::steady_clock;

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void onSignal(int)
{
    stopSignal = 1;
}

// Exit codes
constexpr int kBadArgument = 2;
constexpr int kAlreadyRunning = 3;
constexpr int kCannotStart = 4;

// Seconds a read may take when the client has not said.
constexpr int kDefaultReadSeconds = 5;

// Tests make the decoder slow at one step of its start: VINTOREL_TEST_START_DELAY holds the
// step ("begin", before anything is made; "blocks", after the blocks, before the marker;
// "marker", after the marker), a colon and the milliseconds to sleep there.
void startDelay(std::string_view step)
{
    const char* spec = std::getenv("VINTOREL_TEST_START_DELAY");
    if (!spec)
        return;
    const std::string_view text(spec);
    const size_t colon = text.find(':');
    int ms = 0;
    if (colon == std::string_view::npos || text.substr(0, colon) != step || !parseNumber(text.substr(colon + 1), ms))
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(ms, 0, 600000)));
}

// Frames per second with up to three decimals, trailing zeros dropped: "25", "29.97".
std::string formatFps(double fps)
{
    if (!(fps > 0) || fps > 1e9)
        return "0";
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, fps, std::chars_format::fixed, 3);
    std::string text(buf, ec == std::errc() ? ptr : buf);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text.empty() ? "0" : text;
}

class Decoder {
public:
    explicit Decoder(std::string share) : share_(std::move(share))
    {
        // Tests make the decoder slow with it: each read counts as begun this many milliseconds
        // before it was taken, so that it runs out of its time without anyone waiting for it.
        if (const char* delay = std::getenv("VINTOREL_TEST_READ_DELAY_MS"))
            readDelay_ = std::chrono::milliseconds(std::clamp(std::atoi(delay), 0, 600000));
    }
    ~Decoder() { shutDown(); }

    int start();
    void setBackgroundConversion() { video_.setBackgroundConversion(true); }
    void setIndexCache() { video_.setIndexCache(true); }
    void run();
    void shutDown();

private:
    // False on "exit".
    bool handle(const std::string& text);
    void reply(const std::string& command, const std::string& text = {}) { writeReply(shm_.result.data(), command, text); }
    void fail(const std::string& command, const std::string& reason)
    {
        writeReply(shm_.result.data(), command, reason, true);
    }
    // A signal came or the client wrote a command after the one taken with this sequence number.
    bool replaced(std::uint64_t taken) const { return stopSignal || loadSequence(shm_.command.data()) != taken; }
    void open(const std::string& command, const std::string& path);
    void bufUpdate(const std::string& command);
    void read(const std::string& command, std::string_view args);
    void band(const std::string& command, std::string_view args);

    std::string share_;
    DecoderShare shm_;
    std::uint64_t sequence_ = 0;
    VideoSource video_;
    int framesPerRead_ = 1;
    int readSeconds_ = kDefaultReadSeconds;
    // Frames to decode ahead between commands: after a read, about as many as it had.
    int readAhead_ = 0;
    std::chrono::milliseconds readDelay_{0};
};

int Decoder::start()
{
    // COMMAND is made with the sequence number 0, and a client may write its first command as
    // soon as the block exists: taking what the block holds once it is published as already
    // seen would lose that command.
    sequence_ = 0;
    startDelay("begin");
    const auto step = [](StartStep s) { startDelay(s == StartStep::BlocksMade ? "blocks" : "marker"); };
    switch (createShare(share_, shm_, nullptr, step)) {
    case StartState::Started: break;
    case StartState::Busy: return kAlreadyRunning;
    case StartState::Failed: return kCannotStart;
    }
    return 0;
}

void Decoder::shutDown()
{
    video_.close();
    if (shm_.markerFd >= 0)
        removeShare(share_, shm_);
}

void Decoder::run()
{
    auto lastCommand = Clock::now();
    while (!stopSignal) {
        std::optional<std::string> text = takeCommand(shm_.command.data(), shm_.result.data(), &sequence_);
        if (!text && readAhead_ > 0) {
            // While the client copies the last read, decode on for the next one.
            const std::uint64_t taken = sequence_;
            const bool busy = video_.readAhead(
                readAhead_, [&]() { return replaced(taken) ? ReadStop::Replaced : ReadStop::Go; });
            if (busy)
                continue;
        }
        if (!text) {
            // Quick after recent work, calmer the longer it is idle.
            const auto idle = Clock::now() - lastCommand;
            std::this_thread::sleep_for(idle < std::chrono::seconds(1)    ? std::chrono::microseconds(250)
                                        : idle < std::chrono::seconds(10) ? std::chrono::microseconds(5000)
                                                                          : std::chrono::microseconds(20000));
            continue;
        }
        readAhead_ = 0;
        if (!handle(*text))
            break;
        lastCommand = Clock::now();
    }
}

bool Decoder::handle(const std::string& text)
{
    const std::string_view view(text);
    const size_t blank = view.find(' ');
    const std::string_view name = view.substr(0, blank);
    const std::string_view args = blank == std::string_view::npos ? std::string_view() : view.substr(blank + 1);

    if (name == "exit" && args.empty())
        return false;
    if (name == "open" && !args.empty()) {
        if (const std::optional<std::string> path = unescapeFileName(args))
            open(text, *path);
        else
            fail(text, "a backslash in the file name stands for neither a backslash nor a line feed");
    } else if (name == "close" && args.empty()) {
        video_.close();
        reply(text);
    } else if (name == "read") {
        read(text, args);
    } else if (name == "frames") {
        int n = 0;
        if (!parseNumber(args, n) || n < 1 || n > kMaxFramesPerRead) {
            fail(text, "the frame count must be 1 to 20");
        } else {
            framesPerRead_ = n;
            reply(text);
        }
    } else if (name == "timeout") {
        long long seconds = 0;
        if (!parseNumber(args, seconds)) {
            fail(text, "the timeout must be a whole number of seconds");
        } else {
            readSeconds_ = int(std::clamp<long long>(seconds, 1, 24 * 3600));
            reply(text);
        }
    } else if (name == "band") {
        band(text, args);
    } else if (name == "bufupdate" && args.empty()) {
        bufUpdate(text);
    } else {
        fail(text, "unknown command");
    }
    return true;
}

void Decoder::open(const std::string& command, const std::string& path)
{
    std::string error;
    const std::uint64_t sequence = sequence_;
    const auto stop = [&]() { return replaced(sequence) ? ReadStop::Replaced : ReadStop::Go; };
    // Answered only with the whole index: the frame count is exact and every frame is found by
    // it. The client waits as long as that takes; a newer command stops the counting.
    if (!video_.open(path, Clock::time_point::max(), error, stop)) {
        fail(command, error);
        return;
    }
    const VideoInfo& info = video_.info();
    reply(command, std::to_string(info.width) + " " + std::to_string(info.height) + " " +
                       std::to_string(info.frameCount) + " " + formatFps(info.fps));
}

void Decoder::bufUpdate(const std::string& command)
{
    const std::int64_t want =
        std::max<std::int64_t>(kDataMinSize, video_.isOpen() ? framesPerRead_ * video_.readBytes() : 0);
    if (resizeData(shm_, size_t(want)))
        reply(command);
    else
        fail(command, "cannot size the frame block");
}

void Decoder::band(const std::string& command, std::string_view args)
{
    if (args.empty()) {
        video_.clearBand();
        reply(command);
        return;
    }
    std::vector<FrameConverter::Rect> bands;
    int values[4] = {};
    int filled = 0;
    while (!args.empty()) {
        const size_t blank = args.find(' ');
        if (!parseNumber(args.substr(0, blank), values[filled])) {
            filled = -1;
            break;
        }
        args = blank == std::string_view::npos ? std::string_view() : args.substr(blank + 1);
        if (++filled == 4) {
            bands.push_back({values[0], values[1], values[2], values[3]});
            filled = 0;
        }
    }
    if (filled != 0 || bands.size() > size_t(kMaxBands)) {
        fail(command, "band takes 1 to 32 rectangles of x, y, width and height");
    } else if (!video_.isOpen()) {
        fail(command, "no video is open");
    } else if (!video_.setBands(bands)) {
        fail(command, "the bands must lie within the frame");
    } else {
        reply(command);
    }
}

void Decoder::read(const std::string& command, std::string_view args)
{
    const size_t blank = args.find(' ');
    std::int64_t first = 0;
    int count = framesPerRead_;
    if (!parseNumber(args.substr(0, blank), first) ||
        (blank != std::string_view::npos &&
         (!parseNumber(args.substr(blank + 1), count) || count < 1 || count > kMaxFramesPerRead))) {
        fail(command, "read takes a frame number and a count of 1 to 20");
        return;
    }
    // Frame numbers past the end are answered with the last frame, but never past the
    // largest number there is.
    if (std::int64_t end = 0; __builtin_add_overflow(first, count, &end)) {
        fail(command, "the frame number is too large");
        return;
    }
    if (!video_.isOpen()) {
        fail(command, "no video is open");
        return;
    }
    // Whole frames (or their bands) that fit the block as it is now.
    const std::int64_t readBytes = video_.readBytes();
    const int fit = int(std::min<std::int64_t>(count, shm_.data.valid() ? std::int64_t(shm_.data.size()) / readBytes : 0));
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(readSeconds_) - readDelay_;
    const std::uint64_t taken = sequence_;
    const VideoSource::StopCheck stop = [&]() {
        if (replaced(taken))
            return ReadStop::Replaced;
        return Clock::now() >= deadline ? ReadStop::TimeUp : ReadStop::Go;
    };
    // A read that runs out of time is refused: its frames are not the ones asked for.
    bool timedOut = false;
    for (int j = 0; j < fit && !timedOut; ++j) {
        timedOut = Clock::now() >= deadline;
        if (timedOut)
            break;
        const FrameResult result = video_.readFrame(first + j, shm_.data.data() + j * readBytes, stop);
        if (result == FrameResult::Abandoned) {
            video_.finishConversions();
            return;  // a newer command waits
        }
        timedOut = result == FrameResult::TimedOut;
    }
    video_.finishConversions();
    if (timedOut) {
        fail(command, "the read ran out of time");
        return;
    }
    reply(command);
    // Frames decoded ahead hold their pictures: about 64 MB at most.
    const std::int64_t decodedBytes = std::max<std::int64_t>(1, video_.frameBytes() / 2);
    readAhead_ = int(std::clamp<std::int64_t>((std::int64_t(64) << 20) / decodedBytes, 1, count));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || !isValidShare(argv[1]))
        return kBadArgument;

    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // The client died before the death signal was set up: it was the parent a moment ago, or
    // this decoder was handed on to another parent before it could look.
    const pid_t client = shareClient(argv[1]);
    if (::getppid() != parent || (client > 0 && client != parent && ::kill(client, 0) != 0 && errno == ESRCH))
        return 0;

    av_log_set_level(std::getenv("VINTOREL_DEBUG") ? AV_LOG_INFO : AV_LOG_QUIET);

    Decoder decoder(argv[1]);
    decoder.setBackgroundConversion();
    decoder.setIndexCache();
    const int code = decoder.start();
    if (code != 0)
        return code;
    decoder.run();
    decoder.shutDown();
    return 0;
}
