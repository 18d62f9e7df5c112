#include "frame_index.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vintorel {

namespace {

// Fills in the missing pts of the packets from their decode times; false when that cannot be.
bool deriveTimestamps(std::vector<IndexedPacket>& packets, bool reorder)
{
    // With B-frames a reference frame is shown when the next reference frame is decoded.
    // B-frames are shown as they are decoded (pts = dts); the reference frames are those
    // whose pts is missing or later than their dts. Without reordering pts = dts.
    int64_t last = std::numeric_limits<int64_t>::min();
    for (const IndexedPacket& p : packets)
        last = std::max({last, p.dts, p.pts});
    // The last reference frame is shown one frame step after everything else.
    const int64_t step = packets.size() >= 2 ? std::max<int64_t>(1, packets.back().dts - packets[packets.size() - 2].dts) : 1;
    int64_t nextReference = last + step;
    for (size_t i = packets.size(); i-- > 0;) {
        IndexedPacket& p = packets[i];
        if (p.pts == AV_NOPTS_VALUE) {
            p.pts = reorder ? nextReference : p.dts;
            if (p.pts < p.dts)
                return false;
        } else if (p.pts == p.dts) {
            continue;
        }
        nextReference = p.dts;
    }
    return true;
}

// Timestamps when every packet has its pts, DecodeTimes when they were derived from the
// decode times (filled into the packets), DecodeOrder otherwise.
IndexMode timestampMode(std::vector<IndexedPacket>& packets, bool reorder)
{
    const bool allPts =
        std::all_of(packets.begin(), packets.end(), [](const IndexedPacket& p) { return p.pts != AV_NOPTS_VALUE; });
    if (allPts)
        return IndexMode::Timestamps;
    const bool allDts =
        std::all_of(packets.begin(), packets.end(), [](const IndexedPacket& p) { return p.dts != AV_NOPTS_VALUE; });
    return allDts && deriveTimestamps(packets, reorder) ? IndexMode::DecodeTimes : IndexMode::DecodeOrder;
}

}  // namespace

Indexing readPackets(AVFormatContext* fmt, int stream, AVPacket* packet, std::vector<IndexedPacket>& packets,
                     int64_t maxFrames, std::chrono::steady_clock::time_point deadline,
                     const std::function<bool()>& stopped)
{
    for (unsigned n = 0;; ++n) {
        if ((n & 63) == 0) {
            if (stopped())
                return Indexing::Stopped;
            if (std::chrono::steady_clock::now() > deadline)
                return Indexing::TimeUp;
        }
        const int r = av_read_frame(fmt, packet);
        if (r == AVERROR(EAGAIN))
            continue;
        if (r < 0)
            break;
        if (packet->stream_index == stream)
            packets.push_back({packet->pts, packet->dts, packet->pos, packet->size, (packet->flags & AV_PKT_FLAG_KEY) != 0,
                               !(packet->flags & AV_PKT_FLAG_DISCARD)});
        av_packet_unref(packet);
        if (int64_t(packets.size()) > maxFrames)
            return Indexing::TooMany;
    }
    return Indexing::Done;
}

FrameIndex makeIndex(std::vector<IndexedPacket>& packets, bool reorder, double timeBase)
{
    FrameIndex index;
    index.frameCount = std::count_if(packets.begin(), packets.end(), [](const IndexedPacket& p) { return p.shown; });
    index.packetSizes.reserve(packets.size());
    for (const IndexedPacket& p : packets)
        index.packetSizes.push_back(p.size);
    index.packetNumbers.assign(packets.size(), -1);

    index.mode = timestampMode(packets, reorder);
    if (index.mode != IndexMode::DecodeOrder) {
        index.sortedPts.reserve(size_t(index.frameCount));
        for (const IndexedPacket& p : packets) {
            if (p.shown)
                index.sortedPts.push_back(p.pts);
        }
        std::sort(index.sortedPts.begin(), index.sortedPts.end());
        if (std::adjacent_find(index.sortedPts.begin(), index.sortedPts.end()) != index.sortedPts.end()) {
            index.mode = IndexMode::DecodeOrder;
            index.sortedPts.clear();
        }
    }
    if (index.mode != IndexMode::DecodeOrder) {
        // A key frame that is cut away still starts the decoding of the first frames shown
        // after it: its number is that of the first of them.
        index.packetOfFrame.assign(size_t(index.frameCount), -1);
        for (size_t i = 0; i < packets.size(); ++i) {
            const IndexedPacket& p = packets[i];
            const int64_t number =
                std::lower_bound(index.sortedPts.begin(), index.sortedPts.end(), p.pts) - index.sortedPts.begin();
            if (p.shown) {
                index.packetNumbers[i] = int32_t(number);
                index.packetOfFrame[size_t(number)] = int32_t(i);
            }
            if (index.mode == IndexMode::DecodeTimes && p.shown)
                index.dtsToNumber.emplace(p.dts, number);
            if (p.key)
                index.keys.push_back(
                    {number, index.mode == IndexMode::Timestamps ? p.pts : AV_NOPTS_VALUE, p.dts, int64_t(i)});
        }
        if (index.mode == IndexMode::DecodeTimes && int64_t(index.dtsToNumber.size()) != index.frameCount) {
            index.mode = IndexMode::DecodeOrder;
            index.keys.clear();
            index.dtsToNumber.clear();
            index.sortedPts.clear();
            index.packetOfFrame.clear();
            index.packetNumbers.assign(packets.size(), -1);
        }
    }
    if (index.mode == IndexMode::DecodeOrder) {
        // Without timestamps a key frame is placed only by decoding up to it: its decode
        // position among the frames shown is where it would stand without frames shown
        // before it that are decoded after it (open groups of pictures).
        int64_t position = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            const IndexedPacket& p = packets[i];
            if (p.key) {
                index.keys.push_back({position, p.pts, p.dts, int64_t(i)});
                if (p.pos >= 0)
                    index.posToNumber.emplace(p.pos, position);
                if (p.dts != AV_NOPTS_VALUE)
                    index.dtsToNumber.emplace(p.dts, position);
            }
            position += p.shown;
        }
    }
    // Key frames are still in decode order here. A byte seek starts a packet or more before the
    // key frame: the parse that begins there may join stray bytes to its first packet.
    {
        int64_t last = -1;
        size_t i = 0;
        for (KeyFrame& key : index.keys) {
            for (; int64_t(i) < key.packet; ++i) {
                if (packets[i].pos >= 0)
                    last = int64_t(i);
            }
            if (last >= 0) {
                key.seekPos = packets[size_t(last)].pos;
                key.seekPacket = last;
            }
        }
    }
    std::stable_sort(index.keys.begin(), index.keys.end(),
                     [](const KeyFrame& a, const KeyFrame& b) { return a.number < b.number; });

    if (index.sortedPts.size() >= 2) {
        const double span = double(index.sortedPts.back() - index.sortedPts.front()) * timeBase;
        if (span > 0)
            index.measuredFps = double(index.sortedPts.size() - 1) / span;
    }
    return index;
}

