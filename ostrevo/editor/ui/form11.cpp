/*
 * Shows a zoomed piece of the main window's result layer and lets the mouse repaint it pixel by
 * pixel. Redraw1Click asks pixelWindow for the piece around PIXEL_X, PIXEL_Y, converted from
 * display to picture pixels through the main window's SCALE, and copies it into m_view with
 * pixelView. The canvas holds a reference to m_view, so whatever a rebuild assigns there is what
 * it paints. A press picks PIXEL_MODE from the button and modifiers, each move into a new cell
 * calls paintPixel on the document's layers, and a one-second timer then refreshes the main
 * window. Showing the form begins a pixel edit in the document and closing ends it; the two
 * buttons save or revert before closing.
 */
#include "form11.h"

#include "form6.h"
#include "strip_document.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <mutex>

namespace ostrevo_editor {

namespace {

// The magnified view: paints a picture stretched to the widget's size, pixel by pixel, and
// reports the mouse.
class PixelCanvas : public QWidget
{
public:
    // The picture is held by reference with no copy taken, so whatever the owner later assigns to
    // that image is what the next paint draws.
    PixelCanvas(const QImage &picture, QWidget *parent) : QWidget(parent), m_picture(picture)
    {
        // Tracking delivers moves with no button held, so the status coordinates follow the
        // cursor, not only drags.
        setMouseTracking(true);
    }
    // The event handlers call all four callbacks unchecked, so each must be set before the canvas
    // gets mouse events; calling an empty std::function throws bad_function_call.
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers)> onPress;
    std::function<void(QPoint)> onMove;
    std::function<void()> onRelease, onLeave;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // A null image, as after a rebuild with no picture loaded, leaves the canvas unpainted.
        if (!m_picture.isNull())
            painter.drawImage(rect(), m_picture);
    }
    void mousePressEvent(QMouseEvent *e) override { onPress(e->button(), e->modifiers()); }
    void mouseMoveEvent(QMouseEvent *e) override { onMove(e->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent *) override { onRelease(); }
    void leaveEvent(QEvent *) override { onLeave(); }

private:
    const QImage &m_picture;
};

} // namespace

TForm11::TForm11(TForm6 *main) : QWidget(main, Qt::Tool), m_main(main)
{
    setWindowTitle(QStringLiteral("Попиксельное редактирование"));
    auto *layout = new QVBoxLayout(this);
    auto *controls = new QHBoxLayout;
    // Adds a caption and a 120-pixel slider to the control row and returns the slider; lo and hi
    // bound it and start is its first value.
    auto slider = [&](const QString &caption, int lo, int hi, int start) {
        controls->addWidget(new QLabel(caption, this));
        auto *bar = new QSlider(Qt::Horizontal, this);
        bar->setRange(lo, hi);
        bar->setValue(start);
        bar->setFixedWidth(120);
        controls->addWidget(bar);
        return bar;
    };
    // Zoom runs from 5 to 10 screen pixels per picture pixel, and it is the only slider whose
    // change triggers a rebuild.
    TrackBar1 = slider(QStringLiteral("Увеличение"), 5, 10, 5);
    // Mix strength from 0 to 10, read again at each painted pixel and passed to paintPixel.
    TrackBar2 = slider(QStringLiteral("Смешивание слоёв"), 0, 10, 0);
    controls->addStretch(1);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Сохранить"), this);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отмена"), this);
    controls->addWidget(BitBtn1);
    controls->addWidget(BitBtn2);
    layout->addLayout(controls);

    Panel1 = new QWidget(this);
    Panel1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The canvas sits at the top left of Panel1. The panel's size decides the window on the
    // picture, and the canvas is then sized to that window times the zoom.
    auto *canvas = new PixelCanvas(m_view, Panel1);
    canvas->onPress = [this](Qt::MouseButton b, Qt::KeyboardModifiers m) { Image1MouseDown(b, m); };
    canvas->onMove = [this](QPoint p) { Image1MouseMove(p); };
    canvas->onRelease = [this] { Image1MouseUp(); };
    canvas->onLeave = [this] { Image1MouseLeave(); };
    Image1 = canvas;
    layout->addWidget(Panel1, 1);
    // Resizes of the panel reach eventFilter, which rebuilds the view for the new size.
    Panel1->installEventFilter(this);

    auto *status = new QHBoxLayout;
    for (QLabel *&panel : StatusPanel) {
        panel = new QLabel(this);
        panel->setFixedWidth(100);
        status->addWidget(panel);
    }
    status->addStretch(1);
    layout->addLayout(status);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm11::Timer1Timer);
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm11::Redraw1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm11::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm11::BitBtn2Click);
    resize(700, 600);
}

int TForm11::zoom() const
{
    return TrackBar1->value();
}

