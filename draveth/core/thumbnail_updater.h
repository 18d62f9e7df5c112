#pragma once
// The thumbnail workers: five per watcher, each taking one file at a time from its watcher's
// queue, rendering it outside every lock and sending the result to the window thread by a
// queued signal. PhotoUpdater serves the photo folder, PictureUpdater the drawing folder.

#include "spy_images.h"

#include <QThread>

namespace draveth {

class ThumbnailUpdater : public QThread
{
    Q_OBJECT
public:
    static constexpr int PerWatcher = 5;

    // Call start() to run; the worker waits while its watcher has nothing to render.
    explicit ThumbnailUpdater(SpyImages &watcher, QObject *parent = nullptr);
    // Stops the worker, wakes it and waits until it has ended: the watcher may go after.
    ~ThumbnailUpdater() override;

    // Asks the worker to stop after the file it is rendering, without waiting. Asking all the
    // workers of a watcher before deleting them lets them finish their files side by side.
    void RequestStop();

signals:
    // Emitted on the worker thread for every rendered file, readable or not; connect it with
    // Qt::QueuedConnection and hand it to the watcher's StoreThumbnail on the window thread.
    void Update(const draveth::Thumbnail &thumbnail);

protected:
    void run() override;

private:
    SpyImages &watcher_;
};

class PhotoUpdater : public ThumbnailUpdater
{
    Q_OBJECT
public:
    using ThumbnailUpdater::ThumbnailUpdater;
};

class PictureUpdater : public ThumbnailUpdater
{
    Q_OBJECT
public:
    using ThumbnailUpdater::ThumbnailUpdater;
};

} // namespace draveth

Q_DECLARE_METATYPE(draveth::Thumbnail)
