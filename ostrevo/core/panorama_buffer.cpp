/*
 * Keeps a 24-bit panorama whose rows sit capacity * 3 bytes apart, with only the first m_width
 * columns in use. reserve swaps in a larger buffer and copies each row's used bytes into it.
 * resize reserves and then blackens any added columns. paste and pasteColumns copy a strip's
 * columns into the rows, clipped to both pictures. view wraps the buffer in a QImage without
 * copying. Growing frees the old buffer, so row pointers and views taken before a growing reserve
 * must not be used after it.
 */
#include "panorama_buffer.h"

#include "picture24.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace ostrevo {

namespace {

// Room for a few strips before the first doubling.
constexpr int kFirstCapacity = 256;

// Returns null instead of throwing when the size is not positive or too large, or when the nothrow
// new fails. A height of 0 still gets one row: for example, capacity 256 and height 0 give 768
// bytes.
std::unique_ptr<uchar[]> allocate(int capacity, int height)
{
    const qint64 bytes = qint64(capacity) * 3 * std::max(1, height);
    if (capacity <= 0 || bytes <= 0 || quint64(bytes) > std::numeric_limits<size_t>::max() / 2)
        return nullptr;
    return std::unique_ptr<uchar[]>(new (std::nothrow) uchar[size_t(bytes)]);
}

} // namespace

void PanoramaBuffer::reset(int height)
{
    m_bits.reset();
    m_width = 0;
    m_capacity = 0;
    m_height = std::max(0, height);
}

bool PanoramaBuffer::reserve(int width)
{
    if (width <= m_capacity)
        return true;
    // QImage views cap a row at INT_MAX bytes less its padding.
    constexpr int kMostColumns = (std::numeric_limits<int>::max() - 32) / 3;
    if (width > kMostColumns)
        return false;
    // Growth from 0 starts at kFirstCapacity, and later growth doubles, capped at kMostColumns.
    // For example, capacity 300 with a request for 700 doubles to 600, so 700 is taken.
    const int doubled = int(std::min<qint64>(kMostColumns, std::max<qint64>(qint64(m_capacity) * 2, kFirstCapacity)));
    int capacity = std::max(width, doubled);
    std::unique_ptr<uchar[]> bits = allocate(capacity, m_height);
    if (!bits && capacity > width) {
        capacity = width;
        bits = allocate(capacity, m_height);
    }
    if (!bits)
        return false;
    const qsizetype newStride = qsizetype(capacity) * 3;
    // Copying uses row(y) while m_capacity still holds the old value, so the source rows are read
    // at the old stride. m_capacity is updated only after the copy.
    for (int y = 0; y < m_height && m_width > 0; ++y)
        std::memcpy(bits.get() + y * newStride, row(y), size_t(m_width) * 3);
    m_bits = std::move(bits);
    m_capacity = capacity;
    return true;
}

bool PanoramaBuffer::resize(int width)
{
    width = std::max(0, width);
    if (!reserve(width))
        return false;
    // Columns kept beyond m_width after an earlier shrink may still hold old pixels, so every
    // newly exposed column is zeroed.
    if (width > m_width)
        for (int y = 0; y < m_height; ++y)
            std::memset(row(y) + qsizetype(m_width) * 3, 0, size_t(width - m_width) * 3);
    m_width = width;
    return true;
}

void PanoramaBuffer::paste(const QImage &src, int srcLeft, int count, int x)
{
    // pasteColumns clips to m_width, so the caller must resize before pasting past the current
    // width.
    if (m_bits)
        pasteColumns(m_bits.get(), stride(), m_width, m_height, src, srcLeft, count, x);
}

QImage PanoramaBuffer::view(int width) const
{
    width = std::min(width, m_width);
    if (width <= 0 || m_height <= 0 || !m_bits)
        return {};
    // The stride is the full capacity, so the view skips the spare columns at the end of each row.
    return QImage(static_cast<const uchar *>(m_bits.get()), width, m_height, stride(), QImage::Format_BGR888);
}

void pasteColumns(uchar *dst, qsizetype stride, int dstWidth, int dstHeight, const QImage &srcIn, int srcLeft,
                  int count, int x)
{
    const QImage src = picture24(srcIn);
    // Column k of the strip is src column srcLeft + k and dst column x + k.
    const int first = std::max({0, -srcLeft, -x});
    const int end = std::min({count, src.width() - srcLeft, dstWidth - x});
    const int rows = std::min(dstHeight, src.height());
    if (first >= end || rows <= 0)
        return;
    const size_t bytes = size_t(end - first) * 3;
    for (int y = 0; y < rows; ++y)
        std::memcpy(dst + y * stride + qsizetype(x + first) * 3, src.constScanLine(y) + qsizetype(srcLeft + first) * 3,
                    bytes);
}

} // namespace ostrevo
