/*
 * Builds the launcher window and drives it. The constructor lays out a fixed-size client area,
 * with the card area (Panel1) on the left and the detail panel (Panel2) on the right, opens the
 * database in CurPath and calls loadCards. Card pictures are decoded on cardDecoder_ threads and
 * handed back by queued calls, and the TProgCard widgets are made strictly in row order. Pointer
 * events on card pictures and Image1 pass through eventFilter to the enter, leave and click
 * handlers; entering a card fills the detail panel and starts Timer2, whose ticks fetch slides
 * that slideDecoder_ decodes, tagged with slideRequest_. message() pauses the show and settles
 * which card is still pointed once its box closes.
 */
#include "main_window.h"
#include "status_panels.h"

#include "about_box.h"
#include "launch_targets.h"
#include "platform.h"
#include "survey_client.h"
#include "survey_form.h"
#include "update_check.h"
#include "plain_text.h"
#include "shown_text.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace narvelle {

TForm1 *Form1 = nullptr;

namespace {

// The window's client area; the status bar's height is taken off this height when the central
// widget is sized.
constexpr int kClientWidth = 1280;
constexpr int kClientHeight = 762;
// Panel2's width; Panel1 gets the rest, 1280 - 464 = 816 pixels.
constexpr int kPanel2Width = 464;
// Interval between slides of the show, in milliseconds.
constexpr int kSlideMs = 3000;
// The update check gives up after this long without data, and after kUpdateTotalMs in all.
constexpr int kUpdateTransferMs = 5000;
constexpr int kUpdateTotalMs = 15000;

QPlainTextEdit *readOnlyMemo(QWidget *parent)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    return memo;
}

// Wraps content in a captioned group box; adding content to the box's layout reparents it to the
// box.
QGroupBox *frame(const QString &caption, QWidget *content, QWidget *parent)
{
    auto *box = new QGroupBox(caption, parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addWidget(content);
    return box;
}

} // namespace

// Copies the row's texts into the card and builds its widgets. Cards sit four to a row in 200x360
// cells with a 10-pixel margin, so card 5 is column 1, row 1, placed at (210, 370).
void TProgCard::Add(TForm1 *owner, QWidget *parent, int n, const ProgramCard &card)
{
    id = card.id;
    program = card.program;
    exe = card.exe;
    help = card.help;
    help_url = card.help_url;
    task = card.task;
    result = card.result;

    const int column = n % 4;
    const int row = n / 4;
    Panel = new QFrame(parent);
    Panel->setObjectName(QStringLiteral("ProgCard%1").arg(n));
    Panel->setFrameShape(QFrame::StyledPanel);
    Panel->setGeometry(column * 200 + 10, row * 360 + 10, 180, 340);

    Image = new QLabel(Panel);
    Image->setGeometry(10, 10, kCardPictureWidth, kCardPictureHeight);
    Image->setAlignment(Qt::AlignLeft | Qt::AlignTop); // its own size, from the top-left corner
    Image->setCursor(Qt::PointingHandCursor);
    // Enter, Leave and mouse releases on the picture reach TForm1::eventFilter, which maps the
    // label back to its card through getIndex.
    Image->installEventFilter(owner);

    Label = plainLabel(Panel, cutLongText(program));
    Label->setGeometry(0, 280, 180, 30);
    Label->setAlignment(Qt::AlignCenter);
    QFont font = Label->font();
    font.setPointSize(14);
    Label->setFont(font);

    Button1 = new QPushButton(QStringLiteral("Справка"), Panel);
    Button1->setGeometry(10, 310, 70, 25);
    Button2 = new QPushButton(QStringLiteral("Веб-справка"), Panel);
    Button2->setGeometry(90, 310, 80, 25);
    // Each lambda captures its own button, so the handler gets it as sender and getIndex finds the
    // card. The connections are tied to owner.
    QObject::connect(Button1, &QPushButton::clicked, owner, [owner, b = Button1] { owner->Button1Click(b); });
    QObject::connect(Button2, &QPushButton::clicked, owner, [owner, b = Button2] { owner->Button2Click(b); });
}

