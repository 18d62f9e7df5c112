/*
 * Tests the web export from the project file name to the files on disk. exportNames derives the
 * page, folder, id and URL names; exportInitialValues, exportScript, exportStyleSheet and
 * exportPage build the texts; and WebExport runs a whole export, reporting a Result through its
 * finished signal. Sounds go through ffmpeg, either the real one or small shell scripts that
 * imitate its failures, and convertedSoundProblem compares a converted sound's length with its
 * source. The failure cases check that an export that cannot complete writes no page and leaves an
 * earlier export's files as they were.
 */
#include "export_images.h"
#include "test_support.h"

#include "picture_files.h"
#include "toolkit_reasons.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quellin;

namespace {

QString fileText(const QString &path)
{
    QFile f(path);
    // Decodes the file as UTF-8, or gives an empty string when it cannot be opened.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // An ASSERT inside a void helper ends only the helper, so callers go on after a failed write.
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // Gives an empty array when the file cannot be opened, which no expected content equals.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The line of text that starts with prefix (without its line end).
QString lineStarting(const QString &text, const QString &prefix)
{
    // Takes the line by value so that remove can strip the CR of a CR LF ending before it is
    // returned.
    for (QString line : text.split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            return line.remove(QLatin1Char('\r'));
    // An empty string when no line starts with prefix, so a comparison against an expected line
    // fails visibly.
    return {};
}

// Runs ffmpeg (quiet, overwriting) with arguments; true when it ended well.
bool runFfmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    // Standard input from the null device plus -nostdin keep ffmpeg from waiting for input; -y
    // overwrites the target, and "-v error" keeps only error output.
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")}
                     + arguments);
    // Allows two minutes; a timeout, a crash or a nonzero exit code all count as failure.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// ffmpeg's arguments for seconds of a sound made by one of its own sources (sine=..., anullsrc=...).
QStringList lavfi(const QString &source, double seconds)
{
    // Makes ffmpeg read from its lavfi source for the given number of seconds.
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-t"),
            QString::number(seconds)};
}

bool makeSound(const QString &path, double seconds = 0.3)
{
    // A 440 Hz stereo tone, 0.3 s unless the caller asks for more.
    return runFfmpeg(lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100"), seconds)
                     + QStringList{QStringLiteral("-ac"), QStringLiteral("2"), path});
}

class WebExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quellin_test::app();
        ASSERT_TRUE(dir.isValid());
        // A 3 x 2 grid of 60 x 40 cells: six cells, so six pictures and six-entry arrays in the
        // script.
        data.settings.columns = 3;
        data.settings.rows = 2;
        data.settings.width = 60;
        data.settings.height = 40;
    }

    // A solid picture of colour 0xRRGGBB.
    QString picture(const QString &name, quint32 rgb)
    {
        // 20 x 20, smaller than the cell, so the exported pictures show the export's own sizing to
        // 60 x 40.
        QImage img(20, 20, QImage::Format_BGR888);
        img.fill(QColor::fromRgb(rgb));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(save_bitmap(img, path, false, 95));
        return path;
    }

    void fillPictures()
    {
        for (int r = 0; r < data.settings.rows; ++r)
            for (int c = 0; c < data.settings.columns; ++c)
                data.cells[cellIndex(r, c)].picName =
                    picture(QStringLiteral("src%1%2.png").arg(r).arg(c), 0x102030u * quint32(1 + r * 3 + c));
    }

    ExportNames names(const QString &project = QStringLiteral("face.qen.prj"))
    {
        // Dereferences the optional without a check, so only names a test expects to be accepted
        // go through here.
        return *exportNames(dir.filePath(project));
    }

    // Runs a whole export and waits for its end.
    WebExport::Result run(const ExportJob &job, bool *haveFfmpeg = nullptr)
    {
        WebExport exporter;
        WebExport::Result result;
        bool ended = false;
        // The lambda captures the locals by reference; the wait loop keeps them alive until
        // finished fires or 30 s pass.
        QObject::connect(&exporter, &WebExport::finished, [&](const WebExport::Result &r) {
            result = r;
            ended = true;
        });
        // start's return says whether the job can use ffmpeg; haveFfmpeg passes it back to the
        // caller.
        const bool ff = exporter.start(job);
        if (haveFfmpeg)
            *haveFfmpeg = ff;
        QDeadlineTimer deadline(30000);
        while (!ended && !deadline.hasExpired())
            QTest::qWait(5);
        EXPECT_TRUE(ended);
        return result;
    }

    QTemporaryDir dir;
    ProjectData data;
};

} // namespace

