// The separation model on frame files in a temporary folder: loading and transforming, the
// background frame and column, the fields, and the recompute on the worker thread.
#include "background_separation.h"
#include "frame_pipeline.h"
#include "hsl_mask.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "strip_pictures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace ostrevo;
using namespace strip_pictures;

namespace {

// Each test gets a fresh temporary folder, and frames are written into it as BMP files under
// frameFileName names.
class OstrevoSeparation : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The trailing slash is needed because frameFileName appends the file name directly, as the
    // name test shows.
    QString folder() const { return dir.path() + QStringLiteral("/"); }

    // Writes frame `position` of the work folder and returns its file name.
    QString writeFrame(int position, const QImage &picture)
    {
        const QString name = frameFileName(folder(), position);
        save_bitmap(picture, name, false, 100);
        return name;
    }

    // Rows of the result are the background colours of the rows wherever the mask is 0.
    static bool filledWithColumn(const QImage &result, const QImage &column)
    {
        // Compares every pixel of the result with the column's pixel in the same row, so it holds
        // only where the whole mask is 0.
        for (int y = 0; y < result.height(); ++y)
            for (int x = 0; x < result.width(); ++x)
                if (std::memcmp(pixel(result, x, y), pixel(column, 0, y), 3) != 0)
                    return false;
        return true;
    }
};

} // namespace

TEST_F(OstrevoSeparation, FrameFileNamesCountFromOneWithFiveDigits)
{
    EXPECT_EQ(frameFileName(QStringLiteral("/w/"), 1), QStringLiteral("/w/pic00001.bmp"));
    // Five digits is a minimum width: a larger number keeps all its digits.
    EXPECT_EQ(frameFileName(QStringLiteral("/w/"), 123456), QStringLiteral("/w/pic123456.bmp"));
}

TEST_F(OstrevoSeparation, LoadTransformsTheFrameAndCopiesItWithoutBackground)
{
    const QImage picture = labelled(6, 4);
    const QString name = writeFrame(3, picture);
    BackgroundSeparation model;
    FrameSettings settings;
    settings.angle = 90;
    settings.mirrorLeftRight = true;
    EXPECT_EQ(model.loadFrame(name, settings), BackgroundSeparation::Outcome::Copied);
    EXPECT_EQ(model.currentFileName(), name);
    // Turning the 6×4 picture by 90 swaps its sides to 4×6.
    ASSERT_EQ(model.currentFrame().size(), QSize(4, 6));
    // Turned clockwise, then mirrored: (x, y) comes from source (y, x).
    EXPECT_EQ(pixel(model.currentFrame(), 1, 2)[0], 2);
    EXPECT_EQ(pixel(model.currentFrame(), 1, 2)[1], 1);
    EXPECT_TRUE(samePixels(model.result(), model.currentFrame()));
}

TEST_F(OstrevoSeparation, AFrameThatCannotBeLoadedChangesNothing)
{
    BackgroundSeparation model;
    const QString good = writeFrame(1, labelled(5, 5));
    model.loadFrame(good, {});
    QFile broken(frameFileName(folder(), 2));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("BM not really");
    broken.close();
    // A file with broken contents and a file never written (frame 3) must both throw. The state
    // from the good load stays.
    for (const QString &name : {broken.fileName(), frameFileName(folder(), 3)})
        EXPECT_THROW(model.loadFrame(name, {}), FileError) << name.toStdString();
    EXPECT_EQ(model.currentFileName(), good);
    EXPECT_TRUE(samePixels(model.currentFrame(), labelled(5, 5)));
}

TEST_F(OstrevoSeparation, TheSameFrameAsBackgroundGivesAnAllZeroMaskAndTheBackgroundColours)
{
    const QString name = writeFrame(1, fixtures::photo_like(64, 40));
    BackgroundSeparation model;
    model.loadFrame(name, {});
    ASSERT_TRUE(model.makeBackgroundFrame());
    EXPECT_TRUE(model.backgroundOk());
    EXPECT_EQ(model.backgroundFileName(), name);
    EXPECT_EQ(model.loadFrame(name, {}), BackgroundSeparation::Outcome::Separated);
    // Every pixel matches itself at its own place, so no pixel is object and each result row takes
    // the background column's colour.
    EXPECT_EQ(model.mask(), std::vector<unsigned char>(64 * 40, 0));
    EXPECT_TRUE(filledWithColumn(model.result(), model.backgroundColumn()));
    EXPECT_EQ(model.maskPicture().size(), QSize(64, 40));
}

