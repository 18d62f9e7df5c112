// The table view and the resize: geometry, pixels against the area-mean formulas taken
// literally, refusals, saving, and the same bytes on one thread and on many.
#include "area_sampling.h"
#include "core_app.h"
#include "main_model.h"
#include "named_pixels.h"
#include "table_view.h"

#include "bitmap.h"
#include "file_error.h"
#include "picture_files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

using namespace talvex;
using talvex::fixture::fillNamedPixels;

namespace {

// A panorama whose bytes vary in both directions and between layers.
void fillPattern(MAIN &m, int width, int height, int layers)
{
    ASSERT_TRUE(m.ResizePano(width, height, layers));
    unsigned char *p = m.Buffer.data();
    for (qint64 i = 0; i < m.Buffer.size(); ++i)
        p[i] = (unsigned char)((i * 37 + (i / 7) * 11) ^ (i >> 5));
}

QByteArray bytesOf(const ByteBuffer &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), b.size());
}

// The table pixel (X, Y) of layer l as the table view's rules say, pixel by pixel.
std::array<unsigned char, 3> referenceTablePixel(const MAIN &m, const TableParams &p, const TableGeometry &g, int l,
                                                 int X, int Y)
{
    // Packs a colour number into three bytes with its highest byte first. The result is compared
    // with the blue, green, red order that getRectColor's b, g, r give below, so the top byte of a
    // colour such as 0x102030 is checked against byte 0 of the pixel.
    const auto bgr = [](quint32 c) {
        return std::array<unsigned char, 3>{(unsigned char)(c >> 16), (unsigned char)(c >> 8), (unsigned char)c};
    };
    const int W = m.PanoWidth, H = m.PanoHeight;
    // Inside a row's picture?
    for (int r = 0; r < g.rows; ++r) {
        // Rows start at the border and step by rowHeight plus gap. With width 14, rowHeight 5,
        // border 2 and gap 3, row 0 covers Y 2..6 and row 1 covers Y 10..14. Row pictures are
        // tested first, so they win over the outer line and the frames.
        const int top = p.border + r * (p.rowHeight + p.gap);
        if (Y >= top && Y < top + p.rowHeight && X >= p.border && X < p.width - p.border) {
            const int y = Y - top;
            // Rows read the panorama one after another, each carrying g.usable columns. So j is
            // the column in the unrolled strip: row 1, X = border gives j = usable.
            const qint64 j = qint64(r) * g.usable + (X - p.border);
            // A and B are the source distances per table pixel, measured over W-1 and H-1 rather
            // than W and H. The same spans appear in the resize tests, e.g. 4 wide to 2 gives 1.5.
            const double A = double(W - 1) / double(g.rowLen), B = double(H - 1) / double(p.rowHeight);
            double x1 = j * A, x2 = x1 + A;
            // Columns past the strip's end, which occur only in the last row, get the final window
            // [W-1-A, W-1]. Say W is 23 and rowLen is 23, so A = 22/23. Then j = 23 gives x2 ≈
            // 22.96 > 22 and is pulled back to [21.04, 22], the same rectangle as j = 22.
            if (x2 > W - 1) {
                x1 = W - 1 - A;
                x2 = W - 1;
            }
            double y1 = y * B, y2 = y1 + B;
            // With one column A is 0 and the rectangle would be empty. Here it is widened to [0,
            // 1], after the clamp, which A = 0 never triggers. H == 1 is handled the same way.
            if (W == 1)
                x1 = 0, x2 = 1;
            if (H == 1)
                y1 = 0, y2 = 1;
            const RectColor c = getRectColor(m.Layer(l), W, H, x1, y1, x2, y2);
            return {c.b, c.g, c.r};
        }
    }
    // The table's outermost pixels take the frame colour even when frame is 0 (the "no row frames"
    // case). They lose only to a picture, as when the border is 0.
    if (X == 0 || Y == 0 || X == p.width - 1 || Y == g.height - 1)
        return bgr(p.frameColour);
    if (p.frame != 0)
        for (int r = 0; r < g.rows; ++r) {
            // Each row frame lies one pixel outside its picture. With width 14, rowHeight 5,
            // border 2 and gap 3, row 0's frame runs Y 1..7 and X 1..12. With border 0, left is -1
            // and right equals the width, so both sides fall off the table.
            const int top = p.border - 1 + r * (p.rowHeight + p.gap);
            const int left = p.border - 1, right = p.width - p.border, bottom = top + p.rowHeight + 1;
            const bool onVertical = (X == left || X == right) && Y >= top && Y <= bottom;
            const bool onHorizontal = (Y == top || Y == bottom) && X >= left && X <= right;
            if (onVertical || onHorizontal)
                return bgr(p.frameColour);
        }
    // Gaps, borders and anything not on a frame line take the background.
    return bgr(p.background);
}

} // namespace

