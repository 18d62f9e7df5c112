/*
 * Runs the preview workers. PreviewThread owns one std::thread. post() stores a single pass under
 * the mutex and wakes the thread. run() executes the pass outside the lock, then queues its
 * display step to the context's thread. There, the worker becomes idle again, and the step runs
 * only if no withdraw() came in between. PreviewWorker adds picture loading that turns every
 * failure into a LoadFailure entry. The three workers build passes that hold a copy of the request
 * and return a closure calling onShow. TunePicture also keeps up to two turned pictures and reuses
 * output buffers the window no longer holds.
 */
#include "preview_workers.h"

#include "bitmap.h"
#include "file_error.h"
#include "toolkit_reasons.h"
#include "frame_tuning.h"
#include "preview_geometry.h"

#include <QFileInfo>
#include <QMetaObject>

#include <new>

namespace brimora {

QString wrongFileTypeText()
{
    return QStringLiteral("Wrong file type!");
}

// ---- PreviewThread ----

PreviewThread::PreviewThread(QObject *context) : m_context(context), m_thread([this] { run(); }) {}

PreviewThread::~PreviewThread()
{
    stop();
}

bool PreviewThread::post(Pass pass)
{
    // A lock-free early refusal while a pass is posted or under way.
    if (!m_idle.load())
        return false;
    {
        const std::lock_guard lock(m_mutex);
        // After stop() the thread may already have returned, so a pass stored now would never run.
        if (m_stopping)
            return false;
        m_pass = std::move(pass);
        // Recording the generation lets withdraw(), which bumps m_generation, mark this pass's
        // result as stale.
        m_passGeneration = m_generation;
        m_idle = false;
    }
    m_wake.notify_one();
    return true;
}

void PreviewThread::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    // Subclass destructors and ~PreviewThread both call stop(); after the first join the thread is
    // no longer joinable, so the second call only sets the flag.
    if (m_thread.joinable())
        m_thread.join();
}

void PreviewThread::run()
{
    for (;;) {
        Pass pass;
        quint64 generation = 0;
        {
            std::unique_lock lock(m_mutex);
            // Stopping wins over a pending pass, which is then dropped unrun.
            m_wake.wait(lock, [this] { return m_stopping || m_pass; });
            if (m_stopping)
                return;
            pass = std::move(m_pass);
            // A moved-from std::function is in an unspecified state, so it is cleared explicitly
            // to make the wait predicate false next time.
            m_pass = nullptr;
            generation = m_passGeneration;
        }
        std::function<void()> show;
        try {
            // The pass runs without the mutex, so post() and stop() are not blocked by it.
            show = pass();
        } catch (...) {
            // A pass reports its own failures; anything else leaves the preview as it is.
        }
        // The worker is idle again once the window thread has the result; a display step
        // still queued when the worker goes is dropped with it.
        QMetaObject::invokeMethod(
            m_context,
            [this, show = std::move(show), generation] {
                // Idle is restored on the context's thread even when the step is empty or stale,
                // so the window can post again.
                m_idle = true;
                if (show && generation == m_generation)
                    show();
            },
            Qt::QueuedConnection);
    }
}

// ---- PreviewWorker ----

PreviewWorker::PreviewWorker(PictureLoader loader, QObject *parent)
    : QObject(parent), m_loader(loader ? std::move(loader) : PictureLoader(loadTurnPicture)), m_thread(this)
{
}

QImage PreviewWorker::load(const QString &path, int rotation, std::vector<LoadFailure> &failures,
                           QImage buffer) const
{
    // The buffer's storage is handed to the loader, which may reuse it for the turned picture.
    QImage picture = std::move(buffer);
    try {
        // A false return means the extension names no picture format.
        if (!m_loader(path, rotation, picture)) {
            failures.push_back({path, wrongFileTypeText()});
            return {};
        }
    } catch (const FileError &e) {
        // A FileError text is used as it is; the other failures below get the path prepended.
        failures.push_back({path, QString::fromStdString(e.what())});
        return {};
    } catch (const std::bad_alloc &) {
        failures.push_back({path, path + QStringLiteral(": ") + reasonText(Reason::NoMemoryForThisPicture)});
        return {};
    } catch (const std::exception &e) {
        failures.push_back({path, path + QStringLiteral(": ") + QString::fromLocal8Bit(e.what())});
        return {};
    }
    return picture;
}

// ---- ShowSource ----

ShowSource::ShowSource(PictureLoader loader, QObject *parent) : PreviewWorker(std::move(loader), parent) {}

bool ShowSource::post(const SourceRequest &request)
{
    // An empty path is refused like a busy worker: nothing is posted.
    if (request.path.isEmpty())
        return false;
    // The request is captured by value, so the pass reads no window state while it runs.
    return postPass([this, request]() -> std::function<void()> {
        SourceResult result;
        result.path = request.path;
        result.picture = load(request.path, request.rotation, result.failures);
        return [this, result = std::move(result)] {
            if (onShow)
                onShow(result);
        };
    });
}

// ---- ShowFirstLast ----

ShowFirstLast::ShowFirstLast(PictureLoader loader, QObject *parent) : PreviewWorker(std::move(loader), parent) {}

bool ShowFirstLast::post(const FirstLastRequest &request)
{
    return postPass([this, request]() -> std::function<void()> {
        FirstLastResult result;
        pass(request, result);
        return [this, result = std::move(result)] {
            if (onShow)
                onShow(result);
        };
    });
}

