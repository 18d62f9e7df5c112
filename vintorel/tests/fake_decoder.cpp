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
// VINTOREL_FAKE_LOG names a file that receives every command taken, one a line.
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
    int dataFd = -1;
    MappedBlock command, result, data;
    long width = 0, height = 0;
    long frames = 1;

    bool remapData(std::size_t size)
    {
        data.reset();
        if (!resizeBlock(dataFd, size))
            return false;
        data = MappedBlock::map(dataFd, size);
        return data.valid();
    }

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
                writeReply(result.data(), text, "no such file", true);
                return true;
            }
            const std::string reply = path.substr(6);
            char* end = nullptr;
            width = std::strtol(reply.c_str(), &end, 10);
            height = std::strtol(end, nullptr, 10);
            writeReply(result.data(), text, reply);
            return true;
        }
        if (text.rfind("frames ", 0) == 0)
            frames = std::atol(text.c_str() + 7);
        if (text == "bufupdate") {
            const long want = std::max<long>(frames * width * height * 3, kDataMinSize);
            if (!remapData(hasFlag(flags, "small_data") ? kDataMinSize : static_cast<std::size_t>(want))) {
                writeReply(result.data(), text, "cannot size the frame block", true);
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
            for (long j = 0; frameBytes > 0 && j < count && (j + 1) * frameBytes <= data.size(); ++j)
                std::memset(data.data() + j * frameBytes, static_cast<int>((first + j) % 251), frameBytes);
            if (hasFlag(flags, "stale_read")) {
                writeReply(result.data(), "read " + std::to_string(first * 10), "");
                return true;
            }
        }
        writeReply(result.data(), text, "");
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
    if (const char* log = std::getenv("VINTOREL_FAKE_LOG"))
        fake.log = std::fopen(log, "a");

    if (clearStale(fake.share) != StaleState::Clear)
        return 3;
    const int commandFd = createBlock(blockName(Block::Command, fake.share), kBlockSize);
    const int resultFd = createBlock(blockName(Block::Result, fake.share), kBlockSize);
    fake.dataFd = createBlock(blockName(Block::Data, fake.share), kDataMinSize);
    if (commandFd < 0 || resultFd < 0 || fake.dataFd < 0)
        return 4;
    fake.command = MappedBlock::map(commandFd, kBlockSize);
    fake.result = MappedBlock::map(resultFd, kBlockSize);
    fake.data = MappedBlock::map(fake.dataFd, kDataMinSize);
    const int marker = publishMarker(fake.share);
    if (marker < 0 || !fake.command.valid() || !fake.result.valid())
        return 4;

    std::uint64_t lastSequence = 0;
    while (!stopRequested) {
        if (const auto text = takeCommand(fake.command.data(), fake.result.data(), &lastSequence)) {
            if (!fake.handle(*text))
                break;
        } else {
            ::usleep(200);
        }
    }
    unlinkBlocks(fake.share);
    removeMarker(fake.share);
    return 0;
}
