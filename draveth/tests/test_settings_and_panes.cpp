// Draveth.ini over real files, the grids' geometry, the rubber band's mapping, and renaming and
// deleting in real folders.

#include "draveth_settings.h"
#include "ini_file.h"
#include "pane_rules.h"
#include "picture_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace draveth;

namespace {

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(DravethSettings, FirstStartValues)
{
    const DravethSettings s;
    EXPECT_EQ(s.method, 2);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    EXPECT_EQ(s.strokes, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_EQ(s.difference, 30);
    EXPECT_EQ(s.sign, 0);
    EXPECT_EQ(s.pencilType, 2);
    EXPECT_EQ(s.pencilGradient1, 0xFFFFFFu);
    EXPECT_EQ(s.pencilGradient2, 0xFFFFFFu);
    EXPECT_EQ(s.norm, 1);
    EXPECT_EQ(s.backgroundType, 0);
    EXPECT_EQ(s.backgroundColour, 0xFFFFFFu);
    EXPECT_EQ(s.saveType, 0);
    EXPECT_EQ(s.quality, 90);
    EXPECT_EQ(s.iconSize, 100);
}

// A file with only [SAVE]: every other key takes its own default, which differs from the
// first start for several; the folders become the user's pictures folder and its Draveth
// folder, both made.
TEST(DravethSettings, MissingKeysTakeTheirDefaults)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Draveth.ini");
    fixtures::save_bytes(ini, "[SAVE]\nTYPE=2\nQUALITY=55\n");
    IniFile file;
    ASSERT_TRUE(file.load(ini));
    DravethSettings s = readDravethSettings(file);
    EXPECT_EQ(s.saveType, 2);
    EXPECT_EQ(s.quality, 55);
    EXPECT_EQ(s.strokes, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(s.pencilType, 0);
    EXPECT_EQ(s.pencilColour, 255u);
    EXPECT_EQ(s.pencilGradient1, 0u);
    EXPECT_EQ(s.norm, 100);
    EXPECT_EQ(s.backgroundColour, 16711680u);
    EXPECT_EQ(s.corners, (std::array<quint32, 4>{255, 65280, 16711680, 16777215}));
    EXPECT_EQ(s.iconSize, 100);

    const QString pictures = dir.filePath("home/Pictures");
    usableFolders(s, pictures);
    EXPECT_EQ(s.inputDir, pictures);
    EXPECT_EQ(s.outputDir, pictures + "/Draveth");
    EXPECT_TRUE(QFileInfo(s.outputDir).isDir());
}

// Unusable values: choices outside their lists and non-integers read as the key's default,
// ranges are held; a stored folder stays, whether it is there or not, and none is made.
TEST(DravethSettings, BadValuesAndFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("photos"));
    const QString ini = dir.filePath("Draveth.ini");
    fixtures::save_bytes(ini, "[DIRECTORY]\nINPUT=" + dir.filePath("photos").toUtf8() + "\nOUTPUT=" +
                                  dir.filePath("gone").toUtf8() +
                                  "\n[RESAMPLING]\nMETHOD=7\nWIDTH=abc\n[STROKE]\nSIGN=-1\nDIFFERENCE=900\n"
                                  "[PENCIL]\nTYPE=3\nNORM=0\n[BACKGROUND]\nTYPE=5\n[SAVE]\nTYPE=4\nQUALITY=0\n");
    IniFile file;
    ASSERT_TRUE(file.load(ini));
    DravethSettings s = readDravethSettings(file);
    EXPECT_EQ(s.method, 2);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.sign, 0);
    EXPECT_EQ(s.difference, 100);
    EXPECT_EQ(s.pencilType, 0);
    EXPECT_EQ(s.norm, 1);
    EXPECT_EQ(s.backgroundType, 0);
    EXPECT_EQ(s.saveType, 0);
    EXPECT_EQ(s.quality, 1);
    usableFolders(s, dir.filePath("pics"));
    EXPECT_EQ(s.inputDir, dir.filePath("photos"));
    EXPECT_EQ(s.outputDir, dir.filePath("gone"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("pics")));
    // A stored folder of blanks names none: the drawings go to the default, not the current folder.
    s.outputDir = QStringLiteral("   ");
    usableFolders(s, dir.filePath("pics"));
    EXPECT_EQ(s.outputDir, dir.filePath("pics") + QStringLiteral("/Draveth"));
}

