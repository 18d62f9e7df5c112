/*
 * Reads site questionnaires into questions that keep their block positions, builds the five
 * built-in questionnaire texts, and encodes and decodes answers, the anonymous user id, the upload
 * form body and the reply charset. parseQuestionnaire splits a reply into blocks and hands each to
 * parseBlock; a block it rejects still uses up a position. answersInSitePlaces uses those
 * positions to put each answer back in the site's numbering. builtInQuestionnaireText yields texts
 * in the layout parseQuestionnaire reads, where the empty id line gives -1. Nothing here keeps
 * state between calls.
 */
#include "survey.h"

#include "paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <unistd.h>

int parseSurveyId(const QString &line)
{
    // Any text that is not a whole decimal number, an empty line included, leaves ok false and
    // gives -1.
    bool ok = false;
    const int id = line.toInt(&ok, 10);
    return ok ? id : -1;
}

namespace {

// One block: question, type, options; empty lines other than the first one are dropped, so
// an empty question line stays in its place.
bool parseBlock(const QString &block, SurveyQuestion *question)
{
    QStringList lines;
    explode(QStringLiteral("\n"), block, &lines);
    // Walking backwards keeps the indexes still to visit valid while lines are removed, and
    // stopping at 1 leaves an empty question line at index 0.
    for (qsizetype i = lines.size() - 1; i >= 1; --i)
        if (lines[i].isEmpty())
            lines.removeAt(i);
    // A block needs its question, its type and at least one option; for example "Q\none" alone is
    // rejected.
    if (lines.size() < 3)
        return false;
    const QString &type = lines[1];
    if (type != QLatin1String("one") && type != QLatin1String("multi"))
        return false;
    question->text = lines[0];
    question->type = type;
    // mid copies at most kSurveyMaxOptions lines from the third on; extra options are dropped
    // without error.
    question->options = lines.mid(2, kSurveyMaxOptions);
    return true;
}

} // namespace

Questionnaire parseQuestionnaire(const QString &reply)
{
    QString text = reply;
    text.remove(QLatin1Char('\r'));
    Questionnaire result;
    const qsizetype firstEnd = text.indexOf(QLatin1Char('\n'));
    // With no line feed the whole text is the id line, and the reply then carries no blocks.
    result.id = parseSurveyId(text.left(firstEnd < 0 ? text.size() : firstEnd));
    if (firstEnd < 0)
        return result;
    text.remove(0, firstEnd + 1);

    QStringList blocks;
    explode(QStringLiteral("\n\n"), text, &blocks);
    // Line feeds closing the reply make empty blocks that hold no question.
    while (!blocks.isEmpty() && blocks.last().count(QLatin1Char('\n')) == blocks.last().size())
        blocks.removeLast();
    // Blocks past kSurveyMaxQuestions are neither parsed nor counted; for 12 blocks, blocks is 10
    // and only the first 10 are read.
    result.blocks = int(std::min<qsizetype>(blocks.size(), kSurveyMaxQuestions));
    for (int position = 0; position < result.blocks; ++position) {
        SurveyQuestion question;
        if (parseBlock(blocks[position], &question)) {
            // The position is the block's index, not the question's index in the list, so a
            // rejected block leaves a gap: with block 1 rejected, the questions hold positions 0
            // and 2.
            question.position = position;
            result.questions.append(question);
        }
    }
    return result;
}

QStringList answersInSitePlaces(const QList<SurveyQuestion> &questions, int blocks, const QStringList &answers)
{
    // Starts with blocks empty strings, so unasked or unanswered blocks give empty answers in
    // their places.
    QStringList placed(blocks);
    // Answers or questions beyond the shorter list are ignored, and a position outside 0..blocks-1
    // is skipped rather than written out of range.
    for (qsizetype i = 0; i < questions.size() && i < answers.size(); ++i)
        if (questions[i].position >= 0 && questions[i].position < blocks)
            placed[questions[i].position] = answers[i];
    return placed;
}

namespace {

// One built-in question in UTF-8: its text, type and options, laid out as a site block.
struct BuiltInBlock {
    const char *question;
    const char *type;
    std::initializer_list<const char *> options;
};

const BuiltInBlock kWindowsVersion{"Какую версию Windows Вы используете в данный момент?", "one",
                                   {"Windows 10", "Windows 8", "Windows 7", "Windows Vista", "Windows XP"}};
const BuiltInBlock kAge{"Сколько Вам лет?", "one",
                        {"меньше 7", "от 7 до 10", "от 11 до 16", "от 17 до 20", "от 21 до 32", "от 33 до 45",
                         "от 46 до 60", "старше 60"}};
const BuiltInBlock kSettlement{"В каком населённом пункте Вы проживаете?", "one",
                               {"Мегаполис", "Город-миллионник", "От 500 тыс. до 1 млн. человек",
                                "От 100 тыс. до 500 тыс. человек", "От 50 тыс. до 100 тыс. человек",
                                "Менее 50 тыс. человек", "Посёлок", "Село", "Деревня"}};
const BuiltInBlock kSex{"Ваш пол?", "one", {"Мужской", "Женский", "иное"}};
const BuiltInBlock kEducation{"Какое у Вас образование?", "one",
                              {"Я ещё учусь в школе", "Среднее", "Среднее-специальное", "Неполное высшее",
                               "Высшее", "Иное"}};
const BuiltInBlock kSystems{"Какие операционные системы Вы используете для работы?", "multi",
                            {"Windows", "Linux", "MacOS", "FreeBSD", "Android", "Другие Unix-подобная ОС", "Иное"}};
const BuiltInBlock kBrowser{"Ваш любимый браузер?", "one",
                            {"Google Chrome", "Opera", "FireFox", "Edge", "Internet Explorer", "Yandex браузер",
                             "Amigo", "Chromium", "Safari", "Tor"}};
const BuiltInBlock kPhotoEditor{"Какой графический редактор Вы используете для работы с фотографиями?", "multi",
                                {"Photoshop", "Paint Shop Pro", "Gimp", "Paint.NET", "Всроенный редактор Paint"}};
const BuiltInBlock kFileManager{"Какой файловый менеджер Вы используете в Windows?", "multi",
                                {"Explorer", "Total Commander", "FAR", "Free Commander", "Unreal Commander",
                                 "Directory Opus", "Speed Commander", "Double Commander", "Иное"}};
const BuiltInBlock kOccupation{"Ващ род занятий?", "one",
                               {"Безработный", "Военный", "Педагог", "Пенсионер", "Предприниматель", "Рабочий",
                                "Служащий", "Студент", "Учащийся", "Иное"}};

// The blocks of each built-in questionnaire in asking order; one block may appear in several
// questionnaires.
const std::initializer_list<const BuiltInBlock *> kBuiltIn[kBuiltInQuestionnaires] = {
    {&kWindowsVersion, &kAge, &kSettlement, &kSex},
    {&kSex, &kEducation, &kSystems},
    {&kSettlement, &kBrowser, &kAge},
    {&kPhotoEditor, &kEducation, &kSettlement},
    {&kFileManager, &kOccupation, &kAge},
};

} // namespace

