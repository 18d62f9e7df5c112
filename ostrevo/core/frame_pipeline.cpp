/*
 * Turns a loaded frame into the pictures strips are cut from: transformFrame applies the geometric
 * settings, pictureHsl gives the HSL array, and separate builds the mask with makeMask_HSL and
 * analyzeMask, then blends the frame with the background column. separateFrame chains these steps
 * and separateFrameFile reads the file first. When the background does not fit, the mask stays
 * empty and the result equals the frame.
 */
#include "frame_pipeline.h"

#include "bitmap.h"
#include "hsl_mask.h"
#include "picture24.h"
#include "picture_files.h"
#include "row_bands.h"
#include "strip_geometry.h"
#include "toolkit_reasons.h"

#include <cstring>
#include <new>

namespace ostrevo {

QString frameFileName(const QString &workFolder, int position)
{
    // The field width is a minimum: position 1 gives pic00001.bmp, position 123456 gives
    // pic123456.bmp.
    return workFolder + QStringLiteral("pic%1.bmp").arg(position, 5, 10, QLatin1Char('0'));
}

QImage transformFrame(const QImage &loaded, const FrameSettings &settings)
{
    QImage a = picture24(loaded);
    QImage b;
    // Each step writes into the other of a and b, or copies when its setting is off, so the
    // finished frame always ends in b.
    bitmapRotate(a, b, settings.angle);
    // Any other angle keeps the unrotated frame.
    if (settings.angle != 0 && settings.angle != 90 && settings.angle != 180 && settings.angle != 270)
        b = a;
    if (settings.mirrorLeftRight)
        bitmapMirrorVert(b, a);
    else
        bitmapCopy(b, a);
    if (settings.mirrorUpDown)
        bitmapMirrorHor(a, b);
    else
        bitmapCopy(a, b);
    if (settings.rotation != 0)
        bitmapRotateAny(b, a, settings.rotation);
    else
        bitmapCopy(b, a);
    if (settings.perspective != 0)
        bitmapPerspective(a, b, settings.perspective);
    else
        bitmapCopy(a, b);
    // A null output from a non-null input is taken as an allocation failure.
    if (b.isNull() && !loaded.isNull())
        throw std::bad_alloc();
    return b;
}

bool backgroundFits(const SeparationSnapshot &snapshot, int width, int height)
{
    const Background *bg = snapshot.background.get();
    return bg && bg->hsl && bg->width == width && bg->height == height && !bg->column.isNull()
        && bg->column.height() == height && bg->hsl->size() == size_t(width) * height * 3;
}

bool separate(const QImage &transformed, const std::vector<float> &hsl, const SeparationSnapshot &snapshot,
              std::vector<unsigned char> &mask, QImage &result, const std::atomic<bool> *stop)
{
    const QImage frame = picture24(transformed);
    const int W = frame.width(), H = frame.height();
    // One path for separation off, a background of another size and an HSL array that does not
    // match the frame.
    if (frame.isNull() || hsl.size() != size_t(W) * H * 3 || !backgroundFits(snapshot, W, H)) {
        mask.clear();
        result = frame;
        return true;
    }
    const SeparationParams &p = snapshot.params;
    const Background &bg = *snapshot.background;
    mask.resize(size_t(W) * H);
    // Saturation and lightness are hundredths, scaled to the 0..1 range of the HSL array; with no
    // shift (0, 0) the outside value 128 is never written.
    makeMask_HSL(hsl.data(), bg.hsl->data(), mask.data(), W, H, 0, 0, float(p.tone), float(p.saturation * 0.01),
                 float(p.lightness * 0.01), 128, p.horizontal, p.vertical, stop);
    analyzeMask(mask.data(), W, H, p.radius, p.percent, stop);
    if (stop && stop->load())
        return false;
    const QImage column = picture24(bg.column);
    QImage out(W, H, QImage::Format_BGR888);
    if (out.isNull())
        throw std::bad_alloc();
    // Bands of 65536 / W rows, at least one: 34 rows for a 1920-wide frame.
    forEachRowBand(H, std::max(1, 65536 / W), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar *c = frame.constScanLine(y);
            const uchar *b = column.constScanLine(y);
            const unsigned char *m = mask.data() + size_t(y) * W;
            uchar *o = out.scanLine(y);
            // The mask byte weights the frame against the row's single background colour b: m =
            // 255 gives c*255/255 + 0 = c, m = 0 gives 0 + 255*b/255 = b.
            for (int x = 0; x < W; ++x)
                for (int k = 0; k < 3; ++k)
                    o[x * 3 + k] = uchar((c[x * 3 + k] * m[x]) / 255 + ((255 - m[x]) * b[k]) / 255);
        }
    }, stop);
    if (stop && stop->load())
        return false;
    result = out;
    return true;
}

SeparatedFrame separateFrameFile(const QString &fileName, const FrameSettings &settings,
                                 const SeparationSnapshot &snapshot)
{
    QImage loaded;
    if (!read_bitmap(loaded, fileName))
        throw FileError(fileName, reasonText(Reason::NoPictureExtension));
    return separateFrame(loaded, settings, snapshot);
}

SeparatedFrame separateFrame(const QImage &loaded, const FrameSettings &settings, const SeparationSnapshot &snapshot)
{
    SeparatedFrame f;
    f.frame = transformFrame(loaded, settings);
    f.hsl = std::make_shared<const std::vector<float>>(pictureHsl(f.frame));
    // Without a stop flag separate can only return true, so its result needs no check.
    separate(f.frame, *f.hsl, snapshot, f.mask, f.result);
    return f;
}

QString noMemoryForFrameMessage()
{
    return QStringLiteral("Недостаточно памяти для обработки кадра");
}

QImage maskPicture(const std::vector<unsigned char> &mask, int width, int height)
{
    // An empty mask, as when separation is off, or one of another size gives a null picture.
    if (width <= 0 || height <= 0 || mask.size() != size_t(width) * height)
        return {};
    QImage grey(width, height, QImage::Format_BGR888);
    if (grey.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < height; ++y) {
        const unsigned char *m = mask.data() + size_t(y) * width;
        uchar *o = grey.scanLine(y);
        for (int x = 0; x < width; ++x)
            o[x * 3] = o[x * 3 + 1] = o[x * 3 + 2] = m[x];
    }
    return grey;
}

} // namespace ostrevo
