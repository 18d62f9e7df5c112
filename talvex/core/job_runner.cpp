#include "job_runner.h"

#include "file_error.h"

#include <exception>
#include <new>

namespace talvex {

JobRunner *Jobs = nullptr;

void PanoJob::ReportProgress(int item, int done)
{
    // The job object lives on the thread that made it; a call still queued when it is
    // deleted is dropped with it.
    QMetaObject::invokeMethod(this, [this, item, done] {
        if (OnProgress)
            OnProgress(item, done);
    }, Qt::QueuedConnection);
}

void PanoJob::run()
{
    try {
        Execute();
        output_.commit();
    } catch (const FileError &e) {
        // The writers name the files they wrote aside; the user knows them by their own names.
        error_ = output_.shown(e.fileName()) + QStringLiteral(": ") + e.reason();
    } catch (const std::bad_alloc &) {
        error_ = QStringLiteral("Недостаточно памяти");
    } catch (const std::exception &e) {
        error_ = QString::fromUtf8(e.what());
    } catch (...) {
        error_ = QStringLiteral("Неизвестная ошибка");
    }
    // A failed commit has discarded the set already; what it replaced is still known to the note.
    if (!error_.isEmpty()) {
        error_ = output_.keptNote(error_);
        output_.discard();
    }
}

JobRunner::JobRunner(QObject *parent) : QObject(parent) {}

JobRunner::~JobRunner()
{
    if (job_)
        job_->wait();
}

QString JobRunner::WaitText() const
{
    return Busy() ? job_->WaitText() : QString();
}

bool JobRunner::Start(std::unique_ptr<PanoJob> job)
{
    if (Busy() || !job)
        return false;
    if (job_)
        job_->wait(); // it has reported its end; its thread may still be returning
    job_ = std::move(job);
    ended_ = false;
    PanoJob *started = job_.get();
    connect(started, &QThread::finished, this, [this, started] { end(started); }, Qt::QueuedConnection);
    started->start();
    return true;
}

void JobRunner::end(PanoJob *job)
{
    if (job != job_.get() || ended_)
        return;
    ended_ = true;
    if (job->OnFinish)
        job->OnFinish(job->ErrorText());
    emit Ended();
}

} // namespace talvex
