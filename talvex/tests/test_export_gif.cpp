// Animated GIF export of the panorama and of the table pictures, read back with giflib.
#include "export_gif.h"
#include "main_model.h"
#include "run_job.h"

#include "gif_read_back.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>

using namespace talvex;
using namespace fixtures;
using talvex::fixture::runJob;

namespace {

// Layer l of a few-colour panorama: column x has colour colourOf(l, x).
QRgb colourOf(int layer, int x)
{
    static const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 200, 0), qRgb(10, 20, 250), qRgb(255, 255, 255),
                                   qRgb(0, 0, 0), qRgb(128, 64, 32)};
    return colours[(layer + x / 4) % 6];
}

void paintFewColours(unsigned char *pixels, int width, int height, int layers)
{
    for (int l = 0; l < layers; ++l)
        for (int y = 0; y < height; ++y) {
            // Layers are stacked one after another, each height rows of width * 3 bytes, blue
            // first. The qint64 keeps the offset from overflowing int for large panoramas such as
            // the 1000 x 300 x 60 one below.
            unsigned char *p = pixels + (qint64(l) * height + y) * width * 3;
            for (int x = 0; x < width; ++x, p += 3) {
                const QRgb c = colourOf(l, x);
                p[0] = uchar(qBlue(c));
                p[1] = uchar(qGreen(c));
                p[2] = uchar(qRed(c));
            }
        }
}

bool makePano(MAIN &m, int width, int height, int layers)
{
    // On a failed resize the buffer is left unpainted and false is returned, so the caller's
    // ASSERT ends the test.
    if (!m.ResizePano(width, height, layers))
        return false;
    paintFewColours(m.Buffer.data(), width, height, layers);
    return true;
}

// Every frame of the file: screen size, frame count, loop, delays and exact colours.
void expectFrames(const QString &file, int width, int height, int layers, int delay)
{
    GifPtr gif = slurp(file);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->SWidth, width);
    EXPECT_EQ(gif->SHeight, height);
    ASSERT_EQ(gif->ImageCount, layers);
    // A loop count of 0 in the GIF looping extension means the animation repeats forever.
    EXPECT_EQ(loop_count(gif.get()), 0);
    for (int l = 0; l < layers; ++l) {
        const GraphicsControlBlock gcb = control_of(gif.get(), l);
        EXPECT_EQ(gcb.DelayTime, delay) << "frame " << l;
        EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR) << "frame " << l;
        const QImage frame = frame_picture(gif.get(), l);
        // Only the first and last rows are sampled, at every third column. The colour stripes are
        // 4 columns wide, so a step of 3 still lands in every stripe at least once.
        for (int y : {0, height - 1})
            for (int x = 0; x < width; x += 3)
                ASSERT_EQ(frame.pixel(x, y), colourOf(l, x) | 0xFF000000u) << "frame " << l << " at " << x << "," << y;
    }
}

TEST(ExportGif, LayersBecomeLoopingFramesWithTheIntervalsDelay)
{
    struct Case
    {
        int layers, intervalMs, delay;
    };
    // Expected delays are in hundredths of a second: 1000 ms gives 100, 15 ms gives 1, and 10000
    // ms gives 1000. A single layer must still become a one-frame looping file.
    for (const Case c : {Case{3, 1000, 100}, Case{3, 15, 1}, Case{3, 10000, 1000}, Case{1, 1000, 100}}) {
        SCOPED_TRACE(testing::Message() << c.layers << " layers, " << c.intervalMs << " ms");
        QTemporaryDir dir;
        MAIN m;
        ASSERT_TRUE(makePano(m, 37, 11, c.layers));
        // The doubled extension checks that the exporter writes exactly the name it is given. The
        // listing at the end, which includes hidden files, shows that no other file is left
        // behind.
        const QString file = dir.filePath("pano.gif.gif");
        QList<int> items;
        // runJob returns an empty string on success. Items records the progress items, which must
        // be the layer indices 0..layers-1 in order.
        EXPECT_EQ(runJob(std::make_unique<ExportGIF>(m, file, c.intervalMs), &items), QString());
        QList<int> expected;
        for (int l = 0; l < c.layers; ++l)
            expected << l;
        EXPECT_EQ(items, expected);
        expectFrames(file, 37, 11, c.layers, c.delay);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pano.gif.gif"});
    }
}

