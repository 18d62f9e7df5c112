/*
 * Maps mouse offsets to cells, places the dividing lines of the mouse areas and places hint
 * bubbles, all with integer arithmetic.
 */
#include "preview_geometry.h"

#include <algorithm>

namespace quellin {

QPoint previewCell(const GridSettings &s, int dx, int dy)
{
    // With areaWidth 200 and centre column 1: dx 0 gives 300 / 200 = 1, dx -150 gives 0, and dx
    // -350 gives -50 / 200 = 0; the clamp then bounds both ends.
    const int aw = std::max(1, s.areaWidth), ah = std::max(1, s.areaHeight);
    // Division rounds toward zero, so the whole band left of the first area belongs to it.
    const int col = (dx + aw / 2 + aw * s.centerColumn) / aw;
    const int row = (dy + ah / 2 + ah * s.centerRow) / ah;
    return {std::clamp(col, 0, std::max(0, s.columns - 1)), std::clamp(row, 0, std::max(0, s.rows - 1))};
}

std::vector<int> previewColumnLines(const GridSettings &s, int pictureLeft)
{
    std::vector<int> lines;
    // A grid has columns - 1 lines, so a single column gets none.
    for (int k = 0; k <= s.columns - 2; ++k)
        lines.push_back(pictureLeft + s.width / 2 + s.areaWidth / 2 - s.areaWidth * s.centerColumn + k * s.areaWidth);
    return lines;
}

std::vector<int> previewRowLines(const GridSettings &s, int pictureTop)
{
    std::vector<int> lines;
    for (int k = 0; k <= s.rows - 2; ++k)
        lines.push_back(pictureTop + s.height / 2 + s.areaHeight / 2 - s.areaHeight * s.centerRow + k * s.areaHeight);
    return lines;
}

QRect previewHintRect(const QRect &picture, const Cell &cell)
{
    // The halves are integer halves, so an odd hint width puts the extra pixel on the right.
    return QRect(picture.left() + picture.width() / 2 + cell.hintLeft - cell.hintWidth / 2,
                 picture.top() + picture.height() / 2 + cell.hintTop - cell.hintHeight / 2, cell.hintWidth,
                 cell.hintHeight);
}

} // namespace quellin
