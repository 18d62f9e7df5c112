// The five brush tools on a photo read from a real PNG file, each dab held pixel by pixel to a
// plain per-pixel form of the tool built on the hue sets' own tests (checkColor, getColor) and
// the plain neighbourhood sums.

#include "brush_tools.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "window_cells.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace mirelka;

namespace {

constexpr int W = 64, H = 48;

// The test photo, written as a PNG and read back as the program opens pictures.
QImage photo()
{
    static const QImage loaded = [] {
        QTemporaryDir dir;
        const QString path = dir.path() + "/photo.png";
        if (!save_bitmap(fixtures::photo_like(W, H), path, false, 90))
            return QImage();
        QImage img;
        read_bitmap(img, path);
        return img;
    }();
    return loaded;
}

struct Rgb3 {
    int r, g, b;
    bool operator==(const Rgb3 &) const = default;
};

Rgb3 at(const QImage &pic, int x, int y)
{
    const uchar *p = pic.constScanLine(y) + x * 3;
    return {p[2], p[1], p[0]};
}

void put(QImage &pic, int x, int y, Rgb3 c)
{
    uchar *p = pic.scanLine(y) + x * 3;
    p[0] = uchar(c.b);
    p[1] = uchar(c.g);
    p[2] = uchar(c.r);
}

std::string text(Rgb3 c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Everything one dab works with; pictures start as the photo.
struct Canvas {
    RCOLORS colors;
    BUFPERO pero;
    BUFPIX pix;
    QImage source = photo();
    QImage result = photo();
    QImage snapshot = photo();
    ToolSettings settings;

    Canvas()
    {
        pero.init(settings.radius);
        pix.init(W, H);
    }
    BrushContext context() { return {colors, pero, pix, source, result, snapshot, settings}; }
    void dab(void (*tool)(BrushContext &, int, int, bool, bool, bool), int x, int y, ToolFlags f)
    {
        BrushContext c = context();
        tool(c, x, y, f.fromSource, f.allPixels, f.matching);
    }
};

constexpr ToolFlags None = toolFlags(false, false, false);
constexpr ToolFlags Ctrl = toolFlags(false, true, false);
constexpr ToolFlags Alt = toolFlags(false, false, true);
constexpr ToolFlags Shift = toolFlags(true, false, false);
constexpr ToolFlags ShiftCtrl = toolFlags(true, true, false);

// Checks every pixel of after: pixels of the disc of radius r around (cx, cy) for which
// expected gives a colour must have it, all others must equal before.
void expectDab(const QImage &before, const QImage &after, int cx, int cy, int r,
               const std::function<std::optional<Rgb3>(int x, int y)> &expected)
{
    ASSERT_EQ(after.size(), before.size());
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const int dx = x - cx, dy = y - cy;
            std::optional<Rgb3> e;
            if (dx * dx + dy * dy < r * r)
                e = expected(x, y);
            const Rgb3 want = e ? *e : at(before, x, y);
            ASSERT_EQ(at(after, x, y), want) << "pixel " << x << "," << y << ": got " << text(at(after, x, y))
                                             << ", want " << text(want);
        }
}

// The tones of a few places of the photo.
void addPhotoTones(RCOLORS &colors, int s)
{
    const QImage p = photo();
    for (auto [x, y] : {std::pair{20, 24}, {30, 30}, {50, 20}}) {
        const Rgb3 c = at(p, x, y);
        colors.addTone(s, c.r, c.g, c.b);
    }
}

} // namespace

TEST(MirelkaBrushTools, PhotoLoads)
{
    ASSERT_EQ(photo().size(), QSize(W, H));
    ASSERT_EQ(photo().format(), QImage::Format_BGR888);
}

