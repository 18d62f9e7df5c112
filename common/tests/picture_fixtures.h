#pragma once
// Picture files made in code for the picture-file tests, the fuzz seeds and the benchmark:
// each writer makes a small file of one kind straight through the format's library (or
// byte by byte for BMP) and returns the picture a reader should give for it.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace fixtures {

inline void save_bytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture " + path.toStdString());
}

inline QByteArray load_bytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read fixture " + path.toStdString());
    return f.readAll();
}

// Writes v big-endian over the bytes bytes of b from at.
inline void put_be(QByteArray &b, int at, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char(v >> (8 * (bytes - 1 - i)));
}

// The CRC-32 of a PNG chunk (its type and data), for headers changed by a test.
inline quint32 crc32_of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A photo-like picture: smooth gradients, a few hard-edged shapes and mild noise, the same
// every time. With alpha, an ARGB32 picture whose alpha runs from 0 to 255 across it.
inline QImage photo_like(int w, int h, bool alpha = false)
{
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    uint32_t seed = 12345;
    const int bytes = alpha ? 4 : 3;
    for (int y = 0; y < h; ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < w; ++x, p += bytes) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 29) - 4;
            int r = 40 + 180 * x / w, g = 60 + 150 * y / h, b = 200 - 120 * (x + y) / (w + h);
            const int dx = x - w / 3, dy = y - h / 2;
            if (dx * dx + dy * dy < (h / 4) * (h / 4)) {
                r = 230 - 60 * y / h;
                g = 80;
                b = 50 + 100 * x / w;
            }
            if (x > w * 2 / 3 && y > h / 5 && y < h * 3 / 5)
                r = g = b = 30 + 20 * ((x / 8 + y / 8) % 2);
            p[0] = uchar(std::clamp(b + noise, 0, 255));
            p[1] = uchar(std::clamp(g + noise, 0, 255));
            p[2] = uchar(std::clamp(r + noise, 0, 255));
            if (alpha)
                p[3] = uchar(255 * x / std::max(1, w - 1));
        }
    }
    return img;
}

// ---- PNG ----

struct PngKind
{
    const char *name;
    int colorType; // PNG_COLOR_TYPE_*
    int bitDepth;
    bool interlaced;
    bool trns; // a transparent colour (or palette alphas)
};

