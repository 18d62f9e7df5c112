#include "video_source.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace vintorel {

namespace {

// Formats that only list other files or addresses and read those.
bool isPlaylistFormat(const char* name)
{
    static const char* const playlists[] = {"hls", "applehttp", "concat", "dash", "sdp", "rtsp", "rtp", "imf",
                                            "ffmetadata", "avisynth", "vapoursynth"};
    for (const char* p : playlists) {
        if (std::strcmp(name, p) == 0)
            return true;
    }
    return false;
}

// Whether the demuxer reads on correctly from a byte position: plain streams without an index
// of their own. Others keep their own place: after a byte seek the Matroska demuxer reads
// nothing or starts a few clusters in, the AVI one goes on where it was.
bool byteSeekable(const AVInputFormat* format)
{
    static const char* const streams[] = {"mpeg", "mpegts", "mpegvideo", "h264", "hevc", "m4v", "mjpeg"};
    for (const char* s : streams) {
        if (std::strcmp(format->name, s) == 0)
            return !(format->flags & AVFMT_NO_BYTE_SEEK);
    }
    return false;
}

// Reading on is cheaper than a seek for a short way even across a key frame.
constexpr int64_t kForwardFrames = 48;
// Seeks that land after the key frame asked for are retried from earlier points.
constexpr int kSeekRetries = 8;
constexpr int kMaxSide = 16384;

int swsColorspace(const AVFrame* frame)
{
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    default: return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool fullRange(const AVFrame* frame)
{
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return frame->color_range == AVCOL_RANGE_JPEG;
    }
}

void closeInput(AVFormatContext*& fmt, AVIOContext*& io)
{
    if (fmt)
        avformat_close_input(&fmt);
    avio_closep(&io);
}

// Opens a local file for reading (the "file" protocol only, also for anything a format
// opens on its own; no playlists) and finds its video stream. On failure nothing is left open.
bool openInput(const std::string& path, AVFormatContext*& fmt, AVIOContext*& io, int& stream, std::string& error)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        error = "file not found";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }

    // Local files only: the "file" protocol, also for anything a format opens on its own.
    const std::string url = "file:" + path;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    io = nullptr;
    int r = avio_open2(&io, url.c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (r < 0) {
        error = "cannot read the file";
        return false;
    }
    const AVInputFormat* format = nullptr;
    if (av_probe_input_buffer2(io, &format, url.c_str(), nullptr, 0, 0) < 0 || !format) {
        avio_closep(&io);
        error = "not a video file";
        return false;
    }
    if (isPlaylistFormat(format->name)) {
        avio_closep(&io);
        error = "playlists are not opened";
        return false;
    }

    fmt = avformat_alloc_context();
    fmt->pb = io;  // our own reader, closed by closeInput
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    r = avformat_open_input(&fmt, url.c_str(), format, &options);
    av_dict_free(&options);
    if (r < 0) {
        fmt = nullptr;  // freed by avformat_open_input
        closeInput(fmt, io);
        error = "not a video file";
        return false;
    }
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        closeInput(fmt, io);
        error = "not a video file";
        return false;
    }

    // The video stream: the best one unless that is a cover picture.
    int best = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && (fmt->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        best = -1;
    for (unsigned i = 0; best < 0 && i < fmt->nb_streams; ++i) {
        const AVStream* s = fmt->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            best = int(i);
    }
    if (best < 0) {
        closeInput(fmt, io);
        error = "no video stream";
        return false;
    }
    stream = best;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return true;
}

}  // namespace

VideoSource::VideoSource()
{
    packet_ = av_packet_alloc();
    decoded_ = av_frame_alloc();
    last_ = av_frame_alloc();
    out_ = av_frame_alloc();
}

VideoSource::~VideoSource()
{
    setBackgroundConversion(false);
    close();
    av_packet_free(&packet_);
    av_frame_free(&decoded_);
    av_frame_free(&last_);
    av_frame_free(&out_);
}

int VideoSource::decoderThreads()
{
    if (const char* env = std::getenv("VINTOREL_THREADS")) {
        const int n = std::atoi(env);
        if (n >= 1 && n <= 64)
            return n;
    }
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores / 4, 2, 4);
}

