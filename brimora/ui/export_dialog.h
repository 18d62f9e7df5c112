#pragma once
// Brimora's export dialog: how many pictures, their type, quality, size and folder, and
// whether a viewer page comes with them. The export itself runs on the dialog's worker.

#include "export_job.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;

namespace brimora {

// What the dialog needs from the main window, which implements it.
class ExportHost
{
public:
    // The plan of an export of n pictures with the window's turn, tuning, rotation, crop and
    // background filled in; the dialog adds its own settings.
    virtual ExportPlan exportPlan(int n) const = 0;
    virtual QString language() const = 0;
    // The folder the viewer template lies in.
    virtual QString templateFolder() const = 0;

protected:
    ~ExportHost() = default;
};

class TForm8 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm8(ExportHost &host, QWidget *parent = nullptr);
    ~TForm8() override;

    // The selection's size, set by the main window before the dialog opens.
    int AREA_WIDTH = 0, AREA_HEIGHT = 0;

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr;
    QLineEdit *Edit1 = nullptr; // frame count
    QLineEdit *Edit2 = nullptr; // folder
    QLineEdit *Edit3 = nullptr; // quality
    QLineEdit *Edit4 = nullptr, *Edit5 = nullptr; // width, height
    QComboBox *ComboBox1 = nullptr; // type
    QSlider *TrackBar1 = nullptr;   // quality
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr; // proportional, viewer
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *Image1 = nullptr; // the last picture written
    ExportPicture *EP = nullptr;

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void ComboBox1Change();
    void Edit1Exit();
    void Edit3Exit();
    void Edit4Exit();
    void Edit5Exit();
    void TrackBar1Change();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void showTypeControls();
    void exportProgress(int done, const QString &file, const QImage &preview);
    void exportEnded(ExportPicture::Outcome outcome, const QString &message);

    ExportHost &m_host;
    bool m_stopped = false;
};

} // namespace brimora
