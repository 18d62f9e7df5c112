#include "desaturation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <thread>
#include <vector>

namespace mirelka {

namespace {

// The squared Euclidean distances that decide a pixel. A tone within the range (its integer
// distance at most c) differs by at most c on every channel, so the per-channel masks of
// ToneTables at range c name every candidate; only those are measured, in tone order.
class DistanceRule
{
public:
    DistanceRule(const HueSet &set, const DesaturationSettings &d) : set_(set), d_(d)
    {
        tables_.build(set, std::max(0, d.range));
        within_ = (d.range + 1) * (d.range + 1);        // integer distance <= c
        beyond_ = (d.range + d.softBand + 1) * (d.range + d.softBand + 1); // > c + b
    }

    // Writes the new colour of one pixel (bytes blue, green, red).
    void apply(const unsigned char *in, unsigned char *out) const
    {
        const unsigned char b = in[0], g = in[1], r = in[2];
        const ToneTables::Mask m = tables_.masks(r, g, b);
        for (std::uint64_t bits = m.lo; bits; bits &= bits - 1)
            if (squared(std::countr_zero(bits), r, g, b) < within_)
                return keep(in, out);
        for (std::uint64_t bits = m.hi; bits; bits &= bits - 1)
            if (squared(64 + std::countr_zero(bits), r, g, b) < within_)
                return keep(in, out);
        int h = d_.percent;
        if (set_.count > 0) {
            // No tone within the range: the distance is the last tone's.
            const int sq = squared(set_.count - 1, r, g, b);
            if (sq < within_)
                return keep(in, out); // cannot happen: the masks would have named it
            if (sq < beyond_) {
                const int e = int(std::sqrt(double(sq)));
                h = d_.percent * (e - d_.range) / d_.softBand;
            }
        }
        const int top = std::max({r, g, b});
        out[0] = static_cast<unsigned char>(b + (top - b) * h / 100);
        out[1] = static_cast<unsigned char>(g + (top - g) * h / 100);
        out[2] = static_cast<unsigned char>(r + (top - r) * h / 100);
    }

private:
    static void keep(const unsigned char *in, unsigned char *out)
    {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
    int squared(int i, int r, int g, int b) const
    {
        const Rgb &t = set_.tones[i];
        const int dr = r - t.red, dg = g - t.green, db = b - t.blue;
        return dr * dr + dg * dg + db * db;
    }

    const HueSet &set_;
    const DesaturationSettings &d_;
    ToneTables tables_;
    int within_ = 0;
    int beyond_ = 0;
};

} // namespace

void desaturate(const RCOLORS &colors, const DesaturationSettings &settings, const QImage &from,
                QImage &result, int threads)
{
    if (from.format() != QImage::Format_BGR888 || result.format() != QImage::Format_BGR888
        || from.size() != result.size() || from.isNull())
        return;
    const DistanceRule rule(colors.sets[settings.set], settings);
    const int w = from.width(), h = from.height();
    // Row pointers taken before any thread starts: scanLine on a shared QImage may detach.
    unsigned char *dst0 = result.bits();
    const unsigned char *src0 = &from == &result ? dst0 : from.constBits();
    const qsizetype srcStride = from.bytesPerLine(), dstStride = result.bytesPerLine();
    auto rows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const unsigned char *in = src0 + y * srcStride;
            unsigned char *out = dst0 + y * dstStride;
            for (int x = 0; x < w; ++x, in += 3, out += 3)
                rule.apply(in, out);
        }
    };
    if (threads <= 0)
        threads = int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, std::max(1, h / 16));
    if (threads == 1)
        return rows(0, h);
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(rows, int(qint64(h) * t / threads), int(qint64(h) * (t + 1) / threads));
    rows(0, int(qint64(h) / threads));
    for (std::thread &worker : workers)
        worker.join();
}

void desaturateDirect(const RCOLORS &colors, const DesaturationSettings &settings,
                      const QImage &from, QImage &result)
{
    for (int y = 0; y < from.height(); ++y) {
        const unsigned char *in = from.constScanLine(y);
        unsigned char *out = result.scanLine(y);
        for (int x = 0; x < from.width(); ++x) {
            const unsigned char b = in[3 * x], g = in[3 * x + 1], r = in[3 * x + 2];
            const int e = colors.getColorDistance(settings.set, settings.range, r, g, b);
            const int top = std::max({r, g, b});
            out[3 * x] = static_cast<unsigned char>(desaturatedChannel(b, top, e, settings));
            out[3 * x + 1] = static_cast<unsigned char>(desaturatedChannel(g, top, e, settings));
            out[3 * x + 2] = static_cast<unsigned char>(desaturatedChannel(r, top, e, settings));
        }
    }
}

} // namespace mirelka