int64_t VideoSource::frameBytes() const
{
    return int64_t(info_.width) * info_.height * 3;
}

void VideoSource::close()
{
    stopIndexer();
    finishConversions();
    avcodec_free_context(&codec_);
    closeInput(fmt_, io_);
    sws_freeContext(sws_);
    sws_ = nullptr;
    swsKey_ = -1;
    av_frame_unref(last_);
    av_frame_unref(decoded_);
    av_packet_unref(packet_);
    stream_ = -1;
    info_ = VideoInfo();
    index_ = Index();
    countEstimated_ = false;
    positioned_ = started_ = draining_ = atEnd_ = false;
    clearAhead();
    output_ = current_ = previous_ = skippedMax_ = target_ = -1;
}

bool VideoSource::open(const std::string& path, Clock::time_point indexDeadline, std::string& error,
                       const StopCheck& stop)
{
    close();
    if (!openInput(path, fmt_, io_, stream_, error))
        return false;
    AVStream* video = fmt_->streams[stream_];
    const AVCodecParameters* par = video->codecpar;
    if (par->width <= 0 || par->height <= 0 || par->width > kMaxSide || par->height > kMaxSide) {
        close();
        error = "unsupported picture size";
        return false;
    }

    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        close();
        error = "no decoder for this video format";
        return false;
    }
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_ || avcodec_parameters_to_context(codec_, par) < 0) {
        close();
        error = "cannot start the decoder";
        return false;
    }
    codec_->pkt_timebase = video->time_base;
    codec_->thread_count = decoderThreads();
    codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(codec_, codec, nullptr) < 0) {
        close();
        error = "cannot start the decoder";
        return false;
    }

    info_.width = par->width;
    info_.height = par->height;
    AVRational rate = video->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = video->r_frame_rate;
    info_.fps = (rate.num > 0 && rate.den > 0) ? av_q2d(rate) : 0;

    const bool reorder = codec_->has_b_frames > 0 || par->video_delay > 0;
    const auto stopped = [&stop]() { return stop && stop() == ReadStop::Replaced; };
    std::vector<Packet> packets;
    Indexing indexing = readPackets(fmt_, stream_, packet_, packets, maxFrames_, indexDeadline, stopped);
    if (indexing == Indexing::TimeUp && packets.size() < kStartPackets) {
        // The first packets tell the time of frame 0: read them when the window was too short.
        indexing = readPackets(fmt_, stream_, packet_, packets, int64_t(kStartPackets) - 1, Clock::time_point::max(),
                               stopped);
        if (indexing == Indexing::TooMany)
            indexing = Indexing::TimeUp;
    }
    if (indexing == Indexing::TimeUp) {
        // Too long to count in time: the container's count and timestamps from the rate,
        // while a whole index is made in the background.
        int64_t count = video->nb_frames;
        if (count <= 0 && info_.fps > 0) {
            if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
                count = std::llround(double(video->duration) * av_q2d(video->time_base) * info_.fps);
            else if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0)
                count = std::llround(double(fmt_->duration) / AV_TIME_BASE * info_.fps);
        }
        // Every frame takes at least a byte of the file: a larger count is a damaged header's.
        if (const int64_t fileBytes = avio_size(fmt_->pb); count > maxFrames_ || (fileBytes > 0 && count > fileBytes))
            count = 0;
        if (count > 0 && info_.fps > 0) {
            index_ = Index();
            index_.mode = Mode::Estimate;
            countEstimated_ = true;
            info_.frameCount = count;
            startPts_ = firstShownPts(packets, reorder).value_or(video->start_time != AV_NOPTS_VALUE ? video->start_time : 0);
            ticksPerFrame_ = 1.0 / (info_.fps * av_q2d(video->time_base));
            if (backgroundIndexing_)
                indexer_ = std::thread([this, path, reorder] { indexInBackground(path, reorder); });
        } else {
            // Nothing to stand in for the count: finish counting, however long it takes.
            indexing = readPackets(fmt_, stream_, packet_, packets, maxFrames_, Clock::time_point::max(), stopped);
        }
    }
    if (indexing == Indexing::Stopped || indexing == Indexing::TooMany) {
        close();
        error = indexing == Indexing::Stopped ? "stopped while counting the frames" : "too many frames";
        return false;
    }
    if (indexing == Indexing::Done) {
        index_ = makeIndex(packets, reorder, av_q2d(video->time_base));
        info_.frameCount = index_.frameCount;
        // The rate over the whole stream, unless the container's own agrees with it: with a
        // variable frame rate the container often names a nominal one.
        const double measured = index_.measuredFps;
        if (measured > 0 && std::abs(measured - info_.fps) > measured * 0.01)
            info_.fps = measured;
    }
    if (info_.frameCount <= 0) {
        close();
        error = "the video has no frames";
        return false;
    }
    positioned_ = false;
    return true;
}

