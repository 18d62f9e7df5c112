// Brimora's project file and settings file: every key written and read back, the reading
// rules for hand-made or damaged files, and the recent list they carry.
#include "project_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brimora;

namespace {

// Fills every field with a value other than its default, so the written file shows each key and a
// round trip can tell a read value from a default one.
Project sample()
{
    Project p;
    // Paths a naive reader would split: "," and "&" (and a "=" for good measure).
    p.sources = {"/pics/a,1 & b=2.jpg", "/pics/b.jpg", "/pics/c.png"};
    // Rotation counts quarter turns and is written in degrees: 3 × 90 gives ROTATE=270.
    p.rotation = 3;
    p.crop = {"10", "20", "300", "200"};
    // The range is written as LAST_FRAME before FIRST_FRAME, so reading the file back sets the
    // upper limit first and the first frame is not held below it.
    p.range = {1, 2};
    p.background = 0x123456;
    p.tunePoints = {{"/pics/a,1 & b=2.jpg", "1.5", "-2", "30", "-100", "5", "6", "7"},
                    {"/pics/c.png", "0", "0", "-180", "1000", "-100", "100", "-100"}};
    p.exportFrames = "36";
    p.exportDir = "/out/turn 100%";
    // Type 1 is written as the word PNG; on reading, 0 is JPEG and 2 is BMP.
    p.exportType = 1;
    p.jpegQuality = 77;
    p.exportWidth = "640";
    p.exportHeight = "480";
    p.proportional = false;
    p.viewer = false;
    return p;
}

// The base project supplies every value the bytes leave out; its export folder is set apart from
// the default so each case can show it stays untouched.
Project read(const QByteArray &bytes)
{
    Project base;
    base.exportDir = "/program/result";
    return readProject(KeyValueFile::fromBytes(bytes), base);
}

} // namespace

TEST(ProjectFile, WritesEveryKeyInOrderWithCrLf)
{
    // Tune-point fields are joined with bare commas, so the path keeps its own commas and the
    // reader must split from the right.
    const QByteArray expected = "SOURCE=/pics/a,1 & b=2.jpg\r\nSOURCE=/pics/b.jpg\r\nSOURCE=/pics/c.png\r\n"
                                "ROTATE=270\r\nCROP_LEFT=10\r\nCROP_TOP=20\r\nCROP_WIDTH=300\r\nCROP_HEIGHT=200\r\n"
                                "LAST_FRAME=2\r\nFIRST_FRAME=1\r\nBACKGROUND_COLOR=1193046\r\n"
                                "TUNE_POINT=/pics/a,1 & b=2.jpg,1.5,-2,30,-100,5,6,7\r\n"
                                "TUNE_POINT=/pics/c.png,0,0,-180,1000,-100,100,-100\r\n"
                                "EXPORT_FRAMES=36\r\nEXPORT_DIR=/out/turn 100%\r\nEXPORT_TYPE=PNG\r\n"
                                "JPEG_QUALITY=77\r\nEXPORT_WIDTH=640\r\nEXPORT_HEIGHT=480\r\n"
                                "EXPORT_PROPORTIONAL=0\r\nHTML5_VIEWER=0\r\n";
    EXPECT_EQ(projectFile(sample()).toBytes(), expected);
}

TEST(ProjectFile, RoundTripOfEveryKeyThroughAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("turn.brm.prj");
    projectFile(sample()).save(path);
    // An empty base here means every value compared below must have come from the file.
    const Project p = readProject(KeyValueFile::load(path), Project{});
    const Project s = sample();
    EXPECT_EQ(p.sources, s.sources);
    EXPECT_EQ(p.rotation, s.rotation);
    EXPECT_EQ(p.crop, s.crop);
    EXPECT_EQ(p.range.first, 1);
    EXPECT_EQ(p.range.last, 2);
    EXPECT_EQ(p.background, s.background);
    EXPECT_EQ(p.tunePoints, s.tunePoints);
    EXPECT_EQ(p.exportFrames, s.exportFrames);
    EXPECT_EQ(p.exportDir, s.exportDir);
    EXPECT_EQ(p.exportType, s.exportType);
    EXPECT_EQ(p.jpegQuality, s.jpegQuality);
    EXPECT_EQ(p.exportWidth, s.exportWidth);
    EXPECT_EQ(p.exportHeight, s.exportHeight);
    EXPECT_FALSE(p.proportional);
    EXPECT_FALSE(p.viewer);
}

