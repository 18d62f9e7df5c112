/*
 * Tests how a project is written to and read from its key=value text form. linesOf builds a
 * KeyValueFile by hand. applyProjectLines reads those lines over a current ProjectData, resolving
 * relative names against a given folder; projectLines and saveProject write the lines, and
 * readProject reads a file. The cases check several things: the order and form of the saved lines,
 * how relative and backslashed names resolve, and how values that are not integers or are out of
 * range fall back or are clamped. They also check that keys naming cells outside the grid are
 * skipped, and that a failed read or save leaves the data as it was. The last cases cover how
 * GridModel's New and applyProject treat cells, settings, styles and the render queue.
 */
#include "project_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

using namespace quellin;

namespace {

// Builds a KeyValueFile from UTF-8 literals, one addLine per entry, so a test can feed exact lines
// without a file on disk.
KeyValueFile linesOf(std::initializer_list<const char *> lines)
{
    KeyValueFile f;
    for (const char *l : lines)
        f.addLine(QString::fromUtf8(l));
    return f;
}

// Reads the lines over current with "/proj" as the project folder, so relative names resolve under
// it and a test can pass a prepared current to see what a read keeps.
ProjectData readLines(std::initializer_list<const char *> lines, const ProjectData &current = ProjectData())
{
    return applyProjectLines(linesOf(lines), current, QStringLiteral("/proj"));
}

} // namespace

TEST(ProjectFile, ThreeByTwoGridSavesInReadingOrderAndReadsBack)
{
    // The folder and all files written into it are removed when the test ends.
    QTemporaryDir dir;
    ProjectData data;
    GridSettings &s = data.settings;
    s.columns = 3;
    s.rows = 2;
    s.width = 320;
    s.height = 240;
    s.centerColumn = 2;
    s.centerRow = 0;
    s.areaWidth = 150;
    s.areaHeight = 90;
    s.border = 7;
    s.angle = 270;
    s.insertion = InsertStretch;
    s.background = 0x123456;
    s.exportType = QStringLiteral("PNG");
    s.exportJpegQuality = 75;
    s.exportPngQuality = 3;
    s.noBorder = true;
    Cell &c = data.cells[cellIndex(1, 1)]; // reading-order number 4 of a 3-column grid
    c.picName = dir.filePath("face.jpg");
    c.soundName = dir.filePath("sounds/hello.wav");
    // A backslash followed by n, kept as two characters, plus Cyrillic letters, so the UTF-8 text
    // must survive both the write and the read unchanged.
    c.hintText = QStringLiteral("Привет\\nworld");
    c.volume = 55;
    c.probability = 40;
    c.hintProbability = 30;
    c.hintStyle = 4;
    c.hintLeft = -20;
    c.hintTop = 15;
    c.hintWidth = 120;
    c.hintHeight = 60;
    // -300 lies inside the -1000..1000 range the reader clamps shifts to, so it reads back as it
    // was.
    c.shiftHoriz = -300;
    c.shiftVert = 12;
    // An absolute name outside the project folder; unlike the names inside the folder, it is
    // stored as it stands.
    data.cells[cellIndex(0, 2)].picName = QStringLiteral("/elsewhere/right.png");
    data.styles[2].fontName = QStringLiteral("DejaVu Serif");
    data.styles[2].italic = true;

    // projectFileName appends ".qen.prj" to the bare name; the file lands in the temporary folder.
    const QString file = projectFileName(dir.filePath("faces"));
    ASSERT_EQ(file, dir.filePath("faces.qen.prj"));
    saveProject(data, file);

    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = raw.readAll().split('\n');
    // 104 pieces: 16 settings lines, 13 lines for each of the 6 cells of the 3 x 2 grid, 9 style
    // lines, and the empty piece that split leaves after the final LF.
    ASSERT_EQ(lines.size(), 16 + 6 * 13 + 9 + 1); // every line ends with CR LF
    // Settings come first in a fixed order, then cell 0 starting with PICTURE and SHIFT_HORIZ;
    // BACKGROUND_COLOR is 0x123456 written in decimal, 1193046.
    const char *head[] = {"COLUMNS=3", "ROWS=2", "WIDTH=320", "HEIGHT=240", "CENTER_COLUMN=2", "CENTER_ROW=0",
                          "DX=150", "DY=90", "BORDER=7", "ROTATE=270", "INSERTION=stretch",
                          "BACKGROUND_COLOR=1193046", "EXPORT_TYPE=PNG", "EXPORT_JPEG_QUALITY=75",
                          "EXPORT_PNG_QUALITY=3", "DONT_USE_BORDER=1", "PICTURE0=", "SHIFT_HORIZ0=0"};
    for (size_t i = 0; i < std::size(head); ++i)
        EXPECT_EQ(lines[i], QByteArray(head[i]) + "\r") << i;
    EXPECT_TRUE(lines.contains("PICTURE2=/elsewhere/right.png\r"));
    // Cell (1, 1) is number 4 in reading order, row 1 times 3 columns plus column 1; names inside
    // the project folder are stored relative to it.
    EXPECT_TRUE(lines.contains("PICTURE4=face.jpg\r"));
    EXPECT_TRUE(lines.contains("SOUND4=sounds/hello.wav\r"));
    EXPECT_TRUE(lines.contains(QStringLiteral("HINT_TEXT4=Привет\\nworld\r").toUtf8()));
    // The first style line follows the cells at index 16 + 78 = 94; style 0 was not changed, so
    // this is its default text.
    EXPECT_EQ(lines[16 + 6 * 13], "STYLE=Arial;Left;10;0;16777215;false;false;true;true\r");

    // Reading over an empty ProjectData must give back every field, with the relative names
    // resolved against the temporary folder again.
    ProjectData back = readProject(file, ProjectData());
    EXPECT_EQ(back.cells[cellIndex(1, 1)], c);
    EXPECT_EQ(back.cells[cellIndex(0, 2)].picName, "/elsewhere/right.png");
    EXPECT_EQ(back, data);
}

