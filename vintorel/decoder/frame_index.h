// The frame index of a video stream: every packet of the stream, read once, numbered in
// presentation order, with the key frames to seek to.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

struct AVFormatContext;
struct AVPacket;

namespace vintorel {

// Timestamps: frames numbered by packet pts. DecodeTimes: the pts of reference frames are
// missing (AVI, MPEG program streams) and were derived from the decode times, so packets are
// told apart by dts. DecodeOrder: neither; key frames by decode position. Estimate: the
// index did not finish in time; numbers come from the frame rate.
enum class IndexMode { Timestamps, DecodeTimes, DecodeOrder, Estimate };

struct IndexedPacket {
    int64_t pts;
    int64_t dts;
    int64_t pos;
    bool key;
    bool shown;  // false for packets the container cuts away (edit lists): decoded, not shown
};

struct KeyFrame {
    int64_t number;  // frame number of the key frame
    int64_t pts;     // timestamps to seek to (stream time base): demuxers index by one or
    int64_t dts;     // the other; AV_NOPTS_VALUE where missing
};

struct FrameIndex {
    IndexMode mode = IndexMode::Timestamps;
    std::vector<int64_t> sortedPts;                    // Timestamps, DecodeTimes: pts of frame n
    std::unordered_map<int64_t, int64_t> posToNumber;  // DecodeOrder: key packets by file position
    std::unordered_map<int64_t, int64_t> dtsToNumber;  // DecodeTimes: all packets, DecodeOrder: keys
    std::vector<KeyFrame> keys;                        // in frame-number order
    int64_t frameCount = 0;
    double measuredFps = 0;  // frames over the span of their timestamps; 0 when unknown

    // The frame number of a packet of the stream; -1 when the index does not know it (and
    // always in Estimate, where the caller estimates from the timestamp).
    int64_t number(const AVPacket* pkt) const;
};

enum class Indexing { Done, TimeUp, Stopped, TooMany };

// Reads on through the file, adding the stream's packets to `packets`: Done at the end,
// TimeUp after the deadline, Stopped when `stopped` says so, TooMany past maxFrames packets.
Indexing readPackets(AVFormatContext* fmt, int stream, AVPacket* packet, std::vector<IndexedPacket>& packets,
                     int64_t maxFrames, std::chrono::steady_clock::time_point deadline,
                     const std::function<bool()>& stopped);

// The index of the packets read; fills in timestamps derived from the decode times.
FrameIndex makeIndex(std::vector<IndexedPacket>& packets, bool reorder, double timeBase);

// Time of the earliest frame shown among the first packets; none where their times are missing.
std::optional<int64_t> firstShownPts(const std::vector<IndexedPacket>& packets, bool reorder);

}  // namespace vintorel