TEST(TableView, GeometryAndRefusals)
{
    struct Case {
        const char *what;
        int panoW, panoH;
        TableParams params;
        qint64 rowLen;
        int usable, rows, height;
        const char *problem; // null when the table can be made
    };
    // The default rows hold 984 columns, so 5000 columns need ceil(5000/984) = 6 rows. One row is
    // 116 high and two are 224, so each further row adds 108: 116 + 5 × 108 = 656. In the tall
    // case, 10 columns scaled from 1000 high to 20 rows gives 0.2, truncated to a row length of 0.
    const Case cases[] = {
        {"5000 x 100 with the initial parameters", 5000, 100, {}, 5000, 984, 6, 656, nullptr},
        {"exactly one row", 984, 100, {}, 984, 984, 1, 116, nullptr},
        {"one pixel more gives two rows", 985, 100, {}, 985, 984, 2, 224, nullptr},
        {"scaled down to the row height", 2000, 400, {1000, 100}, 500, 984, 1, 116, nullptr},
        {"width of twice the border", 5000, 100, {200, 100, 100, 8, 1}, 0, 0, 0, 0, TableNoRoomText},
        {"tall and narrow: row length 0", 10, 1000, {1000, 20}, 0, 0, 0, 0, TableTooShortText},
        {"height past 32 bits", INT_MAX, 20, {100, 1000, 0, 100, 1}, 0, 0, 0, 0, MAIN::NoMemoryText},
    };
    for (const Case &c : cases) {
        TableGeometry g;
        const QString problem = tableGeometry(c.panoW, c.panoH, c.params, g);
        // A refusal is checked by its text alone; the geometry fields are not looked at then.
        if (c.problem) {
            EXPECT_EQ(problem, QString::fromUtf8(c.problem)) << c.what;
            continue;
        }
        EXPECT_TRUE(problem.isEmpty()) << c.what << ": " << problem.toStdString();
        EXPECT_EQ(g.rowLen, c.rowLen) << c.what;
        EXPECT_EQ(g.usable, c.usable) << c.what;
        EXPECT_EQ(g.rows, c.rows) << c.what;
        EXPECT_EQ(g.height, c.height) << c.what;
    }
}

TEST(TableView, EveryPixelFollowsTheRules)
{
    struct Case {
        const char *what;
        int w, h, layers;
        TableParams params;
    };
    const Case cases[] = {
        {"rows, gaps and frames", 37, 9, 2, {14, 5, 2, 3, 1, 0x102030, 0x405060}},
        {"no row frames: the outer line stays", 37, 9, 2, {14, 5, 2, 3, 0, 0x102030, 0x405060}},
        {"no border: the frames are clipped", 50, 8, 1, {12, 4, 0, 0, 1, 0xFFFFFF, 0x0000FF}},
        {"one pixel wide", 1, 6, 1, {8, 20, 1, 1, 1, 0xFFFFFF, 0}},
        {"one pixel high", 30, 1, 2, {10, 20, 1, 2, 1, 0xFFFFFF, 0}},
        {"last row repeats the layer's right end", 23, 5, 1, {10, 5, 1, 1, 1, 0xFFFFFF, 0}},
    };
    for (const Case &c : cases) {
        MAIN m;
        fillPattern(m, c.w, c.h, c.layers);
        const TableParams &p = c.params;
        // MakeTable must accept each case. The geometry is then computed separately, so the
        // check's height and row layout do not come from the model under test.
        ASSERT_TRUE(m.MakeTable(p.width, p.rowHeight, p.border, p.gap, p.frame, p.background, p.frameColour))
            << c.what;
        TableGeometry g;
        ASSERT_TRUE(tableGeometry(c.w, c.h, p, g).isEmpty());
        ASSERT_EQ(m.TableWidth, p.width);
        ASSERT_EQ(m.TableHeight, g.height);
        ASSERT_EQ(m.TableLayers, c.layers);
        for (int l = 0; l < c.layers; ++l) {
            QImage shown;
            ASSERT_TRUE(m.ShowTable(shown, l));
            for (int Y = 0; Y < g.height; ++Y)
                for (int X = 0; X < p.width; ++X) {
                    const auto want = referenceTablePixel(m, p, g, l, X, Y);
                    // The shown image holds three bytes per pixel, compared in the same order
                    // referenceTablePixel returns.
                    const unsigned char *got = shown.constScanLine(Y) + X * 3;
                    ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
                        << c.what << ": layer " << l << " pixel " << X << "," << Y;
                }
        }
    }
}

