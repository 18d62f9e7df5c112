#pragma once
// Ostrevo's strip engine: the result and source panoramas, the list of strip widths, and the
// operations of the main window that take a strip from the current frame, append it, replace
// the live strip, remove strips, restart, and run the back and forward macros. The window owns
// one engine and puts its buttons, fields, slider and menu items on these methods; the engine
// knows no widget.
//
// The live strip, the last one, always shows the frame at the slider position. The current
// frame comes from the background separation model, loaded through a frame folder. Moves of
// the slider made here run TrackBar1Change when the position actually changes.
//
// While a step or a macro runs (busy()), every change the user could make to the live strip,
// the panoramas or the frames is refused: setPosition, the parameter setters, the rotation and
// flip items and openFrames return false; the window also disables them on busyChanged().

#include "background_separation.h"
#include "frame_folder.h"
#include "panorama_buffer.h"
#include "ten_work.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <array>
#include <memory>
#include <vector>

namespace ostrevo {

class StripEngine : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMinWidth = 1, kMaxWidth = 2000;        // "Ширина"
    static constexpr int kMinRotation = -900, kMaxRotation = 900; // "Вращение"

    explicit StripEngine(BackgroundSeparation &separation, QObject *parent = nullptr);
    // Stops the macro and joins the ten workers before the panoramas go.
    ~StripEngine() override;

    // Opening frames: the strip list for 2 x count strips, rotation 0 and no flips, the slider
    // at 1 of count, the background frame and background dropped, then a restart and one more
    // take, so that two strips of frame 1 lie in the panorama. False, keeping everything as it
    // was, when busy, when the folder holds no frame or the first frame cannot be read (a
    // message tells which).
    bool openFrames(std::shared_ptr<const FrameFolder> folder);
    // The frame files are about to be deleted: the panoramas, the strips and the slider stay,
    // and every later read of a frame is refused with that frame's message. False when busy
    // (a step's workers are reading the files).
    bool dropFrameFiles();

    // --- the operations, named after the main window's handlers ---
    bool N25Click();       // take a strip from the current frame and compose
    bool N29Click();       // compose: cut MINUS columns, append Part / Part2
    bool Preview1Click();  // restart the panorama; false, changing nothing, when the frame cannot be read
    bool TrackBar1Change(); // load the frame at the slider, replace the live strip
    bool SpinEdit1Change(int rotation);    // "Вращение"
    bool SpinEdit3Change(int width);       // "Ширина"
    bool SpinEdit4Change(int perspective); // "Перспектива"
    void BitBtn3Click(); // "Далее"
    void BitBtn2Click(); // "Пропустить"
    void BitBtn1Click(); // "Назад"
    void N24Click();     // remove AUTO_COUNTER strips, step back as many frames
    void N101Click();    // "Назад (10)"
    void N1001Click();   // "Назад (100)"
    void N10001Click();  // "Назад (1000)"
    void N102Click();    // "Далее (10)": the ten-frame step
    void N1002Click();   // "Далее (100)"
    void N10002Click();  // "Далее (1000)"
    void Timer3Timer();  // one ten-frame step of a timed macro
    void N38Click();     // "Отменить автокоманды"
    bool N01Click();     // "Поворот 0°"
    bool N901Click();    // "Поворот 90°"
    bool N1801Click();   // "Поворот 180°"
    bool N2701Click();   // "Поворот 270°"
    bool N13Click(bool checked); // "Отразить сверху-вниз"
    bool N15Click(bool checked); // "Отразить слева-направо"

    // The user's move of the frame slider: clamped to 1 .. pictures(); runs TrackBar1Change on
    // an actual change. False when refused (busy) or when the frame cannot be read, the slider
    // then staying where it was.
    bool setPosition(int position);

