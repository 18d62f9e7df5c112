#pragma once
// Talvex_3D's main window: one layer of the panorama at a chosen zoom, a tab per layer, the
// commands of the builder and the mouse gestures that edit every layer.

#include "window_links.h"
#include "zoom_items.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QActionGroup;
class QKeySequence;
class QLabel;
class QMenu;
class QProgressBar;
class QProgressDialog;
class QTabBar;
class QTimer;
class QWheelEvent;
class PictureView;
class VINTOREL;

namespace talvex {

class TForm3;
class TForm5;
class PanoJob;
class TForm6;
class TForm10;

// The program's folder, without a final "/".
extern QString CurPath;
// The per-user temporary folder of the program; empty when it could not be made safe.
extern QString TempFolder;
// File names shared with the saving, export and publishing commands.
extern QString ExportFilename;
extern QString TempFilename;
extern QString TempFileType;
// The preview decoder client, created with the main window; its decoder is started as soon
// as the window is up (previewClient() starts it at once when asked before that).
extern VINTOREL *FR;
// Picture coordinates where a mouse button went down on the picture.
extern int MOUSE_X;
extern int MOUSE_Y;

class TForm1 : public QMainWindow, public PanoramaWindow
{
    Q_OBJECT
public:
    // decoderPath: the preview decoder to start; empty means programFolder() + "/Vintorel".
    explicit TForm1(QWidget *parent = nullptr, const QString &decoderPath = QString());
    ~TForm1() override;

    // Menus and their items, named as in the designer.
    QMenu *FileMenu, *EditMenu, *ZoomMenu, *ProcessMenu, *LayersMenu, *ExportMenu, *OptionsMenu, *HelpMenu;
    QAction *N47, *N3, *N24, *N5, *GIF1, *HTML1, *N7;
    QAction *N19, *N23, *N21;
    QAction *N30, *N31, *N11, *N10, *N101, *N251, *N331, *N501, *N751, *N1001, *N1501, *N2001, *N3001;
    QAction *N26, *N27, *N32;
    QAction *N40, *N42;
    QAction *N35;
    QAction *N44;
    QAction *N13, *N15, *N17;
    QActionGroup *ZoomGroup;
    ZoomItems Zoom;

    QTabBar *TabControl1;
    PictureView *ScrollBox1;
    QLabel *StatusPanel[4];
    QProgressBar *ProgressBar2;
    QTimer *Timer2;
    QTimer *Timer4;      // reads the settings once, 1 s after start
    // The settings commands, in a pop-up menu that no control shows.
    QMenu *PopupMenu1;
    QAction *Readini1, *Writeini1, *Setsaveparams1;

    // The video window linked to this one (it asks whether a build runs, stops one, is
    // shown by "Открыть видео" and closed by "Новый"); null without one.
    BuildWindow *buildWindow() const { return buildWindow_; }

    // Handlers.
    void N47Click();   // new empty panorama
    void N3Click();    // show the video window
    void N7Click();    // exit
    void N19Click();   // copy to the clipboard
    void N23Click();   // paste from the clipboard
    void N21Click();   // undo
    void N30Click();   // zoom in
    void N31Click();   // zoom out
    void N26Click();   // mirror left to right
    void N27Click();   // mirror upside down
    void N40Click();   // reverse the layer order
    void N42Click();   // delete the current layer
    void N35Click();   // table view
    void N32Click();   // resize dialog
    void N33Click();   // resample every layer to the resize dialog's size
    void N13Click();   // help file
    void N15Click();   // web help
    void N17Click();   // about box
    void N5Click();    // save the panorama as an image set
    void N24Click();   // open an image set
    void N44Click();   // settings dialog
    void Readini1Click();
    void Writeini1Click();
    void Setsaveparams1Click();
    void Timer4Timer();
    void TabControl1Change(int index);
    void Timer2Timer();
    void FormResize();
    void FormMouseWheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers);
    void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void Image1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

    void N45Click(const QImage &picture);   // put a picture into the current layer
    void N18Click();   // lay the picture out at the current zoom, update the status
    // What the save and open commands do after their dialogs: file as typed, filterExt the
    // extension of the chosen filter (".bmp", ".gif", ".jpeg", ".jpg", ".png").
    bool SaveImages(const QString &file, const QString &filterExt);
    bool OpenImages(const QString &file);
    void GIF1Click();  // export the layers as an animated GIF
    // What the export does after its dialog: writes chosen + ".gif".
    bool ExportGifTo(const QString &chosen);
    void HTML1Click(); // publish the panorama as a web page
    // The publishing dialog, created when missing.
    TForm10 *publishDialog();
    // Makes layer item current and shows it with its tab.
    void ShowLayer(int item);
    // The settings dialog, created when missing.
    TForm6 *settingsDialog();
    // The table parameters dialog and the resize dialog, created when missing.
    TForm3 *tableDialog();
    TForm5 *resizeDialog();
    // Why a command that changes or reads the model cannot run now (a build or a job runs),
    // or empty.
    QString busyText() const;

    // What the video window calls (PanoramaWindow).
    void N38Click() override;   // show the current layer of the model
    // The picture takes the model's size, shows the current layer and is laid out again.
    void ShowModelPicture() override;
    // Rebuilds the tabs "1" .. ViewPoints with the current tab CurItem.
    void RebuildTabs() override;
    // The decoder may still be missing: a failed start only.
    VINTOREL *previewClient() override;
    void linkBuildWindow(BuildWindow *window) override;

    // Text of the zoom item that is checked ("100%", "Вписать по вертикали"...).
    QString checkedZoom() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createPictureArea();
    void createStatusBar();
    void createMenus();
    void createFileMenu();
    void createEditMenu();
    void createZoomMenu();
    void createProcessingMenus();
    void createHelpMenu();
    // An item of menu calling handler (none when null).
    QAction *addItem(QMenu *menu, const QString &caption, const QKeySequence &shortcut,
                     void (TForm1::*handler)());
    void startPreviewDecoder(const QString &decoderPath);
    bool buildRunning() const;
    bool refuseWhileBuilding();
    // Starts a job that steps through the layers: the progress bar follows it, the layer it
    // reaches is shown, and its end shows doneText or the failure.
    bool startLayerJob(std::unique_ptr<PanoJob> job, const QString &doneText);
    qint64 zoomPercent() const;
    bool previewVideoOpen() const;
    // The close waits for the job under way: it shows its progress and closes at its end.
    void closeAfterJob();
    void shutDown();

    QProgressDialog *closing_ = nullptr;

    bool shutDown_ = false;
    bool settingsRead_ = false;
    QObject *settingsDialogConnected_ = nullptr;
    BuildWindow *buildWindow_ = nullptr;
};

extern TForm1 *Form1;

} // namespace talvex
