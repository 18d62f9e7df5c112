// The strip engine on a frame folder made in the test: opening, the live strip, forward, skip,
// back and their macros, the parameters, the ten-frame step on its workers and its undo.
#include "frame_folder_fixture.h"
#include "strip_engine.h"
#include "strip_pictures.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ostrevo;
using namespace frame_folder_fixture;

namespace {

constexpr int kW = 24, kH = 6;

// What one strip of the result panorama shows, read along its first row.
struct Strip {
    int frame, firstColumn, width;
    bool operator==(const Strip &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Strip &s)
{
    return os << "{frame " << s.frame << ", from column " << s.firstColumn << ", " << s.width << " wide}";
}

class OstrevoStripEngine : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    BackgroundSeparation separation;
    StripEngine engine{separation};
    QStringList messages;

    void SetUp() override
    {
        ensureApplication();
        QObject::connect(&engine, &StripEngine::message, [this](const QString &m) { messages << m; });
    }
    QString folder() const { return dir.path() + QStringLiteral("/"); }

    void open(int count, int w = kW, int h = kH)
    {
        writeFrames(folder(), count, w, h);
        ASSERT_TRUE(engine.openFrames(std::make_shared<WorkFolderFrames>(folder())));
    }

    std::vector<Strip> strips() const
    {
        const QImage pano = engine.resultPanorama();
        std::vector<Strip> out;
        int x = 0;
        for (int width : engine.stripWidths()) {
            const uchar *p = pano.constScanLine(0) + x * 3;
            out.push_back({p[0], p[1], width});
            x += width;
        }
        EXPECT_EQ(x, pano.width());
        return out;
    }
    // Centred strips of frames, all of width w from frames kW wide.
    static std::vector<Strip> centred(std::initializer_list<int> frames, int w = 20)
    {
        std::vector<Strip> out;
        for (int f : frames)
            out.push_back({f, (kW - w) / 2, w});
        return out;
    }

    bool finishStep() { return waitFor([this] { return !engine.busy(); }); }

    static QByteArray bytes(const QImage &img)
    {
        QByteArray out;
        for (int y = 0; y < img.height(); ++y)
            out.append(reinterpret_cast<const char *>(img.constScanLine(y)), img.width() * 3);
        return out;
    }
};

} // namespace

TEST_F(OstrevoStripEngine, OpeningGivesTwoStripsOfFrameOne)
{
    open(30);
    EXPECT_EQ(engine.position(), 1);
    EXPECT_EQ(engine.frames(), 2);
    EXPECT_EQ(engine.maxFrames(), 60);
    EXPECT_EQ(strips(), centred({1, 1}));
    EXPECT_EQ(engine.panoramaHeight(), kH);
    EXPECT_EQ(engine.panoramaSizeText(), QStringLiteral("Размеры пано: 40x6"));
    EXPECT_EQ(engine.usedFramesText(), QStringLiteral("Использованых кадров:  2"));
    EXPECT_EQ(engine.frameText(), QStringLiteral("Кадр 1 из 30"));
    // Both panoramas hold the same strips while no background is set.
    EXPECT_EQ(bytes(engine.resultPanorama()), bytes(engine.sourcePanorama()));
}