TEST(TableView, RefusedParametersKeepTheOldTable)
{
    MAIN m;
    QString said;
    m.ShowMessage = [&](const QString &text) { said = text; };
    fillPattern(m, 300, 30, 2);
    ASSERT_TRUE(m.MakeTable(200, 20, 4, 4, 1, 0xFFFFFF, 0));
    const QByteArray before = bytesOf(m.TableBuffer);
    const int height = m.TableHeight;
    // A border of 100 on a width of 200 leaves no room. The message goes through ShowMessage, and
    // the table built before keeps its bytes, height and layer count.
    EXPECT_FALSE(m.MakeTable(200, 20, 100, 4, 1, 0xFFFFFF, 0));
    EXPECT_EQ(said, QString::fromUtf8(TableNoRoomText));
    EXPECT_EQ(bytesOf(m.TableBuffer), before);
    EXPECT_EQ(m.TableHeight, height);
    EXPECT_EQ(m.TableLayers, 2);
}

TEST(TableView, KeepsItsLayersAfterTheyAreDeleted)
{
    QTemporaryDir dir;
    MAIN m;
    fillNamedPixels(m, 120, 20, 3);
    ASSERT_TRUE(m.MakeTable(100, 20, 2, 2, 1, 0xFFFFFF, 0));
    QImage third;
    ASSERT_TRUE(m.ShowTable(third, 2));
    m.SetCurItem(1);
    // Two panoramas are deleted, leaving one. The table still has its three layers, and layer 2
    // shows the same picture as before. Indexes 3 and -1 are refused.
    m.DeleteCurrentPano();
    m.DeleteCurrentPano();
    ASSERT_EQ(m.ViewPoints, 1);
    EXPECT_EQ(m.TableLayers, 3);
    QImage again;
    ASSERT_TRUE(m.ShowTable(again, 2));
    EXPECT_EQ(again, third);
    EXPECT_FALSE(m.ShowTable(again, 3));
    EXPECT_FALSE(m.ShowTable(again, -1));
    ASSERT_TRUE(m.SaveTable(dir.path() + "/t", ".png"));
    // Three layers are saved with suffixes _1 to _3, whatever the panorama now holds.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), QStringList({"t_1.png", "t_2.png", "t_3.png"}));
    EXPECT_EQ(m.CurItem, 0);
}

TEST(TableView, SaveNamesAndFailures)
{
    struct Case {
        int layers;
        const char *name;
        const char *ext;
        QStringList files;
    };
    // One layer keeps the bare name, and several get _1, _2 and so on. A name that already ends in
    // the extension gets it again. ".PNG" is refused: SaveTable returns false and no file appears.
    const Case cases[] = {
        {1, "pano", ".png", {"pano.png"}},
        {3, "pano", ".png", {"pano_1.png", "pano_2.png", "pano_3.png"}},
        {1, "pano.png", ".png", {"pano.png.png"}},
        {2, "pano", ".jpeg", {"pano_1.jpeg", "pano_2.jpeg"}},
        {1, "pano", ".gif", {"pano.gif"}},
        {1, "pano", ".bmp", {"pano.bmp"}},
        {1, "pano", ".PNG", {}}, // extensions compare exactly
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        MAIN m;
        fillNamedPixels(m, 200, 20, c.layers);
        m.SetCurItem(c.layers - 1);
        ASSERT_TRUE(m.MakeTable(120, 20, 3, 3, 1, 0xFFFFFF, 0x0000FF));
        EXPECT_EQ(m.SaveTable(dir.path() + '/' + c.name, c.ext), !c.files.isEmpty()) << c.name << c.ext;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), c.files) << c.name << c.ext;
        EXPECT_EQ(m.CurItem, c.layers - 1);
        // PNG and BMP read back byte for byte, compared with the last layer. JPEG and GIF may
        // alter pixels, so they are not compared.
        if (QString(c.ext) == ".png" || QString(c.ext) == ".bmp") { // lossless: the pixels come back
            QImage read, shown;
            ASSERT_TRUE(read_bitmap(read, dir.path() + '/' + c.files.back()));
            ASSERT_TRUE(m.ShowTable(shown, c.layers - 1));
            EXPECT_EQ(read.convertToFormat(QImage::Format_BGR888), shown);
        }
    }
    MAIN m;
    fillNamedPixels(m, 200, 20, 1);
    ASSERT_TRUE(m.MakeTable(120, 20, 3, 3, 1, 0xFFFFFF, 0));
    QTemporaryDir dir;
    // A missing folder is reported by throwing FileError, not by returning false. A model that
    // never built a table returns false.
    EXPECT_THROW(m.SaveTable(dir.path() + "/missing/pano", ".png"), FileError);
    MAIN empty;
    EXPECT_FALSE(empty.SaveTable(dir.path() + "/pano", ".png"));
}

