#include "picture_size.h"

#include "ordinary_file.h"
#include "paths.h"
#include "toolkit_reasons.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

quint32 be16(const uchar *p) { return quint32(p[0]) << 8 | p[1]; }
quint32 le16(const uchar *p) { return quint32(p[1]) << 8 | p[0]; }
quint32 be32(const uchar *p) { return be16(p) << 16 | be16(p + 2); }
quint32 le32(const uchar *p) { return le16(p + 2) << 16 | le16(p); }

class Header
{
public:
    Header(QFile &file, const QString &fileName) : m_file(file), m_name(fileName) {}
    // n bytes from offset at into buf; FileError when the file ends before.
    void read(qint64 at, uchar *buf, qint64 n)
    {
        if (!m_file.seek(at) || m_file.read(reinterpret_cast<char *>(buf), n) != n)
            fail(reasonText(Reason::HeaderCutShort));
    }
    [[noreturn]] void fail(const QString &reason) const { throw FileError(m_name, reason); }

private:
    QFile &m_file;
    QString m_name;
};

QSize png_size(Header &h)
{
    uchar b[24];
    h.read(0, b, 24);
    if (std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0)
        h.fail(reasonText(Reason::NotPictureOfFormat).arg(QLatin1String("PNG")));
    return QSize(int(std::min<quint32>(be32(b + 16), INT_MAX)), int(std::min<quint32>(be32(b + 20), INT_MAX)));
}

QSize gif_size(Header &h)
{
    uchar b[10];
    h.read(0, b, 10);
    if (std::memcmp(b, "GIF87a", 6) != 0 && std::memcmp(b, "GIF89a", 6) != 0)
        h.fail(reasonText(Reason::NotPictureOfFormat).arg(QLatin1String("GIF")));
    return QSize(int(le16(b + 6)), int(le16(b + 8)));
}

QSize bmp_size(Header &h)
{
    uchar b[26];
    h.read(0, b, 18);
    if (b[0] != 'B' || b[1] != 'M')
        h.fail(reasonText(Reason::NotPictureOfFormat).arg(QLatin1String("BMP")));
    if (le32(b + 14) == 12) { // the old core header: 16-bit sizes
        h.read(18, b + 18, 4);
        return QSize(int(le16(b + 18)), int(le16(b + 20)));
    }
    h.read(18, b + 18, 8);
    const qint64 w = qint32(le32(b + 18));
    const qint64 height = qint32(le32(b + 22)); // negative: rows from the top
    return QSize(int(std::min<qint64>(w, INT_MAX)), int(std::min<qint64>(height < 0 ? -height : height, INT_MAX)));
}

QSize jpeg_size(Header &h)
{
    uchar b[9];
    h.read(0, b, 2);
    if (b[0] != 0xFF || b[1] != 0xD8)
        h.fail(reasonText(Reason::NotPictureOfFormat).arg(QLatin1String("JPEG")));
    qint64 at = 2;
    for (;;) {
        h.read(at, b, 2);
        if (b[0] != 0xFF)
            h.fail(reasonText(Reason::JpegDamagedHeader));
        const uchar marker = b[1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // markers without a length
        if (marker == 0xD9 || marker == 0xDA)
            h.fail(reasonText(Reason::JpegNoFrameHeader));
        h.read(at, b, 2);
        const quint32 length = be16(b);
        if (length < 2)
            h.fail(reasonText(Reason::JpegDamagedHeader));
        // Start of frame: every SOFn but DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            h.read(at, b, 7);
            return QSize(int(be16(b + 5)), int(be16(b + 3)));
        }
        at += length;
    }
}

using SizeReader = QSize (*)(Header &);

// The header reader for a file name extension (".png" ...), or null.
SizeReader size_reader(const QString &extension)
{
    const QString ext = extension.toLower();
    if (ext == QLatin1String(".png"))
        return png_size;
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return jpeg_size;
    if (ext == QLatin1String(".gif"))
        return gif_size;
    if (ext == QLatin1String(".bmp"))
        return bmp_size;
    return nullptr;
}

} // namespace

bool read_picture_size(QSize &size, const QString &fileName)
{
    const QString ext = get_extension(fileName);
    if (!size_reader(ext))
        return false;
    QFile file;
    openOrdinaryFile(file, fileName);
    QSize found;
    read_picture_size_as(found, file, fileName, ext);
    if (found.width() < 1 || found.height() < 1)
        throw FileError(fileName, reasonText(Reason::HeaderGivesNoSize));
    size = found;
    return true;
}

bool read_picture_size_as(QSize &size, QFile &file, const QString &fileName, const QString &extension)
{
    const SizeReader reader = size_reader(extension);
    if (!reader)
        return false;
    Header header(file, fileName);
    size = reader(header);
    return true;
}
