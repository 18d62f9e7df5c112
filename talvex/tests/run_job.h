#pragma once
// Runs one background job through a JobRunner on the test's thread and returns what its
// finish step was given (empty on success), with the items its progress named. A progress
// step the job already has runs too.

#include "core_app.h"
#include "job_runner.h"

#include <QCoreApplication>
#include <QList>

#include <memory>

namespace talvex::fixture {

inline QString runJob(JobRunner &runner, std::unique_ptr<PanoJob> job, QList<int> *items = nullptr)
{
    ensureApp();
    QString error = QStringLiteral("<no finish>");
    job->OnProgress = [items, own = std::move(job->OnProgress)](int item, int done) {
        if (items)
            items->append(item);
        if (own)
            own(item, done);
    };
    job->OnFinish = [&error](const QString &e) { error = e; };
    if (!runner.Start(std::move(job)))
        return QStringLiteral("<not started>");
    while (runner.Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return error;
}

inline QString runJob(std::unique_ptr<PanoJob> job, QList<int> *items = nullptr)
{
    JobRunner runner;
    return runJob(runner, std::move(job), items);
}

} // namespace talvex::fixture