TEST_F(WebExportTest, NamesComeFromTheProjectFileAndEmptyOrDotNamesAreRefused)
{
    const ExportNames n = names(QStringLiteral("my face.qen.prj"));
    // The name is the file name without ".qen.prj"; the id turns the space into '_', and urlName
    // percent-encodes it.
    EXPECT_EQ(n.name, QStringLiteral("my face"));
    EXPECT_EQ(n.page, dir.filePath(QStringLiteral("my face.html")));
    EXPECT_EQ(n.outputDir, dir.filePath(QStringLiteral("my face")));
    EXPECT_EQ(n.id, QStringLiteral("my_face"));
    EXPECT_EQ(n.urlName, QStringLiteral("my%20face"));
    // These leave an empty name, ".", or "..", which exportNames refuses.
    for (const char *bad : {".qen.prj", "..qen.prj", "...qen.prj"})
        EXPECT_FALSE(exportNames(dir.filePath(QLatin1String(bad))).has_value()) << bad;
    // A project named through a link, a ".." after it: the names keep the link.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub/deep")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("sub/deep")), dir.filePath(QStringLiteral("lk"))));
    const ExportNames linked = names(QStringLiteral("lk/../face.qen.prj"));
    EXPECT_EQ(linked.page.toStdString(), dir.filePath(QStringLiteral("lk/../face.html")).toStdString());
    EXPECT_EQ(linked.outputDir.toStdString(), dir.filePath(QStringLiteral("lk/../face")).toStdString());
}

// An export of a project named through a link, a ".." after it, is written where the file
// system finds the project's folder.
TEST_F(WebExportTest, AProjectNamedThroughALinkIsExportedBesideIt)
{
    fillPictures();
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub/deep")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("sub/deep")), dir.filePath(QStringLiteral("lk"))));
    ExportJob job{data, names(QStringLiteral("lk/../face.qen.prj"))};
    const WebExport::Result result = run(job);
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(result.pageWritten);
    // lk points into sub/deep, so lk/.. is sub on disk: the page and the folder land in sub, and
    // not in the temporary folder's top.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("sub/face.html"))).isFile());
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub/face"))).entryList({QStringLiteral("*.jpg")}, QDir::Files).size(), 6);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("face.html"))));
}

