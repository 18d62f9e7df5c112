#include "index_cache.h"

#include "vintorel_transport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <thread>

namespace vintorel {

namespace {

constexpr char kMagic[] = "VINTOREL-INDEX 2\n";
// pts, dts, pos (8 bytes each), size (4), flags (1): little-endian as the machine stores them.
constexpr size_t kRecordBytes = 29;
constexpr char kSuffix[] = ".index";

uint64_t fnv1a(const std::string& text)
{
    uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// A folder of the user's own that no one else may enter, made (mode 0700) when missing; never
// a link, another's, or one open to others (where another user's lock file could hold this
// user's opens, or another's entry stand in for an index).
bool ownFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// Opens a file of the cache without waiting on it (a named pipe or a device at its name would
// block an ordinary open); -1 unless it is an ordinary file of the user's.
int openOwnFile(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Moves all the bytes with read or write, going on after interruptions and short counts.
template <typename Byte, typename Move>
bool moveAll(int fd, Byte* data, size_t bytes, Move move)
{
    while (bytes > 0) {
        const ssize_t n = move(fd, data, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        bytes -= size_t(n);
    }
    return true;
}

bool readAll(int fd, char* data, size_t bytes)
{
    return moveAll(fd, data, bytes, ::read);
}

bool writeAll(int fd, const char* data, size_t bytes)
{
    return moveAll(fd, data, bytes, ::write);
}

}  // namespace

std::string IndexCache::folder()
{
    const std::string base = userCacheFolder();
    // The cache folder itself is made when missing, as the XDG rules ask.
    if (base.empty() || (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST))
        return {};
    const std::string folder = base + "/vintorel-index";
    return ownFolder(folder) ? folder : std::string();
}

IndexCache::IndexCache(const std::string& path) : path_(path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    folder_ = folder();
    if (folder_.empty())
        return;
    size_ = st.st_size;
    mtimeSec_ = st.st_mtim.tv_sec;
    mtimeNsec_ = st.st_mtim.tv_nsec;
    // A file rewritten in place can be given its old modification time back; its change time
    // moves with every write and cannot be set.
    ctimeSec_ = st.st_ctim.tv_sec;
    ctimeNsec_ = st.st_ctim.tv_nsec;
    inode_ = st.st_ino;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(path)));
    entry_ = folder_ + "/" + name + kSuffix;
}

IndexCache::~IndexCache()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);  // frees the lock
}

std::string IndexCache::header(int stream, int64_t count) const
{
    // The text names the file and its state; the numbers follow in a fixed order.
    std::string h = kMagic;
    h += std::to_string(path_.size()) + "\n" + path_ + "\n";
    h += std::to_string(size_) + " " + std::to_string(mtimeSec_) + " " + std::to_string(mtimeNsec_) + " " +
         std::to_string(ctimeSec_) + " " + std::to_string(ctimeNsec_) + " " + std::to_string(inode_) + " " +
         std::to_string(stream) + " " + std::to_string(count) + "\n";
    return h;
}

bool IndexCache::load(int stream, int64_t maxPackets, std::vector<IndexedPacket>& packets) const
{
    if (!valid())
        return false;
    const int fd = openOwnFile(entry_, O_RDONLY);
    if (fd < 0)
        return false;
    bool ok = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        // The count is a claim of the file: it must agree with the file's length and the bound
        // before anything is allocated for it.
        const int64_t fileBytes = st.st_size;
        const std::string expectPrefix = header(stream, 0);
        const size_t countAt = expectPrefix.rfind(' ') + 1;  // the count is the header's last number
        std::string head(std::min<int64_t>(fileBytes, int64_t(expectPrefix.size()) + 24), '\0');
        if (readAll(fd, head.data(), head.size()) && head.compare(0, countAt, expectPrefix, 0, countAt) == 0) {
            const size_t end = head.find('\n', countAt);
            char* stop = nullptr;
            const long long count = end == std::string::npos ? -1 : std::strtoll(head.c_str() + countAt, &stop, 10);
            const int64_t headerBytes = int64_t(end) + 1;
            if (count > 0 && count <= maxPackets && stop == head.c_str() + end &&
                fileBytes == headerBytes + count * int64_t(kRecordBytes) &&
                ::lseek(fd, headerBytes, SEEK_SET) == headerBytes) {
                std::vector<char> data(size_t(count) * kRecordBytes);
                if (readAll(fd, data.data(), data.size())) {
                    packets.resize(size_t(count));
                    const char* p = data.data();
                    for (IndexedPacket& packet : packets) {
                        std::memcpy(&packet.pts, p, 8);
                        std::memcpy(&packet.dts, p + 8, 8);
                        std::memcpy(&packet.pos, p + 16, 8);
                        std::memcpy(&packet.size, p + 24, 4);
                        packet.key = p[28] & 1;
                        packet.shown = p[28] & 2;
                        p += kRecordBytes;
                    }
                    ok = true;
                }
            }
        }
    }
    ::close(fd);
    if (ok) {
        // Used: it stays in the cache longer than others.
        ::utimensat(AT_FDCWD, entry_.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    }
    return ok;
}

