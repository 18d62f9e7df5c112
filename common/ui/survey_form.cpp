/*
 * Runs the survey dialog: each non-spontaneous showing resets the form and downloads a
 * questionnaire, falling back to a built-in one when nothing usable arrives. The progress bar is
 * the cursor: its value is the position of the question shown, counted from 1, and its maximum is
 * the question count plus one. Back and Next move that value, Show1Click redraws the question
 * there, and TestAnswers keeps answers per position so going back restores them. After the last
 * answer a site questionnaire is posted, and closing is refused until endRun.
 */
#include "survey_form.h"

#include "platform.h"
#include "survey_client.h"
#include "plain_text.h"
#include "shown_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <utility>

// The pie picture lives in this library's resources; a static library needs them registered
// by name before the first use.
static void initSurveyResources()
{
    // The macro declares a function and must be used outside any namespace, hence this file-scope
    // wrapper.
    Q_INIT_RESOURCE(survey);
}

// The destructor clears it when it names the form being destroyed, so it does not keep pointing at
// a deleted form.
TFormSocOpros *FormSocOpros = nullptr;

namespace {

// The client area: the question on top, the picture and the answers in the middle, the
// buttons and the progress below, then the status bar.
constexpr int kWidth = 636;
// The window is fixed at 636 x 384, from 44 + 282 + 38 + 20.
constexpr int kTopHeight = 44;
constexpr int kMiddleHeight = 282;
constexpr int kBottomHeight = 38;
constexpr int kStatusHeight = 20;
// Width of the picture column at the left; Panel2 takes the remaining 636 - 217 = 419 pixels.
constexpr int kPictureColumn = 217;

} // namespace

TFormSocOpros::TFormSocOpros(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      IdHTTP1(new SurveyClient(this))
{
    initSurveyResources();
    setWindowTitle(QStringLiteral("Ответьте пожалуйста на несколько простых вопросов..."));
    setFixedSize(kWidth, kTopHeight + kMiddleHeight + kBottomHeight + kStatusHeight);
    TestURL = siteUrl() + QStringLiteral("/socopros_get.php");
    TestURLSave = siteUrl() + QStringLiteral("/socopros_save.php");

    buildQuestionPanel();
    buildMiddle();
    buildButtonPanel();
    buildAnswerSlots();
    // finished does not say which request ended, so request_ records it. Exchanging it to None
    // before the handler runs makes busy() false, and that handler may start the next request.
    connect(IdHTTP1, &SurveyClient::finished, this, [this](bool ok, const QString &text) {
        const Request finished = std::exchange(request_, Request::None);
        if (finished == Request::Download)
            questionnaireArrived(ok, text);
        else if (finished == Request::Upload)
            uploadFinished(ok);
    });
}

TFormSocOpros::~TFormSocOpros()
{
    if (FormSocOpros == this)
        FormSocOpros = nullptr;
}

void TFormSocOpros::buildQuestionPanel()
{
    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(0, 0, kWidth, kTopHeight);
    // Question texts come from the site, so this label shows them as written.
    StaticText1 = plainLabel(panel);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    StaticText1->setFont(font);
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StaticText1->setGeometry(10, 2, kWidth - 20, kTopHeight - 4);
}

void TFormSocOpros::buildMiddle()
{
    Image1 = new QLabel(this);
    Image1->setPixmap(QPixmap(QStringLiteral(":/survey/survey_pie.png")));
    // The 200 x 150 picture is centred in its column: x = (217 - 200) / 2 = 8, y = 44 + (282 -
    // 150) / 2 = 110.
    Image1->setGeometry((kPictureColumn - 200) / 2, kTopHeight + (kMiddleHeight - 150) / 2, 200, 150);

    Panel2 = new QWidget(this);
    // Holds the answer buttons; Show1Click sets their places inside it.
    Panel2->setGeometry(kPictureColumn, kTopHeight, kWidth - kPictureColumn, kMiddleHeight);
}

void TFormSocOpros::buildButtonPanel()
{
    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(0, kTopHeight + kMiddleHeight, kWidth, kBottomHeight);
    const int buttonWidth = 100;
    const int buttonHeight = 28;
    // Centres the buttons vertically: (38 - 28) / 2 = 5.
    const int y = (kBottomHeight - buttonHeight) / 2;

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Назад"), panel);
    BitBtn1->setGeometry(8, y, buttonWidth, buttonHeight);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormSocOpros::BitBtn1Click);

    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Далее"), panel);
    BitBtn2->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    BitBtn2->setGeometry(kWidth - 8 - buttonWidth, y, buttonWidth, buttonHeight);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormSocOpros::BitBtn2Click);

    ProgressBar1 = new QProgressBar(panel);
    ProgressBar1->setTextVisible(false);
    // Fills the space between the buttons: x = 8 + 100 + 16 = 124, width 636 - 248 = 388, 20 high
    // at y = 9.
    ProgressBar1->setGeometry(8 + buttonWidth + 16, y + 4, kWidth - 2 * (8 + buttonWidth + 16), buttonHeight - 8);
    // A range of 0 to 1 at value 0 means no questionnaire yet, and Show1Click and both buttons
    // then do nothing.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    // height() is already the fixed 384 set before this runs, giving y = 364; building the panels
    // before setFixedSize would misplace the bar.
    StatusBar1->setGeometry(0, height() - kStatusHeight, kWidth, kStatusHeight);
}