TEST_F(OstrevoSeparation, ToneZeroMakesEveryPixelObject)
{
    const QString name = writeFrame(1, fixtures::photo_like(30, 20));
    BackgroundSeparation model;
    model.loadFrame(name, {});
    model.makeBackgroundFrame();
    SeparationParams p;
    p.tone = 0;
    model.setParams(p);
    EXPECT_EQ(model.recompute(), BackgroundSeparation::Outcome::Separated);
    EXPECT_EQ(model.mask(), std::vector<unsigned char>(30 * 20, 255));
    EXPECT_TRUE(samePixels(model.result(), model.currentFrame()));
}

TEST_F(OstrevoSeparation, TheBackgroundColumnIsTheMiddleColumn)
{
    for (int width : {640, 7}) {
        const QImage picture = labelled(width, 9);
        BackgroundSeparation model;
        EXPECT_FALSE(model.createBackground()); // no background frame yet
        model.loadFrame(writeFrame(1, picture), {});
        model.makeBackgroundFrame();
        ASSERT_EQ(model.backgroundColumn().size(), QSize(1, 9));
        for (int y = 0; y < 9; ++y) {
            // The column is width / 2. For 640 that is 320, stored as uchar(320) = 64 as labelled
            // writes it; for 7 it is 3.
            EXPECT_EQ(pixel(model.backgroundColumn(), 0, y)[0], uchar(width / 2));
            EXPECT_EQ(pixel(model.backgroundColumn(), 0, y)[1], y);
        }
    }
}

TEST_F(OstrevoSeparation, ABackgroundOfAnotherSizeIsDroppedAtTheNextRecompute)
{
    const QString name = writeFrame(1, fixtures::photo_like(12, 8));
    BackgroundSeparation model;
    model.loadFrame(name, {});
    model.makeBackgroundFrame();
    FrameSettings turned;
    turned.angle = 270;
    // A turn of 270 makes the frame 8×12, which no longer matches the 12×8 background, so the
    // background is dropped and later recomputes only copy.
    EXPECT_EQ(model.loadFrame(name, turned), BackgroundSeparation::Outcome::BackgroundDropped);
    EXPECT_FALSE(model.backgroundOk());
    EXPECT_TRUE(model.backgroundFileName().isEmpty());
    EXPECT_TRUE(model.backgroundColumn().isNull());
    EXPECT_TRUE(model.mask().empty());
    EXPECT_TRUE(samePixels(model.result(), model.currentFrame()));
    EXPECT_EQ(model.recompute(), BackgroundSeparation::Outcome::Copied);
}

TEST_F(OstrevoSeparation, AKeptColumnOfAnotherHeightIsRebuiltWithTheNewBackgroundFrame)
{
    const QString name = writeFrame(1, labelled(12, 8));
    BackgroundSeparation model;
    model.loadFrame(name, {});
    model.makeBackgroundFrame();
    // The new frame is 8×12, so the next makeBackgroundFrame must rebuild the kept column at
    // height 12.
    model.clearBackgroundFrame(); // the column stays, and so does the switch
    EXPECT_TRUE(model.backgroundOk());
    FrameSettings turned;
    turned.angle = 90;
    model.loadFrame(name, turned);
    model.makeBackgroundFrame();
    EXPECT_EQ(model.backgroundColumn().height(), 12);
    EXPECT_EQ(model.loadFrame(name, turned), BackgroundSeparation::Outcome::Separated);
    EXPECT_EQ(model.result().size(), QSize(8, 12));
}

TEST_F(OstrevoSeparation, SwitchingTheBackgroundOffGivesTheFrameAgain)
{
    const QString name = writeFrame(1, fixtures::photo_like(16, 10));
    BackgroundSeparation model;
    model.loadFrame(name, {});
    model.makeBackgroundFrame();
    model.recompute();
    ASSERT_FALSE(samePixels(model.result(), model.currentFrame()));
    // deleteBackground switches separation off, and createBackground switches it back on with the
    // background frame still held.
    model.deleteBackground();
    EXPECT_FALSE(model.separating());
    EXPECT_EQ(model.recompute(), BackgroundSeparation::Outcome::Copied);
    EXPECT_TRUE(samePixels(model.result(), model.currentFrame()));
    EXPECT_TRUE(model.createBackground());
    EXPECT_TRUE(model.separating());
}