TEST(DravethSettings, WrittenFileReadsBack)
{
    QTemporaryDir dir;
    DravethSettings s;
    s.inputDir = "/photos/дача";
    s.outputDir = "/out";
    s.method = 3;
    s.strokes = {false, true, false, true};
    s.sign = 2;
    s.pencilType = 1;
    s.pencilColour = 0x123456;
    s.corners = {1, 2, 3, 4};
    s.tileFile = "/t/tile.png";
    s.saveType = 1;
    s.iconSize = 250;
    IniFile out;
    writeDravethSettings(s, out);
    out.save(dir.filePath("Draveth.ini"));
    const QByteArray text = fixtures::load_bytes(dir.filePath("Draveth.ini"));
    EXPECT_TRUE(text.startsWith("[DIRECTORY]\nINPUT=/photos/дача\nOUTPUT=/out\n\n[RESAMPLING]\nWIDTH=640\n"));
    EXPECT_TRUE(text.contains("DIAGONAL2=1\nDIFFERENCE=30\nSIGN=2\n\n[PENCIL]\nTYPE=1\nCOLOR=1193046\n"));
    EXPECT_TRUE(text.endsWith("[SAVE]\nTYPE=1\nQUALITY=90\n\n[PREVIEW]\nSIZE=250\n")) << text.toStdString();
    IniFile in;
    ASSERT_TRUE(in.load(dir.filePath("Draveth.ini")));
    const DravethSettings r = readDravethSettings(in);
    EXPECT_EQ(r.inputDir, s.inputDir);
    EXPECT_EQ(r.method, 3);
    EXPECT_EQ(r.strokes, s.strokes);
    EXPECT_EQ(r.sign, 2);
    EXPECT_EQ(r.pencilColour, 0x123456u);
    EXPECT_EQ(r.corners, s.corners);
    EXPECT_EQ(r.tileFile, s.tileFile);
    EXPECT_EQ(r.iconSize, 250);
}

