// Writes small picture files of every kind the tests make into <dir>/png, jpg, gif and bmp,
// as the fuzzers' starting corpus.

#include "picture_files.h"
#include "../common/tests/picture_fixtures.h"

#include <QDir>

#include <cstdio>
#include <cstring>

using namespace fixtures;

// The program needs exactly one argument, the corpus folder; any other count prints the usage line
// and exits with 2 before anything is created.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <dir>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // The four subfolders are made before any writer saves into them, since path() only joins
    // names and creates nothing.
    for (const char *sub : {"png", "jpg", "gif", "bmp"})
        root.mkpath(QLatin1String(sub));
    // For example, ("png", "rgb.png") gives <dir>/png/rgb.png; the folder name doubles as the file
    // extension in the loop below.
    auto path = [&](const char *sub, const QString &name) { return root.filePath(QLatin1String(sub) + "/" + name); };

    // Our own writers, with and without alpha.
    const QImage rgb = photo_like(24, 17), argb = photo_like(24, 17, true);
    // Each format gets the same two pictures through save_bitmap, which differ only in the alpha
    // flag, so every folder holds a matching rgb and argb pair.
    for (const char *sub : {"png", "jpg", "gif", "bmp"}) {
        save_bitmap(rgb, path(sub, QStringLiteral("rgb.") + sub), false, 75);
        save_bitmap(argb, path(sub, QStringLiteral("argb.") + sub), true, 75);
    }

    const PngKind pngs[] = {
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},       {"grey16trns", PNG_COLOR_TYPE_GRAY, 16, false, true},
        {"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false}, {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"rgb8trns", PNG_COLOR_TYPE_RGB, 8, false, true},      {"palette4trns", PNG_COLOR_TYPE_PALETTE, 4, false, true},
        {"interlaced-rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
        {"interlaced-palette2", PNG_COLOR_TYPE_PALETTE, 2, true, false},
    };
    for (const PngKind &k : pngs)
        write_png(path("png", QString::fromLatin1(k.name) + ".png"), k, 11, 9);

    std::vector<uchar> grey(16 * 16), cmyk(16 * 16 * 4);
    // Both buffers fill with byte ramps that wrap, e.g. grey[37] = 259 mod 256 = 3, so the pixels
    // vary without any random source.
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uchar(i * 7);
    for (size_t i = 0; i < cmyk.size(); ++i)
        cmyk[i] = uchar(i * 13);
    write_jpeg_raw(path("jpg", "grey.jpg"), grey, 16, 16, JCS_GRAYSCALE, 1, 80);
    write_jpeg_raw(path("jpg", "cmyk.jpg"), cmyk, 16, 16, JCS_CMYK, 4, 80);
    write_jpeg_raw(path("jpg", "progressive.jpg"), grey, 16, 16, JCS_GRAYSCALE, 1, 80, true);
    // A scan for each coefficient, and a byte libjpeg skips before a marker.
    write_jpeg_made(path("jpg", "64-scans.jpg"), 16, 8, {.grey = true, .scans = scan_per_coefficient(1, {63})},
                    [](int y, uchar *row) { std::memset(row, y * 20, 16 * 3); });
    // This depends on grey.jpg already being written above; the copy gets one zero byte inserted
    // at offset 2, after its first two bytes.
    QByteArray stray = load_bytes(path("jpg", "grey.jpg"));
    save_bytes(path("jpg", "stray-byte.jpg"), stray.insert(2, '\0'));

    const GifKind gifs[] = {
        {"interlaced", 12, 9, 0, 0, 12, 9, true, -1},
        {"placed-transparent", 16, 12, 3, 2, 12, 9, false, 4},
    };
    for (const GifKind &k : gifs)
        write_gif(path("gif", QString::fromLatin1(k.name) + ".gif"), k);

    const BmpKind bmps[] = {
        {"bits1", 1, false, 40, false},      {"bits4", 4, true, 40, false}, {"bits8-core", 8, false, 12, false},
        {"bits16-565", 16, false, 40, true}, {"bits32-alpha", 32, true, 108, true},
    };
    for (const BmpKind &k : bmps)
        write_bmp(path("bmp", QString::fromLatin1(k.name) + ".bmp"), k, 7, 5);
    // Both byte strings pass an explicit length because they contain zero bytes, which would
    // otherwise end a QByteArray built from a plain C string at the first zero.
    save_bytes(path("bmp", "rle8.bmp"),
               rle_bmp(8, 5, 3, QByteArray("\x02\x01\x00\x03\x02\x03\x01\x00\x00\x00\x00\x02\x02\x01\x03\x04\x00\x01", 18)));
    save_bytes(path("bmp", "rle4.bmp"),
               rle_bmp(4, 5, 3, QByteArray("\x05\x12\x00\x00\x00\x03\x34\x50\x04\x66\x00\x01", 12)));
    return 0;
}
