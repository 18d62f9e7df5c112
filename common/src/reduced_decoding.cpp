/*
 * DecodedRows decides in its constructor whether the picture is kept whole or reduced; when
 * reduced, it precomputes the byte offset of each kept column and how many rows a decoder must
 * reach. row hands the decoder a full-width row: the image's own row when whole, otherwise a
 * scratch row refilled with what was kept of that row. done then gathers the kept pixels back into
 * the output row, and outputRow maps picture rows to output rows for both steps.
 */
#include "reduced_decoding.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace picture_io {

QSize fitted_size(qint64 width, qint64 height, int boxWidth, int boxHeight)
{
    // Clamping to 1 keeps the divisions below from dividing by zero; e.g. 4000 x 3000 into 200 x
    // 200 takes the box's width, giving 200 x 150.
    width = std::max<qint64>(width, 1);
    height = std::max<qint64>(height, 1);
    boxWidth = std::max(boxWidth, 1);
    boxHeight = std::max(boxHeight, 1);
    if (width * boxHeight >= height * boxWidth)
        return QSize(boxWidth, int(std::max<qint64>(1, height * boxWidth / width)));
    return QSize(int(std::max<qint64>(1, width * boxHeight / height)), boxHeight);
}

DecodedRows::DecodedRows(const Reduction *reduction, qint64 width, qint64 height, QImage::Format format,
                         const QString &fileName)
    : m_height(height), m_rowsNeeded(int(std::clamp<qint64>(height, 0, INT_MAX))),
      m_bytes(QImage::toPixelFormat(format).bitsPerPixel() / 8)
{
    check_picture_size(width, height, fileName);
    const Reduction keep = reduction ? *reduction : Reduction();
    if (keep.fullSize)
        *keep.fullSize = QSize(int(width), int(height));
    QSize kept{int(width), int(height)};
    if (keep.keep == Reduction::Keep::FitInBox)
        kept = fitted_size(width, height, keep.width, keep.height).boundedTo(kept);
    else if (keep.keep == Reduction::Keep::TopLeft)
        kept = QSize(std::max(keep.width, 1), std::max(keep.height, 1)).boundedTo(kept);
    m_whole = kept == QSize{int(width), int(height)};
    if (m_whole) {
        m_image = new_image(width, height, format, fileName);
        m_prefault = std::make_unique<PrefaultPages>(m_image);
        return;
    }

    // Only the reduced path checks the budget here, since it allocates a full-width scratch row
    // besides the smaller image.
    check_memory_budget(width, height, m_bytes, fileName);
    m_scaled = keep.keep == Reduction::Keep::FitInBox;
    m_image = new_image(kept.width(), kept.height(), format, fileName);
    try {
        m_scratch.assign(size_t(width) * size_t(m_bytes), 0);
        m_columns.resize(size_t(kept.width()));
    } catch (const std::bad_alloc &) {
        throw FileError(fileName, reasonText(Reason::NoMemoryForPicture).arg(width).arg(height));
    }
    // With width 1000 kept at 100 columns, column k reads picture column 10k; without scaling,
    // kept columns are the first ones.
    for (int k = 0; k < kept.width(); ++k)
        m_columns[size_t(k)] = qsizetype(m_scaled ? width * k / kept.width() : k) * m_bytes;
    // The last kept row is the last one needed.
    const int last = kept.height() - 1;
    // With height 3000 kept at 150 rows, last is 149, 3000 * 149 / 150 = 2980, so 2981 rows are
    // needed.
    m_rowsNeeded = int(m_scaled ? height * last / kept.height() : last) + 1;
}

DecodedRows::~DecodedRows() = default;

int DecodedRows::outputRow(int y) const
{
    const qint64 h = m_image.height();
    if (!m_scaled)
        return y < h ? y : -1;
    // The output row r whose picture row H * r / h is y, if there is one: the first r with
    // H * r / h >= y.
    const qint64 r = (qint64(y) * h + m_height - 1) / m_height;
    return r < h && m_height * r / h == y ? int(r) : -1;
}

uchar *DecodedRows::scratchRow(int y)
{
    const int r = outputRow(y);
    // Reloading kept pixels lets an interlaced pass that writes only some pixels leave the earlier
    // passes' values in place; rows that are not kept get the scratch row as it stands.
    if (r >= 0) {
        const uchar *from = m_image.constScanLine(r);
        uchar *to = m_scratch.data();
        if (!m_scaled) {
            std::memcpy(to, from, size_t(m_image.width()) * size_t(m_bytes));
        } else {
            for (const qsizetype offset : m_columns) {
                std::memcpy(to + offset, from, size_t(m_bytes));
                from += m_bytes;
            }
        }
    }
    return m_scratch.data();
}

void DecodedRows::keepRow(int y)
{
    const int r = outputRow(y);
    if (r < 0)
        return;
    const uchar *from = m_scratch.data();
    uchar *to = m_image.scanLine(r);
    if (!m_scaled) {
        std::memcpy(to, from, size_t(m_image.width()) * size_t(m_bytes));
        return;
    }
    if (m_bytes == 3) {
        for (const qsizetype offset : m_columns) {
            to[0] = from[offset];
            to[1] = from[offset + 1];
            to[2] = from[offset + 2];
            to += 3;
        }
    } else {
        for (const qsizetype offset : m_columns) {
            std::memcpy(to, from + offset, 4);
            to += 4;
        }
    }
}

QImage DecodedRows::take()
{
    // The prefaulting helper is released before the image is handed out.
    m_prefault.reset();
    return std::move(m_image);
}

} // namespace picture_io