TEST_F(WebExportTest, PicturesAreNumberedInReadingOrderAndTheTextsCarryAByteOrderMarkAndCrLf)
{
    fillPictures();
    ExportJob job{data, names()};
    bool haveFfmpeg = true;
    const WebExport::Result result = run(job, &haveFfmpeg);
    // The job names no ffmpeg, so start reports that none can be used, and the pictures and page
    // are written anyway.
    EXPECT_FALSE(haveFfmpeg);
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    // Without ffmpeg the page is still made.
    EXPECT_TRUE(result.pageWritten);
    EXPECT_EQ(result.picturesWritten, 6);
    const QDir out(job.names.outputDir);
    // Pictures are numbered from 001 in reading order, with three digits each.
    EXPECT_EQ(out.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name),
              QStringList({"001.jpg", "002.jpg", "003.jpg", "004.jpg", "005.jpg", "006.jpg"}));
    // Cell (row 1, column 0) is the fourth picture, at the cell size.
    QImage fourth;
    ASSERT_TRUE(read_bitmap(fourth, out.filePath(QStringLiteral("004.jpg"))));
    EXPECT_EQ(fourth.size(), QSize(60, 40));
    // Cell number 3 was filled with 0x102030 * 4; JPEG loss is allowed up to 6 in each channel.
    const QColor expected = QColor::fromRgb(0x102030u * 4);
    const QColor got = fourth.pixelColor(30, 20);
    EXPECT_NEAR(got.red(), expected.red(), 6);
    EXPECT_NEAR(got.green(), expected.green(), 6);
    EXPECT_NEAR(got.blue(), expected.blue(), 6);

    for (const QString &file : {job.names.page, out.filePath(QStringLiteral("style.css")),
                                out.filePath(QStringLiteral("script.js"))}) {
        const QByteArray bytes = fileBytes(file);
        // Each of the three texts starts with the UTF-8 byte order mark and ends with CR LF.
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << file.toStdString();
        EXPECT_TRUE(bytes.endsWith("\r\n")) << file.toStdString();
    }
    const QByteArray css = fileBytes(out.filePath(QStringLiteral("style.css")));
    // Equal counts of CR LF and LF mean the style sheet holds no bare LF.
    EXPECT_EQ(css.count("\r\n"), 9);
    EXPECT_EQ(css.count("\n"), 9);
    const QString page = fileText(job.names.page);
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"face/script.js\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("show_face(e)")));
    // The generated statements end with a line feed alone, the template's lines with CR LF.
    const QByteArray script = fileBytes(out.filePath(QStringLiteral("script.js")));
    EXPECT_TRUE(script.contains("<div id='QEN_SOUND_face'> </div>\");\r\nvar QEN_CURRENT_face=-1;\nvar QEN_COLS_face=3;\n"));
    EXPECT_TRUE(script.contains(
        "var QEN_PICTURE_face=new Array(\"face/001.jpg\",\"face/002.jpg\",\"face/003.jpg\",\"face/004.jpg\","
        "\"face/005.jpg\",\"face/006.jpg\");\nvar QEN_SOUND_face"));
    // The last generated statement ends with LF, and the template's CR LF follows it, hence
    // "\n\r\n".
    EXPECT_TRUE(script.contains("var QEN_SOUND_PROBABILITY_face=new Array(100,100,100,100,100,100);\n\r\nvar QEN_IMG_face"));
    EXPECT_TRUE(script.contains("src='face/001.jpg'"));
}

TEST_F(WebExportTest, ScriptValuesPerCell)
{
    const QString a = dir.filePath(QStringLiteral("a.wav")), b = dir.filePath(QStringLiteral("b.wav"));
    // Cells 0 and 4 in reading order share one sound, cell 2 has another.
    data.cells[cellIndex(0, 0)].soundName = a;
    data.cells[cellIndex(1, 1)].soundName = a;
    data.cells[cellIndex(0, 2)].soundName = b;
    data.cells[cellIndex(0, 1)].hintText = QStringLiteral("first line\\nsecond line");
    data.cells[cellIndex(1, 2)].hintStyle = 8;
    data.cells[cellIndex(1, 2)].volume = 37;
    data.settings.exportType = QStringLiteral("PNG");
    // With PNG as the export type, picture names end in .png. Each sound is named by the first
    // reading-order cell that uses it, so cells 0 and 4 share face/000.ogg and cell 2's sound is
    // 002.
    const QString init = exportInitialValues(data, names());

    const struct {
        const char *prefix;
        const char *line;
    } cases[] = {
        {"var QEN_SOUND_face=", "var QEN_SOUND_face=new Array(\"face/000.ogg\",\"\",\"face/002.ogg\",\"\",\"face/000.ogg\",\"\");"},
        {"var QEN_HINT_face=", "var QEN_HINT_face=new Array(\"\",\"first line<br>second line\",\"\",\"\",\"\",\"\");"},
        {"var QEN_HINT_STYLE_face=", "var QEN_HINT_STYLE_face=new Array(1,1,1,1,1,9);"},
        {"var QEN_SOUND_VOLUME_face=", "var QEN_SOUND_VOLUME_face=new Array(100,100,100,100,100,37);"},
        {"var QEN_PICTURE_face=", "var QEN_PICTURE_face=new Array(\"face/001.png\",\"face/002.png\",\"face/003.png\","
                                  "\"face/004.png\",\"face/005.png\",\"face/006.png\");"},
        {"var QEN_ITEMS_face=", "var QEN_ITEMS_face=QEN_COLS_face*QEN_ROWS_face;"},
        {"var QEN_WIDTH_face=", "var QEN_WIDTH_face=60;"},
    };
    // Each prefix's line must match whole. The script numbers hint styles from 1, so cell 5's
    // style 8 appears as 9, and the hint's "\\n" marker becomes <br>.
    for (const auto &c : cases)
        EXPECT_EQ(lineStarting(init, QLatin1String(c.prefix)), QString::fromUtf8(c.line)) << c.prefix;
    // Counting every line feed catches an extra or a missing statement anywhere in the text.
    EXPECT_EQ(init.count(QLatin1Char('\n')), 21);

    // One ExportSound per distinct source, in order of first use, each indexed by that cell's
    // reading-order number.
    const std::vector<ExportSound> sounds = exportSounds(data);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].index, 0);
    EXPECT_EQ(sounds[0].source, a);
    EXPECT_EQ(sounds[1].index, 2);
    EXPECT_EQ(sounds[1].source, b);
}