void ShowFirstLast::pass(const FirstLastRequest &request, FirstLastResult &result)
{
    const QRect &a = request.area;
    // Any -1 leaves both frames uncut, matching firstLastCrop's "whole frame" value.
    const bool uncut = a.x() == -1 || a.y() == -1 || a.width() == -1 || a.height() == -1;
    auto frame = [&](const QString &path, QImage &bmp) {
        bmp = load(path, request.rotation, result.failures);
        // A picture that failed to load stays null and is not cropped.
        if (!uncut && !bmp.isNull())
            bitmapCrop(bmp, bmp, a.x(), a.y(), a.width(), a.height());
    };
    result.left = request.left;
    result.right = request.right;
    // An empty side keeps its previous picture in m_first or m_last, and the overlay is rebuilt
    // with it.
    if (!request.left.isEmpty())
        frame(request.left, m_first);
    if (!request.right.isEmpty())
        frame(request.right, m_last);
    // The overlay follows the first frame's proportions; a null first frame or an empty box gives
    // no overlay.
    const QSize overlay = fitSize(m_first.size(), request.overlayBox);
    if (!overlay.isEmpty()) {
        result.overlay = QImage(overlay, QImage::Format_BGR888);
        bitmapMakeInterlace(m_first, m_last, result.overlay);
    }
    result.first = m_first;
    result.last = m_last;
}

// ---- TunePicture ----

TunePicture::TunePicture(PictureLoader loader, QObject *parent) : PreviewWorker(std::move(loader), parent) {}

bool TunePicture::post(const TuneRequest &request)
{
    if (request.path.isEmpty())
        return false;
    return postPass([this, request]() -> std::function<void()> {
        TuneResult result;
        pass(request, result);
        return [this, result = std::move(result)] {
            if (onShow)
                onShow(result);
        };
    });
}

QImage TunePicture::cached(const QString &path, int rotation, std::vector<LoadFailure> &failures)
{
    // A file changed on disk since it was read is read again.
    const QFileInfo info(path);
    // The modification time and size are part of the key, so a rewritten file misses the cache.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(path)
                            .arg(rotation)
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(info.size());
    // A hit is moved to the back, so the front is always the least recently used.
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->key == key) {
            Cached hit = std::move(*it);
            m_cache.erase(it);
            m_cache.push_back(std::move(hit));
            return m_cache.back().picture;
        }
    }
    const size_t failed = failures.size();
    QImage spare; // the oldest picture kept makes room, and lends its buffer
    // The cache holds at most two entries, the current frame and its partner.
    if (m_cache.size() >= 2) {
        spare = std::move(m_cache.front().picture);
        m_cache.erase(m_cache.begin());
    }
    QImage picture = load(path, rotation, failures, std::move(spare));
    // A picture is cached only if loading listed no failure, so a failed path is read again next
    // time.
    if (failures.size() == failed)
        m_cache.push_back({key, picture});
    return picture;
}

void TunePicture::pass(const TuneRequest &request, TuneResult &result)
{
    result.path = request.path;
    auto compose = [&](const QString &path, TuneBlock block, QSize wholeSize, QImage &out) {
        const QImage turned = cached(path, request.rotation, result.failures);
        if (request.wholeFrame) {
            // The partner gets the current frame's size through wholeSize; the current frame takes
            // its own turned size.
            block.width = wholeSize.isEmpty() ? turned.width() : wholeSize.width();
            block.height = wholeSize.isEmpty() ? turned.height() : wholeSize.height();
        }
        // A buffer that is not detached is shared with the window's shown image, so it is released
        // rather than overwritten.
        if (!out.isNull() && !out.isDetached())
            out = QImage(); // still shown: never written over
        composeTunedFrame(turned, block, out);
    };
    // A buffer nobody else holds is given back when this pass has no use for it, or keeps it
    // when it is of the size needed.
    auto giveBack = [](QImage &kept, QSize unless = QSize()) {
        if (kept.isDetached() && kept.size() != unless)
            kept = QImage();
    };
    if (request.partnerPath.isEmpty()) {
        m_pair = {};
        // Slot 0 is used when it is null or held by no one else; otherwise the window holds it and
        // slot 1 is used.
        const int slot = m_outputs[0].isNull() || m_outputs[0].isDetached() ? 0 : 1;
        QImage &out = m_outputs[slot];
        compose(request.path, request.current, QSize(), out);
        // The other slot is freed unless it already has the new frame's size, in which case it is
        // kept for the next pass.
        giveBack(m_outputs[1 - slot], out.size());
        result.frameSize = out.size();
        result.picture = out;
        return;
    }
    // Partner mode frees both single-frame buffers, except one the window still shares.
    for (QImage &unused : m_outputs)
        giveBack(unused);
    QImage &current = m_pair[0], &partner = m_pair[1];
    compose(request.path, request.current, QSize(), current);
    result.frameSize = current.size();
    // The partner is cut to the current frame's size, so the two lie over each other.
    compose(request.partnerPath, request.partner, current.size(), partner);
    result.interlaced = true;
    // The overlay size comes from the current frame; the partner was cut to the same size.
    const QSize overlay = fitSize(current.size(), request.overlayBox);
    if (!overlay.isEmpty()) {
        result.picture = QImage(overlay, QImage::Format_BGR888);
        bitmapMakeInterlace(current, partner, result.picture);
    }
}

qint64 TunePicture::keptFrameBytes() const
{
    // All four buffers count, including one the window shares.
    qint64 bytes = 0;
    for (const QImage &kept : m_outputs)
        bytes += kept.sizeInBytes();
    for (const QImage &kept : m_pair)
        bytes += kept.sizeInBytes();
    return bytes;
}

} // namespace brimora
