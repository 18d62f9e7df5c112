#pragma once
// Brimora's main window: three tabs that lead through the making of a turn. "Import images"
// builds the picture list and sets the rotation and the crop; "First and last frames" picks
// the run of pictures that makes one turn; "Tune positions" steps through its frames and
// tunes them through key frames. The three previews are made by the preview workers; the
// window only posts requests to them and shows what they deliver.

#include "export_dialog.h"
#include "import_dialog.h"
#include "key_frames.h"
#include "parameters_dialog.h"
#include "project_file.h"
#include "preview_geometry.h"
#include "preview_workers.h"
#include "turn_range.h"

#include <QMainWindow>
#include <QSet>
#include <QString>

#include <array>
#include <climits>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;

namespace brimora {

class PreviewImage;

class TForm2 : public QMainWindow, public ParametersHost, public ExportHost, public ImportHost
{
    Q_OBJECT

public:
    // loader reads the pictures for the previews; empty: the picture files themselves.
    explicit TForm2(PictureLoader loader = {}, QWidget *parent = nullptr);
    ~TForm2() override;

    // ParametersHost
    bool parametersLoaded() const override { return LOADED; }
    int currentFrame() const override { return TUNE_VAL; }
    TurnTuning &turnTuning() override { return m_turn; }
    void keyFramesChanged() override { Drawtunedimage1Click(); }

    // ExportHost
    ExportPlan exportPlan(int n) const override;
    QString language() const override { return LANG; }
    QString templateFolder() const override { return CurPath; }

    // ImportHost
    QString ffmpegPath() const override { return FFMPEG; }
    void setFfmpegPath(const QString &path) override { FFMPEG = path; }

    // Reads the project file path over the current project; false, with a message and the
    // current project unchanged, when it cannot be read.
    bool openProject(const QString &path);
    // Writes the current project to path (".brm.prj" appended when it does not end so);
    // false, with a message and the caption, the last project and the recent list
    // unchanged, when it cannot be written.
    bool saveProject(const QString &path);
    // The current project as the controls hold it.
    Project currentProject() const;

    // "Add images" once its dialog has given the files.
    void addPictures(const QStringList &files);
    TurnRange range() const;
    CropFields cropFields() const;
    // The tuned frame's size the tuned preview shows, for the drag scale.
    QSize tunedFrameSize() const { return m_tunedFrameSize; }

    // Program-wide state of the window, written on the window thread only.
    bool LOADED = false;
    bool MANUAL = false;
    bool TUNE_FLAG = false;
    bool TP_MUST_REDRAW = false;
    bool FL_MUST_REDRAW = false;
    bool SS_MUST_REDRAW = false;
    bool SEL_BEGIN = false;
    int ANGLE = 0;
    CropRect crop; // X1, Y1, X2, Y2
    QPoint SEL;    // SEL_X, SEL_Y: where a drag of the crop frame took it
    int TUNE_VAL = 0;
    QPoint TUNE; // TUNE_X, TUNE_Y
    quint32 BACKGROUND_COLOR = 16777215;
    QString LANG = QStringLiteral("en");
    // The program's folder (the viewer template, the default export folder) and the settings
    // file; both may be pointed elsewhere before the settings are read.
    QString CurPath;
    QString INIPath;
    QString FFMPEG;
    QString LAST_PROJECT;
    RecentProjects LastBox;
    // The save and open dialogs' file names: a set name saves or opens without asking.
    QString SaveDialogFileName, OpenDialogFileName;

    // Menus and their items, named as in the designer.
    QMenu *File1 = nullptr, *Reopen1 = nullptr, *Options1 = nullptr, *Language1 = nullptr, *Help1 = nullptr;
    QAction *New1 = nullptr, *Open1 = nullptr, *Save1 = nullptr, *Saveas1 = nullptr, *Exit1 = nullptr;
    std::array<QAction *, 10> Last{};
    QAction *Export1 = nullptr, *Backgroundcolor1 = nullptr, *English1 = nullptr, *N6 = nullptr;
    QAction *Context1 = nullptr, *About1 = nullptr, *Delete1 = nullptr;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr;
    // "Import images"
    QPushButton *Button8 = nullptr, *Button9 = nullptr, *Button10 = nullptr, *Button1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QComboBox *ComboBox1 = nullptr; // rotation
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    PreviewImage *Image1 = nullptr; // source
    // "First and last frames"
    QTabWidget *PageControl2 = nullptr;
    QWidget *TabSheet5 = nullptr, *TabSheet6 = nullptr;
    PreviewImage *Image3 = nullptr, *Image4 = nullptr, *Image5 = nullptr; // first, last, overlay
    QLabel *Label5 = nullptr, *Label6 = nullptr;
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    // "Tune positions"
    QTableView *StringGrid1 = nullptr;
    PreviewImage *Image2 = nullptr; // tuned
    QSlider *TrackBar1 = nullptr;
    QPushButton *Button2 = nullptr, *Button3 = nullptr, *Button11 = nullptr, *Button4 = nullptr, *Button5 = nullptr;
    QLabel *Label9 = nullptr;
    QComboBox *ComboBox2 = nullptr; // partner
    // Status bar panels 0 .. 5.
    std::array<QLabel *, 6> StatusPanel{};
    QTimer *Timer1 = nullptr; // reads the settings once, a second after start
    QTimer *Timer2 = nullptr;

