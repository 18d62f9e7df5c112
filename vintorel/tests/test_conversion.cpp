// Frames converted to packed BGR rows by the decoding core, with the converter splitting the
// rows between threads: byte-identical to a one-thread conversion at sizes whose rows are
// not a multiple of 16 pixels, and never a byte past the end of the destination. And the
// display matrices that turn the picture.
#include "frame_converter.h"
#include "video_source.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace vintorel;
using namespace std::chrono_literals;

namespace {

// A destination that ends on a page boundary with an inaccessible page after it: a write
// past the last row ends the test at once.
class GuardedFrame {
public:
    explicit GuardedFrame(std::size_t bytes)
    {
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        mapped_ = (bytes + page - 1) / page * page + page;
        base_ = static_cast<uint8_t*>(::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED) {
            base_ = nullptr;
            return;
        }
        ::mprotect(base_ + mapped_ - page, page, PROT_NONE);
        data_ = base_ + mapped_ - page - bytes;
    }
    ~GuardedFrame()
    {
        if (base_)
            ::munmap(base_, mapped_);
    }
    uint8_t* data() const { return data_; }

private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    std::size_t mapped_ = 0;
};

struct Size {
    int width, height;
};

void PrintTo(const Size& size, std::ostream* os)
{
    *os << size.width << "x" << size.height;
}

class VintorelConversion : public ::testing::TestWithParam<Size> {};

TEST_P(VintorelConversion, ThreadsGiveTheSamePixelsAsOne)
{
    const Size size = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = dir.filePath(QStringLiteral("detail.mkv"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  // The pattern comes in even sizes only: cut to the size.
                  QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=0.12,format=yuv444p,crop=%3:%4:0:0")
                      .arg(size.width + 1)
                      .arg(size.height + 1)
                      .arg(size.width)
                      .arg(size.height),
                  "-c:v", "ffv1", "-pix_fmt", "yuv420p", video});
    // Long: a busy machine takes more than a minute for these few frames.
    ASSERT_TRUE(ffmpeg.waitForFinished(200000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();

    const char* const saved = std::getenv("VINTOREL_THREADS");
    const std::string restore = saved ? saved : "";
    std::vector<std::vector<uint8_t>> reference;
    for (const char* threads : {"1", "2", "4"}) {
        ::setenv("VINTOREL_THREADS", threads, 1);
        for (const bool background : {false, true}) {
            VideoSource source;
            source.setBackgroundConversion(background);
            std::string error;
            ASSERT_TRUE(source.open(video.toStdString(), VideoSource::Clock::now() + 30s, error)) << error;
            ASSERT_EQ(source.info().width, size.width);
            ASSERT_EQ(source.info().height, size.height);
            ASSERT_EQ(source.info().frameCount, 3);
            const std::size_t bytes = std::size_t(source.frameBytes());
            GuardedFrame frame(bytes);
            ASSERT_NE(frame.data(), nullptr);
            // Each frame twice: the faults came and went from run to run.
            for (const int f : {0, 1, 2, 2, 0, 1}) {
                ASSERT_EQ(source.readFrame(f, frame.data(), {}), FrameResult::Decoded);
                source.finishConversions();
                if (reference.size() < 3) {
                    reference.emplace_back(frame.data(), frame.data() + bytes);
                    continue;
                }
                const std::vector<uint8_t>& want = reference[std::size_t(f)];
                std::size_t wrong = 0, first = bytes;
                for (std::size_t i = 0; i < bytes; ++i) {
                    if (frame.data()[i] != want[i]) {
                        ++wrong;
                        first = std::min(first, i);
                    }
                }
                EXPECT_EQ(wrong, 0u) << threads << " threads" << (background ? " in the background" : "")
                                     << ", frame " << f << ", first at row " << first / (std::size_t(size.width) * 3)
                                     << " x " << first % (std::size_t(size.width) * 3) / 3;
            }
        }
    }
    if (saved)
        ::setenv("VINTOREL_THREADS", restore.c_str(), 1);
    else
        ::unsetenv("VINTOREL_THREADS");
}

INSTANTIATE_TEST_SUITE_P(Sizes, VintorelConversion,
                         ::testing::Values(Size{1918, 1078}, Size{1912, 1078}, Size{1080, 1920}, Size{638, 478},
                                           Size{1917, 1077}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// Only turns by multiples of 90 degrees, mirrored or not, are honoured; any other matrix
// shows the picture as stored.
TEST(VintorelOrientation, OtherAnglesShowThePictureAsStored)
{
    constexpr int32_t one = 1 << 16, w = 1 << 30, half = 46341;  // cos 45 in 16.16
    const int32_t turn45[9] = {half, -half, 0, half, half, 0, 0, 0, w};
    const int32_t zero[9] = {0, 0, 0, 0, 0, 0, 0, 0, w};
    const int32_t turn90[9] = {0, -one, 0, one, 0, 0, 0, 0, w};
    EXPECT_EQ(orientationFromMatrix(nullptr), Orientation{});
    EXPECT_EQ(orientationFromMatrix(turn45), Orientation{});
    EXPECT_EQ(orientationFromMatrix(zero), Orientation{});
    EXPECT_EQ(orientationFromMatrix(turn90), (Orientation{true, true, false}));
}

}  // namespace
