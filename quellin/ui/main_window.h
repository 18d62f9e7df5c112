#pragma once
// Quellin's main window: the grid of rendered cells on the right, the settings of the
// selected cell and of the whole grid on the left, the menus, the grid's pop-up menu and the
// status bar. It owns the model, the rescale worker, the sound and the other windows.
//
// The preview and the export are reached through previewRequested() and exportRequested();
// whatever the user typed is in the model before they are sent.

#include "borders.h"
#include "grid_model.h"
#include "language.h"
#include "quellin_settings.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class SoundPlayer;

namespace quellin {

class GridView;
class ReScaleImages;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;

// Where the window finds its files; the program passes the places beside it.
struct MainWindowPlaces {
    QString settingsFile;  // Quellin.ini
    QString bordersFolder; // borders/1.jpg .. 10.bmp
    static MainWindowPlaces beside();
};

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // Loads the borders (FileError when one is missing), makes the grid "New" and creates
    // the border chooser, the style editor and the crop window.
    explicit TForm1(const MainWindowPlaces &places = MainWindowPlaces::beside(), QWidget *parent = nullptr);
    ~TForm1() override;

    // Once all windows exist: reads the settings, applies their language and loads the
    // borders (FileError, in that language, naming a border file that is missing or broken).
    void startUp();

    GridModel &model() { return m_model; }
    const Settings &settings() const { return m_settings; }
    Settings &settings() { return m_settings; }
    Language language() const { return m_settings.language; }
    SoundPlayer *sound() const { return m_sound; }
    ReScaleImages *worker() const { return RE; }
    GridView *grid() const { return DrawGrid1; }
    TForm2 *borderChooser() const { return Form2; }
    TForm4 *styleEditor() const { return Form4; }
    TForm5 *cropWindow() const { return Form5; }
    TForm3 *previewWindow() const { return Form3; }
    TForm6 *exportDialog() const { return Form6; }
    // The ten borders (null when they could not be loaded).
    const std::array<Border, kBorderCount> *borders() const { return m_borders.get(); }
    // The selected cell's array index.
    int current() const;
    // The project's caption: "Zirn Quellin", then " - " and the file once it is saved.
    QString caption() const;

    // Puts whatever is typed in a field that has not been left yet into its cell and
    // settings, as leaving it would.
    void commitPendingEdits();
    // Another window changed cell index (its shift, its hint's place or size, its rendered
    // picture): the grid shows it and, when it is the selected cell, so do the fields.
    void cellEditedElsewhere(int index);

    // Handlers (named after the controls); those that ask for a file take it as an argument
    // when it is known, and run their dialog when it is empty.
    void New1Click();
    void Open1Click(const QString &fileName = QString());
    void Save1Click(const QString &fileName = QString());
    void Saveas1Click();
    void Readini1Click();
    void Writeini1Click();
    void Showlast1Click();
    void English1Click();
    void N9Click();
    void setLanguage(Language language);
    void DrawGrid1Click(int column, int row);
    void Openpicture1Click(const QString &fileName = QString());
    void Opensound1Click(const QString &fileName = QString());
    void Button1Click();
    void Button3Click();
    void TrackBar1Change(int position);
    void TrackBar2Change(int position);
    void TrackBar3Change(int position);
    void Setthissoundforallcells1Click();
    void Setascenter1Click();
    void Redrawtable1Click();
    void ComboBox1Change(int index);
    void ComboBox2Change(int index);
    void ComboBox3Change(int index);
    void ComboBox4Change(int index);
    void ComboBox5Change(int index);
    void Edit1Exit();
    void Edit2Exit();
    void Edit3Exit();
    void Edit4Exit();
    void Edit5Exit();
    void Edit6Exit();
    void Edit7Exit();
    void Edit8Exit();
    void Edit9Exit();
    void Edit10Exit();
    void Edit15Exit();
    void Edit16Exit();
    void Memo2Exit();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Exportresult1Click();
    void Borders1Click();
    void About1Click();
    void Context1Click();
    void exit1Click();

signals:
    void previewRequested();
    void exportRequested();
    // A setting the preview lays itself out by changed (counts, sizes, centre, areas).
    void layoutChanged();
    void languageChanged(Language language);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildPopupMenu();
    QWidget *buildControls();
    QGroupBox *buildPicturesGroup();
    QGroupBox *buildCropGroup();
    QGroupBox *buildShiftGroup();
    QGroupBox *buildCentreGroup();
    QGroupBox *buildSoundGroup();
    QGroupBox *buildHintGroup();
    void buildStatusBar();
    void fitControls();
    void connectWorker();

    QLineEdit *field(const char *name, void (TForm1::*exit)());
    QSlider *slider(const char *name, void (TForm1::*change)(int));
    QLabel *label(const char *name, const QString &text);
    QComboBox *choice(const char *name, const QStringList &items, void (TForm1::*change)(int));
    QPushButton *button(const char *name, const QString &text, void (TForm1::*click)());
    QAction *action(const char *name, const QString &text, void (TForm1::*trigger)());

    // The grid and every control from the model (after "New" and "Open").
    void showModel();
    // The selected cell's values in its controls.
    void showCell();
    // The cell's shift and its hint's place and size in their fields.
    void showCellPlaces(const Cell &cell);
    void FormResize();
    void relayout();
    void playCurrentSound();
    void cellChanged();
    void showError(const QString &text);
    QString askFile(bool save, const QString &title, const QString &filter);
    void addRecent(const QString &fileName);

    MainWindowPlaces m_places;
    GridModel m_model;
    Settings m_settings;
    // False when the settings file could not be read: it is then not written over at exit.
    bool m_settingsRead = true;
    std::unique_ptr<std::array<Border, kBorderCount>> m_borders;
    ReScaleImages *RE = nullptr;
    SoundPlayer *m_sound = nullptr;
    TForm2 *Form2 = nullptr;
    TForm4 *Form4 = nullptr;
    TForm3 *Form3 = nullptr;
    TForm5 *Form5 = nullptr;
    TForm6 *Form6 = nullptr;
    QStringList m_failures; // pictures that failed in the running pass
    QString m_lastFolder;   // where the file dialogs open

    // Fields with text not yet committed, and the handlers that commit them.
    std::vector<std::pair<QLineEdit *, void (TForm1::*)()>> m_fields;
    std::vector<QLineEdit *> m_dirty;

    GridView *DrawGrid1 = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    QScrollArea *m_controls = nullptr;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10;
    QLineEdit *Edit11, *Edit12, *Edit13, *Edit14, *Edit15, *Edit16;
    QSlider *TrackBar1, *TrackBar2, *TrackBar3;
    QPlainTextEdit *Memo2;
    QMenu *PopupMenu1 = nullptr;
    QMenu *Reopen1 = nullptr;
    std::array<QAction *, 10> Last{};
    QAction *English1 = nullptr, *N9 = nullptr;
    std::array<QLabel *, 2> m_panels{};
};

} // namespace quellin
