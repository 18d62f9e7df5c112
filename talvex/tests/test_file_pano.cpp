// Image sets: the split, the names, writing and reading sets back, and the saving job.
#include "core_app.h"
#include "file_pano.h"
#include "file_size_limit.h"
#include "job_runner.h"
#include "main_model.h"
#include "named_pixels.h"
#include "run_job.h"
#include "save_pano.h"

#include "file_error.h"
#include "picture_files.h"
#include "toolkit_reasons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace talvex;
using talvex::fixture::ensureApp;

namespace {

// Temporary folder helper: calling it joins a name onto the folder path. files() lists regular and
// hidden files sorted by name, so tests can compare exact lists.
struct Dir
{
    QTemporaryDir tmp;
    QString operator()(const QString &name) const { return tmp.path() + '/' + name; }
    QStringList files() const { return QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

QImage layerView(const MAIN &m, int layer)
{
    // The QImage views the layer's bytes in place with the model's row stride. BGR888 matches the
    // blue-first byte order.
    return QImage(m.Layer(layer), m.PanoWidth, m.PanoHeight, m.RowBytes(), QImage::Format_BGR888);
}

// Writes every layer of m as a set through FILE_PANO::Save.
void saveSet(const FILE_PANO &fp, const MAIN &m, const QString &base, const QString &ext)
{
    // Set indices are 1-based, l + 1 of ViewPoints. A failed ASSERT here returns only from this
    // helper.
    for (int l = 0; l < m.ViewPoints; ++l)
        ASSERT_TRUE(fp.Save(base, ext, l + 1, m.ViewPoints, layerView(m, l)));
}

// Opens the set of file and reads it into a new buffer.
struct Opened
{
    FILE_PANO fp;
    ByteBuffer pixels;
    bool ok = false;
};
Opened openSet(const QString &file)
{
    Opened o;
    if (!o.fp.GetPanoInfo(file))
        return o;
    // The buffer is sized from the width, height and layer count that GetPanoInfo found before
    // Load fills it. On any failure ok stays false and fp.Error holds the reason.
    if (!o.pixels.allocate(MAIN::PanoBytes(o.fp.Width, o.fp.Height, o.fp.Layers)))
        return o;
    o.ok = o.fp.Load(o.pixels.data(), o.fp.Width, o.fp.Height);
    return o;
}

double psnr(const unsigned char *a, const unsigned char *b, qint64 n)
{
    double sum = 0;
    for (qint64 i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    // Peak signal-to-noise ratio in dB over n bytes, with identical buffers reported as 99 rather
    // than infinity. For example, a mean square error of 65.025 gives 10 * log10(65025 / 65.025) =
    // 30 dB, the bound the JPEG test uses.
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// A panorama of few colours (GIF keeps up to 256 exactly): stripes that name the layer.
void fillStripes(MAIN &m, int width, int height, int layers)
{
    ASSERT_TRUE(m.ResizePano(width, height, layers));
    for (int l = 0; l < layers; ++l)
        for (int y = 0; y < height; ++y) {
            unsigned char *p = m.Layer(l) + qint64(y) * m.RowBytes();
            for (int x = 0; x < width; ++x, p += 3) {
                // Blue steps every 7 columns through 5 values and green follows the row through 4
                // values, while red, 80 times the layer, names the layer. That is 20 colours per
                // layer, well within a GIF palette.
                p[0] = (unsigned char)(40 * ((x / 7) % 5));
                p[1] = (unsigned char)(60 * (y % 4));
                p[2] = (unsigned char)(80 * l);
            }
        }
}

} // namespace

TEST(ImageSetSplit, PartsAndLimits)
{
    struct Case
    {
        qint64 width, limit;
        std::vector<qint64> widths;
    };
    // Parts take limit-wide slices from the left, and the last part gets the remainder. For
    // example, 2500 with a limit of 1000 gives 1000, 1000 and 500. NoSplitLimit keeps one part.
    const Case cases[] = {
        {2500, 1000, {1000, 1000, 500}},
        {1000, 1000, {1000}},     // exactly the limit: one part
        {1001, 1000, {1000, 1}},  // one more: a second part one pixel wide
        {999, 1000, {999}},
        {3, 1, {1, 1, 1}},
        {5, NoSplitLimit, {5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<qint64> widths;
        qint64 left = 0;
        for (const PartSpan &p : SplitParts(c.width, c.limit)) {
            // Each part must start where the previous one ended, so the parts cover the width from
            // 0 without gaps.
            EXPECT_EQ(p.left, left);
            left += p.width;
            widths.push_back(p.width);
        }
        EXPECT_EQ(widths, c.widths);
    }

    struct Limit
    {
        const char *ext;
        qint64 stored, effective;
    };
    // The effective limit caps a stored limit at the format's own maximum: 65500 for JPEG, 65535
    // for GIF and 2^24 for BMP. A zero or negative stored limit means no split. A stored limit
    // under the cap, like 1000 for .jpg, stays as it is.
    const Limit limits[] = {
        {".jpg", 1000, 1000},  {".jpeg", 70000, 65500}, {".jpg", 65535, 65500}, {".gif", 2000000000, 65535},
        {".gif", 0, NoSplitLimit}, {".png", -65000, NoSplitLimit}, {".bmp", 2000000000, qint64(1) << 24},
    };
    for (const Limit &l : limits) {
        SCOPED_TRACE(l.ext);
        EXPECT_EQ(EffectiveLimit(l.ext, l.stored), l.effective);
    }
    // Part files are named base_layer_part.ext.
    EXPECT_EQ(PartFileName("/d/pano", 2, 13, ".jpg"), "/d/pano_2_13.jpg");
}

TEST(ImageSetFiles, LosslessRoundTripOpenedFromAMiddleFile)
{
    for (const char *ext : {".png", ".bmp", ".gif"}) {
        SCOPED_TRACE(ext);
        Dir dir;
        MAIN m;
        // GIF gets the few-colour stripes because it keeps at most 256 colours exactly. The other
        // formats take any pixels.
        if (QString(ext) == ".gif")
            fillStripes(m, 2500, 30, 3);
        else
            ASSERT_TRUE(fixture::fillNamedPixels(m, 2500, 30, 3));
        FILE_PANO fp;
        // A limit of 1000 cuts 2500 columns into 1000, 1000 and 500, so 3 layers give 9 files.
        fp.LimitBMP = fp.LimitPNG = fp.LimitGIF = 1000;
        saveSet(fp, m, dir("pano"), ext);
        QStringList expected;
        for (int l = 1; l <= 3; ++l)
            for (int p = 1; p <= 3; ++p)
                expected << QStringLiteral("pano_%1_%2%3").arg(l).arg(p).arg(ext);
        expected.sort();
        EXPECT_EQ(dir.files(), expected);
        QImage last;
        // pano_2_3 is a last part, so it is the 500-column remainder.
        ASSERT_TRUE(read_bitmap(last, dir(QStringLiteral("pano_2_3") + ext)));
        EXPECT_EQ(last.size(), QSize(500, 30));
        EXPECT_FALSE(last.hasAlphaChannel()); // no transparent colour in a set

        // Opening from a file in the middle of the set must still find the whole set from its base
        // name.
        Opened o = openSet(dir(QStringLiteral("pano_2_2") + ext));
        ASSERT_TRUE(o.ok) << o.fp.Error.toStdString();
        EXPECT_EQ(o.fp.Base, dir("pano"));
        EXPECT_EQ(o.fp.Ext, ext);
        EXPECT_EQ(o.fp.Layers, 3);
        EXPECT_EQ(o.fp.Parts, 3);
        EXPECT_EQ(o.fp.Width, 2500);
        EXPECT_EQ(o.fp.Height, 30);
        ASSERT_EQ(o.pixels.size(), m.Buffer.size());
        // A lossless round trip must give back every byte.
        EXPECT_EQ(std::memcmp(o.pixels.data(), m.Buffer.data(), size_t(m.Buffer.size())), 0);
    }
}

TEST(ImageSetFiles, JpegRoundTripWithinPsnrBound)
{
    Dir dir;
    MAIN m;
    ASSERT_TRUE(fixture::fillNamedPixels(m, 1300, 40, 3));
    FILE_PANO fp;
    // A limit of 600 cuts 1300 columns into 600, 600 and 100, so 3 layers give 9 files.
    fp.LimitJPG = 600;
    saveSet(fp, m, dir("pano"), ".jpg");
    EXPECT_EQ(dir.files().size(), 9);
    Opened o = openSet(dir("pano_3_1.jpg"));
    ASSERT_TRUE(o.ok) << o.fp.Error.toStdString();
    EXPECT_EQ(o.fp.Width, 1300);
    EXPECT_EQ(o.fp.Layers, 3);
    ASSERT_EQ(o.pixels.size(), m.Buffer.size());
    // JPEG is lossy, so the test only requires a PSNR above 30 dB.
    EXPECT_GT(psnr(o.pixels.data(), m.Buffer.data(), m.Buffer.size()), 30.0);
}

TEST(ImageSetFiles, FindingSetsByName)
{
    // Each case: the files in the folder (name, width), the file chosen, and what is found:
    // base name, layers, parts, width, or the start of the error text.
    struct Case
    {
        const char *what;
        std::vector<std::pair<const char *, int>> files;
        const char *chosen;
        const char *base;
        qint64 layers, parts, width;
        const char *error;
    };
    // Names whose last two fields are not positive numbers open as a single picture with the whole
    // name as base. Only exact base_N_N names with the chosen extension count as parts, so
    // zero-padded fields, a longer base, extra fields and other extensions are ignored. When
    // layers disagree on their part count, the error names the first missing file of the fuller
    // count. For example, d_2_3 makes d_1_3 required.
    const Case cases[] = {
        {"a middle file", {{"p_1_1.png", 10}, {"p_1_2.png", 5}, {"p_2_1.png", 10}, {"p_2_2.png", 5}},
         "p_2_2.png", "p", 2, 2, 15, nullptr},
        {"fields that are no numbers", {{"summer_sea_photo.png", 7}}, "summer_sea_photo.png", "summer_sea_photo", 1, 1, 7, nullptr},
        {"a field 0", {{"pano_0_1.png", 6}, {"pano_1_1.png", 9}}, "pano_0_1.png", "pano_0_1", 1, 1, 6, nullptr},
        {"a single _", {{"holiday_1.png", 4}}, "holiday_1.png", "holiday_1", 1, 1, 4, nullptr},
        {"one layer of one part", {{"one_1_1.png", 8}}, "one_1_1.png", "one", 1, 1, 8, nullptr},
        {"one layer split", {{"s_1_1.png", 10}, {"s_1_2.png", 3}}, "s_1_2.png", "s", 1, 2, 13, nullptr},
        {"upper-case extension", {{"u_1_1.PNG", 10}, {"u_1_2.PNG", 2}, {"u_2_1.PNG", 10}, {"u_2_2.PNG", 2}},
         "u_2_1.PNG", "u", 2, 2, 12, nullptr},
        {"other files beside", {{"q_1_1.png", 4}, {"q_1_1.bmp", 9}, {"q_1_01.png", 9}, {"qq_1_2.png", 9}, {"q_1_2_1.png", 9}},
         "q_1_1.png", "q", 1, 1, 4, nullptr},
        {"a layer with more parts than layer 1", {{"d_1_1.png", 10}, {"d_1_2.png", 10}, {"d_2_1.png", 5}, {"d_2_2.png", 5}, {"d_2_3.png", 5}},
         "d_1_1.png", nullptr, 0, 0, 0, "File not found: %1/d_1_3.png"},
        {"layer 1 without its last part", {{"pano_1_1.jpg", 10}, {"pano_1_2.jpg", 10}, {"pano_1_3.jpg", 10},
                                           {"pano_2_1.jpg", 10}, {"pano_2_2.jpg", 10}, {"pano_2_3.jpg", 10}, {"pano_2_4.jpg", 4}},
         "pano_2_2.jpg", nullptr, 0, 0, 0, "File not found: %1/pano_1_4.jpg"},
        {"a layer with fewer parts than layer 1", {{"e_1_1.png", 10}, {"e_1_2.png", 10}, {"e_2_1.png", 20}, {"e_3_1.png", 10}, {"e_3_2.png", 10}},
         "e_3_2.png", nullptr, 0, 0, 0, "File not found: %1/e_2_2.png"},
        {"no layer 1", {{"x_2_1.png", 5}}, "x_2_1.png", nullptr, 0, 0, 0, "File not found: %1/x_1_1.png"},
        {"a missing layer", {{"m_1_1.png", 5}, {"m_2_1.png", 5}, {"m_4_1.png", 5}}, "m_4_1.png", nullptr, 0, 0, 0,
         "File not found: %1/m_3_1.png"},
        {"a missing part", {{"g_1_1.png", 5}, {"g_1_2.png", 5}, {"g_2_1.png", 5}, {"g_2_3.png", 5}}, "g_1_1.png", nullptr, 0, 0, 0,
         "File not found: %1/g_2_2.png"},
        {"no such file", {}, "none.png", nullptr, 0, 0, 0, "File not found: %1/none.png"},
        {"not a picture format", {{"t.tif", 5}}, "t.tif", nullptr, 0, 0, 0, "%1/t.tif: формат изображения неизвестен"},
    };
    // The program's own reasons come in its Russian.
    struct Russian {
        // The reason language is switched for the loop's duration and set back to English on scope
        // exit, even if an ASSERT leaves early.
        Russian() { setReasonLanguage(Language::Russian); }
        ~Russian() { setReasonLanguage(Language::English); }
    } russian;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dir dir;
        for (const auto &[name, width] : c.files) {
            QImage img(width, 3, QImage::Format_BGR888);
            img.fill(Qt::gray);
            // save_bitmap picks the format by the extension in any case.
            if (!save_bitmap(img, dir(name), false, 90)) {
                QFile other(dir(name));
                ASSERT_TRUE(other.open(QIODevice::WriteOnly));
                other.write("II*");
            }
        }
        FILE_PANO fp;
        const bool found = fp.GetPanoInfo(dir(c.chosen));
        if (c.error) {
            EXPECT_FALSE(found);
            // %1 is replaced by the temporary folder's path.
            EXPECT_TRUE(fp.Error.startsWith(QString(c.error).arg(dir.tmp.path()))) << fp.Error.toStdString();
            continue;
        }
        ASSERT_TRUE(found) << fp.Error.toStdString();
        EXPECT_EQ(fp.Base, dir(c.base));
        EXPECT_EQ(fp.Layers, c.layers);
        EXPECT_EQ(fp.Parts, c.parts);
        EXPECT_EQ(fp.Width, c.width);
        // Every test picture is 3 rows high.
        EXPECT_EQ(fp.Height, 3);
    }
}

TEST(ImageSetFiles, ASetWhoseLayerLacksItsLastPartIsRefused)
{
    Dir dir;
    MAIN m;
    // 3500 columns with a limit of 1000 make 4 parts, so 5 layers give 20 files.
    ASSERT_TRUE(fixture::fillNamedPixels(m, 3500, 8, 5));
    FILE_PANO fp;
    fp.LimitJPG = 1000;
    saveSet(fp, m, dir("pano"), ".jpg");
    ASSERT_EQ(dir.files().size(), 20);
    // Layer 2 loses its last part. Opening from layer 1 must still notice this by checking every
    // layer against the part count.
    ASSERT_TRUE(QFile::remove(dir("pano_2_4.jpg")));
    FILE_PANO opened;
    EXPECT_FALSE(opened.GetPanoInfo(dir("pano_1_1.jpg")));
    EXPECT_EQ(opened.Error, "File not found: " + dir("pano_2_4.jpg"));
}

// A set chosen through a link to its folder, with a ".." after the link, is found where the file
// system finds it, read whole, and named in messages as it was chosen.
TEST(ImageSetFiles, ASetChosenThroughALinkIsNamedAsChosen)
{
    Dir dir;
    ASSERT_TRUE(QDir(dir.tmp.path()).mkpath("sub/deep"));
    // lk links to sub/deep, so the file system resolves lk/.. to sub, where the pictures are.
    // Cleaning up the text alone would give the temporary root instead.
    ASSERT_TRUE(QFile::link(dir("sub/deep"), dir("lk")));
    QImage img(6, 3, QImage::Format_BGR888);
    img.fill(Qt::gray);
    for (const char *name : {"g_1_1.png", "g_1_2.png", "g_2_1.png"})
        ASSERT_TRUE(save_bitmap(img, dir("sub/") + name, false, 90));
    FILE_PANO fp;
    // g_2_2 is still missing, and the error names it through lk/.., as the file was chosen, not by
    // its resolved path.
    EXPECT_FALSE(fp.GetPanoInfo(dir("lk/../g_1_1.png")));
    EXPECT_EQ(fp.Error.toStdString(), ("File not found: " + dir("lk/../g_2_2.png")).toStdString());

    ASSERT_TRUE(save_bitmap(img, dir("sub/g_2_2.png"), false, 90));
    const Opened o = openSet(dir("lk/../g_2_2.png"));
    ASSERT_TRUE(o.ok) << o.fp.Error.toStdString();
    // Two parts of 6 columns make a width of 12.
    EXPECT_EQ(o.fp.Width, 12);
    EXPECT_EQ(o.fp.Layers, 2);
    EXPECT_EQ(o.fp.Base.toStdString(), dir("lk/../g").toStdString());
}

TEST(ImageSetFiles, EveryPartWrittenIsCountedWhenOpened)
{
    // More than 999 parts: none is dropped on the way back.
    Dir dir;
    MAIN m;
    ASSERT_TRUE(fixture::fillNamedPixels(m, 1003, 1, 1));
    FILE_PANO fp;
    // A limit of 1 makes every column its own part. That gives 1003 parts, and part numbers past
    // 999 have four digits.
    fp.LimitBMP = 1;
    saveSet(fp, m, dir("w"), ".bmp");
    EXPECT_EQ(dir.files().size(), 1003);
    Opened o = openSet(dir("w_1_1003.bmp"));
    ASSERT_TRUE(o.ok) << o.fp.Error.toStdString();
    EXPECT_EQ(o.fp.Parts, 1003);
    EXPECT_EQ(std::memcmp(o.pixels.data(), m.Buffer.data(), size_t(m.Buffer.size())), 0);
}

TEST(ImageSetFiles, FailedWritesRaiseAndKeepOldFiles)
{
    Dir dir;
    MAIN m;
    // 65501 columns are one more than JPEG's 65500 cap.
    ASSERT_TRUE(fixture::fillNamedPixels(m, 65501, 2, 1));
    // A regular file named plain, used below where a folder is expected.
    QFile::copy(QStringLiteral("/dev/null"), dir("plain"));
    for (const char *name : {"wide_1_1.jpg", "wide_1_1.gif"}) {
        QFile f(dir(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    FILE_PANO fp;
    // Unsplit, a JPEG cannot be that wide: refused before anything is written.
    fp.LimitJPG = -1000;
    EXPECT_FALSE(fp.SizeProblem(".jpg", 65501, 2).isEmpty());
    EXPECT_TRUE(fp.SizeProblem(".gif", 65501, 2).isEmpty());
    // The refused Save throws FileError and leaves the old wide_1_1.jpg as it was.
    EXPECT_THROW(fp.Save(dir("wide"), ".jpg", 1, 1, layerView(m, 0)), FileError);
    // A GIF cannot be higher than 65535 pixels, whatever the split.
    EXPECT_FALSE(fp.SizeProblem(".gif", 10, 65536).isEmpty());
    // A folder that is a file.
    try {
        fp.Save(dir("plain/pano"), ".png", 1, 1, layerView(m, 0));
        ADD_FAILURE() << "no FileError";
    } catch (const FileError &e) {
        // FileError carries the part file that could not be written.
        EXPECT_EQ(e.fileName(), dir("plain/pano_1_1.png"));
    }
    EXPECT_EQ(dir.files(), (QStringList{"plain", "wide_1_1.gif", "wide_1_1.jpg"}));
    QFile old(dir("wide_1_1.jpg"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    // These calls return false rather than throw, and none adds a file: the folder still holds
    // three.
    EXPECT_FALSE(fp.PublishPano(dir("img_1_"), ".bmp", layerView(m, 0)));
    EXPECT_FALSE(fp.PublishPano(dir("img_1_"), ".jpeg", layerView(m, 0)));
    EXPECT_FALSE(fp.Save(dir("x"), ".tif", 1, 1, layerView(m, 0)));
    EXPECT_EQ(dir.files().size(), 3);
}

TEST(ImageSetFiles, PublishedPartsUseThePrefix)
{
    Dir dir;
    MAIN m;
    fillStripes(m, 70000, 2, 1);
    FILE_PANO fp;
    // The GIF cap cuts 70000 columns into 65535 and 4465.
    fp.LimitGIF = 2000000000; // more than a GIF holds: cut at 65535
    ASSERT_TRUE(fp.PublishPano(dir("img_1_"), ".gif", layerView(m, 0)));
    EXPECT_EQ(dir.files(), (QStringList{"img_1_1.gif", "img_1_2.gif"}));
    QImage second;
    ASSERT_TRUE(read_bitmap(second, dir("img_1_2.gif")));
    EXPECT_EQ(second.width(), 70000 - 65535);
}

// ---- the saving job ----

namespace {

// Runs a saving job to its end the way the window does and returns its error text.
QString runSave(const MAIN &m, const FILE_PANO &fp, const QString &base, const QString &ext, QList<int> *items = nullptr)
{
    ensureApp();
    JobRunner runner;
    auto job = std::make_unique<SavePano>(m, fp, base, ext);
    // The wait text is taken before the job is moved into the runner.
    const QString wait = job->WaitText();
    // The second job is offered while the first runs: one job at a time.
    auto second = std::make_unique<SavePano>(m, fp, base, ext);
    // On each progress call while second is still held, the runner must report itself busy with
    // the first job's wait text and refuse to start the second job.
    job->OnProgress = [&](int, int) {
        if (second) {
            EXPECT_TRUE(runner.Busy());
            EXPECT_EQ(runner.WaitText(), wait);
            EXPECT_FALSE(runner.Start(std::move(second)));
        }
    };
    QList<int> seen;
    const QString error = fixture::runJob(runner, std::move(job), &seen);
    // items is optional, and seen is copied out only when the caller asks for it.
    if (items)
        *items = seen;
    return error;
}

} // namespace

TEST(SavePanoJob, WritesEveryLayerAndDeletesNoFile)
{
    Dir dir;
    MAIN m;
    FILE_PANO fp;
    // LimitPNG 10 cuts 25 columns into 10, 10 and 5, so 3 layers give 9 files.
    fp.LimitPNG = 10;
    ASSERT_TRUE(fixture::fillNamedPixels(m, 25, 3, 3));
    QList<int> items;
    EXPECT_EQ(runSave(m, fp, dir("pano"), ".png", &items), QString());
    EXPECT_EQ(items, (QList<int>{0, 1, 2}));
    EXPECT_EQ(dir.files().size(), 9);

    // A smaller set over it: the parts of the older, larger set stay, as do files that only
    // look like parts of it.
    for (const char *other : {"pano_1_4.jpg", "pano_1_04.png", "pano_x_4.png", "pano.png", "pano_9_9.PNG"})
        QFile::copy(dir("pano_1_1.png"), dir(other));
    MAIN smaller;
    ASSERT_TRUE(fixture::fillNamedPixels(smaller, 15, 3, 2));
    const QStringList before = dir.files();
    // 15 columns make parts of 10 and 5 over 2 layers. All 4 files already exist, so the listing
    // is unchanged, and the larger set's extra parts and the look-alikes stay.
    EXPECT_EQ(runSave(smaller, fp, dir("pano"), ".png"), QString());
    EXPECT_EQ(dir.files(), before);
    QImage written;
    ASSERT_TRUE(read_bitmap(written, dir("pano_2_2.png")));
    // pano_2_2 was rewritten as the 5-column remainder.
    EXPECT_EQ(written.width(), 5);

    // A picture the user keeps under a name of the set's form survives a save of another size.
    QImage kept(7, 4, QImage::Format_BGR888);
    kept.fill(Qt::darkCyan);
    // orig_7_3 has the form of layer 7, part 3, but a save of a 2-layer set must leave it alone.
    ASSERT_TRUE(save_bitmap(kept, dir("orig_7_3.bmp"), false, 90));
    EXPECT_EQ(runSave(smaller, fp, dir("orig"), ".bmp"), QString());
    EXPECT_TRUE(dir.files().contains("orig_1_1.bmp"));
    EXPECT_TRUE(dir.files().contains("orig_2_1.bmp"));
    QImage still;
    ASSERT_TRUE(read_bitmap(still, dir("orig_7_3.bmp")));
    EXPECT_EQ(still.size(), QSize(7, 4));
}

TEST(SavePanoJob, AFailedWriteIsReportedAndNothingOlderIsDeleted)
{
    Dir dir;
    MAIN m;
    FILE_PANO fp;
    ASSERT_TRUE(fixture::fillNamedPixels(m, 200, 100, 2));
    // A stray part from an older set, which the failed save must not delete.
    ASSERT_TRUE(save_bitmap(QImage(5, 5, QImage::Format_BGR888), dir("pano_3_1.bmp"), false, 90));
    // Files may grow to 10 KB only: the first layer's 60 KB cannot be written.
    QString error;
    {
        // The file size limit is held only inside this block.
        FileSizeLimit limit(10 * 1024);
        ASSERT_TRUE(limit.ok());
        error = runSave(m, fp, dir("pano"), ".bmp");
    }
    // A 200 x 100 layer is 60000 bytes of pixels, over the 10 KB limit, so the first part fails.
    // Its message starts with the file name and ": ".
    EXPECT_TRUE(error.startsWith(dir("pano_1_1.bmp") + ": ")) << error.toStdString();
    // No part of the failed save is left, and the older pano_3_1.bmp remains.
    EXPECT_EQ(dir.files(), QStringList{"pano_3_1.bmp"});
}

TEST(ImageSetFiles, TheModelTakesAReadSetOnlyWhenItFits)
{
    MAIN m;
    ASSERT_TRUE(fixture::fillNamedPixels(m, 4, 3, 2));
    ByteBuffer wrong;
    ASSERT_TRUE(wrong.allocate(4 * 3 * 3));
    // The buffer holds one layer's bytes, 4 * 3 * 3, but 2 layers are claimed, so it is refused. A
    // 0 x 0 size is refused too, and the model keeps its 4-wide, 2-layer panorama.
    EXPECT_FALSE(m.AdoptPano(std::move(wrong), 4, 3, 2));
    ByteBuffer empty;
    EXPECT_FALSE(m.AdoptPano(std::move(empty), 0, 0, 1));
    EXPECT_EQ(m.PanoWidth, 4);
    EXPECT_EQ(m.ViewPoints, 2);
    ByteBuffer pixels;
    ASSERT_TRUE(pixels.allocate(5 * 2 * 3 * 3));
    // Byte 7 marks the buffer, so the test can see the model took these bytes. The source buffer
    // is empty afterwards.
    pixels.data()[7] = 42;
    // HasData is cleared first, so the test shows that AdoptPano sets it.
    m.HasData = false;
    EXPECT_TRUE(m.AdoptPano(std::move(pixels), 5, 2, 3));
    EXPECT_TRUE(pixels.empty());
    EXPECT_EQ(m.PanoWidth, 5);
    EXPECT_EQ(m.PanoHeight, 2);
    EXPECT_EQ(m.ViewPoints, 3);
    EXPECT_TRUE(m.HasData);
    EXPECT_EQ(m.Buffer.data()[7], 42);
}
