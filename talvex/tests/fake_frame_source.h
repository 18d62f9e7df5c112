#pragma once
// A decoder stand-in for build worker tests: frames made up from their number and pixel
// position, every call written to a log, failures and holds switched on per worker.

#include "frame_source.h"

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

} // namespace talvex::fake
