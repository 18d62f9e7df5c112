// A cache of frame indexes shared by the decoders of one user, so that the decoders of a build
// (up to ten, all opening the same video at once) and later opens of a video count its packets
// once. It is a cache only: an entry is used when it names the same file (path, size,
// modification and change time, inode) and the same stream and is whole; anything else is
// ignored.
#pragma once

#include "frame_index.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vintorel {

class IndexCache {
public:
    // Entries of all videos together stay within this many bytes; an index larger than that
    // is not kept.
    static constexpr int64_t kMaxBytes = int64_t(256) << 20;
    // Tests set a smaller bound (0: kMaxBytes again).
    static void setMaxBytes(int64_t bytes) { maxBytes_ = bytes > 0 ? bytes : kMaxBytes; }

    // The entry of the video at path (not yet looked at); invalid when the file cannot be
    // read or no cache folder of the user's can serve.
    explicit IndexCache(const std::string& path);
    ~IndexCache();
    IndexCache(const IndexCache&) = delete;
    IndexCache& operator=(const IndexCache&) = delete;

    bool valid() const { return !entry_.empty(); }
    // The packets of the stream when the entry is whole and up to date; false otherwise.
    bool load(int stream, int64_t maxPackets, std::vector<IndexedPacket>& packets) const;
    enum class Fetch { Loaded, Index, Stopped };
    // The packets of the stream from the entry (Loaded), waiting while another decoder indexes
    // the same video and reading its entry then. Index: the caller indexes the video itself,
    // and when this decoder came first it holds the entry's lock until it is destroyed, so
    // that the others wait for its entry. Stopped: stopped said so while it waited.
    Fetch fetch(int stream, int64_t maxPackets, std::vector<IndexedPacket>& packets,
                const std::function<bool()>& stopped);
    // Writes the entry whole (aside, then renamed) and keeps the cache within its bound.
    void save(int stream, const std::vector<IndexedPacket>& packets) const;

    // The user's cache folder: $XDG_CACHE_HOME/vintorel-index, or ~/.cache/vintorel-index.
    static std::string folder();

private:
    std::string header(int stream, int64_t count) const;
    void trim() const;

    static inline std::atomic<int64_t> maxBytes_{kMaxBytes};

    std::string path_;
    std::string folder_;
    std::string entry_;  // the entry's file; empty when there is none
    int64_t size_ = 0;
    int64_t mtimeSec_ = 0;
    int64_t mtimeNsec_ = 0;
    int64_t ctimeSec_ = 0;
    int64_t ctimeNsec_ = 0;
    uint64_t inode_ = 0;
    int lockFd_ = -1;
};

}  // namespace vintorel
