// The frame index of a video stream: every packet of the stream, read once, numbered in
// presentation order, with the key frames to seek to. After a seek, once one packet is
// recognised (its timestamp and size agree with the index), the following packets are
// numbered by counting them in decode order: demuxers that start a parse in the middle of
// the stream (MPEG program and transport streams) attach their timestamps to the wrong
// packets for a while, so a timestamp read after a seek only serves to recognise one.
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
    int size;
    bool key;
    bool shown;  // false for packets the container cuts away (edit lists): decoded, not shown
};

struct KeyFrame {
    int64_t number;  // frame number of the key frame; DecodeOrder: its decode position among
                     // the frames shown, which open groups of pictures make too small
    int64_t pts;     // timestamps to seek to (stream time base): demuxers index by one or
    int64_t dts;     // the other; AV_NOPTS_VALUE where missing
    int64_t packet;  // its place in decode order
    // Where a byte seek to it starts: the file position of the last packet before it whose
    // position is known, and that packet's place in decode order; -1 when none is.
    int64_t seekPos = -1;
    int64_t seekPacket = -1;
};

// Orders key frames by frame number, also against a bare number.
struct KeyOrder {
    bool operator()(const KeyFrame& k, int64_t n) const { return k.number < n; }
    bool operator()(int64_t n, const KeyFrame& k) const { return n < k.number; }
};

struct FrameIndex {
    IndexMode mode = IndexMode::Timestamps;
    std::vector<int64_t> sortedPts;                    // Timestamps, DecodeTimes: pts of frame n
    std::unordered_map<int64_t, int64_t> posToNumber;  // DecodeOrder: key packets by file position
    std::unordered_map<int64_t, int64_t> dtsToNumber;  // DecodeTimes: all packets, DecodeOrder: keys
    std::vector<KeyFrame> keys;                        // in frame-number order
    // Every packet in decode order: the frame it shows (-1: none, or DecodeOrder: not known
    // yet; the decoder fills them in as it counts the frames it puts out) and its size.
    std::vector<int32_t> packetNumbers;
    std::vector<int32_t> packetSizes;
    std::vector<int32_t> packetOfFrame;  // Timestamps, DecodeTimes: the packet of frame n
    int64_t frameCount = 0;
    double measuredFps = 0;  // frames over the span of their timestamps; 0 when unknown

    // The frame number of a packet of the stream; -1 when the index does not know it (and
    // always in Estimate, where the caller estimates from the timestamp).
    int64_t number(const AVPacket* pkt) const;
    // The decode position of a packet read after a seek, recognised by its timestamp (or file
    // position) together with its size; -1 when it is not recognised.
    int64_t packetOf(const AVPacket* pkt) const;
    // The frame number a decode started at this key packet begins with; -1 when not known.
    int64_t keyNumber(int64_t packet) const;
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
