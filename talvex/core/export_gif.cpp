/*
 * Turns a panorama's layers, or its table pictures, into GIF frames: each public constructor picks
 * a LayerStack and passes it to the protected one, which also converts the interval to a delay.
 * Execute then writes every layer in order through one GifWriter and reports progress before each
 * frame.
 */
#include "export_gif.h"

#include "gif_writer.h"
#include "main_model.h"
#include "toolkit_reasons.h"

#include <algorithm>

namespace talvex {

int GifDelay(int intervalMs)
{
    // Integer division truncates: 125 ms gives 12 hundredths, 5 ms gives 0, and a negative
    // interval is clamped to 0.
    return std::clamp(intervalMs / 10, 0, 65535);
}

QString GifPanoSizeProblem(qint64 width, qint64 height)
{
    // Width is checked first, so a panorama that is both too long and too high reports only its
    // length.
    if (width > GifMaxPanoWidth)
        return QStringLiteral("Длина панорамы слишком велика для сохранения в формате GIF!");
    if (height > GifMaxSide)
        return QStringLiteral("Высота панорамы слишком велика для сохранения в формате GIF!");
    return {};
}

QString GifTableSizeProblem(qint64 width, qint64 height)
{
    if (width > GifMaxSide)
        return QStringLiteral("Ширина таблицы слишком велика для сохранения в формате GIF!");
    if (height > GifMaxSide)
        return QStringLiteral("Высота таблицы слишком велика для сохранения в формате GIF!");
    return {};
}

ExportGIF::ExportGIF(const MAIN &model, const QString &file, int intervalMs)
    : ExportGIF(LayerStack::Pano(model), file, intervalMs)
{
}

ExportGIF::ExportGIF(const LayerStack &layers, const QString &file, int intervalMs)
    : layers_(layers), file_(file), delay_(GifDelay(intervalMs))
{
}

QString ExportGIF::WaitText() const
{
    return QStringLiteral("Дождитесь окончания экспорта в GIF.");
}

void ExportGIF::Execute()
{
    // An empty stack throws before any file is opened.
    if (layers_.layers <= 0)
        throw FileError(file_, reasonText(Reason::NothingToExport));
    GifWriter gif;
    gif.open(file_, layers_.width, layers_.height, 0);
    for (int i = 0; i < layers_.layers; ++i) {
        ReportProgress(i, i + 1);
        gif.addFrame(layers_.Layer(i), delay_);
    }
    gif.close();
}

ExportTableGIF::ExportTableGIF(const MAIN &model, const QString &file, int intervalMs)
    : ExportGIF(LayerStack::Table(model), file, intervalMs)
{
}

} // namespace talvex