TEST_F(OstrevoStripEngine, OperationsKeepTheLiveStripOnTheSliderFrame)
{
    open(30);
    struct Case {
        const char *what;
        std::function<void(StripEngine &)> run;
        int position;
        std::vector<Strip> strips;
    };
    const std::vector<Case> cases = {
        {"slider to 9", [](StripEngine &e) { e.setPosition(9); }, 9, centred({1, 9})},
        {"forward", [](StripEngine &e) { e.BitBtn3Click(); }, 10, centred({1, 9, 10})},
        {"skip", [](StripEngine &e) { e.BitBtn2Click(); }, 11, centred({1, 9, 11})},
        {"forward twice", [](StripEngine &e) { e.BitBtn3Click(), e.BitBtn3Click(); }, 13, centred({1, 9, 11, 12, 13})},
        {"back", [](StripEngine &e) { e.BitBtn1Click(); }, 12, centred({1, 9, 11, 12})},
        {"back (10) with 4 strips", [](StripEngine &e) { e.N101Click(); }, 8, centred({8})},
        {"back with one strip", [](StripEngine &e) { e.BitBtn1Click(); }, 7, centred({7})},
        {"slider to the last frame", [](StripEngine &e) { e.setPosition(99); }, 30, centred({30})},
        {"forward at the last frame", [](StripEngine &e) { e.BitBtn3Click(); }, 30, centred({30, 30})},
        {"width 20 -> 35 (wider than the frame)", [](StripEngine &e) { e.SpinEdit3Change(35); }, 30,
         {{30, 2, 20}, {30, 0, 24}}},
        {"width 35 -> 10", [](StripEngine &e) { e.SpinEdit3Change(10); }, 30, {{30, 2, 20}, {30, 7, 10}}},
        {"width 0 is raised to 1", [](StripEngine &e) { e.SpinEdit3Change(0); }, 30, {{30, 2, 20}, {30, 11, 1}}},
        {"back (1000) with 2 strips", [](StripEngine &e) { e.N10001Click(); }, 28, {{28, 11, 1}}},
        {"back at frame 1 keeps one strip", [](StripEngine &e) { e.setPosition(1), e.N1001Click(); }, 1, {{1, 11, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.run(engine);
        EXPECT_EQ(engine.position(), c.position);
        EXPECT_EQ(strips(), c.strips);
        EXPECT_FALSE(engine.busy());
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(OstrevoStripEngine, ParameterChangesTakeEffectAtTheNextFrameLoad)
{
    open(30);
    engine.setPosition(5);
    const QByteArray before = bytes(engine.resultPanorama());
    // A new rotation re-takes the live strip from the frame as loaded: nothing changes yet.
    EXPECT_TRUE(engine.SpinEdit1Change(300));
    EXPECT_EQ(bytes(engine.resultPanorama()), before);
    engine.setPosition(6);
    // Frame 6 turned by 30 degrees, its centred 20 columns.
    FrameSettings turned;
    turned.rotation = 300;
    const QImage expected = transformFrame(frame(6, kW, kH), turned).copy(2, 0, 20, kH);
    EXPECT_TRUE(strip_pictures::samePixels(engine.resultPanorama().copy(20, 0, 20, kH), expected));
    EXPECT_EQ(strips().size(), 2u);
}

TEST_F(OstrevoStripEngine, AStripIsCutFromTheResultOfTheNewestFieldValues)
{
    // Frame 30 is its own background: with the default fields every pixel is background.
    open(30);
    ASSERT_TRUE(engine.setPosition(30));
    ASSERT_TRUE(separation.makeBackgroundFrame());
    separation.recompute();
    ASSERT_FALSE(strip_pictures::samePixels(separation.result(), separation.currentFrame()));
    // "Тон" 0 makes every pixel object; "Далее" on the last frame comes before the recompute
    // for it is back from the worker thread.
    SeparationParams strict;
    strict.tone = 0;
    separation.setParams(strict);
    ASSERT_EQ(separation.requestRecompute(), BackgroundSeparation::Outcome::Separated);
    engine.BitBtn3Click();
    const QImage pano = engine.resultPanorama();
    const QImage expected = frame(30, kW, kH).copy(2, 0, 20, kH);
    EXPECT_TRUE(strip_pictures::samePixels(pano.copy(pano.width() - 40, 0, 20, kH), expected));
    EXPECT_TRUE(strip_pictures::samePixels(pano.copy(pano.width() - 20, 0, 20, kH), expected));
    // The older recompute, overtaken, never replaces the result.
    EXPECT_FALSE(separation.recomputePending());
    QCoreApplication::processEvents();
    EXPECT_TRUE(strip_pictures::samePixels(separation.result(), separation.currentFrame()));
}

TEST_F(OstrevoStripEngine, RightAngleRotationRestartsWithFramesSideways)
{
    open(30, kW, kH);
    engine.setPosition(4);
    engine.BitBtn3Click();
    QSignalSpy restarted(&engine, &StripEngine::restarted);
    ASSERT_TRUE(engine.N901Click());
    EXPECT_EQ(restarted.count(), 1);
    EXPECT_EQ(engine.frames(), 1);
    EXPECT_EQ(engine.panoramaHeight(), kW);
    // A 6-pixel frame is narrower than the strip: the whole turned frame is the strip.
    EXPECT_EQ(engine.stripWidths(), std::vector<int>{kH});
    EXPECT_TRUE(engine.N15Click(true));
    EXPECT_TRUE(engine.frameSettings().mirrorLeftRight);
    EXPECT_EQ(engine.frames(), 1);
}

TEST_F(OstrevoStripEngine, TenFrameStepEqualsTenSingleSteps)
{
    struct Case {
        const char *what;
        int rotation, perspective, width;
        bool background;
    };
    const Case cases[] = {
        {"plain", 0, 0, 20, false},
        {"turned, in perspective, separated from a background", 35, 12, 20, true},
        {"strip as wide as the frame", 0, 0, kW, true},
    };
    writeFrames(folder(), 40, kW, kH);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = [&](bool tenAtOnce) {
            BackgroundSeparation sep;
            StripEngine e(sep);
            e.SpinEdit1Change(c.rotation);
            e.SpinEdit4Change(c.perspective);
            e.SpinEdit3Change(c.width);
            EXPECT_TRUE(e.openFrames(std::make_shared<WorkFolderFrames>(folder())));
            if (c.background)
                sep.makeBackgroundFrame(); // frame 1, with the default tolerances
            e.setPosition(7);
            if (tenAtOnce) {
                e.N102Click();
                EXPECT_TRUE(e.stepRunning());
                EXPECT_TRUE(waitFor([&] { return !e.busy(); }));
            } else {
                for (int k = 0; k < 10; ++k)
                    e.BitBtn3Click();
            }
            EXPECT_EQ(e.position(), 17);
            return std::tuple{bytes(e.resultPanorama()), bytes(e.sourcePanorama()), e.stripWidths()};
        };
        const auto ten = run(true), single = run(false);
        EXPECT_EQ(std::get<2>(ten), std::get<2>(single));
        EXPECT_EQ(std::get<2>(ten).size(), 12u);
        EXPECT_TRUE(std::get<0>(ten) == std::get<0>(single));
        EXPECT_TRUE(std::get<1>(ten) == std::get<1>(single));
        EXPECT_EQ(std::get<0>(ten) == std::get<1>(ten), !c.background);
    }
}

TEST_F(OstrevoStripEngine, TenFrameStepAddsTenSlotsAndStopsTenBeforeTheEnd)
{
    open(30);
    struct Case {
        int from;
        bool runs;
    };
    // 30 frames: a step needs its position below 30 - 10.
    for (const Case c : {Case{19, true}, Case{20, false}, Case{25, false}, Case{3, true}}) {
        SCOPED_TRACE(c.from);
        engine.setPosition(c.from);
        const int width = engine.panoramaWidth(), frames = engine.frames();
        engine.N102Click();
        EXPECT_EQ(engine.stepRunning(), c.runs);
        ASSERT_TRUE(finishStep());
        EXPECT_EQ(engine.panoramaWidth(), width + (c.runs ? 200 : 0));
        EXPECT_EQ(engine.frames(), frames + (c.runs ? 10 : 0));
        EXPECT_EQ(engine.position(), c.from + (c.runs ? 10 : 0));
        if (c.runs) {
            const std::vector<Strip> s = strips();
            const std::vector<Strip> last(s.end() - 11, s.end());
            EXPECT_EQ(last, centred({c.from, c.from + 1, c.from + 2, c.from + 3, c.from + 4, c.from + 5, c.from + 6,
                                     c.from + 7, c.from + 8, c.from + 9, c.from + 10}));
        }
    }
}

TEST_F(OstrevoStripEngine, AStripWiderThanTheFrameLandsCentredInEachSlot)
{
    open(30);
    engine.SpinEdit3Change(30); // the live strip becomes the whole 24-column frame
    engine.setPosition(4);
    const int before = engine.panoramaWidth();
    engine.N102Click();
    ASSERT_TRUE(finishStep());
    EXPECT_EQ(engine.panoramaWidth(), before + 300);
    std::vector<int> widths = engine.stripWidths();
    EXPECT_EQ(std::vector<int>(widths.end() - 11, widths.end()),
              (std::vector<int>{24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30}));
    const QImage pano = engine.resultPanorama();
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const int x = pano.width() - (10 - i) * 30;
        for (int k = 0; k < 30; ++k) {
            const uchar *p = pano.constScanLine(kH - 1) + (x + k) * 3;
            if (k < 3 || k >= 27) {
                EXPECT_EQ(p[0] | p[1] | p[2], 0) << "column " << k << " keeps the black of the widening";
            } else {
                EXPECT_EQ(p[0], 5 + i);
                EXPECT_EQ(p[1], k - 3);
                EXPECT_EQ(p[2], 100 + kH - 1);
            }
        }
    }
}

TEST_F(OstrevoStripEngine, AWorkerFrameOfAnotherSizeIsNotSeparated)
{
    writeFrames(folder(), 30, kW, kH);
    save_bitmap(frame(15, kW + 6, kH + 2), frameFileName(folder(), 15), false, 100);
    ASSERT_TRUE(engine.openFrames(std::make_shared<WorkFolderFrames>(folder())));
    separation.makeBackgroundFrame();
    engine.setPosition(11);
    engine.N102Click();
    ASSERT_TRUE(finishStep());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(separation.separating()); // the workers leave the background as it is
    // Slot 3 holds frame 15 as it is, its centred 20 of 30 columns, cut to the panorama's rows.
    const QImage pano = engine.resultPanorama();
    const int x = pano.width() - 7 * 20;
    EXPECT_TRUE(strip_pictures::samePixels(pano.copy(x, 0, 20, kH), frame(15, kW + 6, kH).copy(5, 0, 20, kH)));
    // Its neighbour, of the background's size, is separated: background colours replace it.
    EXPECT_FALSE(strip_pictures::samePixels(pano.copy(x - 20, 0, 20, kH), frame(14, kW, kH).copy(2, 0, 20, kH)));
}

TEST_F(OstrevoStripEngine, AFullStripListRefusesTheStep)
{
    open(15); // room for 29 strips
    engine.setPosition(15);
    for (int k = 0; k < 40; ++k)
        engine.BitBtn3Click(); // at the last frame every forward adds a strip, until the list is full
    EXPECT_EQ(engine.frames(), 29);
    engine.setPosition(1);
    ASSERT_EQ(engine.position(), 1);
    const int width = engine.panoramaWidth();
    engine.N102Click();
    EXPECT_FALSE(engine.stepRunning());
    EXPECT_EQ(engine.panoramaWidth(), width);
    EXPECT_EQ(engine.frames(), 29);
    EXPECT_EQ(engine.position(), 1);
    // Operations that first remove the live strip still work.
    engine.BitBtn1Click();
    EXPECT_EQ(engine.frames(), 28);
}

TEST_F(OstrevoStripEngine, TimedMacroUsesUpRefusedRunsNearTheEnd)
{
    open(40);
    engine.setPosition(15);
    engine.N1002Click(); // ten runs: two steps fit (15 -> 25 -> 35), eight are refused
    EXPECT_TRUE(engine.busy());
    ASSERT_TRUE(waitFor([&] { return !engine.busy(); }));
    EXPECT_EQ(engine.position(), 35);
    EXPECT_EQ(engine.frames(), 22);
    EXPECT_LE(engine.autoCounter(), 0);
}

TEST_F(OstrevoStripEngine, CancellingAMacroStopsAfterExactlyOneMoreStep)
{
    open(60);
    bool cancelled = false;
    QObject::connect(&engine, &StripEngine::panoramaChanged, [&] {
        // The first step's end: the next tick has not run yet.
        if (!cancelled && !engine.stepRunning() && engine.position() == 11) {
            cancelled = true;
            engine.N38Click();
        }
    });
    engine.N10002Click(); // "Далее (1000)": 100 steps
    ASSERT_TRUE(waitFor([&] { return !engine.busy(); }));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(engine.position(), 21);
    EXPECT_EQ(engine.frames(), 22);
}

TEST_F(OstrevoStripEngine, AnUnreadableFrameUndoesItsStepAndStopsTheMacro)
{
    // Frame 15 is read by a worker, frame 21 by the main thread's take.
    for (int bad : {15, 21}) {
        SCOPED_TRACE(bad);
        QTemporaryDir d;
        const QString f = d.path() + QStringLiteral("/");
        writeFrames(f, 40, kW, kH);
        breakFrame(f, bad);
        BackgroundSeparation sep;
        StripEngine e(sep);
        QStringList said;
        QObject::connect(&e, &StripEngine::message, [&](const QString &m) { said << m; });
        ASSERT_TRUE(e.openFrames(std::make_shared<WorkFolderFrames>(f)));
        e.N102Click();
        ASSERT_TRUE(waitFor([&] { return !e.busy(); }));
        const QByteArray afterOne = bytes(e.resultPanorama());
        const std::vector<int> widths = e.stripWidths();
        ASSERT_EQ(e.position(), 11);

        e.N1002Click();
        ASSERT_TRUE(waitFor([&] { return !e.busy(); }));
        EXPECT_FALSE(e.macroRunning());
        EXPECT_EQ(e.position(), 11);
        EXPECT_EQ(e.stripWidths(), widths);
        EXPECT_TRUE(bytes(e.resultPanorama()) == afterOne);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(frameFileName(f, bad))) << said[0].toStdString();
        // The engine goes on: a single step forward works.
        e.BitBtn3Click();
        EXPECT_EQ(e.position(), 12);
    }
}

TEST_F(OstrevoStripEngine, AnUnreadableFrameKeepsTheSliderAndTheStrips)
{
    writeFrames(folder(), 20, kW, kH);
    breakFrame(folder(), 8);
    ASSERT_TRUE(engine.openFrames(std::make_shared<WorkFolderFrames>(folder())));
    engine.setPosition(7);
    const std::vector<Strip> before = strips();
    EXPECT_FALSE(engine.setPosition(8));
    EXPECT_EQ(engine.position(), 7);
    engine.BitBtn3Click(); // forward onto the bad frame: no duplicate is left behind
    EXPECT_EQ(engine.position(), 7);
    EXPECT_EQ(strips(), before);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], unreadableFrameMessage(frameFileName(folder(), 8)));

    // With the frame files gone, the operations that read a frame change nothing: back by one
    // and by ten, a right-angle turn and a flip.
    ASSERT_TRUE(engine.dropFrameFiles());
    messages.clear();
    engine.BitBtn1Click();
    engine.N101Click();
    EXPECT_FALSE(engine.N901Click());
    EXPECT_FALSE(engine.N13Click(true));
    EXPECT_EQ(messages.size(), 4);
    EXPECT_EQ(engine.position(), 7);
    EXPECT_EQ(strips(), before);
    EXPECT_EQ(engine.frameSettings().angle, 0);
    EXPECT_FALSE(engine.frameSettings().mirrorUpDown);
    EXPECT_FALSE(engine.busy());
}