void TFormSocOpros::buildAnswerSlots()
{
    // Every slot gets both a radio button and a check box, created hidden; Show1Click shows the
    // kind the current question needs and sets its text.
    for (int i = 0; i < kSurveyMaxOptions; ++i) {
        RB[i] = new QRadioButton(QStringLiteral("Выбор %1").arg(i), Panel2);
        RB[i]->hide();
        CB[i] = new QCheckBox(QStringLiteral("Галочка %1").arg(i), Panel2);
        CB[i]->hide();
    }
}

bool TFormSocOpros::busy() const
{
    // Set just before each request and cleared by the finished handler, so it is true only while a
    // reply is awaited.
    return request_ != Request::None;
}

void TFormSocOpros::setRequestTimeouts(int transferMs, int totalMs)
{
    IdHTTP1->setTimeouts(transferMs, totalMs);
}

void TFormSocOpros::setBusy(bool busy)
{
    // The buttons are disabled while a request runs, and the click handlers also check busy().
    BitBtn1->setEnabled(!busy);
    BitBtn2->setEnabled(!busy);
}

void TFormSocOpros::message(const QString &text)
{
    PlainMessageBox::information(this, QApplication::applicationDisplayName(), text);
}

void TFormSocOpros::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window coming back from the task bar is not a new showing.
    if (!event->spontaneous())
        FormShow();
}

void TFormSocOpros::FormShow()
{
    // Every showing starts a new run: earlier answers and questions are cleared, and closing is
    // refused again until endRun.
    TestCloseEnabled = false;
    TestID = -1;
    TestData.clear();
    TestQuestions = 0;
    TestType.clear();
    for (QString &answer : TestAnswers)
        answer.clear();
    StaticText1->clear();
    for (int i = 0; i < kSurveyMaxOptions; ++i) {
        RB[i]->hide();
        CB[i]->hide();
    }
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);

    // Set before get(): finished never arrives before get() returns, and the handler then routes
    // it to questionnaireArrived.
    request_ = Request::Download;
    setBusy(true);
    IdHTTP1->get(QUrl(TestURL));
}

void TFormSocOpros::questionnaireArrived(bool ok, const QString &text)
{
    Questionnaire questionnaire;
    if (ok)
        questionnaire = parseQuestionnaire(text);
    if (questionnaire.questions.isEmpty()) {
        // Nothing usable came: one of the built-in questionnaires, which has no id, so that
        // its answers are not sent as answers to a questionnaire of the site.
        const int index = int(QRandomGenerator::global()->bounded(kBuiltInQuestionnaires));
        // bounded gives an index from 0 to kBuiltInQuestionnaires - 1.
        questionnaire = parseQuestionnaire(builtInQuestionnaireText(index));
        questionnaire.id = -1;
    }
    TestID = questionnaire.id;
    TestData = questionnaire.questions;
    // Kept for the upload, where answersInSitePlaces puts the answers back in the site's
    // numbering.
    siteBlocks_ = questionnaire.blocks;
    TestQuestions = int(TestData.size());

    // With 5 questions the range is 0 to 6: value 1 shows the first question, and 6 is reached
    // only after the fifth is answered.
    ProgressBar1->setRange(0, TestQuestions + 1);
    ProgressBar1->setValue(1);
    for (QString &answer : TestAnswers)
        answer.clear();
    setBusy(false);
    Show1Click();
}

