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
    source_ = av_frame_alloc();
}

FrameConverter::~FrameConverter()
{
    setBackground(false);
    reset();
    av_frame_free(&scratch_);
    av_frame_free(&source_);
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
    freeConverters();
    bands_.clear();
    bandBytes_ = 0;
    av_frame_unref(scratch_);
    av_frame_unref(source_);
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

bool FrameConverter::setBands(const std::vector<Rect>& bands)
{
    const int w = storedWidth_, h = storedHeight_;
    std::vector<Band> stored;
    size_t offset = 0;
    for (const Rect& band : bands) {
        if (band.w <= 0 || band.h <= 0 || band.x < 0 || band.y < 0 || band.x > width() - band.w ||
            band.y > height() - band.h)
            return false;
        // Shown and stored rectangles map onto each other by the same rule both ways.
        Rect r;
        const Orientation o = orientation_;
        if (!o.transpose) {
            r = {o.flipX ? w - band.x - band.w : band.x, o.flipY ? h - band.y - band.h : band.y, band.w, band.h};
        } else {
            r = {o.flipX ? w - band.y - band.h : band.y, o.flipY ? h - band.x - band.w : band.x, band.h, band.w};
        }
        const int right = std::min(w, (r.x + r.w + 1) & ~1), bottom = std::min(h, (r.y + r.h + 1) & ~1);
        Rect area{r.x & ~1, r.y & ~1, 0, 0};
        area.w = right - area.x;
        area.h = bottom - area.y;
        const size_t rowBytes = size_t(band.w) * 3;
        stored.push_back({r, area, offset, rowBytes});
        offset += rowBytes * size_t(band.h);
    }
    if (stored.empty())
        return false;
    finish();
    freeConverters();
    if (stored.size() == 1 && stored[0].stored == Rect{0, 0, w, h}) {
        bands_.clear();
        bandBytes_ = 0;
    } else {
        bands_ = std::move(stored);
        bandBytes_ = int64_t(offset);
    }
    return true;
}

void FrameConverter::clearBand()
{
    finish();
    bands_.clear();
    bandBytes_ = 0;
}

void FrameConverter::freeConverters()
{
    for (Sws& sws : sws_)
        sws_freeContext(sws.context);
    sws_.clear();
}

FrameConverter::Rect FrameConverter::shown(Rect r) const
{
    const Orientation o = orientation_;
    const int w = storedWidth_, h = storedHeight_;
    if (!o.transpose)
        return {o.flipX ? w - r.x - r.w : r.x, o.flipY ? h - r.y - r.h : r.y, r.w, r.h};
    return {o.flipY ? h - r.y - r.h : r.y, o.flipX ? w - r.x - r.w : r.x, r.h, r.w};
}

bool FrameConverter::bandsAlone(const AVFrame* frame) const
{
    // 4:2:0 of even size goes through libswscale's direct YUV to RGB rows, where each pixel
    // takes its own luma and the chroma of its 2 x 2 block: a part of the frame converts to
    // the same bytes as the whole. Other formats and sizes are filtered across pixels.
    const bool planar420 = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
    return planar420 && frame->width == storedWidth_ && frame->height == storedHeight_ && !(storedWidth_ & 1) &&
           !(storedHeight_ & 1);
}

void FrameConverter::convertNow(const AVFrame* frame, uint8_t* dst)
{
    const Rect whole{0, 0, storedWidth_, storedHeight_};
    if (bands_.empty()) {
        if (frame && scale(frame, whole))
            copyShown(dst, size_t(width()) * 3, whole, whole);
        else
            std::memset(dst, 0, size_t(frameBytes()));
        return;
    }
    if (frame && bandsAlone(frame)) {
        for (const Band& band : bands_) {
            if (!scale(frame, band.area)) {
                std::memset(dst, 0, size_t(bandBytes_));
                return;
            }
            copyShown(dst + band.offset, band.rowBytes, band.area, band.stored);
        }
        return;
    }
    if (frame && scale(frame, whole)) {
        for (const Band& band : bands_)
            copyShown(dst + band.offset, band.rowBytes, whole, band.stored);
        return;
    }
    std::memset(dst, 0, size_t(bandBytes_));
}

bool FrameConverter::scale(const AVFrame* frame, Rect r)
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
    const bool whole = r.w == storedWidth_ && r.h == storedHeight_;
    // The source size is the frame's when it is converted whole (and scaled where it differs),
    // else the rectangle's; where it lies does not matter.
    const int srcW = whole ? frame->width : r.w, srcH = whole ? frame->height : r.h;
    const int64_t sizeKey = int64_t(srcW) << 32 | int64_t(srcH) << 16 | int64_t(whole);
    const auto found = std::find_if(sws_.begin(), sws_.end(),
                                    [&](const Sws& s) { return s.key == key && s.sizeKey == sizeKey; });
    SwsContext* sws = found == sws_.end() ? nullptr : found->context;
    if (!sws) {
        sws = sws_alloc_context();
        av_opt_set_int(sws, "srcw", srcW, 0);
        av_opt_set_int(sws, "srch", srcH, 0);
        av_opt_set_int(sws, "src_format", format, 0);
        av_opt_set_int(sws, "dstw", r.w, 0);
        av_opt_set_int(sws, "dsth", r.h, 0);
        av_opt_set_int(sws, "dst_format", AV_PIX_FMT_BGR24, 0);
        av_opt_set_int(sws, "sws_flags", SWS_BICUBIC, 0);
        // A narrow band is done sooner than its rows could be handed out to threads.
        const bool small = int64_t(r.w) * r.h * 4 <= int64_t(storedWidth_) * storedHeight_;
        av_opt_set_int(sws, "threads", small ? 1 : threads_, 0);
        if (sws_init_context(sws, nullptr, nullptr) < 0) {
            sws_freeContext(sws);
            return false;
        }
        sws_setColorspaceDetails(sws, sws_getCoefficients(colorspace), full, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 0, 1 << 16, 1 << 16);
        // Bands come in few sizes; a colour change mid-video is rare. Bounded all the same.
        if (sws_.size() >= kMaxConverters)
            freeConverters();
        sws_.push_back({key, sizeKey, sws});
    }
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
    scratch_->width = r.w;
    scratch_->height = r.h;
    scratch_->format = AV_PIX_FMT_BGR24;
    const AVFrame* source = frame;
    if (!whole) {
        // The band's planes within the frame's (4:2:0: the chroma planes at half the offsets).
        if (av_frame_ref(source_, frame) < 0) {
            av_frame_unref(scratch_);
            return false;
        }
        source_->data[0] += ptrdiff_t(r.y) * source_->linesize[0] + r.x;
        for (int plane : {1, 2})
            source_->data[plane] += ptrdiff_t(r.y / 2) * source_->linesize[plane] + r.x / 2;
        source_->width = r.w;
        source_->height = r.h;
        source = source_;
    }
    const bool ok = sws_scale_frame(sws, scratch_, source) >= 0;
    av_frame_unref(scratch_);
    av_frame_unref(source_);
    return ok;
}

