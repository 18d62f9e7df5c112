#pragma once
// Colour reduction for GIF frames: a palette of at most 256 entries and the palette index
// of every pixel. A frame of 256 colours or fewer keeps its colours exactly; a richer one
// gets a median-cut palette over its full 8-bit values, refined by a few rounds of moving
// each entry to the mean of the colours nearest to it, and every pixel takes its nearest
// entry. Transparent pixels (alpha below 128, or the key colour) share one entry of their
// own. Works by rows, without a copy of the picture.

#include "picture_codecs.h"

#include <QImage>

#include <optional>
#include <vector>

namespace picture_io {

class FrameQuantiser
{
public:
    // key: pixels of this colour (alpha ignored) are transparent.
    FrameQuantiser(const QImage &frame, std::optional<QRgb> key);

    // Colours as 0xRRGGBB; at most 256.
    const std::vector<quint32> &palette() const { return m_palette; }
    // The transparent entry, or -1 when the frame has no transparent pixel.
    int transparentIndex() const { return m_transparent; }
    // Palette indices of row y, width() bytes. Rows in order are the fastest.
    void mapRow(int y, uchar *indices);

private:
    const QImage &m_frame;
    RowSource m_rows;
    int m_bytes;
    bool m_alpha;
    std::optional<quint32> m_key;
    bool m_exact = false;
    bool m_sawTransparent = false;
    int m_transparent = -1;
    int m_opaqueCount = 0; // entries before the transparent one
    std::vector<quint32> m_palette;
    // Exact frames: colour -> index, open addressing (key 0 marks a free slot).
    std::vector<quint32> m_tableKeys;
    std::vector<uchar> m_tableValues;
    // Other frames: for each cell of 8 x 8 x 8 values, the entries that can be nearest.
    std::vector<int> m_cellStart;
    std::vector<quint16> m_cellCount;
    std::vector<uchar> m_candidates;
    std::vector<int> m_minDist;

    bool scanExact();
    void medianCut();
    int nearest(quint32 rgb);
    void buildCell(int cell);
    void resetCells();
    int tableFind(quint32 rgb) const;
};

} // namespace picture_io