TEST_F(WebExportTest, StyleRules)
{
    HintStyleRecord s;
    s.fontName = QStringLiteral("Arial");
    s.align = QStringLiteral("Right");
    s.size = 12;
    // The colour is stored as 0xBBGGRR: 0x0000FF comes out as #FF0000, and the background 0x204060
    // as rgb(96,64,32).
    s.colour = 0x0000FF; // red
    s.background = 0x204060;
    s.bold = true;
    s.rounded = true;
    // Style index 0 gives class QEN1; declarations come in a fixed order, and bold and rounded
    // each add one of their own.
    EXPECT_EQ(styleSheetRule(s, 0, QStringLiteral("face")),
              QStringLiteral(".QEN1_face { color: #FF0000; font-size: 12pt; font-family: \"Arial\"; "
                             "background-color: rgb(96,64,32); padding: 5px; text-align: right; "
                             "border: 1px solid black; font-weight: bold; border-radius: 10px;  }"));
    s.bold = s.rounded = false;
    s.italic = s.shadow = true;
    // An unknown alignment gives "text-align: center"; italic and shadow now take the places bold
    // and rounded held.
    s.align = QStringLiteral("nonsense");
    EXPECT_EQ(styleSheetRule(s, 8, QStringLiteral("x")),
              QStringLiteral(".QEN9_x { color: #FF0000; font-size: 12pt; font-family: \"Arial\"; "
                             "background-color: rgb(96,64,32); padding: 5px; text-align: center; "
                             "border: 1px solid black; font-style: italic; "
                             "box-shadow: 4px 4px 10px rgba(0,0,0,0.5);  }"));
}

TEST_F(WebExportTest, HostileHintFontAndProjectNameComeOutEscaped)
{
    // Each of the five characters ' " < $ > becomes '_' in the id; urlName holds none of them, nor
    // a space.
    const ExportNames n = names(QStringLiteral("a'b\"<$>.qen.prj"));
    EXPECT_EQ(n.id, QStringLiteral("a_b____"));
    EXPECT_FALSE(n.urlName.contains(QRegularExpression(QStringLiteral("['\"<>$ ]"))));

    // Markup, quotes, a backslash before a quote, '&', '$', the "\\n" marker, and U+2028, which
    // JavaScript counts as a line terminator.
    data.cells[0].hintText = QStringLiteral("</script><b>\"x\\\" & $ 'y'\\nz") + QChar(0x2028);
    data.styles[0].fontName = QStringLiteral("Evil\"; } body { x: \"y");
    const QString script = exportScript(data, n);
    EXPECT_EQ(lineStarting(script, QStringLiteral("var QEN_HINT_a_b____=")),
              QStringLiteral("var QEN_HINT_a_b____=new Array(\"&lt;/script&gt;&lt;b&gt;&quot;x\\\\&quot; &amp; $ "
                             "&#39;y&#39;<br>z\\u2028\",\"\",\"\",\"\",\"\",\"\");"));
    // The project name never appears raw; a "$" of a hint stays a "$".
    EXPECT_FALSE(script.contains(QStringLiteral("a'b")));
    EXPECT_TRUE(script.contains(QStringLiteral("&amp; $ ")));
    const QString css = exportStyleSheet(data.styles, n.id);
    EXPECT_TRUE(css.startsWith(QStringLiteral(".QEN1_a_b____ { color: #000000; font-size: ")));
    // Each double quote in the font name becomes the CSS escape \22 plus a space, so the quoted
    // font-family value stays one string.
    EXPECT_TRUE(css.contains(QStringLiteral("font-family: \"Evil\\22 ; } body { x: \\22 y\";")));
    const QString page = exportPage(n);
    EXPECT_FALSE(page.contains(QStringLiteral("a'b")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"") + n.urlName + QStringLiteral("/script.js\"")));

    EXPECT_EQ(jsEscaped(QStringLiteral("a\\b\"c'd</e\nf")), QStringLiteral("a\\\\b\\\"c\\'d<\\/e\\u000af"));
}

