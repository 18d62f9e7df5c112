/*
 * Builds a fixed-size dialog of five labelled sliders and one button, and turns each user move
 * into a tuning change for the host's current frame. Each slider's valueChanged goes through its
 * own TrackBarNChange slot to sliderMoved, which sets one TuneValue column through the host and
 * tells the host that the key frames changed only when that set reports a change.
 * setSliderPositions is how the host moves the sliders: their signals are blocked, so showing a
 * frame never writes it back.
 */
#include "parameters_dialog.h"

#include "captions.h"
#include "key_frames.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace brimora {

TForm9::TForm9(ParametersHost &host, QWidget *parent)
    : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("Form9"));
    auto *grid = new QGridLayout;
    TrackBar1 = addSlider(grid, 0, m_labels[0], -180, 180);
    TrackBar2 = addSlider(grid, 1, m_labels[1], -1000, 1000);
    TrackBar3 = addSlider(grid, 2, m_labels[2], -100, 100);
    TrackBar4 = addSlider(grid, 3, m_labels[3], -100, 100);
    TrackBar5 = addSlider(grid, 4, m_labels[4], -100, 100);
    grid->setColumnMinimumWidth(1, 320);

    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TForm9::Button1Click);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog

    // These connections are made only after every slider is built, so building the dialog never
    // calls into the host.
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm9::TrackBar1Change);
    connect(TrackBar2, &QSlider::valueChanged, this, &TForm9::TrackBar2Change);
    connect(TrackBar3, &QSlider::valueChanged, this, &TForm9::TrackBar3Change);
    connect(TrackBar4, &QSlider::valueChanged, this, &TForm9::TrackBar4Change);
    connect(TrackBar5, &QSlider::valueChanged, this, &TForm9::TrackBar5Change);
    showCaptions();
}

QSlider *TForm9::addSlider(QGridLayout *grid, int row, QLabel *&label, int minimum, int maximum)
{
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("Label%1").arg(row + 1));
    auto *slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(minimum, maximum);
    slider->setValue(0);
    slider->setTickPosition(QSlider::NoTicks);
    slider->setObjectName(QStringLiteral("TrackBar%1").arg(row + 1));
    label->setBuddy(slider);
    grid->addWidget(label, row, 0);
    grid->addWidget(slider, row, 1);
    return slider;
}

void TForm9::showCaptions()
{
    applyCaptions(this, kParametersCaptions, Language::English);
}

void TForm9::setSliderPositions(const std::array<int, 5> &positions)
{
    QSlider *sliders[] = {TrackBar1, TrackBar2, TrackBar3, TrackBar4, TrackBar5};
    for (size_t i = 0; i < positions.size(); ++i) {
        const QSignalBlocker quiet(sliders[i]); // shown, not set by the user
        // QSlider clamps the value to its range, so 250 on the Angle slider shows as 180.
        sliders[i]->setValue(positions[i]);
    }
}

void TForm9::sliderMoved(int which, int value)
{
    // The checks short-circuit: with no pictures loaded nothing is set, and keyFramesChanged runs
    // only when setParameter reports that it changed something.
    if (m_host.parametersLoaded() && m_host.turnTuning().setParameter(m_host.currentFrame(), TuneValue(which), value))
        m_host.keyFramesChanged();
}

void TForm9::TrackBar1Change()
{
    sliderMoved(Alpha, TrackBar1->value());
}

void TForm9::TrackBar2Change()
{
    sliderMoved(Scale, TrackBar2->value());
}

void TForm9::TrackBar3Change()
{
    sliderMoved(Brightness, TrackBar3->value());
}

void TForm9::TrackBar4Change()
{
    sliderMoved(Contrast, TrackBar4->value());
}

void TForm9::TrackBar5Change()
{
    sliderMoved(Gamma, TrackBar5->value());
}

void TForm9::Button1Click()
{
    // This uses the same guard as sliderMoved, so the host redraws only when setDefaultValues
    // reports a change.
    if (m_host.parametersLoaded() && m_host.turnTuning().setDefaultValues(m_host.currentFrame()))
        m_host.keyFramesChanged();
}

void TForm9::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the main window each time it appears.
    if (QWidget *owner = parentWidget(); owner && !event->spontaneous()) {
        const QRect frame = owner->frameGeometry();
        // For example, an owner frame at (100,100) sized 800x600 has its centre at (499,399), so a
        // 300x200 dialog moves to (349,299).
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
}

} // namespace brimora
