#pragma once
// The export dialog: where ffmpeg is, the picture type and quality, and the export itself,
// which writes the page, style sheet and script at once, then renders the pictures and
// converts the sounds side by side while the dialog shows the picture progress. While an
// export runs its button is disabled and closing the dialog stops it.

#include "export_images.h"
#include "language.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;

namespace quellin {

class TForm1;

class TForm6 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm6(TForm1 *main);
    ~TForm6() override;

    void setLanguage(Language language);
    bool running() const { return m_export->isRunning(); }

    void FormShow();
    void Edit1Exit();
    // Asks for the program when file is empty.
    void Button1Click(const QString &file = QString());
    void Button2Click();
    void ComboBox1Change(int index);
    void TrackBar1Change(int position);
    void Edit3Exit();
    void Button4Click();
    void Button5Click();
    void Button7Click();

signals:
    // The export ended (finished, stopped or failed to start).
    void exportEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void exportFinished(const WebExport::Result &result);
    void message(const char *english, const char *russian, bool warning = false);
    void setRunning(bool running);

    TForm1 *m_main;
    WebExport *m_export;
    QString m_page;          // the page of the export that runs
    bool m_closeWhenDone = false;
    bool MANUAL2 = false;    // the slider is set by code: its handler stays quiet

    QLabel *Label1, *Label2, *Label3;
    QLineEdit *Edit1, *Edit3;
    QPushButton *Button1, *Button2, *Button4, *Button5, *Button7;
    QComboBox *ComboBox1;
    QSlider *TrackBar1;
    QCheckBox *CheckBox1;
    QProgressBar *ProgressBar1;
};

} // namespace quellin