QString builtInQuestionnaireText(int index)
{
    // An index out of range gives an empty text, which parseQuestionnaire reads as id -1 with no
    // questions.
    if (index < 0 || index >= kBuiltInQuestionnaires)
        return QString();
    // The empty id line and the first question end with CR LF, every other line with LF.
    QString text = QStringLiteral("\r\n");
    bool first = true;
    // Blocks are joined by an empty line and each option gets its own line, so index 1 starts with
    // CR LF, the kSex question, CR LF, "one" and its three options.
    for (const BuiltInBlock *block : kBuiltIn[index]) {
        if (!first)
            text += QStringLiteral("\n\n");
        text += QString::fromUtf8(block->question);
        text += first ? QStringLiteral("\r\n") : QStringLiteral("\n");
        text += QString::fromUtf8(block->type);
        for (const char *option : block->options)
            text += QLatin1Char('\n') + QString::fromUtf8(option);
        first = false;
    }
    return text;
}

QString encodeOneAnswer(int index)
{
    return QString::number(index);
}

QString encodeMultiAnswer(QList<int> checked)
{
    // checked is taken by value, so sorting leaves the caller's list alone; {3, 1} gives "1,3",
    // and duplicates stay.
    std::sort(checked.begin(), checked.end());
    QStringList parts;
    for (int index : std::as_const(checked))
        parts.append(QString::number(index));
    return parts.join(QLatin1Char(','));
}

QString joinSurveyAnswers(const QStringList &answers)
{
    return answers.join(QLatin1Char(';'));
}

int decodeOneAnswer(const QString &answer)
{
    bool ok = false;
    const int index = answer.toInt(&ok, 10);
    // A text that is not a number, an empty one included, gives 0, the first option.
    return ok ? index : 0;
}

QList<int> decodeMultiAnswer(const QString &answer)
{
    QList<int> indexes;
    // Empty pieces are skipped, so "2,,x,5" gives {2, 5}; an empty answer gives no indexes.
    for (const QString &piece : answer.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int index = piece.toInt(&ok, 10);
        if (ok)
            indexes.append(index);
    }
    return indexes;
}

QString surveyUserId(const QByteArray &machineId, unsigned userId)
{
    // The fixed text keeps this digest apart from any other made of the same machine id.
    const QByteArray text = QByteArrayLiteral("Zirn survey participant") + '\t' + machineId.trimmed() + '\t'
                            + QByteArray::number(userId);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper());
}

QString surveyUserId()
{
    QByteArray machineId;
    // Takes the first of the two files that yields a non-empty id; when neither does, the digest
    // is still made from the empty machine id and the user id.
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            machineId = file.read(256).trimmed();
            if (!machineId.isEmpty())
                break;
        }
    }
    return surveyUserId(machineId, unsigned(getuid()));
}

QByteArray surveyUploadBody(int testId, const QString &userId, const QStringList &answers)
{
    const auto field = [](const char *name, const QString &value) {
        // Percent-encoding keeps "&", "=" and ";" inside a value from splitting the form fields.
        return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    };
    return field("TEST_ID", QString::number(testId)) + '&' + field("USER_ID", userId) + '&'
           + field("ANSWERS", joinSurveyAnswers(answers));
}

QString decodeSurveyReply(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    // Each parameter name is matched without regard to case; when several name a charset, the last
    // one wins.
    for (const QByteArray &parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (trimmed.toLower().startsWith("charset=")) {
            charset = trimmed.mid(8).trimmed();
            // A quoted name such as "\"utf-8\"" loses its quotes before it is looked up.
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        // An unknown name, or bytes that fail to decode in it, fall through to UTF-8 below.
        if (decoder.isValid()) {
            const QString text = decoder(body);
            if (!decoder.hasError())
                return text;
        }
    }
    // On this UTF-8 path the three-byte mark is stripped by hand.
    return QString::fromUtf8(body.startsWith("\xEF\xBB\xBF") ? body.mid(3) : body);
}
