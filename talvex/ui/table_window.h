#pragma once
// "Табличное представление": the table pictures, one tab per layer, at a chosen zoom, saved as
// pictures.

#include "zoom_items.h"

#include <QMainWindow>

class PictureView;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QTabBar;

namespace talvex {

class TForm9;

class TForm4 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);
    ~TForm4() override;

    QMenu *FileMenu, *ZoomMenu, *HelpMenu;
    QAction *N2, *GIF1, *HTML1, *N6;                  // save, GIF, HTML, close
    QAction *N14, *N15;                               // zoom in, out
    QAction *N17, *N18, *N101, *N251, *N331, *N501, *N751, *N1001, *N1501, *N2001, *N3001;
    QAction *N9, *N11, *N13;                          // help, web help, about
    ZoomItems Zoom;
    PictureView *ScrollBox1;
    QTabBar *TabControl1;
    QLabel *StatusPanel[2];
    QProgressBar *ProgressBar1; // the GIF export's

    // The table layer shown (the window's own: choosing a tab here leaves the main window's
    // layer as it is).
    int CurrentTable() const { return current_; }

    // Handlers.
    void N3Click();  // show the current table again
    void N19Click(); // lay it out at the checked zoom
    void N14Click(); // zoom in
    void N15Click(); // zoom out
    void N2Click();  // save
    void GIF1Click(); // export the table pictures as an animated GIF
    void HTML1Click(); // publish them as a web page
    void N6Click();  // close
    void N9Click();  // help file
    void N11Click(); // web help
    void N13Click(); // about box
    void TabControl1Change(int index);
    void FormMouseWheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers);

    // The table just made: one tab per table layer, the main window's layer shown first, at
    // the top left; the window comes up in front.
    void ShowNewTable();
    // What "Сохранить" does after its dialog: file as typed, filterExt the extension of the
    // chosen filter. Tells the user how it went; true when the pictures were written.
    bool SaveTables(const QString &file, const QString &filterExt);
    // What "Экспортировать в анимированный GIF" does after its dialog: chosen + ".gif" is
    // written by a job. False when refused.
    bool ExportGifTo(const QString &chosen);
    // The table pictures' publishing dialog, made when missing; the layers it writes are shown
    // here.
    TForm9 *publishDialog();

protected:
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenus();
    void createTableArea();
    void createStatusBar();
    void selectTable(int layer);
    void tell(const QString &text);
    // The table pictures as they stand, or a message and false.
    bool haveTables(const QString &noDataText);
    // A message and true while a job runs.
    bool refuseWhileBusy();
    // The table layer a job has reached, shown with its tab and its place among the layers.
    void showJobItem(int item);

    int current_ = 0;
};

extern TForm4 *Form4;
// The table window, made when missing.
TForm4 *tableWindow(QWidget *parent);

} // namespace talvex