VideoSource::Indexing VideoSource::readPackets(AVFormatContext* fmt, int stream, AVPacket* packet,
                                               std::vector<Packet>& packets, int64_t maxFrames, Clock::time_point deadline,
                                               const std::function<bool()>& stopped)
{
    for (unsigned n = 0;; ++n) {
        if ((n & 63) == 0) {
            if (stopped())
                return Indexing::Stopped;
            if (Clock::now() > deadline)
                return Indexing::TimeUp;
        }
        const int r = av_read_frame(fmt, packet);
        if (r == AVERROR(EAGAIN))
            continue;
        if (r < 0)
            break;
        if (packet->stream_index == stream)
            packets.push_back({packet->pts, packet->dts, packet->pos, (packet->flags & AV_PKT_FLAG_KEY) != 0,
                               !(packet->flags & AV_PKT_FLAG_DISCARD)});
        av_packet_unref(packet);
        if (int64_t(packets.size()) > maxFrames)
            return Indexing::TooMany;
    }
    return Indexing::Done;
}

VideoSource::Index VideoSource::makeIndex(std::vector<Packet>& packets, bool reorder, double timeBase)
{
    Index index;
    index.frameCount = std::count_if(packets.begin(), packets.end(), [](const Packet& p) { return p.shown; });

    index.mode = timestampMode(packets, reorder);
    if (index.mode != Mode::DecodeOrder) {
        index.sortedPts.reserve(size_t(index.frameCount));
        for (const Packet& p : packets) {
            if (p.shown)
                index.sortedPts.push_back(p.pts);
        }
        std::sort(index.sortedPts.begin(), index.sortedPts.end());
        if (std::adjacent_find(index.sortedPts.begin(), index.sortedPts.end()) != index.sortedPts.end()) {
            index.mode = Mode::DecodeOrder;
            index.sortedPts.clear();
        }
    }
    if (index.mode != Mode::DecodeOrder) {
        // A key frame that is cut away still starts the decoding of the first frames shown
        // after it: its number is that of the first of them.
        for (const Packet& p : packets) {
            const int64_t number =
                std::lower_bound(index.sortedPts.begin(), index.sortedPts.end(), p.pts) - index.sortedPts.begin();
            if (index.mode == Mode::DecodeTimes && p.shown)
                index.dtsToNumber.emplace(p.dts, number);
            if (p.key)
                index.keys.push_back({number, index.mode == Mode::Timestamps ? p.pts : AV_NOPTS_VALUE, p.dts});
        }
        if (index.mode == Mode::DecodeTimes && int64_t(index.dtsToNumber.size()) != index.frameCount) {
            index.mode = Mode::DecodeOrder;
            index.keys.clear();
            index.dtsToNumber.clear();
            index.sortedPts.clear();
        }
    }
    if (index.mode == Mode::DecodeOrder) {
        // A key frame is taken as the first shown of the frames decoded from it on, so its
        // decode position among the frames shown is its frame number.
        int64_t position = 0;
        for (const Packet& p : packets) {
            if (p.key) {
                index.keys.push_back({position, p.pts, p.dts});
                if (p.pos >= 0)
                    index.posToNumber.emplace(p.pos, position);
                if (p.dts != AV_NOPTS_VALUE)
                    index.dtsToNumber.emplace(p.dts, position);
            }
            position += p.shown;
        }
    }
    std::stable_sort(index.keys.begin(), index.keys.end(), [](const Key& a, const Key& b) { return a.number < b.number; });

    if (index.sortedPts.size() >= 2) {
        const double span = double(index.sortedPts.back() - index.sortedPts.front()) * timeBase;
        if (span > 0)
            index.measuredFps = double(index.sortedPts.size() - 1) / span;
    }
    return index;
}

