#pragma once
// Animated GIF export: every layer of the panorama, or every table picture, as one frame in
// layer order, looping forever. Frames go to the file one by one as they are made, so the
// memory an export takes does not grow with the number of layers; the file is written aside
// and replaces an existing one only when it is complete.

#include "job_runner.h"
#include "layer_stack.h"

namespace talvex {

class MAIN;

// The widest panorama exported as a GIF, and the highest panorama or table.
inline constexpr int GifMaxPanoWidth = 32000;
inline constexpr int GifMaxSide = 65535;

// The frame delay in hundredths of a second for a frame interval in milliseconds.
int GifDelay(int intervalMs);
// Why a panorama of width x height cannot be exported; empty when it can.
QString GifPanoSizeProblem(qint64 width, qint64 height);
// Why table pictures of width x height cannot be exported; empty when they can.
QString GifTableSizeProblem(qint64 width, qint64 height);

class ExportGIF : public PanoJob
{
    Q_OBJECT
public:
    // The panorama's layers to file, each shown for intervalMs. Reports (layer index,
    // layers done) before adding each layer.
    ExportGIF(const MAIN &model, const QString &file, int intervalMs);
    QString WaitText() const override;

protected:
    ExportGIF(const LayerStack &layers, const QString &file, int intervalMs);
    void Execute() override;

private:
    LayerStack layers_;
    QString file_;
    int delay_;
};

class ExportTableGIF : public ExportGIF
{
    Q_OBJECT
public:
    // The table pictures of every layer to file.
    ExportTableGIF(const MAIN &model, const QString &file, int intervalMs);
};

} // namespace talvex
