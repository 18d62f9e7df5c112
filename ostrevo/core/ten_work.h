#pragma once
// The ten workers of the ten-frame step: worker i renders the frame at position - 9 + i into
// the i-th of the ten new strip slots at the right end of both panoramas.
//
// A step hands all ten the same TenStep, a snapshot taken before they start: the frame
// folder, the geometric settings, the separation fields and background (shared, never
// changed) and where the panoramas lie. The slots are disjoint, so the workers write without
// a lock; the engine does not touch the panoramas until the last worker has reported.

#include "frame_folder.h"
#include "frame_pipeline.h"

#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ostrevo {

// What the ten workers of one step read.
struct TenStep {
    std::shared_ptr<const FrameFolder> folder;
    FrameSettings settings;
    SeparationSnapshot separation;
    int position = 0;      // the slider after the step; worker i renders position - 9 + i
    int stripWidth = 0;    // "Ширина": the width of every slot
    int panoramaWidth = 0; // slot i starts at panoramaWidth - (10 - i) * stripWidth
    int panoramaHeight = 0;
    uchar *result = nullptr; // the result panorama's pixels (background replaced)
    uchar *source = nullptr; // the source panorama's pixels (transformed frames)
    qsizetype resultStride = 0, sourceStride = 0;
    // The engine's own take of the last frame already filled the last slot exactly (the frame
    // is at least a slot wide): the last worker has nothing to add.
    bool lastSlotTaken = false;
};

// One step under way: the snapshot, each worker's outcome and the count still running.
struct TenStepRun {
    static constexpr int kWorkers = 10;

    TenStep step;
    std::array<QString, kWorkers> errors; // written by worker i only; empty when its frame is in
    std::atomic<int> running{kWorkers};
    std::atomic<bool> cancelled{false};
    // Called on the thread of the worker that ends last, after its decrement of running.
    std::function<void(const std::shared_ptr<TenStepRun> &)> finished;
};

// Renders slot i of a step: loads, transforms and separates its frame exactly as the strip
// engine does, then copies its centred columns into both panoramas. The strip is not cut to a
// narrower frame: such a frame lands centred in the slot and the rest of the slot keeps what
// was there. Raises FileError or std::bad_alloc.
void renderTenWorkSlot(const TenStep &step, int i, const std::atomic<bool> *cancelled = nullptr);

class TenWork
{
public:
    explicit TenWork(int index);
    // Cancels a job under way and joins the thread.
    ~TenWork();
    TenWork(const TenWork &) = delete;
    TenWork &operator=(const TenWork &) = delete;

    int index() const { return m_index; }
    // Hands the worker its slot of the step; it must be idle.
    void resume(std::shared_ptr<TenStepRun> run);

private:
    void Execute();

    const int m_index;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<TenStepRun> m_job;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace ostrevo
