// Four build workers under ThreadSanitizer: disjoint pixel writes, the shared frames-done
// counter and the progress a window timer reads while they run.

#include <gtest/gtest.h>

#include <thread>

#include "fake_frame_source.h"

using talvex::fake::Build;

TEST(BuildPanoThreads, FourWorkersRaceFree)
{
    // 173 frames: every worker has two whole batches and a part, the last one the remainder.
    Build b(4, 3, 175, 3);
    b.start();
    // What the video window's timer reads while the build runs.
    qint64 seen = 0;
    for (bool all = false; !all;) {
        all = true;
        int copied = 0;
        for (auto &w : b.workers) {
            copied += w->FramesCopied.load(std::memory_order_relaxed);
            all = w->isDone() && all;
        }
        const qint64 done = b.model.FramesDone.load(std::memory_order_relaxed);
        EXPECT_GE(done, seen);
        EXPECT_LE(done, b.model.FramesInRange);
        EXPECT_GE(copied, 0);
        seen = done;
        std::this_thread::yield();
    }
    ASSERT_TRUE(b.finish());
    EXPECT_EQ(b.model.FramesDone.load(), 173);
    const std::vector<uchar> pano(b.model.Buffer.data(), b.model.Buffer.data() + b.model.Buffer.size());
    EXPECT_TRUE(pano == talvex::fake::expectedPano(b.model));
}
