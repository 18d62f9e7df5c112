#pragma once
// One of the main window's two pictures: a widget inside a scroll area that shows a picture
// stretched proportionally and centred in its own rectangle (which the zoom makes the
// picture's zoomed size), painting only the exposed part, sampled row by row from the picture.
// It also draws the crop frame and hands mouse events to the window in its own coordinates.

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>

namespace mirelka {

class PictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit PictureBox(const QImage *picture, QWidget *parent = nullptr);

    // Where the picture is shown inside the widget.
    QRect displayRect() const;
    // Repaints the part of the widget that shows picture pixels r (picture coordinates).
    void updatePicturePart(const QRect &r);

    // The crop frame, in widget coordinates.
    void showFrame(const QRect &frame);
    void hideFrame();
    bool frameVisible() const { return frameVisible_; }
    QRect frame() const { return frame_; }

    std::function<void(QMouseEvent *)> onPress;
    std::function<void(QMouseEvent *)> onMove;
    std::function<void(QMouseEvent *)> onRelease;
    // The mouse left the widget's visible part, also during a drag (see DragExitWatch).
    std::function<void()> onLeave;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    const QImage *picture_;
    QImage sample_; // the exposed part of the last paint, reused
    QRect frame_;
    bool frameVisible_ = false;
};

} // namespace mirelka