// The recolouring brush without line of sight against getColor pixel by pixel; the stroke mask
// learns exactly the pixels whose colour changed.
TEST(MirelkaBrushTools, DrawRecoloursTheQualifyingDisc)
{
    struct Case {
        const char *name;
        ToolFlags flags;
        int tones; // 0: none, 1: one tone, 3: the photo tones
        int opacity;
        bool changes;
    };
    const Case cases[] = {
        {"no modifier, no tone", None, 0, 255, false},
        {"no modifier, one tone: the whole disc", None, 1, 255, true},
        {"Ctrl: the picked tones", Ctrl, 3, 255, true},
        {"Alt: what matches no tone", Alt, 3, 200, true},
        {"Ctrl, half opacity", Ctrl, 3, 128, true},
        {"opacity 0", None, 1, 0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c;
        c.settings.set = 4;
        c.settings.radius = 12;
        c.settings.rangeWidth = 25;
        c.settings.lineOfSight = false;
        c.settings.opacity = k.opacity;
        c.colors.sets[4].palette.set(9, 255, 0, 0);
        c.colors.sets[4].palette.set(5, 0, 255, 0);
        if (k.tones == 1)
            c.colors.addTone(4, 0, 0, 0);
        else if (k.tones == 3)
            addPhotoTones(c.colors, 4);
        const QImage before = c.result;
        c.dab(SmartDraw, 30, 24, k.flags);
        const int range = k.flags.allPixels ? 255 : 25;
        expectDab(before, c.result, 30, 24, 12, [&](int x, int y) -> std::optional<Rgb3> {
            const Rgb3 s = at(c.source, x, y);
            unsigned char r = s.r, g = s.g, b = s.b;
            if (!c.colors.getColor(4, range, k.flags.matching, r, g, b, k.opacity))
                return std::nullopt;
            return Rgb3{r, g, b};
        });
        EXPECT_EQ(c.result != before, k.changes);
        int changed = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool differs = at(c.result, x, y) != at(before, x, y);
                changed += differs;
                ASSERT_EQ(c.pix.mask[y * W + x] != 0, differs) << x << "," << y;
            }
        EXPECT_EQ(c.pix.isEmpty(), changed == 0);
    }
}

// From the source, painting twice is painting once; with Shift the brush reads its own paint.
TEST(MirelkaBrushTools, DrawFromSourceDoesNotBuildUp)
{
    Canvas c;
    c.settings.opacity = 128;
    c.colors.addTone(0, 0, 0, 0);
    c.colors.sets[0].palette.set(9, 255, 0, 0);
    c.dab(SmartDraw, 20, 20, None);
    const QImage once = c.result;
    c.dab(SmartDraw, 22, 21, None);
    c.dab(SmartDraw, 20, 20, None);
    EXPECT_EQ(at(c.result, 20, 20), at(once, 20, 20));
    c.dab(SmartDraw, 20, 20, Shift);
    EXPECT_NE(at(c.result, 20, 20), at(once, 20, 20));
}

// Line of sight: a red field cut by a green ring; a dab inside the ring that wants only red
// stops at the ring, without line of sight it reaches the red beyond.
TEST(MirelkaBrushTools, DrawLineOfSightStopsAtOtherTones)
{
    Canvas c;
    const Rgb3 red{200, 30, 30}, green{30, 200, 30};
    for (QImage *pic : {&c.source, &c.result, &c.snapshot})
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int d2 = (x - 30) * (x - 30) + (y - 24) * (y - 24);
                put(*pic, x, y, d2 >= 25 && d2 < 49 ? green : red);
            }
    c.colors.addTone(0, red.r, red.g, red.b);
    c.settings.rangeWidth = 10;
    c.settings.radius = 12;
    for (bool lineOfSight : {true, false}) {
        c.result = c.source;
        c.settings.lineOfSight = lineOfSight;
        c.dab(SmartDraw, 30, 24, Ctrl);
        EXPECT_NE(at(c.result, 30, 24), red);          // the centre
        EXPECT_NE(at(c.result, 33, 24), red);          // inside the ring
        EXPECT_EQ(at(c.result, 36, 24), green);        // the ring itself never qualifies
        EXPECT_EQ(at(c.result, 39, 24) == red, lineOfSight) << "beyond the ring";
    }
    // A dab whose centre is not wanted paints nothing with line of sight.
    c.result = c.source;
    c.settings.lineOfSight = true;
    c.dab(SmartDraw, 36, 24, Ctrl);
    EXPECT_EQ(c.result, c.source);
}