TForm1::TForm1(QWidget *parent, const QString &folder)
    : QMainWindow(parent), Timer2(new QTimer(this)), IdHTTP1(new SurveyClient(this))
{
    setWindowTitle(QStringLiteral("Narvelle 2.0"));
    // A single border: minimise and close only, no resizing.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);

    // Menus and the status bar come first, because the client height below uses the status bar's
    // size hint.
    createMenus();
    createStatusBar();
    auto *client = new QWidget(this);
    auto *clientLayout = new QHBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(kClientWidth - kPanel2Width);
    // The cards' buttons are narrow: their captions take the room the style gives to padding.
    Panel1->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 1px; }"));
    clientLayout->addWidget(Panel1);
    createPanel2();
    clientLayout->addWidget(Panel2);
    // With a 22-pixel status bar hint, the client widget becomes 1280x740, so client widget and
    // status bar together fill kClientHeight.
    client->setFixedSize(kClientWidth, kClientHeight - statusBar()->sizeHint().height());
    setCentralWidget(client);
    // The window takes its layout's size and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // One thread for slides, so at most one slide is decoded at a time.
    slideDecoder_.setMaxThreadCount(1);
    Timer2->setInterval(kSlideMs);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    IdHTTP1->setTimeouts(kUpdateTransferMs, kUpdateTotalMs);
    connect(IdHTTP1, &SurveyClient::finished, this, &TForm1::updateReplied);

    // An empty folder falls back to programFolder(). Trailing slashes are dropped but a lone "/"
    // is kept, so "/opt/app//" becomes "/opt/app".
    CurPath = folder.isEmpty() ? programFolder() : folder;
    while (CurPath.size() > 1 && CurPath.endsWith(QLatin1Char('/')))
        CurPath.chop(1);
    DataBase = CurPath + QStringLiteral("/Narvelle.db");
    // If the database does not open, the window stays without cards, and the status texts set in
    // cardsLoaded are never written.
    if (!db_.open(DataBase)) {
        message(QStringLiteral("Ошибка подключения к базе данных"));
        return;
    }
    loadCards();
}

TForm1::~TForm1()
{
    // The TProgCard records are deleted here, while their widgets belong to Panel1 through Qt's
    // parent chain.
    cardDecoder_.clear(); // pictures not started are not decoded for a window that goes
    for (TProgCard *card : ProgCard)
        delete card;
}

void TForm1::createMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("Файл"));
    N6 = file->addAction(QStringLiteral("Проверить обновления"));
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
    file->addSeparator();
    N7 = file->addAction(QStringLiteral("Выход"));
    connect(N7, &QAction::triggered, this, [this] { N7Click(); });

    // The settings menu and its survey entry are built, but the menu is hidden.
    SettingsMenu = menuBar()->addMenu(QStringLiteral("Настройки"));
    SettingsMenu->menuAction()->setVisible(false);
    N9 = SettingsMenu->addAction(QStringLiteral("Соцопрос"));
    connect(N9, &QAction::triggered, this, [this] { N9Click(); });

    QMenu *help = menuBar()->addMenu(QStringLiteral("Помощь"));
    N4 = help->addAction(QStringLiteral("О программе"));
    N4->setShortcut(QKeySequence(QStringLiteral("Ctrl+F1")));
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });
}

// Stretch factors 3, 3, 8 and 2 share the panel's height among task, result, slide area and
// description.
void TForm1::createPanel2()
{
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(kPanel2Width);
    auto *layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(8, 6, 8, 6);

    Label1 = plainLabel(Panel2);
    Label1->setAlignment(Qt::AlignCenter);
    QFont font = Label1->font();
    font.setPixelSize(19);
    font.setBold(true);
    Label1->setFont(font);
    Label1->setMinimumHeight(30);
    layout->addWidget(Label1);

    Memo1 = readOnlyMemo(Panel2);
    Memo2 = readOnlyMemo(Panel2);
    Memo3 = readOnlyMemo(Panel2);
    layout->addWidget(frame(QStringLiteral("Задача"), Memo1, Panel2), 3);
    layout->addWidget(frame(QStringLiteral("Результат"), Memo2, Panel2), 3);

    Image1 = new QLabel(Panel2);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumSize(kPanel2Width - 16, 270);
    // Ignored size policy: a large pixmap cannot grow the panel, and showSlide scales each slide
    // to the area instead.
    Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Image1->installEventFilter(this);
    layout->addWidget(Image1, 8);

    layout->addWidget(frame(QStringLiteral("Описание"), Memo3, Panel2), 2);
    ProgressBar1 = new QProgressBar(Panel2);
    // The range 0..1 at value 0 shows an empty bar until a card is pointed.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    layout->addWidget(ProgressBar1);
}

