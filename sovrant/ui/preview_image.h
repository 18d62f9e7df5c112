#pragma once
// A picture in a scroll area over a chequered ground (so that transparency shows): stretched
// into the area with its proportions, centred, or at its natural size with scroll bars.

#include <QImage>
#include <QScrollArea>

namespace sovrant {

class PreviewImage : public QScrollArea
{
    Q_OBJECT
public:
    explicit PreviewImage(QWidget *parent = nullptr);
    void setPicture(QImage picture);
    const QImage &picture() const { return m_picture; }
    void setStretch(bool stretch);
    bool stretch() const { return m_stretch; }
    // Where the picture is drawn inside the shown widget.
    QRect pictureRect() const;

private:
    class Canvas;
    void updateLayout();
    Canvas *m_canvas;
    QImage m_picture;
    bool m_stretch = true;
};

} // namespace sovrant
