// PNG through libpng: every colour type, bit depth and interlacing reads as BGR888, or as
// ARGB32 when the file has an alpha channel or a transparent colour; writes 8-bit RGB or
// RGBA. libpng reports errors by a long jump, so each step that calls it sits in a small
// function that sets the jump point and holds nothing that needs destroying.

#include "picture_codecs.h"
#include "reduced_decoding.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace picture_io {

namespace {

constexpr int kPngDefaultLevel = 6;

struct PngMessage
{
    char text[200] = {};
};

void on_png_error(png_structp png, png_const_charp message)
{
    auto *m = static_cast<PngMessage *>(png_get_error_ptr(png));
    std::strncpy(m->text, message ? message : "", sizeof m->text - 1);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp)
{
}

struct PngInput
{
    const uchar *data;
    qsizetype size;
    qsizetype pos = 0;
    bool truncated = false;
};

void read_png_bytes(png_structp png, png_bytep out, size_t n)
{
    auto *in = static_cast<PngInput *>(png_get_io_ptr(png));
    if (n > size_t(in->size - in->pos)) {
        in->truncated = true;
        png_error(png, "truncated");
    }
    std::memcpy(out, in->data + in->pos, n);
    in->pos += qsizetype(n);
}

struct PngReader
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngMessage message;
    PngInput input;

    PngReader(const uchar *data, qsizetype size) : input{data, size}
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, on_png_error, on_png_warning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Reads the header up to the picture's size.
bool read_png_info(PngReader &r, png_uint_32 *width, png_uint_32 *height)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_set_read_fn(r.png, &r.input, read_png_bytes);
    png_set_user_limits(r.png, 0x7fffffff, 0x7fffffff);
    // The ancillary chunks no picture of ours uses (text, profiles, palettes, calibrations) are
    // skipped as they are read, without a buffer of the length they claim: a few bytes could
    // otherwise claim a gigabyte. Besides the header, palette and data, only the transparency is
    // read.
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Lets mutated inputs past the checksums to the code behind them.
    png_set_crc_action(r.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
    png_read_info(r.png, r.info);
    *width = png_get_image_width(r.png, r.info);
    *height = png_get_image_height(r.png, r.info);
    return true;
}

// Sets the transformations to 8-bit blue, green, red (and alpha). libpng allocates its row
// buffers here, so the size has been checked before.
bool set_png_transforms(PngReader &r, bool *alpha, int *passes)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    const int bitDepth = png_get_bit_depth(r.png, r.info);
    const int colorType = png_get_color_type(r.png, r.info);
    *alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.png, r.info, PNG_INFO_tRNS);
    png_set_expand(r.png); // palette to colours, grey below 8 bits to 8, transparent colour to alpha
    if (bitDepth == 16)
        png_set_scale_16(r.png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    *passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != size_t(png_get_image_width(r.png, r.info)) * (*alpha ? 4 : 3))
        png_error(r.png, "unexpected row layout");
    return true;
}

// Reads every pass of the top height rows straight into the picture's rows; interlaced
// passes fill the rows in place.
bool read_png_rows(PngReader &r, DecodedRows &rows, int height, int passes)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            png_read_row(r.png, rows.row(y), nullptr);
            rows.done(y);
        }
    return true;
}

// The samples decoded for the top rows of a picture width pixels wide: each of an interlaced
// picture's seven passes decodes only its own rows at its own width, so that together they
// decode each pixel once, as a plain picture does; every row is handed over once a pass.
qint64 png_work(png_uint_32 width, int rows, int bytesPerPixel, int passes)
{
    if (passes == 1)
        return qint64(rows) * width * bytesPerPixel;
    qint64 work = qint64(passes) * rows;
    for (int pass = 0; pass < 7; ++pass)
        work += qint64(PNG_PASS_ROWS(png_uint_32(rows), pass)) * PNG_PASS_COLS(width, pass) * bytesPerPixel;
    return work;
}

[[noreturn]] void throw_png_read_error(const PngReader &r, const QString &fileName)
{
    if (r.input.truncated)
        throw FileError(fileName, truncated_reason());
    throw FileError(fileName, reasonText(Reason::PngDamaged).arg(QString::fromLatin1(r.message.text)));
}

struct PngOutput
{
    QIODevice *device;
    bool failed = false;
};

void write_png_bytes(png_structp png, png_bytep data, size_t n)
{
    auto *out = static_cast<PngOutput *>(png_get_io_ptr(png));
    if (out->device->write(reinterpret_cast<const char *>(data), qint64(n)) != qint64(n)) {
        out->failed = true;
        png_error(png, "write failed");
    }
}

