#pragma once
// The brush eraser: a round brush that paints the result layer from the source and
// background layers, and the worker thread that paints the queued brush points.

#include <QImage>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrevo_editor {

// (2 * radius + 1) squared bytes, row after row: 0 takes the new value fully (the centre),
// 255 keeps the result (at the radius and beyond), 255 * squared distance / radius² between.
struct Brush {
    int radius = 0;
    int size = 1; // 2 * radius + 1
    std::vector<unsigned char> bytes;
    unsigned char at(int c, int r) const { return bytes[size_t(r) * size_t(size) + size_t(c)]; }
};
std::shared_ptr<const Brush> makeBrush(int radius);

// How a stroke paints: the layers mixed by opacity, the background, the source, or the result
// smoothed.
enum class EraserMode { Mix = 1, Background = 2, Source = 3, Smooth = 4 };

// One queued brush point in picture pixels; it keeps the mode, opacity and brush it was
// made with, whatever the window changes while it waits.
struct EraserPoint {
    int x = 0, y = 0;
    EraserMode mode = EraserMode::Mix;
    int opacity = 80; // percent of background in the mix
    std::shared_ptr<const Brush> brush;
};

// Pixels of one layer, owned by someone else.
struct LayerPixels {
    uchar *data = nullptr;
    int width = 0, height = 0;
    qsizetype bytesPerLine = 0;
    uchar *row(int y) const { return data + qsizetype(y) * bytesPerLine; }
};
// The writable pixels of a 24-bit picture, unshared first so that nothing else sees them change.
LayerPixels writablePixels(QImage &picture);

// Paints one point into result from source and background (all three of one size); brush
// pixels outside the layers are skipped.
void erasePoint(const LayerPixels &result, const LayerPixels &source, const LayerPixels &background,
                const EraserPoint &point);

// The worker: the window queues points and wakes it; it takes all queued points in one step
// and paints them, holding paintLock() for each point so that a view can read the result
// between points. The layers are set while it is idle and must not change size or move
// until the queue is drained.
class Eraser
{
public:
    Eraser();
    ~Eraser(); // stops and joins the thread; queued points are dropped

    // Waits until idle, then paints into these from now on (nullptrs: paints nothing).
    void setLayers(QImage *result, QImage *source, QImage *background);

    void post(const EraserPoint &point);
    // Starts painting the queued points.
    void wake();
    // Paints every queued point and waits until the last is done.
    void drain();
    // Points are queued or being painted.
    bool busy() const;

    // Held while a point is painted; hold it to read the result layer in between.
    std::mutex &paintLock() { return m_paintLock; }

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::vector<EraserPoint> m_queue;
    bool m_painting = false, m_woken = false, m_quit = false;
    LayerPixels m_result, m_source, m_background;
    std::mutex m_paintLock;
    std::thread m_thread;
};

} // namespace ostrevo_editor
