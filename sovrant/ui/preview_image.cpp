/*
 * Shows a picture inside a scroll area through an inner canvas that paints a chequered ground and
 * then the picture over it. setPicture and setStretch store their value and call updateLayout,
 * which either lets the scroll area size the canvas (stretched) or fixes the canvas at the
 * picture's size so that scroll bars appear. pictureRect places the picture for painting: at the
 * origin at natural size, or fitted with its proportions and centred.
 */
#include "preview_image.h"

#include <QPainter>

namespace sovrant {

class PreviewImage::Canvas : public QWidget
{
public:
    explicit Canvas(PreviewImage *owner) : QWidget(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QImage &picture = m_owner->m_picture;
        if (picture.isNull())
            return;
        const QRect r = m_owner->pictureRect();
        // The chequered ground under the picture only.
        static const QPixmap chequer = [] {
            QPixmap tile(16, 16);
            tile.fill(Qt::white);
            QPainter t(&tile);
            t.fillRect(0, 0, 8, 8, QColor(204, 204, 204));
            t.fillRect(8, 8, 8, 8, QColor(204, 204, 204));
            return tile;
        }();
        // The tiles start at the picture's corner, so the chequer lines up with it wherever it is
        // drawn.
        p.setBrushOrigin(r.topLeft());
        p.fillRect(r, QBrush(chequer));
        // Smoothing only when the picture is scaled; at natural size its pixels are drawn as they
        // are.
        p.setRenderHint(QPainter::SmoothPixmapTransform, r.size() != picture.size());
        p.drawImage(r, picture);
    }

private:
    PreviewImage *m_owner;
};

PreviewImage::PreviewImage(QWidget *parent) : QScrollArea(parent), m_canvas(new Canvas(this))
{
    setWidget(m_canvas);
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(true);
    setBackgroundRole(QPalette::Dark);
}

void PreviewImage::setPicture(QImage picture)
{
    m_picture = std::move(picture);
    updateLayout();
}

void PreviewImage::setStretch(bool stretch)
{
    m_stretch = stretch;
    updateLayout();
}

void PreviewImage::updateLayout()
{
    setWidgetResizable(m_stretch);
    if (!m_stretch)
        m_canvas->resize(m_picture.isNull() ? QSize(1, 1) : m_picture.size());
    m_canvas->update();
}

QRect PreviewImage::pictureRect() const
{
    if (m_picture.isNull())
        return {};
    if (!m_stretch)
        return QRect(QPoint(0, 0), m_picture.size());
    // For example, a 400 x 200 picture on a 300 x 300 canvas fits to 300 x 150 and is drawn at (0,
    // 75).
    const QSize fitted = m_picture.size().scaled(m_canvas->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((m_canvas->width() - fitted.width()) / 2, (m_canvas->height() - fitted.height()) / 2),
                 fitted);
}

} // namespace sovrant