void flush_png(png_structp)
{
}

struct PngWriter
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngMessage message;
    PngOutput output;

    explicit PngWriter(QIODevice &device) : output{&device}
    {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, on_png_error, on_png_warning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// With opaque set, rows are written through scratch with an alpha of 255.
bool write_png_rows(PngWriter &wr, RowSource &rows, int width, int height, QImage::Format layout, bool alpha, int level,
                    bool opaque, uchar *scratch)
{
    if (setjmp(png_jmpbuf(wr.png)))
        return false;
    png_set_write_fn(wr.png, &wr.output, write_png_bytes, flush_png);
    // libpng refuses to write sides over a million pixels unless told otherwise.
    png_set_user_limits(wr.png, 0x7fffffff, 0x7fffffff);
    png_set_IHDR(wr.png, wr.info, png_uint_32(width), png_uint_32(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(wr.png, level < 0 ? kPngDefaultLevel : std::min(level, 9));
    png_set_compression_mem_level(wr.png, 9);
    png_set_compression_buffer_size(wr.png, 1 << 20);
    png_write_info(wr.png, wr.info);
    png_set_bgr(wr.png);
    if (!alpha && layout == QImage::Format_ARGB32)
        png_set_filler(wr.png, 0, PNG_FILLER_AFTER); // drops the fourth byte
    const int srcBytes = layout == QImage::Format_ARGB32 ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const uchar *src = rows.row(y);
        if (opaque) {
            uchar *dst = scratch;
            for (int x = 0; x < width; ++x, src += srcBytes, dst += 4) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                dst[3] = 255;
            }
            src = scratch;
        }
        png_write_row(wr.png, const_cast<png_bytep>(src));
    }
    png_write_end(wr.png, nullptr);
    return true;
}

} // namespace

QImage decode_png(const uchar *data, qsizetype size, const QString &fileName, const Reduction *reduction)
{
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        throw FileError(fileName, not_a_picture("PNG", data, size));
    PngReader r(data, size);
    if (!r.info)
        throw std::bad_alloc();
    png_uint_32 width = 0, height = 0;
    bool alpha = false;
    int passes = 1;
    if (!read_png_info(r, &width, &height))
        throw_png_read_error(r, fileName);
    // Deflate gives at most about 1032 bytes for one: the rows (each with its filter byte)
    // cannot be longer than the file's bytes make at that rate.
    const qint64 bitsPerPixel = qint64(png_get_channels(r.png, r.info)) * png_get_bit_depth(r.png, r.info);
    const qint64 leastRowData = qint64(height) * (1 + (qint64(width) * bitsPerPixel + 7) / 8);
    const bool withAlpha = (png_get_color_type(r.png, r.info) & PNG_COLOR_MASK_ALPHA)
                           || png_get_valid(r.png, r.info, PNG_INFO_tRNS);
    check_decoded_size(width, height, withAlpha ? 4 : 3, leastRowData / 1032 > size, fileName);
    if (!set_png_transforms(r, &alpha, &passes))
        throw_png_read_error(r, fileName);
    DecodedRows image(reduction, width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888, fileName);
    // A single pass may stop at the last row needed; interlaced passes go through them all.
    const int rows = passes == 1 ? std::min(int(height), image.rowsNeeded()) : int(height);
    if (reduction && reduction->keep != Reduction::Keep::Whole)
        check_work(png_work(width, rows, alpha ? 4 : 3, passes), kBoxWorkSamples, width, height, fileName);
    if (!read_png_rows(r, image, rows, passes))
        throw_png_read_error(r, fileName);
    return image.take();
}

void encode_png(const QImage &image, bool alpha, QIODevice &out, const QString &fileName, int level)
{
    PngWriter wr(out);
    if (!wr.info)
        throw std::bad_alloc();
    const QImage::Format layout = row_layout(image);
    RowSource rows(image, layout);
    // An image without alpha (RGB32 among them, whatever its fourth bytes hold) is opaque.
    const bool opaque = alpha && !image.hasAlphaChannel();
    std::vector<uchar> scratch(opaque ? size_t(image.width()) * 4 : 0);
    if (!write_png_rows(wr, rows, image.width(), image.height(), layout, alpha, level, opaque, scratch.data())) {
        if (wr.output.failed)
            throw FileError(fileName, reasonText(Reason::FileCannotBeWritten).arg(systemReason(out.errorString())));
        throw FileError(fileName, reasonText(Reason::PngCannotBeMade).arg(QString::fromLatin1(wr.message.text)));
    }
}

} // namespace picture_io
