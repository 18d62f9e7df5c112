#pragma once
// The parameters dialog of Brimora: five sliders that set the angle, scale, brightness,
// contrast and gamma of the current frame of the turn, each move making that frame a key
// frame, and "Default values", which makes it a key frame with every value 0.

#include <QDialog>

#include <array>

class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;

namespace brimora {

class TurnTuning;

// What the dialog needs from the main window, which implements it.
class ParametersHost
{
public:
    // False while no pictures are loaded: the dialog then changes nothing.
    virtual bool parametersLoaded() const = 0;
    // The frame of the turn (0-based) the sliders edit.
    virtual int currentFrame() const = 0;
    virtual TurnTuning &turnTuning() = 0;
    // The key frames changed (the grid is already rebuilt): the tuned frame is drawn again.
    virtual void keyFramesChanged() = 0;

protected:
    ~ParametersHost() = default;
};

class TForm9 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm9(ParametersHost &host, QWidget *parent = nullptr);

    // Sets the five sliders (Angle, Scale, Brightness, Contrast, Gamma) to show a frame's
    // values, held in their ranges, without making a key frame.
    void setSliderPositions(const std::array<int, 5> &positions);

    QSlider *TrackBar1 = nullptr; // "Angle", -180 .. 180
    QSlider *TrackBar2 = nullptr; // "Scale", -1000 .. 1000
    QSlider *TrackBar3 = nullptr; // "Brightness", -100 .. 100
    QSlider *TrackBar4 = nullptr; // "Contrast", -100 .. 100
    QSlider *TrackBar5 = nullptr; // "Gamma", -100 .. 100
    QPushButton *Button1 = nullptr; // "Default values"

public slots:
    void Button1Click();
    void TrackBar1Change();
    void TrackBar2Change();
    void TrackBar3Change();
    void TrackBar4Change();
    void TrackBar5Change();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QSlider *addSlider(QGridLayout *grid, int row, QLabel *&label, int minimum, int maximum);
    void showCaptions();
    // which: the tuning column (TuneValue) the slider feeds.
    void sliderMoved(int which, int value);

    ParametersHost &m_host;
    std::array<QLabel *, 5> m_labels{};
};

} // namespace brimora