// Dabs at the corners read the corner pixel for the cells off the picture, write only real
// pixels and report only real pixels to the stroke mask.
TEST(MirelkaBrushTools, CornerDabs)
{
    for (auto [cx, cy] : {std::pair{0, 0}, {W - 1, H - 1}, {W - 1, 0}}) {
        Canvas c;
        c.settings.radius = 20;
        c.colors.addTone(0, 0, 0, 0);
        c.colors.sets[0].palette.set(9, 0, 0, 255);
        const QImage before = c.result;
        c.dab(SmartDraw, cx, cy, None);
        expectDab(before, c.result, cx, cy, 20, [&](int x, int y) -> std::optional<Rgb3> {
            const Rgb3 s = at(c.source, x, y);
            unsigned char r = s.r, g = s.g, b = s.b;
            c.colors.getColor(0, 255, true, r, g, b, 255);
            return Rgb3{r, g, b};
        });
        EXPECT_GE(c.pix.minX, 0);
        EXPECT_LT(c.pix.maxX, W);
        EXPECT_GE(c.pix.minY, 0);
        EXPECT_LT(c.pix.maxY, H);
        EXPECT_EQ(c.pix.minX, std::max(0, cx - 19));
        EXPECT_EQ(c.pix.maxY, std::min(H - 1, cy + 19));
    }
}

TEST(MirelkaBrushTools, EraseRestoresTheSource)
{
    struct Case {
        const char *name;
        ToolFlags flags;
        bool testResult; // the test reads the result (Shift), else the source
    };
    const Case cases[] = {
        {"no modifier: the whole disc", None, false},
        {"Ctrl: where the source holds a tone", Ctrl, false},
        {"Alt: where the source holds none", Alt, false},
        {"Shift Ctrl: where the result holds a tone", ShiftCtrl, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c;
        c.settings.radius = 15;
        c.settings.rangeWidth = 30;
        addPhotoTones(c.colors, 0);
        // A painted result: the photo with its channels turned round, and near its tones on the
        // right half.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Rgb3 s = at(c.source, x, y);
                put(c.result, x, y, x < 30 ? Rgb3{s.b, s.r, s.g} : Rgb3{s.r, s.g, std::min(255, s.b + 5)});
            }
        const QImage before = c.result;
        c.dab(SmartErase, 28, 22, k.flags);
        expectDab(before, c.result, 28, 22, 15, [&](int x, int y) -> std::optional<Rgb3> {
            const Rgb3 s = at(c.source, x, y);
            const Rgb3 t = k.testResult ? at(before, x, y) : s;
            if (!k.flags.allPixels && !c.colors.checkColor(0, 30, k.flags.matching, t.r, t.g, t.b))
                return std::nullopt;
            return s;
        });
        EXPECT_NE(c.result, before);
    }
}

// Brightness reads the stroke snapshot (or the source) and clamps every channel.
TEST(MirelkaBrushTools, Brightness)
{
    struct Case {
        int mode, v;
        std::function<int(int)> channel;
    };
    const Case cases[] = {
        {0, 200, [](int c) { return c < 128 ? 2 * c : 255; }},
        {1, 50, [](int c) { return c / 2; }},
        {1, 300, [](int c) { return std::min(255, c * 3); }},
        {2, 50, [](int c) { return std::min(255, c + 50); }},
        {3, 50, [](int c) { return std::max(0, c - 50); }},
    };
    for (const Case &k : cases) {
        for (ToolFlags f : {None, Shift}) {
            SCOPED_TRACE(testing::Message() << "mode " << k.mode << " v " << k.v << (f.fromSource ? "" : " Shift"));
            Canvas c;
            c.settings.radius = 10;
            c.settings.brightMode = k.mode;
            c.settings.brightAmount = k.v;
            // A snapshot that differs from the source shows which one was read.
            c.snapshot = c.source.mirrored(true, false);
            const QImage before = c.result;
            c.dab(SmartBright, 40, 20, f);
            const QImage &read = f.fromSource ? c.source : c.snapshot;
            expectDab(before, c.result, 40, 20, 10, [&](int x, int y) -> std::optional<Rgb3> {
                const Rgb3 s = at(read, x, y);
                return Rgb3{k.channel(s.r), k.channel(s.g), k.channel(s.b)};
            });
        }
    }
    for (int c : {0, 1, 127, 128, 255})
        EXPECT_EQ(brightChannel(0, 200, c), std::min(255, 2 * c)) << c;
    Canvas c;
    c.settings.brightMode = 7;
    c.dab(SmartBright, 40, 20, None);
    EXPECT_EQ(c.result, c.source);
}

