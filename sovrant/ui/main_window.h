#pragma once
// Sovrant's main window: the frame, shadow, transformation and save settings on one tab, the
// list of pictures on the second and a source and result preview on the third. The batch
// dialog composes and saves the whole list.

#include "settings.h"

#include <QImage>
#include <QMainWindow>
#include <QStringList>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTableWidget;
class QTabWidget;
class QTimer;

namespace sovrant {

class ColourBox;
class PreviewImage;

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // files: the pictures given on the command line, absolute; with any, the batch starts one
    // second after start. settingsFile: Sovrant.ini, read now and written when the window
    // closes.
    explicit TForm1(const QStringList &files = {}, const QString &settingsFile = QString(), QWidget *parent = nullptr);
    ~TForm1() override;

    // The settings as the controls hold them, and put into the controls.
    Settings currentSettings() const;
    void applySettings(const Settings &settings);

    // The list.
    QStringList files() const;
    void addFiles(const QStringList &files);
    int currentRow() const; // 0-based, -1 for an empty list
    void setCurrentRow(int row);

    // The last composition: the picture it came from, the result.
    const QImage &result() const { return m_result; }
    QString resultSource() const { return m_resultSource; }
    bool autoClose() const { return m_autoClose; }

    // Handlers.
    void N14Click();             // empty the list
    void N3Click();              // add files
    void N27Click();             // remove the selected rows
    void BitBtn1Click();         // batch run
    void BitBtn5Click();         // save the current row's result
    void BitBtn6Click();         // save the result as
    void N5Click();              // end without writing the settings
    void N17Click();             // previews at natural size
    void N18Click();             // previews stretched
    void N20Click();             // show the source
    void N21Click();             // show the result
    void BitBtn4Click();         // previous row
    void BitBtn7Click();         // next row
    bool StringGrid1DblClick();  // compose the current row; false when nothing was composed
    void Button1Click();         // choose the output folder
    void N6Click();              // help file
    void N8Click();              // web help
    void N10Click();             // about box

    // The dialogs: chosen names (empty when cancelled), the folder, and messages. Tests answer
    // in their place.
    std::function<QStringList()> askOpenNames;
    std::function<QString(int &filterIndex)> askSaveName; // filterIndex 1..4 as offered
    std::function<QString(const QString &start)> askFolder;
    std::function<void(const QString &text)> showMessage;

    // Controls, named as the handlers read them.
    QTabWidget *PageControl1;
    QWidget *SettingsTab, *ListTab, *PreviewTab;
    QTabWidget *PageControl2;
    QWidget *SourceTab, *ResultTab;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5;
    ColourBox *ColorBox1, *ColorBox2, *ColorBox3, *ColorBox4, *ColorBox5;
    QSlider *TrackBar1;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
    QRadioButton *RadioButton5, *RadioButton6, *RadioButton7, *RadioButton8;
    QRadioButton *FileType[5];
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit7;
    QCheckBox *CheckBox1, *CheckBox2;
    QPushButton *Button1;
    QTableWidget *StringGrid1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7, *BitBtn8;
    PreviewImage *Image1, *Image2;
    QLabel *StatusPanel[3];
    QAction *N17, *N18;
    QTimer *Timer1;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *createSettingsTab();
    QWidget *createListTab();
    QWidget *createPreviewTab();
    void createMenus();
    void refreshStatus();
    void setRows(const QStringList &files);
    bool composeRow(int row);
    void saveResultAs(const QString &fileName);

    QString m_settingsFile;
    bool m_autoClose = false;
    QImage m_source;
    QImage m_result;
    QString m_resultSource;
};

extern TForm1 *Form1;

} // namespace sovrant