// Writes a w x h PNG of the kind; samples follow a fixed pattern.
inline QImage write_png(const QString &path, const PngKind &kind, int w, int h)
{
    const bool palette = kind.colorType == PNG_COLOR_TYPE_PALETTE;
    const bool colour = kind.colorType & PNG_COLOR_MASK_COLOR;
    const bool alphaChannel = kind.colorType & PNG_COLOR_MASK_ALPHA;
    const bool alpha = alphaChannel || kind.trns;
    const int depth = kind.bitDepth, maxv = (1 << depth) - 1;
    const int channels = palette ? 1 : (colour ? 3 : 1) + (alphaChannel ? 1 : 0);
    QImage expected(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);

    const int paletteSize = palette ? std::min(1 << depth, 40) : 0;
    std::vector<png_color> plte(size_t(std::max(paletteSize, 1)));
    std::vector<png_byte> paletteAlpha(size_t(std::max(paletteSize, 1)));
    for (int i = 0; i < paletteSize; ++i) {
        plte[size_t(i)] = png_color{png_byte(i * 37), png_byte(i * 91 + 7), png_byte(255 - i * 13)};
        paletteAlpha[size_t(i)] = png_byte(i * 50);
    }
    // Transparent grey or colour (in sample units) for kinds without an alpha channel.
    const int key = std::min(maxv, 3);

    const size_t rowBytes = (size_t(w) * channels * depth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(size_t(h), std::vector<png_byte>(rowBytes, 0));
    auto put = [&](std::vector<png_byte> &row, int index, int v) {
        if (depth == 16) {
            row[size_t(index) * 2] = png_byte(v >> 8);
            row[size_t(index) * 2 + 1] = png_byte(v);
        } else if (depth == 8) {
            row[size_t(index)] = png_byte(v);
        } else {
            const int bit = index * depth;
            row[size_t(bit / 8)] |= png_byte(v << (8 - depth - bit % 8));
        }
    };
    auto to8 = [&](int v) { return depth == 16 ? v / 257 : v * 255 / maxv; };
    for (int y = 0; y < h; ++y) {
        uchar *e = expected.scanLine(y);
        for (int x = 0; x < w; ++x, e += alpha ? 4 : 3) {
            int r, g, b, a = 255;
            if (palette) {
                const int i = (x + 3 * y) % paletteSize;
                put(rows[size_t(y)], x, i);
                r = plte[size_t(i)].red;
                g = plte[size_t(i)].green;
                b = plte[size_t(i)].blue;
                if (kind.trns)
                    a = paletteAlpha[size_t(i)];
            } else {
                // 16-bit samples are multiples of 257, which scale to 8 bits exactly.
                const int unit = depth == 16 ? 257 : 1;
                const int top = depth == 16 ? 255 : maxv;
                const int vr = (x * 5 + y) % (top + 1) * unit, vg = (x + y * 7) % (top + 1) * unit,
                          vb = (x * 3 + y * 2) % (top + 1) * unit;
                const int va = (x * 11 + y * 13) % (top + 1) * unit;
                int c = 0;
                if (colour) {
                    put(rows[size_t(y)], x * channels + c++, vr);
                    put(rows[size_t(y)], x * channels + c++, vg);
                    put(rows[size_t(y)], x * channels + c++, vb);
                    r = to8(vr);
                    g = to8(vg);
                    b = to8(vb);
                    if (kind.trns && vr == key * unit && vg == key * unit && vb == key * unit)
                        a = 0;
                } else {
                    put(rows[size_t(y)], x * channels + c++, vr);
                    r = g = b = to8(vr);
                    if (kind.trns && vr == key * unit)
                        a = 0;
                }
                if (alphaChannel) {
                    put(rows[size_t(y)], x * channels + c++, va);
                    a = to8(va);
                }
            }
            e[0] = uchar(b);
            e[1] = uchar(g);
            e[2] = uchar(r);
            if (alpha)
                e[3] = uchar(a);
        }
    }
    // For colour kinds the transparent colour must occur: put it at the top-left pixel.
    if (kind.trns && !palette) {
        const int unit = depth == 16 ? 257 : 1;
        std::fill(rows[0].begin(), rows[0].end(), 0);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                put(rows[0], x * channels + c, key * unit);
        uchar *e = expected.scanLine(0);
        for (int x = 0; x < w; ++x, e += 4) {
            e[0] = e[1] = e[2] = uchar(to8(key * unit));
            e[3] = 0;
        }
    }

    // Everything with a destructor exists before the jump point, which libpng's errors
    // return to.
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    FILE *f = std::fopen(path.toLocal8Bit().constData(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("libpng failed writing a fixture");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, kind.colorType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        png_set_PLTE(png, info, plte.data(), paletteSize);
        if (kind.trns)
            png_set_tRNS(png, info, paletteAlpha.data(), paletteSize, nullptr);
    } else if (kind.trns) {
        const int unit = depth == 16 ? 257 : 1;
        png_color_16 t{};
        t.red = t.green = t.blue = t.gray = png_uint_16(key * unit);
        png_set_tRNS(png, info, nullptr, 0, &t);
    }
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return expected;
}

// ---- JPEG ----

// Writes a w x h JPEG of `components` samples a pixel in colour space `space`, a row at a time:
// code(cinfo) sets the coding after libjpeg's defaults, row(y, bytes) fills row y.
template <typename Code, typename Row>
void write_jpeg_rows(const QString &path, int w, int h, J_COLOR_SPACE space, int components, Code code, Row row)
{
    FILE *f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        throw std::runtime_error("cannot write fixture " + path.toStdString());
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    code(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uchar> bytes(size_t(w) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        row(int(cinfo.next_scanline), bytes.data());
        JSAMPROW r = bytes.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

// Writes a JPEG from raw samples of the given colour space (JCS_GRAYSCALE: 1 byte a pixel,
// JCS_CMYK: 4 bytes, stored the inverted way that the Adobe marker libjpeg adds implies).
inline void write_jpeg_raw(const QString &path, const std::vector<uchar> &samples, int w, int h,
                           J_COLOR_SPACE space, int components, int quality = 100, bool progressive = false)
{
    const size_t rowBytes = size_t(w) * components;
    write_jpeg_rows(
        path, w, h, space, components,
        [&](jpeg_compress_struct &cinfo) {
            jpeg_set_colorspace(&cinfo, space);
            jpeg_set_quality(&cinfo, quality, TRUE);
            if (progressive)
                jpeg_simple_progression(&cinfo);
        },
        [&](int y, uchar *bytes) { std::memcpy(bytes, samples.data() + size_t(y) * rowBytes, rowBytes); });
}

// How write_jpeg_made codes its file.
struct JpegCoding
{
    bool arithmetic = false;
    bool progressive = false; // libjpeg's usual scans
    bool fullColour = false; // colour at full size rather than halved both ways
    bool grey = false;       // one component
    // Instead: these scans (components by their index in the frame).
    std::vector<jpeg_scan_info> scans = {};
};

// The scans jpegtran -scans makes of a script giving each AC coefficient a scan of its own,
// component by component (64 for grey): the DC of every component, then for each component
// the coefficients 1 to 63 one at a time up to `single`, the rest in one scan.
inline std::vector<jpeg_scan_info> scan_per_coefficient(int components, std::initializer_list<int> single)
{
    std::vector<jpeg_scan_info> scans;
    scans.push_back({components, {0, 1, 2, 3}, 0, 0, 0, 0});
    int c = 0;
    for (const int last : single) {
        for (int k = 1; k <= last; ++k)
            scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 0});
        if (last < 63)
            scans.push_back({1, {c, 0, 0, 0}, last + 1, 63, 0, 0});
        ++c;
    }
    return scans;
}

// Writes a w x h colour JPEG whose row y (blue, green, red) row(y, bytes) fills, a row at a
// time, so that large pictures need no memory of their size.
template <typename Row>
void write_jpeg_made(const QString &path, int w, int h, const JpegCoding &coding, Row row)
{
    write_jpeg_rows(
        path, w, h, JCS_EXT_BGR, 3,
        [&](jpeg_compress_struct &cinfo) {
            jpeg_set_quality(&cinfo, 90, TRUE);
            cinfo.arith_code = coding.arithmetic ? TRUE : FALSE;
            if (coding.grey)
                jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
            if (coding.fullColour)
                cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
            if (!coding.scans.empty()) {
                cinfo.scan_info = coding.scans.data();
                cinfo.num_scans = int(coding.scans.size());
            } else if (coding.progressive) {
                jpeg_simple_progression(&cinfo);
            }
        },
        row);
}

// Writes a w x h interlaced PNG, colour (RGB) rows from row(y, bytes), at deflate's fastest.
template <typename Row>
void write_interlaced_png(const QString &path, int w, int h, Row row)
{
    FILE *f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        throw std::runtime_error("cannot write fixture " + path.toStdString());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libpng takes every row of the picture once a pass.
    std::vector<uchar> picture(size_t(w) * 3 * size_t(h));
    for (int y = 0; y < h; ++y)
        row(y, picture.data() + size_t(y) * w * 3);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y)
            png_write_row(png, picture.data() + size_t(y) * w * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// An interlaced w x h PNG of one grey shade, as deflate's greatest compression makes it, made
// without ever holding its rows: each pass's row is compressed once on its own (a full flush
// makes it stand alone) and repeated, the checksum combined. channels: 1 grey, 2 grey and
// alpha, 3 RGB, 4 RGBA; an alpha channel is opaque.
inline QByteArray one_colour_interlaced_png(int w, int h, uchar grey, int channels = 1)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&png](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type, 4) + data;
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
        QByteArray length(4, '\0');
        put_be(length, 0, quint32(data.size()), 4);
        QByteArray check(4, '\0');
        put_be(check, 0, crc, 4);
        png.append(length).append(body).append(check);
    };
    QByteArray header(13, '\0');
    put_be(header, 0, quint32(w), 4);
    put_be(header, 4, quint32(h), 4);
    const bool alpha = channels % 2 == 0;
    header[8] = 8; // bits
    header[9] = char((channels >= 3 ? 2 : 0) | (alpha ? 4 : 0)); // colour, alpha
    header[12] = 1; // Adam7
    chunk("IHDR", header);
    QByteArray data("\x78\x01", 2); // zlib header
    uLong adler = adler32(0, nullptr, 0);
    for (int pass = 0; pass < 7; ++pass) {
        const qint64 rows = PNG_PASS_ROWS(png_uint_32(h), pass), cols = PNG_PASS_COLS(png_uint_32(w), pass);
        if (rows == 0 || cols == 0)
            continue;
        QByteArray raw(1 + cols * channels, char(grey));
        raw[0] = 0; // no filter
        if (alpha)
            for (qint64 x = 0; x < cols; ++x)
                raw[1 + x * channels + channels - 1] = char(0xFF);
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        QByteArray packed(int(deflateBound(&z, uLong(raw.size()))) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef *>(raw.data());
        z.avail_in = uInt(raw.size());
        z.next_out = reinterpret_cast<Bytef *>(packed.data());
        z.avail_out = uInt(packed.size());
        deflate(&z, Z_FULL_FLUSH);
        packed.resize(packed.size() - qsizetype(z.avail_out));
        deflateEnd(&z);
        const uLong rowAdler = adler32(1, reinterpret_cast<const Bytef *>(raw.constData()), uInt(raw.size()));
        for (qint64 y = 0; y < rows; ++y) {
            data.append(packed);
            adler = adler32_combine(adler, rowAdler, z_off_t(raw.size()));
        }
    }
    data.append("\x03\x00", 2); // a last, empty block
    QByteArray check(4, '\0');
    put_be(check, 0, quint32(adler), 4);
    data.append(check);
    chunk("IDAT", data);
    chunk("IEND", QByteArray());
    return png;
}

// ---- GIF ----

struct GifKind
{
    const char *name;
    int screenW, screenH;
    int left, top, w, h;
    bool interlaced;
    int transparent; // index, or -1
    bool localColours = false; // the frame has a colour table of its own
};

// Writes a GIF whose first frame is placed as the kind says on a screen whose background is
// entry 1 of the global colour table; indices follow a pattern over 16 colours, looked up in
// the frame's own table (the global one reversed) when the kind has one.
inline QImage write_gif(const QString &path, const GifKind &kind)
{
    GifColorType colours[16], reversed[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = GifColorType{GifByteType(i * 16), GifByteType(255 - i * 8), GifByteType(i * 5 + 3)};
    for (int i = 0; i < 16; ++i)
        reversed[i] = colours[15 - i];
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &error);
    ColorMapObject *map = GifMakeMapObject(16, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, kind.screenW, kind.screenH, 8, 1, map);
    if (kind.transparent >= 0) {
        GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, 0, kind.transparent};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    ColorMapObject *localMap = kind.localColours ? GifMakeMapObject(16, reversed) : nullptr;
    EGifPutImageDesc(gif, kind.left, kind.top, kind.w, kind.h, kind.interlaced, localMap);
    auto index = [](int x, int y) { return (x * 3 + y * 5) % 16; };
    std::vector<GifPixelType> line(size_t(kind.w));
    auto putRow = [&](int y) {
        for (int x = 0; x < kind.w; ++x)
            line[size_t(x)] = GifPixelType(index(x, y));
        EGifPutLine(gif, line.data(), kind.w);
    };
    if (kind.interlaced) {
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < kind.h; y += step[pass])
                putRow(y);
    } else {
        for (int y = 0; y < kind.h; ++y)
            putRow(y);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    GifFreeMapObject(localMap);

    const bool alpha = kind.transparent >= 0;
    // A frame reaching past the screen widens it.
    QImage expected(std::max(kind.screenW, kind.left + kind.w), std::max(kind.screenH, kind.top + kind.h),
                    alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    auto rgb = [&](const GifColorType *table, int i, int a) {
        return qRgba(table[i].Red, table[i].Green, table[i].Blue, a);
    };
    expected.fill(alpha ? QColor(0, 0, 0, 0) : QColor::fromRgb(rgb(colours, 1, 255)));
    const GifColorType *frameColours = kind.localColours ? reversed : colours;
    for (int y = 0; y < kind.h; ++y)
        for (int x = 0; x < kind.w; ++x) {
            const int i = index(x, y);
            expected.setPixelColor(kind.left + x, kind.top + y,
                                   QColor::fromRgba(rgb(frameColours, i, i == kind.transparent ? 0 : 255)));
        }
    return expected;
}

// A GIF of 35 bytes whose logical screen is w x h pixels and whose only frame is one pixel.
inline QByteArray gif_screen_bomb(int w, int h)
{
    QByteArray b("GIF89a");
    b.append(char(w & 0xFF)).append(char(w >> 8)).append(char(h & 0xFF)).append(char(h >> 8));
    b.append("\x80\x00\x00", 3);             // a global table of 2 colours
    b.append("\x00\x00\x00\xff\xff\xff", 6); // black, white
    b.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // a 1 x 1 frame at 0, 0
    b.append("\x02\x02\x44\x01\x00\x3b", 6); // its pixel (clear, 0, end), the trailer
    return b;
}

// ---- BMP ----

struct BmpKind
{
    const char *name;
    int bits;
    bool topDown;
    int header;     // 12, 40 or 108
    bool bitfields; // 16 bits as 5-6-5; 32 bits with an alpha mask (108-byte header)
};

inline void put_le(QByteArray &b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// Writes a w x h BMP of the kind. 16-bit files use the 5-6-5 values 0x0000, 0xFFFF, 0xF800
// and 0x8410, whose colours are black, white, red and (132, 130, 132).
inline QImage write_bmp(const QString &path, const BmpKind &kind, int w, int h)
{
    const bool alpha = kind.bits == 32 && kind.bitfields;
    QImage expected(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    const int paletteSize = kind.bits <= 8 ? (kind.bits == 8 ? 200 : 1 << kind.bits) : 0;
    const int entry = kind.header == 12 ? 3 : 4;
    const int stride = (w * kind.bits + 31) / 32 * 4;
    const int masks = kind.header == 40 && kind.bitfields ? 12 : 0;
    const int offset = 14 + kind.header + masks + paletteSize * entry;

    QByteArray b;
    b.append("BM");
    put_le(b, uint32_t(offset + stride * h), 4);
    put_le(b, 0, 4);
    put_le(b, uint32_t(offset), 4);
    put_le(b, uint32_t(kind.header), 4);
    if (kind.header == 12) {
        put_le(b, uint32_t(w), 2);
        put_le(b, uint32_t(h), 2);
        put_le(b, 1, 2);
        put_le(b, uint32_t(kind.bits), 2);
    } else {
        put_le(b, uint32_t(w), 4);
        put_le(b, uint32_t(kind.topDown ? -h : h), 4);
        put_le(b, 1, 2);
        put_le(b, uint32_t(kind.bits), 2);
        put_le(b, kind.bitfields ? 3 : 0, 4);
        put_le(b, uint32_t(stride * h), 4);
        put_le(b, 2835, 4);
        put_le(b, 2835, 4);
        put_le(b, uint32_t(kind.bits == 8 ? paletteSize : 0), 4);
        put_le(b, 0, 4);
        if (kind.header == 108) {
            const uint32_t m[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, kind.bitfields ? 0xFF000000u : 0u};
            for (uint32_t v : m)
                put_le(b, v, 4);
            put_le(b, 0x73524742, 4);
            b.append(QByteArray(108 - 60, '\0')); // colour space end points and gammas
        } else if (masks) {
            put_le(b, 0xF800, 4);
            put_le(b, 0x07E0, 4);
            put_le(b, 0x001F, 4);
        }
    }
    auto paletteColour = [](int i) { return qRgb(i * 29 % 256, i * 71 % 256, 255 - i); };
    for (int i = 0; i < paletteSize; ++i) {
        const QRgb c = paletteColour(i);
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        if (entry == 4)
            b.append('\0');
    }
    const uint16_t words[4] = {0x0000, 0xFFFF, 0xF800, 0x8410};
    const QRgb wordColours[4] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(132, 130, 132)};
    QByteArray pixels(stride * h, '\0');
    for (int y = 0; y < h; ++y) {
        uchar *row = reinterpret_cast<uchar *>(pixels.data()) + stride * (kind.topDown ? y : h - 1 - y);
        for (int x = 0; x < w; ++x) {
            QRgb c;
            if (kind.bits <= 8) {
                const int i = (x * 3 + y * 5) % paletteSize;
                const int bit = x * kind.bits;
                row[bit / 8] |= uchar(i << (8 - kind.bits - bit % 8));
                c = paletteColour(i);
            } else if (kind.bits == 16) {
                const int i = (x + y) % 4;
                row[x * 2] = uchar(words[i]);
                row[x * 2 + 1] = uchar(words[i] >> 8);
                c = wordColours[i];
            } else {
                c = qRgba(x * 7 % 256, y * 11 % 256, (x + y) % 256, (x * 13 + y) % 256);
                uchar *p = row + x * (kind.bits / 8);
                p[0] = uchar(qBlue(c));
                p[1] = uchar(qGreen(c));
                p[2] = uchar(qRed(c));
                if (kind.bits == 32)
                    p[3] = uchar(qAlpha(c)); // ignored by readers unless there is an alpha mask
            }
            expected.setPixelColor(x, y, QColor::fromRgba(alpha ? c : (c | 0xFF000000u)));
        }
    }
    b.append(pixels);
    save_bytes(path, b);
    return expected;
}

// A bottom-up BMP of run-length data with a 16-entry palette: entry i is (16 i, 255 - 16 i, i).
inline QByteArray rle_bmp(int bits, int w, int h, const QByteArray &data)
{
    QByteArray b("BM");
    const int offset = 14 + 40 + 16 * 4;
    put_le(b, uint32_t(offset + data.size()), 4);
    put_le(b, 0, 4);
    put_le(b, offset, 4);
    put_le(b, 40, 4);
    put_le(b, uint32_t(w), 4);
    put_le(b, uint32_t(h), 4);
    put_le(b, 1, 2);
    put_le(b, uint32_t(bits), 2);
    put_le(b, bits == 8 ? 1 : 2, 4);
    put_le(b, uint32_t(data.size()), 4);
    put_le(b, 0, 4);
    put_le(b, 0, 4);
    put_le(b, 16, 4);
    put_le(b, 0, 4);
    for (int i = 0; i < 16; ++i)
        put_le(b, uint32_t(qRgb(i * 16, 255 - i * 16, i)) & 0xFFFFFF, 4);
    return b + data;
}

} // namespace fixtures
