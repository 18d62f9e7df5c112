#pragma once
// Quorisk's main window: a JPEG panorama shown at a chosen zoom; a click on it moves the
// clicked point to the middle by a cyclic shift, and the result is saved as JPEG.

#include "centre_shift.h"

#include <QMainWindow>

#include <functional>

class PictureView;
class QAction;
class QActionGroup;
class QLabel;

namespace quorisk {

class TForm2 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    // Opens a file (JPEG whatever its extension); FileError leaves the window as it was.
    void openFile(const QString &fileName);
    // Saves to fileName, which becomes the name for "Сохранить"; nothing before an open.
    void saveFileAs(const QString &fileName);

    bool LOADED() const { return pano_.loaded(); }
    const CentreShift &panorama() const { return pano_; }
    // The name "Сохранить" writes to: the opened file until "Сохранить как" chooses another.
    QString saveFileName() const { return saveName_; }

    // Handlers.
    void Open1Click();
    void Save1Click();
    void SaveAs1Click();
    void Exit1Click();
    void Reset1Click();
    void Quality1Click();
    void Help1Click();
    void WebHelp1Click();
    void About1Click();
    void N21Click(); // layout: the shown size from the zoom item
    void N22Click(); // render: repaint the shifted picture
    void Image1MouseDown(Qt::MouseButton button, QPoint pos);

    // The open and save-as dialogs: a chosen file name, or empty when cancelled. Tests answer
    // in their place.
    std::function<QString()> askOpenName;
    std::function<QString()> askSaveName;

    PictureView *ScrollBox1;
    QLabel *StatusPanel[4];
    QAction *ZoomItem[10]; // in the order of Zoom
    QAction *HorizontalShift;
    QAction *VerticalShift;
    QAction *FreeShift;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void createFileMenu();
    void createEditMenu();
    void createZoomMenu();
    void createOptionsMenu();
    void createHelpMenu();
    void createStatusBar();
    Zoom checkedZoom() const;
    ShiftMode checkedMode() const;

    CentreShift pano_;
    QString saveName_;
    QActionGroup *zoomGroup_;
};

extern TForm2 *Form2;

} // namespace quorisk
