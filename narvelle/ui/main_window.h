#pragma once
// Narvelle's window: a card for each program of the suite found in Narvelle.db beside the
// launcher. Pointing at a card's picture lightens it, shows the program's task and result and
// runs its slide show; clicking the picture starts the program. The "Файл" menu checks the
// maker's site for a newer version.

#include "launcher_database.h"

#include <QMainWindow>
#include <QString>
#include <QThreadPool>

#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QFrame;
class QTimer;
class QWidget;
class SurveyClient;

namespace narvelle {

class TForm1;

// One card: its panel, picture, name and help buttons, the texts of its database row and
// the normal and lightened pictures.
class TProgCard
{
public:
    // Builds card number n inside parent; picture events go to owner's event filter, the
    // buttons to its help handlers.
    void Add(TForm1 *owner, QWidget *parent, int n, const ProgramCard &card);

    QFrame *Panel = nullptr;
    QLabel *Image = nullptr;
    QLabel *Label = nullptr;
    QPushButton *Button1 = nullptr; // "Справка"
    QPushButton *Button2 = nullptr; // "Веб-справка"
    QString program, exe, help, help_url, task, result;
    QImage bmp;      // the picture as stored
    QImage bmpLight; // lightened, while the pointer is on the picture
    int id = 0;
};

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // folder: where Narvelle.db and the programs lie (the launcher's own folder).
    explicit TForm1(QWidget *parent = nullptr, const QString &folder = QString());
    ~TForm1() override;

    // The card whose picture or help button is sender; -1 for anything else.
    int getIndex(const QObject *sender) const;

    // Handlers.
    void Image1MouseEnter(QObject *sender);
    void Image1MouseLeave(QObject *sender);
    void Image1Click(QObject *sender);
    void Button1Click(QObject *sender);
    void Button2Click(QObject *sender);
    void Timer2Timer();
    void N6Click(); // "Проверить обновления"
    void N7Click(); // "Выход"
    void N4Click(); // "О программе"
    void N9Click(); // "Соцопрос"

    // True while the update check waits for the site.
    bool checkingUpdates() const { return checking_; }
    // True while card pictures are being decoded: the cards come one by one as theirs are ready.
    bool loadingCards() const { return cardsLoading_; }

    QString CurPath;
    QString DataBase;
    TProgCard *ProgCard[kMaxCards] = {};
    int Programs = 0;
    int Id = -1;
    QString ImgURL;
    int Light = 10;

    QWidget *Panel1;
    QWidget *Panel2;
    QLabel *Label1;
    QPlainTextEdit *Memo1;
    QPlainTextEdit *Memo2;
    QPlainTextEdit *Memo3;
    QLabel *Image1;
    QProgressBar *ProgressBar1;
    QLabel *StatusPanel[4];
    QTimer *Timer2;
    QAction *N6;
    QAction *N7;
    QAction *N4;
    QAction *N9;
    QMenu *SettingsMenu; // "Настройки", not shown

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenus();
    void createPanel2();
    void createStatusBar();
    // Reads the cards' rows and has their pictures decoded off the window thread, several at
    // a time; a camera-size interlaced picture takes about a second.
    void loadCards();
    // Card n's pictures, decoded (ok) or refused: the cards are made in database order as their
    // pictures are ready, up to the first that failed.
    void cardDecoded(int n, const ProgramCard &card, bool ok);
    // The end of the loading: "Load error!" when a row or picture failed, and the status texts.
    void cardsLoaded(bool ok);
    void showSlide(const QImage &picture);
    // A slide decoded by slideDecoder_ for request: shown, or its failure told, when no newer
    // pointing has come since.
    void slideDecoded(quint64 request, const StoredSlide &row, const QImage &picture);
    void updateReplied(bool ok, const QString &text);
    // A message box; the slide show waits while it is up.
    void message(const QString &text);

    LauncherDatabase db_;
    SurveyClient *IdHTTP1;
    bool checking_ = false;
    int slideCount_ = 0;
    int pointedCard_ = -1;        // the card under the pointer, -1 for none
    bool boxUp_ = false;          // a message box is up
    bool boxTookPointer_ = false; // the pointed card was left for the box while it was up
    bool selectErrorTold_ = false; // a failing slide was reported in this pointing
    QImage slide_;                // the slide on show, as decoded for the slide area
    // Slides are decoded off the window thread, one at a time; a tick while one is being
    // decoded waits for the next. A pointing at a card makes a new request, so that a slide
    // decoded late for an earlier one is dropped.
    bool slideDecoding_ = false;
    quint64 slideRequest_ = 0;
    // The card pictures decoded so far, by card number, until every card is made.
    struct DecodedCard {
        bool done = false;
        bool ok = false;
        ProgramCard card;
    };
    std::vector<DecodedCard> decodedCards_;
    bool cardsLoading_ = false;
    // Last: destroyed first, waiting for the pictures being decoded before the window goes.
    QThreadPool cardDecoder_;
    QThreadPool slideDecoder_;
};

extern TForm1 *Form1;

} // namespace narvelle
