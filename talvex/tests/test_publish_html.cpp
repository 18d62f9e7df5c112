// Web pages of a panorama and of its table pictures: names, placeholders, the files written,
// what is refused, and the published page opened in headless Chromium.
#include "main_model.h"
#include "publish_html.h"
#include "run_job.h"

#include "headless_browser.h"
#include "picture_files.h"
#include "picture_size.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talvex;
using talvex::fixture::ensureApp;
using talvex::fixture::runJob;

namespace {

// A temporary copy of the program's html folder and a folder for the publication.
struct Publication
{
    // Declared before html and out so that their initialisers can already call tmp.filePath;
    // QTemporaryDir removes the whole tree when the test's Publication goes out of scope.
    QTemporaryDir tmp;
    QString html = tmp.filePath("program/html");
    QString out = tmp.filePath("site");

    // Each test gets its own copies of the three shipped files, so a test may delete or overwrite
    // a template without touching the sources under TALVEX_HTML_SOURCE.
    Publication()
    {
        QDir().mkpath(html);
        QDir().mkpath(out);
        for (const char *name : {PanoTemplateName, TableTemplateName, ViewerScriptName})
            QFile::copy(QStringLiteral(TALVEX_HTML_SOURCE "/") + name, html + '/' + name);
    }
    QString page(const QString &name) const { return out + '/' + name; }
    // Lists both files and folders directly under out, or under out/sub, sorted by name and
    // without "." and "..", so a whole listing can be compared with one expected list; an empty
    // sub lists out itself.
    QStringList files(const QString &sub = QString()) const
    {
        return QDir(out + '/' + sub).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
};

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    // A file that cannot be opened reads as an empty array, so comparing it with expected bytes
    // fails instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    // A failed ASSERT here returns only from this helper; the calling test goes on and fails later
    // on the file's contents.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The publication as the dialog makes it: the page prepared into the job's output, then the job.
QString publish(const QString &html, const char *templateName, const QString &page, const QString &id,
                const TemplateValues &values, std::unique_ptr<PanoJob> job, QList<int> *items = nullptr)
{
    const QString problem = PreparePublication(html, QLatin1String(templateName), page, id, values, job->Output());
    // The job runs only when preparation reported no problem; otherwise the problem text is
    // returned and the job is dropped without running. An empty string means success on both
    // paths.
    return problem.isEmpty() ? runJob(std::move(job), items) : problem;
}

// PreparePublication alone, its output put in place when it succeeds.
QString prepareOnly(const QString &html, const char *templateName, const QString &page, const QString &id,
                    const TemplateValues &values)
{
    // A standalone output set that is committed only on success, so the refusal tests can check
    // that a refused preparation leaves the disk unchanged.
    OutputSet output;
    const QString problem = PreparePublication(html, QLatin1String(templateName), page, id, values, output);
    if (problem.isEmpty())
        output.commit();
    return problem;
}

// Pixel (layer l, row y, column x): red x, green 40 + 80 l, blue 10 y (for up to 256 columns).
QRgb colourAt(int l, int x, int y)
{
    // Green is 40, 120 or 200 for layers 0 to 2, so each layer has its own colour. The mask wraps
    // red after column 255, and blue stays within a byte up to row 25. For example, layer 1,
    // column 29, row 11 gives (29, 120, 110).
    return qRgb(x & 0xFF, 40 + 80 * l, 10 * y);
}

// The buffer holds the layers one after another, each layer being height rows of width pixels at 3
// bytes per pixel. The offset is taken in qint64 so that large buffers do not overflow int.
void paint(unsigned char *pixels, int width, int height, int layers)
{
    for (int l = 0; l < layers; ++l)
        for (int y = 0; y < height; ++y) {
            unsigned char *p = pixels + (qint64(l) * height + y) * width * 3;
            for (int x = 0; x < width; ++x, p += 3) {
                const QRgb c = colourAt(l, x, y);
                // Bytes are stored blue, green, red, the reverse of qRgb's order, and the pictures
                // read back must show colourAt again.
                p[0] = uchar(qBlue(c));
                p[1] = uchar(qGreen(c));
                p[2] = uchar(qRed(c));
            }
        }
}

TEST(PublishHtml, NamesOfThePageAndTheOfferedId)
{
    struct Case
    {
        QString chosen, page, id;
    };
    // ".html" is added unless the name already ends in lowercase ".html", so "pano.HTML" gets a
    // second suffix. In the offered id, each character outside the allowed set becomes "_". The
    // Cyrillic name gives 13 underscores for its 11 letters and two spaces. The emoji, two UTF-16
    // units, gives a single "_". The bare "/d/.html" offers an empty id.
    for (const Case &c : {Case{"/d/pano", "/d/pano.html", "pano"}, Case{"/d/pano.html", "/d/pano.html", "pano"},
                          Case{"/d/pano.HTML", "/d/pano.HTML.html", "pano.HTML"}, Case{"/d/.html", "/d/.html", ""},
                          Case{"/d/pano.v2", "/d/pano.v2.html", "pano.v2"}, Case{"/d/my pano", "/d/my pano.html", "my_pano"},
                          Case{"/d/моя панорама 1.html", "/d/моя панорама 1.html", "_____________1"},
                          Case{"/d/a\U0001F600b", "/d/a\U0001F600b.html", "a_b"}}) {
        EXPECT_EQ(HtmlPageName(c.chosen), c.page) << c.chosen.toStdString();
        EXPECT_EQ(OfferedElementId(c.chosen), c.id) << c.chosen.toStdString();
    }
}

TEST(PublishHtml, ElementIdsAndCanvasSizes)
{
    const QString page = QStringLiteral("/d/pano.html");
    for (const char *good : {"pano", "My-pano_2.v1", "pano.html.d", "..x"})
        EXPECT_EQ(ElementIdProblem(QString::fromUtf8(good), page), QString()) << good;
    // The id is refused when it is empty, a path step, holds a separator, a space, a non-ASCII
    // letter or a markup character, or equals the page's own file name.
    for (const char *bad : {"", ".", "..", "../up", "a/b", "a\\b", "a b", "пано", "<b>", "x\"y", "pano.html"})
        EXPECT_NE(ElementIdProblem(QString::fromUtf8(bad), page), QString()) << bad;

    struct Size
    {
        const char *typed, *value;
    };
    // Only plain digits are accepted, and leading zeros are dropped. Zero, a sign, a space, a unit
    // or a ten-digit number give the empty value.
    for (const Size s : {Size{"1200", "1200"}, Size{"012", "12"}, Size{"1", "1"}, Size{"0", ""}, Size{"000", ""},
                         Size{"", ""}, Size{"-5", ""}, Size{" 12", ""}, Size{"12px", ""}, Size{"1234567890", ""}})
        EXPECT_EQ(CanvasSize(QString::fromLatin1(s.typed)), QString::fromLatin1(s.value)) << s.typed;

    // The cases fit first × second / third, for example 1000 × 10000 / 5000 = 2000, with 0 when
    // the third argument is 0.
    EXPECT_EQ(StartPosition(1000, 10000, 5000), 2000);
    EXPECT_EQ(StartPosition(0, 10000, 5000), 0);
    EXPECT_EQ(StartPosition(1000, 10000, 0), 0);
    // 2e9 × 2e9 / 1e9 = 4e9 lies beyond 32 bits, so the result shows the arithmetic is done in 64
    // bits.
    EXPECT_EQ(StartPosition(2000000000, 2000000000, 1000000000), 4000000000);
}

TEST(PublishHtml, PlaceholdersInOrder)
{
    // [LOOP] appears twice to show that every occurrence of a placeholder is replaced, not just
    // the first.
    const QString text = QStringLiteral("[WIDTH]x[HEIGHT] [PATH]/[IMGTYPE] [LAYERS]:[PARTS]*[PART_LEN]=[LEN] "
                                        "[POS] [LAYER] [LOOP] [LOOP]");
    struct Case
    {
        qint64 limit, pos;
        bool loop;
        QString page;
    };
    for (const Case &c : {Case{1000, 0, false, "1200x30 p/.jpg 3:3*1000=2500 0 1 false false"},
                          Case{-1000, 2000, true, "1200x30 p/.jpg 3:1*1000000000=2500 2000 1 true true"},
                          Case{0, 7, true, "1200x30 p/.jpg 3:1*1000000000=2500 7 1 true true"},
                          Case{2500, 0, false, "1200x30 p/.jpg 3:1*2500=2500 0 1 false false"}}) {
        // With 2500 pixels and a limit of 1000 there are 3 parts (1000, 1000, 500) of length 1000.
        // A limit of zero or below means no cut: one part of length 1000000000. A limit of 2500
        // gives one part of 2500.
        PanoPage p{"1200", "30", "p", ".jpg", 3, 2500, c.limit, c.pos, 1, c.loop};
        EXPECT_EQ(fillTemplate(text, PanoPageValues(p)), c.page) << c.limit;
    }
    // A value is never searched for the placeholders after it.
    PanoPage odd{"[HEIGHT]", "30", "[LOOP]", ".png", 1, 10, 10, 0, 1, true};
    // Width and path are set to placeholder text. They come out literally, while the template's
    // own [LOOP] after them still becomes "true".
    EXPECT_EQ(fillTemplate(QStringLiteral("[WIDTH] [PATH] [LOOP]"), PanoPageValues(odd)), "[HEIGHT] [LOOP] true");

    // Here 900 is the value that fills [PANO_HEIGHT], kept apart from the canvas height of 300.
    TablePage t{"800", "300", "t", ".png", 900, 3};
    EXPECT_EQ(fillTemplate(QStringLiteral("[WIDTH] [HEIGHT] [PANO_HEIGHT] [PATH] [IMGTYPE] [LAYERS]"), TablePageValues(t)),
              "800 300 900 t .png 3");
}

// A 2500-pixel panorama published as JPEG cut at 1000, and with the cut switched off.
TEST(PublishHtml, PanoramaPartsPerLayer)
{
    struct Case
    {
        int limit;
        QList<int> widths;
    };
    // A JPEG limit of 1000 cuts each 2500-column layer into 1000, 1000 and 500 columns. A negative
    // limit leaves each layer whole.
    for (const Case &c : {Case{1000, {1000, 1000, 500}}, Case{-1000, {2500}}}) {
        Publication pub;
        MAIN m;
        ASSERT_TRUE(m.ResizePano(2500, 20, 2));
        FILE_PANO fp;
        // Only the JPEG limit matters here, because the pictures are written as ".jpg".
        fp.LimitJPG = c.limit;
        const QString page = pub.page("pano.html");
        PanoPage values{"1200", "20", "pano", ".jpg", 2, 2500, fp.LimitJPG, 0, 1, false};
        QList<int> items;
        EXPECT_EQ(publish(pub.html, PanoTemplateName, page, "pano", PanoPageValues(values),
                          std::make_unique<PublishHTML>(m, fp, ImageFolder(page, "pano"), ".jpg"), &items),
                  QString());
        // For this two-layer panorama the job reports items 0 and 1.
        EXPECT_EQ(items, (QList<int>{0, 1}));
        // The page, a copy of the viewer script beside it, and a folder named after the id.
        EXPECT_EQ(pub.files(), (QStringList{"pano", "pano.html", "showpano.js"}));
        QStringList expected;
        for (int l = 1; l <= 2; ++l)
            for (int p = 1; p <= c.widths.size(); ++p) {
                // Picture names count layers and parts from 1: img_<layer>_<part>.
                expected << QStringLiteral("img_%1_%2.jpg").arg(l).arg(p);
                QSize size;
                EXPECT_TRUE(read_picture_size(size, pub.page(QStringLiteral("pano/img_%1_%2.jpg").arg(l).arg(p))));
                EXPECT_EQ(size, QSize(c.widths[p - 1], 20));
            }
        // Sorting puts the expected names in the same name order that files() uses.
        expected.sort();
        EXPECT_EQ(pub.files("pano"), expected);
        EXPECT_EQ(bytesOf(pub.page("showpano.js")), bytesOf(pub.html + "/showpano.js"));
        const QString text = QString::fromUtf8(bytesOf(page));
        EXPECT_TRUE(text.contains(QStringLiteral("parts: %1,").arg(c.widths.size()))) << text.toStdString();
        // Any placeholder left unreplaced would still show its "[", provided the template has no
        // other brackets.
        EXPECT_FALSE(text.contains('[')) << "a placeholder was left";
    }
}

TEST(PublishHtml, TableOfThreeLayersAsPng)
{
    Publication pub;
    MAIN m;
    // The panorama is kept tiny because this page publishes the separate table buffer.
    ASSERT_TRUE(m.ResizePano(5, 5, 3));
    m.TableWidth = 30;
    m.TableHeight = 12;
    m.TableLayers = 3;
    // 30 × 12 pixels × 3 bytes × 3 layers.
    ASSERT_TRUE(m.TableBuffer.allocate(qint64(30) * 12 * 3 * 3));
    paint(m.TableBuffer.data(), 30, 12, 3);
    const QString page = pub.page("table.html");
    TablePage values{"30", "12", "tab", ".png", 12, 3};
    EXPECT_EQ(publish(pub.html, TableTemplateName, page, "tab", TablePageValues(values),
                      std::make_unique<PublishTableHTML>(m, ImageFolder(page, "tab"), ".png")),
              QString());
    // One picture per layer, numbered from 1, with no cutting into parts.
    EXPECT_EQ(pub.files("tab"), (QStringList{"img_1.png", "img_2.png", "img_3.png"}));
    for (int l = 0; l < 3; ++l) {
        QImage back;
        ASSERT_TRUE(read_bitmap(back, pub.page(QStringLiteral("tab/img_%1.png").arg(l + 1))));
        ASSERT_EQ(back.size(), QSize(30, 12));
        // The last pixel of the last row checks the row and layer offsets. File img_<l+1> must
        // hold layer l.
        EXPECT_EQ(back.pixel(29, 11), colourAt(l, 29, 11));
        EXPECT_EQ(back.pixel(3, 0), colourAt(l, 3, 0));
    }
    // The table page takes its picture height from the fifth value, 12 here.
    EXPECT_TRUE(QString::fromUtf8(bytesOf(page)).contains("pictureHeight: 12,"));
}

// Refused before anything is written: a hostile id, a missing template or script, the
// program's own templates as the page.
TEST(PublishHtml, RefusalsWriteNothing)
{
    const TemplateValues values = PanoPageValues({"100", "10", "x", ".png", 1, 100, 100, 0, 1, false});
    {
        Publication pub;
        // Each id tries to leave the folder or inject markup.
        for (const char *id : {"../escape", "a/b", "<script>", ".."})
            EXPECT_NE(prepareOnly(pub.html, PanoTemplateName, pub.page("p.html"), id, values), QString()) << id;
        EXPECT_EQ(pub.files(), QStringList());
        // The temporary root still holds only its two folders, so nothing was created beside them
        // through "..".
        EXPECT_EQ(QDir(pub.tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"program", "site"}));
    }
    {
        Publication pub;
        QFile::remove(pub.html + "/pano.html");
        const QString message = prepareOnly(pub.html, PanoTemplateName, pub.page("p.html"), "p", values);
        // The message names the missing template by its full path.
        EXPECT_TRUE(message.contains(pub.html + "/pano.html")) << message.toStdString();
        QFile::remove(pub.html + "/showpano.js");
        // With the script gone, the table page is refused too, even though its own template is
        // still there.
        EXPECT_NE(prepareOnly(pub.html, TableTemplateName, pub.page("p.html"), "p", values), QString());
        EXPECT_EQ(pub.files(), QStringList());
    }
    {
        // Over the program's own template: refused. Beside it: the script stays whole.
        Publication pub;
        const QByteArray ownTemplate = bytesOf(pub.html + "/pano.html");
        const QByteArray ownScript = bytesOf(pub.html + "/showpano.js");
        // A page at the path of the pano template, or at table.html in that folder, is refused,
        // and the template keeps its bytes.
        EXPECT_NE(prepareOnly(pub.html, PanoTemplateName, pub.html + "/pano.html", "p", values), QString());
        EXPECT_NE(prepareOnly(pub.html, PanoTemplateName, pub.html + "/table.html", "p", values), QString());
        EXPECT_EQ(bytesOf(pub.html + "/pano.html"), ownTemplate);
        // A page written into the html folder itself is accepted. Its script copy would land on
        // the script, which keeps its bytes. Preparation also creates the image folder p there.
        EXPECT_EQ(prepareOnly(pub.html, PanoTemplateName, pub.html + "/mine.html", "p", values), QString());
        EXPECT_EQ(bytesOf(pub.html + "/showpano.js"), ownScript);
        EXPECT_EQ(bytesOf(pub.html + "/pano.html"), ownTemplate);
        EXPECT_TRUE(QFileInfo(pub.html + "/p").isDir());
    }
    {
        // A file where the image folder should be.
        Publication pub;
        writeBytes(pub.page("p"), "file");
        // The file named p blocks the image folder, and preparation returns its folder-creation
        // message.
        EXPECT_EQ(prepareOnly(pub.html, PanoTemplateName, pub.page("p.html"), "p", values),
                  QStringLiteral("Невозможно создать каталог!"));
        // Only the blocking file remains; no page was written.
        EXPECT_EQ(pub.files(), QStringList{"p"});
    }
}

TEST(PublishHtml, TemplateByteOrderMarkKept)
{
    Publication pub;
    // The template starts with a UTF-8 byte order mark and holds Cyrillic text. Both must come out
    // unchanged while the placeholders are replaced.
    writeBytes(pub.html + "/pano.html", "\xEF\xBB\xBF<p>[LOOP] [LOOP] Панорама [WIDTH]</p>\n");
    const TemplateValues values = PanoPageValues({"640", "10", "x", ".png", 1, 100, 100, 0, 1, true});
    ASSERT_EQ(prepareOnly(pub.html, PanoTemplateName, pub.page("p.html"), "x", values), QString());
    EXPECT_EQ(bytesOf(pub.page("p.html")), QByteArray("\xEF\xBB\xBF<p>true true Панорама 640</p>\n"));
}

// What a visitor sees: a three-layer panorama cut into parts, served from 127.0.0.1 and
// opened in headless Chromium. A harness page of the same origin drives the viewer through
// its events and writes what the canvas shows into its DOM.
const char kHarness[] = R"(<!DOCTYPE html>
<html><body><pre id="result">waiting</pre>
<iframe id="page" src="/pano.html" width="1400" height="500"></iframe>
<script>
function px(c, x) { var d = c.getContext('2d').getImageData(x, 5, 1, 1).data; return [d[0], d[1], d[2]]; }
function look(v, c) { return { pos: v.position(), layer: v.layer(), pixels: [px(c, 0), px(c, 15), px(c, 59), px(c, 60), px(c, 119)] }; }
document.getElementById('page').addEventListener('load', function () {
  var w = this.contentWindow, v = w.showPano.viewers[0], c = v.canvas, r = {};
  r.size = [c.width, c.height];
  v.whenReady(function () {
    r.start = look(v, c);
    c.dispatchEvent(new w.WheelEvent('wheel', { deltaY: 100, bubbles: true, cancelable: true }));
    r.wheel = look(v, c);
    c.dispatchEvent(new w.KeyboardEvent('keydown', { key: '3', bubbles: true, cancelable: true }));
    v.whenReady(function () {
      r.key = look(v, c);
      var left = c.getBoundingClientRect().left;
      c.dispatchEvent(new w.PointerEvent('pointerdown', { clientX: left + 100, clientY: 5, button: 0, pointerId: 1, bubbles: true }));
      c.dispatchEvent(new w.PointerEvent('pointermove', { clientX: left + 60, clientY: 5, pointerId: 1, bubbles: true }));
      c.dispatchEvent(new w.PointerEvent('pointerup', { clientX: left + 60, clientY: 5, pointerId: 1, bubbles: true }));
      r.drag = look(v, c);
      w.document.querySelectorAll('.tv-bar button')[1].click();
      v.whenReady(function () {
        r.button = look(v, c);
        document.getElementById('result').textContent = JSON.stringify(r);
      });
    });
  });
});
</script></body></html>)";

