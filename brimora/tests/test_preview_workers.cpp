// The three preview workers on real picture files: one request at a time, results delivered to
// the thread that owns the worker, failures listed and shown as empty pictures, and a worker
// that goes while a picture is still being read.
#include "frame_tuning.h"
#include "place_pixels.h"
#include "preview_geometry.h"
#include "preview_workers.h"
#include "tuned_frame.h"

#include "picture_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

using namespace brimora;
using namespace brimora::fixture;

namespace {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "brimora_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Runs the event loop until done() holds; false after five seconds.
bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

bool sameBytes(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 3) != 0)
            return false;
    return true;
}

// The real picture reader behind a gate the test opens, counting its calls.
class GatedLoader
{
public:
    PictureLoader loader()
    {
        return [this](const QString &path, int rotation, QImage &picture) {
            ++calls;
            {
                std::unique_lock lock(m_mutex);
                ++waiting;
                m_opened.wait(lock, [this] { return m_open; });
                --waiting;
            }
            return loadTurnPicture(path, rotation, picture);
        };
    }
    void close()
    {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    std::atomic<int> calls{0};
    std::atomic<int> waiting{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = true;
};

// Frames of a turn in a temporary folder: PNG, so that every byte comes back as written.
class PreviewWorkers : public testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        a = dir.filePath("a.png");
        b = dir.filePath("b.png");
        ASSERT_TRUE(save_bitmap(placePicture(60, 40), a, false, 90));
        QImage other = placePicture(60, 40);
        other.invertPixels();
        ASSERT_TRUE(save_bitmap(other, b, false, 90));
    }
    QImage loaded(const QString &path, int rotation = 0)
    {
        QImage picture;
        EXPECT_TRUE(loadTurnPicture(path, rotation, picture));
        return picture;
    }

    QTemporaryDir dir;
    QString a, b;
};

} // namespace

TEST_F(PreviewWorkers, ABusyWorkerRefusesARequestAndTakesOneOnceItsResultIsShown)
{
    GatedLoader gate;
    ShowSource worker(gate.loader());
    std::vector<SourceResult> shown;
    worker.onShow = [&](const SourceResult &r) { shown.push_back(r); };

    gate.close();
    ASSERT_TRUE(worker.post({a, 90}));
    ASSERT_TRUE(waitUntil([&] { return gate.waiting == 1; }));
    EXPECT_FALSE(worker.isIdle());
    EXPECT_FALSE(worker.post({b, 0})); // never queued
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }));
    EXPECT_TRUE(worker.isIdle());
    EXPECT_EQ(shown[0].path, a);
    EXPECT_TRUE(sameBytes(shown[0].picture, loaded(a, 90)));
    EXPECT_TRUE(shown[0].failures.empty());

    ASSERT_TRUE(worker.post({b, 0}));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    EXPECT_TRUE(sameBytes(shown[1].picture, loaded(b)));
    EXPECT_EQ(gate.calls, 2);
}

// A pass withdrawn while it reads (the project closed, the crop refused) ends without showing
// its result; the next request is shown as usual.
TEST_F(PreviewWorkers, AWithdrawnPassShowsNothingAndTheNextOneIsShown)
{
    GatedLoader gate;
    ShowSource worker(gate.loader());
    std::vector<SourceResult> shown;
    worker.onShow = [&](const SourceResult &r) { shown.push_back(r); };

    gate.close();
    ASSERT_TRUE(worker.post({a, 0}));
    ASSERT_TRUE(waitUntil([&] { return gate.waiting == 1; }));
    worker.withdraw();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return worker.isIdle(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.empty());

    ASSERT_TRUE(worker.post({b, 0}));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0].path, b);
    EXPECT_TRUE(sameBytes(shown[0].picture, loaded(b)));
}

