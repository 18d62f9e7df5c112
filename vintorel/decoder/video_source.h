// One video file opened for frame-exact reading: the decoding core of Vintorel.
#pragma once

#include "frame_converter.h"
#include "frame_index.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace vintorel {

struct VideoInfo {
    int width = 0;   // as shown: the stored picture turned upright
    int height = 0;
    int64_t frameCount = 0;
    double fps = 0;  // 0 when the file does not tell
};

// Asked between two packets of a long read: go on, answer now with what is there,
// or drop the read because a newer command replaced it.
enum class ReadStop { Go, TimeUp, Replaced };

enum class FrameResult {
    Decoded,    // the frame asked for
    Filled,     // a copy of the last frame that decoded (black when none did)
    TimedOut,   // the stop check said TimeUp before the frame came; the destination is undefined
    Abandoned,  // the stop check said Replaced; the destination is undefined
};

// Opens a local video file, numbers the frames of its video stream in presentation
// order and converts any frame into packed BGR24 rows (top row first, no padding), turned
// upright as the container's display matrix says (a phone's portrait video stands).
//
// Frame numbers come from an index of all packets of the stream built at open: sorted
// presentation timestamps, derived from the decode times where only those are stored,
// otherwise the decode position of each key frame. A read after a seek recognises one
// packet and counts on from it in decode order; a key frame that cannot be found again
// after a seek is given up for the previous one, down to the start of the file, which is
// always known. Without timestamps a key frame's number is learned by decoding through it,
// counting the frames put out. When the
// index cannot be finished by the deadline given to open, the container's frame count
// and the frame rate stand in and frames are found by timestamp.
class VideoSource {
public:
    using Clock = std::chrono::steady_clock;
    using StopCheck = std::function<ReadStop()>;

    VideoSource();
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    // Closes any open video first. On failure error holds a short reason in plain words.
    // The stop check can cut counting short (Replaced): the open then fails.
    bool open(const std::string& path, Clock::time_point indexDeadline, std::string& error,
              const StopCheck& stop = {});
    void close();
    bool isOpen() const { return fmt_ != nullptr; }
    const VideoInfo& info() const { return info_; }
    // False when the count is the container's (the index did not finish in time).
    bool countIsExact() const { return !countEstimated_; }
    // Frames are found by an exact index: from the open, or one made in the background
    // since and taken over by a read.
    bool framesExact() const { return index_.mode != IndexMode::Estimate; }
    // Whether an open that has to estimate goes on indexing in the background (on by default).
    void setBackgroundIndexing(bool on) { backgroundIndexing_ = on; }
    // Whether open takes the index from the user's index cache and leaves it there (IndexCache;
    // off by default). Decoders opening the same video at once then index it once: the others
    // wait for it.
    void setIndexCache(bool on) { indexCache_ = on; }
    // The open took its index from the cache.
    bool indexFromCache() const { return indexFromCache_; }
    // The most frames a video may have, since all of them are indexed: by default about 46
    // hours at 60 frames a second. A video with more is refused.
    static constexpr int64_t kDefaultMaxFrames = 10'000'000;
    // Packets read at open whatever the deadline: enough to find frame 0 among them.
    static constexpr size_t kStartPackets = 16;
    void setMaxFrames(int64_t frames) { maxFrames_ = frames; }
    // width x height x 3
    int64_t frameBytes() const;

    // Writes frame `frame` into dst (readBytes() bytes). Frames past either end give
    // the first or last frame. Reading on from the last frame read decodes forward
    // without seeking.
    FrameResult readFrame(int64_t frame, uint8_t* dst, const StopCheck& stop);

    // Decodes one frame past the last one read while the caller has nothing else to do, up
    // to `limit` frames ahead; false when there was nothing to do. A later readFrame takes
    // them from there.
    bool readAhead(int limit, const StopCheck& stop);

    // With background conversion readFrame hands the conversion into dst to a thread of
    // its own and goes on decoding; finishConversions waits until every dst is written.
    void setBackgroundConversion(bool on) { converter_.setBackground(on); }
    void finishConversions() { converter_.finish(); }
    // The following reads write only the shown rectangles bands of each frame, packed
    // (FrameConverter::setBands); open and close go back to whole frames. False when there is
    // no band or one is empty or leaves the frame.
    bool setBands(const std::vector<FrameConverter::Rect>& bands) { return isOpen() && converter_.setBands(bands); }
    void clearBand() { converter_.clearBand(); }
    // Bytes readFrame writes for one frame: the bands', or frameBytes().
    int64_t readBytes() const { return converter_.outputBytes(); }

