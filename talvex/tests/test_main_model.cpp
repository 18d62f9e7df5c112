// The panorama model on small fixtures whose pixels name their own place: byte 0 is the
// column, byte 1 the row, byte 2 the layer. After an edit every pixel must name the pixel it
// came from, so a table of expected source columns (rows, layers) checks a result exactly.

#include "main_model.h"
#include "named_pixels.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using talvex::MAIN;
using talvex::fixture::fillNamedPixels;

// Some cases ask for more memory than any machine has: under AddressSanitizer that must be a
// failed allocation, as without it, not a report.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

using Index = std::vector<int>;

Index range(int from, int to) // from .. to inclusive
{
    Index r;
    for (int i = from; i <= to; ++i)
        r.push_back(i);
    return r;
}

Index join(std::initializer_list<Index> parts)
{
    Index r;
    for (const Index &p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

const unsigned char *pixel(const MAIN &m, int l, int y, int x)
{
    return m.Buffer.data() + ((qint64(l) * m.PanoHeight + y) * m.PanoWidth + x) * 3;
}

// Checks the sizes and that pixel (l, y, x) came from (layers[l], rows[y], cols[x]).
void expectPano(const MAIN &m, const Index &cols, const Index &rows, const Index &layers)
{
    ASSERT_EQ(m.PanoWidth, int(cols.size()));
    ASSERT_EQ(m.PanoHeight, int(rows.size()));
    ASSERT_EQ(m.ViewPoints, int(layers.size()));
    ASSERT_EQ(m.Buffer.size(), qint64(cols.size()) * qint64(rows.size()) * qint64(layers.size())
                                       * 3);
    for (size_t l = 0; l < layers.size(); ++l)
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < cols.size(); ++x) {
                const unsigned char *p = pixel(m, int(l), int(y), int(x));
                ASSERT_EQ(p[0], cols[x]) << "layer " << l << " row " << y << " column " << x;
                ASSERT_EQ(p[1], rows[y]) << "layer " << l << " row " << y << " column " << x;
                ASSERT_EQ(p[2], layers[l]) << "layer " << l << " row " << y << " column " << x;
            }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Belts

TEST(MainModelBelts, ColumnsForPositionsDistancesAndRotations)
{
    struct Case
    {
        const char *name;
        int videoWidth, videoHeight, rotation, position, distance, viewPoints;
        std::vector<int> belts;
    };
    const std::vector<Case> cases = {
        {"three view points", 640, 480, 0, 500, 900, 3, {31, 319, 607}},
        // position 499: base is c itself; 500: base is dim - c
        {"position 499", 640, 480, 0, 499, 900, 3, {32, 318, 604}},
        {"position 500", 640, 480, 0, 500, 900, 2, {31, 607}},
        {"one view point ignores distance", 640, 480, 0, 250, 0, 1, {159}},
        {"one view point, other distance", 640, 480, 0, 250, 900, 1, {159}},
        {"rotation 90 uses the height", 640, 480, 90, 500, 900, 1, {239}},
        {"rotation 270 uses the height", 640, 480, 270, 900, 500, 3, {407, 431, 455}},
        {"rotation 180 uses the width", 640, 480, 180, 100, 900, 1, {63}},
        // a tiny frame: the outer belts leave the frame and are kept as they are
        {"tiny frame", 10, 10, 0, 500, 900, 3, {-1, 4, 9}},
        {"no video", 0, 0, 0, 500, 900, 2, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MAIN m;
        m.SetVideoInfo(c.videoWidth, c.videoHeight, 100);
        m.SetRotationAngle(c.rotation);
        m.SetBeltPosition(c.position);
        m.SetBeltDistance(c.distance);
        ASSERT_TRUE(m.SetViewPoints(c.viewPoints));
        m.RecalculateBelts();
        EXPECT_EQ(std::vector<int>(m.Belts, m.Belts + c.viewPoints), c.belts);
    }
}

TEST(MainModelBelts, AtMostOneHundredBelts)
{
    MAIN m;
    EXPECT_FALSE(m.SetViewPoints(101));
    EXPECT_FALSE(m.SetViewPoints(0));
    EXPECT_EQ(m.ViewPoints, 1);

    // An image set can bring more layers than there are belts: the belts stop at 100, and
    // the step still comes from the real count of view points.
    ASSERT_TRUE(m.ResizePano(1, 1, 150));
    m.SetVideoInfo(1000, 10, 10);
    m.RecalculateBelts();
    EXPECT_EQ(m.BeltCount(), 100);
    EXPECT_EQ(m.Belts[0], 49);             // c 499, span 450, step 6
    EXPECT_EQ(m.Belts[99], 49 + 99 * 6);
    EXPECT_EQ(m.TableWidth, 0);            // the field after the belts is untouched

    // ... and a build with that many view points is refused.
    QString shown;
    m.ShowMessage = [&](const QString &t) { shown = t; };
    m.SetFrames(0, 9);
    EXPECT_FALSE(m.ResizePano());
    EXPECT_EQ(shown, QString(MAIN::BuildViewPointsText));
    EXPECT_EQ(m.PanoWidth, 1);
    EXPECT_EQ(m.Buffer.size(), 150 * 3);
}

TEST(MainModelBelts, SettersAndFrameRange)
{
    MAIN m;
    m.SetFrames(5, 9);
    m.SetVideoInfo(320, 240, 1000);
    EXPECT_EQ(m.FirstFrame, 0);
    EXPECT_EQ(m.LastFrame, 999);
    EXPECT_EQ(m.FramesInRange, 5); // left as the range set before
    m.SetFrames(10, 109);
    EXPECT_EQ(m.FramesInRange, 100);
}

// ---------------------------------------------------------------------------------------
// Sizing

TEST(MainModelResize, BuildSizeFollowsRotationFramesAndBeltWidth)
{
    struct Case
    {
        int rotation;
        int expectedHeight;
    };
    for (Case c : {Case{0, 48}, Case{90, 64}, Case{180, 48}, Case{270, 64}}) {
        SCOPED_TRACE(c.rotation);
        MAIN m;
        m.SetVideoInfo(64, 48, 300);
        m.SetFrames(100, 144);
        m.SetBeltWidth(3);
        m.SetRotationAngle(c.rotation);
        ASSERT_TRUE(m.SetViewPoints(4));
        ASSERT_TRUE(m.ResizePano());
        EXPECT_EQ(m.PanoWidth, 45 * 3);
        EXPECT_EQ(m.PanoHeight, c.expectedHeight);
        EXPECT_EQ(m.Buffer.size(), qint64(45 * 3) * c.expectedHeight * 4 * 3);
        EXPECT_FALSE(m.HasData);
    }
}

TEST(MainModelResize, NewBuffersAreZeroFilled)
{
    MAIN m;
    ASSERT_TRUE(fillNamedPixels(m, 40, 30, 2));
    std::memset(m.Buffer.data(), 0xAB, size_t(m.Buffer.size()));
    ASSERT_TRUE(m.ResizePano(40, 30, 2));
    m.SetVideoInfo(40, 30, 10);
    m.SetFrames(0, 9);
    m.SetBeltWidth(4);
    ASSERT_TRUE(m.SetViewPoints(2));
    for (int pass = 0; pass < 2; ++pass) {
        const unsigned char *p = m.Buffer.data();
        EXPECT_EQ(std::count(p, p + m.Buffer.size(), 0), m.Buffer.size());
        std::memset(m.Buffer.data(), 0xCD, size_t(m.Buffer.size()));
        ASSERT_TRUE(m.ResizePano()); // the same 40 x 30 x 2 again, for a build
    }
}

TEST(MainModelResize, ThreeArgumentsSetSizesAndHasData)
{
    MAIN m;
    ASSERT_TRUE(m.ResizePano(5, 4, 3));
    EXPECT_TRUE(m.HasData);
    EXPECT_EQ(m.Buffer.size(), 5 * 4 * 3 * 3);
    ASSERT_TRUE(m.ResizePano(0, 0, 0));
    EXPECT_TRUE(m.Buffer.empty());
}

TEST(MainModelResize, SizesThatCannotBeHadLeaveThePanoramaAlone)
{
    struct Case
    {
        const char *name;
        int width, height, viewPoints;
    };
    const std::vector<Case> cases = {
        {"product past 63 bits", INT_MAX, INT_MAX, 999},
        {"bytes past 63 bits", INT_MAX, INT_MAX, 1},
        {"beyond any address space", 1 << 30, 1 << 30, 1},
        {"negative width", -1, 10, 1},
        {"negative layers", 10, 10, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MAIN m;
        QStringList shown;
        m.ShowMessage = [&](const QString &t) { shown << t; };
        ASSERT_TRUE(fillNamedPixels(m, 6, 5, 2));
        m.HasData = false;
        EXPECT_FALSE(m.ResizePano(c.width, c.height, c.viewPoints));
        EXPECT_EQ(shown, QStringList{"Can't allocate enought memory!"});
        EXPECT_FALSE(m.HasData);
        expectPano(m, range(0, 5), range(0, 4), range(0, 1));
    }
}

TEST(MainModelResize, BuildTooBigForMemoryOrForThirtyTwoBits)
{
    struct Case
    {
        const char *name;
        qint64 frames;
        int beltWidth;
        int videoSize;
    };
    const std::vector<Case> cases = {
        {"width past 32 bits", 3000000000LL, 1, 10},
        {"width times belt past 32 bits", 3000000, 1000, 10},
        {"huge frame count", qint64(1) << 62, 1000, 10},
        {"beyond any address space", 1 << 30, 1, 1 << 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MAIN m;
        QStringList shown;
        m.ShowMessage = [&](const QString &t) { shown << t; };
        ASSERT_TRUE(fillNamedPixels(m, 6, 5, 1));
        m.SetVideoInfo(c.videoSize, c.videoSize, c.frames);
        m.SetFrames(0, c.frames - 1);
        m.SetBeltWidth(c.beltWidth);
        EXPECT_FALSE(m.ResizePano());
        EXPECT_EQ(shown, QStringList{"Can't allocate enought memory!"});
        expectPano(m, range(0, 5), range(0, 4), {0});
    }
}

// ---------------------------------------------------------------------------------------
// Column and row edits on a 7 x 6 fixture with 3 layers

namespace {

// An edit of the 7 x 6 fixture with 3 layers and the columns (or rows) it must leave.
struct EditCase
{
    const char *name;
    std::function<void(MAIN &)> edit;
    Index expected;
};

void checkEdits(const std::vector<EditCase> &cases, bool rows)
{
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        MAIN m;
        ASSERT_TRUE(fillNamedPixels(m, 7, 6, 3));
        c.edit(m);
        expectPano(m, rows ? range(0, 6) : c.expected, rows ? c.expected : range(0, 5),
                   range(0, 2));
    }
}

} // namespace

TEST(MainModelEdits, ColumnEdits)
{
    const Index all = range(0, 6);
    checkEdits({
        {"cut middle", [](MAIN &m) { m.CutHoriz(2, 4); }, {0, 1, 5, 6}},
        {"cut one column", [](MAIN &m) { m.CutHoriz(3, 3); }, {0, 1, 2, 4, 5, 6}},
        {"cut left edge", [](MAIN &m) { m.CutHoriz(0, 1); }, range(2, 6)},
        {"cut right edge", [](MAIN &m) { m.CutHoriz(5, 6); }, range(0, 4)},
        {"cut clipped left", [](MAIN &m) { m.CutHoriz(-3, 1); }, range(2, 6)},
        {"cut clipped right", [](MAIN &m) { m.CutHoriz(5, 20); }, range(0, 4)},
        {"cut all but one", [](MAIN &m) { m.CutHoriz(0, 5); }, {6}},
        {"cut whole width", [](MAIN &m) { m.CutHoriz(0, 6); }, all},
        {"cut more than the width", [](MAIN &m) { m.CutHoriz(-5, 20); }, all},
        {"cut outside", [](MAIN &m) { m.CutHoriz(-5, -1); }, all},
        {"cut past the right", [](MAIN &m) { m.CutHoriz(7, 9); }, all},
        {"insert one column", [](MAIN &m) { m.InsertHoriz(3, 3); }, all},
        {"insert middle", [](MAIN &m) { m.InsertHoriz(2, 4); }, {0, 1, 2, 2, 2, 3, 4, 5, 6}},
        {"insert at left edge", [](MAIN &m) { m.InsertHoriz(0, 2); }, {0, 0, 0, 1, 2, 3, 4, 5, 6}},
        {"insert five times", [](MAIN &m) { m.InsertHoriz(1, 5); }, {0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6}},
        {"insert at right edge", [](MAIN &m) { m.InsertHoriz(6, 8); }, all},
        {"insert clipped", [](MAIN &m) { m.InsertHoriz(5, 20); }, join({range(0, 5), {5, 6}})},
        {"reverse even span", [](MAIN &m) { m.Reverse(0, 3); }, {3, 2, 1, 0, 4, 5, 6}},
        {"reverse odd span", [](MAIN &m) { m.Reverse(0, 4); }, {4, 3, 2, 1, 0, 5, 6}},
        {"reverse two columns", [](MAIN &m) { m.Reverse(5, 6); }, {0, 1, 2, 3, 4, 6, 5}},
        {"reverse one column", [](MAIN &m) { m.Reverse(2, 2); }, all},
        {"reverse clipped", [](MAIN &m) { m.Reverse(4, 30); }, {0, 1, 2, 3, 6, 5, 4}},
        {"mirror", [](MAIN &m) { m.MirrorHoriz(); }, {6, 5, 4, 3, 2, 1, 0}},
    }, false);
}

TEST(MainModelEdits, RowEdits)
{
    const Index all = range(0, 5);
    checkEdits({
        {"cut middle", [](MAIN &m) { m.CutVert(1, 3); }, {0, 4, 5}},
        {"cut top", [](MAIN &m) { m.CutVert(-2, 0); }, range(1, 5)},
        {"cut bottom", [](MAIN &m) { m.CutVert(4, 9); }, range(0, 3)},
        {"cut all but one", [](MAIN &m) { m.CutVert(1, 5); }, {0}},
        {"cut whole height", [](MAIN &m) { m.CutVert(0, 5); }, all},
        {"cut outside", [](MAIN &m) { m.CutVert(6, 8); }, all},
        {"insert one row", [](MAIN &m) { m.InsertVert(2, 2); }, all},
        {"insert middle", [](MAIN &m) { m.InsertVert(2, 5); }, {0, 1, 2, 2, 2, 2, 3, 4, 5}},
        {"insert at top", [](MAIN &m) { m.InsertVert(0, 1); }, join({{0, 0}, range(1, 5)})},
        {"insert clipped", [](MAIN &m) { m.InsertVert(4, 40); }, {0, 1, 2, 3, 4, 4, 5}},
        {"mirror even height", [](MAIN &m) { m.MirrorVert(); }, {5, 4, 3, 2, 1, 0}},
        {"mirror odd height", [](MAIN &m) { m.CutVert(5, 5); m.MirrorVert(); }, {4, 3, 2, 1, 0}},
    }, true);
}

// Long rows go through the block path of the reversal: spans around its block sizes (16
// pixels a block, two blocks a step) and at odd offsets.
TEST(MainModelEdits, ReversingLongRows)
{
    struct Case
    {
        int width, x1, x2;
    };
    const std::vector<Case> cases = {
        {250, 0, 249}, {250, 3, 34}, {250, 3, 35}, {250, 1, 96}, {250, 1, 97},
        {250, 7, 200}, {250, 0, 127}, {97, 0, 96},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " " << c.x1 << ".." << c.x2);
        MAIN m;
        ASSERT_TRUE(fillNamedPixels(m, c.width, 3, 2));
        if (c.x1 == 0 && c.x2 == c.width - 1)
            m.MirrorHoriz();
        else
            m.Reverse(c.x1, c.x2);
        Index reversed = range(c.x1, c.x2);
        std::reverse(reversed.begin(), reversed.end());
        expectPano(m, join({range(0, c.x1 - 1), reversed, range(c.x2 + 1, c.width - 1)}),
                   range(0, 2), {0, 1});
    }
}

TEST(MainModelEdits, MirrorsOfOnePixelLinesDoNothing)
{
    MAIN m;
    ASSERT_TRUE(fillNamedPixels(m, 1, 4, 2));
    m.MirrorHoriz();
    expectPano(m, {0}, range(0, 3), {0, 1});
    ASSERT_TRUE(fillNamedPixels(m, 4, 1, 2));
    m.MirrorVert();
    expectPano(m, range(0, 3), {0}, {0, 1});
}

// Smoothing blends each byte on its own, truncating toward zero, and overwrites the far end.
TEST(MainModelEdits, Smoothing)
{
    // Along the span: byte 0 rises 10 -> 200, byte 1 falls 200 -> 10, byte 2 is the layer,
    // offset so that the layers differ.
    auto setup = [](MAIN &m, bool vertical) {
        const int n = 7;
        ASSERT_TRUE(vertical ? m.ResizePano(2, n, 2) : m.ResizePano(n, 2, 2));
        const unsigned char rise[n] = {1, 10, 99, 99, 99, 200, 3};
        for (int l = 0; l < 2; ++l)
            for (int y = 0; y < m.PanoHeight; ++y)
                for (int x = 0; x < m.PanoWidth; ++x) {
                    auto *p = const_cast<unsigned char *>(pixel(m, l, y, x));
                    const int i = vertical ? y : x;
                    p[0] = rise[i];
                    p[1] = (unsigned char)(rise[i] == 99 ? 99 : 210 - rise[i]);
                    p[2] = (unsigned char)(50 * l + i);
                }
    };
    struct Case
    {
        const char *name;
        int from, to;
        // expected bytes 0 and 1 along the axis; byte 2 of layer l is checked as 50 l + its
        // own blend
        std::vector<int> byte0, byte1;
    };
    const std::vector<Case> cases = {
        // L 10, R 200, n 4: 10 + k * 190 / 5; and 200 + k * (-190) / 5
        {"span 1..5", 1, 5, {1, 10, 48, 86, 124, 162, 3}, {209, 200, 162, 124, 86, 48, 207}},
        // n 3 on the falling byte: -101 / 4 truncates to -25, not -26
        {"span 1..4", 1, 4, {1, 10, 32, 54, 76, 200, 3}, {209, 200, 175, 150, 125, 10, 207}},
        // two columns: the second becomes L + (R - L) / 2
        {"span 4..5", 4, 5, {1, 10, 99, 99, 99, 149, 3}, {209, 200, 99, 99, 99, 55, 207}},
        {"clipped span", -3, 1, {1, 5, 99, 99, 99, 200, 3}, {209, 205, 99, 99, 99, 10, 207}},
        {"one column", 3, 3, {1, 10, 99, 99, 99, 200, 3}, {209, 200, 99, 99, 99, 10, 207}},
    };
    for (bool vertical : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(vertical ? "rows " : "columns ") + c.name);
            MAIN m;
            setup(m, vertical);
            if (vertical)
                m.SmoothVert(c.from, c.to);
            else
                m.SmoothHoriz(c.from, c.to);
            const int from = std::max(c.from, 0), n = std::min(c.to, 6) - from;
            for (int l = 0; l < 2; ++l)
                for (int a = 0; a < 2; ++a)
                    for (int i = 0; i < 7; ++i) {
                        const unsigned char *p = vertical ? pixel(m, l, i, a) : pixel(m, l, a, i);
                        EXPECT_EQ(p[0], c.byte0[i]) << "layer " << l << " at " << i;
                        EXPECT_EQ(p[1], c.byte1[i]) << "layer " << l << " at " << i;
                        int b2 = 50 * l + i;
                        if (n >= 1 && i > from && i <= from + n)
                            b2 = 50 * l + from + (i - from) * n / (n + 1);
                        EXPECT_EQ(p[2], b2) << "layer " << l << " at " << i;
                    }
        }
    }
}

// A span of more than 8 million columns: the blend's products pass 32 bits.
TEST(MainModelEdits, SmoothingAVeryLongSpan)
{
    MAIN m;
    const int w = 9000000;
    ASSERT_TRUE(m.ResizePano(w, 1, 1));
    unsigned char *row = m.Buffer.data();
    row[qint64(w - 1) * 3] = 255;
    m.SmoothHoriz(0, w - 1);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[qint64(w / 2) * 3], 127);
    EXPECT_EQ(row[qint64(w - 1) * 3], 254); // (w - 1) * 255 / w
    EXPECT_EQ(row[qint64(w - 1) * 3 + 1], 0);
}