std::optional<int64_t> VideoSource::firstShownPts(const std::vector<Packet>& all, bool reorder)
{
    // As in the whole index: frame 0 is the earliest frame shown, one of the first packets.
    std::vector<Packet> packets(all.begin(), all.begin() + std::ptrdiff_t(std::min<size_t>(all.size(), 256)));
    if (timestampMode(packets, reorder) == Mode::DecodeOrder)
        return std::nullopt;
    std::optional<int64_t> first;
    for (const Packet& p : packets) {
        if (p.shown && (!first || p.pts < *first))
            first = p.pts;
    }
    return first;
}

VideoSource::Mode VideoSource::timestampMode(std::vector<Packet>& packets, bool reorder)
{
    const bool allPts =
        std::all_of(packets.begin(), packets.end(), [](const Packet& p) { return p.pts != AV_NOPTS_VALUE; });
    if (allPts)
        return Mode::Timestamps;
    const bool allDts =
        std::all_of(packets.begin(), packets.end(), [](const Packet& p) { return p.dts != AV_NOPTS_VALUE; });
    return allDts && deriveTimestamps(packets, reorder) ? Mode::DecodeTimes : Mode::DecodeOrder;
}

bool VideoSource::deriveTimestamps(std::vector<Packet>& packets, bool reorder)
{
    // With B-frames a reference frame is shown when the next reference frame is decoded.
    // B-frames are shown as they are decoded (pts = dts); the reference frames are those
    // whose pts is missing or later than their dts. Without reordering pts = dts.
    int64_t last = std::numeric_limits<int64_t>::min();
    for (const Packet& p : packets)
        last = std::max({last, p.dts, p.pts});
    // The last reference frame is shown one frame step after everything else.
    const int64_t step = packets.size() >= 2 ? std::max<int64_t>(1, packets.back().dts - packets[packets.size() - 2].dts) : 1;
    int64_t nextReference = last + step;
    for (size_t i = packets.size(); i-- > 0;) {
        Packet& p = packets[i];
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

int64_t VideoSource::packetNumber(const AVPacket* pkt) const
{
    switch (index_.mode) {
    case Mode::Timestamps: {
        if (pkt->pts == AV_NOPTS_VALUE)
            return -1;
        const auto it = std::lower_bound(index_.sortedPts.begin(), index_.sortedPts.end(), pkt->pts);
        return (it != index_.sortedPts.end() && *it == pkt->pts) ? it - index_.sortedPts.begin() : -1;
    }
    case Mode::DecodeTimes: {
        const auto it = index_.dtsToNumber.find(pkt->dts);
        return it != index_.dtsToNumber.end() ? it->second : -1;
    }
    case Mode::DecodeOrder: {
        if (!(pkt->flags & AV_PKT_FLAG_KEY))
            return -1;
        if (pkt->pos >= 0) {
            const auto it = index_.posToNumber.find(pkt->pos);
            if (it != index_.posToNumber.end())
                return it->second;
        }
        if (pkt->dts != AV_NOPTS_VALUE) {
            const auto it = index_.dtsToNumber.find(pkt->dts);
            if (it != index_.dtsToNumber.end())
                return it->second;
        }
        return -1;
    }
    case Mode::Estimate: return estimatedNumber(pkt->pts);
    }
    return -1;
}

int64_t VideoSource::estimatedNumber(int64_t pts) const
{
    if (pts == AV_NOPTS_VALUE)
        return -1;
    return std::max<int64_t>(0, std::llround(double(pts - startPts_) / ticksPerFrame_));
}

void VideoSource::indexInBackground(const std::string& path, bool reorder)
{
    AVFormatContext* fmt = nullptr;
    AVIOContext* io = nullptr;
    int stream = -1;
    std::string error;
    if (!openInput(path, fmt, io, stream, error))
        return;
    AVPacket* packet = av_packet_alloc();
    std::vector<Packet> packets;
    if (packet && stream == stream_ &&
        readPackets(fmt, stream, packet, packets, maxFrames_, Clock::time_point::max(),
                    [this] { return indexerStop_.load(); }) ==
            Indexing::Done) {
        laterIndex_ = makeIndex(packets, reorder, av_q2d(fmt->streams[stream]->time_base));
        indexReady_.store(laterIndex_.frameCount > 0, std::memory_order_release);
    }
    av_packet_free(&packet);
    closeInput(fmt, io);
}

void VideoSource::takeLaterIndex()
{
    if (!indexReady_.load(std::memory_order_acquire))
        return;
    indexer_.join();
    indexReady_ = false;
    index_ = std::move(laterIndex_);
    laterIndex_ = Index();
    // The client keeps the count it was given; frames past the true end give the last one.
    info_.frameCount = index_.frameCount;
    positioned_ = false;
    clearAhead();
    output_ = current_ = previous_ = -1;
}

void VideoSource::stopIndexer()
{
    if (indexer_.joinable()) {
        indexerStop_ = true;
        indexer_.join();
    }
    indexerStop_ = false;
    indexReady_ = false;
    laterIndex_ = Index();
}

void VideoSource::seekToKey(int64_t target)
{
    avcodec_flush_buffers(codec_);
    av_packet_unref(packet_);
    positioned_ = true;
    started_ = draining_ = atEnd_ = false;
    clearAhead();
    output_ = current_ = previous_ = skippedMax_ = -1;
    seekKeyLimit_ = target;

    int r = -1;
    if (index_.mode == Mode::Estimate) {
        // keyIndex_ counts the retries here: each one starts further back.
        const double back = keyIndex_ <= 0 ? 0.0 : std::ldexp(1.0, int(keyIndex_)) * info_.fps;
        const int64_t ts = startPts_ + std::llround((double(target) - back) * ticksPerFrame_);
        if (double(target) - back > 0)
            r = av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_BACKWARD);
    } else if (keyIndex_ >= 0 && keyIndex_ < int64_t(index_.keys.size())) {
        // By pts first where it is stored (demuxers that index by pts land a key frame early
        // when given the lower dts), by dts when that lands too late.
        const Key& key = index_.keys[size_t(keyIndex_)];
        const int64_t ts = seekByDts_ || key.pts == AV_NOPTS_VALUE ? key.dts : key.pts;
        if (ts != AV_NOPTS_VALUE)
            r = av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_BACKWARD);
    }
    if (r < 0) {
        // From the start of the file.
        if (index_.mode != Mode::Estimate && index_.keys.empty())
            started_ = true;  // no key frames marked: every packet counts
        if (byteSeekable(fmt_->iformat))
            r = av_seek_frame(fmt_, stream_, 0, AVSEEK_FLAG_BYTE);
        if (r < 0 && !index_.keys.empty()) {
            const Key& key = index_.keys.front();
            r = av_seek_frame(fmt_, stream_, key.dts != AV_NOPTS_VALUE ? key.dts : key.pts, AVSEEK_FLAG_BACKWARD);
        }
        if (r < 0) {
            const int64_t start = index_.mode == Mode::Estimate ? startPts_ : 0;
            r = avformat_seek_file(fmt_, stream_, std::numeric_limits<int64_t>::min(), start, start, 0);
        }
        if (r < 0)
            atEnd_ = true;
        seekKeyLimit_ = std::numeric_limits<int64_t>::max();
    }
}