void TForm11::Redraw1Click()
{
    const int z = zoom();
    // With no picture loaded the view becomes a null image and the window its default, so the
    // canvas paints nothing.
    if (!m_main->LOADED) {
        m_view = QImage();
        m_window = PixelWindow();
    } else {
        StripDocument &doc = m_main->document();
        // The eraser may be painting the result: read it between two of its points.
        std::lock_guard<std::mutex> lock(doc.paintLock());
        const QImage &result = doc.layers().result;
        // The requested centre is in display pixels, and dividing by the main window's scale gives
        // picture pixels: PIXEL_X 300 at SCALE 1.5 gives 200, truncated toward zero. A scale of 0
        // or less is taken as 1 so the division stays finite.
        const double scale = m_main->SCALE > 0 ? m_main->SCALE : 1.0;
        m_window = pixelWindow(Panel1->size(), z, int(std::trunc(PIXEL_X / scale)), int(std::trunc(PIXEL_Y / scale)),
                               result.size());
        m_view = pixelView(result, m_window);
    }
    // The canvas is m_window's a and b times the zoom, and paintEvent stretches m_view over it.
    Image1->setGeometry(0, 0, m_window.a * z, m_window.b * z);
    Image1->update();
}

void TForm11::Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // Only the left button paints. Shift is tested first, so Shift with Ctrl paints background,
    // and a plain left press mixes by TrackBar2. Other buttons set PixelNone, so their drags only
    // show coordinates.
    if (button != Qt::LeftButton)
        PIXEL_MODE = PixelNone;
    else
        PIXEL_MODE = modifiers & Qt::ShiftModifier ? PixelBackground
            : modifiers & Qt::ControlModifier      ? PixelSource
            : modifiers & Qt::AltModifier          ? PixelSmooth
                                                   : PixelMix;
    // Clears the last cell so the first move after a press paints, even on the cell just painted.
    LAST_X = -1;
}

void TForm11::Image1MouseMove(QPoint p)
{
    const int z = zoom();
    // Integer division rounds toward zero, so without this return an x of -3 at zoom 5 would count
    // as cell 0.
    if (p.x() < 0 || p.y() < 0)
        return;
    // Converts a screen pixel to a window cell: at zoom 5, x 23 is cell 4.
    const int cx = p.x() / z, cy = p.y() / z;
    // A move within the same cell neither paints again nor rewrites the status.
    if (cx == LAST_X && cy == LAST_Y)
        return;
    // The status shows picture coordinates: the window origin plus the cell.
    StatusPanel[0]->setText(QStringLiteral("(%1,%2)").arg(m_window.x0 + cx).arg(m_window.y0 + cy));
    if (PIXEL_MODE != PixelNone && m_main->LOADED) {
        // Waits for the eraser's queued points before the result is written here.
        Layers &layers = m_main->document().pixelEditLayers();
        // The canvas and timer react only when paintPixel returns true.
        if (paintPixel(m_view, layers, m_window, cx, cy, PIXEL_MODE, TrackBar2->value())) {
            Image1->update();
            // Starting only an idle timer places the refresh one second after the first change of
            // a drag, not after the last.
            if (!Timer1->isActive())
                Timer1->start();
        }
    }
    LAST_X = cx;
    LAST_Y = cy;
}

void TForm11::Image1MouseUp()
{
    PIXEL_MODE = PixelNone;
    // Ends painting; the next press sets a mode again.
    LAST_X = -1;
}

void TForm11::Image1MouseLeave()
{
    StatusPanel[0]->clear();
    // Makes the next move after re-entry paint, even in the cell last painted.
    LAST_X = -1;
}

void TForm11::Timer1Timer()
{
    // Stopped on its first timeout, the timer runs once per start. N13Click refreshes the main
    // view and, while this form is visible, calls Redraw1Click, so m_view is rebuilt from the
    // result.
    Timer1->stop();
    Image1->update();
    m_main->N13Click();
}

void TForm11::BitBtn1Click()
{
    // Stopping first keeps a pending refresh from firing once the form is gone. close runs
    // closeEvent, which ends the pixel edit after N14Click.
    Timer1->stop();
    m_main->N14Click();
    close();
}

void TForm11::BitBtn2Click()
{
    Timer1->stop();
    // RevertEdits runs before close, so endPixelEdit in closeEvent comes after the paints are
    // dropped.
    m_main->RevertEdits();
    close();
}

void TForm11::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown by the program, not restored by the window system: "Отмена" returns to here.
    if (!event->spontaneous())
        m_main->document().beginPixelEdit();
    // Rebuilt on every show, spontaneous ones included, so the view picks up PIXEL_X, PIXEL_Y and
    // the picture as they are now.
    Redraw1Click();
}

void TForm11::closeEvent(QCloseEvent *event)
{
    // Closed by the title bar the paints stay, without a snapshot.
    m_main->document().endPixelEdit();
    QWidget::closeEvent(event);
}

// Resizes while the form is hidden are skipped, since showEvent rebuilds anyway.
bool TForm11::eventFilter(QObject *watched, QEvent *event)
{
    // The view fills the panel: a new panel size is a new window on the picture.
    if (watched == Panel1 && event->type() == QEvent::Resize && isVisible())
        Redraw1Click();
    // The event is passed on, so the panel still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

} // namespace ostrevo_editor
