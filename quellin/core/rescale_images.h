#pragma once
// The worker that renders the grid's marked cells. The window owns it and talks to it on its
// own thread only: resume() hands over the marked cells as a job; results come back as queued
// calls that this object applies to the model on the window's thread, then announces.
//
// The worker renders each cell into a picture of its own and never touches the model. Each
// result carries the cell's generation at the time the job was made; the model refuses it
// when the cell was marked again since, so a late result never covers a newer one. One job
// runs at a time: cells marked while it runs go with the next, made after the crop size that
// a pass may have fixed is in the model.

#include "grid_model.h"

#include <QImage>
#include <QThread>

#include <atomic>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace quellin {

class ReScaleImages : public QThread
{
    Q_OBJECT
public:
    // The worker waits for its first job at once.
    explicit ReScaleImages(GridModel &model, QObject *parent = nullptr);
    // Stops after the cell being rendered and joins the thread.
    ~ReScaleImages() override;

    // Takes the marked cells of the model as the next job; while a job runs, the next one is
    // made when it ends.
    void resume();
    // The pass under way renders cells of a project that is no longer open: it ends after the
    // cell being rendered, so that the next job starts soon (the model refuses what it made).
    void dropPass();
    // True from resume() until the last pass it caused has ended.
    bool busy() const { return m_running || m_again; }

signals:
    // Cell index has a new rendered picture (or none, after a failure) in the model.
    void faceChanged(int index);
    // The picture of cell index could not be loaded; message says why.
    void loadFailed(int index, const QString &path, const QString &message);
    // A pass ended and every result of it is in the model: the grid may be repainted.
    void Show();

    // From the worker thread to this object; applied on the window's thread.
    void rendered(int index, quint64 generation, const QImage &face, QPrivateSignal);
    void failed(int index, quint64 generation, const QString &path, const QString &message, QPrivateSignal);
    void cropFixed(int width, int height, quint64 cropGeneration, QPrivateSignal);
    void passDone(QPrivateSignal);

protected:
    void run() override;

private:
    void Execute(const RenderJob &job);
    void onPassDone();

    GridModel &m_model;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<RenderJob> m_job; // handed over under m_mutex
    bool m_stop = false;            // under m_mutex
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_dropPass{false};
    // Window thread only.
    bool m_running = false;
    bool m_again = false;
};

} // namespace quellin