// Serves folder and the harness page from 127.0.0.1, opens the harness in headless Chromium
// and returns the JSON it wrote into its <pre id="result">; empty after a failure.
QJsonObject harnessResult(const QString &folder, const char *harnessPage)
{
    LocalHttpServer server;
    HeadlessBrowser::serveFolder(server, folder);
    LocalHttpServer::Reply harness;
    harness.body = harnessPage;
    // The harness is served from the same origin as the page in its iframe, which lets its script
    // reach the iframe's window and canvas under the browser's same-origin rule.
    server.setReply("/harness.html", harness);
    const QString dom = HeadlessBrowser::dumpDom(QString::fromLatin1(server.base() + "/harness.html"), 8000);
    EXPECT_FALSE(dom.isEmpty()) << "the browser gave no page";
    // The harness writes plain JSON text, so the capture stops at the first "<", the start of
    // "</pre>".
    const QRegularExpressionMatch match = QRegularExpression("<pre id=\"result\">([^<]*)</pre>").match(dom);
    EXPECT_TRUE(match.hasMatch()) << dom.left(2000).toStdString();
    // The dumped DOM escapes the JSON quotes as &quot;, which are undone before parsing. Text that
    // does not parse gives an empty object.
    const QJsonObject r = QJsonDocument::fromJson(match.captured(1).replace("&quot;", "\"").toUtf8()).object();
    EXPECT_FALSE(r.isEmpty()) << match.captured(1).toStdString();
    return r;
}