TEST(ProjectFile, PathsRelativeToTheProjectFolder)
{
    // Each case pairs a stored value with the name the reader must make of it, for both PICTURE0
    // and SOUND0.
    struct Case {
        const char *stored;
        const char *read;
    } cases[] = {
        {"a.jpg", "/proj/a.jpg"},
        {"sub/b.png", "/proj/sub/b.png"},
        {"sub\\old\\c.bmp", "/proj/sub/old/c.bmp"}, // written by older versions
        {"/other/d.jpg", "/other/d.jpg"},
        {"", ""},
    };
    for (const Case &c : cases) {
        const QByteArray pic = QByteArray("PICTURE0=") + c.stored;
        const QByteArray snd = QByteArray("SOUND0=") + c.stored;
        ProjectData current;
        current.cells[0].picName = QStringLiteral("/was/here.jpg");
        const ProjectData d = readLines({"COLUMNS=3", pic.constData(), snd.constData()}, current);
        EXPECT_EQ(d.cells[0].picName, QString::fromUtf8(c.read)) << c.stored;
        EXPECT_EQ(d.cells[0].soundName, QString::fromUtf8(c.read)) << c.stored;
    }
    ProjectData data;
    data.settings.columns = 1;
    data.settings.rows = 1;
    data.cells[0].picName = QStringLiteral("/proj/sub/x.jpg");
    data.cells[0].hintText = QStringLiteral("two\r\nlines"); // stored escaped, never as two lines
    // Written with "/proj" as the folder, the picture under it is stored relative, the empty sound
    // still gets its key with no value, and the hint's line break is kept escaped.
    const QStringList lines = projectLines(data, QStringLiteral("/proj")).lines();
    EXPECT_TRUE(lines.contains("PICTURE0=sub/x.jpg"));
    EXPECT_TRUE(lines.contains("SOUND0="));
    EXPECT_TRUE(lines.contains("HINT_TEXT0=two\\nlines"));
}

