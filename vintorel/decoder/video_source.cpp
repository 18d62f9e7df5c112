#include "video_source.h"

#include "index_cache.h"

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

// Program and transport streams, where the timestamps read after a timestamp seek belong to
// other packets (a fragment first carries the key frame's times, the key frame comes without):
// their seeks go to a file position from the index.
bool seeksByPosition(const AVInputFormat* format)
{
    return (std::strcmp(format->name, "mpeg") == 0 || std::strcmp(format->name, "mpegts") == 0)
           && !(format->flags & AVFMT_NO_BYTE_SEEK);
}

// Packets of the stream read after a byte seek before the packet sought is given up.
constexpr int64_t kByteSeekPackets = 8;

// Reading on is cheaper than a seek for a short way even across a key frame.
constexpr int64_t kForwardFrames = 48;
// Seeks that land after the key frame asked for are retried from earlier points.
constexpr int kSeekRetries = 8;
constexpr int kMaxSide = 16384;

// The stream's display matrix; null when it has none.
const int32_t* displayMatrix(const AVStream* stream)
{
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
    const AVPacketSideData* side = av_packet_side_data_get(stream->codecpar->coded_side_data,
                                                          stream->codecpar->nb_coded_side_data,
                                                          AV_PKT_DATA_DISPLAYMATRIX);
    const uint8_t* data = side ? side->data : nullptr;
    const size_t size = side ? side->size : 0;
#else
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
#endif
    return data && size >= 9 * sizeof(int32_t) ? reinterpret_cast<const int32_t*>(data) : nullptr;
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
}

