#include "frame_converter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace vintorel {

namespace {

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

// Square blocks of the transposing copy: the rows of a block stay in the cache.
constexpr int kTile = 32;

}  // namespace

Orientation orientationFromMatrix(const int32_t* matrix)
{
    if (!matrix)
        return {};
    // A displayed point of stored pixel (p, q) is (a p + c q, b p + d q) plus a shift.
    const int64_t a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
    // Anything but a turn by a multiple of 90 degrees has a side off the axes; a tenth of a
    // percent of the scale covers the rounding of the fixed point.
    const auto zero = [](int64_t v, int64_t scale) { return std::llabs(v) * 1000 <= scale; };
    const int64_t scale = std::max({std::llabs(a), std::llabs(b), std::llabs(c), std::llabs(d)});
    if (scale == 0)
        return {};
    Orientation o;
    if (zero(b, scale) && zero(c, scale) && !zero(a, scale) && !zero(d, scale)) {
        o.flipX = a < 0;
        o.flipY = d < 0;
    } else if (zero(a, scale) && zero(d, scale) && !zero(b, scale) && !zero(c, scale)) {
        o.transpose = true;
        o.flipX = b < 0;
        o.flipY = c < 0;
    }
    return o;
}

FrameConverter::FrameConverter()
{
    scratch_ = av_frame_alloc();
}

FrameConverter::~FrameConverter()
{
    setBackground(false);
    reset();
    av_frame_free(&scratch_);
}

void FrameConverter::setPicture(int storedWidth, int storedHeight, Orientation orientation, int threads)
{
    reset();
    storedWidth_ = storedWidth;
    storedHeight_ = storedHeight;
    orientation_ = orientation;
    threads_ = std::max(1, threads);
}

void FrameConverter::reset()
{
    finish();
    sws_freeContext(sws_);
    sws_ = nullptr;
    swsKey_ = -1;
    av_frame_unref(scratch_);
    av_freep(&scratchData_);
    scratchStride_ = 0;
    storedWidth_ = storedHeight_ = 0;
    orientation_ = {};
}

void FrameConverter::setBackground(bool on)
{
    if (on == worker_.joinable())
        return;
    if (on) {
        stop_ = false;
        worker_ = std::thread([this] { convertLoop(); });
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void FrameConverter::finish()
{
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void FrameConverter::convertLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty())
            return;  // asked to stop, nothing left
        Job job = jobs_.front();
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        convertNow(job.frame, job.dst);
        av_frame_free(&job.frame);
        lock.lock();
        busy_ = false;
        if (jobs_.empty())
            done_.notify_all();
    }
}

void FrameConverter::convert(const AVFrame* frame, uint8_t* dst)
{
    if (!worker_.joinable()) {
        convertNow(frame, dst);
        return;
    }
    AVFrame* copy = frame ? av_frame_clone(frame) : nullptr;
    if (frame && !copy) {
        // No memory for another reference: convert here.
        finish();
        convertNow(frame, dst);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({copy, dst});
    }
    wake_.notify_one();
}

void FrameConverter::convertNow(const AVFrame* frame, uint8_t* dst)
{
    if (frame && scale(frame))
        copyShown(dst);
    else
        std::memset(dst, 0, size_t(frameBytes()));
}

bool FrameConverter::scale(const AVFrame* frame)
{
    if (storedWidth_ <= 0 || storedHeight_ <= 0)
        return false;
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
        swsKey_ = key;
        sws_freeContext(sws_);
        sws_ = sws_alloc_context();
        av_opt_set_int(sws_, "srcw", frame->width, 0);
        av_opt_set_int(sws_, "srch", frame->height, 0);
        av_opt_set_int(sws_, "src_format", format, 0);
        av_opt_set_int(sws_, "dstw", storedWidth_, 0);
        av_opt_set_int(sws_, "dsth", storedHeight_, 0);
        av_opt_set_int(sws_, "dst_format", AV_PIX_FMT_BGR24, 0);
        av_opt_set_int(sws_, "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(sws_, "threads", threads_, 0);
        if (sws_init_context(sws_, nullptr, nullptr) < 0) {
            sws_freeContext(sws_);
            sws_ = nullptr;
        } else {
            sws_setColorspaceDetails(sws_, sws_getCoefficients(colorspace), full, sws_getCoefficients(SWS_CS_DEFAULT),
                                     1, 0, 1 << 16, 1 << 16);
        }
    }
    if (!sws_)
        return false;
    if (!scratchData_) {
        scratchStride_ = (size_t(storedWidth_) * 3 + 63) / 64 * 64;
        scratchData_ = static_cast<uint8_t*>(av_malloc(scratchStride_ * (size_t(storedHeight_) + 1)));
        if (!scratchData_)
            return false;
    }
    // The scratch rows as a frame, so that the converter writes there and nowhere else.
    AVBufferRef* target = av_buffer_create(scratchData_, scratchStride_ * (size_t(storedHeight_) + 1),
                                           [](void*, uint8_t*) {}, nullptr, 0);
    if (!target)
        return false;
    av_frame_unref(scratch_);
    scratch_->buf[0] = target;
    scratch_->data[0] = scratchData_;
    scratch_->linesize[0] = int(scratchStride_);
    scratch_->width = storedWidth_;
    scratch_->height = storedHeight_;
    scratch_->format = AV_PIX_FMT_BGR24;
    const bool ok = sws_scale_frame(sws_, scratch_, frame) >= 0;
    av_frame_unref(scratch_);
    return ok;
}

void FrameConverter::copyShown(uint8_t* dst) const
{
    const int w = storedWidth_, h = storedHeight_;
    const size_t stride = scratchStride_;
    const Orientation o = orientation_;
    if (!o.transpose) {
        const size_t rowBytes = size_t(w) * 3;
        for (int y = 0; y < h; ++y) {
            const uint8_t* from = scratchData_ + size_t(o.flipY ? h - 1 - y : y) * stride;
            uint8_t* to = dst + size_t(y) * rowBytes;
            if (!o.flipX) {
                std::memcpy(to, from, rowBytes);
                continue;
            }
            for (int x = 0; x < w; ++x)
                std::memcpy(to + size_t(x) * 3, from + size_t(w - 1 - x) * 3, 3);
        }
        return;
    }
    // Shown h wide and w high: shown row y is stored column flipX ? w-1-y : y.
    const size_t shownRow = size_t(h) * 3;
    for (int by = 0; by < w; by += kTile) {
        const int yEnd = std::min(w, by + kTile);
        for (int bx = 0; bx < h; bx += kTile) {
            const int xEnd = std::min(h, bx + kTile);
            for (int y = by; y < yEnd; ++y) {
                const uint8_t* column = scratchData_ + size_t(o.flipX ? w - 1 - y : y) * 3;
                uint8_t* to = dst + size_t(y) * shownRow;
                for (int x = bx; x < xEnd; ++x)
                    std::memcpy(to + size_t(x) * 3, column + size_t(o.flipY ? h - 1 - x : x) * stride, 3);
            }
        }
    }
}

}  // namespace vintorel