void VideoSource::clearAhead()
{
    for (Ahead& a : ahead_)
        av_frame_free(&a.frame);
    ahead_.clear();
}

void VideoSource::takeAhead()
{
    Ahead& a = ahead_.front();
    av_frame_unref(last_);
    av_frame_move_ref(last_, a.frame);
    av_frame_free(&a.frame);
    current_ = a.number;
    previous_ = a.previous;
    ahead_.erase(ahead_.begin());
}

bool VideoSource::readAhead(int limit, const StopCheck& stop)
{
    if (!isOpen() || !positioned_ || atEnd_ || !started_ || int(ahead_.size()) >= limit)
        return false;
    target_ = -1;  // every frame decoded
    return decodeNext(stop, true) == Step::Frame;
}

VideoSource::Step VideoSource::decodeNext(const StopCheck& stop, bool toQueue)
{
    int errors = 0;
    for (;;) {
        if (atEnd_)
            return Step::End;
        int r = avcodec_receive_frame(codec_, decoded_);
        if (r == 0) {
            int64_t n = decoded_->pts;
            // A reference frame whose time is not stored (AVI with B-frames) comes out with the
            // decode time of the packet that let it out: its presentation time.
            if (n == AV_NOPTS_VALUE && index_.mode == Mode::Estimate)
                n = estimatedNumber(decoded_->pkt_dts);
            if (n == AV_NOPTS_VALUE || n < 0)
                n = (index_.mode == Mode::DecodeOrder || index_.mode == Mode::Estimate) && output_ >= 0 ? output_ + 1 : -1;
            if (n < 0 || (output_ >= 0 && n <= output_)) {
                av_frame_unref(decoded_);
                continue;
            }
            // Frames skipped on the way make the step from the previous one no gap.
            const int64_t previous = skippedMax_ > output_ ? -1 : output_;
            output_ = n;
            if (toQueue) {
                AVFrame* frame = av_frame_alloc();
                av_frame_move_ref(frame, decoded_);
                ahead_.push_back({frame, n, previous});
            } else {
                previous_ = previous;
                current_ = n;
                av_frame_unref(last_);
                av_frame_move_ref(last_, decoded_);
            }
            return Step::Frame;
        }
        if (r == AVERROR_EOF) {
            atEnd_ = true;
            return Step::End;
        }
        if (r != AVERROR(EAGAIN)) {
            if (++errors > 1000) {
                atEnd_ = true;
                return Step::End;
            }
            if (draining_)
                continue;
        }
        if (draining_) {
            atEnd_ = true;
            return Step::End;
        }
        if (stop) {
            const ReadStop s = stop();
            if (s == ReadStop::TimeUp)
                return Step::TimeUp;
            if (s == ReadStop::Replaced)
                return Step::Replaced;
        }
        r = av_read_frame(fmt_, packet_);
        if (r == AVERROR(EAGAIN))
            continue;
        if (r < 0) {
            avcodec_send_packet(codec_, nullptr);
            draining_ = true;
            continue;
        }
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_);
            continue;
        }
        const int64_t n = packetNumber(packet_);
        if (!started_) {
            const bool key = packet_->flags & AV_PKT_FLAG_KEY;
            // A key frame cut away by the container is known by the first frame shown after it.
            int64_t first = n;
            if (key && first < 0 && index_.mode == Mode::Timestamps && packet_->pts != AV_NOPTS_VALUE)
                first = std::lower_bound(index_.sortedPts.begin(), index_.sortedPts.end(), packet_->pts) -
                        index_.sortedPts.begin();
            if (!key || (first < 0 && index_.mode != Mode::Estimate)) {
                av_packet_unref(packet_);
                continue;
            }
            if (first > seekKeyLimit_) {
                av_packet_unref(packet_);
                return Step::Overshoot;
            }
            started_ = true;
        }
        // Frames shown before the one asked for that no other frame refers to need no decoding.
        const bool skip = n >= 0 && n < target_ && (index_.mode == Mode::Timestamps || index_.mode == Mode::DecodeTimes);
        codec_->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        if (skip)
            skippedMax_ = std::max(skippedMax_, n);
        // The decoder hands the packet's pts on to its frame: there it is the frame number.
        packet_->pts = n >= 0 ? n : AV_NOPTS_VALUE;
        avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
    }
}