void TFormSocOpros::Show1Click()
{
    // Does nothing before a questionnaire arrives (value 0) and past the last question.
    const int position = ProgressBar1->value();
    if (position < 1 || position > TestQuestions)
        return;
    const SurveyQuestion &question = TestData[position - 1];
    StaticText1->setText(question.text);
    TestType = question.type;
    const int count = int(question.options.size());
    const bool one = TestType == QLatin1String("one");
    // Only questions of type one or multi that have options get answer buttons.
    if (count == 0 || (!one && TestType != QLatin1String("multi")))
        return;

    // Rows are at most 40 apart and shrink so all options fit in Panel2's height less 30: 8
    // options in 282 give min(40, 252 / 8) = 31.
    const int spacing = std::min(40, (Panel2->height() - 30) / count);
    for (int i = 0; i < kSurveyMaxOptions; ++i) {
        QAbstractButton *slot = one ? static_cast<QAbstractButton *>(RB[i]) : CB[i];
        QAbstractButton *other = one ? static_cast<QAbstractButton *>(CB[i]) : RB[i];
        other->hide();
        // Radio buttons are exclusive in their panel: a checked one only unchecks alone.
        slot->setAutoExclusive(false);
        slot->setChecked(false);
        slot->setAutoExclusive(one);
        if (i < count) {
            slot->setText(literalCaption(question.options[i]));
            slot->setGeometry(50, 10 + i * spacing, Panel2->width() - 60, slot->sizeHint().height());
            slot->show();
        } else {
            slot->hide();
        }
    }

    // An answer stored on an earlier visit is checked again; indexes outside the options shown are
    // ignored.
    const QString &stored = TestAnswers[position - 1];
    if (stored.isEmpty())
        return;
    const QList<int> checked = one ? QList<int>{decodeOneAnswer(stored)} : decodeMultiAnswer(stored);
    for (int index : checked)
        if (index >= 0 && index < count)
            (one ? static_cast<QAbstractButton *>(RB[index]) : CB[index])->setChecked(true);
}

void TFormSocOpros::BitBtn2Click()
{
    // Ignored while a request runs, so a double click cannot start a second upload.
    if (busy())
        return;
    const int position = ProgressBar1->value();
    if (position < 1 || position > TestQuestions)
        return;

    QString answer;
    if (TestType == QLatin1String("one")) {
        int chosen = -1;
        // Only visible radio buttons count, and the loop stops at the first checked one.
        for (int i = 0; i < kSurveyMaxOptions && chosen < 0; ++i)
            if (!RB[i]->isHidden() && RB[i]->isChecked())
                chosen = i;
        if (chosen < 0) {
            message(QStringLiteral("Выберите один из вариантов ответа"));
            return;
        }
        answer = encodeOneAnswer(chosen);
    } else if (TestType == QLatin1String("multi")) {
        QList<int> checked;
        for (int i = 0; i < kSurveyMaxOptions; ++i)
            if (!CB[i]->isHidden() && CB[i]->isChecked())
                checked.append(i);
        // A multi question may be answered with nothing checked.
        answer = encodeMultiAnswer(checked);
    } else {
        message(QStringLiteral("Странный тип данных!"));
        return;
    }

    // Stored before moving on, so Back shows it again.
    TestAnswers[position - 1] = answer;
    ProgressBar1->setValue(position + 1);
    // With 5 questions the maximum is 6: answering the fourth moves to 5, which is shown;
    // answering the fifth moves to 6 and ends the questions.
    if (position + 1 < ProgressBar1->maximum()) {
        Show1Click();
        return;
    }

    // The last question is answered.
    if (TestID != -1) {
        // Only a questionnaire from the site, whose id is not -1, is sent; built-in ones go
        // straight to endRun.
        request_ = Request::Upload;
        setBusy(true);
        // The site reads the answers by its own question numbers, blocks it sent but the form
        // could not ask included.
        const QStringList answers = answersInSitePlaces(TestData, siteBlocks_,
                                                        QStringList(TestAnswers, TestAnswers + TestQuestions));
        // Only the first TestQuestions answers are taken, placed where the site expects them.
        IdHTTP1->post(QUrl(TestURLSave), surveyUploadBody(TestID, surveyUserId(), answers));
        return;
    }
    endRun();
}

void TFormSocOpros::uploadFinished(bool ok)
{
    setBusy(false);
    // A failed upload is only reported; the run ends either way and closing is allowed.
    if (!ok)
        message(QStringLiteral("Проблема с сервером, ничего страшного..."));
    endRun();
}

void TFormSocOpros::endRun()
{
    message(QStringLiteral("Спасибо за участие в опросе!"));
    // Set before accept(), so that any later close attempt passes FormCloseQuery.
    TestCloseEnabled = true;
    accept();
}

void TFormSocOpros::BitBtn1Click()
{
    if (busy())
        return;
    const int position = ProgressBar1->value();
    // Back needs a position of 2 or more; on the first question it does nothing.
    if (position >= 2) {
        ProgressBar1->setValue(position - 1);
        Show1Click();
    }
}

void TFormSocOpros::FormCloseQuery(bool &CanClose)
{
    // Until endRun has run, every close attempt is refused with a message.
    if (!TestCloseEnabled) {
        message(QStringLiteral("Сначала ответьте на несколько наших вопросов, пожалуйста"));
        CanClose = false;
    }
}

void TFormSocOpros::reject()
{
    // Escape and the window's close button end in reject(), so this is where the close is refused.
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        QDialog::reject();
}
