/*
 * Builds round brush masks and blends brush points into a 24-bit result layer from source and
 * background layers, either directly through erasePoint or on the worker thread Eraser owns. The
 * window posts points into m_queue under m_mutex and calls wake; run swaps the whole queue out,
 * copies the layer pointers and paints without m_mutex, taking m_paintLock for each point so that
 * readers can look in between. setLayers drains first, and drain waits on m_idle until the queue
 * is empty and nothing is painting, so layers only change while the worker is idle.
 */
#include "eraser.h"

#include "strip_columns.h"

#include <algorithm>

namespace ostrevo_editor {

std::shared_ptr<const Brush> makeBrush(int radius)
{
    auto brush = std::make_shared<Brush>();
    brush->radius = std::max(0, radius);
    brush->size = 2 * brush->radius + 1;
    brush->bytes.resize(size_t(brush->size) * size_t(brush->size));
    if (brush->radius == 0) {
        brush->bytes[0] = 0; // one pixel, painted fully
        return brush;
    }
    const double r = brush->radius;
    for (int y = 0; y < brush->size; ++y)
        for (int x = 0; x < brush->size; ++x) {
            const double dx = (x - r) / r, dy = (y - r) / r;
            // The mask grows with squared distance: with radius 2 the centre gives 0, one step
            // sideways gives 255 * 0.25 = 63, and a corner (distance² 2) gives 510, capped at 255.
            const double e = 255.0 * (dx * dx + dy * dy);
            brush->bytes[size_t(y) * size_t(brush->size) + size_t(x)] = e > 255.0 ? 255 : uchar(int(e));
        }
    return brush;
}

LayerPixels writablePixels(QImage &picture)
{
    if (picture.isNull())
        return {};
    uchar *data = picture.bits(); // detaches a shared picture
    return {data, picture.width(), picture.height(), picture.bytesPerLine()};
}

void erasePoint(const LayerPixels &result, const LayerPixels &source, const LayerPixels &background,
                const EraserPoint &point)
{
    const Brush *brush = point.brush.get();
    if (!brush || !result.data || !source.data || !background.data)
        return;
    const int w = background.width, h = background.height;
    const int size = brush->size, radius = brush->radius;
    // Brush columns c0 .. c1-1 and rows r0 .. r1-1 fall inside the picture.
    const int c0 = std::max(0, radius - point.x), c1 = std::min(size, w + radius - point.x);
    const int r0 = std::max(0, radius - point.y), r1 = std::min(size, h + radius - point.y);
    if (c0 >= c1 || r0 >= r1)
        return;
    std::vector<uchar> smoothed;
    if (point.mode == EraserMode::Smooth) {
        smoothed.resize(size_t(size) * size_t(size) * 3);
        // The smoothed block is computed from the result as it stands before this point paints it.
        const QImage view(result.data, result.width, result.height, result.bytesPerLine, QImage::Format_BGR888);
        ostrevo::smooth(view, smoothed.data(), size, size, point.x, point.y);
    }
    const int op = point.opacity;
    for (int r = r0; r < r1; ++r) {
        const int py = point.y + r - radius;
        const int px0 = point.x + c0 - radius;
        uchar *res = result.row(py) + qsizetype(px0) * 3;
        const uchar *src = source.row(py) + qsizetype(px0) * 3;
        const uchar *bg = background.row(py) + qsizetype(px0) * 3;
        const uchar *m = brush->bytes.data() + size_t(r) * size_t(size) + size_t(c0);
        const int n = (c1 - c0) * 3;
        switch (point.mode) {
        case EraserMode::Mix:
            for (int i = 0; i < n; ++i) {
                const int k = m[i / 3];
                // k is the pixel's mask byte, shared by its three channels; source and background
                // are mixed by opacity percent, then blended with the old result by k/255. With k
                // = 0, op = 80, src 100 and bg 200: (100*20 + 200*80)/100 = 180.
                res[i] = uchar((res[i] * k + ((255 - k) * (src[i] * (100 - op) + bg[i] * op)) / 100) / 255);
            }
            break;
        case EraserMode::Background:
            for (int i = 0; i < n; ++i) {
                const int k = m[i / 3];
                res[i] = uchar((res[i] * k + bg[i] * (255 - k)) / 255);
            }
            break;
        case EraserMode::Source:
            for (int i = 0; i < n; ++i) {
                const int k = m[i / 3];
                res[i] = uchar((res[i] * k + src[i] * (255 - k)) / 255);
            }
            break;
        case EraserMode::Smooth: {
            const uchar *sm = smoothed.data() + (size_t(r) * size_t(size) + size_t(c0)) * 3;
            for (int i = 0; i < n; ++i) {
                const int k = m[i / 3];
                res[i] = uchar((res[i] * k + sm[i] * (255 - k)) / 255);
            }
            break;
        }
        }
    }
}

Eraser::Eraser() : m_thread([this] { run(); }) {}

Eraser::~Eraser()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void Eraser::setLayers(QImage *result, QImage *source, QImage *background)
{
    drain();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Any other combination leaves all three layers empty, so erasePoint returns at once for every
    // point.
    const bool usable = result && source && background && !result->isNull()
        && result->format() == QImage::Format_BGR888 && source->format() == QImage::Format_BGR888
        && background->format() == QImage::Format_BGR888 && source->size() == result->size()
        && background->size() == result->size();
    if (!usable) {
        m_result = m_source = m_background = LayerPixels();
        return;
    }
    // Only the result is detached and written; source and background are read through cast
    // pointers and must stay alive and unchanged.
    m_result = writablePixels(*result);
    m_source = {const_cast<uchar *>(source->constBits()), source->width(), source->height(), source->bytesPerLine()};
    m_background = {const_cast<uchar *>(background->constBits()), background->width(), background->height(),
                    background->bytesPerLine()};
}

void Eraser::post(const EraserPoint &point)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(point);
}

void Eraser::wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty())
            return;
        m_woken = true;
    }
    m_wake.notify_one();
}

void Eraser::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_queue.empty()) {
        m_woken = true;
        m_wake.notify_one();
    }
    // If points were queued but wake was never called, drain wakes the worker itself before
    // waiting.
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_painting; });
}

bool Eraser::busy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_painting || !m_queue.empty();
}

void Eraser::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_woken; });
        if (m_quit)
            return;
        m_woken = false;
        std::vector<EraserPoint> points;
        points.swap(m_queue);
        // The layers are copied under the lock, and setLayers waits for idle, so they cannot
        // change while this batch is painted.
        const LayerPixels result = m_result, source = m_source, background = m_background;
        m_painting = true;
        lock.unlock();
        for (const EraserPoint &point : points) {
            std::lock_guard<std::mutex> paint(m_paintLock);
            erasePoint(result, source, background, point);
        }
        lock.lock();
        m_painting = false;
        if (m_queue.empty())
            m_idle.notify_all();
        else
            m_woken = true; // points that came while painting are painted at once
    }
}

} // namespace ostrevo_editor