TEST_F(PreviewWorkers, APictureThatFailsToLoadIsListedAndShownEmpty)
{
    const QString broken = dir.filePath("broken.jpg"), text = dir.filePath("notes.txt");
    for (const QString &path : {broken, text}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    struct Case {
        QString path;
        QString message; // empty: any message that names the file
    };
    const Case cases[] = {{dir.filePath("missing.png"), {}}, {broken, {}}, {text, wrongFileTypeText()}};
    ShowFirstLast worker(nullptr);
    std::vector<FirstLastResult> shown;
    worker.onShow = [&](const FirstLastResult &r) { shown.push_back(r); };
    const QRect uncut(-1, -1, -1, -1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        shown.clear();
        ASSERT_TRUE(worker.post({a, b, 0, uncut, {100, 100}}));
        ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
        ASSERT_FALSE(shown[0].first.isNull());
        // The failed first frame is shown empty, not as the frame before it.
        ASSERT_TRUE(worker.post({c.path, {}, 0, uncut, {100, 100}}));
        ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
        const FirstLastResult &r = shown[1];
        EXPECT_TRUE(r.first.isNull());
        EXPECT_TRUE(sameBytes(r.last, loaded(b)));
        EXPECT_TRUE(r.overlay.isNull());
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_EQ(r.failures[0].path, c.path);
        if (c.message.isEmpty())
            EXPECT_TRUE(r.failures[0].message.contains(c.path)) << r.failures[0].message.toStdString();
        else
            EXPECT_EQ(r.failures[0].message, c.message);
        // The worker goes on with the next request.
        EXPECT_TRUE(worker.isIdle());
    }
}

TEST_F(PreviewWorkers, FirstAndLastFramesAreCutAndInterlacedToTheBox)
{
    ShowFirstLast worker(nullptr);
    std::vector<FirstLastResult> shown;
    worker.onShow = [&](const FirstLastResult &r) { shown.push_back(r); };
    ASSERT_TRUE(worker.post({a, b, 0, QRect(10, 5, 20, 10), {100, 100}}));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    const FirstLastResult cut = shown[0];
    ASSERT_EQ(cut.first.size(), QSize(20, 10));
    EXPECT_TRUE(holdsPlace(cut.first, 0, 0, 10, 5));
    EXPECT_TRUE(holdsPlace(cut.first, 19, 9, 29, 14));
    ASSERT_EQ(cut.overlay.size(), QSize(100, 50));
    // Odd rows show the first frame, even rows (the top one too) the last.
    EXPECT_TRUE(holdsPlace(cut.overlay, 0, 1, 10, 5));
    EXPECT_EQ(std::memcmp(cut.overlay.constScanLine(0), cut.last.constScanLine(0), 3), 0);

    // Only the last frame asked for: the overlay is made again from it and the kept first one.
    ASSERT_TRUE(worker.post({{}, a, 0, QRect(-1, 0, 5, 5), {60, 40}}));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    const FirstLastResult &one = shown[1];
    EXPECT_TRUE(one.left.isEmpty());
    EXPECT_TRUE(sameBytes(one.last, loaded(a))); // -1: uncut
    EXPECT_TRUE(sameBytes(one.first, cut.first));
    ASSERT_EQ(one.overlay.size(), QSize(60, 30));
    EXPECT_TRUE(holdsPlace(one.overlay, 0, 0, 0, 0));
}

TEST_F(PreviewWorkers, TunedFrameAloneOrOverAPartner)
{
    TunePicture worker(nullptr);
    std::vector<TuneResult> shown;
    worker.onShow = [&](const TuneResult &r) { shown.push_back(r); };
    TuneRequest request;
    request.path = a;
    request.rotation = 90;
    request.current = tuneBlock(5, 6, 30, 20, 0x00FF00, {"3", "-2", "10", "100", "20", "0", "-10"});
    request.partner = tuneBlock(5, 6, 30, 20, 0x00FF00, {"0", "0", "0", "0", "0", "0", "0"});
    request.overlayBox = {90, 90};
    ASSERT_TRUE(worker.post(request));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    QImage current, partner;
    ASSERT_TRUE(composeTunedFrame(loaded(a, 90), request.current, current));
    EXPECT_TRUE(sameBytes(shown[0].picture, current));
    EXPECT_EQ(shown[0].frameSize, QSize(30, 20));
    EXPECT_FALSE(shown[0].interlaced);

    request.partnerPath = b;
    ASSERT_TRUE(worker.post(request));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    ASSERT_TRUE(composeTunedFrame(loaded(b, 90), request.partner, partner));
    const TuneResult &both = shown[1];
    EXPECT_TRUE(both.interlaced);
    EXPECT_EQ(both.frameSize, QSize(30, 20)); // the drag scale still counts frame pixels
    QImage overlay(fitSize({30, 20}, {90, 90}), QImage::Format_BGR888);
    bitmapMakeInterlace(current, partner, overlay);
    EXPECT_EQ(overlay.size(), QSize(90, 60));
    EXPECT_TRUE(sameBytes(both.picture, overlay));

    // No crop and no source picture yet: the frame's own size.
    request = TuneRequest{};
    request.path = a;
    request.wholeFrame = true;
    ASSERT_TRUE(worker.post(request));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 3; }));
    EXPECT_TRUE(sameBytes(shown[2].picture, loaded(a)));

    // Later passes make their frames in buffers of their own while earlier ones are still held.
    request.current = tuneBlock(0, 0, 30, 20, 0, {"1", "1", "0", "0", "50", "0", "0"});
    request.wholeFrame = false;
    for (size_t n = 4; n <= 5; ++n) {
        ASSERT_TRUE(worker.post(request));
        ASSERT_TRUE(waitUntil([&] { return shown.size() == n; }));
    }
    EXPECT_TRUE(sameBytes(shown[0].picture, current));
    EXPECT_TRUE(sameBytes(shown[2].picture, loaded(a)));
}