TEST(ExportGif, TablePicturesBecomeTheFrames)
{
    QTemporaryDir dir;
    MAIN m;
    // Neither the panorama's own layers nor their count (a layer deleted since the table was
    // made) are exported.
    ASSERT_TRUE(makePano(m, 8, 4, 2));
    // The table's size differs from the panorama's 8 x 4 x 2, so matching frames can only come
    // from TableBuffer. It holds 21 * 9 * 3 bytes for each of its 3 layers.
    m.TableWidth = 21;
    m.TableHeight = 9;
    m.TableLayers = 3;
    ASSERT_TRUE(m.TableBuffer.allocate(qint64(21) * 9 * 3 * 3));
    paintFewColours(m.TableBuffer.data(), 21, 9, 3);
    const QString file = dir.filePath("table.gif");
    EXPECT_EQ(runJob(std::make_unique<ExportTableGIF>(m, file, 250)), QString());
    // 250 ms becomes a delay of 25.
    expectFrames(file, 21, 9, 3, 25);
}

TEST(ExportGif, SizeLimits)
{
    const QString tooLong = QStringLiteral("Длина панорамы слишком велика для сохранения в формате GIF!");
    const QString tooHigh = QStringLiteral("Высота панорамы слишком велика для сохранения в формате GIF!");
    // The panorama is accepted up to 32000 wide and 65535 high, and one more in either direction
    // is refused. The table check passes a width of 10000 and refuses only at height 65536.
    EXPECT_EQ(GifPanoSizeProblem(32000, 65535), QString());
    EXPECT_EQ(GifPanoSizeProblem(32001, 10), tooLong);
    EXPECT_EQ(GifPanoSizeProblem(100, 65536), tooHigh);
    EXPECT_EQ(GifTableSizeProblem(10000, 65535), QString());
    EXPECT_EQ(GifTableSizeProblem(10000, 65536), QStringLiteral("Высота таблицы слишком велика для сохранения в формате GIF!"));
}

TEST(ExportGif, AFailureNamesTheFileAndLeavesTheOldOneAlone)
{
    QTemporaryDir dir;
    MAIN m;
    ASSERT_TRUE(makePano(m, 10, 10, 2));
    // A folder that does not exist.
    const QString missing = dir.filePath("no/such/folder/pano.gif");
    // Writing into a folder that does not exist fails, with a message that starts with the chosen
    // path.
    const QString error = runJob(std::make_unique<ExportGIF>(m, missing, 100));
    EXPECT_TRUE(error.startsWith(missing)) << error.toStdString();

    // Table pictures too high for a GIF: the old file stays as it was.
    const QString file = dir.filePath("table.gif");
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    m.TableWidth = 1;
    // 70000 rows exceed the 65535 a GIF allows. The buffer is still allocated at the matching 1 *
    // 70000 * 3 * 2 bytes, so only the height causes the refusal.
    m.TableHeight = 70000;
    m.TableLayers = 2;
    ASSERT_TRUE(m.TableBuffer.allocate(qint64(70000) * 3 * 2));
    EXPECT_TRUE(runJob(std::make_unique<ExportTableGIF>(m, file, 100)).startsWith(file));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The refused export left the earlier contents "old" in place.
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak resident size of this process, in kilobytes on Linux. Because it never
    // falls, the test measures how much the peak grows.
    return usage.ru_maxrss;
}

TEST(ExportGif, MemoryDoesNotGrowWithTheLayers)
{
    // 60 layers of 1000 x 300: the frames held at once would take 18 MB as palette indices.
    QTemporaryDir dir;
    MAIN m;
    ASSERT_TRUE(makePano(m, 1000, 300, 60));
    const long before = peakKilobytes();
    EXPECT_EQ(runJob(std::make_unique<ExportGIF>(m, dir.filePath("many.gif"), 100)), QString());
    // Growth must stay under 6 MB, a third of the 18 MB (60 * 1000 * 300 index bytes) that holding
    // every frame at once would take.
    EXPECT_LT(peakKilobytes() - before, 6 * 1024);
    GifPtr gif = slurp(dir.filePath("many.gif"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->ImageCount, 60);
}

} // namespace