// ---------------------------------------------------------------------------------------
// Layers

TEST(MainModelLayers, OrderAndDeletion)
{
    struct Case
    {
        const char *name;
        int layers, curItem;
        std::function<void(MAIN &)> edit;
        Index expected;
        int expectedCurItem;
    };
    const std::vector<Case> cases = {
        {"reverse three", 3, 2, [](MAIN &m) { m.ChangePanoOrder(); }, {2, 1, 0}, 2},
        {"reverse four", 4, 1, [](MAIN &m) { m.ChangePanoOrder(); }, {3, 2, 1, 0}, 1},
        {"reverse one", 1, 0, [](MAIN &m) { m.ChangePanoOrder(); }, {0}, 0},
        {"delete first", 3, 0, [](MAIN &m) { m.DeleteCurrentPano(); }, {1, 2}, 0},
        {"delete middle", 3, 1, [](MAIN &m) { m.DeleteCurrentPano(); }, {0, 2}, 1},
        {"delete last moves current", 3, 2, [](MAIN &m) { m.DeleteCurrentPano(); }, {0, 1}, 1},
        {"current out of range", 3, 5, [](MAIN &m) { m.DeleteCurrentPano(); }, {0, 1, 2}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MAIN m;
        ASSERT_TRUE(fillNamedPixels(m, 5, 3, c.layers));
        m.SetCurItem(c.curItem);
        c.edit(m);
        expectPano(m, range(0, 4), range(0, 2), c.expected);
        EXPECT_EQ(m.CurItem, c.expectedCurItem);
    }
}

TEST(MainModelLayers, DeletingTheOnlyLayerEmptiesTheBuffer)
{
    MAIN m;
    ASSERT_TRUE(fillNamedPixels(m, 5, 3, 1));
    m.DeleteCurrentPano();
    EXPECT_EQ(m.ViewPoints, 0);
    EXPECT_EQ(m.CurItem, 0);
    EXPECT_TRUE(m.Buffer.empty());
    EXPECT_EQ(m.PanoWidth, 5);
    EXPECT_EQ(m.PanoHeight, 3);
    EXPECT_TRUE(m.HasData);
    m.DeleteCurrentPano(); // no layers: nothing
    EXPECT_EQ(m.ViewPoints, 0);
    // every edit of a model without layers is harmless
    m.CutHoriz(0, 1);
    m.InsertVert(0, 2);
    m.MirrorHoriz();
    m.MirrorVert();
    m.ChangePanoOrder();
    EXPECT_TRUE(m.Buffer.empty());
}

// ---------------------------------------------------------------------------------------
// The view points chosen for the next build never change the layers in the buffer

TEST(MainModelViewPoints, EveryEditAfterAPasteAndAChoiceOfViewPoints)
{
    // A pasted 64 x 8 picture (one layer), then "Количество" set to 3: every edit works on the
    // one layer there is, and the next build still takes 3 view points.
    struct Case
    {
        const char *name;
        std::function<void(MAIN &)> edit;
        Index cols, rows;
        int layers;
    };
    const Index all = range(0, 63);
    const Index reversed(all.rbegin(), all.rend());
    const Index reversedRows = {7, 6, 5, 4, 3, 2, 1, 0};
    // Smoothing 0 .. n - 1 of named pixels: place k becomes k (n - 1) / n.
    auto blend = [](int n) {
        Index r;
        for (int k = 0; k < n; ++k)
            r.push_back(k * (n - 1) / n);
        return r;
    };
    const std::vector<Case> cases = {
        {"mirror left to right", [](MAIN &m) { m.MirrorHoriz(); }, reversed, range(0, 7), 1},
        {"mirror upside down", [](MAIN &m) { m.MirrorVert(); }, all, reversedRows, 1},
        {"layer order", [](MAIN &m) { m.ChangePanoOrder(); }, all, range(0, 7), 1},
        {"reverse", [](MAIN &m) { m.Reverse(0, 63); }, reversed, range(0, 7), 1},
        {"cut columns", [](MAIN &m) { m.CutHoriz(1, 62); }, {0, 63}, range(0, 7), 1},
        {"cut rows", [](MAIN &m) { m.CutVert(0, 6); }, all, {7}, 1},
        {"insert columns", [](MAIN &m) { EXPECT_TRUE(m.InsertHoriz(0, 2)); },
         join({{0, 0}, all}), range(0, 7), 1},
        {"insert rows", [](MAIN &m) { EXPECT_TRUE(m.InsertVert(0, 1)); }, all,
         join({{0}, range(0, 7)}), 1},
        {"smooth columns", [](MAIN &m) { m.SmoothHoriz(0, 63); }, blend(64), range(0, 7), 1},
        {"smooth rows", [](MAIN &m) { m.SmoothVert(0, 7); }, all, blend(8), 1},
        {"delete the layer", [](MAIN &m) { m.DeleteCurrentPano(); }, {}, {}, 0},
        {"backup and undo", [](MAIN &m) { ASSERT_TRUE(m.Backup()); m.MirrorHoriz(); ASSERT_TRUE(m.Undo()); },
         all, range(0, 7), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MAIN m;
        ASSERT_TRUE(fillNamedPixels(m, 64, 8, 1));
        ASSERT_TRUE(m.SetViewPoints(3));
        m.SetVideoInfo(640, 8, 100);
        m.RecalculateBelts();
        EXPECT_EQ(m.BeltCount(), 3);
        c.edit(m);
        EXPECT_TRUE(m.Consistent());
        if (c.layers == 0) {
            EXPECT_EQ(m.ViewPoints, 0);
            EXPECT_TRUE(m.Buffer.empty());
            EXPECT_EQ(m.BuildViewPoints, 0); // nothing left to take the count from
        } else {
            expectPano(m, c.cols, c.rows, {0});
        }
    }
}

TEST(MainModelViewPoints, WhatSetsTheCountOfTheNextBuild)
{
    MAIN m;
    m.SetVideoInfo(10, 4, 5);
    m.SetFrames(0, 4);
    ASSERT_TRUE(fillNamedPixels(m, 6, 4, 2));
    EXPECT_EQ(m.BuildViewPoints, 2); // a paste or load: its layers
    ASSERT_TRUE(m.Backup());

    ASSERT_TRUE(m.SetViewPoints(4)); // the user's choice
    EXPECT_EQ(m.ViewPoints, 2);
    ASSERT_TRUE(m.Undo()); // undo: the restored layers
    EXPECT_EQ(m.BuildViewPoints, 2);

    ASSERT_TRUE(m.SetViewPoints(5));
    ASSERT_TRUE(m.ResizePano()); // a build: the choice becomes the layers
    EXPECT_EQ(m.ViewPoints, 5);
    EXPECT_TRUE(m.Consistent());
    m.SetCurItem(0);
    m.DeleteCurrentPano(); // a deletion: the layers left
    EXPECT_EQ(m.ViewPoints, 4);
    EXPECT_EQ(m.BuildViewPoints, 4);

    // A build refused for memory keeps both counts.
    QString shown;
    m.ShowMessage = [&](const QString &t) { shown = t; };
    ASSERT_TRUE(m.SetViewPoints(3));
    m.SetFrames(0, 3000000000LL);
    EXPECT_FALSE(m.ResizePano());
    EXPECT_EQ(m.ViewPoints, 4);
    EXPECT_EQ(m.BuildViewPoints, 3);
    EXPECT_TRUE(m.Consistent());
}

TEST(MainModelViewPoints, EditsRefuseAModelWhoseBufferDisagreesWithItsSizes)
{
    const std::vector<std::pair<const char *, std::function<void(MAIN &)>>> edits = {
        {"MirrorHoriz", [](MAIN &m) { m.MirrorHoriz(); }},
        {"MirrorVert", [](MAIN &m) { m.MirrorVert(); }},
        {"ChangePanoOrder", [](MAIN &m) { m.ChangePanoOrder(); }},
        {"DeleteCurrentPano", [](MAIN &m) { m.SetCurItem(2); m.DeleteCurrentPano(); }},
        {"SmoothHoriz", [](MAIN &m) { m.SmoothHoriz(0, 5); }},
        {"SmoothVert", [](MAIN &m) { m.SmoothVert(0, 3); }},
        {"CutHoriz", [](MAIN &m) { m.CutHoriz(0, 1); }},
        {"CutVert", [](MAIN &m) { m.CutVert(0, 1); }},
        {"InsertHoriz", [](MAIN &m) { EXPECT_FALSE(m.InsertHoriz(0, 2)); }},
        {"InsertVert", [](MAIN &m) { EXPECT_FALSE(m.InsertVert(0, 2)); }},
        {"Reverse", [](MAIN &m) { m.Reverse(0, 5); }},
    };
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        MAIN m;
        ASSERT_TRUE(fillNamedPixels(m, 6, 4, 1));
        m.ViewPoints = 3; // a fault elsewhere: three layers claimed, one held
        edit(m);
        EXPECT_EQ(m.PanoWidth, 6);
        EXPECT_EQ(m.PanoHeight, 4);
        EXPECT_EQ(m.ViewPoints, 3);
        m.ViewPoints = 1;
        expectPano(m, range(0, 5), range(0, 3), {0});
    }
}

// ---------------------------------------------------------------------------------------
// Undo

TEST(MainModelUndo, UndoBeforeAnyBackupDoesNothing)
{
    MAIN m;
    ASSERT_TRUE(fillNamedPixels(m, 4, 3, 2));
    EXPECT_FALSE(m.Undo());
    expectPano(m, range(0, 3), range(0, 2), {0, 1});
}

TEST(MainModelUndo, RestoresSizesAndPixelsAgainAndAgain)
{
    MAIN m;
    ASSERT_TRUE(fillNamedPixels(m, 7, 6, 3));
    m.SetCurItem(2);
    ASSERT_TRUE(m.Backup());
    EXPECT_EQ(m.BackupWidth, 7);
    EXPECT_EQ(m.BackupHeight, 6);
    EXPECT_EQ(m.BackupViewPoints, 3);

    m.DeleteCurrentPano();
    m.CutHoriz(1, 2);
    ASSERT_TRUE(m.Undo());
    expectPano(m, range(0, 6), range(0, 5), range(0, 2));
    EXPECT_EQ(m.CurItem, 1); // the caller fixes the current layer

    m.MirrorVert(); // same size: restored in place
    ASSERT_TRUE(m.Undo());
    expectPano(m, range(0, 6), range(0, 5), range(0, 2));

    m.InsertVert(0, 3);
    ASSERT_TRUE(m.Undo());
    expectPano(m, range(0, 6), range(0, 5), range(0, 2));
}

TEST(MainModelUndo, BackupSurvivesANewPanorama)
{
    MAIN m;
    ASSERT_TRUE(fillNamedPixels(m, 7, 6, 3));
    ASSERT_TRUE(m.Backup());
    m.Reverse(0, 6);
    ASSERT_TRUE(fillNamedPixels(m, 2, 2, 1)); // a load or paste
    m.SetVideoInfo(10, 10, 5);
    m.SetFrames(0, 4);
    ASSERT_TRUE(m.ResizePano()); // a build
    ASSERT_TRUE(m.Undo());
    expectPano(m, range(0, 6), range(0, 5), range(0, 2));
}

TEST(MainModelUndo, BackupOfAnEmptyModel)
{
    MAIN m;
    ASSERT_TRUE(m.Backup());
    ASSERT_TRUE(fillNamedPixels(m, 3, 3, 1));
    ASSERT_TRUE(m.Undo());
    EXPECT_EQ(m.PanoWidth, 0);
    EXPECT_EQ(m.PanoHeight, 0);
    EXPECT_EQ(m.ViewPoints, 1);
    EXPECT_TRUE(m.Buffer.empty());
}

// ---------------------------------------------------------------------------------------
// Mouse coordinates

TEST(MainModelCoordinates, GetTrueCoord)
{
    struct Case
    {
        int lo, hi, v, expected;
    };
    const std::vector<Case> cases = {
        {35000, 35800, -30000, 35536},   // a wrapped 16-bit value
        {0, 800, 70000, 0},              // above the window: the additions overflow
        {0, 800, 0, 0},                  // inside: unchanged, at both ends
        {0, 800, 800, 800},
        {0, 800, 401, 401},
        {65536, 66000, 100, 65636},      // two additions
        {100000, 101000, -31072, 100000},
        {100, 200, 50, 0},               // the first value past lo skips the window
        {-10, 10, -100, 0},              // an addition lands past hi
        {10, 5, 7, 0},                   // empty window
        {INT_MAX - 100, INT_MAX, INT_MAX - 65536 - 50, INT_MAX - 50},
        {INT_MAX - 10, INT_MAX, INT_MIN, 0},
        {INT_MIN, INT_MAX, INT_MIN, INT_MIN},
        {INT_MAX, INT_MAX, INT_MAX - 1, 0},
        {0, INT_MAX, -1, 65535},
        {0, 100, INT_MAX, 0},
        {-100000, -50000, -120000, 0},   // an addition that leaves v negative
    };
    for (const Case &c : cases)
        EXPECT_EQ(talvex::getTrueCoord(c.lo, c.hi, c.v), c.expected)
                << "lo " << c.lo << " hi " << c.hi << " v " << c.v;
}
