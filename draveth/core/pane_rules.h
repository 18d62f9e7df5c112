#pragma once
// The arithmetic and file operations behind Draveth's window: the thumbnail grids' geometry,
// the rubber band's mapping onto the photo, and renaming and deleting files in the panes.

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace draveth {

// Height of one text line under a thumbnail.
inline constexpr int kTextLine = 15;

struct GridGeometry
{
    int columns = 1;
    int rows = 1;
    int columnWidth = 0;
    int rowHeight = 0;
};

// A grid gridWidth pixels wide showing count thumbnails of cellSize: (width - 28) div size
// columns, no more than there are thumbnails, rows enough for all, at least one of each; every
// row holds the thumbnail and two text lines.
GridGeometry gridGeometry(int gridWidth, int cellSize, int count);

// Left edge of a text textWidth wide under a cell starting at cellLeft: centred when narrower
// than the cell, at the cell's left edge otherwise.
int textLeft(int cellLeft, int cellSize, int textWidth);

// The rubber band's selection in picture pixels, both ends inclusive.
struct PictureSpan
{
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    bool operator==(const PictureSpan &) const = default;
};

// The band from (x, y) with the signed size (w, h), in the coordinates of a view of viewSize
// that shows a picture of pictureSize centred and scaled to fit (enlarged when smaller), mapped
// onto the picture and held inside it.
PictureSpan bandToPicture(int x, int y, int w, int h, QSize viewSize, QSize pictureSize);

// Where a picture of pictureSize lies in a view of viewSize that fits it in centred.
QRect fittedRect(QSize viewSize, QSize pictureSize);

enum class RenameResult { Renamed, BadName, Failed };

// Renames the file path to newStem plus its old extension (dot and letter case kept) in the
// same folder. BadName, touching nothing, for a stem that is empty, holds "/" or starts with
// "." (a hidden file would vanish from its pane); Failed when the file is gone, the name is
// taken (the other file is never replaced) or the folder refuses. newPath receives the new path
// when renamed.
RenameResult renameKeepingExtension(const QString &path, const QString &newStem, QString *newPath = nullptr);

// Deletes exactly these files; returns how many went. Failures are skipped.
int deleteFiles(const QStringList &paths);

} // namespace draveth