TEST(Resize, AreaMeansAndSmallestSizes)
{
    // 4 x 4 to 2 x 2: sx = sy = 1.5, pixel (0, 0) the mean over [0, 1.5] x [0, 1.5].
    MAIN m;
    fillPattern(m, 4, 4, 2);
    ByteBuffer before;
    ASSERT_TRUE(before.assign(m.Buffer));
    ASSERT_TRUE(m.Resample(2, 2));
    ASSERT_EQ(m.PanoWidth, 2);
    ASSERT_EQ(m.PanoHeight, 2);
    for (int l = 0; l < 2; ++l)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
                // Each 4 × 4 layer takes 48 bytes, hence l * 48. The rectangle is k·1.5 to k·1.5 +
                // 1.5 per axis.
                const RectColor c = getRectColor(before.data() + l * 48, 4, 4, k * 1.5, j * 1.5, k * 1.5 + 1.5,
                                                 j * 1.5 + 1.5);
                const unsigned char *got = m.Layer(l) + (j * 2 + k) * 3;
                EXPECT_TRUE(got[0] == c.b && got[1] == c.g && got[2] == c.r) << l << " " << k << "," << j;
            }
    // Written out for pixel (0, 0) of a picture whose blue byte is 0, 40, 80, 120 across.
    MAIN plain;
    ASSERT_TRUE(plain.ResizePano(4, 4, 1));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            plain.Layer(0)[(y * 4 + x) * 3] = (unsigned char)(x * 40);
    ASSERT_TRUE(plain.Resample(2, 2));
    // The expected 13 and 66 are 13.33 and 66.67 cut down, so the result is truncated, not
    // rounded.
    EXPECT_EQ(plain.Layer(0)[0], 13); // (0 x 1 + 40 x 0.5) / 1.5
    EXPECT_EQ(plain.Layer(0)[3], 66); // (40 x 0.5 + 80) / 1.5 over [1.5, 3]: column 3 is never read

    struct Case {
        int w, h, newW, newH, gotW, gotH;
    };
    const Case sizes[] = {
        {2000, 100, 100, 0, 100, 1}, // a side of 0 becomes 1
        {50, 40, 20, 1, 20, 1},
        {1, 30, 7, 10, 7, 10},       // one pixel wide: sampled over [0, 1], not white
        {30, 1, 10, 3, 10, 3},
    };
    for (const Case &c : sizes) {
        MAIN s;
        ASSERT_TRUE(s.ResizePano(c.w, c.h, 1));
        // Every byte is 60, so any rectangle's mean is 60. The first and last bytes thus show
        // whether edge pixels, including the one-column and one-row sources, read real pixels.
        std::memset(s.Buffer.data(), 60, size_t(s.Buffer.size()));
        ASSERT_TRUE(s.Resample(c.newW, c.newH));
        EXPECT_EQ(s.PanoWidth, c.gotW);
        EXPECT_EQ(s.PanoHeight, c.gotH);
        EXPECT_EQ(s.Buffer.size(), qint64(c.gotW) * c.gotH * 3);
        EXPECT_EQ(s.Buffer.data()[0], 60) << c.w << "x" << c.h << " to " << c.newW << "x" << c.newH;
        EXPECT_EQ(s.Buffer.data()[s.Buffer.size() - 1], 60);
    }
}

