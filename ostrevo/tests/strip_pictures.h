#pragma once
// Small pictures for the strip tests: every pixel names its own column and row, so a test
// reads back where each pixel of a result came from.

#include <QImage>

#include <vector>

namespace strip_pictures {

// Pixel (x, y) holds blue = x, green = y, red = 200.
inline QImage labelled(int w, int h)
{
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = uchar(x);
            p[1] = uchar(y);
            p[2] = 200;
        }
    }
    return img;
}

// The source column of every column of a labelled picture, read along row 0.
inline std::vector<int> columnsOf(const QImage &img)
{
    std::vector<int> cols;
    for (int x = 0; x < img.width(); ++x)
        cols.push_back(img.constScanLine(0)[x * 3]);
    return cols;
}

// The source row of every row, read down column 0.
inline std::vector<int> rowsOf(const QImage &img)
{
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y)
        rows.push_back(img.constScanLine(y)[1]);
    return rows;
}

inline bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 3; ++x)
            if (a.constScanLine(y)[x] != b.constScanLine(y)[x])
                return false;
    return true;
}

inline const uchar *pixel(const QImage &img, int x, int y) { return img.constScanLine(y) + x * 3; }

} // namespace strip_pictures
