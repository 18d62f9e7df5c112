// Narvelle's window on databases made by each test: the cards and their layout, pointing at a
// card and its slide show, starting programs and opening help and links only where allowed,
// the failures the user is told about, and the update check against a local site.
#include "about_box.h"
#include "launcher_fixture.h"
#include "local_http_server.h"
#include "main_window.h"
#include "picture_fixtures.h"
#include "shown_text.h"
#include "survey_form.h"
#include "window_test_support.h"

#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include <sys/stat.h>

using namespace narvelle;
using namespace narvelle::testing;

namespace {

// A slide interval no test run reaches, for tests that tick the show by hand.
constexpr int kNoTickMs = 24 * 3600 * 1000;

// Closes each message box from the keyboard, as a user would, noting its text: the platform
// then gives the pointer back to what lies under it.
class KeyboardCloser : public QObject
{
public:
    KeyboardCloser()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                told.append(box->text());
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        timer_.start(5);
    }
    QStringList told;

private:
    QTimer timer_;
};

// Moves the pointer to the middle of widget, offset by offset.
void pointAt(QWidget *widget, QPoint offset = {})
{
    QCursor::setPos(widget->mapToGlobal(widget->rect().center() + offset));
}

} // namespace

class NarvelleWindowTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir root;   // holds the launcher's folder and what lies outside it
    QString folder;       // the launcher's folder
    std::unique_ptr<TForm1> form;
    UrlCatcher urls;

    QString dbPath() const { return folder + "/Narvelle.db"; }

    // Opens the window and waits for its cards.
    void open()
    {
        form = std::make_unique<TForm1>(nullptr, folder);
        Form1 = form.get();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY(!form->loadingCards());
    }

    void point(int n)
    {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(form->ProgCard[n]->Image, &enter);
    }
    void leave(int n)
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(form->ProgCard[n]->Image, &leave);
    }
    static QImage rgb32(const QImage &image) { return image.convertToFormat(QImage::Format_RGB32); }
    static QImage shownPicture(QLabel *label) { return rgb32(label->pixmap().toImage()); }

    // An executable script that leaves a file named after it in root when it runs.
    void makeProgram(const QString &path, const QString &marker)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\ntouch '" + QFile::encodeName(root.filePath(marker)) + "'\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A database whose cards' exe, help and slide link are set by the test.
    void makeCards(const QList<ProgramRow> &rows, const QList<SlideRow> &slides = {})
    {
        LauncherDatabaseWriter db;
        QVERIFY(db.create(dbPath()));
        for (const ProgramRow &row : rows)
            QVERIFY(db.addProgram(row));
        for (const SlideRow &slide : slides)
            QVERIFY(db.addSlide(slide));
        db.close();
    }

