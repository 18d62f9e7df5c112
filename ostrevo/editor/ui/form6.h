#pragma once
// Ostrevo_Editor's main window: the strip triple's three layers, one shown at a chosen scale,
// the eraser, undo and redo, mirror, open and save.

#include "eraser.h"
#include "strip_tools.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class PictureView;
class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QSlider;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace ostrevo_editor {

class StripDocument;
class TForm11;

class TForm6 : public QMainWindow
{
    Q_OBJECT
public:
    // iniFile: Ostrevo's settings file (read only).
    explicit TForm6(const QString &iniFile, QWidget *parent = nullptr);
    ~TForm6() override;

    // Menu and tool handlers.
    void N22Click();                     // "Открыть"
    void N32Click(const QString &file);  // open a triple
    void N2Click();                      // "Сохранить"
    void N7Click();                      // "Сохранить как"
    void N17Click();                     // "Отмена"
    void N18Click();                     // "Повтор"
    void N13Click();                     // refresh the view
    void N15Click();                     // status bar
    void N5Click();                      // mirror
    void N26Click();                     // help
    void N28Click();                     // about
    void N21Click();                     // build the brush
    void ToolButton15Click();            // the eraser tool
    void ToolButtonClick(int index);     // the tool of a button, in the order of Tool
    void PageControl1Change(int index);  // a page became active: its tool is chosen
    void N16Click();                     // all tool buttons raised
    void N14Click();                     // refresh, then a snapshot under the current tool
    void RevertEdits();                  // drops the pixel editor's paints
    void TrackBar3Change(int value);     // "Ускорение"
    void Edit3Exit();
    void TrackBar1Change(int value);     // "Радиус"
    void TrackBar2Change(int value);     // "Смешивание слоёв"
    void Edit1Exit();
    void Edit2Exit();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();

    // Mouse on the picture, in display pixels.
    void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint p);
    void Image1MouseMove(QPoint p);
    void Image1MouseUp(Qt::MouseButton button, QPoint p);
    void Image1MouseLeave();
    // The tool chosen now.
    Tool currentTool() const { return m_tool; }
    // The pixel editor; null until first opened.
    TForm11 *pixelEditor() const { return Form11; }

    StripDocument &document() { return *m_doc; }
    // Display width over picture width; 1 while no picture is open.
    double scale() const { return SCALE; }
    // Beeps given for nothing to undo or redo.
    int beepCount() const { return m_beeps; }

    // The command-line file Timer4 opens.
    QString CommandLineFile;
    // The save dialog's file name and filter index (1 JPEG, 2 PNG, 3 BMP).
    QString SaveFileName;
    int SaveFilterIndex = 1;
    int OpenFilterIndex = 1;

    QString CurPath, TEMP_DIR, REGIM;
    bool LOADED = false;
    double SCALE = 1;
    int MOUSE_X = 0, MOUSE_Y = 0;
    int RADIUS = 10, OPACITY = 80, ACCELERATION = 5;
    int ERASER_MODE = -1;
    int X0 = 0, Y0 = 0, ACCELERATION_LEVEL = 0;

    PictureView *ScrollBox1;
    QAction *N22, *N2, *N7, *N25, *N17, *N18, *N13, *N12, *N1001, *N2001, *N3001, *N10, *N8, *N9, *N5, *N26, *N28;
    QActionGroup *ScaleGroup, *LayerGroup;
    QToolButton *ToolButton15;
    QToolButton *ToolButtons[kToolCount] = {};
    QTabWidget *PageControl1;
    QSlider *TrackBar1, *TrackBar2, *TrackBar3 = nullptr;
    QLineEdit *Edit1, *Edit2, *Edit3 = nullptr;
    TForm11 *Form11 = nullptr;
    QLabel *StatusPanel[5];
    QTimer *Timer1, *Timer2, *Timer3, *Timer4;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The save dialog, then the question when the names the save writes (with the ending of the
    // type chosen) exist: false when the user cancels or declines. Keeps the name and type.
    bool askSaveName();
    void createMenus();
    void createToolBar();
    void createPages();
    void createStatusBar();
    void createTimers();
    void paintOutline(QPainter &painter);
    void createToolButtons(QToolBar *bar);
    void createToolPages();
    void applyTool(QPoint release);
    void openPixelEditor(QPoint p);
    void endStroke();
    void beep();
    void showMessage(const QString &text);
    int visibleLayer() const;

    std::unique_ptr<StripDocument> m_doc;
    std::shared_ptr<const Brush> m_brush;
    bool m_outline = false;
    Tool m_tool = Tool::Eraser;
    // A press of a band or acceleration tool on the picture, until its release.
    bool m_toolPress = false;
    QPoint m_selectionEnd;
    AccelerationDrag m_accel;
    QPoint m_outlineCentre;
    QSize m_rememberedSize;
    int m_beeps = 0;
};

// The window style by the name stored in Ostrevo's settings.
void applyStyleByName(const QString &name);

} // namespace ostrevo_editor
