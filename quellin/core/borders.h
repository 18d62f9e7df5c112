#pragma once
// The ten decorative borders laid over the cells in the preview and the export: portrait
// pictures beside the program (borders/1.jpg .. 10.jpg) with their 1-bit masks
// (borders/1.bmp .. 10.bmp). Border number k uses the files numbered k + 1.

#include "file_error.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>

namespace quellin {

// A border's mask: 1 bit a pixel, rows from the top, the most significant bit the leftmost
// pixel, each row (width + 7) / 8 bytes. A clear bit marks where the border is drawn, a set
// bit where the cell picture shows.
struct BorderMask {
    int width = 0, height = 0;
    QByteArray bits;

    int rowBytes() const { return (width + 7) / 8; }
    const uchar *row(int y) const { return reinterpret_cast<const uchar *>(bits.constData()) + qsizetype(y) * rowBytes(); }
    bool isNull() const { return width <= 0 || height <= 0; }
};

// Reads a 1-bit Windows bitmap as a mask, its bits as stored whatever its palette says.
// FileError when the file cannot be read or is no uncompressed 1-bit bitmap.
BorderMask readBorderMask(const QString &path);
// The same for a file's bytes held in memory; path names it in the errors.
BorderMask decodeBorderMask(const QByteArray &bytes, const QString &path);

struct Border {
    QImage picture; // 24 bits
    BorderMask mask; // of the picture's size
};

constexpr int kBorderCount = 10;

// The folder of the border files beside the program.
QString bordersFolder();

// Loads the ten borders from folder. FileError naming the first file that is missing or
// unreadable, or a mask whose size differs from its picture's.
std::array<Border, kBorderCount> loadBorders(const QString &folder);

} // namespace quellin
