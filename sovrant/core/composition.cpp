/*
 * Builds the framed canvas. canvasLayout turns the photo size and the frame settings into the
 * canvas size, the shadow and picture offsets and the photo's area. composeFrame checks that
 * layout against the picture limit and the memory budget before it allocates anything. It then
 * fills the canvas rows in bands, layer by layer from the background inward, leaving out the
 * photo's span. Finally it writes the photo into that span, either by copying rows or by calling
 * getRectColor over a source rectangle for each pixel.
 */
#include "composition.h"

#include "bitmap.h"
#include "memory_budget.h"
#include "picture_codecs.h"
#include "row_bands.h"

#include <algorithm>
#include <new>
#include <vector>

namespace sovrant {

namespace {

// A filled rectangle of the canvas; one below 1 pixel wide or high is skipped.
struct Layer {
    // Coordinates may be negative or run past the canvas; the fill clips x to 0 .. W, and rows
    // outside the canvas are never visited.
    qint64 x, y, w, h;
    QRgb pixel;
};

// Copies a row of 24-bit pixels (blue, green, red) to 32-bit canvas pixels with the given alpha.
void copyRow(const uchar *from, uchar *to, qint64 pixels, uchar alpha)
{
    QRgb *out = reinterpret_cast<QRgb *>(to);
    const QRgb a = QRgb(alpha) << 24;
    for (qint64 x = 0; x < pixels; ++x, from += 3)
        out[x] = a | (QRgb(from[2]) << 16) | (QRgb(from[1]) << 8) | from[0];
}

// Out-of-range thicknesses are clamped, so 40 becomes 30 and -2 becomes 0, whatever the stored
// settings hold.
int thicknessOf(int t) { return std::clamp(t, 0, kMaxThickness); }

} // namespace

void get_shadow(int direction, int t, int &px, int &py, int &sdx, int &sdy)
{
    // Each row holds the multipliers of t for px, py, sdx and sdy in that order, so every offset
    // is 0, t or -t.
    static const int table[kShadowDirections][4] = {
        {0, 0, 0, 0},   {0, 1, 0, -1}, {0, 0, 0, 1},  {0, 0, 1, 1},  {0, 0, 1, 0},
        {0, 1, 1, -1},  {1, 0, -1, 1}, {1, 0, -1, 0}, {1, 1, -1, -1},
    };
    if (direction < 0 || direction >= kShadowDirections)
        return;
    px = table[direction][0] * t;
    py = table[direction][1] * t;
    sdx = table[direction][2] * t;
    sdy = table[direction][3] * t;
}

CanvasLayout canvasLayout(int sourceWidth, int sourceHeight, const FrameSettings &s)
{
    CanvasLayout l;
    int direction = s.shadowDirection;
    // Mapping to 0 here means get_shadow always writes the four offsets instead of returning
    // early.
    if (direction < 0 || direction >= kShadowDirections)
        direction = 0;
    get_shadow(direction, thicknessOf(s.shadowThickness), l.px, l.py, l.sdx, l.sdy);
    // b and c are the extra width and height the shadow's offset adds; f counts the frames on both
    // sides, so thicknesses 1, 1, 1 give frames 3 and f 6.
    const qint64 b = std::abs(l.sdx), c = std::abs(l.sdy);
    l.frames = thicknessOf(s.thickness[0]) + thicknessOf(s.thickness[1]) + thicknessOf(s.thickness[2]);
    const qint64 f = 2 * qint64(l.frames);
    const qint64 w0 = sourceWidth, h0 = sourceHeight;

    switch (s.type) {
    case FramesOverPicture:
    case FitCurrentSize:
        l.width = w0;
        l.height = h0;
        break;
    case FitRectangle:
        if (s.targetWidth < 1 || s.targetHeight < 1)
            throw CompositionError(QStringLiteral("Ширина и высота результата должны быть не меньше 1 пикселя"));
        l.width = s.targetWidth;
        l.height = s.targetHeight;
        break;
    // AddOuterFrames and any unknown type grow the canvas around the untouched photo and return
    // before the proportion rule; for example, a 100 x 50 photo with f 6 and b = c = 0 gives a 106
    // x 56 canvas.
    default:
        l.areaWidth = w0;
        l.areaHeight = h0;
        l.width = w0 + b + f;
        l.height = h0 + c + f;
        return l;
    }
    // For the other types the photo gets whatever the frames and shadow leave of the fixed canvas;
    // a result below 1 means no photo is drawn.
    l.areaWidth = l.width - b - f;
    l.areaHeight = l.height - c - f;
    // The canvas side that is too long for the photo's aspect ratio is cut back. Example:
    // FitRectangle 200 x 100 with f 6 and b = c = 0 leaves a 194 x 94 area; a 100 x 100 photo has
    // a = 1, which is below r ≈ 2.06, so areaWidth becomes 94 and the canvas 100 x 100.
    if (s.type != FramesOverPicture && s.keepProportions && l.areaWidth >= 1 && l.areaHeight >= 1) {
        const double a = double(w0) / double(h0);
        const double r = double(l.areaWidth) / double(l.areaHeight);
        if (a >= r) {
            l.areaHeight = std::max<qint64>(1, qint64(double(l.areaWidth) / a));
            l.height = l.areaHeight + c + f;
        } else {
            l.areaWidth = std::max<qint64>(1, qint64(a * double(l.areaHeight)));
            l.width = l.areaWidth + b + f;
        }
    }
    return l;
}

QImage composeFrame(const QImage &source, const FrameSettings &s, int threads)
{
    if (source.isNull())
        throw CompositionError(QStringLiteral("Нет изображения"));
    // Working in 24-bit BGR lets copyRow and getRectColor read 3 bytes per pixel; an image already
    // in that format is shared, not converted.
    QImage src = source.format() == QImage::Format_BGR888 ? source : source.convertToFormat(QImage::Format_BGR888);
    const int w0 = src.width(), h0 = src.height();
    const CanvasLayout l = canvasLayout(w0, h0, s);
    // The limits are checked on the 64-bit layout values before the casts to int below, so an
    // oversized layout raises an error rather than wrapping.
    if (l.width > picture_io::kMaxSide || l.height > picture_io::kMaxSide
        || l.width * l.height > picture_io::pixel_limit())
        throw CompositionError(QStringLiteral("Результат слишком велик: %1x%2").arg(l.width).arg(l.height));
    // The photo's area and where its pixels come from.
    const qint64 aw = l.areaWidth, ah = l.areaHeight;
    const qint64 ax = l.px + l.frames, ay = l.py + l.frames;
    const bool drawPhoto = aw >= 1 && ah >= 1;
    const bool resample = s.type == FitCurrentSize || s.type == FitRectangle;
    const bool sameSize = aw == w0 && ah == h0;
    const bool resamples = drawPhoto && resample && !sameSize;
    // getRectColor reads packed pixels: QImage rows may be padded, and then a packed copy is made.
    const bool packs = resamples && src.bytesPerLine() != qsizetype(w0) * 3;
    // The canvas, beside the photo, the packed copy and the column bounds resampling may need,
    // is held to the memory budget before any of it is allocated.
    const qint64 besideBytes = qint64(src.sizeInBytes()) + (packs ? qint64(w0) * h0 * 3 : 0)
                               + (resamples ? (aw + 1) * qint64(sizeof(double)) : 0);
    if (!fitsMemoryBudget(l.width, l.height, 4, besideBytes))
        throw CompositionError(QStringLiteral("Результату %1x%2 нужно больше памяти, чем можно занять (%3 МБ)")
                                   .arg(l.width)
                                   .arg(l.height)
                                   .arg(memoryBudget() >> 20));
    QImage canvas;
    // Allocation failure may give a null image or a thrown bad_alloc; both end in the same
    // CompositionError below.
    try {
        canvas = QImage(int(l.width), int(l.height), QImage::Format_ARGB32);
    } catch (const std::bad_alloc &) {
    }
    if (canvas.isNull())
        throw CompositionError(QStringLiteral("Недостаточно памяти для результата %1x%2").arg(l.width).arg(l.height));

    const qint64 W = l.width, H = l.height, b = std::abs(l.sdx), c = std::abs(l.sdy);
    const int t1 = thicknessOf(s.thickness[0]), t2 = thicknessOf(s.thickness[1]);
    const int frameAlpha = int((s.colour[2] >> 24) + 255) & 0xFF;
    // Example: a shadow colour with top byte 0 and transparency 50 gets alpha (0 + 255 - 50) &
    // 0xFF = 205.
    const int shadowTop = int(s.shadowColour >> 24);
    // Layers are listed bottom to top and filled in that order on each row, so each later layer
    // overwrites the earlier ones where they overlap. The shadow matches the outer frame's size,
    // offset from it by (sdx, sdy); each inner frame shrinks by twice the thickness of the one
    // outside it.
    const Layer layers[] = {
        {0, 0, W, H, canvasPixel(s.background, int(s.background >> 24))},
        {l.px + l.sdx, l.py + l.sdy, W - b, H - c,
         canvasPixel(s.shadowColour, (shadowTop + 255 - std::clamp(s.shadowTransparency, 0, 255)) & 0xFF)},
        {l.px, l.py, W - b, H - c, canvasPixel(s.colour[0], int((s.colour[0] >> 24) + 255))},
        {l.px + t1, l.py + t1, W - b - 2 * t1, H - c - 2 * t1, canvasPixel(s.colour[1], int((s.colour[1] >> 24) + 255))},
        {l.px + t1 + t2, l.py + t1 + t2, W - b - 2 * (t1 + t2), H - c - 2 * (t1 + t2), canvasPixel(s.colour[2], frameAlpha)},
    };

    // Column bounds of the resampling.
    std::vector<double> xs;
    if (resamples) {
        // There are aw + 1 bounds for aw columns: area column j reads source columns xs[j] ..
        // xs[j+1]. For example, w0 300 and aw 100 give xs[j] = 3j.
        xs.resize(size_t(aw) + 1);
        for (qint64 j = 0; j <= aw; ++j)
            xs[size_t(j)] = double(j) * w0 / double(aw);
    }
    std::vector<uchar> matrixStore;
    const uchar *matrix = src.constBits();
    if (packs) {
        matrixStore.resize(size_t(w0) * size_t(h0) * 3);
        makeMatrixFromBitmap(src, matrixStore.data());
        matrix = matrixStore.data();
    }

    // Rows found from the bits taken once here: scanLine() on several threads would race on
    // the image's detach count.
    uchar *const canvasBits = canvas.bits();
    const qsizetype canvasLine = canvas.bytesPerLine();
    // Each band call writes only rows first .. end - 1 of the canvas; everything else the lambda
    // touches is only read.
    forEachRowBand(int(H), 16, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(canvasBits + y * canvasLine);
            // The photo replaces every layer under it, so its span is left out of the fills.
            const bool photoRow = drawPhoto && y >= ay && y < ay + ah;
            for (const Layer &layer : layers) {
                if (layer.w < 1 || layer.h < 1 || y < layer.y || y >= layer.y + layer.h)
                    continue;
                const qint64 x0 = std::max<qint64>(layer.x, 0), x1 = std::min(layer.x + layer.w, W);
                if (!photoRow) {
                    if (x0 < x1)
                        std::fill(row + x0, row + x1, layer.pixel);
                    continue;
                }
                // On photo rows the layer is filled in two pieces, left of ax and from ax + aw on;
                // either piece may be empty.
                if (x0 < std::min(x1, ax))
                    std::fill(row + x0, row + std::min(x1, ax), layer.pixel);
                if (std::max(x0, ax + aw) < x1)
                    std::fill(row + std::max(x0, ax + aw), row + x1, layer.pixel);
            }
            if (!drawPhoto || y < ay || y >= ay + ah)
                continue;
            const qint64 i = y - ay;
            uchar *to = reinterpret_cast<uchar *>(row + ax);
            if (!resample || sameSize) {
                // The same pixel of the photo: at (j, i) for outer frames and a fit of the same
                // size, at the canvas position for frames over the photo.
                const qint64 sx = s.type == FramesOverPicture ? ax : 0;
                const qint64 sy = s.type == FramesOverPicture ? y : i;
                copyRow(src.constScanLine(int(sy)) + sx * 3, to, aw, uchar(frameAlpha));
                continue;
            }
            // y1 .. y2 is the source row range for area row i, the vertical counterpart of xs;
            // with h0 300 and ah 100, row 4 covers 12 .. 15.
            const double y1 = double(i) * h0 / double(ah), y2 = double(i + 1) * h0 / double(ah);
            for (qint64 j = 0; j < aw; ++j, to += 4) {
                getRectColor(matrix, w0, h0, xs[size_t(j)], y1, xs[size_t(j + 1)], y2, to);
                // The alpha byte is set after getRectColor, so every resampled pixel ends with
                // frameAlpha.
                to[3] = uchar(frameAlpha);
            }
        }
    }, nullptr, threads);
    return canvas;
}

} // namespace sovrant
