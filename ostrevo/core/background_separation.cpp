/*
 * Keeps the current frame and an optional background frame, and produces a separated result and
 * mask from them, either on the caller's thread (install, recompute) or on one worker thread
 * (requestRecompute). prepare decides each time: without a background the frame is copied as the
 * result; with a background of another size the background is dropped; otherwise separation runs.
 * Worker jobs carry a generation number and a cancel flag. Every load, recompute and background
 * change calls cancelRunning, so a late worker result is refused in finished. m_mutex guards
 * m_waiting, m_runningCancel and m_quit; results come back to the owning thread by queued calls.
 */
#include "background_separation.h"

#include <QMetaObject>

#include <exception>

namespace ostrevo {

BackgroundSeparation::BackgroundSeparation(QObject *parent) : QObject(parent) {}

// Asks the worker to quit, drops any waiting job and cancels the running one, then wakes the
// thread and joins it.
BackgroundSeparation::~BackgroundSeparation()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_waiting.reset();
        if (m_runningCancel)
            m_runningCancel->store(true);
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// True only with a valid background column and a background file name.
bool BackgroundSeparation::separating() const
{
    return m_backgroundOk && !m_backgroundFileName.isEmpty();
}

// Copies the parameters and, when separating with background HSL data and a column, adds a
// Background record; bg->hsl takes the same pointer as m_backgroundHsl.
SeparationSnapshot BackgroundSeparation::snapshot() const
{
    SeparationSnapshot s;
    s.params = m_params;
    if (separating() && m_backgroundHsl && !m_column.isNull()) {
        auto bg = std::make_shared<Background>();
        bg->width = m_backgroundFrame.width();
        bg->height = m_backgroundFrame.height();
        bg->hsl = m_backgroundHsl;
        bg->column = m_column;
        s.background = std::move(bg);
    }
    return s;
}

BackgroundSeparation::Outcome BackgroundSeparation::prepare()
{
    if (!separating()) {
        m_result = m_current;
        return Outcome::Copied;
    }
    // Example: a 1920x1080 background with a 1280x720 frame drops the background, column and mask,
    // and the frame is copied as the result.
    if (m_current.size() != m_backgroundFrame.size() || m_column.height() != m_backgroundFrame.height()) {
        clearBackgroundFrame();
        m_backgroundOk = false;
        m_column = QImage();
        m_mask.clear();
        m_maskPicture = QImage();
        m_result = m_current;
        return Outcome::BackgroundDropped;
    }
    return Outcome::Separated;
}

// The picture is built at the current frame's size, so m_current must be set first, as install
// does.
void BackgroundSeparation::setMask(std::vector<unsigned char> mask)
{
    m_mask = std::move(mask);
    m_maskPicture = ostrevo::maskPicture(m_mask, m_current.width(), m_current.height());
}

// The file is separated against the present snapshot; install then cancels running work and checks
// prepare.
BackgroundSeparation::Outcome BackgroundSeparation::loadFrame(const QString &fileName, const FrameSettings &settings)
{
    return install(fileName, separateFrameFile(fileName, settings, snapshot()));
}

BackgroundSeparation::Outcome BackgroundSeparation::loadFrame(const QImage &loaded, const QString &fileName,
                                                              const FrameSettings &settings)
{
    return install(fileName, separateFrame(loaded, settings, snapshot()));
}

// The separated mask and result are taken only when prepare says Separated; otherwise prepare has
// already set m_result.
BackgroundSeparation::Outcome BackgroundSeparation::install(const QString &fileName, SeparatedFrame f)
{
    cancelRunning();
    m_currentFileName = fileName;
    m_current = f.frame;
    m_currentHsl = f.hsl;
    const Outcome o = prepare();
    if (o == Outcome::Separated) {
        setMask(std::move(f.mask));
        m_result = f.result;
    }
    return o;
}

// Separates on the caller's thread after cancelling any worker job.
BackgroundSeparation::Outcome BackgroundSeparation::recompute()
{
    cancelRunning();
    const Outcome o = prepare();
    if (o == Outcome::Separated) {
        std::vector<unsigned char> mask;
        QImage result;
        separate(m_current, *m_currentHsl, snapshot(), mask, result);
        setMask(std::move(mask));
        m_result = result;
    }
    return o;
}

// prepare runs first, on the caller's thread, and a job is queued only when separation applies. A
// newer request replaces a waiting job and cancels the running one; the thread is started on first
// use.
BackgroundSeparation::Outcome BackgroundSeparation::requestRecompute()
{
    const Outcome o = prepare();
    if (o != Outcome::Separated) {
        cancelRunning();
        return o;
    }
    Job job;
    job.generation = ++m_generation;
    job.frame = m_current;
    job.hsl = m_currentHsl;
    job.snapshot = snapshot();
    job.cancelled = std::make_shared<std::atomic<bool>>(false);
    // The only generation finished will accept; generations start at 1, so 0 matches none.
    m_pendingGeneration = job.generation;
    {
        std::lock_guard lock(m_mutex);
        // Only the newest parameters are worth finishing.
        if (m_runningCancel)
            m_runningCancel->store(true);
        m_waiting = std::move(job);
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { workerLoop(); });
    m_wake.notify_one();
    return o;
}

// Computes on the caller's thread what the pending request would give; recompute cancels the
// worker first, so its late result is refused.
void BackgroundSeparation::finishPendingRecompute()
{
    if (!recomputePending())
        return;
    recompute();
    emit resultChanged();
}

// Zeroing m_pendingGeneration makes finished and the error handler refuse any result still on its
// way.
void BackgroundSeparation::cancelRunning()
{
    ++m_generation;
    m_pendingGeneration = 0;
    std::lock_guard lock(m_mutex);
    m_waiting.reset();
    if (m_runningCancel)
        m_runningCancel->store(true);
}

void BackgroundSeparation::workerLoop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_waiting.has_value(); });
            if (m_quit)
                return;
            job = std::move(*m_waiting);
            m_waiting.reset();
            // Published under the lock, so cancelRunning and the destructor can raise this job's
            // flag.
            m_runningCancel = job.cancelled;
        }
        std::vector<unsigned char> mask;
        QImage result;
        QString error;
        bool done = false;
        try {
            done = separate(job.frame, *job.hsl, job.snapshot, mask, result, job.cancelled.get());
        } catch (const std::bad_alloc &) {
            error = noMemoryForFrameMessage();
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        {
            std::lock_guard lock(m_mutex);
            m_runningCancel.reset();
        }
        const quint64 generation = job.generation;
        job = Job(); // the frame and arrays are not kept while waiting
        if (!error.isEmpty()) {
            QMetaObject::invokeMethod(this, [this, generation, error] {
                if (generation != m_pendingGeneration)
                    return;
                m_pendingGeneration = 0;
                emit recomputeFailed(error);
            }, Qt::QueuedConnection);
        } else if (done) {
            QMetaObject::invokeMethod(this, [this, generation, mask = std::move(mask), result]() mutable {
                finished(generation, std::move(mask), result);
            }, Qt::QueuedConnection);
        }
    }
}