FrameResult VideoSource::fill(uint8_t* dst)
{
    convert(last_->data[0] ? last_ : nullptr, dst);
    return FrameResult::Filled;
}

void VideoSource::setBackgroundConversion(bool on)
{
    if (on == converter_.joinable())
        return;
    if (on) {
        converterStop_ = false;
        converter_ = std::thread([this] { convertLoop(); });
        return;
    }
    {
        std::lock_guard lock(convertMutex_);
        converterStop_ = true;
    }
    convertWake_.notify_all();
    converter_.join();
}

void VideoSource::finishConversions()
{
    std::unique_lock lock(convertMutex_);
    convertDone_.wait(lock, [this] { return conversions_.empty() && !converting_; });
}

void VideoSource::convertLoop()
{
    std::unique_lock lock(convertMutex_);
    for (;;) {
        convertWake_.wait(lock, [this] { return converterStop_ || !conversions_.empty(); });
        if (conversions_.empty())
            return;  // asked to stop, nothing left
        Conversion job = conversions_.front();
        conversions_.pop_front();
        converting_ = true;
        lock.unlock();
        convertNow(job.frame, job.dst);
        av_frame_free(&job.frame);
        lock.lock();
        converting_ = false;
        if (conversions_.empty())
            convertDone_.notify_all();
    }
}

