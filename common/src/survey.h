#pragma once
// The survey questionnaire without its window: reading the text that the maker's site sends,
// the five questionnaires built into the programs, the answer texts and the upload body.
//
// A questionnaire text is the id on its first line, then question blocks separated by one
// empty line: the question, its type ("one" or "multi"), then one option per line.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The most questions a questionnaire may hold, and the most options a question may offer.
inline constexpr int kSurveyMaxQuestions = 10;
inline constexpr int kSurveyMaxOptions = 20;

struct SurveyQuestion {
    QString text;
    QString type; // "one": exactly one option; "multi": any number, none included
    QStringList options;
    int position = 0; // the block's place in the site's questionnaire, from 0
};

struct Questionnaire {
    int id = -1; // -1: not from the site, or an id that is not a number; nothing is uploaded
    QList<SurveyQuestion> questions;
    int blocks = 0; // the site's question blocks, asked or not (at most kSurveyMaxQuestions)
};

// The id line of a reply: a decimal integer (blanks around it allowed), else -1; a number
// outside the int range is -1 too.
int parseSurveyId(const QString &line);

// Splits a whole reply: the first line gives the id, the rest the question blocks. Line ends
// may be CR LF or LF. The first kSurveyMaxQuestions blocks are read (empty blocks at the end
// of the reply are no blocks); those that cannot be asked are left out of the questions but
// keep their places: fewer than two lines, a type other than "one" or "multi", no option.
// kSurveyMaxOptions options of each are kept; an empty question list means nothing usable came.
Questionnaire parseQuestionnaire(const QString &reply);

// The answers as the site numbers its questions, blocks entries: answers[i] goes to the place
// of questions[i]; a block that was not asked keeps its place with an empty answer.
QStringList answersInSitePlaces(const QList<SurveyQuestion> &questions, int blocks, const QStringList &answers);

// The built-in questionnaires 0..4, texts as the programs carry them (the id line is empty).
inline constexpr int kBuiltInQuestionnaires = 5;
QString builtInQuestionnaireText(int index);

// Answer texts: a "one" answer is the chosen index; a "multi" answer the checked indexes in
// ascending order joined by ","; the upload joins every question's answer by ";".
QString encodeOneAnswer(int index);
QString encodeMultiAnswer(QList<int> checked);
QString joinSurveyAnswers(const QStringList &answers);
// The stored answer read back: the index of a "one" answer (0 when not a number) and the
// indexes of a "multi" answer (pieces that are not numbers are left out).
int decodeOneAnswer(const QString &answer);
QList<int> decodeMultiAnswer(const QString &answer);

// The anonymous id sent with the answers: 32 upper-case hexadecimal digits of the MD5 of a
// fixed text of the suite, the machine id and the numeric user id, joined by tabs. It stays
// the same for one user on one machine and tells nothing of the host or user name.
QString surveyUserId(const QByteArray &machineId, unsigned userId);
// The same for the running user and this machine (/etc/machine-id, else the D-Bus copy).
QString surveyUserId();

// The body of the answer upload, a form post: TEST_ID, USER_ID and ANSWERS in that order,
// each value percent-encoded.
QByteArray surveyUploadBody(int testId, const QString &userId, const QStringList &answers);

// The text of a reply body in the charset its Content-Type names; UTF-8 when it names none or
// one this system does not know. A byte-order mark is dropped.
QString decodeSurveyReply(const QByteArray &body, const QByteArray &contentType);
