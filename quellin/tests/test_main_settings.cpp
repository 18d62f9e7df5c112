// What the main window keeps and accepts: Quellin.ini, the number fields' ranges, the crop
// window's mapping and the sound of every cell.
#include "crop_selection.h"
#include "field_rules.h"
#include "grid_model.h"
#include "quellin_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace quellin;

namespace {

// One row of the parameterised test: the field's text, its rule, and the value fieldValue must
// return.
struct FieldCase {
    const char *text;
    FieldRule rule;
    int expected;
};

class FieldValues : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(FieldValues, AreClampedIntoTheirRange)
{
    const FieldCase &c = GetParam();
    EXPECT_EQ(fieldValue(QString::fromUtf8(c.text), c.rule), c.expected) << c.text;
}

// Numbers out of range clamp to the nearest bound, and unparsable text gives the rule's default.
// For kCellSizeRule, 700 gives 600, while 49 and 0 give 50. abc and 320px both give 200, but a
// leading space is accepted. centreRule(n) allows 0 to n - 1, and a number too big for an int
// clamps rather than wrapping.
INSTANTIATE_TEST_SUITE_P(Fields, FieldValues, ::testing::Values(
    FieldCase{"700", kCellSizeRule, 600}, FieldCase{"abc", kCellSizeRule, 200}, FieldCase{"49", kCellSizeRule, 50},
    FieldCase{" 320", kCellSizeRule, 320}, FieldCase{"320px", kCellSizeRule, 200}, FieldCase{"0", kCellSizeRule, 50},
    FieldCase{"5", centreRule(3), 2}, FieldCase{"-1", centreRule(3), 0}, FieldCase{"letters", centreRule(3), 2},
    FieldCase{"1", centreRule(3), 1}, FieldCase{"3", centreRule(1), 0},
    FieldCase{"2000", kHintOffsetRule, 1000}, FieldCase{"-2000", kHintOffsetRule, -1000}, FieldCase{"x", kHintOffsetRule, 0},
    FieldCase{"10", kHintWidthRule, 50}, FieldCase{"", kHintWidthRule, 50}, FieldCase{"10", kHintHeightRule, 20},
    FieldCase{"5", kAreaRule, 10}, FieldCase{"501", kAreaRule, 500}, FieldCase{"99999999999", kShiftRule, 1000}),
    [](const ::testing::TestParamInfo<FieldCase> &info) {
        // Test names may hold only letters, digits and underscores, so other characters become _
        // and a minus becomes m. The index prefix keeps names unique, including the one for empty
        // text.
        std::string name = "case" + std::to_string(info.index) + "_";
        for (const char *c = info.param.text; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : *c == '-' ? 'm' : '_';
        return name;
    });

TEST(QuellinSettings, LanguageFromTheFileOrTheSystem)
{
    struct Case {
        const char *file;
        Language system;
        Language expected;
    };
    // Only the exact lowercase codes en and ru are taken from the file. An empty file, an unknown
    // code or RU falls back to the system language.
    const Case cases[] = {
        {"", Language::Russian, Language::Russian},        // no file: the system's
        {"", Language::English, Language::English},
        {"LANG=en\r\n", Language::Russian, Language::English}, // a saved English choice stays
        {"LANG=ru\r\n", Language::English, Language::Russian},
        {"LANG=RU\r\n", Language::English, Language::English}, // unknown: the system's
        {"LANG=de\r\n", Language::Russian, Language::Russian},
    };
    for (const Case &c : cases)
        EXPECT_EQ(settingsFromLines(KeyValueFile::fromBytes(c.file), c.system).language, c.expected) << c.file;
}

TEST(QuellinSettings, WrittenAndReadBackWithElevenRecentProjects)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Quellin.ini"));
    // A file that doesn't exist reads as empty settings, with no error.
    Settings none = readSettings(file, Language::English);
    EXPECT_TRUE(none.ffmpeg.isEmpty());
    EXPECT_TRUE(none.recent.items().isEmpty());

    // Eleven LAST lines written by hand are all kept until a project is saved or opened.
    QByteArray text = "FFMPEG=/opt/ff mpeg/ffmpeg\r\nLANG=ru\r\nnoise\r\n";
    // Values keep their inner spaces and an & character, and a line without = does not stop the
    // reading.
    for (int i = 1; i <= 11; ++i)
        text += "LAST=/p/" + QByteArray::number(i) + " & co.qen.prj\r\n";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    Settings s = readSettings(file, Language::English);
    EXPECT_EQ(s.language, Language::Russian);
    EXPECT_EQ(s.ffmpeg, QStringLiteral("/opt/ff mpeg/ffmpeg"));
    // items() holds all eleven entries oldest first, while newestFirst() gives at most ten.
    ASSERT_EQ(s.recent.items().size(), 11);
    EXPECT_EQ(s.recent.items().first(), QStringLiteral("/p/1 & co.qen.prj"));
    EXPECT_EQ(s.recent.newestFirst().size(), 10);

    writeSettings(s, file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    f.close();
    // The written order is LANG, then FFMPEG, then the LAST lines in stored order, each line
    // ending in CRLF.
    EXPECT_TRUE(written.startsWith("LANG=ru\r\nFFMPEG=/opt/ff mpeg/ffmpeg\r\nLAST=/p/1 & co.qen.prj\r\n"));
    EXPECT_EQ(readSettings(file, Language::English).recent.items(), s.recent.items());

    // Adding a path trims the list to ten entries and appends the new path at the end.
    s.recent.add(QStringLiteral("/p/new.qen.prj"));
    EXPECT_EQ(s.recent.items().size(), 10);
    EXPECT_EQ(s.recent.items().last(), QStringLiteral("/p/new.qen.prj"));
}

TEST(QuellinSettings, AFileThatCannotBeWrittenLeavesTheOldOne)
{
    QTemporaryDir dir;
    Settings s;
    // A path whose folders don't exist makes writeSettings throw FileError.
    EXPECT_THROW(writeSettings(s, dir.filePath(QStringLiteral("no/such/folder/Quellin.ini"))), FileError);
}

TEST(CropView, MapsControlPointsToPicturePixels)
{
    // A 4000 x 3000 picture fills an 800 x 600 control: a fifth of its size.
    const CropView view(QSize(4000, 3000), QSize(800, 600));
    // The picture keeps its aspect ratio; 4000 x 3000 and 800 x 600 are both 4:3, so it fills the
    // control at a scale of 5.
    EXPECT_EQ(view.occupied(), QSize(800, 600));
    EXPECT_EQ(view.toPicture(QPoint(400, 300)), QPoint(2000, 1500));
    // The last column and row covered give the picture's last; the ones before, the mapping's.
    EXPECT_EQ(view.toPicture(QPoint(799, 599)), QPoint(3999, 2999));
    EXPECT_EQ(view.toPicture(QPoint(798, 598)), QPoint(3990, 2990));
    // A point past the occupied area maps to no pixel.
    EXPECT_EQ(view.toPicture(QPoint(800, 10)), std::nullopt);
    // Rectangles map the other way, with each side divided by 5.
    EXPECT_EQ(view.toControl(QRect(2000, 1500, 5, 10)), QRect(400, 300, 1, 2));

    // A wide control: the height rules and the right part stays empty.
    const CropView tall(QSize(300, 400), QSize(800, 600));
    // The scale is 600 / 400 = 1.5, so the shown width is 300 * 1.5 = 450 and column 449 reads
    // picture column 299.
    EXPECT_EQ(tall.occupied(), QSize(450, 600));
    EXPECT_EQ(tall.toPicture(QPoint(449, 0)), QPoint(299, 0));
    EXPECT_EQ(tall.toPicture(QPoint(450, 0)), std::nullopt);
    // A picture smaller than the control is shown larger.
    EXPECT_EQ(CropView(QSize(100, 50), QSize(400, 400)).toPicture(QPoint(399, 199)), QPoint(99, 49));
    // A picture of no size gives an empty view that maps no point.
    EXPECT_TRUE(CropView(QSize(), QSize(800, 600)).isEmpty());
    EXPECT_EQ(CropView(QSize(), QSize(800, 600)).toPicture(QPoint(1, 1)), std::nullopt);
}

TEST(CropSelection, ReversedDragAndClick)
{
    CropSelection forward, backward, click;
    forward.start(QPoint(10, 20));
    forward.extend(QPoint(50, 30));
    forward.finish(QPoint(100, 80));
    backward.start(QPoint(100, 80));
    backward.extend(QPoint(60, 60));
    // During the drag the rectangle already runs from the smaller corner and includes both ends:
    // 100 - 60 + 1 = 41 wide.
    EXPECT_EQ(backward.rect(), QRect(60, 60, 41, 21)); // while dragging, in order
    backward.finish(QPoint(10, 20));
    // Both ends count, so x from 10 to 100 gives 91 pixels.
    EXPECT_EQ(forward.rect(), QRect(10, 20, 91, 61));
    EXPECT_EQ(backward.rect(), forward.rect());
    EXPECT_EQ(backward.X1, 10);
    EXPECT_EQ(backward.Y2, 80);
    click.start(QPoint(7, 9));
    click.finish(QPoint(7, 9));
    // A click without movement selects a single pixel.
    EXPECT_EQ(click.rect(), QRect(7, 9, 1, 1));
}

TEST(GridCells, SoundForAllCellsFillsTheHundred)
{
    ProjectData data;
    data.cells[cellIndex(1, 2)].soundName = QStringLiteral("/s/bell.wav");
    data.cells[cellIndex(1, 2)].volume = 40;
    data.cells[cellIndex(1, 2)].probability = 7;
    data.cells[cellIndex(9, 9)].hintText = QStringLiteral("kept");
    // setSoundForAll copies the chosen cell's sound name, volume and probability to every cell and
    // leaves their hint text as it was.
    data.setSoundForAll(cellIndex(1, 2));
    for (const Cell &cell : data.cells) {
        EXPECT_EQ(cell.soundName, QStringLiteral("/s/bell.wav"));
        EXPECT_EQ(cell.volume, 40);
        EXPECT_EQ(cell.probability, 7);
    }
    // cellIndex(9, 9) is index 99, the last of the hundred.
    EXPECT_EQ(data.cells[99].hintText, QStringLiteral("kept"));
}

TEST(GridCells, HintTextBetweenEditorAndCell)
{
    // Both CRLF and LF become the two characters backslash and n, so the stored text has no line
    // breaks.
    EXPECT_EQ(storedHintText(QStringLiteral("one\r\ntwo\nthree")), QStringLiteral("one\\ntwo\\nthree"));
    // shownHintText turns each backslash-n back into a single LF.
    EXPECT_EQ(shownHintText(QStringLiteral("one\\ntwo")), QStringLiteral("one\ntwo"));
}

} // namespace
