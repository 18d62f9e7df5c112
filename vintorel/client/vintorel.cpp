#include "vintorel.h"

#include <QFile>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <thread>

using namespace vintorel;

namespace {

using Clock = std::chrono::steady_clock;

// Bytes of `frames` frames of width x height pixels of 3 bytes; -1 when that passes 64 bits
// or either side is not positive.
std::int64_t framesBytes(std::int64_t frames, std::int64_t width, std::int64_t height)
{
    std::int64_t bytes = 0;
    if (frames <= 0 || width <= 0 || height <= 0 || __builtin_mul_overflow(frames, width, &bytes)
        || __builtin_mul_overflow(bytes, height, &bytes) || __builtin_mul_overflow(bytes, 3, &bytes))
        return -1;
    return bytes;
}

// frames x frameBytes; -1 when that passes 64 bits or either side is not positive.
std::int64_t readsBytes(std::int64_t frames, std::int64_t frameBytes)
{
    std::int64_t bytes = 0;
    if (frames <= 0 || frameBytes <= 0 || __builtin_mul_overflow(frames, frameBytes, &bytes))
        return -1;
    return bytes;
}

struct OpenReply {
    int width = 0;
    int height = 0;
    std::int64_t count = 0;
    double fps = 0;
};

// "W H N FPS" in the C locale; width, height and count positive, the rate finite and not
// negative.
bool parseOpenReply(const QString& reply, OpenReply* out)
{
    const QByteArray bytes = reply.toUtf8();
    std::string_view fields[4];
    int n = 0;
    std::string_view rest(bytes.constData(), bytes.size());
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        if (n == 4)
            return false;
        fields[n++] = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    OpenReply r;
    return n == 4 && parseNumber(fields[0], r.width) && parseNumber(fields[1], r.height)
           && parseNumber(fields[2], r.count) && parseNumber(fields[3], r.fps) && r.width > 0
           && r.height > 0 && r.count > 0 && std::isfinite(r.fps) && r.fps >= 0
           && (*out = r, true);
}

}  // namespace

VINTOREL::VINTOREL()
    : FrameBuffer(static_cast<std::size_t>(BufferBytes))
{
}

VINTOREL::~VINTOREL()
{
    // Owners call Exit first; a decoder still running is ended rather than left behind.
    command_.reset();
    result_.reset();
    data_.reset();
    if (DecoderAlive()) {
        signalDecoder(SIGTERM);
        stopDecoder();
    }
}

void VINTOREL::signalDecoder(int sig)
{
    // Only while the decoder is not reaped: till then its process group keeps its number.
    if (pid_ > 0)
        ::kill(-pid_, sig);
}

void VINTOREL::SetShareName(const QString& name)
{
    ShareName = name;
}

void VINTOREL::SetEXE(const QString& path)
{
    ExePath = path;
}

void VINTOREL::appendError(const QString& text)
{
    ErrorText += text;
}

void VINTOREL::sleep(std::chrono::milliseconds length)
{
    if (length.count() > 0)
        std::this_thread::sleep_for(length);
}

void VINTOREL::Stop()
{
    stop_.store(true, std::memory_order_release);
}

bool VINTOREL::pause(std::chrono::milliseconds length)
{
    // In short slices, so that a decoder that ends, or a stop, cuts the pause short.
    const auto end = Clock::now() + length;
    while (!StopRequested() && DecoderAlive()) {
        const auto now = Clock::now();
        if (now >= end)
            return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(5)));
    }
    return false;
}

