#include "save_pano.h"

#include "main_model.h"

#include <algorithm>

namespace talvex {

SavePano::SavePano(const MAIN &model, const FILE_PANO &files, const QString &base, const QString &ext)
    : files_(files), base_(base), ext_(ext), pixels_(model.Buffer.data()), width_(model.PanoWidth),
      height_(model.PanoHeight), layers_(model.ViewPoints)
{
    // Never more layers than the buffer holds.
    const qint64 layerBytes = qint64(width_) * height_ * 3;
    if (layerBytes <= 0)
        layers_ = 0;
    else
        layers_ = int(std::clamp<qint64>(model.Buffer.size() / layerBytes, 0, std::max(layers_, 0)));
}

QString SavePano::WaitText() const
{
    return QStringLiteral("Дождитесь окончания сохранения изображений.");
}

void SavePano::Execute()
{
    const qint64 layerBytes = qint64(width_) * height_ * 3;
    for (int i = 0; i < layers_; ++i) {
        ReportProgress(i, i + 1);
        // The layer's rows as they lie in the buffer; the writer reads them in place.
        const QImage layer(pixels_ + i * layerBytes, width_, height_, qint64(width_) * 3, QImage::Format_BGR888);
        files_.Save(base_, ext_, i + 1, layers_, layer);
    }
    // Only a complete set replaces the files of an older, larger one.
    files_.RemoveOlderParts(base_, ext_, layers_, files_.PartCount(ext_, width_));
}

} // namespace talvex