// Smoothing against the plain form: a qualifying cell that differs from a neighbour by more
// than the threshold takes the mean of its square without itself, read from the result.
TEST(MirelkaBrushTools, SmoothingMatchesThePlainForm)
{
    struct Case {
        const char *name;
        ToolFlags flags;
        int q, t;
    };
    const Case cases[] = {
        {"everything, small window", None, 1, 3},
        {"everything, large window", None, 10, 2},
        {"Ctrl", Ctrl, 2, 2},
        {"Alt", Alt, 3, 4},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c;
        c.settings.radius = 9;
        c.settings.smoothRadius = k.q;
        c.settings.smoothThreshold = k.t;
        c.settings.rangeWidth = 20;
        addPhotoTones(c.colors, 0);
        const QImage before = c.result;
        c.dab(SmartSmoothing, 25, 30, k.flags);
        expectDab(before, c.result, 25, 30, 9, [&](int x, int y) -> std::optional<Rgb3> {
            const Rgb3 s = at(before, x, y);
            if (!k.flags.allPixels && !c.colors.checkColor(0, 20, k.flags.matching, s.r, s.g, s.b))
                return std::nullopt;
            // The cell's own square, with positions clamped into the picture.
            std::vector<unsigned char> square;
            readWindow(before, x, y, k.q + 1, square);
            const int side = 2 * k.q + 3;
            if (!checkNearest(square.data(), side, side, k.q + 1, k.q + 1, k.t * k.t))
                return std::nullopt;
            unsigned char r, g, b;
            diffusedValue(square.data(), side, side, k.q + 1, k.q + 1, k.q, r, g, b);
            return Rgb3{r, g, b};
        });
        EXPECT_NE(c.result, before);
    }
    // A flat area stays as it is.
    Canvas flat;
    for (QImage *pic : {&flat.source, &flat.result, &flat.snapshot})
        pic->fill(QColor(90, 120, 150));
    const QImage before = flat.result;
    flat.settings.smoothThreshold = 1;
    flat.dab(SmartSmoothing, 30, 20, None);
    EXPECT_EQ(flat.result, before);
}

