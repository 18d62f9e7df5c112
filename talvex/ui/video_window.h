#pragma once
// The video window of Talvex_3D: opens a video in the preview decoder, shows its frames with
// the belts of the view points, sets the belt, rotation, mirror, view-point and frame-range
// parameters of the panorama model, and starts, watches, cancels and finishes a build.

#include "window_links.h"

#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QMenuBar;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QThread;
class QTimer;
class VINTOREL;

namespace talvex {

class TForm1;

// A track bar that also shows a selected range (the frames of the build) under its groove.
class SelectionSlider : public QSlider
{
    Q_OBJECT
public:
    explicit SelectionSlider(Qt::Orientation orientation, QWidget *parent = nullptr);
    void setSelection(int start, int end);
    int selStart() const { return selStart_; }
    int selEnd() const { return selEnd_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int selStart_ = 0;
    int selEnd_ = 0;
};

// Shows a picture scaled to fit, keeping its proportions, centred, with the belts of the view
// points marked over it at display scale: a red band at least two display pixels wide between
// two black display columns, so that a belt stays visible on a small preview and on red.
class PreviewPicture : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewPicture(QWidget *parent = nullptr);
    // belts: the first column of each view point's belt in the picture; beltWidth columns each.
    void setPicture(const QImage &picture, std::vector<int> belts = {}, int beltWidth = 1);
    const QImage &picture() const { return picture_; }
    // Where the picture is drawn in the widget.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture_;
    std::vector<int> belts_;
    int beltWidth_ = 1;
};

// A status panel: a text wider than the panel ends in "…" where it is cut, and shows whole as
// the panel's tool tip. text() is the whole text.
class FittedLabel : public QLabel
{
public:
    explicit FittedLabel(QWidget *parent = nullptr);
    // The text as the panel shows it.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};

class TForm2 : public QWidget, public BuildWindow
{
    Q_OBJECT
public:
    // owner: the main window, above which this window stays; it learns from this window
    // whether a build runs and how to stop one.
    explicit TForm2(TForm1 *owner = nullptr);
    ~TForm2() override;

    // What the main window calls (BuildWindow).
    // True while a build runs (its progress timer is on).
    bool Building() const override;
    // Ends a running build without a message: the workers are told to stop and joined, the
    // progress bar is hidden and the controls are unlocked.
    void StopBuild() override;
    void showInFront() override;
    void closeIfShown() override;
    void linkPanoramaWindow(PanoramaWindow *window) override;

    // Menu handlers.
    void N3Click();              // "Открыть": open a video
    // Starts opening path in the preview decoder (what "Открыть" does after its dialog) and
    // returns at once: false when it is refused (an open or a build runs, the program ends).
    // The windows stay in use while the decoder indexes the video; after a moment a dialog says
    // that the video is opening and offers "Отмена". The end comes as videoOpened.
    bool OpenVideo(const QString &path);
    // Withdraws an open under way and returns at once: its video is never shown.
    void CancelOpen();
    // True from OpenVideo until videoOpened.
    bool Opening() const { return opening_; }
    void CloseVideo() override;
    bool VideoOpen() const override { return videoOpen(); }
    bool PreviewBusy() const override { return task_ != nullptr; }
    void EndPreview() override;
    void N9Click();              // show the current frame
    void Lockcontrols1Click();
    void Unlockcontrols1Click();
    void N4Click();              // help file
    void N6Click();              // web help
    void N8Click();              // about box
    void N11Click();             // defaults

    // Control handlers, run on the user's changes only.
    void SpinEdit1Change();
    void TrackBar2Change();
    void ComboBox1Change();
    void CheckBox1Click();
    void CheckBox2Click();
    void SpinEdit2Change();
    void SpinEdit3Change();
    void TrackBar1Change();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void BitBtn10Click();
    void ComboBox2Change();
    void TrackBar3Change();
    void ComboBox3Change();
    void BitBtn1Click();         // build
    void BitBtn2Click();         // cancel
    void BitBtn11Click();        // close
    void Timer1Timer();          // build progress
    void FormShow();

