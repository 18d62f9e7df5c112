/*
 * Maps a zoomed panel onto a window of the result layer, copies that window out as a view image,
 * and paints single cells into both the view and the result. pixelWindow fixes the window,
 * pixelView fills the view from it, and paintPixel uses the same window to map a view cell back to
 * a picture pixel. A view must therefore be painted with the window it was made from.
 */
#include "pixel_editor.h"

#include <algorithm>
#include <cstring>

namespace ostrevo_editor {

PixelWindow pixelWindow(QSize panel, int zoom, int centreX, int centreY, QSize picture)
{
    PixelWindow w;
    zoom = std::max(1, zoom);
    w.a = std::max(0, panel.width()) / zoom;
    w.b = std::max(0, panel.height()) / zoom;
    qint64 f = qint64(centreX) - w.a / 2;
    // Example: a picture 100 wide and a panel 400 wide at zoom 10 give a = 40; a centre at 95
    // would start at 75 and run past the edge, so f becomes 60. A picture narrower than a leaves f
    // negative, and it is clamped to 0 below.
    if (f + w.a > picture.width())
        f = qint64(picture.width()) - w.a;
    qint64 g = qint64(centreY) - w.b / 2;
    if (g + w.b > picture.height())
        g = qint64(picture.height()) - w.b;
    w.x0 = int(std::max<qint64>(f, 0));
    w.y0 = int(std::max<qint64>(g, 0));
    return w;
}

QImage pixelView(const QImage &result, const PixelWindow &window)
{
    if (window.a <= 0 || window.b <= 0)
        return {};
    QImage view(window.a, window.b, QImage::Format_BGR888);
    if (view.isNull())
        return view;
    view.fill(Qt::black);
    // These are the width and height of the part of the window inside the picture; the rest of the
    // view stays black.
    const int w = std::min(window.a, result.width() - window.x0);
    const int h = std::min(window.b, result.height() - window.y0);
    if (result.format() != QImage::Format_BGR888 || w <= 0)
        return view;
    for (int j = 0; j < h; ++j)
        std::memcpy(view.scanLine(j), result.constScanLine(window.y0 + j) + qsizetype(window.x0) * 3, size_t(w) * 3);
    return view;
}

bool paintPixel(QImage &view, Layers &layers, const PixelWindow &window, int cx, int cy, int mode, int mix)
{
    const QSize size = layers.result.size();
    if (mode < PixelMix || mode > PixelSmooth || layers.source.size() != size || layers.background.size() != size)
        return false;
    if (view.isNull() || view.format() != QImage::Format_BGR888)
        return false;
    // Cells shown from the picture: inside both the view and the picture.
    const int cols = std::min(view.width(), size.width() - window.x0);
    const int rows = std::min(view.height(), size.height() - window.y0);
    if (cx < 0 || cy < 0 || cx >= cols || cy >= rows)
        return false;
    const int px = window.x0 + cx, py = window.y0 + cy;
    mix = std::clamp(mix, 0, 10);
    const uchar *src = layers.source.constScanLine(py) + qsizetype(px) * 3;
    const uchar *bg = layers.background.constScanLine(py) + qsizetype(px) * 3;
    uchar v[3];
    for (int c = 0; c < 3; ++c) {
        switch (mode) {
        case PixelMix:
            // Adding 5 rounds to nearest: src 10, bg 15 and mix 5 give (50 + 75 + 5) / 10 = 13.
            v[c] = uchar((src[c] * (10 - mix) + bg[c] * mix + 5) / 10);
            break;
        case PixelBackground:
            v[c] = bg[c];
            break;
        case PixelSource:
            v[c] = src[c];
            break;
        default: {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                // Smoothing reads the view, not the result, so cells already painted in this view
                // feed the average.
                const int y = (cy + dy < 0 || cy + dy >= rows) ? cy : cy + dy;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = (cx + dx < 0 || cx + dx >= cols) ? cx : cx + dx;
                    sum += view.constScanLine(y)[x * 3 + c];
                }
            }
            v[c] = uchar((sum + 5) / 9);
        }
        }
    }
    std::memcpy(view.scanLine(cy) + qsizetype(cx) * 3, v, 3);
    std::memcpy(layers.result.scanLine(py) + qsizetype(px) * 3, v, 3);
    return true;
}

} // namespace ostrevo_editor
