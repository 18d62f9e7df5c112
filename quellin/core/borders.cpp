/*
 * Loads the decorative borders: each is a picture read through read_bitmap and converted to 24-bit
 * BGR, plus a 1-bit mask parsed from a BMP file by hand. Parsing the header directly means the
 * mask bits are taken as stored, whatever the palette says. Rows are reordered to run top-first,
 * and row padding is dropped.
 */
#include "borders.h"

#include "picture_files.h"
#include "ordinary_file.h"
#include "platform.h"
#include "toolkit_reasons.h"


#include <cstring>

namespace quellin {

namespace {

// BMP header fields are little-endian.
quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint16 le16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

} // namespace

BorderMask readBorderMask(const QString &path)
{
    // Files over 64 MiB are refused before any parsing.
    return decodeBorderMask(readOrdinaryFile(path, 64 * 1024 * 1024, Reason::BorderMaskTooLarge), path);
}

BorderMask decodeBorderMask(const QByteArray &bytes, const QString &path)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    auto bad = [&](const QString &why) { return FileError(path, why); };
    // 26 bytes are the 14-byte file header plus the smallest, 12-byte info header.
    if (size < 26 || p[0] != 'B' || p[1] != 'M')
        throw bad(reasonText(Reason::NotPictureOfFormat).arg(QStringLiteral("BMP")));
    const qint64 offset = le32(p + 10);
    const quint32 header = le32(p + 14);
    qint64 width = 0, height = 0;
    int bits = 0;
    quint32 compression = 0;
    // A 12-byte header holds 16-bit unsigned sizes, so it can only describe bottom-up files.
    // Larger headers need all 40 bytes and give signed 32-bit sizes, with a negative height
    // meaning top-down.
    if (header == 12) {
        width = le16(p + 18);
        height = le16(p + 20);
        bits = le16(p + 24);
    } else if (header >= 40 && size >= 14 + 40) {
        width = qint32(le32(p + 18));
        height = qint32(le32(p + 22));
        bits = le16(p + 28);
        compression = le32(p + 30);
    } else {
        throw bad(reasonText(Reason::BorderMaskHeaderDamaged));
    }
    if (bits != 1 || compression != 0)
        throw bad(reasonText(Reason::BorderMaskNotOneBit));
    const bool topDown = height < 0;
    height = std::abs(height);
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        throw bad(reasonText(Reason::InvalidPictureSize).arg(width).arg(height));
    // File rows are padded to 4 bytes. Width 100 gives a stride of (131 / 32) × 4 = 16 bytes, of
    // which rowBytes copies (107 / 8) = 13.
    const qint64 stride = (width + 31) / 32 * 4;
    if (offset < 14 || offset + stride * height > size)
        throw bad(reasonText(Reason::PictureCutShort));

    BorderMask mask;
    mask.width = int(width);
    mask.height = int(height);
    const int rowBytes = mask.rowBytes();
    mask.bits.resize(qsizetype(rowBytes) * height);
    for (qint64 y = 0; y < height; ++y) {
        // In a bottom-up file, output row 0 comes from the last stored row.
        const qint64 fileRow = topDown ? y : height - 1 - y;
        std::memcpy(mask.bits.data() + y * rowBytes, p + offset + fileRow * stride, rowBytes);
    }
    return mask;
}

QString bordersFolder()
{
    return programFolder() + QStringLiteral("/borders");
}

std::array<Border, kBorderCount> loadBorders(const QString &folder)
{
    std::array<Border, kBorderCount> borders;
    for (int k = 0; k < kBorderCount; ++k) {
        // Border k reads the files numbered k + 1. The first failing file ends the loop with its
        // exception, and no borders are returned.
        const QString base = folder + QLatin1Char('/') + QString::number(k + 1);
        Border &b = borders[k];
        read_bitmap(b.picture, base + QStringLiteral(".jpg"));
        if (b.picture.format() != QImage::Format_BGR888)
            b.picture = b.picture.convertToFormat(QImage::Format_BGR888);
        b.mask = readBorderMask(base + QStringLiteral(".bmp"));
        if (b.picture.size() != QSize(b.mask.width, b.mask.height))
            throw FileError(base + QStringLiteral(".bmp"),
                            reasonText(Reason::BorderMaskSizeDiffers)
                                .arg(b.mask.width).arg(b.mask.height).arg(b.picture.width()).arg(b.picture.height()));
    }
    return borders;
}

} // namespace quellin
