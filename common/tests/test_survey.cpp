#include "survey.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// "question|type|option,option" per question, questions joined by " / ".
QString describe(const Questionnaire &questionnaire)
{
    QStringList parts;
    for (const SurveyQuestion &question : questionnaire.questions)
        parts.append(question.text + '|' + question.type + '|' + question.options.join(','));
    return parts.join(QStringLiteral(" / "));
}

QString repeated(const char *block, int times, const char *separator)
{
    QStringList blocks;
    for (int i = 0; i < times; ++i)
        blocks.append(QString::fromUtf8(block).arg(i));
    return blocks.join(QString::fromUtf8(separator));
}

} // namespace

TEST(Survey, ParsesReplies)
{
    struct Case {
        const char *name;
        QString reply;
        int id;
        QString questions;
    };
    const QString manyOptions = "1\nQ\nmulti\n" + repeated("o%1", 25, "\n");
    const Case cases[] = {
        {"LF", "7\nQ1\none\nA\nB\n\nQ2\nmulti\nX\nY", 7, "Q1|one|A,B / Q2|multi|X,Y"},
        {"CR LF", "7\r\nQ1\r\none\r\nA\r\nB\r\n\r\nQ2\r\nmulti\r\nX\r\nY\r\n", 7, "Q1|one|A,B / Q2|multi|X,Y"},
        {"id with blanks", " 12 \nQ\none\nA", 12, "Q|one|A"},
        {"negative id", "-3\nQ\none\nA", -3, "Q|one|A"},
        {"id not a number", "abc\nQ\none\nA", -1, "Q|one|A"},
        {"id with trailing text", "12a\nQ\none\nA", -1, "Q|one|A"},
        {"id beyond int", "2147483648\nQ\none\nA", -1, "Q|one|A"},
        {"empty id line", "\nQ\none\nA", -1, "Q|one|A"},
        {"id only", "5", 5, ""},
        {"empty reply", "", -1, ""},
        {"more than ten blocks", "1\n" + repeated("Q%1\none\nA", 12, "\n\n"), 1,
         repeated("Q%1|one|A", 10, " / ")},
        {"more than twenty options", manyOptions, 1, "Q|multi|" + repeated("o%1", 20, ",")},
        {"empty block in the middle", "1\nQ1\none\nA\n\n\n\nQ2\none\nB", 1, "Q1|one|A / Q2|one|B"},
        {"trailing empty block", "1\nQ1\none\nA\n\n", 1, "Q1|one|A"},
        {"block without options", "1\nQ1\none\n\nQ2\nmulti\nB", 1, "Q2|multi|B"},
        {"block of one line", "1\nQ1\n\nQ2\none\nB", 1, "Q2|one|B"},
        {"unknown type", "1\nQ1\nmany\nA\n\nQ2\none\nB", 1, "Q2|one|B"},
        {"nothing usable", "9\nQ1\nmany\nA\n\nQ2", 9, ""},
        // Three line feeds: the next block starts with an empty question line and its
        // question takes the type's place.
        {"blank line before a block", "1\nQ1\none\nA\n\n\nQ2\none\nB", 1, "Q1|one|A"},
        {"empty lines between options", "1\nQ\none\nA\n\nB", 1, "Q|one|A"},
    };
    for (const Case &c : cases) {
        const Questionnaire q = parseQuestionnaire(c.reply);
        EXPECT_EQ(q.id, c.id) << c.name;
        EXPECT_EQ(describe(q), c.questions) << c.name;
    }
}

// Blocks that cannot be asked keep their places, so that every answer goes back under the
// site's own question number.
TEST(Survey, AnswersKeepTheSitePlacesOfBlocksNotAsked)
{
    struct Case {
        const char *name;
        QString reply;
        int blocks;
        QList<int> positions;
        QStringList answers; // one for each question asked
        QString uploaded;
    };
    const QString elevenWithOneBad = "1\nQ0\nmany\nA\n\n" + repeated("Q%1\none\nA", 10, "\n\n");
    const Case cases[] = {
        {"unknown type first", "77\nВопрос?\nstrange\nA\nB\n\nВторой?\none\nДа\nНет\n", 2, {1}, {"0"}, ";0"},
        {"block without options between", "1\nQ1\none\nA\n\nQ2\nmulti\n\nQ3\nmulti\nB", 3, {0, 2}, {"0", "0"},
         "0;;0"},
        {"empty block in the middle", "1\nQ1\none\nA\n\n\n\nQ2\none\nB", 3, {0, 2}, {"0", ""}, "0;;"},
        {"trailing line feeds", "1\nQ1\none\nA\n\n\n\n", 1, {0}, {"0"}, "0"},
        {"dropped block last", "1\nQ1\nmulti\nA\nB\n\nQ2", 2, {0}, {"0,1"}, "0,1;"},
        // Only the first ten blocks are read: the one dropped among them still counts.
        {"eleven blocks, one dropped", elevenWithOneBad, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9},
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, ";1;2;3;4;5;6;7;8;9"},
    };
    for (const Case &c : cases) {
        const Questionnaire q = parseQuestionnaire(c.reply);
        EXPECT_EQ(q.blocks, c.blocks) << c.name;
        QList<int> positions;
        for (const SurveyQuestion &question : q.questions)
            positions.append(question.position);
        EXPECT_EQ(positions, c.positions) << c.name;
        EXPECT_EQ(joinSurveyAnswers(answersInSitePlaces(q.questions, q.blocks, c.answers)), c.uploaded) << c.name;
    }
}

