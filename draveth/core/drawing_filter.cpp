#include "drawing_filter.h"

#include "bitmap.h"
#include "paths.h"
#include "picture_codecs.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace draveth {

int get_color_between(int a, int b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    int result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int ak = (a >> shift) & 0xFF, bk = (b >> shift) & 0xFF;
        result |= int(ak + (bk - ak) * t) << shift;
    }
    return result;
}

namespace {

void putColour(uchar *p, quint32 colour)
{
    p[0] = uchar(colour >> 16);
    p[1] = uchar(colour >> 8);
    p[2] = uchar(colour);
}

QImage as24(const QImage &img)
{
    return img.format() == QImage::Format_BGR888 ? img : img.convertToFormat(QImage::Format_BGR888);
}

// The picture's pixels packed without row padding, as getRectColor reads them; the picture's
// own buffer when its rows are packed already.
struct Packed
{
    explicit Packed(const QImage &img24) : width(img24.width()), height(img24.height())
    {
        if (img24.bytesPerLine() == qsizetype(width) * 3) {
            data = img24.constBits();
        } else {
            copy.resize(size_t(width) * size_t(height) * 3);
            makeMatrixFromBitmap(img24, copy.data());
            data = copy.data();
        }
    }
    int width, height;
    const uchar *data = nullptr;
    std::vector<uchar> copy;
};

// One axis of a grid of sampling boxes over a picture extent: box c runs from c * step + offset
// for step pixels (one pixel when step is 0, a one-pixel extent), cut to the extent.
struct BoxAxis
{
    double step = 1;
    double offset = 0;
    int extent = 1;

    void span(int c, double &lo, double &hi) const
    {
        const double width = step > 0 ? step : 1.0;
        lo = std::clamp(c * step + offset, 0.0, double(extent - 1));
        hi = std::clamp(lo + width, lo, double(extent));
    }
};

// Steps that spread n boxes over an extent so that the first starts at 0 and the last at
// extent - 1; one box covers the whole extent.
double spreadStep(int extent, int n)
{
    return n > 1 ? double(extent - 1) / double(n - 1) : double(extent);
}

void meanColour(const Packed &m, const BoxAxis &ax, const BoxAxis &ay, int c, int r, uchar *out)
{
    double x1, x2, y1, y2;
    ax.span(c, x1, x2);
    ay.span(r, y1, y2);
    getRectColor(m.data, m.width, m.height, x1, y1, x2, y2, out);
}

// Runs body(first, last) over bands of rows [first, last) on up to threads threads (0: one per
// core), the first band on the calling thread.
void forRowBands(int rows, int threads, const std::function<void(int, int)> &body)
{
    if (threads <= 0)
        threads = int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::clamp(threads, 1, std::max(1, rows / 16));
    if (threads == 1) {
        body(0, rows);
        return;
    }
    std::vector<std::thread> pool;
    const auto first = [&](int k) { return int(qint64(rows) * k / threads); };
    for (int k = 1; k < threads; ++k)
        pool.emplace_back(body, first(k), first(k + 1));
    body(0, first(1));
    for (std::thread &t : pool)
        t.join();
}

QImage resampleBoxes(const QImage &src, int w, int h, int threads)
{
    const QImage s = as24(src);
    QImage dst(w, h, QImage::Format_BGR888);
    if (s.isNull() || dst.isNull())
        return QImage();
    const Packed m(s);
    const BoxAxis ax{spreadStep(m.width, w), 0, m.width};
    const BoxAxis ay{spreadStep(m.height, h), 0, m.height};
    forRowBands(h, threads, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            uchar *out = dst.scanLine(r);
            for (int c = 0; c < w; ++c, out += 3)
                meanColour(m, ax, ay, c, r, out);
        }
    });
    return dst;
}

bool tooLarge(qint64 w, qint64 h)
{
    return w > picture_io::kMaxSide || h > picture_io::kMaxSide || w * h > picture_io::pixel_limit();
}