TEST_F(PreviewWorkers, FramesOfALargerCropAreGivenBackWhenTheCropShrinks)
{
    TunePicture worker(nullptr);
    TuneResult last; // the window holds the result shown last, and only that
    worker.onShow = [&](const TuneResult &r) { last = r; };
    auto tune = [&](int w, int h, bool withPartner) {
        TuneRequest request;
        request.path = a;
        request.partnerPath = withPartner ? b : QString();
        request.current = request.partner = tuneBlock(0, 0, w, h, 0, {});
        request.overlayBox = {90, 90};
        ASSERT_TRUE(worker.post(request));
        ASSERT_TRUE(waitUntil([&] { return worker.isIdle(); }));
    };
    const qint64 large = qint64(QImage(600, 400, QImage::Format_BGR888).sizeInBytes());
    const qint64 small = qint64(QImage(30, 20, QImage::Format_BGR888).sizeInBytes());
    tune(600, 400, false);
    tune(600, 400, true);
    // The frame and its partner; the frame shown before is no longer held by the window.
    EXPECT_LE(worker.keptFrameBytes(), 3 * large);
    // Nothing of the large size stays: with a partner, the pair and the frame still shown.
    for (bool withPartner : {false, true, false}) {
        tune(30, 20, withPartner);
        EXPECT_LE(worker.keptFrameBytes(), (withPartner ? 3 : 2) * small) << withPartner;
    }
}

TEST_F(PreviewWorkers, ATunedPictureIsReadOnceForManyRedraws)
{
    GatedLoader gate;
    TunePicture worker(gate.loader());
    int shown = 0;
    worker.onShow = [&](const TuneResult &) { ++shown; };
    TuneRequest request;
    request.path = a;
    request.current = tuneBlock(0, 0, 20, 20, 0, {});
    for (int angle : {0, 10, 20}) {
        request.current.angle = angle;
        ASSERT_TRUE(worker.post(request));
        ASSERT_TRUE(waitUntil([&] { return worker.isIdle(); }));
    }
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(gate.calls, 1);
    request.rotation = 270; // another turn of the picture is read again
    ASSERT_TRUE(worker.post(request));
    ASSERT_TRUE(waitUntil([&] { return worker.isIdle(); }));
    EXPECT_EQ(gate.calls, 2);

    // The file changed on disk: read again.
    ASSERT_TRUE(save_bitmap(placePicture(50, 30), a, false, 90));
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    request.wholeFrame = true;
    request.current = TuneBlock{};
    TuneResult last;
    worker.onShow = [&](const TuneResult &r) { last = r; };
    ASSERT_TRUE(worker.post(request));
    ASSERT_TRUE(waitUntil([&] { return worker.isIdle(); }));
    EXPECT_EQ(gate.calls, 3);
    EXPECT_TRUE(sameBytes(last.picture, loaded(a, 270)));
}

TEST_F(PreviewWorkers, AWorkerThatGoesWaitsForTheReadUnderWayAndShowsNothing)
{
    GatedLoader gate;
    int shown = 0;
    {
        ShowSource worker(gate.loader());
        worker.onShow = [&](const SourceResult &) { ++shown; };
        gate.close();
        ASSERT_TRUE(worker.post({a, 0}));
        ASSERT_TRUE(waitUntil([&] { return gate.waiting == 1; }));
        std::thread opener([&] {
            QThread::msleep(50);
            gate.open();
        });
        worker.stop();
        opener.join();
        EXPECT_EQ(gate.waiting, 0);
        EXPECT_FALSE(worker.post({b, 0}));
    }
    // The display step of the last read went with the worker.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 0);
}
