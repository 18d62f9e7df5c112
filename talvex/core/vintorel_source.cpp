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
    reader_.Run();
    reader_.TimeOut(ReadSeconds);
}

bool VintorelSource::setBand(const QRect &band)
{
    return WholeFrames || reader_.SetBand(band.x(), band.y(), band.width(), band.height());
}

bool VintorelSource::setFramesBuf(int frames)
{
    return reader_.SetFramesBuf(frames) && reader_.ResizeVideoBuf();
}

QString decoderPath()
{
    return programFolder() + QStringLiteral("/Vintorel");
}

std::unique_ptr<FrameSource> makeBuildSource(int threadIndex, const QString &exePath)
{
    return std::make_unique<VintorelSource>(QStringLiteral("TALVEX3D_") + QString::number(threadIndex),
                                            exePath.isEmpty() ? decoderPath() : exePath);
}

} // namespace talvex
