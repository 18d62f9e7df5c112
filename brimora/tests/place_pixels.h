#pragma once
// Pictures whose pixels name their own place, so that every pixel of a result tells which
// source pixel it came from.

#include <QImage>

#include <cstring>

namespace brimora::fixture {

// The three bytes of the pixel at (x, y), for x and y below 4096.
inline void placeBytes(int x, int y, uchar *bgr)
{
    bgr[0] = uchar(x & 255);
    bgr[1] = uchar(y & 255);
    bgr[2] = uchar((x >> 8) | ((y >> 8) << 4));
}

// A width x height 24-bit picture whose pixel (x, y) holds placeBytes(x, y).
inline QImage placePicture(int width, int height)
{
    QImage img(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < width; ++x, p += 3)
            placeBytes(x, y, p);
    }
    return img;
}

// True when pixel (x, y) of img holds placeBytes(sx, sy).
inline bool holdsPlace(const QImage &img, int x, int y, int sx, int sy)
{
    uchar want[3];
    placeBytes(sx, sy, want);
    return std::memcmp(img.constScanLine(y) + x * 3, want, 3) == 0;
}

// True when pixel (x, y) of img holds the colour 0x00BBGGRR.
inline bool holdsColour(const QImage &img, int x, int y, quint32 colour)
{
    const uchar *p = img.constScanLine(y) + x * 3;
    return p[0] == uchar(colour >> 16) && p[1] == uchar(colour >> 8) && p[2] == uchar(colour);
}

} // namespace brimora::fixture