void BackgroundSeparation::finished(quint64 generation, std::vector<unsigned char> mask, QImage result)
{
    if (generation != m_pendingGeneration)
        return; // superseded by a later load, recompute or request
    m_pendingGeneration = 0;
    setMask(std::move(mask));
    m_result = result;
    emit resultChanged();
}

// The current frame becomes the background; its column is rebuilt only when none is valid or its
// height differs. The mask is reset to zeros, one byte per pixel, e.g. 1920*1080 = 2073600 bytes.
bool BackgroundSeparation::makeBackgroundFrame()
{
    cancelRunning(); // a result computed against the background before must not land over this
    m_backgroundFileName = m_currentFileName;
    m_backgroundFrame = m_current;
    bool ok = true;
    // A column kept from an earlier background frame of another height would be read past
    // its end, so it is rebuilt then too.
    if (!m_backgroundOk || m_column.height() != m_backgroundFrame.height())
        ok = createBackground();
    m_backgroundHsl = m_currentHsl;
    m_mask.assign(size_t(m_current.width()) * m_current.height(), 0);
    return ok;
}

void BackgroundSeparation::clearBackgroundFrame()
{
    cancelRunning();
    m_backgroundFileName.clear();
    m_backgroundFrame = QImage();
    m_backgroundHsl.reset();
}

// Copies the background's middle column, reading three bytes per pixel; for a 1920-wide frame that
// is x = 960. A column image that cannot be allocated throws std::bad_alloc.
bool BackgroundSeparation::createBackground()
{
    if (m_backgroundFileName.isEmpty() || m_backgroundFrame.isNull())
        return false;
    const int H = m_backgroundFrame.height(), middle = m_backgroundFrame.width() / 2;
    QImage column(1, H, QImage::Format_BGR888);
    if (column.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < H; ++y) {
        const uchar *p = m_backgroundFrame.constScanLine(y) + qint64(middle) * 3;
        uchar *c = column.scanLine(y);
        c[0] = p[0];
        c[1] = p[1];
        c[2] = p[2];
    }
    m_column = column;
    m_backgroundOk = true;
    return true;
}

// Keeps the background file name and frame; only the column and m_backgroundOk go, which ends
// separating().
void BackgroundSeparation::deleteBackground()
{
    cancelRunning();
    m_backgroundOk = false;
    m_column = QImage();
}

} // namespace ostrevo