    // Packets of the video stream read for frames since the open: what a seek costs.
    int64_t packetsRead() const { return packetsRead_; }

    // Decoder threads per process: several decoders run at once during a build.
    static int decoderThreads();

private:
    // Overshoot: the key frame sought was passed; Lost: a packet is not the one counted.
    enum class Step { Frame, End, Overshoot, Lost, TimeUp, Replaced };

    // Estimate: the number of the frame shown at pts; -1 without one.
    int64_t estimatedNumber(int64_t pts) const;
    void indexInBackground(const std::string& path, bool reorder);
    void takeLaterIndex();
    void stopIndexer();
    void seekToKey(int64_t target);
    // The last key frame at or before `frame` that a seek can start from; -1: the file's start.
    int64_t keyFor(int64_t frame) const;
    // The frame a decode from key k begins with (learned from decoding without timestamps).
    int64_t keyStart(int64_t k) const;
    int64_t packetNumber(const AVPacket* pkt) const;
    // The place of a packet read since a byte seek, recognised by its size; -1 when not yet.
    int64_t placeAfterByteSeek(const AVPacket* pkt);
    // The number of a frame the decoder put out with the given packet place; -1 when unknown.
    int64_t outputNumber(int64_t packet);
    // The next frame from the decoder into last_, or with toQueue into ahead_.
    Step decodeNext(const StopCheck& stop, bool toQueue = false);
    void clearAhead();
    void takeAhead();
    FrameResult fill(uint8_t* dst);

    AVFormatContext* fmt_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* decoded_ = nullptr;
    AVFrame* last_ = nullptr;  // the last frame that decoded
    int stream_ = -1;
    FrameConverter converter_;

    VideoInfo info_;
    bool countEstimated_ = false;
    bool backgroundIndexing_ = true;
    bool indexCache_ = false;
    bool indexFromCache_ = false;
    int64_t maxFrames_ = kDefaultMaxFrames;

    FrameIndex index_;
    // A whole index made in the background after an open that had to estimate; taken over
    // by the next read.
    std::thread indexer_;
    std::atomic<bool> indexerStop_{false};
    std::atomic<bool> indexReady_{false};
    FrameIndex laterIndex_;
    int64_t startPts_ = 0;                            // Estimate: pts of frame 0
    double ticksPerFrame_ = 1;                        // Estimate

    // Decoding position
    bool positioned_ = false;  // the decoder continues from a seek
    bool started_ = false;     // a key frame was fed since the seek
    bool draining_ = false;
    bool atEnd_ = false;
    int64_t seekKeyLimit_ = 0;   // the first key fed must not be numbered above this
    int64_t seekPacket_ = 0;     // nor lie past this place in decode order
    int64_t nextPacket_ = -1;    // place of the next packet read; -1: not recognised since the seek
    bool fromStart_ = false;     // DecodeOrder: every packet fed from the first, frames counted
    std::vector<uint8_t> lostKeys_;  // key frames a seek did not find again
    int64_t keyIndex_ = -1;      // index in keys_ of the last seek (-1: start of file)
    bool seekByDts_ = false;     // the last seek used the key's dts
    // Program and transport streams: seeks go to a key frame's file position, since the
    // timestamps the demuxer gives after a seek belong to other packets.
    bool byteSeeks_ = false;
    int64_t byteSeekPacket_ = -1;  // the packet the last byte seek went to; -1: none
    int64_t sinceByteSeek_ = 0;    // packets of the stream read since
    int64_t packetsRead_ = 0;
    int64_t target_ = -1;        // frame the current read decodes towards
    int64_t skippedMax_ = -1;    // highest number fed with non-reference frames skipped
    int64_t output_ = -1;        // number of the last frame the decoder put out since the seek
    int64_t current_ = -1;       // number of last_ when it came from the current pass
    int64_t previous_ = -1;      // number of the frame decoded before it
    struct Ahead {
        AVFrame* frame;
        int64_t number;
        int64_t previous;
    };
    std::vector<Ahead> ahead_;   // decoded past current_, oldest first
};

}  // namespace vintorel
