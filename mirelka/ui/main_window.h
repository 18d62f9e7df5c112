#pragma once
// Mirelka's main window: the source photo and the painted result on two tabs, the zoom, the
// mouse turned into tone picking, brush dabs and the crop frame, opening, pasting, saving and
// the undo history. The tool panel (TForm3) and the operations panel (TForm5) float beside it
// and call the operations below.

#include "brush_tools.h"
#include "brush_window.h"
#include "desaturation.h"
#include "hue_sets.h"
#include "undo_history.h"

#include <QImage>
#include <QMainWindow>

class QAction;
class QActionGroup;
class QLabel;
class QMouseEvent;
class QScrollArea;
class QTabWidget;
class QWheelEvent;

namespace mirelka {

class PictureBox;

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // historyFolder: where the undo history lives ("" for the per-user temporary folder);
    // the lock files of the running copies lie in its "locks" subfolder.
    explicit TForm1(const QString &historyFolder = QString(), QWidget *parent = nullptr);
    ~TForm1() override;

    // Menu handlers.
    void OpenClick();
    bool OpenFile(const QString &fileName); // the open without its dialog
    void SaveClick();
    bool SaveFile(const QString &chosen, int filterEntry); // the save without its dialog
    void ExitClick();
    void CopyClick();
    void PasteClick();
    void UndoClick();
    void RedoClick();
    void RestoreClick();
    void ZoomInClick();
    void ZoomOutClick();
    void HelpClick();
    void WebHelpClick();
    void AboutClick();

    // What the panels call.
    void N19Click();          // layout of both pictures at the chosen zoom
    void N21Click();          // zoom percent into the status bar
    void PageControl1Change(); // the panel of the active tab
    void N22Click();          // brush window for the tool panel's radius
    void Rotate(int angle);
    void MirrorLeftRight();
    void MirrorUpsideDown();
    void ResizeSource(int nw, int nh);
    void RestoreBackup();
    void Desaturate(const DesaturationSettings &settings, bool fromResult);

    void setZoomLevel(int level); // FitZoom or an index of ZoomLevels
    int zoomLevel() const { return zoomLevel_; }

    // Pictures and model, shared with the panels.
    QImage source;   // Image1's picture
    QImage result;   // Image2's picture
    QImage BMP;      // stroke snapshot
    QImage BMP2;     // backup of the source
    bool LOADED = false;
    unsigned char ALT_R = 0, ALT_G = 0, ALT_B = 0;
    RCOLORS rcolors;
    BUFPERO bufpero;
    BUFPIX bufpix;
    UNDO Undo;
    CopyLocks locks;

    QTabWidget *PageControl1;
    QScrollArea *ScrollBox1;
    QScrollArea *ScrollBox2;
    PictureBox *Image1;
    PictureBox *Image2;
    QLabel *StatusPanel[6];
    QActionGroup *zoomGroup;
    QAction *fitAction;
    QList<QAction *> zoomActions;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void buildPictures();
    void buildStatusBar();
    void startHistory(const QString &historyFolder);

    void wheel(QWheelEvent *event);
    void resultPress(QMouseEvent *event);
    void resultMove(QMouseEvent *event);
    void resultRelease(QMouseEvent *event);
    void sourcePress(QMouseEvent *event);
    void sourceMove(QMouseEvent *event);
    void sourceRelease(QMouseEvent *event);
    void showPosition(QPoint pixel);
    void syncScroll();
    int shownPercent() const;

    // One dab of the tool of page at pixel (x, y); repaints only what it can change.
    void dab(int page, int x, int y, Qt::KeyboardModifiers modifiers, bool erase);
    void beginStroke(Qt::MouseButton button, int page);
    void endStroke();
    // Shows picture as the new source and result, with a new history; false, changing
    // nothing, when memory is short for it.
    bool newPicture(QImage picture);
    // newSource becomes the source (the old one the backup when backUp) and a copy of it the
    // result, and the history restarts when the size changed; nothing changes, and the user is
    // told, when memory is short for the copy.
    void replaceSource(QImage newSource, bool backUp);
    // Undo or redo: the history's entry is shown, or the message why it cannot be.
    void historyStep(bool (UNDO::*step)(QImage &));
    void restartHistory();
    void saveHistory();
    void message(const QString &text);

    int zoomLevel_ = -1;
    Qt::MouseButton strokeButton_ = Qt::NoButton;
    int strokePage_ = 0;
    QPoint framePress_;
    QString lastFolder_; // where the file dialogs open
    bool historyMissingTold_ = false;
    bool syncingScroll_ = false;
};

extern TForm1 *Form1;

} // namespace mirelka