IndexCache::Fetch IndexCache::fetch(int stream, int64_t maxPackets, std::vector<IndexedPacket>& packets,
                                    const std::function<bool()>& stopped)
{
    if (!valid())
        return Fetch::Index;
    if (load(stream, maxPackets, packets))
        return Fetch::Loaded;
    if (lockFd_ < 0)
        lockFd_ = openOwnFile(entry_ + ".lock", O_RDWR | O_CREAT);
    if (lockFd_ < 0)
        return Fetch::Index;  // no lock to be had: index alone
    // The first to come indexes, holding the lock alone until its entry is written.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0)
        return load(stream, maxPackets, packets) ? Fetch::Loaded : Fetch::Index;
    // The others wait for it side by side (a shared lock is granted to them all at once) and
    // read its entry together; when it left none (it could not be saved, or that decoder ended)
    // each indexes at once rather than waiting for the others in turn.
    for (;;) {
        if (::flock(lockFd_, LOCK_SH | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (stopped && stopped())
            return Fetch::Stopped;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool loaded = load(stream, maxPackets, packets);
    ::close(lockFd_);
    lockFd_ = -1;
    return loaded ? Fetch::Loaded : Fetch::Index;
}

void IndexCache::save(int stream, const std::vector<IndexedPacket>& packets) const
{
    if (!valid() || packets.empty())
        return;
    const std::string head = header(stream, int64_t(packets.size()));
    const int64_t bytes = int64_t(head.size()) + int64_t(packets.size()) * int64_t(kRecordBytes);
    if (bytes > maxBytes_)
        return;
    std::vector<char> data(static_cast<size_t>(bytes));
    std::memcpy(data.data(), head.data(), head.size());
    char* p = data.data() + head.size();
    for (const IndexedPacket& packet : packets) {
        std::memcpy(p, &packet.pts, 8);
        std::memcpy(p + 8, &packet.dts, 8);
        std::memcpy(p + 16, &packet.pos, 8);
        std::memcpy(p + 24, &packet.size, 4);
        p[28] = char((packet.key ? 1 : 0) | (packet.shown ? 2 : 0));
        p += kRecordBytes;
    }
    // Written aside and renamed: a reader finds the whole entry or none.
    const std::string aside = entry_ + ".new." + std::to_string(::getpid());
    ::unlink(aside.c_str());  // left by a decoder that had this process id; never opened as it is
    const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = writeAll(fd, data.data(), data.size());
    if (::close(fd) != 0 || !written || ::rename(aside.c_str(), entry_.c_str()) != 0) {
        ::unlink(aside.c_str());
        return;
    }
    trim();
}

void IndexCache::trim() const
{
    // The entries used least lately go first until the rest fit.
    struct Entry {
        std::string name;
        int64_t bytes;
        int64_t used;
    };
    std::vector<Entry> entries;
    std::vector<std::string> oldLocks;  // locks untouched for a while, with or without an entry
    int64_t total = 0;
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir)
        return;
    const size_t suffix = std::strlen(kSuffix);
    const std::string aside = std::string(kSuffix) + ".new.";
    const std::string lockSuffix = std::string(kSuffix) + ".lock";
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        struct stat st {};
        const std::string file = folder_ + "/" + name;
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Written aside by a decoder that ended before it could rename it.
        if (name.find(aside) != std::string::npos && st.st_mtim.tv_sec < now - 600) {
            ::unlink(file.c_str());
            continue;
        }
        if (name.size() > lockSuffix.size() &&
            name.compare(name.size() - lockSuffix.size(), lockSuffix.size(), lockSuffix) == 0) {
            if (st.st_mtim.tv_sec < now - 600)
                oldLocks.push_back(file);
            continue;
        }
        if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kSuffix) != 0)
            continue;
        entries.push_back({file, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
        total += st.st_size;
    }
    ::closedir(dir);
    // The lock of a video whose index was never kept (larger than the bound, or its decoder
    // ended first) would stay for ever; an old one that nobody holds goes. A decoder that opened
    // it and has not locked it yet then merely indexes beside another.
    for (const std::string& lock : oldLocks) {
        struct stat st {};
        const std::string entry = lock.substr(0, lock.size() - 5);
        if (::lstat(entry.c_str(), &st) == 0)
            continue;
        const int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(lock.c_str());
        ::close(fd);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& e : entries) {
        if (total <= maxBytes_)
            break;
        if (::unlink(e.name.c_str()) == 0) {
            total -= e.bytes;
            ::unlink((e.name + ".lock").c_str());
        }
    }
}

}  // namespace vintorel
