#include "vintorel_transport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace vintorel {

namespace {

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

std::string withErrno(const std::string& text)
{
    return text + ": " + std::strerror(errno);
}

// Whether the missing folder path could be made: its parent is a folder the user may write in.
bool couldMake(const std::string& path)
{
    const std::string parent = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
    struct stat st {};
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(parent.c_str(), W_OK | X_OK) == 0;
}

// Makes `path` a folder of ours with mode 0700, refusing links and foreign folders. Without
// `create` a missing folder is taken as it is when it could be made (its parent is a folder
// the user may write in): nothing can be in it yet.
bool ensureOwnFolder(const std::string& path, std::string* error, bool create)
{
    if (!create) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
            if (couldMake(path))
                return true;
            setError(error, "cannot create " + path);
            return false;
        }
    } else if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        setError(error, withErrno("cannot create " + path));
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setError(error, withErrno(path + " is not a folder"));
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (!ok)
        setError(error, path + " is not a folder");
    else if (st.st_uid != ::geteuid()) {
        setError(error, path + " belongs to another user");
        ok = false;
    } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        setError(error, withErrno("cannot make " + path + " private"));
        ok = false;
    }
    ::close(fd);
    return ok;
}

std::uint64_t& sequenceWord(const unsigned char* block)
{
    return *reinterpret_cast<std::uint64_t*>(const_cast<unsigned char*>(block) + kSequenceOffset);
}

// Makes the RESULT sequence number odd: no reply in the block matches until the next one
// is written whole. The full fence orders this before the reads of COMMAND that follow,
// as the client's command write is ordered before its look at RESULT.
void withdrawReply(unsigned char* result)
{
    if (loadSequence(result) % 2 == 0)
        bumpSequence(result);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Opens an existing marker to look at its lock, never waiting: a named pipe or a device under
// its name would block an ordinary open. -1 with errno ENOENT when nothing is there, and with
// errno EINVAL when something other than a plain file is.
int openMarker(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

std::string readText(const unsigned char* block)
{
    const char* text = reinterpret_cast<const char*>(block);
    return std::string(text, ::strnlen(text, kTextSize));
}

// Removes a marker, and its folder with it when it was the last one there (the folder is
// made again by the next decoder that starts).
void removeMarkerFile(const std::string& path)
{
    ::unlink(path.c_str());
    ::rmdir(path.substr(0, path.rfind('/')).c_str());
}

// Whether an absolute path names the root folder ("/", "//", "/.", "/tmp/.." and the like),
// found as the file system finds it: "/tmp/l/.." with l a link to /a/b is /a. A path that
// does not exist names no folder at all.
bool namesRoot(const char* path)
{
    char real[PATH_MAX];
    return ::realpath(path, real) && std::strcmp(real, "/") == 0;
}

// Whether path is a folder of the user that is no link: a folder a marker may be looked for in.
bool isOwnFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// A folder that may hold the markers; `base` is made first when it is missing.
struct RuntimeCandidate {
    std::string dir;
    std::string base;
};

// In the order runtimeDir tries them. Only the environment and the user database decide
// them, so the client and the decoder it starts (with the same environment) derive the same.
std::vector<RuntimeCandidate> runtimeDirCandidates()
{
    std::vector<RuntimeCandidate> dirs;
    const auto absolute = [](const char* value) { return value && value[0] == '/'; };
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); absolute(xdg)) {
        struct stat st {};
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            dirs.push_back({std::string(xdg) + "/vintorel", {}});
    }
    // A TMPDIR that is set but empty, relative or the root names no temporary folder: skipped.
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp || (absolute(tmp) && !namesRoot(tmp)))
        dirs.push_back({std::string(tmp ? tmp : "/tmp") + "/vintorel-" + std::to_string(::geteuid()), {}});
    if (const std::string cache = userCacheFolder(); !cache.empty())
        dirs.push_back({cache + "/vintorel", cache});
    return dirs;
}

}  // namespace

std::string userCacheFolder()
{
    const auto absolute = [](const char* value) { return value && value[0] == '/'; };
    if (const char* xdgCache = std::getenv("XDG_CACHE_HOME"); absolute(xdgCache))
        return xdgCache;
    if (const char* home = std::getenv("HOME"); absolute(home))
        return std::string(home) + "/.cache";
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && absolute(found->pw_dir))
        return std::string(found->pw_dir) + "/.cache";
    return {};
}

std::string escapeFileName(std::string_view name)
{
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '\n')
            text += "\\n";
        else
            text += c;
    }
    return text;
}

std::optional<std::string> unescapeFileName(std::string_view text)
{
    std::string name;
    name.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        if (text[i] == '\\')
            name += '\\';
        else if (text[i] == 'n')
            name += '\n';
        else
            return std::nullopt;
    }
    return name;
}

