#pragma once
// Brimora's import from video: ffmpeg writes the frames of a video as numbered pictures into a
// folder, which the user then adds with "Add images". The run goes on while the dialog stays
// responsive; closing the dialog cancels it. A folder the run made is removed again when the run
// fails or is cancelled and leaves it empty.

#include "ffmpeg_runner.h"
#include "output_set.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace brimora {

// The ffmpeg path the dialog shows and sets, and the language of its messages: the main
// window's.
class ImportHost
{
public:
    virtual QString ffmpegPath() const = 0;
    virtual void setFfmpegPath(const QString &path) = 0;
    virtual QString language() const = 0;

protected:
    ~ImportHost() = default;
};

// The arguments after the runner's own options: the video as input, overwrite, and the
// folder's numbered pattern "%5d.jpg" (".png", ".bmp" by type 0, 1, 2).
QStringList importArguments(const QString &video, const QString &folder, int type);
// What those arguments write, for the runner to take back a picture a cancel leaves unfinished.
FfmpegRunner::Output importOutput(const QString &folder, int type);

class TForm3 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm3(ImportHost &host, QWidget *parent = nullptr);
    ~TForm3() override;

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLineEdit *Edit1 = nullptr; // ffmpeg, shown only
    QLineEdit *Edit2 = nullptr; // video
    QLineEdit *Edit3 = nullptr; // folder
    QComboBox *ComboBox1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr,
                *Button5 = nullptr, *Button6 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    FfmpegRunner *runner = nullptr;

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void extractionEnded();

    ImportHost &m_host;
    // The folders the run going made: removed again (when empty) unless it succeeds.
    std::unique_ptr<OutputSet> m_folders;
};

} // namespace brimora
