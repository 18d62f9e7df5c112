// GIF reading through giflib: the first frame of the file, placed on the logical screen.
// With a transparent colour the picture is ARGB32 (transparent pixels keep their palette
// colour with alpha 0, the screen outside the frame is transparent black); otherwise it is
// BGR888 and the screen outside the frame takes the background colour.

#include "picture_codecs.h"
#include "reduced_decoding.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace picture_io {

namespace {

struct GifInput
{
    const uchar *data;
    qsizetype size;
    qsizetype pos = 0;
};

int read_gif_bytes(GifFileType *gif, GifByteType *out, int n)
{
    auto *in = static_cast<GifInput *>(gif->UserData);
    const int count = int(std::min<qsizetype>(n, in->size - in->pos));
    std::memcpy(out, in->data + in->pos, size_t(count));
    in->pos += count;
    return count;
}

struct GifCloser
{
    GifFileType *gif;
    ~GifCloser()
    {
        if (gif)
            DGifCloseFile(gif, nullptr);
    }
};

} // namespace

qsizetype gif_end(const uchar *data, qsizetype size)
{
    if (size < 13)
        return -1;
    // The screen's colour table, then blocks: extensions and the first frame, each ending with a
    // data block of length 0.
    qsizetype at = 13 + ((data[10] & 0x80) ? 3 * (qsizetype(2) << (data[10] & 7)) : 0);
    auto skip_blocks = [&](qsizetype from) -> qsizetype {
        while (from < size && data[from] != 0)
            from += 1 + data[from];
        return from < size ? from + 1 : -1;
    };
    while (at < size) {
        const uchar kind = data[at];
        if (kind == 0x21) { // an extension: its label, then its data blocks
            at = at + 2 <= size ? skip_blocks(at + 2) : -1;
        } else if (kind == 0x2C) { // the frame: its descriptor, colour table, code size and data
            if (at + 10 > size)
                return -1;
            const uchar flags = data[at + 9];
            const qsizetype codes = at + 10 + ((flags & 0x80) ? 3 * (qsizetype(2) << (flags & 7)) : 0);
            const qsizetype end = codes + 1 <= size ? skip_blocks(codes + 1) : -1;
            return end < 0 ? -1 : end + 1;
        } else { // the trailer, or no block at all
            return at + 1;
        }
        if (at < 0)
            return -1;
    }
    return -1;
}

QImage decode_gif(const uchar *data, qsizetype size, const QString &fileName, const Reduction *reduction)
{
    if (size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
        throw FileError(fileName, not_a_picture("GIF", data, size));
    GifInput input{data, size};
    auto fail = [&](GifFileType *gif, int code) {
        if (input.pos >= input.size)
            throw FileError(fileName, truncated_reason());
        throw FileError(fileName, reasonText(Reason::GifDamaged)
                                      .arg(QString::fromLatin1(GifErrorString(gif ? gif->Error : code))));
    };
    int error = 0;
    GifCloser closer{DGifOpen(&input, read_gif_bytes, &error)};
    GifFileType *gif = closer.gif;
    if (!gif)
        fail(nullptr, error);

    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            fail(gif, 0);
        if (type == TERMINATE_RECORD_TYPE)
            throw FileError(fileName, reasonText(Reason::GifNoPicture));
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                fail(gif, 0);
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    fail(gif, 0);
            }
            continue;
        }
        if (type == IMAGE_DESC_RECORD_TYPE)
            break;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        fail(gif, 0);

    const GifImageDesc &frame = gif->Image;
    if (frame.Width < 1 || frame.Height < 1 || frame.Left < 0 || frame.Top < 0)
        throw FileError(fileName, reasonText(Reason::GifFrameInvalid));
    // A frame reaching past the logical screen widens it.
    const qint64 width = std::max<qint64>(gif->SWidth, qint64(frame.Left) + frame.Width);
    const qint64 height = std::max<qint64>(gif->SHeight, qint64(frame.Top) + frame.Height);
    // The screen beyond the frame is covered by no data, and LZW with a full code table gives at
    // most about 4096 pixels for a byte.
    const qint64 frameArea = qint64(frame.Width) * frame.Height;
    const bool beyondData = width * height > std::min(frameArea, qint64(size) * 4096);
    const bool alpha = transparent >= 0 && transparent < 256;
    check_decoded_size(width, height, alpha ? 4 : 3, beyondData, fileName);

    // Palette as blue, green, red, alpha bytes; indices past the colour table are black.
    quint32 palette[256] = {};
    const ColorMapObject *map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (map && map->Colors) {
        for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
            const GifColorType &c = map->Colors[i];
            palette[i] = quint32(c.Blue) | (quint32(c.Green) << 8) | (quint32(c.Red) << 16) | 0xFF000000u;
        }
    } else {
        for (int i = 0; i < 256; ++i)
            palette[i] = quint32(i) * 0x010101u | 0xFF000000u;
    }
    for (quint32 &c : palette)
        c |= 0xFF000000u;
    if (alpha)
        palette[transparent] &= 0x00FFFFFFu;

    DecodedRows image(reduction, width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888, fileName);
    if (width > frame.Width || height > frame.Height) {
        // The background is an entry of the global colour table, whatever table the frame uses.
        QColor background(0, 0, 0, alpha ? 0 : 255);
        const ColorMapObject *global = gif->SColorMap;
        if (!alpha && global && global->Colors && gif->SBackGroundColor >= 0
            && gif->SBackGroundColor < global->ColorCount) {
            const GifColorType &c = global->Colors[gif->SBackGroundColor];
            background = QColor(c.Red, c.Green, c.Blue);
        }
        image.fill(background);
    }

    std::vector<GifPixelType> line(size_t(frame.Width));
    const int bytes = alpha ? 4 : 3;
    auto putLine = [&](int y) {
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
            fail(gif, 0);
        uchar *dst = image.row(frame.Top + y) + qsizetype(frame.Left) * bytes;
        for (const GifPixelType index : line) {
            const quint32 c = palette[index];
            put_bgr(dst, c);
            if (alpha)
                dst[3] = uchar(c >> 24);
            dst += bytes;
        }
        image.done(frame.Top + y);
    };
    if (frame.Interlace) {
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < frame.Height; y += step[pass])
                putLine(y);
    } else {
        for (int y = 0; y < frame.Height && frame.Top + y < image.rowsNeeded(); ++y)
            putLine(y);
    }
    return image.take();
}

} // namespace picture_io
