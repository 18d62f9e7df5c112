#pragma once
// Composing and saving pictures, one at a time or as a batch on worker threads.

#include "composition.h"
#include "memory_budget.h"
#include "saving.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sovrant {

// What became of one picture.
struct ItemOutcome {
    enum State { Saved, Skipped, Failed };
    State state = Failed;
    QString source;
    QString target;   // Saved
    QString message;  // Skipped and Failed: for the user
    QSize sourceSize; // when the picture loaded
    QSize resultSize; // when it was composed
};

// The composition of one file; nullopt with message set when the file is missing, has no
// picture extension or fails to load, or the canvas cannot be made. sourceOut receives the
// loaded picture when given.
std::optional<QImage> composeFile(const QString &source, const FrameSettings &frame, QString &message,
                                  int threads = 0, QImage *sourceOut = nullptr);

// Saves result, composed from source, under the target the save settings give. Never raises.
ItemOutcome saveComposed(const QImage &result, const QString &source, const SaveSettings &save);

// composeFile and saveComposed together. Never raises.
ItemOutcome processFile(const QString &source, const FrameSettings &frame, const SaveSettings &save,
                        int threads = 0);

// A batch over a list of files on worker threads, which take rows in list order, each row
// once. The settings are copied at the start. How many pictures are in work at once is
// bounded by the cores and by the memory the pictures may share (sharedMemoryBudget: the
// process's own limit as well as what the system has available); a picture too big to share
// it runs alone, so a row that fits on its own never fails for the rows beside it.
// Rows that read or write the same file run one after the other in list order, so the files
// come out as a run of the rows one by one would leave them.
class BatchRun
{
public:
    // workers 0: one per core (at most one per file).
    BatchRun(QStringList files, FrameSettings frame, SaveSettings save, int workers = 0,
             qint64 memoryBudget = sharedMemoryBudget());
    // Cancels and waits for the rows in work.
    ~BatchRun();
    BatchRun(const BatchRun &) = delete;
    BatchRun &operator=(const BatchRun &) = delete;

    int count() const { return int(m_files.size()); }
    int workerCount() const { return int(m_threads.size()); }
    // Stops handing out rows; the rows in work are finished.
    void cancel();
    bool cancelled() const { return m_cancel.load(); }
    // Every worker has ended (all rows done, or cancelled and the rows in work done).
    bool finished() const;
    // Waits for every worker to end.
    void wait();
    // The outcomes of the rows finished since the last call that follow each other in list
    // order from the first row not yet taken.
    std::vector<ItemOutcome> takeReady();
    // Rows taken by takeReady so far.
    int taken() const;

private:
    void work();
    qint64 estimateBytes(const QString &file) const;

    const QStringList m_files;
    const FrameSettings m_frame;
    const SaveSettings m_save;
    const qint64 m_budget;
    std::atomic<int> m_next{0};
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_running{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_memoryFreed;
    std::condition_variable m_rowDone;
    // Per row: the earlier rows it waits for (the last one before it on each of its files),
    // and whether it is done.
    std::vector<std::vector<int>> m_after;
    std::vector<char> m_done;
    qint64 m_memoryInUse = 0;
    std::vector<std::optional<ItemOutcome>> m_outcomes;
    int m_taken = 0;
    int m_composeThreads = 0;
    std::vector<std::thread> m_threads;
};

} // namespace sovrant