bool VINTOREL::stillRunningAfter(std::chrono::milliseconds length)
{
    const auto end = Clock::now() + length;
    while (DecoderAlive()) {
        if (Clock::now() >= end)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void VINTOREL::Run()
{
    if (DecoderAlive())
        return;  // one decoder per client
    share_ = effectiveShare(ShareName.toStdString(), ::getpid());
    if (!isValidShare(share_)) {
        appendError(QStringLiteral(" Bad share name \"%1\"").arg(ShareName));
        share_.clear();
        return;
    }

    const QByteArray exe = QFile::encodeName(ExePath);
    std::string arg = share_;
    char* argv[] = {const_cast<char*>(exe.constData()), arg.data(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attr, &mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int sig : {SIGTERM, SIGINT, SIGPIPE, SIGCHLD, SIGHUP})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A group of its own: it is ended as a group, whatever it may have started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, exe.constData(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        appendError(QStringLiteral(" Can't start the decoder %1: %2").arg(ExePath, QString::fromLocal8Bit(std::strerror(rc))));
    } else {
        pid_ = pid;
    }
    // The blocks are mapped by the first command, once the decoder is up.
    command_.reset();
    result_.reset();
    data_.reset();
    NextFrame = 0;
}

bool VINTOREL::attach(bool wait, std::initializer_list<const std::atomic<bool>*> cancels)
{
    if (command_.valid() && result_.valid())
        return true;
    const auto cancelled = [cancels] {
        return std::any_of(cancels.begin(), cancels.end(), [](const std::atomic<bool>* c) { return c && c->load(); });
    };
    // The decoder publishes its marker once its blocks are whole; a command written into them
    // at any moment after that is taken, whichever side runs first.
    auto pauseLength = std::chrono::milliseconds(1);
    while (!markerHeld(share_)) {
        if (!wait || share_.empty() || cancelled() || !pause(pauseLength))
            return false;
        pauseLength = std::min(pauseLength * 2, std::max(timing_.runPause, std::chrono::milliseconds(1)));
    }
    command_ = MappedBlock::open(blockName(Block::Command, share_), kMapSize);
    result_ = MappedBlock::open(blockName(Block::Result, share_), kMapSize);
    mapData(DataViewSize);
    return command_.valid() && result_.valid();
}

bool VINTOREL::DecoderAlive()
{
    if (pid_ <= 0)
        return false;
    // Looked at without reaping it: while it is not reaped its process group keeps its number,
    // and whatever is left in that group ends with it.
    siginfo_t info {};
    if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
        if (info.si_pid == 0)
            return true;
        signalDecoder(SIGKILL);
    } else if (errno == EINTR) {
        return true;
    }
    int status = 0;
    pid_t r = -1;
    do
        r = ::waitpid(pid_, &status, 0);
    while (r < 0 && errno == EINTR);
    if (r == pid_ && WIFSIGNALED(status) && clearStale(share_) != StaleState::Busy) {
        // Killed before it could clean up: its names would stay behind.
        unlinkBlocks(share_);
    }
    pid_ = 0;
    Opened = false;
    return false;
}

bool VINTOREL::Command(const QString& text)
{
    if (!attach(true))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (!writeCommand(command_.data(), std::string_view(bytes.constData(), bytes.size())))
        return false;
    LastCommand = text;
    failed_ = false;
    return true;
}

VINTOREL::Wait VINTOREL::poll()
{
    if (!command_.valid() || !result_.valid())
        return Wait::Dead;
    const QByteArray bytes = LastCommand.toUtf8();
    const std::string_view command(bytes.constData(), bytes.size());
    std::string reply;
    for (int i = 0; i < timing_.resultPolls; ++i) {
        if (StopRequested())
            return Wait::Stopped;
        bool alive = DecoderAlive();
        switch (matchReply(result_.data(), command, &reply)) {
        case ReplyState::Matched:
            Reply = QString::fromUtf8(reply.data(), static_cast<qsizetype>(reply.size()));
            return Wait::Matched;
        case ReplyState::Failed:
            failed_ = true;
            return Wait::Failed;
        case ReplyState::None:
            break;
        }
        if (!alive)
            return Wait::Dead;
        sleep(timing_.pollPause);
    }
    return Wait::Timeout;
}

bool VINTOREL::Result()
{
    return poll() == Wait::Matched;
}

bool VINTOREL::waitSettled()
{
    const auto deadline = Clock::now() + timing_.settleLimit;
    for (;;) {
        const Wait w = poll();
        if (w == Wait::Matched)
            return true;
        if (w != Wait::Timeout || Clock::now() >= deadline)
            return false;
    }
}

bool VINTOREL::TimeOut(int seconds)
{
    // Waited for as "frames" is: the command after it would replace it unseen.
    return Command(QStringLiteral("timeout ") + QString::number(seconds)) && waitSettled();
}

bool VINTOREL::mapData(std::int64_t bytes)
{
    data_.reset();
    DataViewSize = bytes;
    if (bytes <= 0 || share_.empty())
        return false;
    if (static_cast<std::uint64_t>(bytes) > std::numeric_limits<std::size_t>::max())
        return false;
    data_ = MappedBlock::open(blockName(Block::Data, share_), static_cast<std::size_t>(bytes));
    return data_.valid();
}

bool VINTOREL::bufUpdate(std::int64_t bytes)
{
    data_.reset();
    if (!Command(QStringLiteral("bufupdate")) || !waitSettled()) {
        appendError(QStringLiteral(" The decoder did not resize the frame block"));
        return false;
    }
    if (bytes == 0) {
        // No video open: nothing to map until one is.
        DataViewSize = 0;
        return true;
    }
    if (bytes < 0 || !mapData(bytes)) {
        appendError(bytes < 0 ? QStringLiteral(" The frame block would be too large")
                              : QStringLiteral(" Can't map the frame block of %1 bytes").arg(bytes));
        return false;
    }
    return true;
}

bool VINTOREL::SetFramesBuf(int frames)
{
    if (frames < 1 || frames > kMaxFramesPerRead)
        return false;
    FramesPerRead = frames;
    if (!Command(QStringLiteral("frames ") + QString::number(frames)) || !waitSettled()) {
        appendError(QStringLiteral(" The decoder did not take the frame count"));
        return false;
    }
    const std::int64_t bytes = FrameWidth > 0 && FrameHeight > 0 ? readsBytes(frames, ReadFrameBytes()) : 0;
    return bufUpdate(bytes);
}

bool VINTOREL::ResizeVideoBuf()
{
    std::vector<unsigned char>().swap(FrameBuffer);
    BufferBytes = 0;
    const std::int64_t bytes = readsBytes(FramesPerRead, ReadFrameBytes());
    if (bytes < 0 || static_cast<std::uint64_t>(bytes) > FrameBuffer.max_size()) {
        appendError(QStringLiteral(" No frame size to size the frame buffer for"));
        return false;
    }
    try {
        FrameBuffer.resize(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        appendError(QStringLiteral(" Not enough memory for a frame buffer of %1 bytes").arg(bytes));
        return false;
    } catch (const std::length_error&) {
        appendError(QStringLiteral(" Not enough memory for a frame buffer of %1 bytes").arg(bytes));
        return false;
    }
    BufferBytes = bytes;
    return true;
}

bool VINTOREL::Open(const QString& path, const std::atomic<bool>* cancel)
{
    const QString cantOpen = QStringLiteral(" Can't open file");
    cancelOpen_.store(false);
    const QByteArray name = path.toUtf8();
    const std::string escaped = escapeFileName(std::string_view(name.constData(), std::size_t(name.size())));
    // A decoder still starting is waited for as part of the open, and a cancel ends that too.
    if (!attach(true, {&cancelOpen_, cancel})) {
        cancelOpen_.store(false);
        appendError(cantOpen);
        return false;
    }
    if (!Command(QStringLiteral("open ") + QString::fromUtf8(escaped.data(), qsizetype(escaped.size())))) {
        appendError(cantOpen);
        return false;
    }
    Wait w = Wait::Timeout;
    bool cancelled = false;
    for (int i = 0; timing_.openTries <= 0 || i < timing_.openTries; ++i) {
        if (i > 0 && !pause(timing_.openPause))
            break;
        if ((cancelled = cancelOpen_.exchange(false) || (cancel && cancel->load())))
            break;
        w = poll();
        if (w != Wait::Timeout)
            break;
    }
    if (w != Wait::Matched) {
        if (cancelled) {
            // Withdrawn: the decoder stops counting when it sees the newer command, and no
            // video of it stays open.
            Opened = false;
            if (Command(QStringLiteral("close")))
                waitSettled();
        }
        if (w == Wait::Timeout && !cancelled)
            pause(timing_.openPause);
        appendError(cantOpen);
        return false;
    }

    // The decoder has closed the previous video by now, whatever the reply says.
    OpenReply r;
    if (!parseOpenReply(Reply, &r)) {
        Opened = false;
        appendError(cantOpen + QStringLiteral(" (reply \"%1\")").arg(Reply));
        return false;
    }
    Bands.clear();
    FrameWidth = r.width;
    FrameHeight = r.height;
    FrameCount = r.count;
    Fps = r.fps;
    Opened = bufUpdate(framesBytes(FramesPerRead, FrameWidth, FrameHeight));
    if (!Opened)
        appendError(cantOpen);
    return Opened;
}

void VINTOREL::CancelOpen()
{
    cancelOpen_.store(true);
}

bool VINTOREL::SetBands(const std::vector<Band>& bands)
{
    QString command = QStringLiteral("band");
    for (const Band& b : bands)
        command += QStringLiteral(" %1 %2 %3 %4").arg(b.x).arg(b.y).arg(b.w).arg(b.h);
    if (!Opened || bands.empty() || bands.size() > std::size_t(kMaxBands) || !Command(command) || !waitSettled()) {
        appendError(QStringLiteral(" The decoder did not take the band"));
        return false;
    }
    Bands = bands;
    // One band over the whole frame is none.
    if (bands.size() == 1 && bands[0].x == 0 && bands[0].y == 0 && bands[0].w == FrameWidth && bands[0].h == FrameHeight)
        Bands.clear();
    return true;
}

bool VINTOREL::ClearBand()
{
    Bands.clear();
    return Command(QStringLiteral("band")) && waitSettled();
}

std::int64_t VINTOREL::ReadFrameBytes() const
{
    if (Bands.empty())
        return framesBytes(1, FrameWidth, FrameHeight);
    std::int64_t bytes = 0;
    for (const Band& b : Bands) {
        const std::int64_t band = framesBytes(1, b.w, b.h);
        if (band < 0 || __builtin_add_overflow(bytes, band, &bytes))
            return -1;
    }
    return bytes;
}

bool VINTOREL::Close()
{
    const bool sent = Command(QStringLiteral("close"));
    Opened = false;
    Bands.clear();
    return sent && Result();
}

void VINTOREL::stopDecoder()
{
    // A stopped client does not wait for "exit" to be taken: SIGTERM makes the decoder clean up
    // and end at once.
    if (StopRequested())
        signalDecoder(SIGTERM);
    if (stillRunningAfter(StopRequested() ? timing_.stopWait : timing_.exitWait)) {
        signalDecoder(SIGKILL);
        while (DecoderAlive())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void VINTOREL::Exit()
{
    // A decoder not up yet is not waited for: SIGTERM makes it clean up and end.
    const bool sent = attach(false) && Command(QStringLiteral("exit"));
    command_.reset();
    result_.reset();
    data_.reset();
    if (!sent)
        signalDecoder(SIGTERM);  // it cannot hear "exit"; SIGTERM also makes it clean up
    stopDecoder();
}

void VINTOREL::Seek(std::int64_t frame)
{
    NextFrame = frame;
}

bool VINTOREL::Read()
{
    if (!Command(QStringLiteral("read ") + QString::number(NextFrame)))
        return false;
    for (int i = 0; i < timing_.readTries; ++i) {
        const Wait w = poll();
        if (w == Wait::Matched) {
            NextFrame += FramesPerRead;
            return true;
        }
        if (w != Wait::Timeout || !pause(timing_.readPause))
            return false;
    }
    return false;
}

bool VINTOREL::ReadAsync()
{
    if (!Command(QStringLiteral("read ") + QString::number(NextFrame) + QLatin1Char(' ')
                 + QString::number(FramesPerRead)))
        return false;
    NextFrame += FramesPerRead;
    return true;
}

bool VINTOREL::GetData()
{
    if (BufferBytes <= 0 || FrameBuffer.size() < static_cast<std::uint64_t>(BufferBytes))
        return false;
    if ((BufferBytes != DataViewSize || !data_.valid()) && !mapData(BufferBytes))
        return false;
    std::memcpy(FrameBuffer.data(), data_.data(), static_cast<std::size_t>(DataViewSize));
    return true;
}