TEST(ProjectFile, ReadingRules)
{
    // Four pictures set the upper limit for LAST_FRAME: 99 is held to index 3.
    const QByteArray sources = "SOURCE=/a.jpg\r\nSOURCE=/b.jpg\r\nSOURCE=/c.jpg\r\nSOURCE=/d.jpg\r\n";
    struct Case {
        const char *name;
        QByteArray lines;
        int type, first, last, rotation, quality;
        bool proportional, viewer;
        const char *frames;
    } cases[] = {
        // A lower-case type, stray blanks or other spellings leave JPEG; CR before the compare.
        {"lower-case type", "EXPORT_TYPE=png\r\n", 0, 0, 0, 0, 90, true, true, "100"},
        {"exact type with CR", "EXPORT_TYPE=BMP\r\n", 2, 0, 0, 0, 90, true, true, "100"},
        {"type with a blank", "EXPORT_TYPE=PNG \r\n", 0, 0, 0, 0, 90, true, true, "100"},
        {"only exact 0 unchecks", "EXPORT_PROPORTIONAL=no\r\nHTML5_VIEWER=0\r\n", 0, 0, 0, 0, 90, true, false, "100"},
        // Last before first lets a range survive both limits; first after last is held.
        {"range 1..3", sources + "LAST_FRAME=3\r\nFIRST_FRAME=1\r\n", 0, 1, 3, 0, 90, true, true, "100"},
        {"first above last", sources + "LAST_FRAME=2\r\nFIRST_FRAME=3\r\n", 0, 2, 2, 0, 90, true, true, "100"},
        {"first before last", sources + "FIRST_FRAME=1\r\nLAST_FRAME=3\r\n", 0, 0, 3, 0, 90, true, true, "100"},
        {"last past the pictures", sources + "LAST_FRAME=99\r\n", 0, 0, 3, 0, 90, true, true, "100"},
        // Malformed numbers take their defaults, out-of-range ones are held.
        {"bad numbers", "ROTATE=x\r\nJPEG_QUALITY=high\r\nEXPORT_FRAMES=many\r\n", 0, 0, 0, 0, 90, true, true, "100"},
        {"out of range", "ROTATE=900\r\nJPEG_QUALITY=500\r\nEXPORT_FRAMES=-5\r\n", 0, 0, 0, 3, 100, true, true, "-5"},
        {"rotation 180", "ROTATE=180\r\nJPEG_QUALITY=0\r\n", 0, 0, 0, 2, 1, true, true, "100"},
        {"unknown keys", "NONSENSE=1\r\nrotate=90\r\nplain line\r\n", 0, 0, 0, 0, 90, true, true, "100"},
    };
    // Unchanged values show the base's defaults: quality 90, frames "100", and both boxes checked.
    // ROTATE=900 is held to 3 quarter turns, quality 500 to 100 and 0 to 1, while EXPORT_FRAMES
    // keeps "-5" as text. In "first before last", FIRST_FRAME=1 is held to the still-zero last
    // frame, which gives 0..3.
    for (const Case &c : cases) {
        const Project p = read(c.lines);
        EXPECT_EQ(p.exportType, c.type) << c.name;
        EXPECT_EQ(p.range.first, c.first) << c.name;
        EXPECT_EQ(p.range.last, c.last) << c.name;
        EXPECT_EQ(p.rotation, c.rotation) << c.name;
        EXPECT_EQ(p.jpegQuality, c.quality) << c.name;
        EXPECT_EQ(p.proportional, c.proportional) << c.name;
        EXPECT_EQ(p.viewer, c.viewer) << c.name;
        EXPECT_EQ(p.exportFrames, c.frames) << c.name;
        EXPECT_EQ(p.exportDir, "/program/result") << c.name;
    }
    // No background line: the window keeps its own colour; a bad one is 0.
    EXPECT_FALSE(read("SOURCE=/a.jpg\r\n").background.has_value());
    // A background line that does not parse still yields a value, 0, rather than an empty
    // optional.
    EXPECT_EQ(read("BACKGROUND_COLOR=red\r\n").background, 0u);
    EXPECT_TRUE(read(sources).tunePoints.empty()) << "no TUNE_POINT, no key frames";
}

