#include "picture_files.h"

#include "gif_writer.h"
#include "ordinary_file.h"
#include "paths.h"
#include "picture_codecs.h"
#include "picture_size.h"
#include "reduced_decoding.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <new>

using namespace picture_io;

namespace {

enum class PictureFormat { None, Png, Jpeg, Gif, Bmp };

PictureFormat format_of(const QString &fileName)
{
    const QString ext = get_extension(fileName).toLower();
    if (ext == QLatin1String(".png"))
        return PictureFormat::Png;
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return PictureFormat::Jpeg;
    if (ext == QLatin1String(".gif"))
        return PictureFormat::Gif;
    if (ext == QLatin1String(".bmp"))
        return PictureFormat::Bmp;
    return PictureFormat::None;
}

// A reduction applies to PNG, GIF and BMP pictures.
QImage decode(PictureFormat format, const uchar *data, qsizetype size, const QString &fileName,
              const Reduction *reduction = nullptr)
{
    switch (format) {
    case PictureFormat::Png:
        return decode_png(data, size, fileName, reduction);
    case PictureFormat::Jpeg:
        return decode_jpeg(data, size, fileName);
    case PictureFormat::Gif:
        return decode_gif(data, size, fileName, reduction);
    case PictureFormat::Bmp:
        return decode_bmp(data, size, fileName, reduction);
    case PictureFormat::None:
        break;
    }
    return QImage();
}

// The colour the GIF takes as transparent: that of the lower-left pixel, read the way the
// writer reads the rows (premultiplied colours undone).
QRgb lower_left_colour(const QImage &image)
{
    return image.copy(0, image.height() - 1, 1, 1).convertToFormat(row_layout(image)).pixel(0, 0);
}

const char *format_name(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Png:
        return "PNG";
    case PictureFormat::Jpeg:
        return "JPEG";
    case PictureFormat::Gif:
        return "GIF";
    case PictureFormat::Bmp:
        return "BMP";
    case PictureFormat::None:
        break;
    }
    return "";
}

// The header of the open file first: a file that is not a picture of the format, or whose
// header names a picture over the limits or the memory budget, is refused before the rest of
// it is read. decode gives the reason for a file that does not start as the format does.
template <typename Decode>
void check_header_first(QFile &file, PictureFormat format, const QString &fileName, Decode decode)
{
    uchar head[16];
    const qint64 n = std::max<qint64>(file.peek(reinterpret_cast<char *>(head), sizeof head), 0);
    const char *found = format_of_signature(head, qsizetype(n));
    if (!found || std::strcmp(found, format_name(format)) != 0) {
        decode(head, qsizetype(n)); // raises the decoder's reason
        return; // a start the decoder still takes: left to it
    }
    static const char *const extensions[] = {"", ".png", ".jpg", ".gif", ".bmp"};
    QSize declared;
    read_picture_size_as(declared, file, fileName, QLatin1String(extensions[int(format)]));
    if (!file.seek(0))
        throw FileError(fileName, reasonText(Reason::FileCannotBeRead).arg(systemReason(file.errorString())));
    if (declared.isEmpty())
        return; // a GIF whose frames give its size: the decoder checks them
    check_picture_size(declared.width(), declared.height(), fileName);
    check_memory_budget(declared.width(), declared.height(), 3, fileName);
}

// The bytes of the picture at the start of the open file: read in growing parts until the
// picture's own end is walked (a JPEG's end marker, a PNG's IEND chunk, a GIF's first frame, the
// rows a BMP's header gives), so that whatever a file holds after its picture is never read; the
// whole file when no end is found. A JPEG scan whose data runs on without a marker ends no later
// than the most a scan of the picture can code.
QByteArray read_picture_bytes(QFile &file, PictureFormat format, const QString &fileName)
{
    const qint64 size = file.size();
    JpegMarkers markers;
    // The picture's length where the bytes so far tell it, else -1 with most set to as far as
    // the picture may reach.
    auto end_of = [&](const QByteArray &data, qint64 &most) -> qint64 {
        const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
        switch (format) {
        case PictureFormat::Jpeg: {
            if (markers.walk(bytes, data.size()) == JpegMarkers::State::Ended)
                return markers.end();
            const qint64 limit = markers.scanLimit();
            if (limit >= 0 && limit <= data.size())
                return limit;
            if (limit >= 0)
                most = std::min(size, limit);
            return -1;
        }
        case PictureFormat::Png: {
            const qsizetype end = png_end(bytes, data.size());
            return end == -2 ? size : end;
        }
        case PictureFormat::Gif:
            return gif_end(bytes, data.size());
        case PictureFormat::Bmp:
            return bmp_end(bytes, data.size());
        case PictureFormat::None:
            break;
        }
        return size;
    };
    QByteArray data;
    qint64 end = -1;
    read_growing(file, data, std::min<qint64>(size, qint64(4) << 20), fileName, [&](const QByteArray &got, bool) {
        qint64 most = size;
        end = end_of(got, most);
        if (end >= 0 && end <= got.size())
            return qint64(0); // the picture's end is read
        // On to the end when known, else twice as far, no further than the picture may reach.
        return std::min(most, end >= 0 ? end : std::max<qint64>(got.size() * 2, got.size() + (qint64(4) << 20)));
    });
    // Where the file ends before the picture does, the decoder tells what is missing.
    if (end >= 0 && end <= data.size())
        data.truncate(end);
    return data;
}