TEST_F(WebExportTest, SoundsAreConvertedOnceEachAndAFailedOneIsReportedWithFfmpegsLine)
{
    // These tests need a real ffmpeg on the PATH and are skipped without one.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    fillPictures();
    // A name that starts with '-', as ffmpeg options do; the conversion still has to succeed with
    // it.
    const QString a = dir.filePath(QStringLiteral("-a.wav"));
    ASSERT_TRUE(makeSound(a));
    data.cells[cellIndex(0, 0)].soundName = a;
    data.cells[cellIndex(1, 1)].soundName = a;
    ExportJob job{data, names()};
    job.ffmpeg = ffmpeg;
    bool haveFfmpeg = false;
    WebExport::Result result = run(job, &haveFfmpeg);
    EXPECT_TRUE(haveFfmpeg);
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(result.pageWritten);
    const QDir out(job.names.outputDir);
    EXPECT_EQ(out.entryList({QStringLiteral("*.ogg"), QStringLiteral("*.mp3")}, QDir::Files, QDir::Name),
              QStringList({"000.mp3", "000.ogg"}));
    // An empty problem text means the converted MP3 passed the length check.
    EXPECT_EQ(convertedSoundProblem(a, out.filePath(QStringLiteral("000.mp3"))), QString());
    const QByteArray earlierMp3 = fileBytes(out.filePath(QStringLiteral("000.mp3")));

    // A second export with a sound that cannot be converted: both its conversions fail, each
    // with what ffmpeg said, and nothing of that export replaces the first one.
    job.data.cells[cellIndex(0, 2)].soundName = dir.filePath(QStringLiteral("missing.wav"));
    // A picture changes too, so the later byte comparison shows the first export's 001.jpg was not
    // replaced.
    job.data.cells[cellIndex(0, 0)].picName = job.data.cells[cellIndex(1, 2)].picName;
    const QByteArray earlierFirst = fileBytes(out.filePath(QStringLiteral("001.jpg")));
    result = run(job);
    EXPECT_FALSE(result.pageWritten);
    ASSERT_EQ(result.errors.size(), 2) << result.errors.join(QLatin1Char('\n')).toStdString();
    for (const QString &e : result.errors) {
        // Each error starts with the source path and the target's number 002 with its dot, and
        // carries ffmpeg's own message.
        EXPECT_TRUE(e.startsWith(dir.filePath(QStringLiteral("missing.wav")) + QStringLiteral(" -> 002.")));
        EXPECT_TRUE(e.contains(QStringLiteral("No such file"))) << e.toStdString();
    }
    EXPECT_EQ(out.entryList({QStringLiteral("*.ogg"), QStringLiteral("*.mp3")}, QDir::Files, QDir::Name),
              QStringList({"000.mp3", "000.ogg"}));
    EXPECT_EQ(fileBytes(out.filePath(QStringLiteral("000.mp3"))), earlierMp3);
    EXPECT_EQ(fileBytes(out.filePath(QStringLiteral("001.jpg"))), earlierFirst);
    // After the failed export, no entry with ".~" in its name remains in the output folder.
    EXPECT_EQ(out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral(".~")),
              QStringList());
}