    QMenuBar *MainMenu1;
    QAction *N3;                 // "Открыть"
    QAction *N11;                // "Значения по умолчанию"
    QAction *N4;
    QAction *N6;
    QAction *N8;
    QSpinBox *SpinEdit1;
    QSlider *TrackBar2;
    QComboBox *ComboBox1;
    QCheckBox *CheckBox1;
    QCheckBox *CheckBox2;
    QSpinBox *SpinEdit2;
    QSpinBox *SpinEdit3;
    SelectionSlider *TrackBar1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;
    QPushButton *BitBtn4;
    QPushButton *BitBtn5;
    QPushButton *BitBtn6;
    QPushButton *BitBtn7;
    QPushButton *BitBtn8;
    QPushButton *BitBtn9;
    QPushButton *BitBtn10;
    QPushButton *BitBtn11;
    QComboBox *ComboBox2;
    QSlider *TrackBar3;
    QComboBox *ComboBox3;
    PreviewPicture *Image1;
    QProgressBar *ProgressBar1;
    QStatusBar *StatusBar1;
    FittedLabel *Panels[5];      // 0 video, 1 duration, 2 frame, 3 progress, 4 per-worker counts
    QTimer *Timer1;

signals:
    // An open started by OpenVideo has ended: opened is true when its video is shown; false
    // when it failed (the window has said so) or was withdrawn.
    void videoOpened(bool opened);

protected:
    void showEvent(QShowEvent *event) override;
    // The title bar's close acts as "Закрыть": refused, with the waiting message, while a
    // build runs; an open under way is withdrawn.
    void closeEvent(QCloseEvent *event) override;

private:
    QMenuBar *createMenu();
    void createPreview();
    QHBoxLayout *createNavigation();
    QGroupBox *createGlueGroup();
    QGroupBox *createTransformGroup();
    QGroupBox *createFramesGroup();
    QGroupBox *createViewPointsGroup();
    QGroupBox *createPerformanceGroup();
    QHBoxLayout *createBuildButtons();
    QStatusBar *createStatusBar();
    void createTimers();
    void connectHandlers();

    // A video is open in a live preview decoder.
    bool videoOpen() const;
    // The caption, status and picture of a window without a video.
    void showNoVideo();
    void watchDecoder();
    // The preview decoder client (FR) with its decoder running, when the main window can start it.
    VINTOREL *preview() const;

    // The preview client's work runs on a thread of its own, one piece at a time: an open, a
    // frame, a close. What the window wants next waits in the fields below and starts when
    // the piece under way has ended.
    void runTask(std::function<void()> work, std::function<void()> done);
    void startNextTask();
    void startOpen();
    void openEnded(bool opened);
    void startRead();
    struct FrameRead;
    void frameRead(int position, const FrameRead &read);
    void showOpening();
    void setPosition(qint64 frame);
    void modelChanged();
    void setControlsEnabled(bool enabled);
    void showProgress();
    void freeWorkers();
    void showMessage(const QString &text);

    // The path of the open video (the build's workers open it again); empty while none is.
    QString videoPath_;
    // Set while the window changes its own controls or shows a frame.
    bool busy_ = false;
    // The frame the picture shows; -1 when none of the open video is shown yet.
    qint64 shownFrame_ = -1;
    // The preview's thread while a piece of work runs on it; taskId_ names the piece whose end
    // is awaited (an end that arrives after EndPreview is not taken).
    QThread *task_ = nullptr;
    std::uint64_t taskId_ = 0;
    bool previewEnded_ = false;
    // The open wanted or under way (opening_), its file, whether its thread has started, and
    // whether it was withdrawn (read by that thread).
    bool opening_ = false;
    bool openStarted_ = false;
    QString openPath_;
    std::shared_ptr<std::atomic<bool>> openCancelled_;
    // Shows the opening dialog a moment after the open started.
    QTimer *openDialogTimer_;
    QProgressDialog *openDialog_ = nullptr;
    // The window's record of the preview (besides videoPath_): a frame wanted, a close wanted.
    bool readWanted_ = false;
    bool closeWanted_ = false;
    // Coalesces slider drags: only the newest position is read.
    QTimer *frameTimer_;
    QTimer *decoderWatch_;
    // The main window this one reaches (null when it is gone or there is none).
    PanoramaWindow *panorama_ = nullptr;
};

// The program's video window, created at start-up.
extern TForm2 *Form2;

} // namespace talvex