    // --- state ---
    bool loaded() const { return m_loaded; }
    // A strip operation, a ten-frame step or a timed macro is under way.
    bool busy() const { return m_busy || m_timer3.isActive(); }
    bool stepRunning() const { return m_step != nullptr; }
    bool macroRunning() const { return m_timer3.isActive(); }
    int position() const { return m_position; }
    int pictures() const { return m_pictures; }
    int frames() const { return m_frames; }
    int maxFrames() const { return int(m_widths.size()); }
    int autoCounter() const { return m_autoCounter; }
    // The widths of the strips in use, oldest first.
    std::vector<int> stripWidths() const;
    int stripWidth() const { return m_stripWidth; }
    int rotation() const { return m_settings.rotation; }
    int perspective() const { return m_settings.perspective; }
    const FrameSettings &frameSettings() const { return m_settings; }
    int imageWidth() const { return m_imageSx; }
    int imageHeight() const { return m_imageSy; }
    std::shared_ptr<const FrameFolder> folder() const { return m_folder; }
    BackgroundSeparation &separation() { return m_separation; }

    // The panoramas, read-only and without a copy, valid until the panoramas next change.
    // While a ten-frame step runs they end before the ten slots the workers are writing.
    QImage resultPanorama() const;
    QImage sourcePanorama() const;
    int panoramaWidth() const { return m_result.width(); }
    int panoramaHeight() const { return m_result.height(); }

    // The status bar texts.
    QString frameText() const;         // "Кадр 5 из 100"
    QString panoramaSizeText() const;  // "Размеры пано: 40x60"
    QString usedFramesText() const;    // "Использованых кадров:  2"

signals:
    void message(const QString &text);
    // Width, contents or status texts of the panoramas changed (a compose or a finished step).
    void panoramaChanged();
    // The slider moved (by the engine or by setPosition).
    void positionChanged(int position);
    // The current frame was loaded into the separation model; backgroundDropped when the
    // background frame no longer fitted it and was dropped.
    void frameLoaded(int position, bool backgroundDropped);
    // The panorama restarted (rotation or flips may have changed the cell sizes).
    void restarted();
    void busyChanged(bool busy);

private:
    // What a ten-frame step changes, as it was before.
    struct Checkpoint {
        int width = 0, frames = 0, liveWidth = 0, position = 0;
    };

    bool requireLoaded();
    bool loadCurrentFrame();
    bool moveSlider(int position);
    bool replaceLiveStrip();
    bool setSetting(int FrameSettings::*field, int value);
    // Takes settings and restarts the panorama with them; false, changing nothing, while busy or
    // when the frame cannot be read.
    bool restartWith(const FrameSettings &settings);
    bool setAngle(int angle);
    bool setFlip(bool FrameSettings::*field, bool checked);
    void tenFrameStep();
    void startMacro(int runs);
    void stopMacro();
    void updateBusy();
    void undoStep(const Checkpoint &checkpoint);
    void Timer4Timer(const std::shared_ptr<TenStepRun> &run);

    BackgroundSeparation &m_separation;
    std::shared_ptr<const FrameFolder> m_folder;
    FrameSettings m_settings;
    int m_stripWidth = 20;
    int m_imageSx = 0, m_imageSy = 0;
    int m_pictures = 0;
    int m_position = 1;
    bool m_loaded = false;
    bool m_busy = false;      // BUSY
    bool m_busyShown = false; // busy() as last signalled

    PanoramaBuffer m_result, m_source;
    QImage m_part, m_part2;
    std::vector<qint16> m_widths; // WIDTH, MAX_FRAMES entries
    int m_frames = 0;             // FRAMES
    int m_plus = 0, m_minus = 0;  // PLUS, MINUS
    int m_autoCounter = 0;        // AUTO_COUNTER
    QTimer m_timer3;

    // The ten-frame step under way and what undoes it.
    std::shared_ptr<TenStepRun> m_step;
    Checkpoint m_checkpoint;
    std::array<std::unique_ptr<TenWork>, TenStepRun::kWorkers> tw;
};

} // namespace ostrevo
