// Windows bitmaps: reads 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up or top-down,
// 4 and 8 bits also run-length compressed, with the 12-byte core header or the 40-byte
// header and its later extensions; writes
// 24 bits, or 32 bits with an alpha mask for images with an alpha channel.

#include "picture_codecs.h"
#include "reduced_decoding.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

namespace picture_io {

namespace {

quint16 le16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

void put16(uchar *&p, quint16 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
    p += 2;
}

void put32(uchar *&p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uchar(v >> (8 * i));
    p += 4;
}

enum : quint32 { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6 };

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel
{
    quint32 mask = 0;
    int shift = 0;
    int width = 0; // bits from the lowest to the highest bit of the mask

    explicit Channel(quint32 m = 0) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            width = 32 - std::countl_zero(m >> shift);
        }
    }
    uchar get(quint32 px) const
    {
        const quint32 v = (px & mask) >> shift;
        if (width >= 8)
            return uchar(v >> (width - 8));
        const quint32 max = (1u << width) - 1;
        return width ? uchar((v * 255 + max / 2) / max) : 0;
    }
};

// Run-length data of 8 or 4 bits a pixel, rows from the bottom. Pixels that the data skips
// (by a delta or an early end of line or picture) take palette entry 0; pixels past the
// right edge are dropped. Data that ends before the last row is reached is a cut-off file.
QImage decode_rle(const uchar *p, const uchar *end, int bits, int w, int h, const quint32 *palette,
                  const QString &fileName, const Reduction *reduction)
{
    DecodedRows image(reduction, w, h, QImage::Format_BGR888, fileName);
    image.fill(QColor::fromRgb(palette[0]));
    int x = 0, line = 0; // line counts from the bottom
    uchar *row = image.row(h - 1);
    auto put = [&](int index) { put_bgr(row + 3 * x, palette[index]); };
    auto moveTo = [&](int newX, int newLine) {
        image.done(h - 1 - line);
        x = std::min(newX, w);
        line = newLine;
        if (line < h)
            row = image.row(h - 1 - line);
    };
    while (line < h) {
        if (end - p < 2) {
            if (line < h - 1)
                throw FileError(fileName, truncated_reason());
            break; // the last row's end code is missing; nothing else is
        }
        const int count = p[0], value = p[1];
        p += 2;
        if (count > 0) { // a run of one index, or of two alternating ones
            const int n = std::min(count, w - x);
            for (int i = 0; i < n; ++i, ++x)
                put(bits == 8 ? value : (i % 2 ? value & 15 : value >> 4));
            x = std::min(x + (count - n), w);
            continue;
        }
        if (value == 0) { // end of line
            moveTo(0, line + 1);
        } else if (value == 1) { // end of picture
            break;
        } else if (value == 2) { // move right and up
            if (end - p < 2)
                throw FileError(fileName, truncated_reason());
            moveTo(x + p[0], line + p[1]);
            p += 2;
        } else { // value indices as they are, padded to an even number of bytes
            const qsizetype bytes = bits == 8 ? value : (value + 1) / 2;
            if (end - p < bytes)
                throw FileError(fileName, truncated_reason());
            const int n = std::min(value, w - x);
            for (int i = 0; i < n; ++i, ++x)
                put(bits == 8 ? p[i] : (i % 2 ? p[i / 2] & 15 : p[i / 2] >> 4));
            x = std::min(x + (value - n), w);
            p += std::min<qsizetype>((bytes + 1) & ~qsizetype(1), end - p);
        }
    }
    if (line < h)
        image.done(h - 1 - line);
    return image.take();
}

} // namespace

qsizetype bmp_end(const uchar *d, qsizetype size)
{
    if (size < 14 + 4)
        return -1;
    const quint32 headerSize = le32(d + 14);
    const bool core = headerSize == 12;
    if (size < (core ? 14 + 12 : 14 + 20))
        return -1;
    if (!core && (headerSize < 40 || headerSize > 1024))
        return 14 + 40; // refused for its header
    // Sides beyond those any picture may have are refused; held there, no product overflows.
    const qint64 width = std::min<qint64>(core ? le16(d + 18) : std::abs(qint64(qint32(le32(d + 18)))), kMaxSide + 1);
    const qint64 height = std::min<qint64>(core ? le16(d + 20) : std::abs(qint64(qint32(le32(d + 22)))), kMaxSide + 1);
    const int bits = le16(d + (core ? 24 : 28));
    const quint32 compression = core ? BiRgb : le32(d + 30);
    qint64 rows = (width * std::clamp(bits, 1, 32) + 31) / 32 * 4 * height;
    // Run-length data takes at most two bytes a pixel (runs of one), an end code a row and one for
    // the picture.
    if (compression == BiRle8 || compression == BiRle4)
        rows = (2 * width + 2) * height + 2;
    // The header and the masks after it whatever the rows: the reader's reasons come from them.
    return qsizetype(std::max<qint64>(le32(d + 10) + rows, 14 + qint64(headerSize) + 16));
}

