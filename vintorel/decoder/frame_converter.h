// Decoded frames into the packed BGR24 pictures the client reads: converted by libswscale,
// then turned upright as the container's display matrix asks.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace vintorel {

// How a stored picture of W x H is shown. Displayed pixel (x, y) is stored pixel
//   (flipX ? W-1-x : x, flipY ? H-1-y : y)    without transpose (shown W x H),
//   (flipX ? W-1-y : y, flipY ? H-1-x : x)    with transpose (shown H x W).
struct Orientation {
    bool transpose = false;
    bool flipX = false;
    bool flipY = false;
    bool operator==(const Orientation&) const = default;
};

// The orientation a display matrix asks for (3 x 3, 16.16 fixed point, the layout of
// libavutil's display.h): turns by 90, 180 and 270 degrees, mirrored or not. A null matrix,
// or one that turns by another angle, shows the picture as stored.
Orientation orientationFromMatrix(const int32_t* matrix);

class FrameConverter {
public:
    FrameConverter();
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Frames that are scaled to storedWidth x storedHeight if they differ, converted with
    // `threads` threads and shown turned by `orientation`.
    void setPicture(int storedWidth, int storedHeight, Orientation orientation, int threads);
    // Waits for conversions under way and forgets the picture.
    void reset();
    // The picture as shown.
    int width() const { return orientation_.transpose ? storedHeight_ : storedWidth_; }
    int height() const { return orientation_.transpose ? storedWidth_ : storedHeight_; }
    int64_t frameBytes() const { return int64_t(storedWidth_) * storedHeight_ * 3; }

    // A rectangle of the picture as shown, x and y from its top left pixel.
    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;
        bool operator==(const Rect&) const = default;
    };
    // Limits the following conversions to the shown rectangles bands (each non-empty and within
    // width() x height()): the output of a frame is then the bands' pixels packed, band after
    // band in the order given, each its rows from the top, its pixels from the left, 3 bytes
    // each; the bands may overlap. A 4:2:0 frame of the picture's own even size is converted
    // only there (each band widened to whole 2 x 2 blocks of the stored picture); any other
    // frame is converted whole, since its conversion filters reach across the bands' edges,
    // and the bands copied out. One band that covers the whole picture is the same as none.
    // False (nothing changes) when there is no band or one of them is empty or leaves the
    // picture. Waits for conversions under way.
    bool setBands(const std::vector<Rect>& bands);
    // Back to whole frames.
    void clearBand();
    // Bytes of one converted frame: the bands' pixels, or the whole picture's.
    int64_t outputBytes() const { return bands_.empty() ? frameBytes() : bandBytes_; }

    // Writes the frame (null: black) into dst, outputBytes() bytes: the bands, or the whole
    // picture top row first, rows of width() pixels without padding; nothing outside them.
    // With background conversion the frame is referenced and converted on a thread of its
    // own; finish() waits for that.
    void convert(const AVFrame* frame, uint8_t* dst);
    void setBackground(bool on);
    void finish();

private:
    void convertNow(const AVFrame* frame, uint8_t* dst);
    // The bands can be converted each on its own (a 4:2:0 frame of the picture's own even
    // size), not only out of the whole frame.
    bool bandsAlone(const AVFrame* frame) const;
    // The area of the stored rectangle r as shown.
    Rect shown(Rect r) const;
    // The stored rectangle r of the frame into the scratch picture (its top left pixel at the
    // scratch's top left); false when the frame cannot be converted.
    bool scale(const AVFrame* frame, Rect r);
    // The stored rectangle r from the scratch picture, which holds the stored rectangle
    // converted, into dst, turned: dst is the top left pixel of r as shown, its rows dstRow
    // bytes apart.
    void copyShown(uint8_t* dst, size_t dstRow, Rect converted, Rect r) const;
    void convertLoop();

    int storedWidth_ = 0;
    int storedHeight_ = 0;
    Orientation orientation_;
    int threads_ = 1;
    struct Band {
        Rect stored;     // its pixels in the stored picture
        Rect area;       // stored, widened to whole 2 x 2 blocks: what is converted
        size_t offset;   // of its first byte in a frame's output
        size_t rowBytes;
    };
    std::vector<Band> bands_;  // empty: whole frames
    int64_t bandBytes_ = 0;

    // libswscale, splitting the rows between threads, writes wrong pixels at the splits into
    // rows of exactly width x 3 bytes at many widths that are not a multiple of 16, and writes
    // a few bytes past the last row. So it writes into rows padded to a multiple of 64 bytes,
    // with a spare row after them, and the rows are copied out.
    // One converter for each source size, format and colours met (the whole picture and the
    // bands' sizes), each used by one thread at a time: the caller's or the converter's.
    struct Sws {
        int64_t key;      // source size, format and colours of the frame
        int64_t sizeKey;  // size of the area converted
        SwsContext* context;
    };
    static constexpr size_t kMaxConverters = 40;
    std::vector<Sws> sws_;
    void freeConverters();
    AVFrame* scratch_ = nullptr;
    AVFrame* source_ = nullptr;  // a reference to the frame, its planes moved to the band
    uint8_t* scratchData_ = nullptr;
    std::size_t scratchStride_ = 0;

    struct Job {
        AVFrame* frame;  // a reference of its own, or null for black
        uint8_t* dst;
    };
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stop_ = false;
};

}  // namespace vintorel