    ShowSource *SS = nullptr;
    ShowFirstLast *SFL = nullptr;
    TunePicture *TP = nullptr;
    TForm9 *Form9 = nullptr;
    TForm3 *Form3 = nullptr;
    TForm8 *Form8 = nullptr;

public slots:
    void New1Click();
    void Button9Click();
    void Delete1Click();
    void ListBox1Click();
    void ComboBox1Change();
    void Button1Click();
    void Drawselection1Click();
    void Showstatus1Click();
    void Timer2Timer();
    void PageControl1Change();
    void SpinEdit1Change();
    void SpinEdit2Change();
    void BitBtn1Click();
    void BitBtn2Click();
    void Drawfirstandlast1Click();
    void TrackBar1Change();
    void StringGrid1Click();
    void Button2Click();
    void Button5Click();
    void ComboBox2Change();
    void Button4Click();
    void Button3Click();
    void Button11Click();
    void Drawtunedimage1Click();
    void Export1Click();
    void Backgroundcolor1Click();
    void Context1Click();
    void About1Click();
    void Button8Click();
    void Open1Click();
    void Save1Click();
    void Saveas1Click();
    void LastClick(int k); // "Reopen" entry k (1 .. 10)
    void Addlast1Click();
    void Showlast1Click();
    void ReadINI1Click();
    void SaveINI1Click();
    void Timer1Timer();
    void English1Click();
    void N6Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createMenus();
    QWidget *createImportTab();
    QWidget *createFirstLastTab();
    QWidget *createTuneTab();
    void createStatusBar();
    void createWorkers(PictureLoader loader);
    // Every caption of every window in LANG, then the status bar.
    void applyLanguage();
    // Sizes the tuning grid's columns to their headers and to the values of rows fromRow .. toRow.
    void fitTuningColumns(int fromRow = 0, int toRow = INT_MAX);
    void applyProject(const Project &project, const QString &path);
    // The message that refuses a path with a line break.
    void refuseLineBreak(const QString &path);

    void Image1MouseDown(Qt::MouseButton button, QPoint p);
    void Image1MouseMove(Qt::MouseButtons buttons, QPoint p);
    void Image1MouseUp(Qt::MouseButton button, QPoint p);
    void Image2MouseDown(Qt::MouseButton button, QPoint p);
    void Image2MouseMove(Qt::MouseButtons buttons, QPoint p);
    void Image2MouseUp(Qt::MouseButton button, QPoint p);
    void endDrags();

    // The tuning tab for the current range: grid, partner list, slider, status bar.
    void restoreTuningTab();
    void showRange(const TurnRange &r);
    void setFirstLastSpins(const TurnRange &r);
    // List entry index, or "" when there is none (the list may have shrunk since).
    QString picturePath(int index) const;
    FirstLastRequest firstLastRequest(const QString &left, const QString &right) const;
    void showSource(const SourceResult &result);
    void showFirstLast(const FirstLastResult &result);
    void showTuned(const TuneResult &result);
    // Each picture that fails to load is reported once, not at every retry.
    void reportFailures(const std::vector<LoadFailure> &failures);
    // Whether the tuned frames of a crop of that size fit the memory; when not, says so (for a
    // preview only when the size differs from the one refused last).
    bool cropFits(QSize crop, bool always);
    void stopWorkers();

    TurnTuning m_turn;
    QSize m_tunedFrameSize;
    bool m_movingFrame = false; // the crop drag moves the frame rather than drawing a new one
    QSet<QString> m_reported;
    QSize m_refusedCrop;
    bool m_settingsRead = false; // settings are written at the end only once they were read
};

// The main window, created by the entry point.
extern TForm2 *Form2;

} // namespace brimora
