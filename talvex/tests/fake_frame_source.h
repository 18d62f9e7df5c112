#pragma once
// A decoder stand-in for build worker tests: frames made up from their number and pixel
// position, every call written to a log, failures and holds switched on per worker. Also a
// small build on it (Build) and the panorama it must give (expectedPano).

#include "build_pano.h"
#include "frame_source.h"
#include "main_model.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace talvex::fake {

// Pixel (x, y) of frame f: blue = f, green = x, red = y (all taken modulo 256).
inline void fakePixel(qint64 f, int x, int y, uchar *p)
{
    p[0] = uchar(f);
    p[1] = uchar(x);
    p[2] = uchar(y);
}

// What one worker's fake decoder does, and what was done with it. Lives on after the worker
// has destroyed its source.
struct FakeScript
{
    int width = 8;
    int height = 6;
    qint64 frameCount = 1000; // frames past the end repeat the last one, as the decoder does
    bool openFails = false;
    int getDataFailsAt = -1;   // batch index (0-based) whose getData fails
    int throwAt = -1;          // batch index whose getData throws std::bad_alloc
    int holdFrom = -1;         // batch index from which result() never succeeds...
    std::atomic<bool> hold{true}; // ...while this stays set
    std::atomic<bool> dead{false}; // alive() reports false
    std::atomic<bool> stopped{false}; // the worker passed on a stop

    std::atomic<int> waitingPolls{0}; // result() calls that found no answer
    std::mutex mutex;
    std::vector<std::string> calls;

    void log(std::string call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> log()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    // Starts of the read requests, in order.
    std::vector<qint64> reads()
    {
        std::vector<qint64> out;
        for (const std::string &c : log())
            if (c.rfind("read ", 0) == 0)
                out.push_back(std::stoll(c.substr(5)));
        return out;
    }
};

class FakeFrameSource : public FrameSource
{
public:
    explicit FakeFrameSource(std::shared_ptr<FakeScript> script) : s_(std::move(script)) {}

    void run() override { s_->log("run"); }
    bool open(const QString &path) override
    {
        s_->log("open " + path.toStdString());
        return !s_->openFails;
    }
    bool setFramesBuf(int frames) override
    {
        s_->log("frames " + std::to_string(frames));
        frames_ = frames;
        buffer_.assign(size_t(frames) * size_t(s_->width) * size_t(s_->height) * 3, 0);
        return true;
    }
    void seek(qint64 frame) override { next_ = frame; }
    bool readAsync() override
    {
        s_->log("read " + std::to_string(next_));
        pending_ = next_;
        next_ += frames_;
        ++requested_;
        return true;
    }
    bool result() override
    {
        if (s_->holdFrom >= 0 && requested_ - 1 >= s_->holdFrom && s_->hold.load()) {
            ++s_->waitingPolls;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        }
        return true;
    }
    bool alive() override { return !s_->dead.load(); }
    bool getData() override
    {
        const int batch = taken_++;
        s_->log("getData");
        if (batch == s_->throwAt)
            throw std::bad_alloc();
        if (batch == s_->getDataFailsAt)
            return false;
        uchar *p = buffer_.data();
        for (int j = 0; j < frames_; ++j) {
            const qint64 f = std::min(pending_ + j, s_->frameCount - 1);
            for (int y = 0; y < s_->height; ++y)
                for (int x = 0; x < s_->width; ++x, p += 3)
                    fakePixel(f, x, y, p);
        }
        return true;
    }
    bool close() override
    {
        s_->log("close");
        return true;
    }
    void exit() override { s_->log("exit"); }
    void stop() override { s_->stopped = true; }
    const uchar *frameBuffer() const override { return buffer_.data(); }
    int width() const override { return s_->width; }
    int height() const override { return s_->height; }

private:
    std::shared_ptr<FakeScript> s_;
    int frames_ = 1;
    qint64 next_ = 0;
    qint64 pending_ = 0;
    int requested_ = 0;
    int taken_ = 0;
    std::vector<uchar> buffer_;
};

// A build of threads workers over frames first..last of an 8 x 6 video, each worker with
// its own fake decoder.
struct Build {
    MAIN model;
    std::vector<std::shared_ptr<FakeScript>> scripts;
    std::vector<std::unique_ptr<BuildPano>> workers;

    // Two view points, at columns 1 (its belt runs off the left edge) and 6.
    Build(int threads, qint64 first, qint64 last, int beltWidth = 2)
    {
        model.SetVideoInfo(8, 6, last + 1);
        model.SetFrames(first, last);
        model.SetBeltWidth(beltWidth);
        model.SetViewPoints(2);
        model.Belts[0] = 1;
        model.Belts[1] = 6;
        EXPECT_TRUE(model.ResizePano());
        for (int i = 0; i < threads; ++i) {
            scripts.push_back(std::make_shared<FakeScript>());
            auto w = std::make_unique<BuildPano>(&model);
            w->ThreadCount = threads;
            w->ThreadIndex = i;
            w->VideoPath = "/videos/clip.mp4";
            w->Sources = [s = scripts.back()](int) { return std::make_unique<FakeFrameSource>(s); };
            workers.push_back(std::move(w));
        }
    }
    void start()
    {
        for (auto &w : workers)
            w->start();
    }
    bool finish()
    {
        for (auto &w : workers)
            if (!w->wait(QDeadlineTimer(20000)) || !w->isDone())
                return false;
        return true;
    }
};

// The panorama the fake frames must give with rotation 0 and no mirror.
inline std::vector<uchar> expectedPano(const MAIN &m)
{
    std::vector<uchar> out(size_t(m.Buffer.size()));
    for (int i = 0; i < m.ViewPoints; ++i)
        for (int k = 0; k < m.PanoHeight; ++k)
            for (qint64 s = 0; s < m.FramesInRange; ++s)
                for (int c = 0; c < m.BeltWidth; ++c) {
                    const int x = std::clamp(m.Belts[i] - c, 0, m.VideoWidth - 1);
                    fakePixel(m.FirstFrame + s, x, k,
                              out.data() + ((qint64(i) * m.PanoHeight + k) * m.PanoWidth
                                            + s * m.BeltWidth + c) * 3);
                }
    return out;
}

} // namespace talvex::fake