void TForm1::createStatusBar()
{
    // addStatusPanels is given StatusPanel and these four widths; the first three panels are then
    // centred.
    static const int widths[4] = {150, 500, 500, 50};
    addStatusPanels(statusBar(), StatusPanel, widths);
    for (int i = 0; i < 3; ++i)
        StatusPanel[i]->setAlignment(Qt::AlignCenter);
    statusBar()->setSizeGripEnabled(false);
}

// Starts one decode job per stored row on cardDecoder_. Each result is posted back to the window
// thread with a queued call, so cardDecoded runs there in completion order, not row order. With no
// rows, loading ends at once, and stored.ok decides whether "Load error!" is shown.
void TForm1::loadCards()
{
    Programs = 0;
    StoredCards stored = db_.storedCards();
    if (stored.rows.isEmpty()) {
        cardsLoaded(stored.ok);
        return;
    }
    // A failed statement gives no rows: every row read here is a card to make.
    cardsLoading_ = true;
    // One slot per row, all not done; cardDecoded fills them by index.
    decodedCards_.assign(size_t(stored.rows.size()), DecodedCard());
    for (int n = 0; n < stored.rows.size(); ++n)
        cardDecoder_.start([this, n, row = stored.rows[n], light = Light]() mutable {
            const bool ok = LauncherDatabase::decodeCard(row.png, light, row.card);
            QMetaObject::invokeMethod(
                this, [this, n, card = row.card, ok] { cardDecoded(n, card, ok); }, Qt::QueuedConnection);
        });
}

// Stores the result in slot n, then makes cards from Programs onward while consecutive slots are
// done. Example: with three rows finishing 2, 0, 1, slot 2 waits; slot 0 makes card 0; slot 1 then
// makes cards 1 and 2. A failed slot ends loading and keeps the cards before it.
void TForm1::cardDecoded(int n, const ProgramCard &card, bool ok)
{
    if (!cardsLoading_) // a card before this one failed
        return;
    decodedCards_[size_t(n)] = DecodedCard{true, ok, card};
    while (Programs < int(decodedCards_.size()) && decodedCards_[size_t(Programs)].done) {
        const DecodedCard &next = decodedCards_[size_t(Programs)];
        if (!next.ok) {
            cardsLoaded(false);
            return;
        }
        auto *c = new TProgCard;
        c->Add(this, Panel1, Programs, next.card);
        c->bmp = next.card.normal;
        c->bmpLight = next.card.light;
        c->Image->setPixmap(QPixmap::fromImage(c->bmp));
        c->Panel->show(); // the window may be on show already
        ProgCard[Programs++] = c;
    }
    if (Programs == int(decodedCards_.size()))
        cardsLoaded(true);
}

void TForm1::cardsLoaded(bool ok)
{
    cardsLoading_ = false;
    cardDecoder_.clear(); // the pictures after a failing card are not needed
    decodedCards_.clear();
    if (!ok)
        message(QStringLiteral("Load error! Programs=") + QString::number(Programs));
    // Reached with no rows too, with Programs at 0.
    StatusPanel[0]->setText(QStringLiteral("Програм: ") + QString::number(Programs));
    StatusPanel[1]->setText(QStringLiteral("Для запуска программы щёлкните мышкой по иконке изображения"));
}

// Linear search over the cards made so far: help buttons first, then pictures. Image1 and any
// other object give -1.
int TForm1::getIndex(const QObject *sender) const
{
    if (!sender)
        return -1;
    for (int i = 0; i < Programs; ++i)
        if (ProgCard[i]->Button1 == sender || ProgCard[i]->Button2 == sender)
            return i;
    for (int i = 0; i < Programs; ++i)
        if (ProgCard[i]->Image == sender)
            return i;
    return -1;
}

