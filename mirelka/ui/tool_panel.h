#pragma once
// The tool panel: picks the hue set, shows its tones and palette, holds every tool setting,
// runs desaturation and offers undo, redo and restore. A tool window of the main window,
// shown while the result tab is active.

#include "brush_tools.h"

#include <QImage>

#include <functional>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStatusBar;
class QTabBar;
class QTabWidget;

namespace mirelka {

class TForm1;

// A slider with its spin edit; each follows the other.
struct SliderPair {
    QSlider *track = nullptr;
    QSpinBox *spin = nullptr;
    int position() const;
    void setRange(int minimum, int maximum, int position);
};

// The 10 x 10 tone grid of the current set.
class ToneGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Columns = 10, Rows = 10, CellWidth = 18, CellHeight = 14;
    explicit ToneGrid(QWidget *parent = nullptr);
    std::function<void(QPainter &, QRect, int)> drawCell;
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;
    int column = 0, row = 0; // the selected cell
    int selectedIndex() const { return row * Columns + column; }
    QRect cellRect(int col, int r) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// The palette bar: the set's 256 gradient entries stretched over the control, anchors marked.
class PaletteBar : public QWidget
{
    Q_OBJECT
public:
    explicit PaletteBar(QWidget *parent = nullptr);
    QImage bitmap; // 256 pixels wide
    std::function<void(QMouseEvent *)> onPress;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

class TForm3 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm3(TForm1 *form1);
    ~TForm3() override;

    // Handlers.
    void TabControl1Change();
    void TrackBar1Change();
    void TrackBar2Change();
    void DrawGrid1Click();
    void DrawGrid1DblClick();
    void DeleteToneClick();
    void DeleteAllTonesClick();
    void DeleteTonesWithValuesClick();
    void DeleteTonesAllTabsClick();
    void Image1MouseDown(Qt::MouseButton button, int x);
    void N11Click(); // redraws the palette bar
    void RadioGroup1Click(int mode);
    void Button1Click();

    int set() const;
    int page() const;
    void setPage(int page);
    ToolSettings toolSettings() const;
    int edgeSmoothing() const;
    void refreshTones();

    QTabBar *TabControl1;
    ToneGrid *DrawGrid1;
    QMenu *gridMenu;
    SliderPair pair1, pair2, pair3, pair4, pair5, pair6, pair7, pair8, pair9, pair10;
    QCheckBox *CheckBox1;
    QTabWidget *PageControl1;
    PaletteBar *Image1;
    QRadioButton *RadioGroup1[4];
    QComboBox *ComboBox1;
    QPushButton *Button1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;
    QStatusBar *StatusBar1;

    // Asks for an anchor colour; the colour dialog unless a test replaces it.
    std::function<QColor(QColor)> askColour;

private:
    QWidget *buildHueGroup();
    QWidget *buildToolPages();
    QWidget *buildButtons();
    void drawToneCell(QPainter &painter, QRect r, int i);
    int referenceDifference(int i) const;

    TForm1 *form1_;
};

extern TForm3 *Form3;

} // namespace mirelka