// Reads the picture's bytes, its header checked first, and hands them to decode, which returns
// the picture.
template <typename Decode>
QImage read_whole(const QString &fileName, PictureFormat format, Decode decode)
{
    QFile file;
    openOrdinaryFile(file, fileName);
    if (file.size() == 0)
        throw FileError(fileName, reasonText(Reason::FileEmpty));
    try {
        check_header_first(file, format, fileName, decode);
        const QByteArray data = read_picture_bytes(file, format, fileName);
        return decode(reinterpret_cast<const uchar *>(data.constData()), qsizetype(data.size()));
    } catch (const std::bad_alloc &) {
        throw FileError(fileName, reasonText(Reason::NoMemoryToLoad));
    }
}

void read_as(PictureFormat format, QImage &bmp, const QString &fileName)
{
    bmp = read_whole(fileName, format,
                     [&](const uchar *data, qsizetype size) { return decode(format, data, size, fileName); });
}

void save_as(PictureFormat format, const QImage &bmp, const QString &fileName, bool alpha, int jpegQuality,
             int pngLevel = -1)
{
    if (bmp.isNull())
        throw FileError(fileName, reasonText(Reason::NoPictureToSave));
    const int w = bmp.width(), h = bmp.height();
    if (format == PictureFormat::Jpeg && (w > kJpegMaxSide || h > kJpegMaxSide))
        throw FileError(fileName, reasonText(Reason::JpegSideTooLong).arg(kJpegMaxSide));
    checkSaveTarget(fileName);
    try {
        if (format == PictureFormat::Gif) {
            GifWriter gif;
            gif.open(fileName, w, h, -1);
            gif.addFrame(bmp, 0, lower_left_colour(bmp));
            gif.close();
            return;
        }
        FileReplacement file(fileName);
        switch (format) {
        case PictureFormat::Png:
            encode_png(bmp, alpha, file.device(), fileName, pngLevel);
            break;
        case PictureFormat::Jpeg:
            encode_jpeg(bmp, jpegQuality, file.device(), fileName);
            break;
        case PictureFormat::Bmp:
            encode_bmp(bmp, file.device(), fileName);
            break;
        case PictureFormat::Gif:
        case PictureFormat::None:
            break;
        }
        file.commit();
    } catch (const std::bad_alloc &) {
        throw FileError(fileName, reasonText(Reason::NoMemoryToSave));
    }
}

} // namespace

bool read_bitmap(QImage &bmp, const QString &fileName)
{
    const PictureFormat format = format_of(fileName);
    if (format == PictureFormat::None)
        return false;
    read_as(format, bmp, fileName);
    return true;
}

bool read_bitmap_for_box(QImage &bmp, const QString &fileName, int boxWidth, int boxHeight, QSize &fullSize)
{
    const PictureFormat format = format_of(fileName);
    if (format == PictureFormat::None)
        return false;
    QSize full;
    bmp = read_whole(fileName, format, [&](const uchar *data, qsizetype size) {
        if (format == PictureFormat::Jpeg)
            return decode_jpeg(data, size, fileName, boxWidth, boxHeight, &full);
        const Reduction fit = Reduction::fitInBox(boxWidth, boxHeight, &full);
        return decode(format, data, size, fileName, &fit);
    });
    fullSize = full;
    return true;
}

bool save_bitmap(const QImage &bmp, const QString &fileName, bool alpha, int jpegQuality, int pngLevel)
{
    const PictureFormat format = format_of(fileName);
    if (format == PictureFormat::None)
        return false;
    save_as(format, bmp, fileName, alpha, jpegQuality, pngLevel);
    return true;
}

void read_jpeg_file(QImage &bmp, const QString &fileName)
{
    read_as(PictureFormat::Jpeg, bmp, fileName);
}

void save_jpeg_file(const QImage &bmp, const QString &fileName, int jpegQuality)
{
    save_as(PictureFormat::Jpeg, bmp, fileName, false, jpegQuality);
}
