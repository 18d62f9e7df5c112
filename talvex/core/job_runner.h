#pragma once
// The background jobs of Talvex_3D (saving image sets, and the exports that read the
// panorama): one at a time, each on its own thread.
//
// A job takes copies of everything it reads from the windows when it is made (names,
// extension, limits, the sizes and layers of the panorama) and only reads the model's
// buffer while it runs; the windows refuse every command that would change the model while
// a job runs, with the job's own waiting message. What a job reports reaches the window's
// thread as queued calls, in order, and its finish step runs there after the job has ended.
// No job ever waits for the window's thread.

#include "output_set.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace talvex {

class PanoJob : public QThread
{
    Q_OBJECT
public:
    // Run on the thread that made the job, for every step the job reports.
    std::function<void(int item, int done)> OnProgress;
    // Run on that thread once the job has ended: error is empty when it succeeded, else the
    // text of the failure that ended it.
    std::function<void(const QString &error)> OnFinish;

    // Shown when a command is refused while this job runs.
    virtual QString WaitText() const = 0;
    // The failure that ended the job; read once it has ended.
    const QString &ErrorText() const { return error_; }
    // The files of a job that writes an output of many files (an image set, a publication):
    // written there by Execute (and, before the start, by whoever prepares the job), put in place
    // together once Execute has written them all. A failure removes them, the earlier files stay
    // as they were and the error says so.
    OutputSet &Output() { return output_; }

protected:
    // The job's work; a failure is raised (FileError or any other exception).
    virtual void Execute() = 0;
    // Reports a step: item (such as the layer being written) and how many steps are done.
    void ReportProgress(int item, int done);

private:
    void run() final;
    QString error_;
    OutputSet output_;
};

class JobRunner : public QObject
{
    Q_OBJECT
public:
    explicit JobRunner(QObject *parent = nullptr);
    // Waits for a running job; its finish step is not run any more.
    ~JobRunner() override;

    // True from a job's start until its finish step has run.
    bool Busy() const { return job_ && !ended_; }
    // The running job's waiting message; empty when none runs.
    QString WaitText() const;
    // Starts job unless one runs (false then, and job is dropped). The previous job, which
    // has ended, is deleted.
    bool Start(std::unique_ptr<PanoJob> job);

signals:
    // A job's finish step has run.
    void Ended();

private:
    void end(PanoJob *job);

    std::unique_ptr<PanoJob> job_;
    bool ended_ = true;
};

// The job runner of the running program: created with the main window, deleted when it closes.
extern JobRunner *Jobs;

} // namespace talvex