// A "\\" in a file's name is part of the name when that file is there: saved and read back,
// the cell keeps its picture and sound. Where no such file is, "\\" separates folders.
TEST(ProjectFile, BackslashInANameRoundTrips)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub/old"));
    // Empty files whose names hold a backslash, and sub/old/c.bmp, so that whether a file exists
    // decides how each stored backslash is read.
    for (const char *name : {"x\\y.jpg", "sub/old/c.bmp", "a\\b.wav"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ProjectData d;
    d.settings.columns = 3;
    d.settings.rows = 1;
    d.cells[0].picName = dir.filePath("x\\y.jpg");
    d.cells[0].soundName = dir.filePath("a\\b.wav");
    d.cells[1].picName = dir.filePath("sub/old/c.bmp");
    const QString project = dir.filePath("p.qen.prj");
    saveProject(d, project);
    ProjectData read = readProject(project, ProjectData());
    EXPECT_EQ(read.cells[0].picName, dir.filePath("x\\y.jpg"));
    EXPECT_EQ(read.cells[0].soundName, dir.filePath("a\\b.wav"));
    EXPECT_EQ(read.cells[1].picName, dir.filePath("sub/old/c.bmp"));

    // An older file's "sub\\old\\c.bmp", with no file of that name: the folders.
    read = applyProjectLines(linesOf({"COLUMNS=3", "PICTURE2=sub\\old\\c.bmp", "SOUND2=x\\y.jpg"}), ProjectData(),
                             dir.path());
    // No file is named "sub\\old\\c.bmp", so its backslashes are read as folder separators.
    EXPECT_EQ(read.cells[2].picName, dir.filePath("sub/old/c.bmp"));
    // "x\\y.jpg" exists in the folder, so its backslash stays part of the name.
    EXPECT_EQ(read.cells[2].soundName, dir.filePath("x\\y.jpg"));
}

TEST(ProjectFile, HintTextKeepsEverythingAfterTheFirstEquals)
{
    // Only the first '=' splits key from value; HINT_TEXT3 in a 2-column grid is cell (1, 1), and
    // "HINT_TEXT1=" gives cell (0, 1) an empty hint.
    const ProjectData d = readLines({"COLUMNS=2", "HINT_TEXT3=a=b\\nc == d", "HINT_TEXT1="});
    EXPECT_EQ(d.cells[cellIndex(1, 1)].hintText, "a=b\\nc == d");
    EXPECT_EQ(d.cells[cellIndex(0, 1)].hintText, "");
}

TEST(ProjectFile, ValuesThatAreNoIntegersTakeTheirFallbacks)
{
    ProjectData current;
    current.settings.columns = 5;
    // Each value fails to parse as an integer ("1.5" and the empty value too); the fallbacks come
    // from the reader, not from current, which held 5 columns.
    const ProjectData d = readLines({"WIDTH=wide", "HEIGHT=", "CENTER_COLUMN=x", "DX=1.5", "BORDER=b", "ROTATE=r",
                                     "BACKGROUND_COLOR=red", "EXPORT_JPEG_QUALITY=q", "EXPORT_PNG_QUALITY=q",
                                     "SHIFT_HORIZ0=abc", "SHIFT_VERT0=", "VOLUME0=loud", "HINT_STYLE0=bold",
                                     "HINT_WIDTH0=w", "COLUMNS=many"},
                                    current);
    const GridSettings &s = d.settings;
    // The fallbacks differ per key: 200 for sizes, 0 for centre, angle, colour and hint style, 1
    // for border and columns, 90 and 9 for the two qualities, and 100 for shifts, volume and hint
    // width.
    EXPECT_EQ(s.width, 200);
    EXPECT_EQ(s.height, 200);
    EXPECT_EQ(s.centerColumn, 0);
    EXPECT_EQ(s.areaWidth, 200);
    EXPECT_EQ(s.border, 1);
    EXPECT_EQ(s.angle, 0);
    EXPECT_EQ(s.background, 0u);
    EXPECT_EQ(s.exportJpegQuality, 90);
    EXPECT_EQ(s.exportPngQuality, 9);
    EXPECT_EQ(s.columns, 1);
    const Cell &c = d.cells[0];
    EXPECT_EQ(c.shiftHoriz, 100);
    EXPECT_EQ(c.shiftVert, 100);
    EXPECT_EQ(c.volume, 100);
    EXPECT_EQ(c.hintStyle, 0);
    EXPECT_EQ(c.hintWidth, 100);
}

TEST(ProjectFile, HarmfulValuesAreBroughtIntoRange)
{
    struct Case {
        const char *line;
        // A pointer to the GridSettings member the line sets, so one loop can check every key.
        int GridSettings::*field;
        int expected;
    } cases[] = {
        {"COLUMNS=0", &GridSettings::columns, 1},         {"COLUMNS=11", &GridSettings::columns, 10},
        {"ROWS=-4", &GridSettings::rows, 1},              {"WIDTH=20", &GridSettings::width, 50},
        {"HEIGHT=99999999999999", &GridSettings::height, 600},
        {"DY=0", &GridSettings::areaHeight, 10},          {"BORDER=12", &GridSettings::border, 9},
        {"BORDER=-1", &GridSettings::border, 0},          {"ROTATE=100", &GridSettings::angle, 90},
        {"ROTATE=720", &GridSettings::angle, 270},        {"ROTATE=-90", &GridSettings::angle, 0},
        {"EXPORT_JPEG_QUALITY=0", &GridSettings::exportJpegQuality, 1},
        {"EXPORT_PNG_QUALITY=12", &GridSettings::exportPngQuality, 9},
        {"CENTER_ROW=7", &GridSettings::centerRow, 2},    // the grid has 3 rows
    };
    // Each line is read alone over a default ProjectData. HEIGHT=99999999999999 overflows int and
    // still ends at the top value, 600. ROTATE gives 90 for 100, 270 for 720 and 0 for -90.
    for (const Case &c : cases)
        EXPECT_EQ(readLines({c.line}).settings.*c.field, c.expected) << c.line;

    // Per-cell limits: hint style at most 8, shifts within -1000..1000, and both probabilities and
    // the volume within 0..100.
    const ProjectData d = readLines({"COLUMNS=3", "HINT_STYLE0=42", "SHIFT_HORIZ0=5000", "SHIFT_VERT0=-99999999999",
                                     "PROBABILITY0=-3", "HINT_PROBABILITY0=300", "VOLUME0=250", "VOLUME1=-20",
                                     "HINT_WIDTH0=0", "HINT_HEIGHT0=5", "HINT_LEFT0=-4000"});
    const Cell &c = d.cells[0];
    EXPECT_EQ(c.hintStyle, 8);
    EXPECT_EQ(c.shiftHoriz, 1000);
    EXPECT_EQ(c.shiftVert, -1000);
    EXPECT_EQ(c.probability, 0);
    EXPECT_EQ(c.hintProbability, 100);
    // A volume outside 0..100 would stop the exported page's sound.
    EXPECT_EQ(c.volume, 100);
    EXPECT_EQ(d.cells[1].volume, 0);
    // Values that harm nothing stay as read; a hint size of 0 means "not set yet".
    EXPECT_EQ(c.hintWidth, 0);
    EXPECT_EQ(c.hintHeight, 5);
    EXPECT_EQ(c.hintLeft, -4000);
}

TEST(ProjectFile, KeyNumbersOutsideTheCellsAreSkipped)
{
    ProjectData current;
    for (Cell &c : current.cells)
        c.picName = QStringLiteral("/kept.jpg");
    // With 3 columns, number n is row n / 3 and column n % 3, so 29 reaches row 9 and 30 would be
    // row 10. Negative numbers, numbers too large for int, and numbers with no digits or with
    // trailing letters are all ignored.
    const ProjectData d = readLines({"COLUMNS=3", "PICTURE29=/last.jpg", "PICTURE30=/beyond.jpg",
                                     "PICTURE-1=/negative.jpg", "PICTURE99999999999=/huge.jpg", "PICTUREx=/x.jpg",
                                     "HINT_TEXT-3=neg", "PICTURE2x=/bad.jpg"},
                                    current);
    EXPECT_EQ(d.cells[cellIndex(9, 2)].picName, "/last.jpg"); // n = 29: row 9, column 2
    // Every other cell keeps current's picture and gets no hint from the negative HINT_TEXT key.
    for (int i = 0; i < kCellCount; ++i)
        if (i != cellIndex(9, 2)) {
            EXPECT_EQ(d.cells[i].picName, "/kept.jpg") << i;
            EXPECT_EQ(d.cells[i].hintText, "") << i;
        }
}

TEST(ProjectFile, SmallerProjectLeavesTheRestOfTheGridAsItWas)
{
    ProjectData current;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            current.cells[cellIndex(r, c)].picName = QStringLiteral("/old%1%2.jpg").arg(r).arg(c);
    ProjectData small;
    small.settings.columns = 2;
    small.settings.rows = 2;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            small.cells[cellIndex(r, c)].picName = QStringLiteral("/new%1%2.jpg").arg(r).arg(c);
    // projectLines of a 2 x 2 grid writes only its four cells, so applying those lines over
    // current replaces them and leaves row 2 and column 2 as they were.
    const ProjectData d = applyProjectLines(projectLines(small, QStringLiteral("/p")), current, QStringLiteral("/p"));
    EXPECT_EQ(d.settings.columns, 2);
    EXPECT_EQ(d.cells[cellIndex(1, 1)].picName, "/new11.jpg");
    EXPECT_EQ(d.cells[cellIndex(0, 2)].picName, "/old02.jpg");
    EXPECT_EQ(d.cells[cellIndex(2, 0)].picName, "/old20.jpg");
    EXPECT_EQ(d.cells[cellIndex(2, 2)].picName, "/old22.jpg");
}

TEST(ProjectFile, WholeLineKeysStylesAndTheBorderBox)
{
    struct Case {
        const char *line;
        int insertion;
    } insertions[] = {{"INSERTION=outside", 1}, {"INSERTION=stretch", 2}, {"INSERTION=inside", 0},
                      {"INSERTION=Outside", 0}, {"INSERTION=outside ", 0}};
    for (const Case &c : insertions)
        EXPECT_EQ(readLines({"INSERTION=stretch", c.line}).settings.insertion, c.insertion) << c.line;

    ProjectData checked;
    checked.settings.noBorder = true;
    EXPECT_FALSE(readLines({"ROWS=2"}, checked).settings.noBorder); // unchecked before reading
    // Only the value 1 sets noBorder; "yes" leaves it unchecked.
    EXPECT_FALSE(readLines({"DONT_USE_BORDER=yes"}, checked).settings.noBorder);
    EXPECT_TRUE(readLines({"DONT_USE_BORDER=1"}).settings.noBorder);

    std::vector<QByteArray> styles;
    // Ten STYLE lines, line k naming Font k with size k + 8; styles are filled in line order.
    for (int k = 0; k < 10; ++k)
        styles.push_back("STYLE=Font" + QByteArray::number(k) + ";Right;" + QByteArray::number(k + 8) +
                         ";1;2;true;false;false;true");
    KeyValueFile f;
    for (const QByteArray &s : styles)
        f.addLine(QString::fromUtf8(s));
    const ProjectData d = applyProjectLines(f, ProjectData(), QStringLiteral("/p"));
    EXPECT_EQ(d.styles[0].fontName, "Font0");
    // Style 7 came from the line with k = 7, so its size is 7 + 8 = 15.
    EXPECT_EQ(d.styles[7].size, 15);
    EXPECT_EQ(d.styles[8].fontName, "Font9"); // the tenth line overwrites the ninth style
}

TEST(ProjectFile, NamesGetTheExtensionOnce)
{
    struct Case {
        const char *name;
        const char *file;
    } cases[] = {{"/p/faces", "/p/faces.qen.prj"},
                 {"/p/faces.qen.prj", "/p/faces.qen.prj"},
                 {"/p/FACES.QEN.PRJ", "/p/FACES.QEN.PRJ"},
                 {"/p/faces.prj", "/p/faces.prj.qen.prj"}};
    for (const Case &c : cases)
        EXPECT_EQ(projectFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.file));
}