// What a pixel that is no stroke becomes, row by row.
class Background
{
public:
    Background(const DrawingSettings &s, int w, int h) : s_(s), w_(w), h_(h)
    {
        if (s.background == BackgroundType::Tile) {
            tile_ = as24(s.tile);
        } else if (s.background == BackgroundType::Picture) {
            picture_ = as24(s.backgroundPicture);
            packed_ = std::make_unique<Packed>(picture_);
            const int bw = picture_.width(), bh = picture_.height();
            if (s.placement == PicturePlacement::Stretch) {
                ax_ = {spreadStep(bw, w), 0, bw};
                ay_ = {spreadStep(bh, h), 0, bh};
            } else {
                int ow = 0, oh = 0, x = 0, y = 0;
                get_rect_with_aspect(bw, bh, w, h, 1, ow, oh, x, y);
                // The part of the picture that the covering placement shows, in its own pixels.
                const double scale = double(bw) / double(std::max(ow, 1));
                const double offX = std::abs(x * scale), offY = std::abs(y * scale);
                ax_ = {w > 1 ? (bw - 2 * offX) / (w - 1) : bw - 2 * offX, offX, bw};
                ay_ = {h > 1 ? (bh - 2 * offY) / (h - 1) : bh - 2 * offY, offY, bh};
            }
        }
    }

    // What row i needs; colour(row, j, out) then writes its pixel j. Both only read the
    // background, so the threads share one.
    struct Row
    {
        int i = 0;
        int left = 0, right = 0;
        const uchar *tile = nullptr;
    };

    Row row(int i) const
    {
        Row r;
        r.i = i;
        if (s_.background == BackgroundType::Gradient) {
            const double t = h_ > 1 ? double(i) / (h_ - 1) : 0.0;
            r.left = get_color_between(int(s_.corners[0]), int(s_.corners[2]), t);
            r.right = get_color_between(int(s_.corners[1]), int(s_.corners[3]), t);
        } else if (s_.background == BackgroundType::Tile) {
            r.tile = tile_.constScanLine(i % tile_.height());
        }
        return r;
    }

    void colour(const Row &r, int j, uchar *out) const
    {
        switch (s_.background) {
        case BackgroundType::Colour:
            putColour(out, s_.backgroundColour);
            break;
        case BackgroundType::Gradient:
            putColour(out, quint32(get_color_between(r.left, r.right, w_ > 1 ? double(j) / (w_ - 1) : 0.0)));
            break;
        case BackgroundType::Tile: {
            const uchar *p = r.tile + (j % tile_.width()) * 3;
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            break;
        }
        case BackgroundType::Picture:
            meanColour(*packed_, ax_, ay_, j, r.i, out);
            break;
        case BackgroundType::Transparent:
            out[0] = out[1] = out[2] = 0;
            break;
        }
    }

private:
    const DrawingSettings &s_;
    int w_, h_;
    QImage tile_, picture_;
    std::unique_ptr<Packed> packed_;
    BoxAxis ax_, ay_;
};

// Raises pos to a - b and neg to b - a, byte by byte, over n bytes.
inline void differences(const uchar *a, const uchar *b, int n, uchar *pos, uchar *neg)
{
    for (int k = 0; k < n; ++k) {
        const uchar x = a[k], y = b[k];
        const uchar up = x > y ? uchar(x - y) : uchar(0);
        const uchar down = y > x ? uchar(y - x) : uchar(0);
        pos[k] = std::max(pos[k], up);
        neg[k] = std::max(neg[k], down);
    }
}

} // namespace

QImage resampleBoxes(const QImage &src, int w, int h)
{
    return resampleBoxes(src, std::max(w, 1), std::max(h, 1), 1);
}

DrawingSize resampledSize(qint64 w, qint64 h, const DrawingSettings &s)
{
    if (s.method == Resampling::Keep)
        return {w, h};
    qint64 tw = std::max<qint64>(s.width, 1), th = std::max<qint64>(s.height, 1);
    w = std::max<qint64>(w, 1);
    h = std::max<qint64>(h, 1);
    const bool wider = double(w) / double(h) > double(tw) / double(th);
    if (s.method == Resampling::Fit) {
        if (wider)
            th = tw * h / w;
        else
            tw = th * w / h;
    } else if (s.method == Resampling::Cover) {
        if (wider)
            tw = th * w / h;
        else
            th = tw * h / w;
    }
    return {std::max<qint64>(tw, 1), std::max<qint64>(th, 1)};
}