// Blur against the plain form: the mean of the qualifying pixels of each cell's square (clamped
// positions), for the cells whose snapshot colour qualifies; a square without one leaves the
// cell as it is.
TEST(MirelkaBrushTools, BlurMatchesThePlainForm)
{
    struct Case {
        const char *name;
        ToolFlags flags;
        int b, range;
    };
    const Case cases[] = {
        {"everything", None, 3, 20},
        {"Ctrl, a few tones", Ctrl, 4, 6},
        {"Shift Ctrl, from the snapshot", ShiftCtrl, 2, 20},
        {"Alt, near the edge", Alt, 6, 20},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c;
        c.settings.radius = 8;
        c.settings.blurRadius = k.b;
        c.settings.rangeWidth = k.range;
        addPhotoTones(c.colors, 0);
        c.snapshot = c.source.mirrored(false, true);
        const int cx = k.flags.matching ? 24 : 3, cy = k.flags.matching ? 26 : 44;
        const QImage before = c.result;
        const QImage &read = k.flags.fromSource ? c.source : c.snapshot;
        auto qualifies = [&](Rgb3 s) {
            return k.flags.allPixels || c.colors.checkColor(0, k.range, k.flags.matching, s.r, s.g, s.b);
        };
        int averagedFew = 0;
        c.dab(SmartDiffuse, cx, cy, k.flags);
        expectDab(before, c.result, cx, cy, 8, [&](int x, int y) -> std::optional<Rgb3> {
            if (!qualifies(at(c.snapshot, x, y)))
                return std::nullopt;
            int sum[3] = {0, 0, 0}, count = 0;
            for (int j = y - k.b; j <= y + k.b; ++j)
                for (int i = x - k.b; i <= x + k.b; ++i) {
                    const Rgb3 s = at(read, std::clamp(i, 0, W - 1), std::clamp(j, 0, H - 1));
                    if (!qualifies(s))
                        continue;
                    sum[0] += s.r;
                    sum[1] += s.g;
                    sum[2] += s.b;
                    ++count;
                }
            if (count == 0)
                return std::nullopt;
            averagedFew += count < (2 * k.b + 1) * (2 * k.b + 1);
            return Rgb3{sum[0] / count, sum[1] / count, sum[2] / count};
        });
        EXPECT_NE(c.result, before);
        if (!k.flags.allPixels) {
            EXPECT_GT(averagedFew, 0); // some squares held only a few qualifying pixels
        }
    }
}

// Cells that qualify in the snapshot but whose squares in the source hold no qualifying pixel
// keep their colour (a mean over nothing is no colour).
TEST(MirelkaBrushTools, BlurOverNothingLeavesTheCell)
{
    Canvas c;
    c.colors.addTone(0, 200, 30, 30);
    c.settings.rangeWidth = 10;
    c.source.fill(QColor(0, 0, 255));
    c.snapshot.fill(QColor(200, 30, 30));
    const QImage before = c.result;
    c.dab(SmartDiffuse, 20, 20, Ctrl);
    EXPECT_EQ(c.result, before);
}

// Radius 1 is a one-pixel footprint for every tool.
TEST(MirelkaBrushTools, RadiusOneChangesOnePixel)
{
    using Tool = void (*)(BrushContext &, int, int, bool, bool, bool);
    const std::pair<const char *, Tool> tools[] = {{"draw", SmartDraw},       {"erase", SmartErase},
                                                    {"smoothing", SmartSmoothing}, {"blur", SmartDiffuse},
                                                    {"brightness", SmartBright}};
    for (const auto &[name, tool] : tools) {
        SCOPED_TRACE(name);
        Canvas c;
        c.settings.radius = 1;
        c.settings.smoothThreshold = 1;
        c.colors.addTone(0, 0, 0, 0);
        c.colors.sets[0].palette.set(9, 255, 0, 0);
        c.result = c.source.mirrored(true, true); // so that restoring changes something
        const QImage before = c.result;
        c.dab(tool, 33, 17, None);
        int changed = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (at(c.result, x, y) != at(before, x, y)) {
                    ++changed;
                    EXPECT_EQ(x, 33);
                    EXPECT_EQ(y, 17);
                }
        EXPECT_EQ(changed, 1);
    }
}

// Pictures that do not match the result's size or format leave the dab undone.
TEST(MirelkaBrushTools, MismatchedPicturesDoNothing)
{
    Canvas c;
    c.colors.addTone(0, 0, 0, 0);
    c.source = c.source.copy(0, 0, W - 1, H);
    const QImage before = c.result;
    c.dab(SmartDraw, 10, 10, None);
    c.dab(SmartErase, 10, 10, None);
    c.dab(SmartDiffuse, 10, 10, None);
    c.dab(SmartBright, 10, 10, None);
    EXPECT_EQ(c.result, before);
    c.source = photo();
    c.snapshot = c.snapshot.convertToFormat(QImage::Format_RGB32);
    c.dab(SmartDiffuse, 10, 10, Shift);
    c.dab(SmartBright, 10, 10, Shift);
    EXPECT_EQ(c.result, before);
    c.dab(SmartDraw, 10, 10, Shift); // reads only the result
    EXPECT_NE(c.result, before);
}
