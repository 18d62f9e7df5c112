// The exported page in headless Chromium, served from 127.0.0.1: the face follows a mouse move
// into a corner, the corner's hint shows escaped and its sound element names the converted
// files, which ffprobe reads as mono 22050 Hz Vorbis and MP3; volumes hand-edited out of range
// in the project play at the nearest end of the range, without a script error.
#include "export_images.h"
#include "headless_browser.h"
#include "picture_files.h"
#include "project_file.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace quellin;

namespace {

// Moves the mouse far beyond the picture's top-left corner and then its bottom-right one,
// and writes what the page shows after each move as JSON into <pre id="result">.
const char *const kHarness = R"(<script>
var errors = [];
window.addEventListener('error', function(e) { errors.push(e.message); });
window.addEventListener('load', function() {
  var img = document.getElementById('QEN_face_ogg');
  var box = img.getBoundingClientRect();
  function move(x, y) {
    document.dispatchEvent(new MouseEvent('mousemove', {clientX: x, clientY: y, bubbles: true}));
  }
  var r = {};
  move(box.left - 500, box.top - 500);
  r.first = img.getAttribute('src');
  var firstAudio = document.getElementById('QEN_SOUND1_face_ogg');
  r.firstVolume = firstAudio ? firstAudio.volume : -1;
  move(box.right + 500, box.bottom + 500);
  r.corner = img.getAttribute('src');
  r.width = img.naturalWidth;
  var hint = document.getElementById('QEN_HINT_face_ogg');
  r.hint = hint.textContent;
  r.hintVisible = hint.style.visibility;
  r.hintClass = hint.firstChild ? hint.firstChild.className : '';
  r.sources = [];
  var audio = document.getElementById('QEN_SOUND1_face_ogg');
  if (audio) {
    var s = audio.getElementsByTagName('source');
    for (var i = 0; i < s.length; i++) r.sources.push(s[i].getAttribute('src') + ' ' + s[i].type);
    r.volume = audio.volume;
  }
  r.errors = errors;
  var pre = document.createElement('pre');
  pre.id = 'result';
  pre.textContent = JSON.stringify(r);
  document.body.appendChild(pre);
});
</script>
)";

// Starts the program with stdin from the null device and waits up to 30 s. It returns false on a
// timeout, a crash or a nonzero exit code, and only on success copies stdout into out when out is
// given.
bool run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess p;
    // The child gets an empty input and never reads from the test's own stdin.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

} // namespace

class WebPageTest : public QObject
{
    Q_OBJECT
private slots:
    void theFaceFollowsTheMouseAndTheSoundIsConverted()
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        // The test needs ffmpeg to make and convert sound and the headless browser to run the
        // page; without them it skips rather than fails.
        if (ffmpeg.isEmpty() || HeadlessBrowser::program().isEmpty())
            QSKIP("needs ffmpeg and Chromium");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        LocalHttpServer server;
        // The server's base address is placed in ZIRN_SITE before any export runs.
        qputenv("ZIRN_SITE", server.base());

