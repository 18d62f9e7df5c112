// libFuzzer target for one picture reader, chosen at compile time: -DREADER=decode_png
// (or decode_jpeg, decode_gif, decode_bmp). A reader may refuse any input with FileError;
// anything else (a crash, a sanitizer report, a leak, a hang) is a fault.

#include "picture_codecs.h"

#include <cstddef>
#include <cstdint>

#ifndef READER
#error "define READER as one of the picture_io::decode_* functions"
#endif

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Keeps every accepted picture within the fuzzer's memory limit.
    picture_io::set_pixel_limit(qint64(1) << 24);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = QStringLiteral("fuzz");
    // The walks that find where a picture ends in a file go over the same bytes first.
    picture_io::JpegMarkers markers;
    markers.walk(data, qsizetype(size));
    volatile qint64 ends = markers.scanLimit() + picture_io::png_end(data, qsizetype(size))
                           + picture_io::gif_end(data, qsizetype(size)) + picture_io::bmp_end(data, qsizetype(size));
    (void)ends;
    try {
        const QImage image = picture_io::READER(data, qsizetype(size), name);
        // Touch every row so that rows left unwritten show up under the sanitizers.
        unsigned sum = 0;
        for (int y = 0; y < image.height(); ++y)
            sum += image.constScanLine(y)[0] + image.constScanLine(y)[image.bytesPerLine() - 1];
        volatile unsigned sink = sum;
        (void)sink;
    } catch (const FileError &) {
    }
    return 0;
}