TEST(ProjectFile, AFailedReadChangesNothing)
{
    QTemporaryDir dir;
    GridModel model;
    model.data.cells[0].picName = QStringLiteral("/a.jpg");
    model.data.settings.columns = 4;
    const ProjectData before = model.data;
    // readProject throws FileError for a missing file before applyProject is reached, so neither
    // the data nor the render queue changes.
    EXPECT_THROW(model.applyProject(readProject(dir.filePath("missing.qen.prj"), model.data), QRect()), FileError);
    EXPECT_THROW(model.applyProject(readProject(dir.path(), model.data), QRect()), FileError); // a folder
    EXPECT_EQ(model.data, before);
    EXPECT_FALSE(model.hasPendingRender());

    // A save that cannot be written leaves the project that was there.
    const QString file = dir.filePath("kept.qen.prj");
    // A save that succeeds first, so the failing save below has a file it must leave alone.
    saveProject(model.data, file);
    EXPECT_THROW(saveProject(ProjectData(), dir.filePath("no/such/folder.qen.prj")), FileError);
    // The save into a missing folder threw, and the kept file still reads back with its 4 columns.
    EXPECT_EQ(readProject(file, ProjectData()).settings.columns, 4);
}

TEST(GridModel, NewResetsCellsAndSettingsButKeepsStylesAndOutdatesResults)
{
    GridModel m;
    m.data.cells[5].picName = QStringLiteral("/x.jpg");
    m.data.cells[5].volume = 3;
    m.data.settings.background = 0x112233;
    m.data.settings.cropWidth = 640;
    m.data.settings.angle = 90;
    m.data.styles[1].fontName = QStringLiteral("Mono");
    // markForRender queues cell 5, and takeRenderJob hands it out with a generation that
    // acceptFace checks before it stores the face.
    m.markForRender(5);
    const RenderJob job = m.takeRenderJob();
    ASSERT_EQ(job.items.size(), 1u);
    ASSERT_TRUE(m.acceptFace(5, job.items[0].generation, QImage(4, 4, QImage::Format_BGR888)));

    // This second job stays unanswered until after New, so its generation is stale by then.
    m.markForRender(5);
    const RenderJob late = m.takeRenderJob();
    m.New();
    EXPECT_EQ(m.data.cells[5], Cell());
    EXPECT_EQ(m.data.settings, GridSettings());
    // The GridSettings default background is 0xFFFFFF, so New drops the 0x112233 set above.
    EXPECT_EQ(m.data.settings.background, 0xFFFFFFu);
    EXPECT_EQ(m.data.styles[1].fontName, "Mono");
    EXPECT_TRUE(m.face(5).isNull());
    // A result of the job made before "New" arrives late and is refused.
    EXPECT_FALSE(m.acceptFace(5, late.items[0].generation, QImage(4, 4, QImage::Format_BGR888)));
    EXPECT_TRUE(m.face(5).isNull());
}