TEST_F(OstrevoSeparation, TheOneFrameFunctionGivesWhatTheModelShows)
{
    const QString back = writeFrame(1, fixtures::photo_like(40, 30));
    QImage moved = fixtures::photo_like(40, 30);
    for (int y = 10; y < 20; ++y)
        std::memset(moved.scanLine(y) + 30, 0, 30); // a dark object
    const QString cur = writeFrame(2, moved);
    FrameSettings settings;
    settings.rotation = 35;
    settings.perspective = 12;
    BackgroundSeparation model;
    model.loadFrame(back, settings);
    model.makeBackgroundFrame();
    model.loadFrame(cur, settings);
    // The free function, given the model's snapshot and the same rotation and perspective, must
    // reproduce the frame, mask and result byte for byte.
    const SeparatedFrame f = separateFrameFile(cur, settings, model.snapshot());
    EXPECT_TRUE(samePixels(f.frame, model.currentFrame()));
    EXPECT_EQ(f.mask, model.mask());
    EXPECT_TRUE(samePixels(f.result, model.result()));
    EXPECT_NE(std::count(f.mask.begin(), f.mask.end(), 255), 0);
    EXPECT_NE(std::count(f.mask.begin(), f.mask.end(), 0), 0);
}

TEST_F(OstrevoSeparation, FieldChangesRecomputeOffTheCallerThreadAndOnlyTheNewestLands)
{
    // One application for the rest of the program: the thread pool outlives it otherwise.
    static int argc = 1;
    static char name[] = "ostrevo_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    const QString file = writeFrame(1, fixtures::photo_like(200, 150));
    BackgroundSeparation model;
    model.loadFrame(file, {});
    model.makeBackgroundFrame();
    int landed = 0;
    QObject::connect(&model, &BackgroundSeparation::resultChanged, [&] { ++landed; });
    SeparationParams p;
    // Four requests go out back to back. Each returns at once while the work runs elsewhere, and
    // only the last one, tone 0, may land.
    for (int tone : {1, 2, 3, 0}) {
        p.tone = tone;
        p.horizontal = p.vertical = 10;
        model.setParams(p);
        EXPECT_EQ(model.requestRecompute(), BackgroundSeparation::Outcome::Separated);
    }
    EXPECT_TRUE(model.recomputePending());
    QElapsedTimer clock;
    clock.start();
    while (model.recomputePending() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // One more pass of the loop catches a stale queued result that came after the last pending
    // one.
    QCoreApplication::processEvents(); // any stale result would arrive here
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(model.mask(), std::vector<unsigned char>(200 * 150, 255)); // tone 0: all object
    // A load supersedes a request still under way: its result never lands.
    p.tone = 15;
    model.setParams(p);
    model.requestRecompute();
    // The load comes right after the request, so the mask it leaves must survive the request's
    // result.
    model.loadFrame(file, {});
    const std::vector<unsigned char> loaded = model.mask();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(model.mask(), loaded);
    // So does each background command: what it leaves is not overwritten by a result of before.
    const std::pair<const char *, std::function<void()>> commands[] = {
        {"make background frame", [&] { model.makeBackgroundFrame(); }},
        {"clear background frame", [&] { model.clearBackgroundFrame(); }},
        {"delete background", [&] { model.deleteBackground(); }},
    };
    for (const auto &[what, command] : commands) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(model.makeBackgroundFrame());
        ASSERT_EQ(model.requestRecompute(), BackgroundSeparation::Outcome::Separated);
        command();
        const std::vector<unsigned char> left = model.mask();
        // Time for the result of before to arrive, were it still taken.
        for (int i = 0; i < 50; ++i) {
            QThread::msleep(10);
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(model.recomputePending());
        EXPECT_EQ(landed, 1);
        EXPECT_EQ(model.mask(), left);
    }
}
