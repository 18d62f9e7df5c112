#include "drawing_filter.h"

#include "bitmap.h"
#include "memory_budget.h"
#include "paths.h"
#include "picture_codecs.h"
#include "row_bands.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace draveth {

namespace {

inline int colourBetween(int a, int b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    int result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int ak = (a >> shift) & 0xFF, bk = (b >> shift) & 0xFF;
        result |= int(ak + (bk - ak) * t) << shift;
    }
    return result;
}

} // namespace

int get_color_between(int a, int b, double t)
{
    return colourBetween(a, b, t);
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

// The rows of a picture in bands of at least this many, spread over the toolkit's thread pool.
constexpr int kMinBandRows = 16;

// Row y of a picture that the caller has made its own (no detaching in the threads).
inline uchar *rowOf(uchar *bits, const QImage &img, int y)
{
    return bits + qsizetype(y) * img.bytesPerLine();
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
    uchar *bits = dst.bits();
    forEachRowBand(h, kMinBandRows, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            uchar *out = rowOf(bits, dst, r);
            for (int c = 0; c < w; ++c, out += 3)
                meanColour(m, ax, ay, c, r, out);
        }
    }, nullptr, threads);
    return dst;
}

// What reading img as packed 24-bit pixels (as24, then Packed) holds beside it: a converted
// copy when it is of another format, and a packed copy when those rows are padded.
qint64 readingCopies(const QImage &img)
{
    if (img.isNull())
        return 0;
    const qint64 row = qint64(img.width()) * 3, paddedRow = (row + 3) & ~qint64(3);
    return (img.format() != QImage::Format_BGR888 ? paddedRow * img.height() : 0)
           + (paddedRow != row ? row * img.height() : 0);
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
        if (s.background == BackgroundType::Gradient) {
            columnT_.resize(size_t(w));
            for (int j = 0; j < w; ++j)
                columnT_[size_t(j)] = w > 1 ? double(j) / (w - 1) : 0.0;
        } else if (s.background == BackgroundType::Tile) {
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

    // Writes the background into the pixels of row r (step bytes apart) whose stroke flag is 0.
    void fill(const Row &r, const uchar *stroke, uchar *out, int step) const
    {
        switch (s_.background) {
        case BackgroundType::Colour:
        case BackgroundType::Transparent: {
            const quint32 c = s_.background == BackgroundType::Colour ? s_.backgroundColour : 0;
            for (int j = 0; j < w_; ++j, out += step)
                if (!stroke[j])
                    putColour(out, c);
            break;
        }
        case BackgroundType::Gradient: {
            // colourBetween(left, right, j / (W - 1)) channel by channel, the same operations
            // in the same order, with the positions computed once.
            double from[3], span[3];
            for (int c = 0; c < 3; ++c) {
                const int a = (r.left >> (16 - 8 * c)) & 0xFF, b = (r.right >> (16 - 8 * c)) & 0xFF;
                from[c] = a;
                span[c] = b - a;
            }
            for (int j = 0; j < w_; ++j, out += step) {
                if (!stroke[j]) {
                    const double t = columnT_[size_t(j)];
                    out[0] = uchar(int(from[0] + span[0] * t));
                    out[1] = uchar(int(from[1] + span[1] * t));
                    out[2] = uchar(int(from[2] + span[2] * t));
                }
            }
            break;
        }
        case BackgroundType::Tile: {
            const int tw = tile_.width();
            for (int j = 0, t = 0; j < w_; ++j, out += step, t = t + 1 < tw ? t + 1 : 0) {
                if (!stroke[j]) {
                    const uchar *p = r.tile + t * 3;
                    out[0] = p[0];
                    out[1] = p[1];
                    out[2] = p[2];
                }
            }
            break;
        }
        case BackgroundType::Picture:
            for (int j = 0; j < w_; ++j, out += step)
                if (!stroke[j])
                    meanColour(*packed_, ax_, ay_, j, r.i, out);
            break;
        }
    }

private:
    const DrawingSettings &s_;
    int w_, h_;
    QImage tile_, picture_;
    std::unique_ptr<Packed> packed_;
    BoxAxis ax_, ay_;
    std::vector<double> columnT_; // the gradient's position of every column
};

// Raises pos to a - b and neg to b - a, byte by byte, over n bytes (differences below 0 count
// as 0). Sixteen bytes at a time where the processor has SSE2.
inline void differences(const uchar *a, const uchar *b, int n, uchar *pos, uchar *neg)
{
    int k = 0;
#ifdef __SSE2__
    for (; k + 16 <= n; k += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k));
        __m128i *p = reinterpret_cast<__m128i *>(pos + k), *q = reinterpret_cast<__m128i *>(neg + k);
        _mm_storeu_si128(p, _mm_max_epu8(_mm_loadu_si128(p), _mm_subs_epu8(x, y)));
        _mm_storeu_si128(q, _mm_max_epu8(_mm_loadu_si128(q), _mm_subs_epu8(y, x)));
    }
