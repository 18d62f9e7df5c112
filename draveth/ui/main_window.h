#pragma once
// Draveth's one window: the photo and drawing panes on the left, the preview and the
// conversion settings on the right. Draveth.ini is read half a second after the window is made
// and written when the window is asked to close.

#include "draveth_settings.h"
#include "drawing_filter.h"
#include "spy_images.h"
#include "thumbnail_updater.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QSplitter;
class QStackedLayout;
class QTabWidget;
class QTimer;
class QTreeView;
class SoundPlayer;

namespace draveth {

class ColourSwatch;
class FitImageView;
class ThumbnailGrid;

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // iniPath: the settings file; picturesFolder: where the panes go when the file names no
    // usable folder.
    explicit TForm1(const QString &iniPath, const QString &picturesFolder = userPicturesFolder(),
                    QWidget *parent = nullptr);
    ~TForm1() override;

    // Start and end.
    void Timer5Timer();
    void FormCloseQuery();
    bool settingsRead() const { return settingsRead_; }

    // Menus.
    void N12Click(); // "Выход": ends without writing the settings
    void N901Click();
    void N1801Click();
    void N2701Click();
    void N5Click();
    void N6Click();
    void N13Click();
    void N17Click();
    void N15Click();
    void N10Click(); // width and height exchanged
    void setSizePreset(int width, int height);

    // Settings controls.
    void TrackBarChange(QSlider *bar, QLineEdit *field);
    void Edit4Exit();
    void Edit3Exit();
    void Edit5Exit();
    void ComboBox2Change();
    void ShapeMouseDown(ColourSwatch *swatch);
    void Image3Click();
    void Image4Click();
    void PageControl2Change();
    void FormResize();
    void N11Click(); // background gradient preview
    void N16Click(); // pencil gradient preview
    void ComboBox5Exit();

    // The conversion of the photo in the preview (or of its selected part).
    void N23Click();

    // Panes.
    void DirectoryListBox1Change() { folderChanged(0); }
    void DirectoryListBox2Change() { folderChanged(1); }
    void Timer1Timer() { reloadPane(0); }
    void Timer3Timer() { reloadPane(1); }
    void Timer2Timer() { repaintPane(0); }
    void Timer4Timer() { repaintPane(1); }
    void N3Click() { paneGeometry(0); }
    void N8Click() { paneGeometry(1); }
    void DrawGrid1Click() { gridClick(0); }
    void DrawGrid2Click() { gridClick(1); }
    void DrawGrid1DblClick();
    void N7Click();  // "Обновить"
    void N27Click(); // "Переименовать"
    void N25Click(); // "Удалить"
    void N28Click(); // "Удалить все"
    void Edit6Exit() { renameExit(0); }
    void Edit7Exit() { renameExit(1); }

    // Points a pane at a folder, as a choice in its folder list does.
    void setPaneFolder(int pane, const QString &dir);
    QString paneFolder(int pane) const;
    // The settings as the controls hold them.
    DravethSettings currentSettings() const;
    DrawingSettings drawingSettings() const;

    // What the window asks the user, replaceable for tests: a colour (false when cancelled),
    // a picture file ("" when cancelled), a Yes/No question.
    std::function<bool(quint32 &colour)> askColour;
    std::function<QString()> askPictureName;
    std::function<bool(const QString &title, const QString &text)> askYesNo;

    QString CurPath;
    QString InputDir, OutputDir;
    QString ShowFileName1, ShowFileName2;
    int xx1 = 0, xx2 = 0, yy1 = 0, yy2 = 0;
    bool BUSY = false, BUSY2 = false;

    std::unique_ptr<SpyImages> SI1, SI2;
    std::array<PhotoUpdater *, ThumbnailUpdater::PerWatcher> PU{};
    std::array<PictureUpdater *, ThumbnailUpdater::PerWatcher> PU2{};

    // Controls.
    QComboBox *ComboBox1, *ComboBox2, *ComboBox4, *ComboBox5, *ComboBox6;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4;
    QSlider *TrackBar1, *TrackBar2, *TrackBar3;
    QLabel *Label3; // "Качество"
    QTabWidget *PageControl2, *PageControl3;
    ColourSwatch *Shape1, *Shape2, *Shape3, *Shape4, *Shape5, *Shape6, *Shape7, *Shape8;
    FitImageView *Image1, *Image2, *Image3, *Image4, *Image5, *Image6;
    QGroupBox *GroupBox11; // the preview's frame
    QGroupBox *PhotoPane, *DrawingPane;
    QTreeView *DirectoryListBox1, *DirectoryListBox2;
    ThumbnailGrid *DrawGrid1, *DrawGrid2;
    QTimer *Timer1, *Timer2, *Timer3, *Timer4, *Timer5;
    QLabel *StatusPanel[4];
    QSplitter *Splitter5;
    QMenu *PopupMenu1; // the grids' menu
    QMenu *PopupMenu2; // the photo view's menu
    QAction *N7, *N27, *N25, *N28;
    QString tileFile, backgroundFile; // what the picture dialogs hold

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Pane
    {
        QTreeView *tree = nullptr;
        ThumbnailGrid *grid = nullptr;
        QLineEdit *edit = nullptr;
        SpyImages *watcher = nullptr;
        QTimer *reload = nullptr, *repaint = nullptr;
        bool *busy = nullptr;
        FitImageView *view = nullptr;
        QString *shown = nullptr;
        QLabel *status = nullptr;
        QString statusText;
        QString folder;
        bool renameCancelled = false;
    };

    void buildMenus();
    QWidget *buildPanes();
    QWidget *buildPane(int index, const QString &caption);
    QWidget *buildPreview();
    QWidget *buildSettings();
    QWidget *buildResampling();
    QWidget *buildStrokes();
    QWidget *buildPencil();
    QWidget *buildBackground();
    QWidget *buildSaving();
    void applySettings(const DravethSettings &s);

    void folderChanged(int pane);
    void reloadPane(int pane);
    void repaintPane(int pane);
    void paneGeometry(int pane);
    void drawCell(int pane, QPainter &p, int col, int row, const QRect &rect);
    void gridClick(int pane);
    bool showFile(int pane, const QString &path);
    int currentEntry(int pane) const; // -1 when the current cell holds no file
    int focusedPane() const;
    void renameExit(int pane);

    void turnPhoto(const std::function<void(const QImage &, QImage &)> &turn);
    void bandDown(QMouseEvent *event);
    void bandMove(QMouseEvent *event);
    void bandUp(QMouseEvent *event);
    void loadPictureInto(FitImageView *view, const QString &file);
    void message(const QString &text);

    QString iniPath_;
    QString picturesFolder_;
    bool settingsRead_ = false;
    bool shownOnce_ = false;
    QString loadedPhoto_; // the file the photo view shows, the name its drawing takes
    QFileSystemModel *folders_ = nullptr;
    // Set while the folder model removes rows: the trees then move their current items
    // themselves, which is no choice of the user's.
    bool foldersRemoving_ = false;
    QStackedLayout *previewStack_ = nullptr;
    Pane panes_[2];
    int lastFocusedPane_ = 0;
    SoundPlayer *sound_ = nullptr;
};

extern TForm1 *Form1;

} // namespace draveth