TEST_F(WebExportTest, ASoundCutShortCountsAsFailedWhateverFfmpegSaid)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    // An ffmpeg that converts, then loses the end of what it wrote (as on a full disk) and still
    // ends with status 0.
    const QString fake = dir.filePath(QStringLiteral("cutting-ffmpeg"));
    // The script keeps its last argument, the output, runs the real ffmpeg with every argument,
    // then cuts the output to three quarters of its size and exits 0.
    writeFile(fake, "#!/bin/sh\nfor a; do last=$a; done\n\"" + ffmpeg.toUtf8()
                        + "\" \"$@\" || exit $?\nsize=$(stat -c %s \"$last\")\ntruncate -s $((size * 3 / 4)) \"$last\"\nexit 0\n");
    ASSERT_TRUE(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    fillPictures();
    const QString sound = dir.filePath(QStringLiteral("a.wav"));
    // A 2 s sound, so the cut output lasts clearly less than its source.
    ASSERT_TRUE(makeSound(sound, 2.0));
    data.cells[cellIndex(0, 0)].soundName = sound;
    ExportJob job{data, names()};
    job.ffmpeg = fake;
    const WebExport::Result result = run(job);
    EXPECT_FALSE(result.pageWritten);
    // Two errors, one for each format, both from the length check, even though the script exited
    // 0.
    ASSERT_EQ(result.errors.size(), 2) << result.errors.join(QLatin1Char('\n')).toStdString();
    for (const QString &e : result.errors)
        EXPECT_TRUE(e.contains(QStringLiteral("the converted sound lasts"))) << e.toStdString();
    // The folder was made by this export: it goes with the rest.
    EXPECT_FALSE(QFileInfo::exists(job.names.outputDir));
    EXPECT_FALSE(QFileInfo::exists(job.names.page));
}

TEST_F(WebExportTest, AMissingPictureIsReportedAndNothingReplacesTheEarlierExport)
{
    fillPictures();
    data.cells[cellIndex(0, 1)].picName = dir.filePath(QStringLiteral("gone.png"));
    data.cells[cellIndex(1, 2)].picName = dir.filePath(QStringLiteral("notes.txt"));
    ExportJob job{data, names()};
    // An earlier export's texts: a page naming pictures that are missing now would be broken.
    ASSERT_TRUE(QDir().mkpath(job.names.outputDir));
    const QString style = job.names.outputDir + QStringLiteral("/style.css");
    for (const QString &file : {job.names.page, style})
        writeFile(file, "earlier " + file.toUtf8());
    const WebExport::Result result = run(job);
    ASSERT_EQ(result.errors.size(), 2);
    EXPECT_TRUE(result.errors.join(QLatin1Char('\n')).contains(QStringLiteral("Wrong file type!")));
    EXPECT_EQ(QDir(job.names.outputDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"style.css"}));
    EXPECT_FALSE(result.pageWritten);
    EXPECT_EQ(result.picturesWritten, 4);
    EXPECT_EQ(result.picturesTotal, 6);
    for (const QString &file : {job.names.page, style})
        EXPECT_EQ(fileBytes(file), "earlier " + file.toUtf8());
}

TEST_F(WebExportTest, TextsThatCannotAllBeWrittenLeaveTheEarlierOnes)
{
    fillPictures();
    ExportJob job{data, names()};
    ASSERT_TRUE(QDir().mkpath(job.names.outputDir + QStringLiteral("/script.js")));
    writeFile(job.names.page, "earlier page");
    const WebExport::Result result = run(job);
    EXPECT_FALSE(result.pageWritten);
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.errors[0].contains(QStringLiteral("script.js"))) << result.errors[0].toStdString();
    EXPECT_EQ(fileBytes(job.names.page), "earlier page");
    EXPECT_EQ(QDir(job.names.outputDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"script.js"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden).filter(QStringLiteral(".~")), QStringList());
}

