#pragma once
// Pictures and files shared by Quellin's core tests.

#include <QCoreApplication>
#include <QImage>

#include <cstdlib>

namespace quellin_test {

// An event loop for the tests that wait for the worker's queued results.
inline QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "quellin_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *instance = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return instance ? *instance : *QCoreApplication::instance();
}

// A w x h picture whose every pixel names its place: blue = x mod 256, green = y mod 256,
// red = (x / 256) + 16 * (y / 256).
inline QImage namedPixels(int w, int h)
{
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y) {
        uchar *row = img.scanLine(y);
        for (int x = 0; x < w; ++x, row += 3) {
            row[0] = uchar(x & 255);
            row[1] = uchar(y & 255);
            row[2] = uchar((x >> 8) + 16 * (y >> 8));
        }
    }
    return img;
}

// The pixel (x, y) of a 24-bit picture as 0xRRGGBB.
inline quint32 px(const QImage &img, int x, int y)
{
    const uchar *p = img.constScanLine(y) + 3 * x;
    return quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
}

// What namedPixels holds at (x, y), as px gives it.
inline quint32 named(int x, int y)
{
    return quint32((x >> 8) + 16 * (y >> 8)) << 16 | quint32(y & 255) << 8 | quint32(x & 255);
}

// The folder the programs and their borders are built into.
inline QString binFolder()
{
    return QString::fromLocal8Bit(std::getenv("ZIRN_BIN_DIR"));
}

} // namespace quellin_test