#endif
    for (; k < n; ++k) {
        const uchar x = a[k], y = b[k];
        pos[k] = std::max(pos[k], x > y ? uchar(x - y) : uchar(0));
        neg[k] = std::max(neg[k], y > x ? uchar(y - x) : uchar(0));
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
    // The resampled photo and the drawing beside it, held to the memory budget before either
    // is made, with the copies that reading the photo and a background picture takes.
    const int drawingBytes = s.background == BackgroundType::Transparent ? 4 : 3;
    const qint64 beside = (s.method == Resampling::Keep ? 0 : readingCopies(photo))
                          + (s.background == BackgroundType::Picture ? readingCopies(s.backgroundPicture) : 0);
    if (!fitsMemoryBudget(size.width, size.height, 3 + drawingBytes, beside))
        return {QImage(), OverBudgetText.arg(size.width).arg(size.height).arg(memoryBudget() >> 20)};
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
    uchar *bits = out.bits();
    forEachRowBand(h, kMinBandRows, [&](int first, int last) {
        std::vector<uchar> pos(static_cast<size_t>(rowBytes)), neg(static_cast<size_t>(rowBytes));
        std::vector<uchar> stroke(static_cast<size_t>(w));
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

            // Which pixels are strokes: the largest difference of either sign over the three
            // channels, compared strictly with the threshold.
            for (int j = 0; j < w; ++j) {
                const uchar up = std::max(std::max(pos[j * 3], pos[j * 3 + 1]), pos[j * 3 + 2]);
                const uchar down = std::max(std::max(neg[j * 3], neg[j * 3 + 1]), neg[j * 3 + 2]);
                const int d = s.sign == StrokeSign::Positive ? up
                              : s.sign == StrokeSign::Negative ? down
                                                               : std::max(up, down);
                stroke[j] = d > threshold;
            }

            uchar *row = rowOf(bits, out, i);
            background.fill(background.row(i), stroke.data(), row, bytesOut);
            uchar *o = row;
            switch (s.pencil) {
            case PencilType::Own:
                for (int j = 0; j < w; ++j, o += bytesOut)
                    if (stroke[j])
                        std::memcpy(o, cur + j * 3, 3);
                break;
            case PencilType::Colour:
                for (int j = 0; j < w; ++j, o += bytesOut)
                    if (stroke[j])
                        putColour(o, s.pencilColour);
                break;
            case PencilType::Gradient:
                for (int j = 0; j < w; ++j, o += bytesOut) {
                    if (stroke[j]) {
                        const uchar *p = cur + j * 3;
                        putColour(o, gradient[std::max(std::max(p[0], p[1]), p[2])]);
                    }
                }
                break;
            }
            if (transparent)
                for (int j = 0; j < w; ++j)
                    row[j * 4 + 3] = stroke[j] ? 255 : 0;
        }
    }, nullptr, threads);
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
    // Each name as the file system finds it (links followed before a ".." after them), also
    // while it does not exist yet.
    if (resolvedPath(a).compare(resolvedPath(b), Qt::CaseInsensitive) == 0)
        return true;
    // Two names of one file (a hard link, a case-insensitive card): the same device and inode.
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace draveth
