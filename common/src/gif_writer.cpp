/*
 * Holds the GIF writer's state for one file. open() builds a Private with a FileReplacement and a
 * giflib encoder that writes into the replacement's device through write_gif_bytes. Each
 * addFrame() quantises the frame and hands it to writeFrame; the first frame also writes the
 * screen descriptor and the looping extension. close() finishes giflib and then commits the
 * replacement. Any failure resets d, and Private's destructor then discards the replacement, so
 * the target file stays as it was. Calls must go open(), then addFrame() at least once, then
 * close().
 */
#include "gif_writer.h"

#include "colour_quantiser.h"
#include "ordinary_file.h"
#include "picture_codecs.h"


#include <gif_lib.h>

#include <algorithm>
#include <vector>

using picture_io::FrameQuantiser;

struct GifWriter::Private
{
    QString fileName;
    std::unique_ptr<FileReplacement> file;
    GifFileType *gif = nullptr;
    // frames counts only fully written frames; while it is 0, the next frame also writes the
    // screen descriptor.
    int width = 0, height = 0, loopCount = 0, frames = 0;

    ~Private() { discard(); }

    // Runs from the destructor, so every d.reset() in the writer drops the unfinished file. giflib
    // is closed first because closing may still write to the device.
    void discard()
    {
        if (gif)
            EGifCloseFile(gif, nullptr); // whatever it still writes goes to the discarded file
        gif = nullptr;
        if (file)
            file->discard();
    }
};