// With at least eight fields, the last seven are taken as numbers and everything before them is
// joined back into the path. Shorter values are split at every comma, and an empty value gives one
// empty field.
TEST(ProjectFile, TunePointPathsWithCommas)
{
    struct Case {
        const char *value;
        QStringList fields;
    } cases[] = {
        {"/p/a.jpg,1,2,3,4,5,6,7", {"/p/a.jpg", "1", "2", "3", "4", "5", "6", "7"}},
        {"/p/a,b,c.jpg,1,2,3,4,5,6,7", {"/p/a,b,c.jpg", "1", "2", "3", "4", "5", "6", "7"}},
        // Older or short lines are read field by field as before.
        {"/p/a.jpg,1,2", {"/p/a.jpg", "1", "2"}},
        {"", {""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tunePointFields(c.value), c.fields) << c.value;
}

// A path holding CR or LF would start a new key line in the written file. The check covers
// sources, tune-point paths and the export folder, and it returns the first path found, or empty
// when there is none.
TEST(ProjectFile, PathsWithLineBreaksAreFound)
{
    Project p = sample();
    EXPECT_TRUE(pathWithLineBreak(p).isEmpty());
    p.tunePoints[1][0] = "/p/x\nSOURCE=/etc/passwd";
    EXPECT_EQ(pathWithLineBreak(p), "/p/x\nSOURCE=/etc/passwd");
    p = sample();
    p.sources << "/p/y\r.jpg";
    EXPECT_EQ(pathWithLineBreak(p), "/p/y\r.jpg");
    p = sample();
    p.exportDir = "/out\nLANG=ru";
    EXPECT_FALSE(pathWithLineBreak(p).isEmpty());
}

// Keys are matched case-sensitively. LANG gives "ru" only for exactly that text, and any other
// value gives "en".
TEST(BrimoraSettings, LanguageFfmpegAndRecentLines)
{
    struct Case {
        QByteArray bytes;
        const char *lang;
        const char *ffmpeg;
    } cases[] = {
        {"LANG=ru\r\n", "ru", ""},
        {"LANG=RU\r\n", "en", ""},
        {"LANG=de\r\n", "en", ""},
        {"LANG=ru\r\nFFMPEG=/usr/bin/ffmpeg\r\n", "ru", "/usr/bin/ffmpeg"},
        {"lang=ru\r\nffmpeg=/x\r\n", "en", ""},
        {"", "en", ""},
    };
    for (const Case &c : cases) {
        const Settings s = readSettings(KeyValueFile::fromBytes(c.bytes));
        EXPECT_EQ(s.lang, c.lang) << c.bytes.constData();
        EXPECT_EQ(s.ffmpeg, c.ffmpeg) << c.bytes.constData();
    }

    // Twelve LAST lines are all kept, with their duplicates, until a project is saved or
    // opened; the menu shows the newest ten.
    QByteArray bytes = "FFMPEG=/opt/ff mpeg\r\nLANG=en\r\n";
    // The twelfth line repeats /p/1, so it is the newest entry. Showing newest first then gives 1,
    // 12, 11 … 3, ten entries ending at /p/3.
    for (int i = 1; i <= 12; ++i)
        bytes += "LAST=/p/" + QByteArray::number(i == 12 ? 1 : i) + ".brm.prj\r\n";
    Settings s = readSettings(KeyValueFile::fromBytes(bytes));
    EXPECT_EQ(s.recent.items().size(), 12);
    const QStringList shown = s.recent.newestFirst();
    ASSERT_EQ(shown.size(), 10);
    EXPECT_EQ(shown.first(), "/p/1.brm.prj");
    EXPECT_EQ(shown.last(), "/p/3.brm.prj");
    // All twelve lines, the duplicate included, come back byte for byte in the order they were
    // read.
    EXPECT_EQ(settingsFile(s).toBytes(), bytes) << "written back as read";

    // Adding an entry puts it at the end, drops its earlier copy and trims the list down to ten.
    s.recent.add("/p/5.brm.prj");
    EXPECT_EQ(s.recent.items().size(), 10);
    EXPECT_EQ(s.recent.items().last(), "/p/5.brm.prj");
    EXPECT_EQ(s.recent.items().count("/p/5.brm.prj"), 1);
}