private slots:
    void init()
    {
        QVERIFY(root.isValid());
        folder = root.filePath("launcher");
        QVERIFY(QDir().mkpath(folder));
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(scheme, &urls, "open");
        urls.opened.clear();
        qputenv("ZIRN_SITE", "http://127.0.0.1:1");
    }
    void cleanup()
    {
        form.reset();
        Form1 = nullptr;
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
        QDir(root.path()).removeRecursively();
        QVERIFY(QDir().mkpath(root.path()));
    }

    // Five programs: four cards in the first row, one at the left of the second; the window's
    // caption, fixed size and status texts.
    void cardsAreLaidOutInRowsOfFour()
    {
        QVERIFY(makeDatabase(dbPath(), 5));
        open();
        QCOMPARE(form->Programs, 5);
        QCOMPARE(form->windowTitle(), QStringLiteral("Narvelle 2.0"));
        const QPoint expected[5] = {{10, 10}, {210, 10}, {410, 10}, {610, 10}, {10, 370}};
        for (int n = 0; n < 5; ++n) {
            TProgCard *card = form->ProgCard[n];
            QCOMPARE(card->Panel->geometry(), QRect(expected[n], QSize(180, 340)));
            QCOMPARE(card->Panel->parentWidget(), form->Panel1);
            QCOMPARE(card->Image->geometry(), QRect(10, 10, 160, 270));
            QCOMPARE(card->Label->text(), programRow(n + 1).program);
            QCOMPARE(card->Button1->text(), QStringLiteral("Справка"));
            QCOMPARE(card->Button2->text(), QStringLiteral("Веб-справка"));
            QCOMPARE(shownPicture(card->Image), rgb32(card->bmp));
        }
        QCOMPARE(form->ProgCard[5], nullptr);
        QCOMPARE(form->Panel1->width(), 816);
        QCOMPARE(form->Panel2->width(), 464);
        QCOMPARE(form->centralWidget()->width() , 1280);
        QCOMPARE(form->centralWidget()->height() + form->statusBar()->height(), 762);
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->StatusPanel[0]->text(), QStringLiteral("Програм: 5"));
        QCOMPARE(form->StatusPanel[1]->text(), QStringLiteral("Для запуска программы щёлкните мышкой по иконке изображения"));
        QVERIFY(!form->SettingsMenu->menuAction()->isVisible());
        QCOMPARE(form->N9->text(), QStringLiteral("Соцопрос"));
    }

    void atMostTwentyCards()
    {
        QVERIFY(makeDatabase(dbPath(), 25));
        open();
        QCOMPARE(form->Programs, 20);
        QCOMPARE(form->ProgCard[19]->id, 20);
        QCOMPARE(form->StatusPanel[0]->text(), QStringLiteral("Програм: 20"));
    }

    // What the user is told when the database is missing or a card picture is broken.
    void databaseFailuresAreReported()
    {
        {
            MessageCatcher messages;
            open();
            QCOMPARE(messages.texts, QStringList{QStringLiteral("Ошибка подключения к базе данных")});
            QCOMPARE(form->Programs, 0);
            QCOMPARE(form->StatusPanel[0]->text(), QString());
            QVERIFY(!QFile::exists(dbPath())); // never made empty by the launcher
            form.reset();
        }
        QList<ProgramRow> rows = {programRow(1), programRow(2), programRow(3)};
        rows[2].pic = "GIF89a broken";
        makeCards(rows);
        MessageCatcher messages;
        open();
        QCOMPARE(messages.texts, QStringList{QStringLiteral("Load error! Programs=2")});
        QCOMPARE(form->Programs, 2);
        QCOMPARE(form->StatusPanel[0]->text(), QStringLiteral("Програм: 2"));
    }

    // Card pictures are decoded off the window thread: the window is built and shown at once,
    // and the cards come in database order as their pictures are ready, a camera-size interlaced
    // one among them. A broken picture is told once the cards before it are made, however soon
    // it fails; no card after it is made.
    void cardsComeInOrderAsTheirPicturesAreDecoded()
    {
        QList<ProgramRow> rows;
        for (int id = 1; id <= 5; ++id)
            rows.append(programRow(id));
        rows[0].pic = fixtures::one_colour_interlaced_png(6000, 4000, 0x50, 4);
        rows[2].pic = "not a png";
        makeCards(rows);
        QStringList told;
        QList<int> madeWhenTold;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                told.append(box->text());
                madeWhenTold.append(form ? form->Programs : -1); // -1: told inside the constructor
                box->done(QMessageBox::Ok);
            }
        });
        closer.start(5);
        form = std::make_unique<TForm1>(nullptr, folder);
        Form1 = form.get();
        QVERIFY(form->loadingCards());
        QCOMPARE(form->Programs, 0);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!form->loadingCards(), 120000); // a camera-size card takes seconds on a busy machine
        QCOMPARE(told, QStringList{QStringLiteral("Load error! Programs=2")});
        QCOMPARE(madeWhenTold, QList<int>{2});
        QCOMPARE(form->Programs, 2);
        QCOMPARE(form->ProgCard[2], nullptr);
        QCOMPARE(form->StatusPanel[0]->text(), QStringLiteral("Програм: 2"));
        for (int n = 0; n < 2; ++n) {
            QVERIFY(form->ProgCard[n]->Panel->isVisible());
            QCOMPARE(form->ProgCard[n]->Label->text(), programRow(n + 1).program);
            QCOMPARE(shownPicture(form->ProgCard[n]->Image), rgb32(form->ProgCard[n]->bmp));
        }
        QCOMPARE(form->ProgCard[0]->bmp.size(), QSize(160, 270));
        QCOMPARE(form->ProgCard[0]->bmp.pixel(159, 269), qRgb(0x50, 0x50, 0x50));
        // Pointing at a card made while the window was on show works as at any other.
        point(1);
        QCOMPARE(form->Label1->text(), programRow(2).program);
        QCOMPARE(shownPicture(form->ProgCard[1]->Image), rgb32(form->ProgCard[1]->bmpLight));
    }

    // The window closed while its card pictures are being decoded: it waits only for those under
    // way, and no card is delivered to the window that has gone.
    void closingWhileCardsAreDecoded()
    {
        QList<ProgramRow> rows;
        for (int id = 1; id <= 20; ++id) {
            rows.append(programRow(id));
            rows.last().pic = fixtures::one_colour_interlaced_png(6000, 4000, 0x50, 4);
        }
        makeCards(rows);
        form = std::make_unique<TForm1>(nullptr, folder);
        Form1 = form.get();
        form->show();
        QVERIFY(form->loadingCards());
        form.reset();
        Form1 = nullptr;
        QTest::qWait(50); // anything queued for the window would run here
    }

    // Names from the database are shown as written: markup in them is not read, so a name
    // naming a picture reads no file, a pipe with no writer included.
    void namesFromTheDatabaseAreShownAsWritten()
    {
        const QString red = root.filePath("red.png");
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(red));
        const QString pipe = root.filePath("pipe");
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QStringList names = {"<b>Жирный</b>", "<h1>Большой</h1>", "<font color=red size=7>Красный</font>",
                                   "<img src=\"" + red + "\">", "<img src=\"" + pipe + "\">"};
        QList<ProgramRow> rows;
        for (int n = 0; n < names.size(); ++n) {
            rows.append(programRow(n + 1));
            rows.last().program = names[n];
        }
        makeCards(rows);
        open();
        QCOMPARE(form->Programs, int(names.size()));
        const auto showsRed = [](QWidget *widget) {
            const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) == qRgb(255, 0, 0))
                        return true;
            return false;
        };
        for (int n = 0; n < names.size(); ++n) {
            QLabel *label = form->ProgCard[n]->Label;
            QCOMPARE(label->text(), names[n]);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY2(!showsRed(label), qPrintable(names[n]));
            point(n);
            QCOMPARE(form->Label1->text(), names[n]);
            QCOMPARE(form->Label1->textFormat(), Qt::PlainText);
            QVERIFY2(!showsRed(form->Label1), qPrintable(names[n]));
            leave(n);
        }
    }

    // Pointing at a card with three slides: lightened picture, texts, slides in order_id
    // order, wrapping after the last; leaving stops the show on the slide shown.
    void pointingRunsTheSlideShow()
    {
        QVERIFY(makeDatabase(dbPath(), 2, {3, 0}));
        open();
        TProgCard *card = form->ProgCard[0];
        point(0);
        QCOMPARE(form->Label1->text(), card->program);
        QCOMPARE(form->Memo1->toPlainText(), card->task);
        QCOMPARE(form->Memo2->toPlainText(), card->result);
        QCOMPARE(shownPicture(card->Image), rgb32(card->bmpLight));
        QCOMPARE(form->Id, 1);
        QVERIFY(form->Timer2->isActive());
        QCOMPARE(form->Timer2->interval(), 3000);
        // The test ticks by hand: waits for decodes on a busy machine must not meet a real tick.
        form->Timer2->setInterval(kNoTickMs);
        QCOMPARE(form->ProgressBar1->maximum(), 3);
        // Each slide is decoded off the window thread and shown when it is ready.
        for (int shown : {1, 2, 3, 1, 2}) {
            QCOMPARE(form->ProgressBar1->value(), shown);
            QTRY_COMPARE(form->Memo3->toPlainText(), QStringLiteral("Слайд %1").arg(shown));
            QCOMPARE(form->ImgURL, QStringLiteral("/gallery/1_%1.html").arg(shown));
            QVERIFY(!form->Image1->pixmap().isNull());
            form->Timer2Timer();
        }
        // The link of the slide on show (3), on the site.
        QTRY_COMPARE(form->Memo3->toPlainText(), QStringLiteral("Слайд 3"));
        QTest::mouseClick(form->Image1, Qt::LeftButton);
        QCOMPARE(urls.opened, QList<QUrl>{QUrl("http://127.0.0.1:1/gallery/1_3.html")});

        leave(0);
        QVERIFY(!form->Timer2->isActive());
        QCOMPARE(shownPicture(card->Image), rgb32(card->bmp));
        QCOMPARE(form->Memo3->toPlainText(), QStringLiteral("Слайд 3"));

        // A card without slides: texts filled, slide area and link emptied, an empty bar.
        urls.opened.clear();
        point(1);
        QCOMPARE(form->Label1->text(), form->ProgCard[1]->program);
        QVERIFY(!form->Timer2->isActive());
        QVERIFY(form->Image1->pixmap().isNull());
        QCOMPARE(form->Memo3->toPlainText(), QString());
        QCOMPARE(form->ProgressBar1->value(), 0);
        QVERIFY(form->ProgressBar1->maximum() > form->ProgressBar1->minimum()); // no busy animation
        QCOMPARE(form->ImgURL, QString());
        QTest::mouseClick(form->Image1, Qt::LeftButton);
        QVERIFY(urls.opened.isEmpty());
    }

    // The window closed while a slide is being decoded: it waits for the decode, and the
    // decode's result is never delivered to the window that has gone.
    void closingWhileASlideIsDecoded()
    {
        QVERIFY(makeDatabase(dbPath(), 1, {3}));
        open();
        point(0);
        form->Timer2Timer(); // a second decode under way, or queued behind the first
        form.reset();
        Form1 = nullptr;
        QTest::qWait(50); // anything queued for the window would run here
    }

    // A slide that cannot be read is reported once, not at every tick.
    void aFailingSlideIsReportedOnce()
    {
        SlideRow broken = slideRow(1, 1);
        broken.pic = "no jpeg";
        makeCards({programRow(1)}, {broken, slideRow(1, 2)});
        open();
        MessageCatcher messages;
        point(0);
        QTRY_COMPARE(messages.texts, QStringList{QStringLiteral("Select error!")});
        form->Timer2->setInterval(kNoTickMs); // ticked by hand
        form->Timer2Timer(); // slide 2 reads
        QTRY_COMPARE(form->Memo3->toPlainText(), QStringLiteral("Слайд 2"));
        form->Timer2Timer(); // slide 1 fails again, silently
        QTRY_COMPARE(form->ProgressBar1->value(), 1);
        QTest::qWait(50);
        form->Timer2Timer();
        QTest::qWait(50);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(form->Timer2->isActive()); // the show goes on after the message
    }

    // With the slides table missing, "Query error!" is told once for each pointing at a card,
    // the pointer moved by the platform: the box, closed from the keyboard, gives the card back
    // to the pointer resting on it, and that return is no new pointing; leaving the card and
    // coming back is.
    void aFailingSlideCountIsToldOncePerPointing()
    {
        LauncherDatabaseWriter db;
        QVERIFY(db.create(dbPath()));
        QVERIFY(db.addProgram(programRow(1)));
        QVERIFY(db.addProgram(programRow(2)));
        QVERIFY(db.exec(QStringLiteral("drop table images")));
        db.close();
        open();
        KeyboardCloser closer;
        QStringList &told = closer.told;
        QLabel *first = form->ProgCard[0]->Image;
        const QStringList once{QStringLiteral("Query error!")};

        pointAt(first);
        QTRY_COMPARE(told, once);
        QCOMPARE(form->Label1->text(), form->ProgCard[0]->program);
        // The pointer rests on the card and moves a little: the card is entered again.
        pointAt(first, {3, 3});
        pointAt(first, {-3, 2});
        QTest::qWait(50);
        QCOMPARE(told, once);

        // Leaving and coming back is a new pointing.
        pointAt(form->Panel2);
        pointAt(first);
        QTRY_COMPARE(told, QStringList(2, once[0]));

        // Another card, pointed at after the box closed elsewhere, tells it at once.
        QLabel *second = form->ProgCard[1]->Image;
        pointAt(second);
        QTRY_COMPARE(told, QStringList(3, once[0]));
        QCOMPARE(form->Label1->text(), form->ProgCard[1]->program);
    }

    // Another program holding the database's write lock: the start-up tells the connection
    // failed, and a pointing with both statements failing tells "Query error!" and
    // "Select error!" once each; closing either box is no new pointing.
    void aLockedDatabaseTellsEachFailureOncePerPointing()
    {
        QVERIFY(makeDatabase(dbPath(), 1, {2}));
        {
            DatabaseLock lock(dbPath());
            QVERIFY(lock.locked());
            MessageCatcher messages;
            open();
            QCOMPARE(messages.texts, QStringList{QStringLiteral("Ошибка подключения к базе данных")});
            QCOMPARE(form->Programs, 0);
            form.reset();
        }
        open();
        KeyboardCloser closer;
        QStringList &told = closer.told;
        QLabel *card = form->ProgCard[0]->Image;
        pointAt(card);
        QTRY_COMPARE(form->Memo3->toPlainText(), QStringLiteral("Слайд 1"));
        pointAt(form->Panel2);
        QTRY_VERIFY(!form->Timer2->isActive());

        DatabaseLock lock(dbPath());
        QVERIFY(lock.locked());
        pointAt(card);
        const QStringList both{QStringLiteral("Query error!"), QStringLiteral("Select error!")};
        QTRY_COMPARE(told, both);
        QTest::qWait(100);
        QCOMPARE(told, both);
        QCOMPARE(shownPicture(card), rgb32(form->ProgCard[0]->bmpLight)); // still the pointed card
        pointAt(form->Panel2);
        QTRY_COMPARE(shownPicture(card), rgb32(form->ProgCard[0]->bmp));
    }

    // Texts from the database longer than the window lays out at once are cut with "…";
    // shorter ones are shown whole.
    void longTextsFromTheDatabaseAreCut()
    {
        const QString whole(kShownTextLimit, QLatin1Char('t'));
        const QString longer = QString(kShownTextLimit, QLatin1Char('r')) + QLatin1Char('R');
        const QString huge(200000, QLatin1Char('c'));
        ProgramRow row = programRow(1);
        row.program = longer;
        row.task = whole;
        row.result = longer;
        SlideRow slide = slideRow(1, 1);
        slide.comment = huge;
        makeCards({row}, {slide});
        open();
        const QString cut = QString(kShownTextLimit - 1, QLatin1Char('r')) + QChar(0x2026);
        QCOMPARE(form->ProgCard[0]->Label->text(), cut);
        point(0);
        QCOMPARE(form->Label1->text(), cut);
        QCOMPARE(form->Memo1->toPlainText(), whole);
        QCOMPARE(form->Memo2->toPlainText(), cut);
        QTRY_COMPARE(form->Memo3->toPlainText(), QString(kShownTextLimit - 1, QLatin1Char('c')) + QChar(0x2026));
    }

    // Clicking a picture starts only a program inside the launcher's folder; help files and
    // links open only inside the folder and on the web.
    void onlyProgramsAndFilesOfTheFolderAreOpened()
    {
        makeProgram(folder + "/Prog", "started-prog");
        makeProgram(root.filePath("x"), "started-outside");
        QFile help(folder + "/Prog.chm");
        QVERIFY(help.open(QIODevice::WriteOnly));
        help.close();

        QList<ProgramRow> rows;
        const QString exes[4] = {"../x", root.filePath("x"), "/bin/sh", "Prog"};
        const QString helps[4] = {"../x", root.filePath("x"), "Missing.chm", "Prog.chm"};
        const QString links[4] = {"file:///etc/passwd", "javascript:alert(1)", "https://help.example/p", "/help/prog.html"};
        for (int n = 0; n < 4; ++n) {
            ProgramRow row = programRow(n + 1);
            row.exe = exes[n];
            row.help = helps[n];
            row.help_url = links[n];
            rows.append(row);
        }
        makeCards(rows);
        open();
        for (int n = 0; n < 4; ++n) {
            QTest::mouseClick(form->ProgCard[n]->Image, Qt::LeftButton);
            QTest::mouseClick(form->ProgCard[n]->Button1, Qt::LeftButton);
            QTest::mouseClick(form->ProgCard[n]->Button2, Qt::LeftButton);
        }
        // The last card's program runs; the others were never started.
        QTRY_VERIFY(QFile::exists(root.filePath("started-prog")));
        QVERIFY(!QFile::exists(root.filePath("started-outside")));
        const QList<QUrl> expected = {QUrl("https://help.example/p"),
                                      QUrl::fromLocalFile(QFileInfo(folder + "/Prog.chm").canonicalFilePath()),
                                      QUrl("http://127.0.0.1:1/help/prog.html")};
        QCOMPARE(urls.opened, expected);
    }

    void aSlideLinkOtherThanAWebPageIsNotOpened()
    {
        makeCards({programRow(1)}, {slideRow(1, 1, "file:///etc/passwd")});
        open();
        point(0);
        QTRY_COMPARE(form->ImgURL, QStringLiteral("file:///etc/passwd"));
        QTest::mouseClick(form->Image1, Qt::LeftButton);
        QVERIFY(urls.opened.isEmpty());
    }

    // The site's answers: only another version is announced, with the product page opened.
    void updateCheckAnnouncesOnlyAnotherVersion_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("announced");
        QTest::newRow("same") << 200 << QByteArray("1.1") << QString();
        QTest::newRow("newer") << 200 << QByteArray("1.2") << QString("1.2");
        QTest::newRow("same with line end") << 200 << QByteArray("1.1\n") << QString();
        QTest::newRow("empty") << 200 << QByteArray() << QString();
        QTest::newRow("error page") << 200 << QByteArray("<html><body>oops</body></html>") << QString();
        QTest::newRow("server error") << 500 << QByteArray("1.2") << QString();
    }
    void updateCheckAnnouncesOnlyAnotherVersion()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, announced);
        LocalHttpServer site;
        LocalHttpServer::Reply answer;
        answer.status = status;
        answer.contentType = "text/plain";
        answer.body = reply;
        site.setReply("/version.php", answer);
        qputenv("ZIRN_SITE", site.base());
        QVERIFY(makeDatabase(dbPath(), 1));
        open();
        MessageCatcher messages;
        form->N6->trigger();
        QVERIFY(form->checkingUpdates()); // the window does not wait for the answer
        form->N6->trigger();              // one request at a time
        QTRY_VERIFY(!form->checkingUpdates());
        QCOMPARE(site.requests.size(), 1);
        QCOMPARE(site.requests[0].method, QByteArray("GET"));
        QCOMPARE(site.requests[0].path, QByteArray("/version.php?id=72"));
        if (announced.isEmpty()) {
            QVERIFY(messages.texts.isEmpty());
            QVERIFY(urls.opened.isEmpty());
        } else {
            QTRY_COMPARE(messages.texts, QStringList{" Доступна новая версия: " + announced});
            QTRY_COMPARE(urls.opened, QList<QUrl>{QUrl(site.base() + "/product.php?id=72")});
        }
    }

    // "О программе" shows the about box and the hidden "Соцопрос" the survey form, modally.
    void menuItemsOpenTheAboutBoxAndTheSurvey()
    {
        qputenv("ZIRN_SITE", "http://127.0.0.1:" + QByteArray::number(LocalHttpServer::closedPort()));
        QVERIFY(makeDatabase(dbPath(), 1));
        open();
        AboutBox = new TAboutBox(AboutProgram::Narvelle, form.get());
        FormSocOpros = new TFormSocOpros(form.get());
        QList<QWidget *> shown;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal == AboutBox) {
                shown.append(modal);
                AboutBox->accept();
            } else if (modal == FormSocOpros && !FormSocOpros->busy()) {
                shown.append(modal);
                FormSocOpros->TestCloseEnabled = true;
                FormSocOpros->close();
            }
        });
        closer.start(5);
        form->N4->trigger();
        form->N9->trigger();
        QCOMPARE(shown, (QList<QWidget *>{AboutBox, FormSocOpros}));
        QCOMPARE(form->N4->shortcut(), QKeySequence(QStringLiteral("Ctrl+F1")));
        AboutBox = nullptr; // owned by the window
        FormSocOpros = nullptr;
    }

    void anUnreachableSiteIsSilent()
    {
        qputenv("ZIRN_SITE", "http://127.0.0.1:" + QByteArray::number(LocalHttpServer::closedPort()));
        QVERIFY(makeDatabase(dbPath(), 1));
        open();
        MessageCatcher messages;
        form->N6->trigger();
        QTRY_VERIFY(!form->checkingUpdates());
        QVERIFY(messages.texts.isEmpty());
        QVERIFY(urls.opened.isEmpty());
    }
};

QTEST_MAIN(NarvelleWindowTest)
#include "ui_main_window.moc"
