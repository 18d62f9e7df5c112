#pragma once
// What a build worker needs from a video decoder: batches of frames, read ahead, copied into a
// private buffer. The decoder client implements it (vintorel_source.h); tests give their own.

#include <QRect>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace talvex {

class FrameSource
{
public:
    virtual ~FrameSource() = default;

    // Starts the decoder. Does not report: a decoder that never came up makes open() fail.
    virtual void run() = 0;
    // Opens the video; frame size is known afterwards.
    virtual bool open(const QString &path) = 0;
    // Limits the following reads of the open video to the rectangles bands of each frame
    // (1 to 32): frameBuffer() then holds, for each frame, the bands' pixels packed, band after
    // band, each row after row. True when the reads hold the bands; false when the source
    // delivers whole frames (it cannot limit its reads, or the decoder refused the bands). Call
    // it before setFramesBuf.
    virtual bool setBands(const std::vector<QRect> &bands)
    {
        Q_UNUSED(bands);
        return false;
    }
    // Sets the number of frames one read returns and sizes frameBuffer() for it; false when
    // the decoder did not confirm or the memory cannot be had.
    virtual bool setFramesBuf(int frames) = 0;
    // The first frame of the next read.
    virtual void seek(qint64 frame) = 0;
    // Requests the next batch and returns at once; the next read starts one batch later.
    virtual bool readAsync() = 0;
    // One bounded look for the answer to the last request (at most a fraction of a second);
    // true when it has come.
    virtual bool result() = 0;
    // False once the decoder is known to have ended: no answer will come any more.
    virtual bool alive() = 0;
    // The decoder refused the last request (a read that ran out of its time, say): no answer
    // will come for it.
    virtual bool failed() { return false; }
    // Copies the answered batch into frameBuffer().
    virtual bool getData() = 0;
    virtual bool close() = 0;
    // Tells the decoder to end; no further call but destruction follows.
    virtual void exit() = 0;
    // The one call made from another thread, at any time, also during another call: every
    // wait of the source ends at once and fails, and exit() ends the decoder without grace.
    virtual void stop() = 0;

    // The last batch: frames back to back, width() x height() pixels each (or their bands),
    // rows from the top, 3 bytes a pixel (blue, green, red), no padding.
    virtual const uchar *frameBuffer() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

} // namespace talvex
