#pragma once
// The build workers' frames from a Vintorel decoder process.

#include "frame_source.h"
#include "vintorel.h"

#include <memory>

namespace talvex {

class VintorelSource : public FrameSource
{
public:
    // Seconds the decoder may spend on one read before it refuses it. Far above any real batch,
    // so that a slow batch (a seek into a long group of pictures on a busy machine) is waited for.
    static constexpr int ReadSeconds = 120;

    VintorelSource(const QString &shareName, const QString &exePath);

    void run() override;
    bool open(const QString &path) override { return reader_.Open(path); }
    bool setBands(const std::vector<QRect> &bands) override;
    bool setFramesBuf(int frames) override;
    void seek(qint64 frame) override { reader_.Seek(frame); }
    bool readAsync() override { return reader_.ReadAsync(); }
    bool result() override { return reader_.Result(); }
    bool alive() override { return reader_.DecoderAlive(); }
    bool failed() override { return reader_.ResultFailed(); }
    bool getData() override { return reader_.GetData(); }
    bool close() override { return reader_.Close(); }
    void exit() override { reader_.Exit(); }
    void stop() override { reader_.Stop(); }
    const uchar *frameBuffer() const override { return reader_.FrameBuffer.data(); }
    int width() const override { return reader_.FrameWidth; }
    int height() const override { return reader_.FrameHeight; }

    VINTOREL &client() { return reader_; }

    // Whole frames whatever setBands asks: a build as it was before bands, to compare with.
    bool WholeFrames = false;

private:
    VINTOREL reader_;
};

// The decoder beside the program.
QString decoderPath();
// The decoder of build worker threadIndex: share "TALVEX3D_" + index (the client adds the
// process id), the program exePath (decoderPath() when empty); wholeFrames as WholeFrames.
std::unique_ptr<FrameSource> makeBuildSource(int threadIndex, const QString &exePath = {}, bool wholeFrames = false);

} // namespace talvex
