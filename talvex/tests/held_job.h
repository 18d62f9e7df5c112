#pragma once
// A background job that holds on until the test lets it go: the windows meet a job that runs.

#include "job_runner.h"

#include <QString>
#include <QThread>

#include <atomic>

namespace talvex::fixture {

class HeldJob : public PanoJob
{
public:
    std::atomic<bool> release{false};
    QString WaitText() const override { return QStringLiteral("Дождитесь окончания задания."); }

protected:
    void Execute() override
    {
        while (!release.load())
            QThread::msleep(2);
    }
};

} // namespace talvex::fixture