// The value fields: text that is no integer takes the field's fallback; all are held in range.
TEST(DravethSettings, ValueFields)
{
    struct Case
    {
        const char *text;
        int fallback, lowest, highest, expected;
    } cases[] = {
        {"abc", 10, 0, 100, 10}, // difference
        {"500", 10, 0, 100, 100},
        {"-5", 90, 1, 100, 1}, // quality
        {"0", 20, 1, 255, 1},  // norm
        {" 42 ", 20, 1, 255, 42},
        {"50", 100, 80, 500, 80}, // icon size
        {"1000", 100, 80, 500, 500},
        {"abc", 100, 80, 500, 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fieldValue(c.text, c.fallback, c.lowest, c.highest), c.expected) << c.text;
}

TEST(PaneRules, GridGeometry)
{
    struct Case
    {
        int width, size, count, columns, rows;
    } cases[] = {
        {600, 100, 12, 5, 3}, {600, 100, 3, 3, 1}, {600, 100, 0, 1, 1}, {600, 100, 5, 5, 1},
        {600, 100, 6, 5, 2},  {100, 100, 4, 1, 4}, {20, 100, 2, 1, 2},  {1028, 250, 9, 4, 3},
    };
    for (const Case &c : cases) {
        const GridGeometry g = gridGeometry(c.width, c.size, c.count);
        EXPECT_EQ(g.columns, c.columns) << c.width << " " << c.count;
        EXPECT_EQ(g.rows, c.rows) << c.width << " " << c.count;
        EXPECT_EQ(g.columnWidth, c.size);
        EXPECT_EQ(g.rowHeight, c.size + 30);
    }
    EXPECT_EQ(textLeft(200, 100, 40), 230); // a short name centred
    EXPECT_EQ(textLeft(200, 100, 180), 200); // a long one from the cell's left edge
}

TEST(PaneRules, RubberBandMapping)
{
    // A 100 x 100 picture in a 400 x 300 view is enlarged three times and centred.
    const PictureSpan point = bandToPicture(200, 150, 0, 0, {400, 300}, {100, 100});
    EXPECT_EQ(point, (PictureSpan{50, 50, 50, 50}));
    // A band dragged either way selects the same pixels.
    const PictureSpan forward = bandToPicture(80, 30, 150, 120, {400, 300}, {100, 100});
    EXPECT_EQ(bandToPicture(230, 150, -150, -120, {400, 300}, {100, 100}), forward);
    EXPECT_EQ(forward, (PictureSpan{10, 60, 10, 50}));
    // Ends outside the picture are held at its edges.
    EXPECT_EQ(bandToPicture(0, 0, 400, 300, {400, 300}, {100, 100}), (PictureSpan{0, 99, 0, 99}));
    // A wide picture fits the width: 800 x 200 in 400 x 300, scale 0.5.
    EXPECT_EQ(bandToPicture(100, 125, 200, 50, {400, 300}, {800, 200}), (PictureSpan{200, 600, 50, 150}));
    EXPECT_EQ(fittedRect({400, 300}, {800, 200}), QRect(0, 100, 400, 100));
    // Shown smaller (1000 x 1000 at 0.3): the view's last row reaches the picture's last, the
    // row before it keeps the mapping.
    EXPECT_EQ(bandToPicture(200, 150, 100, 149, {400, 300}, {1000, 1000}), (PictureSpan{500, 833, 500, 999}));
    EXPECT_EQ(bandToPicture(200, 150, 100, 148, {400, 300}, {1000, 1000}).y2, 993);
}

TEST(PaneRules, Rename)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath("IMG_1.JPG");
    fixtures::save_bytes(photo, "photo");
    fixtures::save_bytes(dir.filePath("taken.JPG"), "other");

    QString renamed;
    EXPECT_EQ(renameKeepingExtension(photo, "beach", &renamed), RenameResult::Renamed);
    EXPECT_EQ(renamed, dir.filePath("beach.JPG"));
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"beach.JPG", "taken.JPG"}));

    // Onto a taken name: both files stay as they were.
    EXPECT_EQ(renameKeepingExtension(renamed, "taken"), RenameResult::Failed);
    EXPECT_EQ(fixtures::load_bytes(dir.filePath("taken.JPG")), "other");
    EXPECT_EQ(fixtures::load_bytes(renamed), "photo");

    for (const char *bad : {"", "a/b", ".hidden", "../up"})
        EXPECT_EQ(renameKeepingExtension(renamed, bad), RenameResult::BadName) << bad;
    EXPECT_EQ(renameKeepingExtension(dir.filePath("gone.jpg"), "x"), RenameResult::Failed);
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"beach.JPG", "taken.JPG"}));

    // A name with spaces and Cyrillic letters, and a file without extension.
    EXPECT_EQ(renameKeepingExtension(renamed, "пляж 2", &renamed), RenameResult::Renamed);
    EXPECT_EQ(renamed, dir.filePath("пляж 2.JPG"));
    fixtures::save_bytes(dir.filePath("plain"), "p");
    EXPECT_EQ(renameKeepingExtension(dir.filePath("plain"), "flat", &renamed), RenameResult::Renamed);
    EXPECT_EQ(renamed, dir.filePath("flat"));
}

TEST(PaneRules, DeleteExactlyTheListedFiles)
{
    QTemporaryDir dir;
    for (const char *name : {"a.jpg", "b.png", "c.gif"})
        fixtures::save_bytes(dir.filePath(name), "x");
    const QStringList listed{dir.filePath("a.jpg"), dir.filePath("b.png"), dir.filePath("gone.bmp")};
    fixtures::save_bytes(dir.filePath("new.jpg"), "arrived meanwhile");
    EXPECT_EQ(deleteFiles(listed), 2);
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"c.gif", "new.jpg"}));
}
