#include "save_pano.h"

#include "main_model.h"

namespace talvex {

SavePano::SavePano(const MAIN &model, const FILE_PANO &files, const QString &base, const QString &ext)
    : files_(files), base_(base), ext_(ext), layers_(LayerStack::Pano(model))
{
}

QString SavePano::WaitText() const
{
    return QStringLiteral("Дождитесь окончания сохранения изображений.");
}

void SavePano::Execute()
{
    for (int i = 0; i < layers_.layers; ++i) {
        ReportProgress(i, i + 1);
        // The set's place for the layer's files, asked for by the name of its first (which a
        // failure then names).
        const QString first = PartFileName(base_, i + 1, 1, ext_);
        const QString aside = Output().path(first);
        files_.Save(aside.left(aside.size() - (first.size() - base_.size())), ext_, i + 1, layers_.layers,
                    layers_.Layer(i));
    }
}

} // namespace talvex