bool isValidShare(std::string_view share)
{
    if (share.empty() || share.size() > kMaxShareLength)
        return false;
    for (const char c : share) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                        || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string effectiveShare(std::string_view shareName, pid_t pid)
{
    // The random part keeps other users from guessing the names and taking them first.
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != sizeof random)
        random = (std::uint64_t(std::random_device()()) << 32) ^ std::random_device()();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random));
    return std::string(shareName) + "_" + hex + "_" + std::to_string(pid);
}

pid_t shareClient(std::string_view share)
{
    const std::size_t underscore = share.rfind('_');
    pid_t pid = 0;
    if (underscore == std::string_view::npos || !parseNumber(share.substr(underscore + 1), pid) || pid <= 0)
        return 0;
    return pid;
}

std::string blockName(Block block, std::string_view share)
{
    const char* kind = block == Block::Command ? "COMMAND" : block == Block::Result ? "RESULT" : "DATA";
    return std::string("/VINTOREL_") + kind + "_NAME_" + std::string(share);
}

std::string markerFileName(std::string_view share)
{
    return "VINTOREL_" + std::string(share) + ".lock";
}

std::string runtimeDir(std::string* error, bool create)
{
    std::string reasons;
    for (const RuntimeCandidate& candidate : runtimeDirCandidates()) {
        // The cache folder itself may not be there yet on a fresh account.
        if (!candidate.base.empty()) {
            struct stat st {};
            if (create)
                ::mkdir(candidate.base.c_str(), 0700);
            else if (::lstat(candidate.base.c_str(), &st) != 0 && errno == ENOENT && couldMake(candidate.base))
                return candidate.dir;
        }
        std::string reason;
        if (ensureOwnFolder(candidate.dir, &reason, create))
            return candidate.dir;
        reasons += (reasons.empty() ? "" : "; ") + reason;
    }
    setError(error, reasons.empty() ? std::string("no folder for the decoder's markers") : reasons);
    return {};
}

std::string markerPath(std::string_view share, std::string* error, bool create)
{
    if (!create) {
        // The first folder of the list that holds something under the marker's name: the
        // decoder published in the first folder that could serve, and no earlier one can hold
        // a marker of this share. Nothing is made, and folders not the user's own are passed.
        for (const RuntimeCandidate& candidate : runtimeDirCandidates()) {
            const std::string path = candidate.dir + "/" + markerFileName(share);
            struct stat st {};
            if (isOwnFolder(candidate.dir) && ::lstat(path.c_str(), &st) == 0)
                return path;
        }
        setError(error, "no marker of " + std::string(share));
        return {};
    }
    const std::string dir = runtimeDir(error, create);
    if (dir.empty())
        return {};
    return dir + "/" + markerFileName(share);
}

MappedBlock::~MappedBlock()
{
    reset();
}

MappedBlock::MappedBlock(MappedBlock&& other) noexcept
    : addr_(other.addr_), size_(other.size_)
{
    other.addr_ = nullptr;
    other.size_ = 0;
}

MappedBlock& MappedBlock::operator=(MappedBlock&& other) noexcept
{
    if (this != &other) {
        reset();
        addr_ = other.addr_;
        size_ = other.size_;
        other.addr_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

void MappedBlock::reset()
{
    if (addr_)
        ::munmap(addr_, size_);
    addr_ = nullptr;
    size_ = 0;
}

MappedBlock MappedBlock::map(int fd, std::size_t bytes, std::string* error)
{
    MappedBlock block;
    struct stat st {};
    if (bytes == 0) {
        setError(error, "nothing to map");
        return block;
    }
    if (::fstat(fd, &st) != 0) {
        setError(error, withErrno("cannot inspect the shared block"));
        return block;
    }
    if (st.st_uid != ::geteuid()) {
        setError(error, "the shared block belongs to another user");
        return block;
    }
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) < bytes) {
        setError(error, "the shared block holds " + std::to_string(st.st_size) + " bytes, "
                            + std::to_string(bytes) + " needed");
        return block;
    }
    void* addr = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (addr == MAP_FAILED) {
        setError(error, withErrno("cannot map " + std::to_string(bytes) + " bytes"));
        return block;
    }
    block.addr_ = addr;
    block.size_ = bytes;
    return block;
}

MappedBlock MappedBlock::open(const std::string& name, std::size_t bytes, std::string* error)
{
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        setError(error, withErrno("cannot open " + name));
        return {};
    }
    MappedBlock block = map(fd, bytes, error);
    ::close(fd);
    return block;
}

int createBlock(const std::string& name, std::size_t size, std::string* error)
{
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        ::shm_unlink(name.c_str());
        fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        setError(error, withErrno("cannot create " + name));
        return -1;
    }
    if (!resizeBlock(fd, size, error)) {
        ::close(fd);
        ::shm_unlink(name.c_str());
        return -1;
    }
    return fd;
}

