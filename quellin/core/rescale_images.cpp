/*
 * Renders marked grid cells on its own thread. resume(), on the window's thread, takes a RenderJob
 * from the model and passes it to run() through m_job under m_mutex, waking it by m_wake. Execute
 * renders item by item and emits rendered, failed or cropFixed. Queued connections bring each of
 * these back to this object's thread, where the lambdas apply it to the model. passDone reaches
 * onPassDone, which clears m_running, emits Show and starts another job if more was asked for.
 * m_stop ends the thread loop, while the atomics m_stopping and m_dropPass cut a pass short
 * between items.
 */
#include "rescale_images.h"

#include "toolkit_reasons.h"

namespace quellin {

ReScaleImages::ReScaleImages(GridModel &model, QObject *parent) : QThread(parent), m_model(model)
{
    // Receivers of the worker's signals live on this object's (the window's) thread.
    connect(this, &ReScaleImages::rendered, this, [this](int index, quint64 generation, const QImage &face) {
        // acceptFace returns false for a stale generation, and then no faceChanged is emitted.
        if (m_model.acceptFace(index, generation, face))
            emit faceChanged(index);
    }, Qt::QueuedConnection);
    connect(this, &ReScaleImages::failed, this,
            [this](int index, quint64 generation, const QString &path, const QString &message) {
                if (m_model.acceptFailure(index, generation)) {
                    emit faceChanged(index);
                    emit loadFailed(index, path, message);
                }
            }, Qt::QueuedConnection);
    connect(this, &ReScaleImages::cropFixed, this, [this](int width, int height, quint64 cropGeneration) {
        m_model.acceptCropSize(width, height, cropGeneration);
    }, Qt::QueuedConnection);
    connect(this, &ReScaleImages::passDone, this, &ReScaleImages::onPassDone, Qt::QueuedConnection);
    // The connections are made before start(), so anything the worker emits already has its
    // receiver.
    start();
}

ReScaleImages::~ReScaleImages()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // m_stop is set under the mutex so the wait predicate in run() cannot miss it. m_stopping is
    // atomic so Execute can check it between items without the lock.
    m_stopping = true;
    m_wake.notify_all();
    wait();
    // The worker's last step was to leave m_mutex; taking it here orders everything it did
    // before this object goes, also for checkers that do not see inside QThread::wait.
    std::lock_guard lock(m_mutex);
}

void ReScaleImages::resume()
{
    // While a pass runs, the request is only recorded; onPassDone calls resume again when the pass
    // ends.
    if (m_running) {
        m_again = true;
        return;
    }
    m_again = false;
    RenderJob job = m_model.takeRenderJob();
    m_running = true;
    m_dropPass = false; // the worker is idle: no pass reads it now
    {
        std::lock_guard lock(m_mutex);
        m_job = std::move(job);
    }
    m_wake.notify_one();
}

void ReScaleImages::dropPass()
{
    if (m_running)
        m_dropPass = true;
}

void ReScaleImages::onPassDone()
{
    m_running = false;
    emit Show();
    // m_again covers resume calls made during the pass; hasPendingRender covers cells marked
    // without one. resume clears m_again.
    if (m_again || m_model.hasPendingRender())
        resume();
}

void ReScaleImages::run()
{
    for (;;) {
        RenderJob job;
        {
            std::unique_lock lock(m_mutex);
            // The predicate covers spurious wakeups and a job handed over before the wait began.
            m_wake.wait(lock, [this] { return m_stop || m_job.has_value(); });
            if (m_stop)
                return;
            // The job is moved out and the slot is emptied under the lock, so resume can hand over
            // the next job while this one renders.
            job = std::move(*m_job);
            m_job.reset();
        }
        Execute(job);
        emit passDone(QPrivateSignal());
    }
}

void ReScaleImages::Execute(const RenderJob &job)
{
    // This is a local copy. When renderCellFile reports fixed, settings.cropWidth and cropHeight
    // are read after the call and sent on, and the rest of this pass renders with this copy.
    RenderSettings settings = job.settings;
    for (const RenderItem &item : job.items) {
        if (m_stopping || m_dropPass)
            return;
        try {
            // The first picture of a pass without a chosen crop fixes the crop for the rest.
            bool fixed = false;
            const QImage face = renderCellFile(item.path, settings, item.shiftHoriz, item.shiftVert, &fixed);
            if (fixed)
                emit cropFixed(settings.cropWidth, settings.cropHeight, job.cropGeneration, QPrivateSignal());
            emit rendered(item.index, item.generation, face, QPrivateSignal());
        } catch (const WrongFileType &) {
            emit failed(item.index, item.generation, item.path, QString::fromLatin1(kWrongFileType), QPrivateSignal());
        } catch (const FileError &e) {
            emit failed(item.index, item.generation, item.path, QString::fromStdString(e.what()), QPrivateSignal());
        } catch (const std::bad_alloc &) {
            emit failed(item.index, item.generation, item.path,
                        item.path + QStringLiteral(": ") + reasonText(Reason::NoMemoryForThisPicture), QPrivateSignal());
        } catch (const std::exception &e) {
            emit failed(item.index, item.generation, item.path, QString::fromStdString(e.what()), QPrivateSignal());
        }
    }
}

} // namespace quellin