// Watches card pictures and Image1. Enter and Leave on Image1 also reach the card handlers, which
// ignore it because getIndex gives -1. A release counts as a click only for the left button inside
// the widget, so releasing after dragging off does nothing. The event is passed on to
// QMainWindow::eventFilter, not consumed here.
bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        Image1MouseEnter(watched);
        break;
    case QEvent::Leave:
        Image1MouseLeave(watched);
        break;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (mouse->button() == Qt::LeftButton && widget && widget->rect().contains(mouse->position().toPoint()))
            Image1Click(watched);
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::Image1MouseEnter(QObject *sender)
{
    const int n = getIndex(sender);
    // A message box takes the pointer from the card and gives it back as it closes: that
    // return is no new pointing and must not bring the box straight back.
    if (n < 0 || n == pointedCard_)
        return;
    // A card left while a box had the pointer never heard of it: only one card is lit.
    if (pointedCard_ >= 0)
        ProgCard[pointedCard_]->Image->setPixmap(QPixmap::fromImage(ProgCard[pointedCard_]->bmp));
    TProgCard *card = ProgCard[n];
    // The show stops before the switch, so no tick runs for the old card while the panel is
    // refilled.
    Timer2->stop();
    pointedCard_ = n;
    selectErrorTold_ = false;
    Label1->setText(cutLongText(card->program));
    Memo1->setPlainText(cutLongText(card->task));
    Memo2->setPlainText(cutLongText(card->result));
    card->Image->setPixmap(QPixmap::fromImage(card->bmpLight));
    // Id is the card whose slides Timer2Timer fetches.
    Id = card->id;
    ++slideRequest_; // a slide still being decoded for an earlier pointing is not shown

    int count = 0;
    if (db_.slideCount(Id, count)) {
        slideCount_ = count;
        // Without slides the bar stands empty rather than running a busy animation.
        ProgressBar1->setRange(0, std::max(count, 1));
        ProgressBar1->setValue(0);
    } else {
        message(QStringLiteral("Query error!"));
    }

    Memo3->clear();
    // Clears the slide area and slide_ until the first slide of this card arrives.
    showSlide(QImage());
    ImgURL.clear(); // a click on the empty slide area opens nothing
    // The query-error box above may end with this card left, since message() can call
    // Image1MouseLeave, so the show starts only if the card is still pointed. The first slide is
    // fetched at once, not after the first interval.
    if (slideCount_ > 0 && pointedCard_ == n) {
        Timer2->start();
        Timer2Timer();
    }
}

void TForm1::Image1MouseLeave(QObject *sender)
{
    const int n = getIndex(sender);
    if (n < 0)
        return;
    if (boxUp_ && n == pointedCard_) {
        // The box has the pointer for now; where it is once the box closes decides.
        boxTookPointer_ = true;
        return;
    }
    ProgCard[n]->Image->setPixmap(QPixmap::fromImage(ProgCard[n]->bmp));
    Timer2->stop();
    // Only the pointed card clears pointedCard_; leaving another card just restores its picture.
    if (pointedCard_ == n)
        pointedCard_ = -1;
}

void TForm1::Image1Click(QObject *sender)
{
    // A click on the slide area opens the slide's link, resolved by siteLink against siteUrl(); an
    // invalid result opens nothing.
    if (sender == Image1) {
        const QUrl url = siteLink(ImgURL, siteUrl());
        if (url.isValid())
            QDesktopServices::openUrl(url);
        return;
    }
    const int n = getIndex(sender);
    if (n < 0)
        return;
    // Only a program lying in the launcher's folder, started directly with no arguments.
    const QString program = programInFolder(CurPath, ProgCard[n]->exe);
    if (!program.isEmpty())
        QProcess::startDetached(program, QStringList(), CurPath);
}