// The harness reads canvas columns 0, 15, 59, 60 and 119 at row 5. With the view starting at pos
// and wrapping round 250 columns, canvas column x shows panorama column (pos + x) % 250. At pos
// 190, x = 59 gives 249 and x = 60 gives 0, which tests the wrap. At pos 90, x = 15 gives 105,
// which crosses the first part boundary at 100.
QJsonArray expectedPixels(int layer, int pos)
{
    QJsonArray pixels;
    for (int x : {0, 15, 59, 60, 119}) {
        const QRgb c = colourAt(layer - 1, (pos + x) % 250, 5);
        pixels.append(QJsonArray{qRed(c), qGreen(c), qBlue(c)});
    }
    return pixels;
}

TEST(PublishHtml, PageShowsThePanoramaInABrowser)
{
    if (HeadlessBrowser::program().isEmpty())
        GTEST_SKIP() << "no Chromium to open the page (Debian package chromium)";
    ensureApp();
    Publication pub;
    MAIN m;
    ASSERT_TRUE(m.ResizePano(250, 20, 3));
    // Three layers of 250 × 20, all in the main buffer.
    paint(m.Buffer.data(), 250, 20, 3);
    FILE_PANO fp;
    fp.LimitPNG = 100; // parts of 100, 100 and 50 columns
    const QString page = pub.page("pano.html");
    // The canvas is 120 × 20 and the view starts at column 90 on layer 1. Looping is on, so
    // scrolling may pass the end.
    PanoPage values{"120", "20", "pano", ".png", 3, 250, fp.LimitPNG, 90, 1, true};
    ASSERT_EQ(publish(pub.html, PanoTemplateName, page, "pano", PanoPageValues(values),
                      std::make_unique<PublishHTML>(m, fp, ImageFolder(page, "pano"), ".png")),
              QString());
    // 3 layers × 3 parts.
    ASSERT_EQ(pub.files("pano").size(), 9);

    const QJsonObject r = harnessResult(pub.out, kHarness);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r["size"].toArray(), (QJsonArray{120, 20}));
    struct Step
    {
        const char *name;
        int pos, layer;
    };
    // Starts at [POS] on layer 1; the wheel scrolls 100 and wraps round the end; key 3 shows
    // layer 3; a drag 40 to the left moves on by 40; the button "2" shows layer 2.
    for (const Step s : {Step{"start", 90, 1}, Step{"wheel", 190, 1}, Step{"key", 190, 3}, Step{"drag", 230, 3},
                         Step{"button", 230, 2}}) {
        // Each step's position, layer and sampled pixels are checked against what that step should
        // show.
        const QJsonObject seen = r[s.name].toObject();
        EXPECT_EQ(seen["pos"].toInt(), s.pos) << s.name;
        EXPECT_EQ(seen["layer"].toInt(), s.layer) << s.name;
        EXPECT_EQ(seen["pixels"].toArray(), expectedPixels(s.layer, s.pos)) << s.name << ": "
            << QJsonDocument(seen["pixels"].toArray()).toJson(QJsonDocument::Compact).toStdString();
    }
}