DrawingResult makeDrawing(const QImage &photo, const DrawingSettings &s, int threads)
{
    if (photo.isNull())
        return {QImage(), EmptyPhotoText};
    const DrawingSize size = resampledSize(photo.width(), photo.height(), s);
    if (tooLarge(size.width, size.height))
        return {QImage(), TooLargeText.arg(size.width).arg(size.height)};
    if (s.background == BackgroundType::Tile && s.tile.isNull())
        return {QImage(), NoTileText};
    if (s.background == BackgroundType::Picture && s.backgroundPicture.isNull())
        return {QImage(), NoBackgroundText};

    const int w = int(size.width), h = int(size.height);
    const QImage pic = s.method == Resampling::Keep ? as24(photo) : resampleBoxes(photo, w, h, threads);
    const bool transparent = s.background == BackgroundType::Transparent;
    QImage out(w, h, transparent ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    if (pic.isNull() || out.isNull())
        return {QImage(), TooLargeText.arg(w).arg(h)};

    // The pencil gradient depends only on the brightest channel of the pixel.
    std::array<quint32, 256> gradient{};
    for (int m = 0; m < 256; ++m)
        gradient[m] = quint32(get_color_between(int(s.pencilGradient1), int(s.pencilGradient2),
                                                double(m) / std::max(s.norm, 1)));
    const int threshold = std::clamp(s.threshold, 0, 100);
    const int bytesOut = transparent ? 4 : 3;
    const int rowBytes = w * 3;

    const Background background(s, w, h);
    forRowBands(h, threads, [&](int first, int last) {
        std::vector<uchar> pos(static_cast<size_t>(rowBytes)), neg(static_cast<size_t>(rowBytes));
        for (int i = first; i < last; ++i) {
            const uchar *cur = pic.constScanLine(i);
            const uchar *below = i + 1 < h ? pic.constScanLine(i + 1) : nullptr;
            std::fill(pos.begin(), pos.end(), 0);
            std::fill(neg.begin(), neg.end(), 0);
            // In the last row and column a missing neighbour is the pixel itself: no difference.
            if (s.directions[0] && below)
                differences(cur, below, rowBytes, pos.data(), neg.data());
            if (s.directions[1])
                differences(cur, cur + 3, rowBytes - 3, pos.data(), neg.data());
            if (s.directions[2] && below)
                differences(cur, below + 3, rowBytes - 3, pos.data(), neg.data());
            if (s.directions[3] && below)
                differences(cur + 3, below, rowBytes - 3, pos.data() + 3, neg.data() + 3);

            const Background::Row bgRow = background.row(i);
            uchar *o = out.scanLine(i);
            for (int j = 0; j < w; ++j, o += bytesOut) {
                const uchar *p = cur + j * 3;
                const int up = std::max({pos[j * 3], pos[j * 3 + 1], pos[j * 3 + 2]});
                const int down = std::max({neg[j * 3], neg[j * 3 + 1], neg[j * 3 + 2]});
                bool stroke = false;
                switch (s.sign) {
                case StrokeSign::Any:
                    stroke = up > threshold || down > threshold;
                    break;
                case StrokeSign::Positive:
                    stroke = up > threshold;
                    break;
                case StrokeSign::Negative:
                    stroke = down > threshold;
                    break;
                }
                if (stroke) {
                    switch (s.pencil) {
                    case PencilType::Own:
                        o[0] = p[0];
                        o[1] = p[1];
                        o[2] = p[2];
                        break;
                    case PencilType::Colour:
                        putColour(o, s.pencilColour);
                        break;
                    case PencilType::Gradient:
                        putColour(o, gradient[std::max({p[0], p[1], p[2]})]);
                        break;
                    }
                } else {
                    background.colour(bgRow, j, o);
                }
                if (transparent)
                    o[3] = stroke ? 255 : 0;
            }
        }
    });
    return {out, QString()};
}

QString drawingPath(const QString &photoPath, const QString &outputDir, const QString &saveFormat)
{
    const QString name = get_file_name(photoPath);
    const QString stem = name.contains(QLatin1Char('.')) ? without_extension(name) : name;
    return addLastSlash(outputDir) + stem + QLatin1Char('.') + saveFormat.toLower();
}

bool sameFile(const QString &a, const QString &b)
{
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

} // namespace draveth
