/*
 * Wraps a VINTOREL reader behind the FrameSource interface used by the build workers, and makes
 * one decoder source for each worker thread.
 */
#include "vintorel_source.h"

#include "platform.h"

namespace talvex {

VintorelSource::VintorelSource(const QString &shareName, const QString &exePath)
{
    reader_.SetShareName(shareName);
    reader_.SetEXE(exePath);
}

void VintorelSource::run()
{
    // The reader is started first, then its read timeout is set to ReadSeconds.
    reader_.Run();
    reader_.TimeOut(ReadSeconds);
}

bool VintorelSource::setBands(const std::vector<QRect> &bands)
{
    // With WholeFrames set, every band request is refused without reaching the reader.
    if (WholeFrames)
        return false;
    std::vector<VINTOREL::Band> asked;
    for (const QRect &band : bands)
        asked.push_back({band.x(), band.y(), band.width(), band.height()});
    return reader_.SetBands(asked);
}

bool VintorelSource::setFramesBuf(int frames)
{
    // The video buffer is resized only when the reader accepts the new frame count.
    return reader_.SetFramesBuf(frames) && reader_.ResizeVideoBuf();
}

QString decoderPath()
{
    return programFolder() + QStringLiteral("/Vintorel");
}

std::unique_ptr<FrameSource> makeBuildSource(int threadIndex, const QString &exePath, bool wholeFrames)
{
    // The share name carries the thread index, so each worker's decoder has a share of its own.
    auto source = std::make_unique<VintorelSource>(QStringLiteral("TALVEX3D_") + QString::number(threadIndex),
                                                   exePath.isEmpty() ? decoderPath() : exePath);
    source->WholeFrames = wholeFrames;
    return source;
}

} // namespace talvex