TEST(GridModel, OpeningTakesTheCropGivenAndMarksTheShownPictures)
{
    GridModel m;
    m.data.settings.cropLeft = 10;
    m.data.settings.cropWidth = 300;
    m.data.settings.cropHeight = 200;
    ProjectData read;
    read.settings.columns = 2;
    read.settings.rows = 1;
    read.cells[0].picName = QStringLiteral("/a.jpg");
    read.cells[cellIndex(1, 0)].picName = QStringLiteral("/hidden.jpg"); // below the shown row
    // The QRect is taken as the crop. Only the shown 2 x 1 grid is queued, and there only cell 0
    // has a picture, so the job holds one item.
    m.applyProject(read, QRect(10, 0, 300, 200));
    EXPECT_EQ(m.data.settings.cropLeft, 10);
    EXPECT_EQ(m.data.settings.cropWidth, 300);
    const RenderJob job = m.takeRenderJob();
    ASSERT_EQ(job.items.size(), 1u);
    EXPECT_EQ(job.items[0].path, "/a.jpg");
    EXPECT_EQ(job.settings.cropWidth, 300);

    // No crop given: the size an earlier project's picture fixed goes, and the first picture
    // rendered fixes it again.
    m.applyProject(read, QRect());
    EXPECT_EQ(m.data.settings.cropLeft, 0);
    EXPECT_EQ(m.takeRenderJob().settings.cropWidth, 0);
}
