#pragma once
// Decoding a part of a picture: the readers hand every row they decode to DecodedRows, which
// keeps the whole picture, or only the rows and columns a smaller copy needs, so that a reader
// asked for a thumbnail or for the corner a window shows never holds the whole picture. The
// decoder writes each row at the picture's full width into a row that DecodedRows gives it;
// in a reduced picture that row is a scratch row whose kept pixels are gathered when the
// decoder is done with it.

#include "picture_codecs.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

namespace picture_io {

// What a reader keeps of a picture.
struct Reduction
{
    enum class Keep {
        Whole,    // the whole picture
        FitInBox, // the picture fitted into width x height (proportions kept, never enlarged),
                  // taking the nearest pixel: output row r is picture row H * r / h, output
                  // column k picture column W * k / w, the halves integer divisions
        TopLeft,  // the top-left width x height pixels (fewer when the picture is smaller)
    };
    Keep keep = Keep::Whole;
    int width = 0, height = 0;
    // Receives the size the file declares, when given.
    QSize *fullSize = nullptr;

    static Reduction fitInBox(int width, int height, QSize *fullSize = nullptr)
    {
        return {Keep::FitInBox, width, height, fullSize};
    }
    static Reduction topLeft(int width, int height, QSize *fullSize = nullptr)
    {
        return {Keep::TopLeft, width, height, fullSize};
    }
};

// The size of a picture of width x height fitted into a box of boxWidth x boxHeight with its
// proportions kept, at least 1 x 1: the box's width when the picture is relatively wider, its
// height otherwise (integer arithmetic, truncated).
QSize fitted_size(qint64 width, qint64 height, int boxWidth, int boxHeight);

// The picture a reader fills, row by row, in any order; rows may be given again (interlaced
// passes), each time holding what was kept of them before.
class DecodedRows
{
public:
    // The picture of width x height pixels declared by the file, kept whole when reduction is
    // null; FileError when it cannot be had (its size checked as new_image checks it, and
    // against the memory budget when reduced).
    DecodedRows(const Reduction *reduction, qint64 width, qint64 height, QImage::Format format,
                const QString &fileName);
    ~DecodedRows();
    DecodedRows(const DecodedRows &) = delete;
    DecodedRows &operator=(const DecodedRows &) = delete;

    // Row y (0 .. height - 1) at the picture's full width, for the decoder to write. Its kept
    // pixels hold what row y holds so far. Valid until the next call of row.
    uchar *row(int y) { return m_whole ? m_image.scanLine(y) : scratchRow(y); }
    // Keeps what the decoder wrote into the row last given for y.
    void done(int y)
    {
        if (!m_whole)
            keepRow(y);
    }
    // Whether anything of row y is kept; a decoder free to skip rows skips the others.
    bool kept(int y) const { return m_whole || outputRow(y) >= 0; }
    // How many rows from the top are needed: a decoder going down the rows may stop there.
    int rowsNeeded() const { return m_rowsNeeded; }
    // Every pixel of the picture becomes colour.
    void fill(const QColor &colour) { m_image.fill(colour); }
    // The kept picture.
    QImage take();

private:
    uchar *scratchRow(int y);
    void keepRow(int y);
    int outputRow(int y) const;

    QImage m_image; // the picture as kept
    std::unique_ptr<PrefaultPages> m_prefault;
    bool m_whole = true;
    bool m_scaled = false;      // rows and columns sampled (FitInBox), else a top-left part
    qint64 m_height = 0;        // of the picture in the file
    int m_rowsNeeded = 0;
    int m_bytes = 3;            // per pixel
    std::vector<uchar> m_scratch;
    std::vector<qsizetype> m_columns; // byte offset in a whole row of each kept column
};

} // namespace picture_io
