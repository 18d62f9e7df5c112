#pragma once
// A preview of the main window: a picture stretched to fit the control, proportions kept, at
// its top-left corner, with an optional outline drawn in inverted colours over it (the crop
// frame). Mouse gestures are the window's.

#include "preview_geometry.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace brimora {

class PreviewImage : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewImage(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    // The picture as this control shows it now.
    PreviewFit fit() const { return {m_picture.size(), size()}; }

    // The outline in control pixels, or none.
    void setOutline(std::optional<QRect> outline);
    std::optional<QRect> outline() const { return m_outline; }

    // Mouse gestures in control pixels.
    std::function<void(Qt::MouseButton, QPoint)> onPress;
    std::function<void(Qt::MouseButtons, QPoint)> onMove;
    std::function<void(Qt::MouseButton, QPoint)> onRelease;
    // The mouse left the control, also during a drag (see DragExitWatch).
    std::function<void()> onLeave;
    std::function<void()> onResize;

    QSize sizeHint() const override { return {320, 240}; }
    QSize minimumSizeHint() const override { return {40, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage m_picture;
    std::optional<QRect> m_outline;
};

} // namespace brimora
