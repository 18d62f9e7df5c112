// One video file opened for frame-exact reading: the decoding core of Vintorel.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace vintorel {

struct VideoInfo {
    int width = 0;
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
    Abandoned,  // the stop check said Replaced; the destination is undefined
};

// Opens a local video file, numbers the frames of its video stream in presentation
// order and converts any frame into packed BGR24 rows (top row first, no padding).
//
// Frame numbers come from an index of all packets of the stream built at open: sorted
// presentation timestamps, derived from the decode times where only those are stored,
// otherwise the decode position of each key frame. When the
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
    bool framesExact() const { return index_.mode != Mode::Estimate; }
    // Whether an open that has to estimate goes on indexing in the background (on by default).
    void setBackgroundIndexing(bool on) { backgroundIndexing_ = on; }
    // The most frames a video may have, since all of them are indexed: by default about 46
    // hours at 60 frames a second. A video with more is refused.
    static constexpr int64_t kDefaultMaxFrames = 10'000'000;
    // Packets read at open whatever the deadline: enough to find frame 0 among them.
    static constexpr size_t kStartPackets = 16;
    void setMaxFrames(int64_t frames) { maxFrames_ = frames; }
    // width x height x 3
    int64_t frameBytes() const;

    // Writes frame `frame` into dst (frameBytes() bytes). Frames past either end give
    // the first or last frame. Reading on from the last frame read decodes forward
    // without seeking.
    FrameResult readFrame(int64_t frame, uint8_t* dst, const StopCheck& stop);

    // Decodes one frame past the last one read while the caller has nothing else to do, up
    // to `limit` frames ahead; false when there was nothing to do. A later readFrame takes
    // them from there.
    bool readAhead(int limit, const StopCheck& stop);

    // With background conversion readFrame hands the conversion into dst to a thread of
    // its own and goes on decoding; finishConversions waits until every dst is written.
    void setBackgroundConversion(bool on);
    void finishConversions();

    // Decoder threads per process: several decoders run at once during a build.
    static int decoderThreads();

private:
    // Timestamps: frames numbered by packet pts. DecodeTimes: the pts of reference frames
    // are missing (AVI, MPEG program streams) and were derived from the decode times, so
    // packets are told apart by dts. DecodeOrder: neither; key frames by decode position.
    // Estimate: the index did not finish in time.
    enum class Mode { Timestamps, DecodeTimes, DecodeOrder, Estimate };
    enum class Step { Frame, End, Overshoot, TimeUp, Replaced };

    struct Packet {
        int64_t pts;
        int64_t dts;
        int64_t pos;
        bool key;
        bool shown;  // false for packets the container cuts away (edit lists): decoded, not shown
    };
    struct Key {
        int64_t number;  // frame number of the key frame
        int64_t pts;     // timestamps to seek to (stream time base): demuxers index by one or
        int64_t dts;     // the other; AV_NOPTS_VALUE where missing
    };
    struct Index {
        Mode mode = Mode::Timestamps;
        std::vector<int64_t> sortedPts;                    // Timestamps, DecodeTimes: pts of frame n
        std::unordered_map<int64_t, int64_t> posToNumber;  // DecodeOrder: key packets by file position
        std::unordered_map<int64_t, int64_t> dtsToNumber;  // DecodeTimes: all packets, DecodeOrder: keys
        std::vector<Key> keys;                             // in frame-number order
        int64_t frameCount = 0;
        double measuredFps = 0;  // frames over the span of their timestamps; 0 when unknown
    };

    enum class Indexing { Done, TimeUp, Stopped, TooMany };
    // Reads on through the file, adding the stream's packets to `packets`.
    static Indexing readPackets(AVFormatContext* fmt, int stream, AVPacket* packet, std::vector<Packet>& packets,
                                int64_t maxFrames,
                                Clock::time_point deadline, const std::function<bool()>& stopped);
    static Index makeIndex(std::vector<Packet>& packets, bool reorder, double timeBase);
    // Timestamps when every packet has its pts, DecodeTimes when they were derived from the
    // decode times (filled into the packets), DecodeOrder otherwise.
    static Mode timestampMode(std::vector<Packet>& packets, bool reorder);
    static bool deriveTimestamps(std::vector<Packet>& packets, bool reorder);
    // Time of the earliest frame shown among the packets; none where their times are missing.
    static std::optional<int64_t> firstShownPts(const std::vector<Packet>& packets, bool reorder);
    // Estimate: the number of the frame shown at pts; -1 without one.
    int64_t estimatedNumber(int64_t pts) const;
    void indexInBackground(const std::string& path, bool reorder);
    void takeLaterIndex();
    void stopIndexer();
    void seekToKey(int64_t target);
    int64_t packetNumber(const AVPacket* pkt) const;
    // The next frame from the decoder into last_, or with toQueue into ahead_.
    Step decodeNext(const StopCheck& stop, bool toQueue = false);
    void clearAhead();
    void takeAhead();
    FrameResult fill(uint8_t* dst);
    // frame null: black
    void convert(const AVFrame* frame, uint8_t* dst);
    void convertNow(const AVFrame* frame, uint8_t* dst);
    void convertLoop();

    AVFormatContext* fmt_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* decoded_ = nullptr;
    AVFrame* last_ = nullptr;  // the last frame that decoded
    AVFrame* out_ = nullptr;   // the destination of a conversion
    SwsContext* sws_ = nullptr;  // used by one thread at a time: the caller's or the converter's
    int64_t swsKey_ = -1;  // source size, format and colours the converter is set up for
    int stream_ = -1;
    struct Conversion {
        AVFrame* frame;  // a reference of its own, or null for black
        uint8_t* dst;
    };
    std::thread converter_;
    std::mutex convertMutex_;
    std::condition_variable convertWake_, convertDone_;
    std::deque<Conversion> conversions_;
    bool converting_ = false;
    bool converterStop_ = false;

    VideoInfo info_;
    bool countEstimated_ = false;
    bool backgroundIndexing_ = true;
    int64_t maxFrames_ = kDefaultMaxFrames;

    Index index_;
    // A whole index made in the background after an open that had to estimate; taken over
    // by the next read.
    std::thread indexer_;
    std::atomic<bool> indexerStop_{false};
    std::atomic<bool> indexReady_{false};
    Index laterIndex_;
    int64_t startPts_ = 0;                            // Estimate: pts of frame 0
    double ticksPerFrame_ = 1;                        // Estimate

    // Decoding position
    bool positioned_ = false;  // the decoder continues from a seek
    bool started_ = false;     // a key frame was fed since the seek
    bool draining_ = false;
    bool atEnd_ = false;
    int64_t seekKeyLimit_ = 0;   // the first key fed must not be numbered above this
    int64_t keyIndex_ = -1;      // index in keys_ of the last seek (-1: start of file)
    bool seekByDts_ = false;     // the last seek used the key's dts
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
