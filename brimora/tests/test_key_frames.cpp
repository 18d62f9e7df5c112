// Ring interpolation, the key table with its gestures, the tuning grid rebuilt from it, and the
// number texts both keep.
#include "key_frames.h"
#include "number_text.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <vector>

using namespace brimora;

namespace {

struct RingCase {
    const char *name;
    std::vector<int> keys;       // positions of the key frames
    std::vector<double> values;  // the key values, in the same order
    int n;
    std::vector<double> expected;
};

QStringList pictureList(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("/photos/turn %1.jpg").arg(i, 3, 10, QLatin1Char('0'));
    return list;
}

std::vector<QString> column(const TuningGrid &grid, TuneValue which)
{
    std::vector<QString> texts;
    for (int f = 0; f < grid.frameCount(); ++f)
        texts.push_back(grid.frameTexts(f)[which]);
    return texts;
}

FrameValues alphaOnly(double alpha)
{
    FrameValues v{};
    v[Alpha] = alpha;
    return v;
}

} // namespace

TEST(Interpolate, FillsTheRingBetweenKeys)
{
    const double t = 40.0 / 6; // a sixth of the way from 40 back to 0
    const RingCase cases[] = {
        {"no keys", {}, {}, 4, {7, 7, 7, 7}},
        {"one key", {2}, {30}, 5, {30, 30, 30, 30, 30}},
        {"keys at 2 and 6", {2, 6}, {0, 40}, 10, {2 * t, t, 0, 10, 20, 30, 40, 40 - t, 40 - 2 * t, 40 - 3 * t}},
        {"first and last frame", {0, 9}, {0, 90}, 10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {"neighbours: the long way round", {3, 4}, {0, 50}, 6, {30, 20, 10, 0, 50, 40}},
        {"170 to -170 through 0", {0, 4}, {170, -170}, 8, {170, 85, 0, -85, -170, -85, 0, 85}},
        {"one frame", {0}, {12}, 1, {12}},
        {"three keys", {1, 2, 5}, {10, 20, 50}, 6, {30, 10, 20, 30, 40, 50}},
    };
    for (const RingCase &c : cases) {
        std::vector<char> flags(size_t(c.n), 0);
        std::vector<double> values(size_t(c.n), -999);
        for (size_t k = 0; k < c.keys.size(); ++k) {
            flags[size_t(c.keys[k])] = 1;
            values[size_t(c.keys[k])] = c.values[k];
        }
        interpolate(flags.data(), values.data(), c.n, 7);
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(values[size_t(i)], c.expected[size_t(i)], 1e-9) << c.name << " at " << i;
    }
    interpolate(nullptr, nullptr, 0, 1); // n = 0 touches nothing
}

TEST(NumberText, LeadingIntegerAndLeadingNumberInTheCLocale)
{
    struct Case {
        const char *text;
        int integer;
        double number;
    };
    const Case cases[] = {
        {" 60.00", 60, 60},       {"-0.7", 0, -0.7},          {"12abc", 12, 12},    {"1e3", 1, 1000},
        {"nan", 0, 0},            {"inf", 0, 0},              {"-inf", 0, 0},       {"0x10", 0, 0},
        {"", 0, 0},               {"abc", 0, 0},              {"\t+7.5e-1x", 7, 0.75}, {"3,5", 3, 3},
        {".5", 0, 0.5},           {"-", 0, 0},                {"1e", 1, 1},         {"2.e+2", 2, 200},
        {"1e999", 1, 0},          {"99999999999", 2147483647, 99999999999.0},
        {"-99999999999", -2147483647 - 1, -99999999999.0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cLeadingInt(QString::fromLatin1(c.text)), c.integer) << '"' << c.text << '"';
        EXPECT_EQ(cLeadingNumber(QString::fromLatin1(c.text)), c.number) << '"' << c.text << '"';
    }
}

TEST(NumberText, FormsStayCUnderARussianLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const std::string cBefore = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "ru_RU.UTF-8"); // where the system has it
    struct Case {
        double value;
        const char *key, *grid, *drag;
    };
    const Case cases[] = {
        {1.0 / 3, "0.333333333333333", "0.333333", "  0.33"},
        {3.5, "3.5", "3.5", "  3.50"},
        {0, "0", "0", "  0.00"},
        {60, "60", "60", " 60.00"},
        {-1234.5678, "-1234.5678", "-1234.57", "-1234.57"},
        {1234567, "1234567", "1.23457e+06", "1234567.00"},
        {1e-7, "1e-07", "1e-07", "  0.00"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(keyNumberText(c.value), QLatin1String(c.key));
        EXPECT_EQ(gridNumberText(c.value), QLatin1String(c.grid));
        EXPECT_EQ(dragNumberText(c.value), QLatin1String(c.drag));
        EXPECT_NEAR(cLeadingNumber(keyNumberText(c.value)), c.value, 1e-14 * std::max(1.0, std::abs(c.value)));
    }
    EXPECT_EQ(cLeadingNumber(QStringLiteral("1,5")), 1.0); // "," is no decimal point here
    std::setlocale(LC_ALL, cBefore.c_str());
    QLocale::setDefault(before);
}

TEST(KeyFrameTable, OneRowPerPictureInTheOrderMade)
{
    KeyFrameTable keys;
    keys.AddKeyframe("a", alphaOnly(1));
    keys.ChangeKeyframe("b", alphaOnly(2)); // none yet: appended
    keys.ChangeKeyframe("c", alphaOnly(3));
    keys.ChangeKeyframe("a", alphaOnly(1.0 / 3)); // overwritten in place
    ASSERT_EQ(keys.keyCount(), 3);
    EXPECT_EQ(keys.FindKeyframe("a"), 1);
    EXPECT_EQ(keys.FindKeyframe("A"), -1); // exact text
    EXPECT_EQ(keys.keyFields(1), (QStringList{"a", "0", "0", "0.333333333333333", "0", "0", "0", "0"}));
    keys.DeleteKeyframe("b");
    keys.DeleteKeyframe("missing");
    EXPECT_EQ(keys.keyCount(), 2);
    EXPECT_EQ(keys.FindKeyframe("c"), 2); // moved up
    EXPECT_EQ(keys.rowCount(), 2);
    EXPECT_EQ(keys.data(keys.index(1, 3)).toString(), "3");
    keys.ClearKeyframes();
    EXPECT_EQ(keys.keyCount(), 0);
}

TEST(KeyFrameTable, KeysReadFromAProjectKeepTheirTexts)
{
    KeyFrameTable keys;
    keys.readKeyframe({"/p/1.jpg", " 60.00", "-2", "500", "1.50", "abc", "nan"}); // Gamma missing
    keys.readKeyframe({"/p/2.jpg", "0", "0", "5", "0", "0", "0", "0"});
    keys.readKeyframe({"/p/1.jpg", " 61.00", "-2", "500", "1.50", "abc", "nan", "1e999"}); // the later one is kept
    ASSERT_EQ(keys.keyCount(), 2);
    EXPECT_EQ(keys.keyFields(1), (QStringList{"/p/1.jpg", " 61.00", "-2", "500", "1.50", "abc", "nan", "1e999"}));

    // Where the values are used they are numbers held in the editor's ranges.
    TuningGrid grid;
    grid.RestoreKeyframes(keys, {"/p/1.jpg"}, 0, 0);
    ASSERT_EQ(grid.frameCount(), 1);
    const FrameTexts expected{"61", "-2", "180", "1.5", "0", "0", "0"};
    EXPECT_EQ(grid.frameTexts(0), expected);
}

TEST(TuningGrid, RestoredForTheRangeAndAfterTheRangeMoves)
{
    const QStringList pictures = pictureList(12);
    TurnTuning turn;
    turn.keys().ChangeKeyframe(pictures[5], alphaOnly(30));
    turn.keys().ChangeKeyframe(pictures[9], alphaOnly(60));
    turn.setTurn(pictures, 0, 11);
    ASSERT_EQ(turn.grid().frameCount(), 12);
    EXPECT_TRUE(turn.grid().isKey(5));
    EXPECT_FALSE(turn.grid().isKey(6));
    EXPECT_EQ(turn.grid().frameTexts(7)[Alpha], "45");
    EXPECT_EQ(turn.grid().frameTexts(0)[Alpha], "48.75"); // 60 at 9 back round to 30 at 5: 3.75 a frame
    EXPECT_EQ(turn.grid().data(turn.grid().index(3, TuningGrid::NumberColumn)).toString(), "3");
    EXPECT_EQ(turn.grid().data(turn.grid().index(5, TuningGrid::KeyColumn)).toString(), "Y");

    // The first frame moved past picture 5 hides its key: one key left, every frame 60.
    turn.setTurn(pictures, 6, 11);
    ASSERT_EQ(turn.grid().frameCount(), 6);
    EXPECT_EQ(column(turn.grid(), Alpha), std::vector<QString>(6, "60"));
    EXPECT_TRUE(turn.grid().isKey(3));
    EXPECT_EQ(turn.framePicture(0), pictures[6]);
    // Moved back, it shows again; the key table never lost it.
    turn.setTurn(pictures, 0, 11);
    EXPECT_EQ(turn.grid().frameTexts(5)[Alpha], "30");
    EXPECT_EQ(turn.keys().keyCount(), 2);
    // A range past the end of the list keeps to the pictures there are.
    turn.setTurn(pictures.mid(0, 8), 2, 11);
    EXPECT_EQ(turn.grid().frameCount(), 6);
    EXPECT_EQ(turn.framePicture(6), QString());
    turn.setTurn({}, 0, 0);
    EXPECT_EQ(turn.grid().frameCount(), 0);
}

TEST(TurnTuning, GesturesMakeAndRemoveKeyFrames)
{
    const QStringList pictures = pictureList(10);
    TurnTuning turn;
    turn.setTurn(pictures, 0, 9);
    EXPECT_EQ(column(turn.grid(), Scale), std::vector<QString>(10, "0")); // no key frames: all 0

    // A slider: the frame's other six values come from the grid as it stands.
    ASSERT_TRUE(turn.setParameter(2, Alpha, 30));
    ASSERT_TRUE(turn.setParameter(6, Scale, 1.0 / 3));
    EXPECT_EQ(turn.keys().keyFields(2), (QStringList{pictures[6], "0", "0", "30", "0.333333333333333", "0", "0", "0"}));
    EXPECT_EQ(turn.grid().frameTexts(6)[Scale], "0.333333");
    EXPECT_EQ(turn.grid().frameTexts(4)[Alpha], "30");
    EXPECT_EQ(turn.grid().sliderPositions(6), (std::array<int, 5>{30, 0, 0, 0, 0}));

    // A drag writes DX and DY in its own form; releasing makes the key.
    ASSERT_TRUE(turn.dragFrame(4, 30, -2.5));
    EXPECT_EQ(turn.grid().frameTexts(4)[DX], " 30.00");
    EXPECT_EQ(turn.grid().frameTexts(4)[DY], " -2.50");
    ASSERT_TRUE(turn.dragFrame(4, 30, 0));
    EXPECT_EQ(turn.grid().frameTexts(4)[DX], " 60.00");
    ASSERT_TRUE(turn.keepFrame(4));
    EXPECT_EQ(turn.keys().keyFields(3)[1 + DX], "60");
    EXPECT_EQ(turn.grid().frameTexts(4)[DX], "60");

    // "Default values" on a frame that was no key: a key of zeros, DX and DY included.
    ASSERT_TRUE(turn.setDefaultValues(8));
    EXPECT_EQ(turn.keys().keyFields(4), (QStringList{pictures[8], "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_TRUE(turn.grid().isKey(8));

    ASSERT_TRUE(turn.clearKeyframe(8));
    EXPECT_FALSE(turn.grid().isKey(8));
    EXPECT_EQ(turn.keys().FindKeyframe(pictures[8]), -1);
    EXPECT_FALSE(turn.setParameter(10, Alpha, 5)); // no such frame
    EXPECT_FALSE(turn.setParameter(-1, Alpha, 5));
    turn.clearAllKeyframes();
    EXPECT_EQ(turn.keys().keyCount(), 0);
    EXPECT_EQ(column(turn.grid(), Alpha), std::vector<QString>(10, "0"));
}

TEST(TuningGrid, TwoKeysForOnePictureTheLaterWins)
{
    // Rows a project could not make through the gestures: the rebuild follows the later one.
    KeyFrameTable keys;
    keys.AddKeyframe("p", alphaOnly(10));
    keys.AddKeyframe("p", alphaOnly(20));
    TuningGrid grid;
    grid.RestoreKeyframes(keys, {"p", "q"}, 0, 1);
    EXPECT_EQ(grid.frameTexts(0)[Alpha], "20");
    EXPECT_EQ(grid.frameTexts(1)[Alpha], "20");
}
