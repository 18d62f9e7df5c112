#pragma once
// The crop window: the selected cell's picture, turned by the grid's rotation, on which the
// user drags the crop rectangle that every cell uses. The crop reaches the main window when
// the button is released; the cells are rendered again when the window closes.

#include "crop_selection.h"
#include "grid_model.h"
#include "language.h"

#include <QDialog>
#include <QImage>

#include <array>

class QLabel;

namespace quellin {

// The picture control: the picture scaled from its top-left corner and the selection frame.
class CropImage : public QWidget
{
    Q_OBJECT
public:
    explicit CropImage(QWidget *parent = nullptr);
    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    CropView view() const { return CropView(m_picture.size(), size()); }
    // The frame in picture pixels; an empty rectangle hides it.
    void setFrame(const QRect &pixels);
    bool frameShown() const { return !m_frame.isEmpty(); }

signals:
    void pressed(QPoint point);
    void moved(QPoint point, bool leftHeld);
    void released(QPoint point);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    QImage m_scaled;
    QRect m_frame;
};

class TForm5 : public QDialog
{
    Q_OBJECT
public:
    TForm5(const GridModel &model, QWidget *parent = nullptr);

    // Shows cell's picture; the frame shows the last selection when cropFieldsFilled (the
    // main window's four crop fields hold text), else it is hidden.
    void showCell(int cell, bool cropFieldsFilled);
    void setLanguage(Language language);

    const CropSelection &selection() const { return m_selection; }
    CropImage *image() const { return Image1; }
    QString statusText(int panel) const;

    // Handlers.
    void FormShow();
    void Drawselection1Click();
    void Image1MouseDown(QPoint point);
    void Image1MouseMove(QPoint point, bool leftHeld);
    void Image1MouseUp(QPoint point);

signals:
    // The button was released on the picture: the crop of every cell, in turned pixels.
    void cropChosen(const QRect &crop);
    // The window closed (FormClose): the cells are to be rendered again.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    const GridModel &m_model;
    Language m_language = Language::English;
    int I = 0;
    bool m_frameKept = false;
    CropSelection m_selection;
    CropImage *Image1;
    std::array<QLabel *, 6> m_panels{};
};

} // namespace quellin
