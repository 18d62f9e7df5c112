#pragma once
// The pixel editor: a piece of the main window's result layer enlarged 5 to 10 times, whose
// single pixels are painted from the source or background layer, or smoothed, by the mouse.
// Not modal; its edits go straight into the result layer and into the history only through
// "Сохранить"; "Отмена" drops them.

#include "pixel_editor.h"

#include <QImage>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace ostrevo_editor {

class TForm6;

class TForm11 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm11(TForm6 *main);

    void Redraw1Click();                 // rebuild the view
    void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void Image1MouseMove(QPoint p);      // in view control pixels
    void Image1MouseUp();
    void Image1MouseLeave();
    void Timer1Timer();
    void BitBtn1Click();                 // "Сохранить"
    void BitBtn2Click();                 // "Отмена"

    // The view as shown, one pixel per picture pixel, and where it lies in the picture.
    const QImage &view() const { return m_view; }
    const PixelWindow &window() const { return m_window; }
    int zoom() const;

    int PIXEL_X = 0, PIXEL_Y = 0; // the requested centre, in the main window's display pixels
    int PIXEL_MODE = PixelNone;
    int LAST_X = -1, LAST_Y = -1;

    QSlider *TrackBar1, *TrackBar2; // "Увеличение", "Смешивание слоёв"
    QPushButton *BitBtn1, *BitBtn2;
    QWidget *Panel1, *Image1;
    QLabel *StatusPanel[2];
    QTimer *Timer1;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TForm6 *m_main;
    QImage m_view;
    PixelWindow m_window;
};

} // namespace ostrevo_editor
