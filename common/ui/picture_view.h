#pragma once
// A scroll area that shows a picture stretched to a display size, painting only the exposed
// part straight from the picture's rows, so a very long picture at any scale costs no more
// than the window's size.

#include <QAbstractScrollArea>
#include <QSize>
#include <functional>
#include <memory>

class QPainter;

// Rows of 24-bit pixels (blue, green, red) owned by someone else.
struct PictureRows {
    const unsigned char *data = nullptr;
    int width = 0;
    int height = 0;
    qint64 bytesPerLine = 0;
    // Kept alive while the rows are read (a lock held against a thread that writes them).
    std::shared_ptr<const void> hold;
};

// Samples the target rectangle `target` (in display coordinates) of a picture shown at
// displaySize into out (32-bit RGB, target's size), nearest neighbour: display pixel (x, y)
// shows picture pixel (x * W / displayW, y * H / displayH). Nothing is read outside rows.
void samplePicture(const PictureRows &rows, QSize displaySize, const QRect &target, QImage &out);

class PictureView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit PictureView(QWidget *parent = nullptr);

    // Where the rows come from; asked at every paint, so the rows may move between paints.
    // Rows whose size differs from pictureSize() are not shown.
    void setRowsProvider(std::function<PictureRows()> provider) { rows_ = std::move(provider); }

    // Size of the picture in pixels (the bitmap size W x H).
    QSize pictureSize() const { return picture_; }
    void setPictureSize(QSize size);

    // Size at which the picture is displayed, at the top left; scroll ranges follow it and
    // both scroll positions go to 0, or, with keepScroll, stay where they were as far as the
    // new size allows.
    QSize displaySize() const { return display_; }
    void setDisplaySize(QSize size, bool keepScroll = false);

    int scrollX() const;
    void setScrollX(int x);
    int scrollY() const;
    void setScrollY(int y);

    // Mouse buttons on the picture, in display coordinates (scroll position included).
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> onMouseDown;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> onMouseUp;
    // Wheel over the view; the handler decides everything (the event is always taken).
    // Without one the wheel scrolls, sideways when the picture fits in height.
    std::function<void(QWheelEvent *)> onWheel;
    // The mouse moved over the view (buttons held or not), in display coordinates; the
    // mouse left the view, or a drag begun on the picture left the picture's shown part (once
    // per drag, before the move or the release that left it is reported).
    std::function<void(Qt::MouseButtons, Qt::KeyboardModifiers, QPoint)> onMouseMove;
    std::function<void()> onMouseLeave;
    // Paints over the picture after it is drawn; the painter works in display coordinates.
    std::function<void(QPainter &)> onPaintOverlay;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void updateRanges();
    QPoint toDisplay(QPoint viewportPos) const;

    std::function<PictureRows()> rows_;
    QSize picture_{0, 0};
    QSize display_{0, 0};
    bool pressedOnPicture_ = false;
};
