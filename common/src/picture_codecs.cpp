#include "picture_codecs.h"

#include "memory_budget.h"
#include "ordinary_file.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it and nothing is prefaulted
#endif

namespace picture_io {

namespace {
std::atomic<qint64> g_pixelLimit{qint64(1) << 31};
}

qint64 pixel_limit()
{
    return g_pixelLimit.load(std::memory_order_relaxed);
}

void set_pixel_limit(qint64 pixels)
{
    g_pixelLimit.store(pixels, std::memory_order_relaxed);
}

void check_picture_size(qint64 width, qint64 height, const QString &fileName)
{
    if (width < 1 || height < 1)
        throw FileError(fileName, reasonText(Reason::InvalidPictureSize).arg(width).arg(height));
    if (width > kMaxSide || height > kMaxSide || width * height > pixel_limit())
        throw FileError(fileName, reasonText(Reason::PictureTooLarge).arg(width).arg(height));
}

void check_data_claim(qint64 width, qint64 height, int bytesPerPixel, bool beyondData, const QString &fileName)
{
    // Compared by division: the sides are not checked yet and their product may overflow.
    if (beyondData && width > 0 && height > 0
        && width > kUncheckedPictureBytes / bytesPerPixel / height)
        throw FileError(fileName, reasonText(Reason::PictureBeyondData).arg(width).arg(height));
}

void check_decoded_size(qint64 width, qint64 height, int bytesPerPixel, bool beyondData, const QString &fileName,
                        qint64 workBytes)
{
    check_picture_size(width, height, fileName);
    check_data_claim(width, height, bytesPerPixel, beyondData, fileName);
    check_memory_budget(width, height, bytesPerPixel, fileName, workBytes);
}

void check_memory_budget(qint64 width, qint64 height, int bytesPerPixel, const QString &fileName, qint64 workBytes)
{
    if (!fitsMemoryBudget(width, height, bytesPerPixel, workBytes))
        throw FileError(fileName, reasonText(Reason::PictureOverBudget).arg(width).arg(height).arg(memoryBudget() >> 20));
}

void check_work(qint64 work, qint64 limit, qint64 width, qint64 height, const QString &fileName)
{
    if (work > limit)
        throw FileError(fileName, reasonText(Reason::PictureTooMuchWork).arg(width).arg(height));
}

void check_box_memory(qint64 width, qint64 height, qint64 workBytes, const QString &fileName)
{
    const qint64 room = std::min(kBoxWorkBytes, memoryBudget());
    if (workBytes > room)
        throw FileError(fileName, reasonText(Reason::PictureOverBudget).arg(width).arg(height).arg(room >> 20));
}

qsizetype png_end(const uchar *data, qsizetype size)
{
    auto be32 = [](const uchar *p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; };
    qsizetype at = 8;
    while (at + 8 <= size) {
        const quint32 length = be32(data + at);
        if (length > 0x7fffffffu)
            return -2;
        const qsizetype next = at + 12 + qsizetype(length);
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            return next;
        at = next;
    }
    return -1;
}

void read_growing(QFile &file, QByteArray &data, qint64 first, const QString &fileName,
                  const std::function<qint64(const QByteArray &data, bool ended)> &next)
{
    for (qint64 want = first;;) {
        // Read whole rather than mapped: a file cut short by someone else while mapped would
        // end the process instead of raising an error.
        const qint64 have = data.size();
        data.resize(std::max(want, have));
        const qint64 n = file.read(data.data() + have, data.size() - have);
        const bool ended = n < data.size() - have;
        if (n < 0 || (ended && file.error() != QFileDevice::NoError))
            throw FileError(fileName, reasonText(Reason::FileCannotBeRead).arg(systemReason(file.errorString())));
        data.resize(have + n);
        want = next(data, ended);
        if (ended || want <= data.size())
            return;
    }
}

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

void free_picture_memory(void *memory)
{
    std::free(memory);
}

// The image over memory of its own, its rows laid out as QImage lays them out itself; a null
// image when the memory cannot be had or Qt refuses the size.
QImage image_on_huge_pages(int width, int height, QImage::Format format)
{
    const qsizetype bytesPerLine = ((qsizetype(width) * QImage::toPixelFormat(format).bitsPerPixel() + 31) >> 5) << 2;
    const size_t length = (size_t(bytesPerLine) * size_t(height) + kHugePage - 1) / kHugePage * kHugePage;
    void *memory = std::aligned_alloc(kHugePage, length);
    if (!memory)
        return QImage();
    // Only advice: where huge pages are off or not compiled in, ordinary pages serve.
    madvise(memory, length, MADV_HUGEPAGE);
    try {
        QImage image(static_cast<uchar *>(memory), width, height, bytesPerLine, format, free_picture_memory, memory);
        if (image.isNull()) // Qt calls no cleanup for an image it refuses
            std::free(memory);
        return image;
    } catch (...) {
        std::free(memory);
        throw;
    }
}

} // namespace