TEST_F(WebExportTest, ASoundThatFfmpegLeavesEmptyIsListedWithTheFailedFiles)
{
    // An ffmpeg that ends well but writes nothing into its output, as on a full disk.
    const QString fake = dir.filePath(QStringLiteral("fake-ffmpeg"));
    // Empties its last argument, the output, and exits 0 without converting anything.
    writeFile(fake, "#!/bin/sh\nfor a; do last=$a; done\n: > \"$last\"\nexit 0\n");
    ASSERT_TRUE(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    fillPictures();
    const QString sound = dir.filePath(QStringLiteral("a.wav"));
    // Four bytes under a .wav name; the script never reads them.
    writeFile(sound, "RIFF");
    data.cells[cellIndex(0, 0)].soundName = sound;
    ExportJob job{data, names()};
    job.ffmpeg = fake;
    const WebExport::Result result = run(job);
    // Both conversions of the one sound are reported, although the script exits 0.
    ASSERT_EQ(result.errors.size(), 2) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(result.errors[0].contains(QStringLiteral("ffmpeg left 000."))) << result.errors[0].toStdString();
    EXPECT_TRUE(result.errors[1].contains(QStringLiteral("empty"))) << result.errors[1].toStdString();
    // No empty sound is put in place, nor anything else of the export.
    EXPECT_FALSE(result.pageWritten);
    // The folder did not exist before this export, so nothing of it remains on disk.
    EXPECT_FALSE(QFileInfo::exists(job.names.outputDir));
}

// The check after a conversion, on a sound of more than an hour: measured whole, neither refused
// for its length nor let through when the converted file lacks its end.
TEST_F(WebExportTest, TheSoundCheckMeasuresASoundOfHours)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    // 67 minutes of MP3, small and quickly made at 8 kHz and 8 kbit/s; the same sound copied
    // whole, and cut to 50 minutes, stand for the converted files (ffmpeg's own conversion of
    // it takes a minute).
    const QString longSound = dir.filePath(QStringLiteral("long.mp3"));
    // 67 minutes is 4020 s, the source length the refusal below quotes.
    ASSERT_TRUE(runFfmpeg(lavfi(QStringLiteral("anullsrc=r=8000:cl=mono"), 67 * 60)
                          + QStringList{QStringLiteral("-b:a"), QStringLiteral("8k"), QStringLiteral("-compression_level"),
                                        QStringLiteral("9"), longSound}));
    const QString longCopy = dir.filePath(QStringLiteral("long-copy.mp3"));
    const QString longCut = dir.filePath(QStringLiteral("long-cut.mp3"));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-i"), longSound, QStringLiteral("-c"), QStringLiteral("copy"), longCopy}));
    // "-t 3000" keeps 50 minutes, so the check reports 3000.xx s against 4020.00 s.
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-i"), longSound, QStringLiteral("-t"), QStringLiteral("3000"),
                           QStringLiteral("-c"), QStringLiteral("copy"), longCut}));
    // A stream copy of the whole sound matches its source's length and passes.
    EXPECT_EQ(convertedSoundProblem(longSound, longCopy).toStdString(), "");
    const QString cut = convertedSoundProblem(longSound, longCut);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("the converted sound lasts 3000.")) && cut.endsWith(QStringLiteral(" 4020.00 s")))
        << cut.toStdString();
}

