/*
 * CropImage draws a picture stretched over its control with an XOR-drawn frame on top, and reports
 * left-button presses, moves and releases as control points. TForm5 maps those points to picture
 * pixels through CropView, feeds them to a CropSelection and shows the selection's left, top,
 * width and height in its status bar. Loading a cell reads its picture, turns it by the grid's
 * angle, then either redraws the last selection or hides the frame. Releasing the button on the
 * picture emits cropChosen, and closing the window emits closed.
 */
#include "crop_window.h"

#include "bitmap.h"
#include "cell_render.h"
#include "file_error.h"
#include "plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace quellin {

CropImage::CropImage(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumSize(200, 150);
    // Opaque painting is allowed because paintEvent fills its whole update rectangle before
    // drawing anything.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CropImage::setPicture(const QImage &picture)
{
    m_picture = picture;
    // Dropping the cached copy makes paintEvent rescale from the new picture even when the
    // control's size has not changed.
    m_scaled = QImage();
    update();
}

void CropImage::setFrame(const QRect &pixels)
{
    m_frame = pixels;
    update();
}

void CropImage::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    const CropView v = view();
    if (v.isEmpty())
        return;
    // The picture is scaled once for each size of the control, not at every repaint.
    if (m_scaled.size() != v.occupied())
        m_scaled = m_picture.scaled(v.occupied(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The scaled copy starts at the control's top-left corner; any area past the occupied size
    // keeps the background fill.
    painter.drawImage(QPoint(0, 0), m_scaled);
    if (m_frame.isEmpty())
        return;
    // The frame in inverted colours, so that it shows on any picture.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    const QRect r = v.toControl(m_frame);
    // Trims one pixel from the right and bottom, because a 1-pixel pen's outline covers width+1 by
    // height+1 pixels.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

void CropImage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed(event->position().toPoint());
}

void CropImage::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking is on, so moves are reported with or without a held button; the window can
    // show the pointer's pixel while the user only hovers.
    emit moved(event->position().toPoint(), event->buttons() & Qt::LeftButton);
}

void CropImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit released(event->position().toPoint());
}

TForm5::TForm5(const GridModel &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(QStringLiteral("Picture crop"));
    setSizeGripEnabled(true);
    Image1 = new CropImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    connect(Image1, &CropImage::pressed, this, &TForm5::Image1MouseDown);
    connect(Image1, &CropImage::moved, this, &TForm5::Image1MouseMove);
    connect(Image1, &CropImage::released, this, &TForm5::Image1MouseUp);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    // Six panels: the first five get fixed widths, and the last (width 0) is added with stretch 1
    // to take the rest of the bar. Panels 0 to 3 show the selection and panel 4 shows the
    // pointer's pixel.
    const int widths[] = {90, 90, 100, 100, 110, 0};
    for (int k = 0; k < 6; ++k) {
        m_panels[k] = new QLabel(status);
        if (widths[k])
            m_panels[k]->setFixedWidth(widths[k]);
        status->addWidget(m_panels[k], widths[k] ? 0 : 1);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Image1, 1);
    layout->addWidget(status);
    resize(820, 640);
}

void TForm5::setLanguage(Language language)
{
    m_language = language;
    // An open window relabels its status texts at once; a hidden one picks up the language at its
    // next selection update.
    if (isVisible())
        Drawselection1Click();
}

QString TForm5::statusText(int panel) const
{
    return panel >= 0 && panel < int(m_panels.size()) ? m_panels[panel]->text() : QString();
}

void TForm5::showCell(int cell, bool cropFieldsFilled)
{
    // Out-of-range cells are clamped, so -3 gives cell 0; FormShow then always indexes within
    // 0..kCellCount-1.
    I = std::clamp(cell, 0, kCellCount - 1);
    m_frameKept = cropFieldsFilled;
    // show() sends no showEvent to a window that is already open, so the new cell is loaded here.
    // A hidden window loads it through showEvent.
    if (isVisible())
        FormShow();
    show();
    raise();
    activateWindow();
}