// Opens the card's help file with the system's handler when fileInFolder finds it under CurPath.
void TForm1::Button1Click(QObject *sender)
{
    const int n = getIndex(sender);
    if (n < 0)
        return;
    const QString file = fileInFolder(CurPath, ProgCard[n]->help);
    if (!file.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// Opens the card's web help, resolved against siteUrl(), when the result is valid.
void TForm1::Button2Click(QObject *sender)
{
    const int n = getIndex(sender);
    if (n < 0)
        return;
    const QUrl url = siteLink(ProgCard[n]->help_url, siteUrl());
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

// Advances the bar one step, wrapping to 1 after slideCount_, and fetches row position - 1.
// Example: with 3 slides the bar goes 1, 2, 3, 1 and rows 0, 1, 2, 0 are fetched. A tick during a
// decode returns before the bar moves, so no slide is skipped.
void TForm1::Timer2Timer()
{
    if (slideDecoding_)
        return;
    int position = ProgressBar1->value() + 1;
    if (position > slideCount_)
        position = 1;
    ProgressBar1->setValue(position);

    StoredSlide row;
    bool found = false;
    if (!db_.storedSlide(Id, position - 1, row, found)) {
        // A failed query goes through slideDecoded with a null picture, so "Select error!" is
        // shown at most once per pointing.
        slideDecoded(slideRequest_, row, QImage());
        return;
    }
    // A missing row leaves the current slide on show.
    if (!found)
        return;
    // A large slide takes far longer to decode than the window may wait.
    slideDecoding_ = true;
    const quint64 request = slideRequest_;
    // The job gets the row and the slide area's size at this moment; the request number lets
    // slideDecoded drop the result if a newer pointing came meanwhile.
    slideDecoder_.start([this, request, row = std::move(row), box = Image1->contentsRect().size()] {
        const QImage picture = LauncherDatabase::decodeSlide(row.jpeg, box);
        QMetaObject::invokeMethod(
            this, [this, request, row, picture] { slideDecoded(request, row, picture); }, Qt::QueuedConnection);
    });
}

void TForm1::slideDecoded(quint64 request, const StoredSlide &row, const QImage &picture)
{
    // Cleared before the staleness check, so even a dropped result lets the next tick start a
    // decode.
    slideDecoding_ = false;
    if (request != slideRequest_)
        return;
    if (picture.isNull()) {
        // Told once for each pointing, not at every tick.
        if (!selectErrorTold_) {
            selectErrorTold_ = true;
            message(QStringLiteral("Select error!"));
        }
        return;
    }
    Memo3->setPlainText(cutLongText(row.comment));
    ImgURL = row.url;
    showSlide(picture);
}

void TForm1::showSlide(const QImage &picture)
{
    // Kept unscaled in slide_. Example: a 1600x1200 slide in a 448x270 area scales by min(0.28,
    // 0.225) to 360x270.
    slide_ = picture;
    if (picture.isNull()) {
        Image1->clear();
        return;
    }
    const QSize box = Image1->contentsRect().size();
    Image1->setPixmap(QPixmap::fromImage(picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TForm1::N6Click()
{
    if (checking_)
        return; // one request at a time
    // checking_ stays set until SurveyClient's finished signal reaches updateReplied.
    checking_ = true;
    IdHTTP1->get(versionUrl(siteUrl()));
}

void TForm1::updateReplied(bool ok, const QString &text)
{
    checking_ = false;
    // An empty version from newVersionFromReply means nothing is shown; otherwise the product page
    // opens after message returns.
    const QString version = newVersionFromReply(ok, text);
    if (version.isEmpty())
        return;
    message(QStringLiteral(" Доступна новая версия: ") + version);
    QDesktopServices::openUrl(productUrl(siteUrl()));
}

void TForm1::N7Click()
{
    QApplication::quit();
}

void TForm1::N4Click()
{
    // Nothing happens while AboutBox is null; the same holds for FormSocOpros below.
    if (AboutBox)
        AboutBox->exec();
}

void TForm1::N9Click()
{
    if (FormSocOpros)
        FormSocOpros->exec();
}

// Stops the show and shows a box. For a call made while a box is already up, only the outermost
// call manages boxUp_ and boxTookPointer_. Once the outer box closes, the show resumes only if it
// was running and a card is still pointed.
void TForm1::message(const QString &text)
{
    const bool running = Timer2->isActive();
    Timer2->stop();
    const int card = pointedCard_;
    const bool outer = !boxUp_;
    if (outer) {
        boxUp_ = true;
        boxTookPointer_ = false;
    }
    // With the window hidden, the box has no parent.
    PlainMessageBox::information(isVisible() ? this : nullptr, QStringLiteral("Narvelle"), text);
    if (!outer)
        return;
    boxUp_ = false;
    // The pointing goes on when the pointer is back on its card; otherwise the card is left.
    if (boxTookPointer_ && card >= 0 && card == pointedCard_) {
        QLabel *picture = ProgCard[card]->Image;
        if (!picture->rect().contains(picture->mapFromGlobal(QCursor::pos())))
            Image1MouseLeave(picture);
    }
    boxTookPointer_ = false;
    if (running && pointedCard_ >= 0)
        Timer2->start();
}

} // namespace narvelle