std::optional<int64_t> firstShownPts(const std::vector<IndexedPacket>& all, bool reorder)
{
    // As in the whole index: frame 0 is the earliest frame shown, one of the first packets.
    std::vector<IndexedPacket> packets(all.begin(), all.begin() + std::ptrdiff_t(std::min<size_t>(all.size(), 256)));
    if (timestampMode(packets, reorder) == IndexMode::DecodeOrder)
        return std::nullopt;
    std::optional<int64_t> first;
    for (const IndexedPacket& p : packets) {
        if (p.shown && (!first || p.pts < *first))
            first = p.pts;
    }
    return first;
}

int64_t FrameIndex::packetOf(const AVPacket* pkt) const
{
    int64_t n = number(pkt);
    if (pkt->flags & AV_PKT_FLAG_KEY) {
        // A key frame cut away by the container is known by the first frame shown after it.
        if (n < 0 && mode == IndexMode::Timestamps && pkt->pts != AV_NOPTS_VALUE)
            n = std::lower_bound(sortedPts.begin(), sortedPts.end(), pkt->pts) - sortedPts.begin();
        if (n < 0)
            return -1;
        const auto [from, to] = std::equal_range(keys.begin(), keys.end(), n, KeyOrder());
        for (auto it = from; it != to; ++it) {
            if (packetSizes[size_t(it->packet)] == pkt->size)
                return it->packet;
        }
        return -1;
    }
    if (n < 0 || n >= int64_t(packetOfFrame.size()))
        return -1;
    const int64_t packet = packetOfFrame[size_t(n)];
    return packet >= 0 && packetSizes[size_t(packet)] == pkt->size ? packet : -1;
}

int64_t FrameIndex::keyNumber(int64_t packet) const
{
    if (packetNumbers[size_t(packet)] >= 0 || mode == IndexMode::DecodeOrder)
        return packetNumbers[size_t(packet)];
    // Cut away: the number of the first frame shown after it. Keys follow in decode order.
    const auto it = std::lower_bound(keys.begin(), keys.end(), packet,
                                     [](const KeyFrame& k, int64_t p) { return k.packet < p; });
    return it != keys.end() && it->packet == packet ? it->number : -1;
}

int64_t FrameIndex::number(const AVPacket* pkt) const
{
    switch (mode) {
    case IndexMode::Timestamps: {
        if (pkt->pts == AV_NOPTS_VALUE)
            return -1;
        const auto it = std::lower_bound(sortedPts.begin(), sortedPts.end(), pkt->pts);
        return (it != sortedPts.end() && *it == pkt->pts) ? it - sortedPts.begin() : -1;
    }
    case IndexMode::DecodeTimes: {
        const auto it = dtsToNumber.find(pkt->dts);
        return it != dtsToNumber.end() ? it->second : -1;
    }
    case IndexMode::DecodeOrder: {
        if (!(pkt->flags & AV_PKT_FLAG_KEY))
            return -1;
        if (pkt->pos >= 0) {
            const auto it = posToNumber.find(pkt->pos);
            if (it != posToNumber.end())
                return it->second;
        }
        if (pkt->dts != AV_NOPTS_VALUE) {
            const auto it = dtsToNumber.find(pkt->dts);
            if (it != dtsToNumber.end())
                return it->second;
        }
        return -1;
    }
    case IndexMode::Estimate: return -1;
    }
    return -1;
}

}  // namespace vintorel
