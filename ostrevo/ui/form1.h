#pragma once
// TForm1: Ostrevo's main window. The user opens a video, whose frames ffmpeg writes into the
// work folder, moves through them on the thumbnail row and the slider, builds the strip
// panorama with the buttons and macros of the strip engine, separates the object from a
// background frame in TForm9, saves the result with its companions and hands the saved file
// to Ostrevo_Editor.

#include "form9.h"
#include "strip_engine.h"
#include "thumbnail_atlas.h"

#include "ffmpeg_runner.h"

#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>

#include <functional>
#include <memory>

class FfmpegRunner;
class QAction;
class QActionGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class PictureView;

namespace ostrevo {

class TForm2;
class ThumbnailGrid;

class TForm1 : public QMainWindow, public Form9Host
{
    Q_OBJECT
public:
    // iniFile: Ostrevo.ini, read here and written when the window closes.
    explicit TForm1(const QString &iniFile, QWidget *parent = nullptr);
    ~TForm1() override;

    // Form9Host
    bool framesLoaded() const override;
    int framePosition() const override;
    std::shared_ptr<const FrameFolder> frames() const override;
    FrameSettings frameSettings() const override;

    QString CurPath;  // the program folder
    QString FFMPEG;   // the ffmpeg program
    QString TEMP_DIR; // the work folder, ending with "/"
    QString IniFileName;
    // The file last saved; "Улучшить" hands it to the editor.
    QString SavedFileName;
    int SaveFilterIndex = 1; // the type last chosen in the save dialog, shown first next time
    // The editor program and the process id of the copy started last (0 before any).
    QString EditorProgram;
    qint64 EditorPid = 0;

    // The file dialogs, replaceable: the video to open (empty: cancelled), and the name to
    // save under with the filter index 1 (JPEG), 2 (PNG) or 3 (bitmap): shown first on the way
    // in, chosen on the way out. It does not ask about replacing: the save does, by the names
    // it writes.
    std::function<QString()> askVideoFile;
    std::function<QString(int &filterIndex)> askSaveFile;

    StripEngine &engine() { return *m_engine; }
    TForm2 *Form2 = nullptr;
    TForm9 *Form9 = nullptr;
    ThumbnailGrid *DrawGrid1 = nullptr;
    PictureView *ScrollBox1 = nullptr;
    QSlider *TrackBar1 = nullptr;
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit3 = nullptr, *SpinEdit4 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr,
                *BitBtn5 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *StatusBar1[7] = {};
    QActionGroup *StyleItems = nullptr;
    QAction *N22 = nullptr; // "Уместить по высоте"

    // The handlers of the menus and buttons.
    void N4Click();  // "Открыть видео"
    void N33Click(); // "Открыть изображения в рабочей папке"
    void N19Click(); // "Сохранить"
    void N20Click(); // "Настройки"
    void N30Click(); // "Очистить рабочую папку"
    void N9Click();  // "Справка"
    void N11Click(); // "О программе"
    void N22Click(); // "Уместить по высоте"
    void BitBtn4Click(); // "Сохранить"
    void BitBtn5Click(); // "Улучшить"
    void DrawGrid1Click(int column);
    void DrawGrid1DblClick();
    void FormResize();

    // The checked style's name, "Cyan Night" when none is.
    QString checkedStyle() const;
    // Whether frames are being extracted (from "Открыть видео" until ffmpeg has gone).
    bool extracting() const { return m_runner->isRunning(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMenus();
    QWidget *buildCentre();
    void buildStatusBar();
    void makeEngine();
    // Deletes the frame files of the work folder (not while busy); the panorama made from them
    // stays. Returns how many could not be deleted.
    int deleteFrames();
    bool checkFolders();
    void openFrames(const QString &caption);
    // True, after saying so, while an extraction given up on may still write the work folder.
    bool earlierExtractionWrites();
    void moveTo(int position);
    void panoramaChanged();
    void positionChanged(int position);
    void restarted();
    void busyChanged(bool busy);
    void message(const QString &text);
    bool save();
    // "Отмена" of the extraction's dialog, and the extraction's end.
    void stopExtraction();
    void extractionEnded(FfmpegRunner::Outcome outcome);

    std::unique_ptr<StripEngine> m_engine;
    Thumbnails *m_thumbnails = nullptr;
    QString m_framesFolder; // the work folder the open frames came from
    FfmpegRunner *m_runner = nullptr;
    QPointer<QProgressDialog> m_extraction; // shown while frames are extracted
    QString m_extractedVideo;
    QList<QAction *> m_rotationItems;
    QAction *m_flipUpDown = nullptr, *m_flipLeftRight = nullptr;
    QList<QWidget *> m_busyLocked;
    QList<QAction *> m_busyLockedItems;
};

} // namespace ostrevo