QImage decode_bmp(const uchar *d, qsizetype size, const QString &fileName, const Reduction *reduction)
{
    if (size < 2 || d[0] != 'B' || d[1] != 'M')
        throw FileError(fileName, not_a_picture("BMP", d, size));
    if (size < 14 + 16)
        throw FileError(fileName, truncated_reason());
    const quint32 offBits = le32(d + 10);
    const quint32 headerSize = le32(d + 14);
    qint64 width, height;
    int bits;
    quint32 compression = BiRgb, colorsUsed = 0;
    int paletteEntry = 4;
    quint32 masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    if (headerSize == 12) {
        width = le16(d + 18);
        height = le16(d + 20);
        bits = le16(d + 24);
        paletteEntry = 3;
    } else if (headerSize >= 40 && headerSize <= 1024) {
        if (size < 14 + 40)
            throw FileError(fileName, truncated_reason());
        width = qint32(le32(d + 18));
        height = qint32(le32(d + 22));
        bits = le16(d + 28);
        compression = le32(d + 30);
        colorsUsed = le32(d + 46);
        if (compression == BiBitfields || compression == BiAlphaBitfields) {
            // Masks follow a 40-byte header, or are part of the longer ones.
            const int count = compression == BiAlphaBitfields || headerSize >= 56 ? 4 : 3;
            if (size < 14 + 40 + 4 * count)
                throw FileError(fileName, truncated_reason());
            for (int i = 0; i < count; ++i)
                masks[i] = le32(d + 54 + 4 * i);
        }
    } else {
        throw FileError(fileName, reasonText(Reason::BmpUnknownHeader).arg(headerSize));
    }
    const bool rle = (compression == BiRle8 && bits == 8) || (compression == BiRle4 && bits == 4);
    const bool bitfields = compression == BiBitfields || compression == BiAlphaBitfields;
    if (compression != BiRgb && !rle && !(bitfields && (bits == 16 || bits == 32)))
        throw FileError(fileName, reasonText(Reason::BmpUnknownCompression).arg(compression));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw FileError(fileName, reasonText(Reason::BmpUnsupportedBits).arg(bits));

    const bool topDown = height < 0;
    height = std::abs(height);
    // Run-length data gives at most 255 pixels for two bytes; other data is checked below to
    // hold every row.
    const bool alpha = (bits == 16 || bits == 32) && masks[3] != 0;
    const qint64 dataBytes = std::max<qint64>(0, qint64(size) - offBits);
    const bool beyondData = rle && width * height > dataBytes / 2 * 255;
    check_decoded_size(width, height, alpha ? 4 : 3, beyondData, fileName);
    if (rle && topDown)
        throw FileError(fileName, reasonText(Reason::BmpRunLengthTopDown));
    const qint64 stride = (width * bits + 31) / 32 * 4;
    const qint64 lastRowBytes = (width * bits + 7) / 8;
    if (offBits < 14 + headerSize || qint64(offBits) > size
        || (!rle && qint64(offBits) + stride * (height - 1) + lastRowBytes > size))
        throw FileError(fileName, truncated_reason());

    // Palette, for 8 bits or fewer: entries missing from the file are black.
    quint32 palette[256] = {};
    if (bits <= 8) {
        const qint64 paletteStart = 14 + qint64(headerSize);
        qint64 count = colorsUsed ? std::min<qint64>(colorsUsed, 256) : (qint64(1) << bits);
        count = std::min<qint64>(count, (qint64(offBits) - paletteStart) / paletteEntry);
        for (qint64 i = 0; i < count; ++i) {
            const uchar *e = d + paletteStart + i * paletteEntry;
            palette[i] = quint32(e[0]) | (quint32(e[1]) << 8) | (quint32(e[2]) << 16);
        }
    }

    if (rle)
        return decode_rle(d + offBits, d + size, bits, int(width), int(height), palette, fileName, reduction);

    if (!bitfields) {
        if (bits == 16) {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        } else if (bits == 32) {
            masks[0] = 0xFF0000;
            masks[1] = 0xFF00;
            masks[2] = 0xFF;
        }
    }
    DecodedRows image(reduction, width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888, fileName);
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alphaChannel(masks[3]);
    const bool plain32 = bits == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF
                         && (masks[3] == 0 || masks[3] == 0xFF000000u);
    const int w = int(width);

    for (int y = 0; y < int(height); ++y) {
        if (!image.kept(y))
            continue;
        const uchar *src = d + offBits + stride * (topDown ? y : height - 1 - y);
        uchar *dst = image.row(y);
        switch (bits) {
        case 24:
            std::memcpy(dst, src, size_t(w) * 3);
            break;
        case 32:
            if (plain32 && alpha) {
                std::memcpy(dst, src, size_t(w) * 4);
                break;
            }
            if (plain32) {
                bgrx_to_bgr(dst, src, w);
                break;
            }
            [[fallthrough]];
        case 16: {
            const int step = bits / 8;
            for (int x = 0; x < w; ++x, src += step) {
                const quint32 px = bits == 32 ? le32(src) : le16(src);
                *dst++ = blue.get(px);
                *dst++ = green.get(px);
                *dst++ = red.get(px);
                if (alpha)
                    *dst++ = alphaChannel.get(px);
            }
            break;
        }
        default: { // 1, 4 or 8 bits through the palette
            const int perByte = 8 / bits;
            const int indexMask = (1 << bits) - 1;
            for (int x = 0; x < w; ++x, dst += 3) {
                const int shift = 8 - bits * (x % perByte + 1);
                put_bgr(dst, palette[(src[x / perByte] >> shift) & indexMask]);
            }
            break;
        }
        }
        image.done(y);
    }
    return image.take();
}