// The check on sounds of a fraction of a second, and on sounds whose length the encoders'
// padding changes a little, converted as the export converts them: none is refused.
TEST_F(WebExportTest, TheSoundCheckAcceptsShortAndPaddedSounds)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    // Short sounds, and an MP3 whose encoder padding is not marked (no header that says it):
    // converted by the export's own arguments, into both of its formats.
    struct Source {
        const char *name;
        QStringList make;
    };
    const Source sources[] = {
        {"blip.wav", lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100"), 0.02)},
        {"short.wav", lavfi(QStringLiteral("anullsrc=r=8000:cl=mono"), 0.3)},
        {"short.ogg", lavfi(QStringLiteral("sine=frequency=440:sample_rate=48000"), 0.9)},
        {"padded.mp3", lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100"), 0.5)
                           + QStringList{QStringLiteral("-write_xing"), QStringLiteral("0")}},
        {"padded-8k.mp3", lavfi(QStringLiteral("sine=frequency=440:sample_rate=8000"), 0.25)
                              + QStringList{QStringLiteral("-b:a"), QStringLiteral("8k"), QStringLiteral("-write_xing"),
                                            QStringLiteral("0")}},
    };
    for (const Source &s : sources) {
        const QString source = dir.filePath(QLatin1String(s.name));
        ASSERT_TRUE(runFfmpeg(s.make + QStringList{source})) << s.name;
        // Each source is converted into both formats that the export writes.
        for (const char *ext : {".ogg", ".mp3"}) {
            const QString converted = dir.filePath(QStringLiteral("converted-%1%2").arg(QLatin1String(s.name), QLatin1String(ext)));
            // soundArguments gives the ffmpeg arguments the export uses, so each file is converted
            // as an export would convert it.
            ASSERT_TRUE(runFfmpeg(soundArguments(source, converted))) << s.name << ext;
            EXPECT_EQ(convertedSoundProblem(source, converted).toStdString(), "") << s.name << ext;
        }
    }
}

// What the check says of a converted file it refuses, in the interface's language, without
// the file names: the export's line names the source and the target once each.
TEST_F(WebExportTest, TheSoundCheckSaysWhatIsWrongInTheInterfacesLanguage)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    const QString sound = dir.filePath(QStringLiteral("a.wav"));
    const QString halfSound = dir.filePath(QStringLiteral("half.ogg"));
    ASSERT_TRUE(makeSound(sound, 2.0));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-i"), sound, QStringLiteral("-t"), QStringLiteral("1"), halfSound}));
    // A video without sound, and a picture under a sound's name.
    const QString silentVideo = dir.filePath(QStringLiteral("video.mkv"));
    // A 0.5 s video from lavfi's color source, with no audio stream.
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("color=size=32x32:duration=0.5"), silentVideo}));
    const QString picture = this->picture(QStringLiteral("picture.png"), 0x808080);
    const QString notSound = dir.filePath(QStringLiteral("picture.ogg"));
    // A PNG copied under an .ogg name, so its content is not a sound.
    ASSERT_TRUE(QFile::copy(picture, notSound));
    struct Case {
        QString source, converted;
        const char *english, *russian;
    };
    // In the second and third cases the same two files swap roles, so the message tells whether
    // the source or the converted file lacks a sound.
    const Case cases[] = {
        {sound, halfSound, "the converted sound lasts 1.00 s, its source 2.00 s",
         "преобразованный звук длится 1.00 с, а исходный 2.00 с"},
        {sound, silentVideo, "the converted file fails the check: the file holds no sound",
         "преобразованный файл не прошёл проверку: в файле нет звука"},
        {silentVideo, sound, "the source cannot be checked: the file holds no sound",
         "исходный файл не проверяется: в файле нет звука"},
        {sound, dir.filePath(QStringLiteral("missing.mp3")),
         "the converted file fails the check: the sound cannot be read: No such file or directory",
         "преобразованный файл не прошёл проверку: звук не читается: нет такого файла или папки"},
    };
    for (Language language : {Language::Russian, Language::English}) {
        setReasonLanguage(language);
        for (const Case &c : cases)
            EXPECT_EQ(convertedSoundProblem(c.source, c.converted).toStdString(),
                      language == Language::Russian ? c.russian : c.english);
        // A file ffmpeg cannot read at all: the library's own reason, after the interface's words.
        const QString garbage = convertedSoundProblem(sound, notSound);
        // The library's reason may vary, so only the interface's prefix is compared.
        EXPECT_TRUE(garbage.startsWith(language == Language::Russian
                                           ? QStringLiteral("преобразованный файл не прошёл проверку: ")
                                           : QStringLiteral("the converted file fails the check: ")))
            << garbage.toStdString();
        EXPECT_FALSE(garbage.contains(notSound)) << garbage.toStdString();
    }
    // The reason language is global, so it is set back to English for the tests run after this
    // one.
    setReasonLanguage(Language::English);
}