bool resizeBlock(int fd, std::size_t size, std::string* error)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        setError(error, withErrno("cannot inspect the shared block"));
        return false;
    }
    const std::uint64_t had = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    // No block may take more than a quarter of the memory: the client keeps a copy of the
    // frames and several decoders run at once, so more could only end in the out-of-memory
    // killer (a video can claim any picture size).
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0 && size > std::uint64_t(pages) * std::uint64_t(pageSize) / 4) {
        setError(error, std::to_string(size) + " bytes of shared memory are more than a quarter of the memory");
        return false;
    }
    // Shared memory takes its pages when they are first written, and a write that finds it
    // full faults. So refuse what does not fit, then reserve the pages before any mapping.
    struct statvfs fs {};
    if (size > had && ::fstatvfs(fd, &fs) == 0 && fs.f_blocks > 0) {
        const std::uint64_t room = std::uint64_t(fs.f_bavail) * fs.f_frsize;
        if (size - had > room) {
            setError(error, "the shared memory has room for " + std::to_string(room) + " more bytes, "
                                + std::to_string(size - had) + " needed");
            return false;
        }
    }
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        setError(error, withErrno("cannot size the shared block to " + std::to_string(size) + " bytes"));
        return false;
    }
    if (const int rc = size > 0 ? ::posix_fallocate(fd, 0, static_cast<off_t>(size)) : 0; rc != 0) {
        ::ftruncate(fd, static_cast<off_t>(had));
        setError(error, "cannot reserve " + std::to_string(size) + " bytes of shared memory: " + std::strerror(rc));
        return false;
    }
    return true;
}

void unlinkBlocks(std::string_view share)
{
    for (const Block b : {Block::Command, Block::Result, Block::Data})
        ::shm_unlink(blockName(b, share).c_str());
}

int publishMarker(std::string_view share, std::string* error)
{
    std::string path, temp;
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = -1;
    // A decoder that ends removes the folder when it is empty: made once more then.
    for (int attempt = 0; attempt < 5 && fd < 0; ++attempt) {
        path = markerPath(share, error, true);
        if (path.empty())
            return -1;
        temp = path + "." + std::to_string(::getpid());
        fd = ::open(temp.c_str(), flags, 0600);
        if (fd < 0 && errno == EEXIST) {
            ::unlink(temp.c_str());
            fd = ::open(temp.c_str(), flags, 0600);
        }
        if (fd < 0 && errno != ENOENT)
            break;
    }
    if (fd < 0) {
        setError(error, withErrno("cannot create " + temp));
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        setError(error, withErrno("cannot publish " + path));
        ::close(fd);
        ::unlink(temp.c_str());
        return -1;
    }
    return fd;
}

void removeMarker(std::string_view share)
{
    const std::string path = markerPath(share);
    if (!path.empty())
        removeMarkerFile(path);
}