TEST(Survey, EncodesAnswers)
{
    EXPECT_EQ(encodeOneAnswer(2), "2");
    EXPECT_EQ(encodeMultiAnswer({3, 1}), "1,3");
    EXPECT_EQ(encodeMultiAnswer({}), "");
    EXPECT_EQ(joinSurveyAnswers({"2", "1,3", "0"}), "2;1,3;0");
    EXPECT_EQ(joinSurveyAnswers({"2", "", "0"}), "2;;0");

    struct Case {
        const char *stored;
        int one;
        QList<int> multi;
    };
    const Case cases[] = {
        {"2", 2, {2}},
        {"1,3", 0, {1, 3}},
        {"", 0, {}},
        {"x", 0, {}},
        {"0,x,4", 0, {0, 4}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decodeOneAnswer(QString::fromUtf8(c.stored)), c.one) << c.stored;
        EXPECT_EQ(decodeMultiAnswer(QString::fromUtf8(c.stored)), c.multi) << c.stored;
    }

    EXPECT_EQ(surveyUploadBody(42, "0A1B", {"2", "1,3", "0"}), "TEST_ID=42&USER_ID=0A1B&ANSWERS=2%3B1%2C3%3B0");
}

// Every built-in questionnaire is asked whole: no block is dropped by the parser.
TEST(Survey, BuiltInQuestionnairesParseWhole)
{
    const int expectedQuestions[kBuiltInQuestionnaires] = {4, 3, 3, 3, 3};
    for (int i = 0; i < kBuiltInQuestionnaires; ++i) {
        const QString text = builtInQuestionnaireText(i);
        // The empty id line and the first question end with CR LF, the rest with LF.
        EXPECT_TRUE(text.startsWith("\r\n")) << i;
        EXPECT_EQ(text.count("\r\n"), 2) << i;
        EXPECT_EQ(text.count('\r'), 2) << i;
        const Questionnaire q = parseQuestionnaire(text);
        EXPECT_EQ(q.id, -1) << i;
        EXPECT_EQ(q.questions.size(), expectedQuestions[i]) << i;
        EXPECT_EQ(q.questions.size(), text.count("\n\n") + 1) << i;
        for (const SurveyQuestion &question : q.questions)
            EXPECT_GE(question.options.size(), 3) << i << qPrintable(question.text);
    }
    EXPECT_EQ(builtInQuestionnaireText(kBuiltInQuestionnaires), "");
}

TEST(Survey, UserIdIsStableAndAnonymous)
{
    const QRegularExpression hex32(QStringLiteral("^[0-9A-F]{32}$"));
    const QString id = surveyUserId("0123456789abcdef0123456789abcdef", 1000);
    EXPECT_TRUE(hex32.match(id).hasMatch()) << qPrintable(id);
    EXPECT_EQ(id, surveyUserId("0123456789abcdef0123456789abcdef\n", 1000));
    EXPECT_NE(id, surveyUserId("0123456789abcdef0123456789abcdee", 1000));
    EXPECT_NE(id, surveyUserId("0123456789abcdef0123456789abcdef", 1001));

    // The running user's id comes from this machine's id and the numeric user id only.
    QFile machineIdFile(QStringLiteral("/etc/machine-id"));
    if (machineIdFile.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(surveyUserId(), surveyUserId(machineIdFile.readAll(), unsigned(getuid())));
    }
    EXPECT_TRUE(hex32.match(surveyUserId()).hasMatch());
}

TEST(Survey, DecodesReplyByItsCharset)
{
    struct Case {
        const char *name;
        QByteArray body;
        QByteArray contentType;
        QString text;
    };
    const QString word = QStringLiteral("Опрос");
    const Case cases[] = {
        {"no charset", word.toUtf8(), "text/plain", word},
        {"no content type", word.toUtf8(), "", word},
        {"utf-8 with byte-order mark", "\xEF\xBB\xBF" + word.toUtf8(), "text/plain; charset=utf-8", word},
        {"byte-order mark, no charset", "\xEF\xBB\xBF" + word.toUtf8(), "text/plain", word},
        {"windows-1251", "\xCE\xEF\xF0\xEE\xF1", "text/html; charset=windows-1251", word},
        {"quoted, upper case", "\xCE\xEF\xF0\xEE\xF1", "text/html; CHARSET=\"Windows-1251\"", word},
        {"unknown charset", word.toUtf8(), "text/plain; charset=x-nothing", word},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeSurveyReply(c.body, c.contentType), c.text) << c.name;
}
