#include "cell_render.h"

#include "bitmap.h"
#include "paths.h"
#include "picture_files.h"
#include "toolkit_reasons.h"


#include <algorithm>
#include <cstring>
#include <vector>

namespace quellin {

namespace {

// Sources are read in place when their rows hold blue, green, red first; others are
// converted once.
QImage readableSource(const QImage &src, int &bytesPerPixel)
{
    switch (src.format()) {
    case QImage::Format_BGR888:
        bytesPerPixel = 3;
        return src;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        bytesPerPixel = 4;
        return src;
    default:
        bytesPerPixel = 3;
        return src.convertToFormat(QImage::Format_BGR888);
    }
}

// One axis of a fit: destination position d of n maps to window position o + (e - 1) * d / (n - 1).
struct Fit {
    qint64 o = 0, e = 1;
};

// Offsets into the source for every destination position of one axis, -1 where the
// destination takes the background: outside the window, or outside the turned picture.
// Positions in the turned picture become byte offsets by step and, when flipped, from the far end.
std::vector<qint64> axisOffsets(int n, Fit fit, qint64 windowOrigin, qint64 windowLen, qint64 turnedLen,
                                qint64 step, bool flipped)
{
    std::vector<qint64> out(n);
    const qint64 e = std::max<qint64>(fit.e, 1);
    for (int d = 0; d < n; ++d) {
        const qint64 w = fit.o + (e - 1) * d / (n - 1);
        const qint64 t = windowOrigin + w;
        if (w < 0 || w >= windowLen || t < 0 || t >= turnedLen)
            out[d] = -1;
        else
            out[d] = (flipped ? turnedLen - 1 - t : t) * step;
    }
    return out;
}

enum class Mode { Cover, Fit, Stretch };

// The part of a cw x ch window that a dw x dh destination shows, per axis.
void fitWindow(Mode mode, qint64 cw, qint64 ch, int dw, int dh, Fit &fx, Fit &fy)
{
    fx = {0, cw};
    fy = {0, ch};
    if (mode == Mode::Stretch)
        return;
    const double ds = double(dw) / double(dh);
    const double ss = double(cw) / double(ch);
    const bool wider = ss > ds;
    if ((mode == Mode::Cover) == wider) {
        // The window's height is used whole; the width follows the destination's aspect.
        fx.e = std::max<qint64>(1, qint64(ds * double(ch)));
        fx.o = (cw - fx.e) / 2;
    } else {
        fy.e = std::max<qint64>(1, qint64(double(cw) / ds));
        fy.o = (ch - fy.e) / 2;
    }
}

// Fills all of dst from the window (x0, y0, cw, ch) of src turned by angle, by mode;
// positions outside the window or the turned picture take colour.
void mapWindow(const QImage &source, int angle, qint64 x0, qint64 y0, qint64 cw, qint64 ch, Mode mode,
               quint32 colour, QImage &dst)
{
    int bpp = 3;
    const QImage src = readableSource(source, bpp);
    const int dw = dst.width(), dh = dst.height();
    const qint64 sw = src.width(), sh = src.height(), bpl = src.bytesPerLine();
    const bool sideways = angle == 90 || angle == 270;
    const qint64 tw = sideways ? sh : sw, th = sideways ? sw : sh;

    Fit fx, fy;
    fitWindow(mode, std::max<qint64>(cw, 1), std::max<qint64>(ch, 1), dw, dh, fx, fy);
    // Turned column and row to source offsets: 0: (col, row); 90: turned(x, y) = src(y, H-1-x);
    // 180: src(W-1-x, H-1-y); 270: src(W-1-y, x).
    std::vector<qint64> cols, rows;
    switch (angle) {
    case 90:
        cols = axisOffsets(dw, fx, x0, cw, tw, bpl, true);
        rows = axisOffsets(dh, fy, y0, ch, th, bpp, false);
        break;
    case 180:
        cols = axisOffsets(dw, fx, x0, cw, tw, bpp, true);
        rows = axisOffsets(dh, fy, y0, ch, th, bpl, true);
        break;
    case 270:
        cols = axisOffsets(dw, fx, x0, cw, tw, bpl, false);
        rows = axisOffsets(dh, fy, y0, ch, th, bpp, true);
        break;
    default:
        cols = axisOffsets(dw, fx, x0, cw, tw, bpp, false);
        rows = axisOffsets(dh, fy, y0, ch, th, bpl, false);
        break;
    }

    const uchar fill[3] = {uchar(colour >> 16), uchar(colour >> 8), uchar(colour)};
    const uchar *base = src.constBits();
    for (int y = 0; y < dh; ++y) {
        uchar *out = dst.scanLine(y);
        const qint64 rowOffset = rows[y];
        for (int x = 0; x < dw; ++x, out += 3) {
            const uchar *px = fill;
            if (rowOffset >= 0 && cols[x] >= 0)
                px = base + rowOffset + cols[x];
            out[0] = px[0];
            out[1] = px[1];
            out[2] = px[2];
        }
    }
}

bool bigEnough(const QImage &dst)
{
    return dst.width() >= 2 && dst.height() >= 2;
}

bool canMap(const QImage &src, const QImage &dst)
{
    return !src.isNull() && bigEnough(dst);
}

void makeBgr(QImage &dst)
{
    if (dst.format() != QImage::Format_BGR888)
        dst = QImage(dst.size(), QImage::Format_BGR888);
}

} // namespace

QImage loadCellPicture(const QString &path)
{
    const QString ext = get_extension(path).toUpper();
    if (ext != QLatin1String(".BMP") && ext != QLatin1String(".JPG") && ext != QLatin1String(".JPEG") &&
        ext != QLatin1String(".PNG"))
        throw WrongFileType(path);
    QImage picture;
    read_bitmap(picture, path);
    return picture;
}

QSize turnedSize(QSize size, int angle)
{
    return angle == 90 || angle == 270 ? size.transposed() : size;
}

bool fixCropSize(RenderSettings &settings, QSize sourceSize)
{
    if (settings.cropWidth != 0 && settings.cropHeight != 0)
        return false;
    const QSize turned = turnedSize(sourceSize, settings.angle);
    settings.cropWidth = turned.width();
    settings.cropHeight = turned.height();
    return true;
}

bool renderCell(const QImage &source, const RenderSettings &s, int shiftHoriz, int shiftVert, QImage &face)
{
    if (s.width < 2 || s.height < 2)
        return false;
    QImage out(s.width, s.height, QImage::Format_BGR888);
    if (out.isNull())
        return false;
    const QSize turned = turnedSize(source.size(), s.angle);
    const qint64 cw = s.cropWidth > 0 ? s.cropWidth : turned.width();
    const qint64 ch = s.cropHeight > 0 ? s.cropHeight : turned.height();
    const Mode mode = s.insertion == 1 ? Mode::Fit : s.insertion == 2 ? Mode::Stretch : Mode::Cover;
    mapWindow(source, s.angle, qint64(s.cropLeft) + shiftHoriz, qint64(s.cropTop) + shiftVert, cw, ch, mode,
              s.background, out);
    face = out;
    return true;
}

QImage renderCellFile(const QString &path, RenderSettings &settings, int shiftHoriz, int shiftVert, bool *cropFixed)
{
    const QImage source = loadCellPicture(path);
    const bool fixed = fixCropSize(settings, source.size());
    if (cropFixed)
        *cropFixed = fixed;
    QImage face;
    if (!renderCell(source, settings, shiftHoriz, shiftVert, face))
        throw FileError(path, reasonText(Reason::CellPictureTooSmall));
    return face;
}

bool bitmapPutOutside(const QImage &src, QImage &dst)
{
    if (!canMap(src, dst))
        return false;
    makeBgr(dst);
    mapWindow(src, 0, 0, 0, src.width(), src.height(), Mode::Cover, 0, dst);
    return true;
}

bool bitmapPutInside(const QImage &src, QImage &dst, quint32 colour)
{
    if (!canMap(src, dst))
        return false;
    makeBgr(dst);
    mapWindow(src, 0, 0, 0, src.width(), src.height(), Mode::Fit, colour, dst);
    return true;
}

bool bitmapStretch(const QImage &src, QImage &dst)
{
    if (!canMap(src, dst))
        return false;
    bitmapCopyRect(src, dst);
    return true;
}

void getBits(const uchar *packed, uchar *out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = (packed[i >> 3] >> (7 - (i & 7))) & 1 ? 128 : 0;
}

bool bitmapSetBorder(QImage &cell, const QImage &borderPicture, const BorderMask &mask)
{
    if (mask.isNull() || borderPicture.size() != QSize(mask.width, mask.height) || !bigEnough(cell))
        return false;
    if (cell.format() != QImage::Format_BGR888)
        cell = cell.convertToFormat(QImage::Format_BGR888);
    const QImage border = borderPicture.format() == QImage::Format_BGR888
                              ? borderPicture
                              : borderPicture.convertToFormat(QImage::Format_BGR888);
    const int bw = mask.width, bh = mask.height;
    std::vector<uchar> open(size_t(bw) * bh);
    for (int y = 0; y < bh; ++y)
        getBits(mask.row(y), open.data() + size_t(y) * bw, bw);

    const int w = cell.width(), h = cell.height();
    const bool portrait = w < h;
    // Border row and column for each cell row and column; a landscape cell swaps the axes.
    std::vector<int> forRow(h), forCol(w);
    for (int y = 0; y < h; ++y)
        forRow[y] = int(qint64(portrait ? bh - 1 : bw - 1) * y / (h - 1));
    for (int x = 0; x < w; ++x)
        forCol[x] = int(qint64(portrait ? bw - 1 : bh - 1) * x / (w - 1));
    for (int y = 0; y < h; ++y) {
        uchar *out = cell.scanLine(y);
        for (int x = 0; x < w; ++x, out += 3) {
            const int by = portrait ? forRow[y] : forCol[x];
            const int bx = portrait ? forCol[x] : forRow[y];
            if (open[size_t(by) * bw + bx] != 0)
                continue;
            const uchar *px = border.constScanLine(by) + 3 * bx;
            out[0] = px[0];
            out[1] = px[1];
            out[2] = px[2];
        }
    }
    return true;
}

} // namespace quellin