void encode_bmp(const QImage &image, QIODevice &out, const QString &fileName)
{
    const QImage::Format layout = row_layout(image);
    const bool with32 = image.hasAlphaChannel();
    const int w = image.width(), h = image.height();
    const int bytesPerPixel = with32 ? 4 : 3;
    const qint64 rowBytes = qint64(w) * bytesPerPixel;
    const qint64 stride = (rowBytes + 3) & ~qint64(3);
    const quint32 headerSize = with32 ? 108 : 40;
    const qint64 fileSize = 14 + headerSize + stride * h;
    if (fileSize > 0xFFFFFFFFll)
        throw FileError(fileName, reasonText(Reason::BmpTooLarge).arg(w).arg(h));

    uchar header[14 + 108] = {};
    uchar *p = header;
    *p++ = 'B';
    *p++ = 'M';
    put32(p, quint32(fileSize));
    put32(p, 0);
    put32(p, 14 + headerSize);
    put32(p, headerSize);
    put32(p, quint32(w));
    put32(p, quint32(h)); // bottom-up
    put16(p, 1);
    put16(p, quint16(bytesPerPixel * 8));
    put32(p, with32 ? BiBitfields : BiRgb);
    put32(p, quint32(stride * h));
    put32(p, 2835); // 72 dots per inch
    put32(p, 2835);
    put32(p, 0);
    put32(p, 0);
    if (with32) {
        put32(p, 0x00FF0000);
        put32(p, 0x0000FF00);
        put32(p, 0x000000FF);
        put32(p, 0xFF000000);
        put32(p, 0x73524742); // 'sRGB'
    }
    write_all(out, header, 14 + headerSize, fileName);

    // Rows from the bottom up, gathered into blocks of about 1 MB.
    RowSource rows(image, layout);
    const int rowsPerBlock = int(std::clamp<qint64>((qint64(1) << 20) / stride, 1, h));
    std::vector<uchar> block(size_t(stride * rowsPerBlock), 0);
    int filled = 0;
    for (int y = h - 1; y >= 0; --y) {
        uchar *dst = block.data() + stride * filled;
        const uchar *src = rows.row(y);
        if (with32 || layout == QImage::Format_BGR888)
            std::memcpy(dst, src, size_t(rowBytes));
        else // RGB32 written as 24 bits
            bgrx_to_bgr(dst, src, w);
        if (++filled == rowsPerBlock || y == 0) {
            write_all(out, block.data(), stride * filled, fileName);
            filled = 0;
        }
    }
}

} // namespace picture_io
