#include "picture_size.h"

#include "ordinary_file.h"
#include "paths.h"
#include "picture_codecs.h"
#include "toolkit_reasons.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <unistd.h>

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
    // Up to n bytes from offset at appended to into; how many there were (fewer where the file
    // ends). Read as asked, past the file's buffer: a walk that skips most of a file reads only
    // what it looks at. FileError when the read fails.
    qint64 append(qint64 at, QByteArray &into, qint64 n)
    {
        const qsizetype have = into.size();
        into.resize(have + n);
        qint64 got = 0;
        while (got < n) {
            const ssize_t r = ::pread(m_file.handle(), into.data() + have + got, size_t(n - got), off_t(at + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                fail(reasonText(Reason::FileCannotBeRead).arg(errnoReason(errno)));
            if (r == 0)
                break;
            got += r;
        }
        into.resize(have + got);
        return got;
    }
    qint64 size() const { return m_file.size(); }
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
    uchar b[2];
    h.read(0, b, 2);
    if (b[0] != 0xFF || b[1] != 0xD8)
        h.fail(reasonText(Reason::NotPictureOfFormat).arg(QLatin1String("JPEG")));
    // The markers walked as libjpeg walks them up to the frame header, whatever comes before it
    // (metadata may take tens of megabytes). Only the part of the file being walked is held: a
    // segment that reaches past it is skipped by its length and the walk goes on from its end
    // with a small part, which grows while the walk goes through its bytes one by one.
    constexpr qint64 kFirstPart = qint64(4) << 10, kLargestPart = qint64(1) << 20;
    const qint64 fileSize = h.size();
    picture_io::JpegMarkers markers;
    QByteArray part; // the file's bytes from base on
    qint64 base = 0, want = kFirstPart;
    for (;;) {
        const qsizetype at = markers.position();
        const bool skipped = at > part.size();
        // What is walked is dropped; the unwalked rest (a marker or a segment in part) stays.
        part.remove(0, std::min<qsizetype>(at, part.size()));
        base += at;
        markers.drop(at);
        if (base > fileSize)
            h.fail(reasonText(Reason::HeaderCutShort)); // a segment runs past the file's end
        want = skipped ? kFirstPart : std::min(want * 2, kLargestPart);
        const bool ended = h.append(base + part.size(), part, want) < want;
        const auto state = markers.walk(reinterpret_cast<const uchar *>(part.constData()), part.size());
        if (markers.sawFrame())
            break;
        if (state == picture_io::JpegMarkers::State::Damaged)
            h.fail(reasonText(Reason::JpegDamagedHeader));
        if (state == picture_io::JpegMarkers::State::Ended || markers.scanBeforeFrame())
            h.fail(reasonText(Reason::JpegNoFrameHeader));
        // At the file's end: inside a marker or a segment it is cut short; between them it
        // holds no frame header.
        if (ended)
            h.fail(reasonText(markers.position() == part.size() ? Reason::JpegNoFrameHeader : Reason::HeaderCutShort));
    }
    return markers.frame();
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