void FrameConverter::copyShown(uint8_t* dst, size_t dstRow, Rect converted, Rect r) const
{
    const uint8_t* scratch = scratchData_;
    const int w = storedWidth_, h = storedHeight_;
    const size_t stride = scratchStride_;
    const Orientation o = orientation_;
    const Rect to = shown(r);
    if (!o.transpose) {
        const size_t bandBytes = size_t(r.w) * 3;
        for (int y = 0; y < r.h; ++y) {
            const uint8_t* from = scratch + size_t(r.y + y - converted.y) * stride + size_t(r.x - converted.x) * 3;
            const int sy = r.y + y;
            uint8_t* row = dst + size_t((o.flipY ? h - 1 - sy : sy) - to.y) * dstRow;
            if (!o.flipX) {
                std::memcpy(row, from, bandBytes);
                continue;
            }
            for (int x = 0; x < r.w; ++x)
                std::memcpy(row + size_t(x) * 3, from + size_t(r.w - 1 - x) * 3, 3);
        }
        return;
    }
    // Shown h wide and w high: shown row y is stored column flipX ? w-1-y : y, shown column x
    // stored row flipY ? h-1-x : x.
    const int yEndAll = to.y + to.h, xEndAll = to.x + to.w;
    for (int by = to.y; by < yEndAll; by += kTile) {
        const int yEnd = std::min(yEndAll, by + kTile);
        for (int bx = to.x; bx < xEndAll; bx += kTile) {
            const int xEnd = std::min(xEndAll, bx + kTile);
            for (int y = by; y < yEnd; ++y) {
                const uint8_t* column = scratch + size_t((o.flipX ? w - 1 - y : y) - converted.x) * 3;
                uint8_t* row = dst + size_t(y - to.y) * dstRow;
                for (int x = bx; x < xEnd; ++x)
                    std::memcpy(row + size_t(x - to.x) * 3, column + size_t((o.flipY ? h - 1 - x : x) - converted.y) * stride, 3);
            }
        }
    }
}

}  // namespace vintorel
