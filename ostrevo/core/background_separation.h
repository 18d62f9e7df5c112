#pragma once
// The model behind the background separation window: the current frame after the geometric
// settings, the background frame, their HSL arrays, the background column, the seven
// fields, the mask and the result.
//
// Separation is on while a background frame is set and the background column exists; then
// the mask marks the pixels that match no nearby background pixel, and the result keeps
// them and paints every other pixel with its row's background colour.
//
// A frame load recomputes at once, so the result is ready when loadFrame returns. A change
// of the fields recomputes on a worker thread: requests that arrive while one runs are
// merged, only the newest is finished, and resultChanged() tells when it is in place. Any
// later load or synchronous recompute supersedes a recompute still running.

#include "frame_pipeline.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ostrevo {

class BackgroundSeparation : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Copied,            // separation off: the result is the current frame
        Separated,         // mask and result computed (or, asynchronously, under way)
        BackgroundDropped, // the background frame no longer fits the frame and was dropped
    };

    explicit BackgroundSeparation(QObject *parent = nullptr);
    ~BackgroundSeparation() override;

    // Loads and transforms the frame file, computes its HSL array and recomputes. Raises
    // FileError (or std::bad_alloc) and changes nothing when the frame cannot be loaded.
    Outcome loadFrame(const QString &fileName, const FrameSettings &settings);
    // The same for a frame already loaded from fileName.
    Outcome loadFrame(const QImage &loaded, const QString &fileName, const FrameSettings &settings);
    // Recomputes mask and result now.
    Outcome recompute();
    // Recomputes on the worker thread; the background check and the copy when separation is
    // off happen at once.
    Outcome requestRecompute();
    // A recompute still pending on the worker thread is done now instead, so that result()
    // is that of the present fields; resultChanged() tells when it was.
    void finishPendingRecompute();

    void setParams(const SeparationParams &params) { m_params = params; }
    const SeparationParams &params() const { return m_params; }

    // The current frame becomes the background frame; the background column is built when
    // there is none (or it no longer fits). False when that was needed but impossible (no
    // current frame).
    bool makeBackgroundFrame();
    // Forgets the background frame; the column stays.
    void clearBackgroundFrame();
    // Builds the background column from the middle column of the background frame; false
    // when no background frame is set.
    bool createBackground();
    // Switches the background column off.
    void deleteBackground();

    // What a worker needs to separate a frame the same way.
    SeparationSnapshot snapshot() const;
    bool separating() const;
    // Whether a recompute runs or waits on the worker thread.
    bool recomputePending() const { return m_pendingGeneration != 0; }

    const QString &currentFileName() const { return m_currentFileName; }
    const QString &backgroundFileName() const { return m_backgroundFileName; }
    bool backgroundOk() const { return m_backgroundOk; }
    const QImage &currentFrame() const { return m_current; }
    const QImage &backgroundFrame() const { return m_backgroundFrame; }
    const QImage &backgroundColumn() const { return m_column; }
    const std::vector<unsigned char> &mask() const { return m_mask; }
    const QImage &maskPicture() const { return m_maskPicture; }
    const QImage &result() const { return m_result; }

signals:
    // A recompute from the worker thread is in place.
    void resultChanged();
    // A recompute on the worker thread failed (out of memory); the result is unchanged.
    void recomputeFailed(const QString &message);

private:
    struct Job {
        quint64 generation = 0;
        QImage frame;
        std::shared_ptr<const std::vector<float>> hsl;
        SeparationSnapshot snapshot;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    // Checks the background against the frame; Separated when a mask is to be computed.
    Outcome prepare();
    Outcome install(const QString &fileName, SeparatedFrame f);
    void setMask(std::vector<unsigned char> mask);
    void cancelRunning();
    void workerLoop();
    void finished(quint64 generation, std::vector<unsigned char> mask, QImage result);

    SeparationParams m_params;
    QString m_currentFileName, m_backgroundFileName;
    bool m_backgroundOk = false;
    QImage m_current, m_backgroundFrame, m_column, m_maskPicture, m_result;
    std::shared_ptr<const std::vector<float>> m_currentHsl, m_backgroundHsl;
    std::vector<unsigned char> m_mask;

    // Worker thread: one waiting job at most, replaced by newer requests.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_waiting;
    std::shared_ptr<std::atomic<bool>> m_runningCancel;
    bool m_quit = false;
    quint64 m_generation = 0;        // the newest request (GUI thread)
    quint64 m_pendingGeneration = 0; // the request still to arrive, 0 when none (GUI thread)
    std::thread m_thread;
};

} // namespace ostrevo