void TForm5::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TForm5::FormShow()
{
    const QString path = m_model.data.cells[I].picName;
    QImage turned;
    if (!path.isEmpty()) {
        try {
            const QImage source = loadCellPicture(path);
            // The picture is turned before display, so both the selection and the emitted crop are
            // in turned pixels.
            bitmapRotate(source, turned, m_model.data.settings.angle);
        } catch (const FileError &e) {
            // The wrong-file-type reason is shown on its own; any other failure shows the
            // exception's full text.
            PlainMessageBox::warning(this, windowTitle(), e.reason() == QLatin1String(kWrongFileType)
                                                          ? e.reason()
                                                          : QString::fromStdString(e.what()));
            // Leaves the picture empty after a failure, and with an empty picture every mouse
            // handler only hides the frame.
            turned = QImage();
        }
    }
    Image1->setPicture(turned);
    if (!m_frameKept)
        Image1->setFrame(QRect());
    else
        Drawselection1Click();
    // All six status panels are cleared on every load.
    for (QLabel *panel : m_panels)
        panel->clear();
}

void TForm5::Drawselection1Click()
{
    // With no picture the frame is hidden and the status panels stay as they are.
    if (Image1->picture().isNull()) {
        Image1->setFrame(QRect());
        return;
    }
    // The frame and panels 0 to 3 come from the same selection rectangle in picture pixels; the
    // panel labels follow m_language.
    const QRect r = m_selection.rect();
    Image1->setFrame(r);
    const bool ru = m_language == Language::Russian;
    m_panels[0]->setText((ru ? QStringLiteral("Лево: ") : QStringLiteral("Left: ")) + QString::number(r.left()));
    m_panels[1]->setText((ru ? QStringLiteral("Верх: ") : QStringLiteral("Top: ")) + QString::number(r.top()));
    m_panels[2]->setText((ru ? QStringLiteral("Ширина: ") : QStringLiteral("Width: ")) + QString::number(r.width()));
    m_panels[3]->setText((ru ? QStringLiteral("Высота: ") : QStringLiteral("Height: ")) + QString::number(r.height()));
}

void TForm5::Image1MouseDown(QPoint point)
{
    if (Image1->picture().isNull()) {
        Image1->setFrame(QRect());
        return;
    }
    // A press that maps to no picture pixel is ignored, so a drag can only start on the picture.
    if (const auto pixel = Image1->view().toPicture(point)) {
        m_selection.start(*pixel);
        Drawselection1Click();
    }
}

void TForm5::Image1MouseMove(QPoint point, bool leftHeld)
{
    if (Image1->picture().isNull()) {
        Image1->setFrame(QRect());
        return;
    }
    const auto pixel = Image1->view().toPicture(point);
    if (!pixel)
        return;
    // Panel 4 shows the pointer's picture pixel as "(x,y)" on every move over the picture, whether
    // or not a button is held.
    m_panels[4]->setText(QStringLiteral("(%1,%2)").arg(pixel->x()).arg(pixel->y()));
    if (leftHeld) {
        m_selection.extend(*pixel);
        Drawselection1Click();
    }
}

void TForm5::Image1MouseUp(QPoint point)
{
    if (Image1->picture().isNull()) {
        Image1->setFrame(QRect());
        return;
    }
    const auto pixel = Image1->view().toPicture(point);
    if (!pixel)
        return; // outside the picture: the crop stays as it was
    m_selection.finish(*pixel);
    // A later load through showEvent alone redraws this selection. showCell overwrites the flag
    // with its own argument.
    m_frameKept = true;
    // The crop is sent only on release, never during the drag.
    emit cropChosen(m_selection.rect());
    Drawselection1Click();
}

void TForm5::done(int result)
{
    // Every way of closing (the title bar, Escape) comes here once.
    const bool wasVisible = isVisible();
    // isVisible is read before the base class hides the window, so closed fires only if the dialog
    // was open.
    QDialog::done(result);
    if (wasVisible)
        emit closed();
}

} // namespace quellin
