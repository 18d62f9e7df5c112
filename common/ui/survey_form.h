#pragma once
// The survey form of the Russian programs: downloads a questionnaire from the maker's site
// (or takes one of the built-in ones when that fails), walks the user through its questions
// with radio buttons or check boxes and uploads the answers with an anonymous id.
//
// A program creates it once with its main window as parent and shows it modally when the
// user asks; every showing is a new run that can only be closed after the last "Далее".

#include "survey.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QWidget;
class SurveyClient;

class TFormSocOpros : public QDialog
{
    Q_OBJECT
public:
    explicit TFormSocOpros(QWidget *parent = nullptr);
    ~TFormSocOpros() override;

    // Handlers.
    void FormShow();
    void Show1Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void FormCloseQuery(bool &CanClose);

    // True while the questionnaire is downloaded or the answers are uploaded; the buttons
    // are disabled meanwhile.
    bool busy() const;

    // The bounds of each request: no data for transferMs ends it, and so does totalMs in all.
    void setRequestTimeouts(int transferMs, int totalMs);

    int TestID = -1;
    QString TestURL;
    QString TestURLSave;
    QString TestAnswers[kSurveyMaxQuestions];
    QString TestType;
    int TestQuestions = 0;
    bool TestCloseEnabled = false;
    QList<SurveyQuestion> TestData;

    QLabel *StaticText1;
    QLabel *Image1;
    QWidget *Panel2;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QProgressBar *ProgressBar1;
    QStatusBar *StatusBar1;
    QRadioButton *RB[kSurveyMaxOptions];
    QCheckBox *CB[kSurveyMaxOptions];

protected:
    void showEvent(QShowEvent *event) override;
    // Esc and the window's close button both end here: the close guard applies to both.
    void reject() override;

private:
    void buildQuestionPanel();
    void buildMiddle();
    void buildButtonPanel();
    void buildAnswerSlots();

    void questionnaireArrived(bool ok, const QString &text);
    void uploadFinished(bool ok);
    void endRun();
    void setBusy(bool busy);
    void message(const QString &text);

    SurveyClient *IdHTTP1;
    int siteBlocks_ = 0; // the question blocks of the site's questionnaire, asked or not
    enum class Request { None, Download, Upload } request_ = Request::None;
};

// The program's one survey form, created by its entry point.
extern TFormSocOpros *FormSocOpros;
