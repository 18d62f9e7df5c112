/*
 * Builds LayerStack views over the model's panorama or table buffer and hands out each layer as a
 * QImage that reads those bytes in place. stackOf returns an empty stack for any size of 0 or
 * less. It also caps layers at the whole layers the buffer's bytes hold, so Layer reads only
 * inside the buffer.
 */
#include "layer_stack.h"

#include "main_model.h"

#include <algorithm>

namespace talvex {

namespace {

LayerStack stackOf(const ByteBuffer &buffer, int width, int height, int layers)
{
    LayerStack s;
    const qint64 layerBytes = qint64(width) * height * 3;
    if (width <= 0 || height <= 0 || layers <= 0 || layerBytes <= 0)
        return s;
    s.pixels = buffer.data();
    s.width = width;
    s.height = height;
    s.layers = int(std::clamp<qint64>(qint64(buffer.size()) / layerBytes, 0, layers));
    return s;
}

} // namespace

LayerStack LayerStack::Pano(const MAIN &model)
{
    return stackOf(model.Buffer, model.PanoWidth, model.PanoHeight, model.ViewPoints);
}

LayerStack LayerStack::Table(const MAIN &model)
{
    return stackOf(model.TableBuffer, model.TableWidth, model.TableHeight, model.TableLayers);
}

QImage LayerStack::Layer(int i) const
{
    if (!pixels || i < 0 || i >= layers)
        return {};
    const qint64 rowBytes = qint64(width) * 3;
    return QImage(pixels + i * rowBytes * height, width, height, rowBytes, QImage::Format_BGR888);
}

} // namespace talvex