void VideoSource::convert(const AVFrame* frame, uint8_t* dst)
{
    if (!converter_.joinable()) {
        convertNow(frame, dst);
        return;
    }
    AVFrame* copy = frame ? av_frame_clone(frame) : nullptr;
    if (frame && !copy) {
        // No memory for another reference: convert here.
        finishConversions();
        convertNow(frame, dst);
        return;
    }
    {
        std::lock_guard lock(convertMutex_);
        conversions_.push_back({copy, dst});
    }
    convertWake_.notify_one();
}

FrameResult VideoSource::readFrame(int64_t frame, uint8_t* dst, const StopCheck& stop)
{
    if (!isOpen())
        return FrameResult::Filled;
    takeLaterIndex();
    frame = std::clamp<int64_t>(frame, 0, info_.frameCount - 1);
    if (current_ >= 0 && current_ == frame) {
        convert(last_, dst);
        return FrameResult::Decoded;
    }
    // A frame the decoder passed over without putting it out.
    if (previous_ >= 0 && previous_ < frame && frame < current_)
        return fill(dst);
    // Frames read ahead.
    while (!ahead_.empty() && current_ < frame) {
        const bool passed = ahead_.front().number > frame;
        takeAhead();
        if (current_ == frame || passed) {
            convert(last_, dst);
            return passed ? FrameResult::Filled : FrameResult::Decoded;
        }
    }

    bool forward = positioned_ && current_ >= 0 && frame > current_;
    if (forward && index_.mode != Mode::Estimate && frame - current_ > kForwardFrames) {
        // Seek only when a key frame lies between the frame decoded last and this one.
        const auto key = std::upper_bound(index_.keys.begin(), index_.keys.end(), frame,
                                          [](int64_t f, const Key& k) { return f < k.number; });
        forward = key == index_.keys.begin() || std::prev(key)->number <= current_;
    } else if (forward && frame - current_ > kForwardFrames) {
        forward = false;
    }
    if (positioned_ && atEnd_ && current_ >= 0 && frame > current_)
        return fill(dst);

    target_ = frame;
    int retries = 0;
    auto seek = [&](bool earlier) {
        if (!earlier) {
            const auto key = std::upper_bound(index_.keys.begin(), index_.keys.end(), frame,
                                              [](int64_t f, const Key& k) { return f < k.number; });
            keyIndex_ = index_.mode == Mode::Estimate ? 0 : int64_t(key - index_.keys.begin()) - 1;
            seekByDts_ = false;
        } else if (index_.mode == Mode::Estimate) {
            ++keyIndex_;
        } else if (!seekByDts_ && keyIndex_ >= 0 && index_.keys[size_t(keyIndex_)].pts != AV_NOPTS_VALUE) {
            seekByDts_ = true;
        } else {
            --keyIndex_;
        }
        seekToKey(index_.mode == Mode::Estimate || keyIndex_ < 0 ? frame : index_.keys[size_t(keyIndex_)].number);
    };
    if (!forward)
        seek(false);

    for (;;) {
        switch (decodeNext(stop)) {
        case Step::Frame:
            if (current_ == frame) {
                convert(last_, dst);
                return FrameResult::Decoded;
            }
            if (current_ > frame) {
                // In the estimate the first frame after a seek may lie past the one asked for.
                if (index_.mode == Mode::Estimate && previous_ < 0 && retries++ < kSeekRetries && keyIndex_ >= 0) {
                    seek(true);
                    continue;
                }
                convert(last_, dst);
                return FrameResult::Filled;
            }
            continue;
        case Step::Overshoot:
            if (retries++ < kSeekRetries) {
                seek(true);
                continue;
            }
            atEnd_ = true;
            return fill(dst);
        case Step::End:
            // A seek that landed past the last key frame finds nothing to decode.
            if (current_ < 0 && keyIndex_ >= 0 && retries++ < kSeekRetries) {
                seek(true);
                continue;
            }
            return fill(dst);
        case Step::TimeUp: return fill(dst);
        case Step::Replaced: return FrameResult::Abandoned;
        }
    }
}

