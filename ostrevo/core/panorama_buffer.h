#pragma once
// A growing 24-bit panorama: the strips lie left to right in rows of a buffer wider than the
// panorama, whose spare columns double when they run out, so that appending a strip costs the
// strip, not a copy of the panorama.

#include <QImage>
#include <QtGlobal>

#include <memory>

namespace ostrevo {

class PanoramaBuffer
{
public:
    int width() const { return m_width; }
    int height() const { return m_height; }
    int capacity() const { return m_capacity; }
    qsizetype stride() const { return qsizetype(m_capacity) * 3; }
    uchar *row(int y) { return m_bits.get() + y * stride(); }
    const uchar *row(int y) const { return m_bits.get() + y * stride(); }

    // Empties the panorama: 0 columns of the given height, the buffer freed.
    void reset(int height);
    // Makes room for width columns: the spare columns double, or grow exactly to width when
    // doubling would not fit in memory. False, changing nothing, when even that cannot be had.
    bool reserve(int width);
    // The columns that remain keep their pixels; new columns are black. False, changing
    // nothing, when the memory cannot be had.
    bool resize(int width);
    // Copies count columns of src from column srcLeft, all its rows, to column x; whatever falls
    // outside either picture is skipped.
    void paste(const QImage &src, int srcLeft, int count, int x);

    // The first width columns (at most the panorama's) as a read-only picture on the buffer,
    // without a copy: valid until the panorama next changes.
    QImage view(int width) const;
    QImage view() const { return view(m_width); }

private:
    std::unique_ptr<uchar[]> m_bits;
    int m_width = 0, m_height = 0, m_capacity = 0;
};

// Copies count columns of src from column srcLeft, all its rows, to column x of a picture of
// dstWidth x dstHeight pixels at dst (rows stride bytes apart), skipping what falls outside
// either picture. The rows written are those of the columns x .. x+count-1 only.
void pasteColumns(uchar *dst, qsizetype stride, int dstWidth, int dstHeight, const QImage &src, int srcLeft,
                  int count, int x);

} // namespace ostrevo
