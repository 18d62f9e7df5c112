#pragma once
// The saving job: writes every layer of the panorama as an image set (file_pano.h), put in
// place as a whole when every file is written.

#include "file_pano.h"
#include "job_runner.h"
#include "layer_stack.h"

namespace talvex {

class MAIN;

class SavePano : public PanoJob
{
    Q_OBJECT
public:
    // Takes the limits and quality of files, the names and the panorama's sizes now; the
    // model's buffer must stay as it is until the job has ended. Reports (layer index,
    // layers done) before writing each layer.
    SavePano(const MAIN &model, const FILE_PANO &files, const QString &base, const QString &ext);
    QString WaitText() const override;

protected:
    void Execute() override;

private:
    FILE_PANO files_;
    QString base_;
    QString ext_;
    LayerStack layers_;
};

} // namespace talvex