bool markerHeld(std::string_view share)
{
    const std::string path = markerPath(share);
    if (path.empty())
        return false;
    const int fd = openMarker(path);
    if (fd < 0)
        return false;
    bool held = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        held = errno == EWOULDBLOCK;
    else
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

StaleState clearStale(std::string_view share, std::string* error)
{
    const std::string path = markerPath(share);
    if (path.empty())
        return StaleState::Clear;  // no marker anywhere: nothing left by a dead decoder
    const int fd = openMarker(path);
    if (fd < 0) {
        if (errno == ENOENT)
            return StaleState::Clear;
        if (errno == EINVAL || errno == ELOOP) {
            // Not a marker any decoder made (only the user can write in the folder): a live
            // decoder never stands behind it, so the names are cleared as a dead one's.
            if (::unlink(path.c_str()) != 0) {
                setError(error, withErrno("cannot remove " + path));
                return StaleState::Failed;
            }
            unlinkBlocks(share);
            return StaleState::Clear;
        }
        setError(error, withErrno("cannot open " + path));
        return StaleState::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        setError(error, busy ? "a decoder of this name is running" : withErrno("cannot lock " + path));
        ::close(fd);
        return busy ? StaleState::Busy : StaleState::Failed;
    }
    removeMarkerFile(path);
    unlinkBlocks(share);
    ::close(fd);
    return StaleState::Clear;
}

StartState createShare(std::string_view share, DecoderShare& out, std::string* error,
                       const std::function<void(StartStep)>& step)
{
    switch (clearStale(share, error)) {
    case StaleState::Clear: break;
    case StaleState::Busy: return StartState::Busy;
    case StaleState::Failed: return StartState::Failed;
    }
    const auto make = [&](Block block, std::size_t size, int* keepFd) {
        const int fd = createBlock(blockName(block, share), size, error);
        if (fd < 0)
            return MappedBlock();
        MappedBlock view = MappedBlock::map(fd, size, error);
        if (keepFd)
            *keepFd = fd;
        else
            ::close(fd);
        return view;
    };
    out.command = make(Block::Command, kBlockSize, nullptr);
    out.result = make(Block::Result, kBlockSize, nullptr);
    out.data = make(Block::Data, kDataMinSize, &out.dataFd);
    if (out.command.valid() && out.result.valid() && out.data.valid()) {
        if (step)
            step(StartStep::BlocksMade);
        out.markerFd = publishMarker(share, error);
    }
    if (out.markerFd < 0) {
        removeShare(share, out);
        return StartState::Failed;
    }
    if (step)
        step(StartStep::MarkerPublished);
    return StartState::Started;
}

bool resizeData(DecoderShare& s, std::size_t size, std::string* error)
{
    s.data.reset();
    if (resizeBlock(s.dataFd, size, error)) {
        s.data = MappedBlock::map(s.dataFd, size, error);
        if (s.data.valid())
            return true;
    }
    struct stat st {};
    if (::fstat(s.dataFd, &st) == 0 && st.st_size > 0)
        s.data = MappedBlock::map(s.dataFd, static_cast<std::size_t>(st.st_size));
    return false;
}

void removeShare(std::string_view share, DecoderShare& s)
{
    removeMarker(share);
    unlinkBlocks(share);
    s.command.reset();
    s.result.reset();
    s.data.reset();
    for (int* fd : {&s.dataFd, &s.markerFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

std::uint64_t loadSequence(const unsigned char* block)
{
    return std::atomic_ref<std::uint64_t>(sequenceWord(block)).load(std::memory_order_acquire);
}

void bumpSequence(unsigned char* block)
{
    std::atomic_ref<std::uint64_t>(sequenceWord(block)).fetch_add(1, std::memory_order_seq_cst);
}

bool writeCommand(unsigned char* command, std::string_view text)
{
    if (text.size() + 1 > kTextSize || text.find('\n') != std::string_view::npos
        || text.find('\0') != std::string_view::npos)
        return false;
    // Odd while the text is being written: the decoder takes no text it could find half written,
    // however long this thread is held up in between.
    bumpSequence(command);
    std::memcpy(command, text.data(), text.size());
    command[text.size()] = 0;
    bumpSequence(command);
    return true;
}

std::optional<std::string> takeCommand(const unsigned char* command, unsigned char* result,
                                       std::uint64_t* lastSequence)
{
    const std::uint64_t sequence = loadSequence(command);
    if (sequence == *lastSequence || sequence % 2 != 0)
        return std::nullopt;
    const std::string first = readText(command);
    std::atomic_thread_fence(std::memory_order_acquire);
    // Whatever this command does to DATA, the client must not take an older echo for its
    // reply meanwhile: were it sent again, that echo would match at once.
    const bool repeat = matchReply(result, first) == ReplyState::Matched;
    if (!repeat)
        withdrawReply(result);
    // A command written meanwhile (the text may be part of it) is taken at the next look.
    if (loadSequence(command) != sequence)
        return std::nullopt;
    *lastSequence = sequence;
    if (repeat)
        return std::nullopt;
    return first;
}

void writeReply(unsigned char* result, std::string_view command, std::string_view reply, bool failed)
{
    std::string text;
    if (failed)
        text += kFailureMark;
    text.append(command);
    text += kSeparator;
    text.append(reply);
    if (text.size() > kTextSize - 1)
        text.resize(kTextSize - 1);

    withdrawReply(result);
    std::memcpy(result, text.data(), text.size());
    result[text.size()] = 0;
    bumpSequence(result);  // even again: the reply is whole
}

ReplyState matchReply(const unsigned char* result, std::string_view command, std::string* reply)
{
    // A copy taken while the sequence number stood even and unchanged is one whole reply.
    const std::uint64_t sequence = loadSequence(result);
    if (sequence % 2 != 0)
        return ReplyState::None;
    unsigned char copy[kTextSize];
    std::memcpy(copy, result, kTextSize);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (loadSequence(result) != sequence)
        return ReplyState::None;

    const std::size_t length = command.size();
    if (length + 1 >= kTextSize)
        return ReplyState::None;
    const auto starts = [&](std::size_t at) {
        return std::memcmp(copy + at, command.data(), length) == 0 && copy[at + length] == kSeparator;
    };
    if (starts(0)) {
        if (reply) {
            const char* text = reinterpret_cast<const char*>(copy) + length + 1;
            *reply = std::string(text, ::strnlen(text, kTextSize - length - 1));
        }
        return ReplyState::Matched;
    }
    if (copy[0] == static_cast<unsigned char>(kFailureMark) && length + 2 < kTextSize && starts(1))
        return ReplyState::Failed;
    return ReplyState::None;
}

}  // namespace vintorel