void VideoSource::convertNow(const AVFrame* frame, uint8_t* dst)
{
    if (!frame) {
        std::memset(dst, 0, size_t(frameBytes()));
        return;
    }
    // The full-range ("J") formats are the plain ones with the range told apart.
    auto format = AVPixelFormat(frame->format);
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P; break;
    case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P; break;
    case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P; break;
    case AV_PIX_FMT_YUVJ440P: format = AV_PIX_FMT_YUV440P; break;
    case AV_PIX_FMT_YUVJ411P: format = AV_PIX_FMT_YUV411P; break;
    default: break;
    }
    const int colorspace = swsColorspace(frame);
    const bool full = fullRange(frame);
    const int64_t key =
        ((((int64_t(frame->width) << 16 | frame->height) << 12 | (format & 0xfff)) << 4 | colorspace) << 1) |
        int64_t(full);
    if (key != swsKey_) {
        // A converter that splits the rows between threads.
        swsKey_ = key;
        sws_freeContext(sws_);
        sws_ = sws_alloc_context();
        av_opt_set_int(sws_, "srcw", frame->width, 0);
        av_opt_set_int(sws_, "srch", frame->height, 0);
        av_opt_set_int(sws_, "src_format", format, 0);
        av_opt_set_int(sws_, "dstw", info_.width, 0);
        av_opt_set_int(sws_, "dsth", info_.height, 0);
        av_opt_set_int(sws_, "dst_format", AV_PIX_FMT_BGR24, 0);
        av_opt_set_int(sws_, "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(sws_, "threads", decoderThreads(), 0);
        if (sws_init_context(sws_, nullptr, nullptr) < 0) {
            sws_freeContext(sws_);
            sws_ = nullptr;
        } else {
            sws_setColorspaceDetails(sws_, sws_getCoefficients(colorspace), full, sws_getCoefficients(SWS_CS_DEFAULT),
                                     1, 0, 1 << 16, 1 << 16);
        }
    }
    // The destination as a frame over dst, so that the converter writes there and nowhere else.
    AVBufferRef* target = sws_ ? av_buffer_create(dst, size_t(frameBytes()), [](void*, uint8_t*) {}, nullptr, 0) : nullptr;
    if (!target) {
        std::memset(dst, 0, size_t(frameBytes()));
        return;
    }
    av_frame_unref(out_);
    out_->buf[0] = target;
    out_->data[0] = dst;
    out_->linesize[0] = info_.width * 3;
    out_->width = info_.width;
    out_->height = info_.height;
    out_->format = AV_PIX_FMT_BGR24;
    if (sws_scale_frame(sws_, out_, frame) < 0)
        std::memset(dst, 0, size_t(frameBytes()));
    av_frame_unref(out_);
}

}  // namespace vintorel