// The table page: a canvas lower than the pictures scrolls by rows and switches layers.
const char kTableHarness[] = R"(<!DOCTYPE html>
<html><body><pre id="result">waiting</pre>
<iframe id="page" src="/table.html" width="800" height="400"></iframe>
<script>
function px(c, y) { var d = c.getContext('2d').getImageData(3, y, 1, 1).data; return [d[0], d[1], d[2]]; }
function look(v, c) { return { pos: v.position(), layer: v.layer(), pixels: [px(c, 0), px(c, 9)] }; }
document.getElementById('page').addEventListener('load', function () {
  var w = this.contentWindow, v = w.showPano.viewers[0], c = v.canvas, r = {};
  r.size = [c.width, c.height];
  v.whenReady(function () {
    r.start = look(v, c);
    c.dispatchEvent(new w.WheelEvent('wheel', { deltaY: 100, bubbles: true, cancelable: true }));
    r.wheel = look(v, c);
    c.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'PageDown', bubbles: true, cancelable: true }));
    v.whenReady(function () {
      r.key = look(v, c);
      document.getElementById('result').textContent = JSON.stringify(r);
    });
  });
});
</script></body></html>)";

TEST(PublishHtml, TablePageInABrowser)
{
    if (HeadlessBrowser::program().isEmpty())
        GTEST_SKIP() << "no Chromium to open the page (Debian package chromium)";
    ensureApp();
    Publication pub;
    MAIN m;
    ASSERT_TRUE(m.ResizePano(5, 5, 3));
    m.TableWidth = 30;
    // The table is 25 rows high and the canvas only 10, so there is room to scroll.
    m.TableHeight = 25;
    m.TableLayers = 3;
    ASSERT_TRUE(m.TableBuffer.allocate(qint64(30) * 25 * 3 * 3));
    paint(m.TableBuffer.data(), 30, 25, 3);
    const QString page = pub.page("table.html");
    ASSERT_EQ(publish(pub.html, TableTemplateName, page, "tab", TablePageValues({"30", "10", "tab", ".png", 25, 3}),
                      std::make_unique<PublishTableHTML>(m, ImageFolder(page, "tab"), ".png")),
              QString());

    const QJsonObject r = harnessResult(pub.out, kTableHarness);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r["size"].toArray(), (QJsonArray{30, 10}));
    struct Step
    {
        const char *name;
        int pos, layer;
    };
    // The wheel stops at the last rows (25 - 10); Page Down shows layer 2.
    for (const Step s : {Step{"start", 0, 1}, Step{"wheel", 15, 1}, Step{"key", 15, 2}}) {
        const QJsonObject seen = r[s.name].toObject();
        EXPECT_EQ(seen["pos"].toInt(), s.pos) << s.name;
        EXPECT_EQ(seen["layer"].toInt(), s.layer) << s.name;
        QJsonArray expected;
        // The harness samples column 3 at canvas rows 0 and 9, which show table rows pos and pos +
        // 9. At pos 15 these are rows 15 and 24, the last row.
        for (int y : {0, 9}) {
            const QRgb c = colourAt(s.layer - 1, 3, s.pos + y);
            expected.append(QJsonArray{qRed(c), qGreen(c), qBlue(c)});
        }
        EXPECT_EQ(seen["pixels"].toArray(), expected) << s.name;
    }
}

} // namespace
