/*
 * Draws one row of thumbnails, starting with the frame at the slider position. Each cell is taken
 * from a shared atlas and turned and mirrored by the current frame settings. setFrames,
 * setPosition and setSettings store state and schedule a repaint. paintEvent works out which atlas
 * index each column shows, and mouse handlers report clicked columns, not frame indices.
 */
#include "thumbnail_grid.h"

#include "bitmap.h"

#include <QMouseEvent>
#include <QPainter>

namespace ostrevo {

namespace {
constexpr int kFrame = 3; // the border around the row of cells
}

ThumbnailGrid::ThumbnailGrid(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThumbnailGrid::setFrames(std::shared_ptr<const ThumbnailAtlas> atlas, int pictures)
{
    m_atlas = std::move(atlas);
    // Without an atlas the picture count is forced to 0, and the position goes back to the first
    // frame.
    m_pictures = m_atlas ? pictures : 0;
    m_position = 1;
    updateGeometry();
    update();
}

void ThumbnailGrid::setPosition(int position)
{
    m_position = position;
    update();
}

void ThumbnailGrid::setSettings(const FrameSettings &settings)
{
    m_settings = settings;
    updateGeometry();
    update();
}

QSize ThumbnailGrid::cellSize() const
{
    // Before frames are set, a 16:9 placeholder size keeps the row's height stable.
    if (!m_atlas)
        return {AtlasLayout::kLongSide, AtlasLayout::kLongSide * 9 / 16};
    const AtlasLayout &l = m_atlas->layout();
    const bool swapped = m_settings.angle == 90 || m_settings.angle == 270;
    // A quarter turn swaps the cell's sides.
    return swapped ? QSize(l.sy, l.sx) : QSize(l.sx, l.sy);
}

int ThumbnailGrid::columnCount() const
{
    // Example: width 500 and cell width 160 give (500 − 6) / 160 + 1 = 4 columns, the last one
    // partly visible. Both max calls keep the result at least 1 and avoid division by zero.
    return std::max(1, (width() - 2 * kFrame) / std::max(1, cellSize().width()) + 1);
}

QSize ThumbnailGrid::sizeHint() const
{
    // Asks for room for four cells. With the fixed vertical policy, the height is exactly one cell
    // plus both borders.
    return {4 * cellSize().width(), cellSize().height() + 2 * kFrame};
}

QImage ThumbnailGrid::cellPicture(int index) const
{
    if (!m_atlas || index < 0 || index >= m_pictures || !m_atlas->loaded(index))
        return QImage();
    QImage cell = m_atlas->cell(index);
    QImage turned;
    // Rotation comes first, so the mirrors act on the turned picture. Each step writes into
    // turned, which then replaces cell.
    if (m_settings.angle != 0) {
        bitmapRotate(cell, turned, m_settings.angle);
        cell = std::move(turned);
    }
    if (m_settings.mirrorLeftRight) {
        bitmapMirrorVert(cell, turned);
        cell = std::move(turned);
    }
    if (m_settings.mirrorUpDown) {
        bitmapMirrorHor(cell, turned);
        cell = std::move(turned);
    }
    return cell;
}

void ThumbnailGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_atlas)
        return;
    const QSize cell = cellSize();
    const int columns = columnCount();
    for (int c = 0; c < columns; ++c) {
        const QRect target(kFrame + c * cell.width(), kFrame, cell.width(), cell.height());
        // The position counts from 1 and atlas indices from 0: at position 5, column 0 shows index
        // 4.
        const int index = m_position + c - 1;
        if (index >= m_pictures) {
            painter.fillRect(target, QColor(0x80, 0x80, 0x80));
            continue;
        }
        const QImage picture = cellPicture(index);
        if (picture.isNull())
            painter.fillRect(target, QColor(0, 0x80, 0));
        else
            painter.drawImage(target, picture);
    }
    // The current frame's cell is outlined.
    painter.setPen(QPen(palette().highlight().color(), 2));
    // The outline is always on column 0, the current frame. It is shifted one pixel up and left so
    // the 2-pixel pen falls over the border.
    painter.drawRect(QRect(kFrame, kFrame, cell.width(), cell.height()).adjusted(-1, -1, 0, 0));
}

int ThumbnailGrid::columnAt(const QPoint &point) const
{
    if (!m_atlas || point.x() < kFrame)
        return -1;
    // The column is checked neither against columnCount nor against the number of pictures, so
    // receivers must map it to a frame and check it themselves.
    return (point.x() - kFrame) / std::max(1, cellSize().width());
}

void ThumbnailGrid::mousePressEvent(QMouseEvent *event)
{
    const int column = columnAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && column >= 0)
        emit cellClicked(column);
}

void ThumbnailGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int column = columnAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && column >= 0)
        emit cellDoubleClicked(column);
}

} // namespace ostrevo