namespace {

// Returns what the device accepted; fail() treats giflib's write-failure code by reading this
// device's error string.
int write_gif_bytes(GifFileType *gif, const GifByteType *data, int n)
{
    auto *file = static_cast<QIODevice *>(gif->UserData);
    return int(file->write(reinterpret_cast<const char *>(data), n));
}

struct ColorMapDeleter
{
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

} // namespace

GifWriter::GifWriter() = default;

// Builds the name and reason before d.reset(), because the reason reads the device owned by d.
void GifWriter::fail(int code)
{
    const QString name = d->fileName;
    const QString reason = code == E_GIF_ERR_WRITE_FAILED
                               ? reasonText(Reason::FileCannotBeWritten).arg(systemReason(d->file->device().errorString()))
                               : reasonText(Reason::GifCannotBeMade).arg(QString::fromLatin1(GifErrorString(code)));
    d.reset();
    throw FileError(name, reason);
}

// giflib records the cause of a failed call in d->gif->Error.
void GifWriter::check(int result)
{
    if (result == GIF_ERROR)
        fail(d->gif->Error);
}

GifWriter::~GifWriter() = default;

bool GifWriter::isOpen() const
{
    return d != nullptr;
}

int GifWriter::frameCount() const
{
    return d ? d->frames : 0;
}

void GifWriter::open(const QString &fileName, int width, int height, int loopCount)
{
    // Any file left open from an earlier open() is dropped first, even if the new arguments are
    // then refused.
    d.reset();
    if (width < 1 || height < 1 || width > picture_io::kGifMaxSide || height > picture_io::kGifMaxSide)
        throw FileError(fileName, reasonText(Reason::GifSideOutOfRange).arg(width).arg(height).arg(picture_io::kGifMaxSide));
    checkSaveTarget(fileName);
    auto p = std::make_unique<Private>();
    p->fileName = fileName;
    p->width = width;
    p->height = height;
    p->loopCount = loopCount;
    p->file = std::make_unique<FileReplacement>(fileName);
    int error = 0;
    p->gif = EGifOpen(&p->file->device(), write_gif_bytes, &error);
    // d is set before the null check so fail() can name the file and its reset discards the
    // replacement.
    d = std::move(p);
    if (!d->gif)
        fail(error);
    // Marks the file GIF89a, the version that carries graphics control and application extensions.
    EGifSetGifVersion(d->gif, true);
}

void GifWriter::addFrame(const QImage &frame, int delayCs, std::optional<QRgb> transparentColour)
{
    if (!d)
        throw FileError(QString(), reasonText(Reason::GifNotOpen));
    if (frame.width() != d->width || frame.height() != d->height)
        throw FileError(d->fileName, reasonText(Reason::GifFrameSizeDiffers)
                                         .arg(frame.width()).arg(frame.height()).arg(d->width).arg(d->height));
    FrameQuantiser quantiser(frame, transparentColour);
    const std::vector<quint32> &palette = quantiser.palette();
    // The map is the smallest power of two, at least 2, that holds the palette: for 5 colours it
    // is 8, with entries 5 to 7 black.
    int mapSize = 2;
    while (mapSize < int(palette.size()))
        mapSize *= 2;
    std::vector<GifColorType> colours(size_t(mapSize), GifColorType{0, 0, 0});
    // Palette entries hold red in bits 16 to 23, green in bits 8 to 15 and blue in bits 0 to 7.
    for (size_t i = 0; i < palette.size(); ++i)
        colours[i] = GifColorType{GifByteType(palette[i] >> 16), GifByteType(palette[i] >> 8), GifByteType(palette[i])};
    std::unique_ptr<ColorMapObject, ColorMapDeleter> map(GifMakeMapObject(mapSize, colours.data()));
    if (!map)
        throw std::bad_alloc();

    // Once the frame's bytes start going out, a failure leaves the file unusable: drop it, so
    // that a later close() can never commit half a frame over the user's file.
    try {
        writeFrame(quantiser, map.get(), delayCs);
    } catch (...) {
        d.reset();
        throw;
    }
    ++d->frames;
}

void GifWriter::writeFrame(FrameQuantiser &quantiser, ColorMapObject *map, int delayCs)
{
    // The first frame's palette is the global one; later frames carry their own.
    GifFileType *gif = d->gif;
    if (d->frames == 0) {
        // The screen uses colour resolution 8 and background index 0, and this first frame's map
        // becomes the global table.
        check(EGifPutScreenDesc(gif, d->width, d->height, 8, 0, map));
        if (d->loopCount >= 0) {
            // The count goes out as a byte 1 followed by the count in little-endian order: 300
            // gives {1, 0x2C, 0x01}.
            const quint16 loops = quint16(std::min(d->loopCount, 65535));
            const GifByteType count[3] = {1, GifByteType(loops & 0xFF), GifByteType(loops >> 8)};
            check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE));
            check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"));
            check(EGifPutExtensionBlock(gif, 3, count));
            check(EGifPutExtensionTrailer(gif));
        }
    }
    GraphicsControlBlock gcb;
    // Transparent parts must not show the previous frame through.
    gcb.DisposalMode = quantiser.transparentIndex() >= 0 ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = std::clamp(delayCs, 0, 65535);
    gcb.TransparentColor = quantiser.transparentIndex() >= 0 ? quantiser.transparentIndex() : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&gcb, extension);
    check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension));
    // Every frame covers the whole screen from 0,0 without interlacing; the first one uses the
    // global table written above.
    check(EGifPutImageDesc(gif, 0, 0, d->width, d->height, false, d->frames == 0 ? nullptr : map));
    std::vector<GifPixelType> line(size_t(d->width));
    for (int y = 0; y < d->height; ++y) {
        quantiser.mapRow(y, line.data());
        check(EGifPutLine(gif, line.data(), d->width));
    }
}

void GifWriter::close()
{
    if (!d)
        throw FileError(QString(), reasonText(Reason::GifNotOpen));
    // A file without frames is dropped and never committed.
    if (d->frames == 0) {
        const QString name = d->fileName;
        d.reset();
        throw FileError(name, reasonText(Reason::GifNoFrames));
    }
    int error = 0;
    GifFileType *gif = d->gif;
    // gif is cleared before closing, so a failure does not make discard() close it a second time.
    d->gif = nullptr;
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
        fail(error);
    // The replacement is taken out of d, so resetting d cannot discard it before the commit.
    std::unique_ptr<FileReplacement> file = std::move(d->file);
    d.reset();
    file->commit();
}
