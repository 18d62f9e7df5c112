#pragma once
// The thumbnail row of Ostrevo's main window: one row of cells, column c showing the frame
// at the slider position + c, drawn from the thumbnail atlas with the main window's
// right-angle rotation and mirrors. Grey past the last frame, green until its thumbnail is in.

#include "frame_pipeline.h"
#include "thumbnail_atlas.h"

#include <QWidget>

#include <memory>

namespace ostrevo {

class ThumbnailGrid : public QWidget
{
    Q_OBJECT
public:
    explicit ThumbnailGrid(QWidget *parent = nullptr);

    // Nothing is drawn until frames are set; a null atlas clears the row.
    void setFrames(std::shared_ptr<const ThumbnailAtlas> atlas, int pictures);
    void setPosition(int position);
    // The rotation and mirrors the cells are drawn with; cells are swapped at 90 and 270.
    void setSettings(const FrameSettings &settings);

    QSize cellSize() const;
    // (row width / cell width + 1) columns, the last one cut off at the right.
    int columnCount() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // One cell as drawn, before stretching: the thumbnail rotated and mirrored.
    QImage cellPicture(int index) const;

signals:
    void cellClicked(int column);
    void cellDoubleClicked(int column);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int columnAt(const QPoint &point) const;

    std::shared_ptr<const ThumbnailAtlas> m_atlas;
    int m_pictures = 0;
    int m_position = 1;
    FrameSettings m_settings;
};

} // namespace ostrevo
