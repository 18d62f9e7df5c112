/*
 * Holds the window's layout arithmetic and its file operations. The grid geometry and text
 * placement size the thumbnail panes. fittedRect and bandToPicture relate view coordinates to a
 * centred, scaled picture. The last two functions rename and unlink files through POSIX calls on
 * the encoded path names.
 */
#include "pane_rules.h"

#include "paths.h"
#include "view_mapping.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace draveth {

GridGeometry gridGeometry(int gridWidth, int cellSize, int count)
{
    GridGeometry g;
    // Clamped so the column division below never divides by zero.
    cellSize = std::max(cellSize, 1);
    g.columnWidth = cellSize;
    g.rowHeight = cellSize + 2 * kTextLine;
    // For example, 628 wide with 150 cells gives 600 / 150 = 4 columns; 10 thumbnails then need
    // (10 + 3) / 4 = 3 rows. Rows are counted before columns are capped, and 0 thumbnails still
    // yield one row and one column.
    g.columns = std::max(1, (gridWidth - 28) / cellSize);
    g.rows = std::max(1, (count + g.columns - 1) / g.columns);
    if (g.columns > count)
        g.columns = std::max(1, count);
    return g;
}

int textLeft(int cellLeft, int cellSize, int textWidth)
{
    // Example: a 100-wide text under a 150 cell starts 25 pixels in.
    return textWidth < cellSize ? cellLeft + (cellSize - textWidth) / 2 : cellLeft;
}

QRect fittedRect(QSize view, QSize picture)
{
    if (picture.isEmpty() || view.isEmpty())
        return QRect();
    const double iw = view.width(), ih = view.height(), bw = picture.width(), bh = picture.height();
    // A view proportionally wider than the picture is height-bound. For a 400x200 view and a
    // 100x100 picture, s = 2, giving the rect (100, 0, 200, 200).
    const double s = iw / ih > bw / bh ? ih / bh : iw / bw;
    const int w = int(bw * s + 0.5), h = int(bh * s + 0.5);
    return QRect((view.width() - w) / 2, (view.height() - h) / 2, w, h);
}

PictureSpan bandToPicture(int x, int y, int w, int h, QSize view, QSize picture)
{
    PictureSpan span;
    if (picture.isEmpty() || view.isEmpty())
        return span;
    // A negative size swaps the ends: x = 50, w = -10 gives 40 .. 50.
    const int left = w > 0 ? x : x + w, right = w > 0 ? x + w : x;
    const int top = h > 0 ? y : y + h, bottom = h > 0 ? y + h : y;
    const QPoint first = fittedPicturePixel({left, top}, view, picture);
    const QPoint last = fittedPicturePixel({right, bottom}, view, picture);
    span.x1 = first.x();
    span.x2 = last.x();
    span.y1 = first.y();
    span.y2 = last.y();
    return span;
}

RenameResult renameKeepingExtension(const QString &path, const QString &newStem, QString *newPath)
{
    if (newStem.isEmpty() || newStem.contains(QLatin1Char('/')) || newStem.startsWith(QLatin1Char('.')) ||
        newStem.contains(QChar(0)))
        return RenameResult::BadName;
    const QString name = get_file_name(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 does not start an extension, so ".notes" has none. "a.tar.gz" keeps
    // ".gz".
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString target = get_dir_name(path) + QLatin1Char('/') + newStem + extension;
    const QByteArray from = QFile::encodeName(path), to = QFile::encodeName(target);
    // Never over another file: renameat2 refuses a taken name in one step; where the file
    // system cannot do that, a hard link (which refuses too) and the old name's removal.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        // EINVAL and ENOSYS mean the no-replace flag is unsupported, so the link fallback is
        // tried. Any other error, such as a taken name, fails outright.
        if (errno != EINVAL && errno != ENOSYS)
            return RenameResult::Failed;
        if (::link(from.constData(), to.constData()) != 0)
            return RenameResult::Failed;
        ::unlink(from.constData());
    }
    if (newPath)
        *newPath = target;
    return RenameResult::Renamed;
}

int deleteFiles(const QStringList &paths)
{
    int gone = 0;
    for (const QString &p : paths)
        gone += ::unlink(QFile::encodeName(p).constData()) == 0 ? 1 : 0;
    return gone;
}

} // namespace draveth
