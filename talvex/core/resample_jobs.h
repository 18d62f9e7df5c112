#pragma once
// The jobs that resample the panorama on every core: building the table view and resizing.
// Each is prepared by the model on the window's thread (the checks and the memory, so a
// refusal is known at once), runs on the job runner, and is taken by the model in its finish
// step (Take...).

#include "job_runner.h"
#include "main_model.h"

namespace talvex {

class MakeTableJob : public PanoJob
{
    Q_OBJECT
public:
    explicit MakeTableJob(TableBuild &&build) : build_(std::move(build)) {}
    QString WaitText() const override;
    // The finished table; once, after the job has ended.
    TableBuild TakeTable() { return std::move(build_); }

protected:
    void Execute() override { build_.Run(0); }

private:
    TableBuild build_;
};

class ResizePanoJob : public PanoJob
{
    Q_OBJECT
public:
    explicit ResizePanoJob(ResizeBuild &&build) : build_(std::move(build)) {}
    QString WaitText() const override;
    ResizeBuild TakeResized() { return std::move(build_); }

protected:
    void Execute() override { build_.Run(0); }

private:
    ResizeBuild build_;
};

} // namespace talvex