QImage new_image(qint64 width, qint64 height, QImage::Format format, const QString &fileName)
{
    check_picture_size(width, height, fileName);
    QImage image;
    if (width * height * (QImage::toPixelFormat(format).bitsPerPixel() / 8) >= kLargePictureBytes)
        image = image_on_huge_pages(int(width), int(height), format);
    if (image.isNull())
        image = QImage(int(width), int(height), format);
    if (image.isNull())
        throw FileError(fileName, reasonText(Reason::NoMemoryForPicture).arg(width).arg(height));
    return image;
}

PrefaultPages::PrefaultPages(QImage &image)
{
    if (image.sizeInBytes() < kLargePictureBytes)
        return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(image.bits()) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(image.bits()) + uintptr_t(image.sizeInBytes())) & ~(page - 1);
    try {
        m_thread = std::thread([this, first, end] {
            // A few megabytes a step, so that a decoder that fails early is not kept waiting.
            constexpr uintptr_t kStep = uintptr_t(4) << 20;
            for (uintptr_t p = first; p < end && !m_stop.load(std::memory_order_relaxed); p += kStep)
                if (madvise(reinterpret_cast<void *>(p), std::min(kStep, end - p), MADV_POPULATE_WRITE) != 0)
                    break;
        });
    } catch (const std::system_error &) {
        // No thread to spare: the decoder faults the pages in itself.
    }
}

PrefaultPages::~PrefaultPages()
{
    m_stop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
}

const char *format_of_signature(const uchar *d, qsizetype size)
{
    if (size >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0)
        return "PNG";
    // libjpeg needs only the start marker: what follows it up to the next marker is skipped.
    if (size >= 2 && d[0] == 0xFF && d[1] == 0xD8)
        return "JPEG";
    if (size >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
        return "GIF";
    if (size >= 2 && d[0] == 'B' && d[1] == 'M')
        return "BMP";
    return nullptr;
}

QString not_a_picture(const char *expected, const uchar *data, qsizetype size)
{
    const char *actual = format_of_signature(data, size);
    if (actual && std::strcmp(actual, expected) != 0)
        return reasonText(Reason::HoldsOtherFormat).arg(QLatin1String(actual), QLatin1String(expected));
    return reasonText(Reason::NotPictureOfFormat).arg(QLatin1String(expected));
}

QString truncated_reason()
{
    return reasonText(Reason::PictureCutShort);
}

QImage::Format row_layout(const QImage &image)
{
    return image.hasAlphaChannel() || image.format() == QImage::Format_RGB32 ? QImage::Format_ARGB32
                                                                             : QImage::Format_BGR888;
}

RowSource::RowSource(const QImage &image, QImage::Format layout)
    : m_image(image), m_layout(layout),
      m_direct(image.format() == layout
               || (layout == QImage::Format_ARGB32 && image.format() == QImage::Format_RGB32))
{
}

const uchar *RowSource::row(int y)
{
    if (m_direct)
        return m_image.constScanLine(y);
    if (m_band.isNull() || y < m_bandTop || y >= m_bandTop + m_band.height()) {
        // About 4 MB a band.
        const qint64 rowBytes = qint64(m_image.width()) * 4;
        const int rows = int(std::clamp<qint64>((qint64(4) << 20) / rowBytes, 1, m_image.height()));
        // Going up, the band ends at y; going down (or jumping), it starts there.
        const bool upward = !m_band.isNull() && y == m_bandTop - 1;
        m_bandTop = upward ? std::max(0, y - rows + 1) : y;
        const int n = std::min(rows, m_image.height() - m_bandTop);
        // The band's rows converted straight from the picture's memory, without a copy first.
        QImage rowsOfBand(m_image.constScanLine(m_bandTop), m_image.width(), n, m_image.bytesPerLine(),
                          m_image.format());
        if (m_image.colorCount() > 0)
            rowsOfBand.setColorTable(m_image.colorTable());
        m_band = rowsOfBand.convertToFormat(m_layout);
        if (m_band.isNull())
            throw std::bad_alloc();
    }
    return m_band.constScanLine(y - m_bandTop);
}

void write_all(QIODevice &out, const void *data, qint64 size, const QString &fileName)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const qint64 n = out.write(p, size);
        if (n <= 0)
            throw FileError(fileName, reasonText(Reason::FileCannotBeWritten).arg(systemReason(out.errorString())));
        p += n;
        size -= n;
    }
}

} // namespace picture_io
