#pragma once
// The preview: one cell picture in the middle of the window, replaced by the cell whose mouse
// area the pointer is in, so that the face follows the mouse. Entering a cell may play its
// sound and show its hint bubble, each with its own chance; dotted lines mark the areas. The
// arrow keys shift the current cell's picture, with Shift move its hint and with Ctrl size it.

#include "language.h"

#include <QImage>
#include <QMainWindow>

#include <array>
#include <functional>

class QLabel;
class QMenu;
class QAction;

namespace quellin {

class TForm1;
class GridModel;

class TForm3 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm3(TForm1 *main);

    void setLanguage(Language language);
    // Shows the window (laid out anew) and brings it to the front.
    void showPreview();
    // The draws for the sound's and the hint's chances; the system's generator by default.
    void setRandom(std::function<quint32()> random) { m_random = std::move(random); }

    QRect pictureRect() const { return m_picture; }
    const QImage &picture() const { return m_face; }
    QLabel *hintBubble() const { return Memo1; }
    int current() const { return Current; }
    QString balloonText() const { return m_balloon; }

    void FormResize();
    void Refresh1Click() { FormResize(); }
    void FormMouseMove(QPoint pos);
    void Drawhint1Click();
    void Recalculateimage1Click();
    // Handles the arrow keys; false for other keys.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void Image1Click();
    void Image1MouseLeave();
    void Export1Click();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Surface;
    void FormPaint(class QPainter &painter);
    void takeFace();
    void showFace();
    void showBalloon(const QString &text);

    TForm1 *m_main;
    GridModel &m_model;
    Surface *m_surface;
    QLabel *Memo1;
    std::array<QLabel *, 3> m_panels{};
    QMenu *PopupMenu1;
    QAction *Refresh1, *Export1;
    std::function<quint32()> m_random;

    QRect m_picture;  // Image1: where the picture lies on the surface
    QImage m_face;    // what it shows
    bool m_overPicture = false;
    int MM = 0, NN = 0, Current = 0;
    int Balloon = 0;
    QString m_balloon; // the help text showing, empty when none
};

} // namespace quellin