TEST(Resize, UndoBringsBackTheOldPanoramaAndARefusalChangesNothing)
{
    MAIN m;
    QString said;
    m.ShowMessage = [&](const QString &text) { said = text; };
    fillPattern(m, 40, 10, 3);
    const QByteArray old = bytesOf(m.Buffer);
    ASSERT_TRUE(m.Resample(20, 5));
    // After a resize the undo copy holds the panorama as it was, and Undo restores its size and
    // bytes.
    EXPECT_EQ(bytesOf(m.BackupBuffer), old);
    EXPECT_EQ(m.ViewPoints, 3);
    ASSERT_TRUE(m.Undo());
    EXPECT_EQ(m.PanoWidth, 40);
    EXPECT_EQ(m.PanoHeight, 10);
    EXPECT_EQ(bytesOf(m.Buffer), old);

    // Memory that cannot be had: panorama and undo copy stay as they were.
    const QByteArray backup = bytesOf(m.BackupBuffer);
    // INT_MAX by INT_MAX cannot be allocated. The resize is refused with the memory message before
    // either the panorama or the undo copy is touched.
    EXPECT_FALSE(m.Resample(INT_MAX, INT_MAX));
    EXPECT_EQ(said, QString::fromLatin1(MAIN::NoMemoryText));
    EXPECT_EQ(bytesOf(m.Buffer), old);
    EXPECT_EQ(bytesOf(m.BackupBuffer), backup);

    // A panorama changed after the resize was prepared is not replaced.
    ResizeBuild build;
    // Prepare, Run and Adopt are separate steps. Deleting a panorama between Run and Adopt makes
    // Adopt refuse, so the 40-wide panorama stays.
    ASSERT_TRUE(m.PrepareResize(10, 5, build).isEmpty());
    build.Run(1);
    m.DeleteCurrentPano();
    EXPECT_FALSE(m.AdoptResize(std::move(build)));
    EXPECT_EQ(m.PanoWidth, 40);
}

TEST(Resample, EveryPixelIsTheAreaMeanOfItsRectangle)
{
    struct Case {
        int w, h, newW, newH;
    };
    const Case cases[] = {{613, 47, 301, 29}, {50, 20, 130, 45}, {7, 300, 3, 1000}, {1000, 3, 999, 2}};
    for (const Case &c : cases) {
        MAIN m;
        fillPattern(m, c.w, c.h, 2);
        std::vector<unsigned char> out(size_t(MAIN::PanoBytes(c.newW, c.newH, 2)));
        // The output is laid out layer by layer, then row, then column, three bytes each. That is
        // why the check indexes (l · newH + j) · newW + k.
        resamplePano(m.Pixels(), out.data(), c.newW, c.newH, 0);
        // Enlarging as well as shrinking is covered. For 50 wide to 130, sx = 49/130 ≈ 0.38, so
        // each rectangle is under one source pixel.
        const double sx = double(c.w - 1) / c.newW, sy = double(c.h - 1) / c.newH;
        for (int l = 0; l < 2; ++l)
            for (int j = 0; j < c.newH; ++j)
                for (int k = 0; k < c.newW; ++k) {
                    const RectColor want = getRectColor(m.Layer(l), c.w, c.h, k * sx, j * sy, k * sx + sx, j * sy + sy);
                    const unsigned char *got = out.data() + ((qint64(l) * c.newH + j) * c.newW + k) * 3;
                    ASSERT_TRUE(got[0] == want.b && got[1] == want.g && got[2] == want.r)
                        << c.w << "x" << c.h << " to " << c.newW << "x" << c.newH << ": " << k << "," << j;
                }
    }
}

TEST(Resample, OneThreadAndManyGiveTheSameBytes)
{
    MAIN m;
    fillPattern(m, 613, 47, 3);
    const PanoPixels src = m.Pixels();
    std::vector<unsigned char> one(size_t(MAIN::PanoBytes(301, 29, 3))), many(one.size());
    resamplePano(src, one.data(), 301, 29, 1);
    for (int threads : {0, 3, 8}) {
        // The output is cleared before each run, so bytes left from the previous run cannot hide a
        // region that a worker failed to write.
        std::fill(many.begin(), many.end(), 0);
        resamplePano(src, many.data(), 301, 29, threads);
        EXPECT_EQ(one, many) << threads << " threads";
    }

    TableBuild a, b;
    ASSERT_TRUE(m.PrepareTable({400, 30, 5, 4, 1, 0xFFFFFF, 0}, a).isEmpty());
    ASSERT_TRUE(m.PrepareTable({400, 30, 5, 4, 1, 0xFFFFFF, 0}, b).isEmpty());
    // The same table parameters built with Run(1) and Run(0) must give equal pixels.
    a.Run(1);
    b.Run(0);
    EXPECT_EQ(bytesOf(a.pixels), bytesOf(b.pixels));
}