VideoSource::~VideoSource()
{
    setBackgroundConversion(false);
    close();
    av_packet_free(&packet_);
    av_frame_free(&decoded_);
    av_frame_free(&last_);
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
    avcodec_free_context(&codec_);
    closeInput(fmt_, io_);
    converter_.reset();
    av_frame_unref(last_);
    av_frame_unref(decoded_);
    av_packet_unref(packet_);
    stream_ = -1;
    info_ = VideoInfo();
    index_ = FrameIndex();
    countEstimated_ = false;
    positioned_ = started_ = draining_ = atEnd_ = fromStart_ = byteSeeks_ = false;
    packetsRead_ = 0;
    indexFromCache_ = false;
    clearAhead();
    output_ = current_ = previous_ = skippedMax_ = target_ = nextPacket_ = byteSeekPacket_ = -1;
    lostKeys_.clear();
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
    // Every frame decoded is put out, also after a seek to a key frame that opens a group of
    // pictures (H.264 recovery points), where the decoder would hold back the frames after
    // it, which decode exactly; those shown before it never count (see decodeNext).
    codec_->flags2 |= AV_CODEC_FLAG2_SHOW_ALL;
    if (avcodec_open2(codec_, codec, nullptr) < 0) {
        close();
        error = "cannot start the decoder";
        return false;
    }

    // Shown as the container says: a phone's portrait video is stored on its side.
    converter_.setPicture(par->width, par->height, orientationFromMatrix(displayMatrix(video)), decoderThreads());
    info_.width = converter_.width();
    info_.height = converter_.height();
    AVRational rate = video->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = video->r_frame_rate;
    info_.fps = (rate.num > 0 && rate.den > 0) ? av_q2d(rate) : 0;
    byteSeeks_ = seeksByPosition(fmt_->iformat);

    const bool reorder = codec_->has_b_frames > 0 || par->video_delay > 0;
    const auto stopped = [&stop]() { return stop && stop() == ReadStop::Replaced; };
    std::vector<IndexedPacket> packets;
    Indexing indexing = Indexing::Done;
    std::optional<IndexCache> cache;
    if (indexCache_)
        cache.emplace(path);
    // Another decoder indexing the same video is waited for: then its index serves.
    const IndexCache::Fetch fetched =
        cache ? cache->fetch(stream_, maxFrames_, packets, stopped) : IndexCache::Fetch::Index;
    if (fetched == IndexCache::Fetch::Loaded) {
        indexFromCache_ = true;
    } else if (fetched == IndexCache::Fetch::Stopped || stopped()) {
        indexing = Indexing::Stopped;
    } else {
        packets.clear();
        indexing = readPackets(fmt_, stream_, packet_, packets, maxFrames_, indexDeadline, stopped);
        if (indexing == Indexing::Done && cache)
            cache->save(stream_, packets);
    }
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
            index_ = FrameIndex();
            index_.mode = IndexMode::Estimate;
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


int64_t VideoSource::packetNumber(const AVPacket* pkt) const
{
    return index_.mode == IndexMode::Estimate ? estimatedNumber(pkt->pts) : index_.number(pkt);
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
    std::vector<IndexedPacket> packets;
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
    laterIndex_ = FrameIndex();
    // The client keeps the count it was given; frames past the true end give the last one.
    info_.frameCount = index_.frameCount;
    positioned_ = false;
    clearAhead();
    output_ = current_ = previous_ = -1;
    lostKeys_.clear();
}

void VideoSource::stopIndexer()
{
    if (indexer_.joinable()) {
        indexerStop_ = true;
        indexer_.join();
    }
    indexerStop_ = false;
    indexReady_ = false;
    laterIndex_ = FrameIndex();
}

void VideoSource::seekToKey(int64_t target)
{
    avcodec_flush_buffers(codec_);
    av_packet_unref(packet_);
    positioned_ = true;
    started_ = draining_ = atEnd_ = fromStart_ = false;
    clearAhead();
    output_ = current_ = previous_ = skippedMax_ = nextPacket_ = byteSeekPacket_ = -1;
    sinceByteSeek_ = 0;
    seekKeyLimit_ = target;
    seekPacket_ = index_.mode != IndexMode::Estimate && keyIndex_ >= 0 ? index_.keys[size_t(keyIndex_)].packet
                                                                       : std::numeric_limits<int64_t>::max();

    int r = -1;
    if (index_.mode == IndexMode::Estimate) {
        // keyIndex_ counts the retries here: each one starts further back.
        const double back = keyIndex_ <= 0 ? 0.0 : std::ldexp(1.0, int(keyIndex_)) * info_.fps;
        const int64_t ts = startPts_ + std::llround((double(target) - back) * ticksPerFrame_);
        if (double(target) - back > 0)
            r = av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_BACKWARD);
    } else if (keyIndex_ >= 0 && keyIndex_ < int64_t(index_.keys.size())) {
        // By pts first where it is stored (demuxers that index by pts land a key frame early
        // when given the lower dts), by dts when that lands too late.
        const KeyFrame& key = index_.keys[size_t(keyIndex_)];
        if (byteSeeks_) {
            if (key.seekPos >= 0 && av_seek_frame(fmt_, stream_, key.seekPos, AVSEEK_FLAG_BYTE) >= 0) {
                byteSeekPacket_ = key.seekPacket;
                r = 0;
            }
        } else {
            const int64_t ts = seekByDts_ || key.pts == AV_NOPTS_VALUE ? key.dts : key.pts;
            if (ts != AV_NOPTS_VALUE)
                r = av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_BACKWARD);
        }
    }
    if (r < 0) {
        // From the start of the file.
        if (index_.mode != IndexMode::Estimate && index_.keys.empty())
            started_ = true;  // no key frames marked: every packet counts
        // The first packet read is the first of the index (checked by its size).
        if (byteSeekable(fmt_->iformat))
            r = av_seek_frame(fmt_, stream_, 0, AVSEEK_FLAG_BYTE);
        if (r < 0 && !index_.keys.empty()) {
            const KeyFrame& key = index_.keys.front();
            r = av_seek_frame(fmt_, stream_, key.dts != AV_NOPTS_VALUE ? key.dts : key.pts, AVSEEK_FLAG_BACKWARD);
        }
        if (r < 0) {
            const int64_t start = index_.mode == IndexMode::Estimate ? startPts_ : 0;
            r = avformat_seek_file(fmt_, stream_, std::numeric_limits<int64_t>::min(), start, start, 0);
        }
        if (index_.mode != IndexMode::Estimate)
            nextPacket_ = 0;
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
            if (index_.mode != IndexMode::Estimate) {
                n = outputNumber(n);
            } else {
                // A reference frame whose time is not stored (AVI with B-frames) comes out with the
                // decode time of the packet that let it out: its presentation time.
                if (n == AV_NOPTS_VALUE)
                    n = estimatedNumber(decoded_->pkt_dts);
                if (n == AV_NOPTS_VALUE || n < 0)
                    n = output_ >= 0 ? output_ + 1 : -1;
            }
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
        ++packetsRead_;
        int64_t n = -1;
        int64_t place = -1;
        if (index_.mode != IndexMode::Estimate) {
            // After a seek the first packet recognised gives the place; the following ones are
            // counted, each checked by its size.
            if (nextPacket_ >= 0 && (nextPacket_ >= int64_t(index_.packetSizes.size()) ||
                                     index_.packetSizes[size_t(nextPacket_)] != packet_->size)) {
                if (started_) {
                    // The next read seeks afresh.
                    av_packet_unref(packet_);
                    positioned_ = false;
                    return Step::Lost;
                }
                nextPacket_ = -1;
            }
            if (nextPacket_ < 0) {
                nextPacket_ = byteSeekPacket_ >= 0 ? placeAfterByteSeek(packet_) : index_.packetOf(packet_);
                if (nextPacket_ < 0) {
                    av_packet_unref(packet_);
                    if (byteSeekPacket_ >= 0 && sinceByteSeek_ > kByteSeekPackets) {
                        positioned_ = false;
                        return Step::Lost;
                    }
                    continue;
                }
                if (nextPacket_ > seekPacket_) {
                    av_packet_unref(packet_);
                    return Step::Overshoot;
                }
            }
            place = nextPacket_++;
            n = index_.packetNumbers[size_t(place)];
        } else {
            n = packetNumber(packet_);
        }
        if (!started_) {
            const bool key = packet_->flags & AV_PKT_FLAG_KEY;
            int64_t first = key && place >= 0 ? index_.keyNumber(place) : n;
            // Without timestamps only a decode from the first packet on counts the frames.
            if (place == 0 && index_.mode == IndexMode::DecodeOrder) {
                fromStart_ = true;
                first = 0;
            } else if (!key || (first < 0 && index_.mode != IndexMode::Estimate)) {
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
        const bool skip = n >= 0 && n < target_ && (index_.mode == IndexMode::Timestamps || index_.mode == IndexMode::DecodeTimes);
        codec_->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        if (skip)
            skippedMax_ = std::max(skippedMax_, n);
        // The decoder hands the packet's pts on to its frame: there it is the packet's place
        // (the estimate: the frame number).
        packet_->pts = place >= 0 ? place : n >= 0 ? n : AV_NOPTS_VALUE;
        avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
    }
}

int64_t VideoSource::placeAfterByteSeek(const AVPacket* pkt)
{
    // The parse that starts at the position may first give the end of the packet before as
    // a fragment of its own, or join those bytes to the packet sought: the packet read m-th
    // since the seek is the one m places on, or m - 1 after such a fragment. Each packet
    // counted on from there is checked by its size.
    const int64_t m = sinceByteSeek_++;
    for (int64_t place = byteSeekPacket_ + m - 1; place <= byteSeekPacket_ + m; ++place) {
        if (place >= byteSeekPacket_ && place < int64_t(index_.packetSizes.size()) &&
            index_.packetSizes[size_t(place)] == pkt->size)
            return place;
    }
    return -1;
}

int64_t VideoSource::outputNumber(int64_t packet)
{
    int64_t n = packet >= 0 && packet < int64_t(index_.packetNumbers.size()) ? index_.packetNumbers[size_t(packet)] : -1;
    if (n < 0 && index_.mode == IndexMode::DecodeOrder && (output_ >= 0 || fromStart_)) {
        // Counted on from a frame whose number is known; remembered, so that a later seek to
        // a key frame passed here knows where it stands.
        n = output_ + 1;
        if (packet >= 0 && packet < int64_t(index_.packetNumbers.size()) && n <= std::numeric_limits<int32_t>::max())
            index_.packetNumbers[size_t(packet)] = int32_t(n);
    }
    return n;
}

int64_t VideoSource::keyStart(int64_t k) const
{
    const KeyFrame& key = index_.keys[size_t(k)];
    return index_.mode == IndexMode::DecodeOrder ? index_.packetNumbers[size_t(key.packet)] : key.number;
}

int64_t VideoSource::keyFor(int64_t frame) const
{
    const auto it = std::upper_bound(index_.keys.begin(), index_.keys.end(), frame, KeyOrder());
    for (int64_t k = int64_t(it - index_.keys.begin()) - 1; k >= 0; --k) {
        if (size_t(k) < lostKeys_.size() && lostKeys_[size_t(k)])
            continue;
        const int64_t start = keyStart(k);
        if (start >= 0 && start <= frame)
            return k;
    }
    return -1;
}

FrameResult VideoSource::fill(uint8_t* dst)
{
    converter_.convert(last_->data[0] ? last_ : nullptr, dst);
    return FrameResult::Filled;
}

FrameResult VideoSource::readFrame(int64_t frame, uint8_t* dst, const StopCheck& stop)
{
    if (!isOpen())
        return FrameResult::Filled;
    takeLaterIndex();
    frame = std::clamp<int64_t>(frame, 0, info_.frameCount - 1);
    if (current_ >= 0 && current_ == frame) {
        converter_.convert(last_, dst);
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
            converter_.convert(last_, dst);
            return passed ? FrameResult::Filled : FrameResult::Decoded;
        }
    }

    bool forward = positioned_ && current_ >= 0 && frame > current_;
    if (forward && index_.mode != IndexMode::Estimate && frame - current_ > kForwardFrames) {
        // Seek only when a key frame a seek can start from lies between the frame decoded
        // last and this one.
        const int64_t key = keyFor(frame);
        forward = key < 0 || keyStart(key) <= current_;
    } else if (forward && frame - current_ > kForwardFrames) {
        forward = false;
    }
    if (positioned_ && atEnd_ && current_ >= 0 && frame > current_)
        return fill(dst);

    target_ = frame;
    int retries = 0;
    auto seek = [&](bool earlier) {
        if (index_.mode == IndexMode::Estimate) {
            keyIndex_ = earlier ? keyIndex_ + 1 : 0;
        } else if (!earlier) {
            keyIndex_ = keyFor(frame);
            seekByDts_ = false;
        } else if (!byteSeeks_ && !seekByDts_ && keyIndex_ >= 0 && index_.keys[size_t(keyIndex_)].pts != AV_NOPTS_VALUE) {
            seekByDts_ = true;
        } else {
            // The key frame was not found again after the seek (its timestamp is missing or
            // lands elsewhere): this and later seeks start from an earlier one, the last
            // retry from the start of the file.
            if (keyIndex_ >= 0) {
                lostKeys_.resize(index_.keys.size());
                lostKeys_[size_t(keyIndex_)] = 1;
            }
            keyIndex_ = retries < kSeekRetries ? keyFor(frame) : -1;
            seekByDts_ = false;
        }
        seekToKey(index_.mode == IndexMode::Estimate || keyIndex_ < 0 ? frame : keyStart(keyIndex_));
    };
    if (!forward)
        seek(false);

    for (;;) {
        switch (decodeNext(stop)) {
        case Step::Frame:
            if (current_ == frame) {
                converter_.convert(last_, dst);
                return FrameResult::Decoded;
            }
            if (current_ > frame) {
                // In the estimate the first frame after a seek may lie past the one asked for.
                if (index_.mode == IndexMode::Estimate && previous_ < 0 && retries++ < kSeekRetries && keyIndex_ >= 0) {
                    seek(true);
                    continue;
                }
                converter_.convert(last_, dst);
                return FrameResult::Filled;
            }
            continue;
        case Step::Overshoot:
        case Step::Lost:
            if (retries++ <= kSeekRetries) {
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
        case Step::TimeUp: return FrameResult::TimedOut;
        case Step::Replaced: return FrameResult::Abandoned;
        }
    }
}

}  // namespace vintorel
