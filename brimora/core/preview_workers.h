#pragma once
// The three preview workers of the main window, one per preview: ShowSource (the turned source
// picture), ShowFirstLast (the cropped first and last frames and their interlaced overlay) and
// TunePicture (the tuned current frame, alone or interlaced with a partner frame).
//
// Each runs on its own thread and takes one request at a time: post() hands a request over
// only while the worker is idle and returns false otherwise, so a request is never queued (the
// window retries with its state of the moment). A request carries copies of everything the
// pass reads. The result reaches the window thread by a queued call to the worker's onShow; the
// worker is idle again from that call on. A picture that fails to load is listed in the
// result's failures and taken as an empty picture; the worker never shows a message.

#include "tuned_frame.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brimora {

// Reads a picture of the turn and turns it by rotation, as loadTurnPicture does: false for an
// extension that names no picture format, FileError when the file cannot be read.
using PictureLoader = std::function<bool(const QString &path, int rotation, QImage &picture)>;

// The message that names a picture whose extension is no picture format.
QString wrongFileTypeText();

struct LoadFailure {
    QString path;
    QString message;
};

// One worker thread: it waits for a pass, runs it, and hands the pass's display step to the
// window thread. Every worker's destructor stops it first, so that it is joined before
// anything a pass touches goes.
class PreviewThread
{
public:
    // Display steps run on context's thread.
    explicit PreviewThread(QObject *context);
    ~PreviewThread();
    PreviewThread(const PreviewThread &) = delete;
    PreviewThread &operator=(const PreviewThread &) = delete;

    // A pass runs on the worker thread and returns its display step (may be empty).
    using Pass = std::function<std::function<void()>()>;
    bool post(Pass pass);
    bool isIdle() const { return m_idle.load(); }
    // Window thread: the pass under way, if any, runs on but shows nothing, because what it
    // was asked for is no longer what the window shows. The worker is idle again once it ends.
    void withdraw() { ++m_generation; }
    // Ends the thread after the pass under way, if any, and joins it; later posts are refused.
    void stop();

private:
    void run();

    QObject *m_context;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Pass m_pass;
    quint64 m_passGeneration = 0; // m_generation when m_pass was posted
    quint64 m_generation = 0;     // window thread only
    bool m_stopping = false;
    std::atomic<bool> m_idle{true};
    std::thread m_thread;
};

// What every worker shares: the loader, the display callback's context and the thread.
class PreviewWorker : public QObject
{
    Q_OBJECT

public:
    bool isIdle() const { return m_thread.isIdle(); }
    void withdraw() { m_thread.withdraw(); }
    void stop() { m_thread.stop(); }

protected:
    explicit PreviewWorker(PictureLoader loader, QObject *parent);

    bool postPass(PreviewThread::Pass pass) { return m_thread.post(std::move(pass)); }
    // Worker thread: the picture read and turned, or an empty picture with a failure listed.
    // buffer, a picture nobody else holds, may receive the turned picture.
    QImage load(const QString &path, int rotation, std::vector<LoadFailure> &failures, QImage buffer = {}) const;

private:
    PictureLoader m_loader;
    PreviewThread m_thread;
};

// ---- ShowSource ----

struct SourceRequest {
    QString path;
    int rotation = 0;
};

struct SourceResult {
    QString path;
    QImage picture; // turned
    std::vector<LoadFailure> failures;
};

class ShowSource : public PreviewWorker
{
    Q_OBJECT

public:
    explicit ShowSource(PictureLoader loader, QObject *parent = nullptr);
    ~ShowSource() override { stop(); }

    bool post(const SourceRequest &request);
    std::function<void(const SourceResult &)> onShow;
};

// ---- ShowFirstLast ----

struct FirstLastRequest {
    QString left;  // the first frame, or empty to keep the one shown
    QString right; // the last frame, or empty to keep the one shown
    int rotation = 0;
    QRect area;        // the crop; a value of -1 leaves the frames uncut
    QSize overlayBox;  // the interlace preview's size
};

struct FirstLastResult {
    QString left, right; // as requested: an empty name leaves that preview as it is
    QImage first, last, overlay;
    std::vector<LoadFailure> failures;
};

class ShowFirstLast : public PreviewWorker
{
    Q_OBJECT

public:
    explicit ShowFirstLast(PictureLoader loader, QObject *parent = nullptr);
    ~ShowFirstLast() override { stop(); }

    bool post(const FirstLastRequest &request);
    std::function<void(const FirstLastResult &)> onShow;

private:
    void pass(const FirstLastRequest &request, FirstLastResult &result);

    // The frames of the latest passes: the overlay is rebuilt from both, also when only one
    // side was asked for. Touched by the worker thread only.
    QImage m_first, m_last;
};

// ---- TunePicture ----

struct TuneRequest {
    QString path;        // the current frame
    QString partnerPath; // the partner frame, or empty for none
    int rotation = 0;
    TuneBlock current, partner;
    // No crop and no source picture: the frame's own size is the crop.
    bool wholeFrame = false;
    QSize overlayBox; // the tuned preview's size, for the overlay with a partner
};

struct TuneResult {
    QString path;
    QImage picture;     // the tuned frame, or its overlay with the partner
    QSize frameSize;    // the tuned frame's size (the crop), which the preview shows scaled
    bool interlaced = false;
    std::vector<LoadFailure> failures;
};

class TunePicture : public PreviewWorker
{
    Q_OBJECT

public:
    explicit TunePicture(PictureLoader loader, QObject *parent = nullptr);
    ~TunePicture() override { stop(); }

    bool post(const TuneRequest &request);
    std::function<void(const TuneResult &)> onShow;
    // The bytes of the tuned frames the worker keeps, the one shown among them; read only while
    // the worker is idle.
    qint64 keptFrameBytes() const;

private:
    void pass(const TuneRequest &request, TuneResult &result);
    // The turned picture of path, kept for the next passes: a slider drag tunes the same
    // picture again and again.
    QImage cached(const QString &path, int rotation, std::vector<LoadFailure> &failures);

    struct Cached {
        QString key;
        QImage picture;
    };
    std::vector<Cached> m_cache; // newest last; the current frame and its partner
    // Buffers the tuned frames are made in: the window holds the one shown last, the other is
    // free again; with a partner, the two frames before their overlay. Buffers a pass does not
    // use, or no longer of the crop's size, are given back (kTunedFramesKept counts them).
    std::array<QImage, 2> m_outputs, m_pair;
};

} // namespace brimora
