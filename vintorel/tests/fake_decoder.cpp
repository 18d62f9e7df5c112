// A scripted stand-in for the Vintorel decoder, speaking the real transport.
//
// "open reply:TEXT" echoes the open with TEXT as its reply (its first two numbers are the
// frame size); "open silent" never answers; any other open gets a failure reply.
// Frame f of a read is filled with the byte f % 251.
//
// VINTOREL_FAKE holds comma-separated behaviours:
//   exit_at_once   end at once with code 1, creating nothing
//   never_ready    create nothing and wait to be killed
//   small_data     "bufupdate" leaves the DATA block at its smallest size
//   stale_read     echo each read as the read of ten times its first frame
//   die_on_read    kill itself when it takes a read
//   refuse_frames  answer every "frames" with a failure
//   leave_child    start a child that ignores SIGTERM and sleeps for ever (its pid is logged
//                  as "child PID" before the first command)
// VINTOREL_FAKE_LOG names a file that receives every command taken, one a line.
// VINTOREL_FAKE_STALL holds comma-separated share names: a fake whose share begins with one
// of them answers "timeout" and "open", then takes no command at all ("exit" neither) and
// waits for SIGTERM.
#include "vintorel_transport.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vintorel;

namespace {

volatile sig_atomic_t stopRequested = 0;

void onSignal(int)
{
    stopRequested = 1;
}

bool hasFlag(const std::string& flags, const char* flag)
{
    return ("," + flags + ",").find("," + std::string(flag) + ",") != std::string::npos;
}

struct Fake {
    std::string share;
    std::string flags;
    FILE* log = nullptr;
    DecoderShare shm;
    long width = 0, height = 0;
    long frames = 1;
    bool stallAfterOpen = false;
    bool stalled = false;

    // Returns false on "exit".
    bool handle(const std::string& text)
    {
        if (log) {
            std::fprintf(log, "%s\n", text.c_str());
            std::fflush(log);
        }
        if (text == "exit")
            return false;
        if (text.rfind("open ", 0) == 0) {
            const std::string path = text.substr(5);
            if (path == "silent")
                return true;
            if (path.rfind("reply:", 0) != 0) {
                writeReply(shm.result.data(), text, "no such file", true);
                return true;
            }
            stalled = stallAfterOpen;
            const std::string reply = path.substr(6);
            char* end = nullptr;
            width = std::strtol(reply.c_str(), &end, 10);
            height = std::strtol(end, nullptr, 10);
            writeReply(shm.result.data(), text, reply);
            return true;
        }
        if (text.rfind("frames ", 0) == 0 && hasFlag(flags, "refuse_frames")) {
            writeReply(shm.result.data(), text, "refused", true);
            return true;
        }
        if (text.rfind("frames ", 0) == 0)
            frames = std::atol(text.c_str() + 7);
        if (text == "bufupdate") {
            const long want = std::max<long>(frames * width * height * 3, kDataMinSize);
            if (!resizeData(shm, hasFlag(flags, "small_data") ? kDataMinSize : static_cast<std::size_t>(want))) {
                writeReply(shm.result.data(), text, "cannot size the frame block", true);
                return true;
            }
        }
        if (text.rfind("read ", 0) == 0) {
            if (hasFlag(flags, "die_on_read"))
                ::raise(SIGKILL);
            long first = 0, count = 0;
            std::sscanf(text.c_str(), "read %ld %ld", &first, &count);
            if (count <= 0)
                count = frames;
            const std::size_t frameBytes = static_cast<std::size_t>(width * height * 3);
            for (long j = 0; frameBytes > 0 && j < count && (j + 1) * frameBytes <= shm.data.size(); ++j)
                std::memset(shm.data.data() + j * frameBytes, static_cast<int>((first + j) % 251), frameBytes);
            if (hasFlag(flags, "stale_read")) {
                writeReply(shm.result.data(), "read " + std::to_string(first * 10), "");
                return true;
            }
        }
        writeReply(shm.result.data(), text, "");
        return true;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || !isValidShare(argv[1]))
        return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::signal(SIGTERM, onSignal);
    ::signal(SIGINT, onSignal);

    Fake fake;
    fake.share = argv[1];
    if (const char* flags = std::getenv("VINTOREL_FAKE"))
        fake.flags = flags;
    if (hasFlag(fake.flags, "exit_at_once"))
        return 1;
    if (hasFlag(fake.flags, "never_ready")) {
        while (!stopRequested)
            ::usleep(1000);
        return 0;
    }
    if (const char* stall = std::getenv("VINTOREL_FAKE_STALL")) {
        std::string names = stall;
        for (std::size_t start = 0; start <= names.size();) {
            const std::size_t end = std::min(names.find(',', start), names.size());
            const std::string name = names.substr(start, end - start);
            if (!name.empty() && fake.share.rfind(name, 0) == 0)
                fake.stallAfterOpen = true;
            start = end + 1;
        }
    }
    if (const char* log = std::getenv("VINTOREL_FAKE_LOG"))
        fake.log = std::fopen(log, "a");
    if (hasFlag(fake.flags, "leave_child")) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGTERM, SIG_IGN);
            ::prctl(PR_SET_PDEATHSIG, 0);
            for (;;)
                ::pause();
        }
        if (fake.log && child > 0) {
            std::fprintf(fake.log, "child %d\n", int(child));
            std::fflush(fake.log);
        }
    }

    switch (createShare(fake.share, fake.shm)) {
    case StartState::Started: break;
    case StartState::Busy: return 3;
    case StartState::Failed: return 4;
    }

    std::uint64_t lastSequence = 0;
    while (!stopRequested) {
        if (fake.stalled) {
            ::usleep(1000);
            continue;
        }
        if (const auto text = takeCommand(fake.shm.command.data(), fake.shm.result.data(), &lastSequence)) {
            if (!fake.handle(*text))
                break;
        } else {
            ::usleep(200);
        }
    }
    removeShare(fake.share, fake.shm);
    return 0;
}
