/*
 * Runs the ten-frame step on ten threads. Each TenWork thread sleeps until resume hands it a
 * TenStepRun, renders its own slot through renderTenWorkSlot, records its message in the run and
 * waits again. The run counts the workers still running, and the one whose decrement reaches zero
 * calls finished. Destruction sets m_quit, cancels a job under way and joins.
 */
#include "ten_work.h"

#include "file_error.h"
#include "panorama_buffer.h"

#include <exception>
#include <new>

namespace ostrevo {

void renderTenWorkSlot(const TenStep &step, int i, const std::atomic<bool> *cancelled)
{
    // The last slot already holds the engine's own take, so this worker writes nothing.
    if (step.lastSlotTaken && i == TenStepRun::kWorkers - 1)
        return;
    const int w = step.stripWidth;
    // At position 40, worker 0 renders frame 31 and worker 9 frame 40; with panoramaWidth 500 and
    // width 20, their slots start at x 300 and 480.
    const int f = step.position - 9 + i;
    const QImage loaded = step.folder->load(f);
    // A cancelled step returns before pasting, leaving the slot as it was.
    if (cancelled && cancelled->load())
        return;
    const SeparatedFrame frame = separateFrame(loaded, step.settings, step.separation);
    if (cancelled && cancelled->load())
        return;
    const int left = (frame.result.width() - w) / 2;
    const int x = step.panoramaWidth - (TenStepRun::kWorkers - i) * w;
    pasteColumns(step.result, step.resultStride, step.panoramaWidth, step.panoramaHeight, frame.result, left, w, x);
    pasteColumns(step.source, step.sourceStride, step.panoramaWidth, step.panoramaHeight, frame.frame, left, w, x);
}

TenWork::TenWork(int index) : m_index(index), m_thread([this] { Execute(); }) {}

TenWork::~TenWork()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        if (m_job)
            m_job->cancelled = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void TenWork::resume(std::shared_ptr<TenStepRun> run)
{
    {
        std::lock_guard lock(m_mutex);
        m_job = std::move(run);
    }
    m_wake.notify_all();
}

void TenWork::Execute()
{
    for (;;) {
        std::shared_ptr<TenStepRun> run;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_job; });
            if (m_quit)
                return;
            run = m_job;
        }
        QString error;
        try {
            renderTenWorkSlot(run->step, m_index, &run->cancelled);
        } catch (const FileError &e) {
            error = unreadableFrameMessage(e.fileName());
        } catch (const std::bad_alloc &) {
            error = noMemoryForFrameMessage();
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        run->errors[size_t(m_index)] = error;
        {
            std::lock_guard lock(m_mutex);
            // The job is cleared before the decrement, so by the time finished runs every worker
            // is idle and can take the next resume.
            m_job.reset();
        }
        // The last one to end reports the step; acq_rel makes every worker's pixels and
        // outcome visible to it.
        if (run->running.fetch_sub(1, std::memory_order_acq_rel) == 1 && run->finished)
            run->finished(run);
    }
}

} // namespace ostrevo