        ProjectData data;
        // Nine cells of 120 px; the picture width read back in the page at the end must be this
        // 120.
        data.settings.columns = data.settings.rows = 3;
        data.settings.width = data.settings.height = 120;
        for (int i = 0; i < 9; ++i) {
            QImage img(24, 24, QImage::Format_BGR888);
            img.fill(QColor::fromHsv(i * 40, 255, 255));
            const QString name = dir.filePath(QStringLiteral("p%1.png").arg(i));
            QVERIFY(save_bitmap(img, name, false, 90));
            data.cells[cellIndex(i / 3, i % 3)].picName = name;
        }
        const QString sound = dir.filePath(QStringLiteral("tone.wav"));
        // A 0.5 s, 660 Hz stereo tone at 48000 Hz. The export must turn it into mono at 22050 Hz,
        // which is checked on the converted files.
        QVERIFY(run(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                             QStringLiteral("-i"), QStringLiteral("sine=frequency=660:sample_rate=48000:duration=0.5"),
                             QStringLiteral("-ac"), QStringLiteral("2"), sound}));
        // The first cell's own copy keeps the corner's sound the first of its file.
        const QString firstSound = dir.filePath(QStringLiteral("first.wav"));
        QVERIFY(QFile::copy(sound, firstSound));
        data.cells[cellIndex(0, 0)].soundName = firstSound;
        // cellIndex(2, 2) is the ninth cell, whose converted sounds are named 008.ogg and 008.mp3
        // and whose picture is 009.jpg.
        Cell &corner = data.cells[cellIndex(2, 2)];
        corner.soundName = sound;
        // The doubled backslash leaves a literal backslash-n in the hint, which the page must turn
        // into a line break; the tag must stay text.
        corner.hintText = QStringLiteral("Corner <b>\\nhere");
        // The page's class for this hint is numbered one higher: style 4 becomes QEN5_face_ogg.
        corner.hintStyle = 4;
        corner.hintWidth = 100;
        corner.hintHeight = 40;

        // The project as saved, with the volumes of the first and the last cell edited by hand.
        const QString project = dir.filePath(QStringLiteral("face.ogg.qen.prj"));
        saveProject(data, project);
        QFile file(project);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // Both lines are checked first because a replace that finds nothing would silently leave
        // the volumes in range.
        QVERIFY(text.contains("VOLUME0=100\r\n") && text.contains("VOLUME8=100\r\n"));
        // -20 and 250 lie outside 0..100; the page must play them at 0.0 and 1.0, checked at the
        // end.
        text.replace("VOLUME0=100\r\n", "VOLUME0=-20\r\n").replace("VOLUME8=100\r\n", "VOLUME8=250\r\n");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        // Re-reading the edited file puts the out-of-range volumes into the data that gets
        // exported.
        data = readProject(project, ProjectData());

        // "face.ogg": only the sound file's own extension turns into ".mp3".
        ExportJob job{data, *exportNames(project)};
        job.ffmpeg = ffmpeg;
        WebExport exporter;
        bool ended = false;
        WebExport::Result result;
        // The lambda captures by reference; it is safe because the test waits for finished before
        // returning.
        connect(&exporter, &WebExport::finished, this, [&](const WebExport::Result &r) {
            result = r;
            ended = true;
        });
        QVERIFY(exporter.start(job));
        QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
        QVERIFY2(result.errors.isEmpty(), qPrintable(result.errors.join(QLatin1Char('\n'))));

        const QString out = job.names.outputDir;
        for (const char *file : {"008.ogg", "008.mp3"}) {
            QByteArray probe;
            // ffprobe is found through PATH, since only ffmpeg was looked up.
            QVERIFY(run(QStringLiteral("ffprobe"),
                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                         QStringLiteral("stream=codec_name,channels,sample_rate"), QStringLiteral("-of"),
                         QStringLiteral("default=noprint_wrappers=1"), out + QLatin1Char('/') + QLatin1String(file)},
                        &probe));
            QVERIFY2(probe.contains("channels=1") && probe.contains("sample_rate=22050"), probe.constData());
            QVERIFY2(probe.contains(QByteArray(file).endsWith("ogg") ? "codec_name=vorbis" : "codec_name=mp3"),
                     probe.constData());
        }

        // Serving the temporary folder lets the page's relative paths such as face.ogg/001.jpg
        // load over HTTP.
        HeadlessBrowser::serveFolder(server, dir.path());
        QFile page(job.names.page);
        QVERIFY(page.open(QIODevice::ReadOnly));
        LocalHttpServer::Reply harness;
        // The harness script goes just before </body>, and the changed page is served from memory
        // as /harness.html.
        harness.body = page.readAll().replace("</body>", QByteArray(kHarness) + "</body>");
        harness.contentType = "text/html; charset=utf-8";
        server.setReply("/harness.html", harness);
        const QString dom = HeadlessBrowser::dumpDom(QString::fromLatin1(server.base() + "/harness.html"), 8000);
        QVERIFY2(!dom.isEmpty(), "the browser gave no page");
        // The JSON sits in the dump with its '<' escaped, so it can contain no raw '<' and [^<]*
        // captures all of it.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<pre id=\"result\">([^<]*)</pre>")).match(dom);
        QVERIFY2(m.hasMatch(), qPrintable(dom.left(3000)));
        QString json = m.captured(1);
        // &amp; is undone last so that an escaped "&amp;lt;" becomes "&lt;" and not "<".
        json.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        const QJsonObject r = QJsonDocument::fromJson(json.toUtf8()).object();
        QVERIFY2(!r.isEmpty(), qPrintable(json));
        // A mouse far beyond the picture selects the nearest edge cell: above and left gives
        // 001.jpg, below and right gives 009.jpg.
        QCOMPARE(r[QStringLiteral("first")].toString(), QStringLiteral("face.ogg/001.jpg"));
        QCOMPARE(r[QStringLiteral("corner")].toString(), QStringLiteral("face.ogg/009.jpg"));
        QCOMPARE(r[QStringLiteral("width")].toInt(), 120);
        // The hint's markup is shown as text; its line break is a real one.
        QCOMPARE(r[QStringLiteral("hint")].toString(), QStringLiteral("Corner <b>here"));
        QCOMPARE(r[QStringLiteral("hintVisible")].toString(), QStringLiteral("visible"));
        QCOMPARE(r[QStringLiteral("hintClass")].toString(), QStringLiteral("QEN5_face_ogg"));
        QCOMPARE(r[QStringLiteral("sources")].toVariant().toStringList(),
                 QStringList({"face.ogg/008.ogg audio/ogg", "face.ogg/008.mp3 audio/mpeg"}));
        QCOMPARE(r[QStringLiteral("errors")].toVariant().toStringList(), QStringList());
        QCOMPARE(r[QStringLiteral("firstVolume")].toDouble(), 0.0);
        QCOMPARE(r[QStringLiteral("volume")].toDouble(), 1.0);
    }
};

QTEST_MAIN(WebPageTest)
#include "ui_web_page.moc"
