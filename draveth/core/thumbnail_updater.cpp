#include "thumbnail_updater.h"

#include "paths.h"

#include <exception>

namespace draveth {

ThumbnailUpdater::ThumbnailUpdater(SpyImages &watcher, QObject *parent) : QThread(parent), watcher_(watcher)
{
}

ThumbnailUpdater::~ThumbnailUpdater()
{
    RequestStop();
    wait();
    // The worker's last step was to leave the watcher's lock; taking it once more after the
    // join orders all the worker did before what comes next, also for checkers that cannot
    // see inside QThread::wait.
    watcher_.WakeWorkers();
}

void ThumbnailUpdater::RequestStop()
{
    requestInterruption();
    watcher_.WakeWorkers();
}

void ThumbnailUpdater::run()
{
    ThumbnailJob job;
    while (watcher_.TakeJob(job, *this)) {
        Thumbnail t;
        t.generation = job.generation;
        t.index = job.index;
        try {
            t.info = SpyImages::MakeImagePreview(job.path, t.cell, job.size);
        } catch (const std::exception &) {
            // A picture that cannot be read keeps its grey cell and says so; the worker goes
            // on with the next file.
            t.info = get_extension(job.path).mid(1).toUpper() + QStringLiteral(": ") + SpyImages::ReadErrorText;
        }
        emit Update(t);
    }
}

} // namespace draveth