TEST_F(OstrevoStripEngine, WhileAStepRunsTheLiveStripCannotBeChanged)
{
    open(30);
    QSignalSpy busy(&engine, &StripEngine::busyChanged);
    engine.N102Click();
    ASSERT_TRUE(engine.stepRunning());
    EXPECT_EQ(busy.count(), 1);
    EXPECT_FALSE(engine.setPosition(3));
    EXPECT_FALSE(engine.SpinEdit3Change(5));
    EXPECT_FALSE(engine.SpinEdit1Change(5));
    EXPECT_FALSE(engine.N901Click());
    EXPECT_FALSE(engine.N13Click(true));
    EXPECT_FALSE(engine.openFrames(std::make_shared<WorkFolderFrames>(folder())));
    engine.BitBtn3Click();
    engine.BitBtn1Click();
    // The panorama shown ends before the slots being written.
    EXPECT_EQ(engine.resultPanorama().width(), engine.panoramaWidth() - 200);
    ASSERT_TRUE(finishStep());
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(engine.position(), 11);
    EXPECT_EQ(engine.frames(), 12);
    EXPECT_EQ(engine.stripWidth(), 20);
}

TEST_F(OstrevoStripEngine, OperationsWithoutFramesAskForAVideo)
{
    engine.BitBtn3Click();
    engine.BitBtn2Click();
    engine.BitBtn1Click();
    engine.N102Click();
    EXPECT_EQ(messages, QStringList(4, QStringLiteral("Выберите видео файл")));
    engine.N1002Click(); // a timed macro says it once and stops
    ASSERT_TRUE(waitFor([&] { return !engine.busy(); }));
    EXPECT_EQ(messages.size(), 5);
    EXPECT_FALSE(engine.setPosition(2));
    EXPECT_TRUE(engine.SpinEdit3Change(35));
    EXPECT_EQ(engine.stripWidth(), 35);
    // A folder without frames is refused with the file it looked for.
    EXPECT_FALSE(engine.openFrames(std::make_shared<WorkFolderFrames>(folder())));
    EXPECT_FALSE(engine.loaded());
    EXPECT_EQ(messages.last(), unreadableFrameMessage(frameFileName(folder(), 1)));
}

TEST_F(OstrevoStripEngine, ClosingDuringAStepJoinsTheWorkers)
{
    writeFrames(folder(), 30, 400, 300);
    auto sep = std::make_unique<BackgroundSeparation>();
    auto e = std::make_unique<StripEngine>(*sep);
    ASSERT_TRUE(e->openFrames(std::make_shared<WorkFolderFrames>(folder())));
    e->N102Click();
    ASSERT_TRUE(e->stepRunning());
    e.reset(); // the workers end before the panoramas go
    QCoreApplication::processEvents(); // a late report finds no engine
}
