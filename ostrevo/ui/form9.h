#pragma once
// TForm9: Ostrevo's background separation window. It shows the background frame, the
// background column, the current frame after the geometric settings, the mask and the
// result, and holds the seven separation fields; the pixels come from BackgroundSeparation.

#include "background_separation.h"
#include "frame_folder.h"
#include "frame_pipeline.h"

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QAction;
class QFormLayout;

namespace ostrevo {

// What the window asks of the main window when it loads the current frame.
class Form9Host
{
public:
    virtual ~Form9Host() = default;
    virtual bool framesLoaded() const = 0;
    virtual int framePosition() const = 0;         // the frame slider, from 1
    // The frames the panorama was opened from (not the work folder as set now: the setting may
    // have changed since, or its frames been deleted and replaced by another video's).
    virtual std::shared_ptr<const FrameFolder> frames() const = 0;
    virtual FrameSettings frameSettings() const = 0;
};

class TForm9 : public QWidget
{
    Q_OBJECT
public:
    // The pages, in the order of their tabs.
    enum Page { BackgroundFramePage, BackgroundPage, CurrentFramePage, MaskPage, ResultPage };

    explicit TForm9(QWidget *parent = nullptr);
    ~TForm9() override;

    void setHost(Form9Host *host) { m_host = host; }
    BackgroundSeparation &model() { return m_model; }
    // The fields and background as the strip workers need them.
    SeparationSnapshot snapshot() const { return m_model.snapshot(); }
    SeparationParams fields() const;
    void showPage(Page page);

    // "Загрузить текущий кадр": loads and transforms the host's current frame from the frames
    // its panorama was opened from, recomputes.
    void N1Click();
    // Shows a frame the strip engine loaded into the model (its frameLoaded signal): the
    // pictures, the caption, and the notice when the background frame was dropped.
    void frameLoaded(int position, bool backgroundDropped);
    // "Пересчитать изображения", and every change of the seven fields.
    void N2Click();
    void Button1Click(); // "Сделать фоновым кадром"
    void Button2Click(); // "Очистить фоновый кадр"
    void Button3Click(); // "Создать фон"
    void Button4Click(); // "Удалить фон"
    void BitBtn1Click(); // "Значения по умолчанию"

private:
    QWidget *makePages();
    QWidget *makeFields();
    QWidget *makeButtons();
    QSpinBox *addField(QFormLayout *form, const QString &caption, int max, int value, const char *name);
    void recomputed(BackgroundSeparation::Outcome outcome);
    void showPictures();
    void message(const QString &text);

    BackgroundSeparation m_model;
    Form9Host *m_host = nullptr;

    QTabWidget *PageControl1 = nullptr;
    QLabel *Image1 = nullptr, *Image2 = nullptr, *Image3 = nullptr, *Image4 = nullptr, *Image5 = nullptr;
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr, *SpinEdit3 = nullptr; // tone, saturation, lightness
    QSpinBox *SpinEdit4 = nullptr, *SpinEdit5 = nullptr;                       // search radii
    QSpinBox *SpinEdit6 = nullptr, *SpinEdit7 = nullptr;                       // percent, radius
    QMenu *PopupMenu1 = nullptr;
    QAction *N1 = nullptr, *N2 = nullptr;
};

} // namespace ostrevo
