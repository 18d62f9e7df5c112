// The survey form against a local site: a downloaded questionnaire answered and sent, every
// kind of failed download falling back to a built-in questionnaire, and the guards.
#include "local_http_server.h"
#include "survey_client.h"
#include "survey_form.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the heap in use (sanitizer/allocator_interface.h, which
// not every compiler installs).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

const QByteArray kQuestionnaire = "42\r\n"
                                  "Какой формат?\r\n"
                                  "one\r\n"
                                  "JPEG\r\n"
                                  "PNG\r\n"
                                  "GIF\r\n"
                                  "\r\n"
                                  "Что снимаете?\r\n"
                                  "multi\r\n"
                                  "Пейзажи\r\n"
                                  "Портреты\r\n"
                                  "Город\r\n"
                                  "Животных\r\n"
                                  "\r\n"
                                  "Сколько камер?\r\n"
                                  "one\r\n"
                                  "Одна\r\n"
                                  "Две и больше\r\n";

// The first question of every built-in questionnaire.
const QStringList kBuiltInFirstQuestions = {
    "Какую версию Windows Вы используете в данный момент?",
    "Ваш пол?",
    "В каком населённом пункте Вы проживаете?",
    "Какой графический редактор Вы используете для работы с фотографиями?",
    "Какой файловый менеджер Вы используете в Windows?",
};

template <typename Button>
int visibleCount(Button *const (&buttons)[kSurveyMaxOptions])
{
    int count = 0;
    for (int i = 0; i < kSurveyMaxOptions; ++i)
        count += buttons[i]->isHidden() ? 0 : 1;
    return count;
}

// The memory this process holds, in KiB: its resident size, or under AddressSanitizer, whose
// quarantine keeps freed blocks resident, the heap it has handed out and not taken back.
qint64 residentKb()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes() / 1024);
#endif
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(LocalHttpServer::Reply)

class SurveyFormTest : public QObject
{
    Q_OBJECT
private:
    // Creates the form for the given site, shows it and waits for the first question.
    std::unique_ptr<TFormSocOpros> open(const QByteArray &site)
    {
        qputenv("ZIRN_SITE", site);
        auto form = std::make_unique<TFormSocOpros>();
        form->show();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!form->busy(), 5000); }();
        return form;
    }

    // Has server give questions, a UTF-8 text, as the site's questionnaire.
    static void serveQuestions(LocalHttpServer &server, const QByteArray &questions)
    {
        server.setReply("/socopros_get.php", {200, "text/plain; charset=utf-8", questions, {}, false, 0});
    }

    // Answers every question with the first option ("multi" ones with none) until the end.
    static void answerAll(TFormSocOpros &form)
    {
        for (int i = 0; i < kSurveyMaxQuestions && form.isVisible(); ++i) {
            if (form.TestType == QLatin1String("one"))
                form.RB[0]->click();
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
            QTRY_VERIFY(!form.busy());
        }
    }

private slots:
    void downloadedQuestionnaireIsAnsweredAndSent_data()
    {
        QTest::addColumn<bool>("redirected");
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("accepted") << false << 200 << QStringList{"Спасибо за участие в опросе!"};
        QTest::newRow("redirected download, server error on upload")
            << true << 500 << QStringList{"Проблема с сервером, ничего страшного...", "Спасибо за участие в опросе!"};
    }
    void downloadedQuestionnaireIsAnsweredAndSent()
    {
        QFETCH(bool, redirected);
        QFETCH(int, uploadStatus);
        QFETCH(QStringList, messages);
        LocalHttpServer server;
        // The site's cookie set with the questionnaire goes back with the answers.
        if (redirected) {
            server.setReply("/socopros_get.php", {302, "text/html", "", {"Location: /survey/today.txt"}, false, 0});
            server.setReply("/survey/today.txt", {200, "text/plain", kQuestionnaire, {"Set-Cookie: visit=7; Path=/"}, false, 0});
        } else {
            server.setReply("/socopros_get.php", {200, "text/plain", kQuestionnaire, {"Set-Cookie: visit=7; Path=/"}, false, 0});
        }
        server.setReply("/socopros_save.php", {uploadStatus, "text/html", "ok", {}, false, 0});
        MessageCatcher catcher;
        auto form = open(server.base());

        QCOMPARE(form->TestID, 42);
        QCOMPARE(form->StaticText1->text(), QStringLiteral("Какой формат?"));
        QCOMPARE(visibleCount(form->RB), 3);
        QCOMPARE(visibleCount(form->CB), 0);
        QCOMPARE(form->RB[1]->text(), QStringLiteral("PNG"));
        QCOMPARE(form->ProgressBar1->maximum(), 4);
        const LocalHttpServer::Request get = server.requests.value(0);
        QCOMPARE(get.method, QByteArray("GET"));
        QCOMPARE(get.headers.value("user-agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(get.headers.value("accept"), QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));

        form->RB[2]->click();
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        QCOMPARE(form->StaticText1->text(), QStringLiteral("Что снимаете?"));
        QCOMPARE(visibleCount(form->CB), 4);
        QCOMPARE(visibleCount(form->RB), 0);
        form->CB[3]->click();
        form->CB[1]->click();
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        // Back to the second question: its answer is shown again.
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        QCOMPARE(form->StaticText1->text(), QStringLiteral("Что снимаете?"));
        QVERIFY(!form->CB[0]->isChecked() && form->CB[1]->isChecked() && !form->CB[2]->isChecked()
                && form->CB[3]->isChecked());
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        QCOMPARE(form->StaticText1->text(), QStringLiteral("Сколько камер?"));
        QVERIFY(!form->RB[0]->isChecked() && !form->RB[1]->isChecked()); // the first question's choice is gone
        form->RB[0]->click();
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);

        QTRY_VERIFY(form->isHidden());
        QCOMPARE(catcher.texts, messages);
        QVERIFY(form->TestCloseEnabled);
        QCOMPARE(server.requests.size(), redirected ? 3 : 2);
        const LocalHttpServer::Request post = server.requests.last();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.path, QByteArray("/socopros_save.php"));
        QCOMPARE(post.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(post.headers.value("cookie"), QByteArray("visit=7"));
        const QUrlQuery fields(QString::fromLatin1(post.body));
        const auto items = fields.queryItems(QUrl::FullyDecoded);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0], qMakePair(QStringLiteral("TEST_ID"), QStringLiteral("42")));
        QCOMPARE(items[1], qMakePair(QStringLiteral("USER_ID"), surveyUserId()));
        QCOMPARE(items[2], qMakePair(QStringLiteral("ANSWERS"), QStringLiteral("2;1,3;0")));
    }

    void failedDownloadGivesBuiltInQuestionnaire_data()
    {
        QTest::addColumn<LocalHttpServer::Reply>("reply");
        QTest::addColumn<QByteArray>("site"); // empty: the local server
        QTest::addColumn<int>("transferMs");
        QTest::addColumn<int>("totalMs");
        using Reply = LocalHttpServer::Reply;
        const QByteArray closed = "http://127.0.0.1:" + QByteArray::number(LocalHttpServer::closedPort());
        QTest::newRow("server down") << Reply{} << closed << 2000 << 10000;
        QTest::newRow("site of another scheme") << Reply{} << QByteArray("ftp://127.0.0.1:1") << 2000 << 10000;
        QTest::newRow("404 with a questionnaire as body")
            << Reply{404, "text/plain", kQuestionnaire, {}, false, 0} << QByteArray() << 2000 << 10000;
        QTest::newRow("unknown question type")
            << Reply{200, "text/plain", "5\nВопрос\nmany\nA\nB\n", {}, false, 0} << QByteArray() << 2000 << 10000;
        QTest::newRow("id only") << Reply{200, "text/plain", "5\n", {}, false, 0} << QByteArray() << 2000 << 10000;
        QTest::newRow("larger than 64 KiB")
            << Reply{200, "text/plain", kQuestionnaire + QByteArray(65 * 1024, 'x'), {}, false, 0} << QByteArray()
            << 2000 << 10000;
        QTest::newRow("redirect to another scheme")
            << Reply{302, "text/html", "", {"Location: ftp://127.0.0.1/socopros_get.php"}, false, 0} << QByteArray()
            << 2000 << 10000;
        // The connection is taken but the answer never comes: the transfer bound ends it.
        QTest::newRow("never answers") << Reply{200, "text/plain", "", {}, true, 0} << QByteArray() << 700 << 10000;
        // Data keeps coming, too slowly: the bound on the whole wait ends it.
        QTest::newRow("trickles") << Reply{200, "text/plain", kQuestionnaire, {}, false, 100} << QByteArray() << 2000
                                  << 600;
    }
    void failedDownloadGivesBuiltInQuestionnaire()
    {
        QFETCH(LocalHttpServer::Reply, reply);
        QFETCH(QByteArray, site);
        QFETCH(int, transferMs);
        QFETCH(int, totalMs);
        LocalHttpServer server;
        server.setReply("/socopros_get.php", reply);
        MessageCatcher catcher;

        qputenv("ZIRN_SITE", site.isEmpty() ? server.base() : site);
        TFormSocOpros form;
        form.setRequestTimeouts(transferMs, totalMs);
        form.show();
        QVERIFY(form.busy());
        QVERIFY(!form.BitBtn1->isEnabled() && !form.BitBtn2->isEnabled());
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton); // nothing to answer yet
        // Every way of failing ends within the bounds set above.
        QTRY_VERIFY_WITH_TIMEOUT(!form.busy(), 5000);
        QVERIFY(form.BitBtn1->isEnabled() && form.BitBtn2->isEnabled());

        QCOMPARE(form.TestID, -1);
        QVERIFY2(kBuiltInFirstQuestions.contains(form.StaticText1->text()), qPrintable(form.StaticText1->text()));
        QCOMPARE(form.ProgressBar1->value(), 1);
        answerAll(form);
        QVERIFY(form.isHidden());
        // No upload: no "Проблема с сервером" either where the server cannot be reached.
        QCOMPARE(catcher.texts, QStringList{"Спасибо за участие в опросе!"});
        QVERIFY(server.requests.size() <= 1);
        for (const LocalHttpServer::Request &request : std::as_const(server.requests))
            QCOMPARE(request.method, QByteArray("GET"));
    }

    // A site that sends an endless chunked body as fast as it is taken, in large chunks or in
    // tiny ones, to a download or an upload: the request ends, failed, what it took of memory
    // stays small, and nothing more is read after it.
    void endlessFastReplyEndsAndTakesLittleMemory_data()
    {
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<bool>("upload");
        QTest::newRow("large pieces") << (64 << 10) << false;
        QTest::newRow("small pieces") << 16 << false;
        QTest::newRow("upload") << (64 << 10) << true;
    }
    void endlessFastReplyEndsAndTakesLittleMemory()
    {
        QFETCH(int, pieceBytes);
        QFETCH(bool, upload);
        LocalHttpServer server;
        LocalHttpServer::Reply endless{200, "text/plain", QByteArray(pieceBytes, 'x'), {}, false, 0};
        endless.endless = true;
        server.setReply("/endless", endless);
        SurveyClient client;
        client.setTimeouts(2000, 3000);
        QSignalSpy finished(&client, &SurveyClient::finished);
        const qint64 before = residentKb();
        qint64 most = before;
        QElapsedTimer waited;
        waited.start();
        const QUrl url(QString::fromLatin1(server.base() + "/endless"));
        if (upload)
            client.post(url, "TEST_ID=1");
        else
            client.get(url);
        while (finished.isEmpty() && waited.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            most = std::max(most, residentKb());
        }
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toBool(), false);
        QVERIFY2(most - before < 16 * 1024, qPrintable(QStringLiteral("%1 KiB more").arg(most - before)));
        // Once told, the connection is closed: the site sends nothing more.
        QTRY_COMPARE(server.endlessOpen, 0);
        const qint64 sent = server.endlessSent;
        QTest::qWait(200);
        QCOMPARE(server.endlessSent, sent);
    }

    // The upload meets an endless fast body: the failure is told by a modal box, and while
    // that box is open the reply takes nothing more, neither bytes from the site nor memory.
    void failedUploadHoldsNothingWhileItsBoxIsOpen()
    {
        LocalHttpServer server;
        serveQuestions(server, "42\nКакой формат?\none\nJPEG\nPNG\n\nЧто снимаете?\nmulti\nПейзажи\nГород\n");
        LocalHttpServer::Reply endless{200, "text/plain", QByteArray(64 << 10, 'x'), {}, false, 0};
        endless.endless = true;
        server.setReply("/socopros_save.php", endless);
        auto form = open(server.base());

        // The box is watched for a while, or until the site has sent far more than any
        // socket buffers hold; then it is closed.
        constexpr qint64 kWatchMs = 1500;
        constexpr qint64 kTooManyBytes = qint64(64) << 20;
        QStringList texts;
        qint64 sentWhileOpen = -1, grownKb = -1;
        int stillOpen = -1;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            watcher.stop();
            texts.append(box->text());
            if (box->text() == QStringLiteral("Проблема с сервером, ничего страшного...")) {
                const qint64 sentBefore = server.endlessSent;
                const qint64 atTheBox = residentKb();
                qint64 most = atTheBox;
                QElapsedTimer open;
                open.start();
                // Watched a while, and longer while the site still holds the connection open.
                while (server.endlessSent - sentBefore < kTooManyBytes
                       && (open.elapsed() < kWatchMs || (server.endlessOpen > 0 && open.elapsed() < 4 * kWatchMs))) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    most = std::max(most, residentKb());
                }
                sentWhileOpen = server.endlessSent - sentBefore;
                stillOpen = server.endlessOpen;
                grownKb = most - atTheBox;
            }
            box->done(QMessageBox::Ok);
            watcher.start();
        });
        watcher.start(5);

        form->RB[0]->click();
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(form->isHidden(), 30000);
        QCOMPARE(texts, (QStringList{"Проблема с сервером, ничего страшного...", "Спасибо за участие в опросе!"}));
        QVERIFY2(sentWhileOpen >= 0 && sentWhileOpen < (qint64(16) << 20),
                 qPrintable(QStringLiteral("%1 bytes sent while the box was open").arg(sentWhileOpen)));
        QCOMPARE(stillOpen, 0); // the site saw the connection closed while the box was up
        QVERIFY2(grownKb < 8 * 1024, qPrintable(QStringLiteral("%1 KiB more while the box was open").arg(grownKb)));
    }

    // A block the form cannot ask is left out, but the answer to the next question is sent in
    // that question's own place, after an empty answer for the block left out.
    void answersAreSentInTheSitePlaces()
    {
        LocalHttpServer server;
        serveQuestions(server, "77\nВопрос?\nstrange\nA\nB\n\nВторой?\none\nДа\nНет\n");
        server.setReply("/socopros_save.php", {200, "text/html", "ok", {}, false, 0});
        MessageCatcher catcher;
        auto form = open(server.base());
        QCOMPARE(form->TestID, 77);
        QCOMPARE(form->StaticText1->text(), QStringLiteral("Второй?"));
        QCOMPARE(form->ProgressBar1->maximum(), 2);
        form->RB[0]->click();
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        QTRY_VERIFY(form->isHidden());
        QCOMPARE(catcher.texts, QStringList{"Спасибо за участие в опросе!"});
        const QUrlQuery fields(QString::fromLatin1(server.requests.last().body));
        QCOMPARE(fields.queryItemValue("TEST_ID"), QStringLiteral("77"));
        QCOMPARE(fields.queryItemValue("ANSWERS", QUrl::FullyDecoded), QStringLiteral(";0"));
    }

    // The site's texts are shown as written, markup and all.
    void questionsAreShownAsWritten()
    {
        LocalHttpServer server;
        serveQuestions(server, "5\n<h1><font color=red>Вопрос</font></h1>\none\n<b>Да</b>\nНет\n");
        auto form = open(server.base());
        QCOMPARE(form->StaticText1->text(), QStringLiteral("<h1><font color=red>Вопрос</font></h1>"));
        QCOMPARE(form->StaticText1->textFormat(), Qt::PlainText);
        QCOMPARE(form->RB[0]->text(), QStringLiteral("<b>Да</b>"));
        form->TestCloseEnabled = true;
    }

    // Options with "&" show every one of them, on radio buttons and check boxes alike, and
    // none becomes a shortcut key.
    void optionsWithAmpersandsAreShownAsWritten()
    {
        LocalHttpServer server;
        serveQuestions(server, "5\nОдин?\none\nTom & Jerry\n&&double\n\nМного?\nmulti\nR&D\n&\n");
        auto form = open(server.base());
        const auto check = [](QAbstractButton *button, const QString &written) {
            QCOMPARE(button->text(), QString(written).replace(QLatin1Char('&'), QLatin1String("&&")));
            QVERIFY(QKeySequence::mnemonic(button->text()).isEmpty());
        };
        check(form->RB[0], QStringLiteral("Tom & Jerry"));
        check(form->RB[1], QStringLiteral("&&double"));
        form->RB[1]->click();
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        QTRY_VERIFY(!form->busy());
        check(form->CB[0], QStringLiteral("R&D"));
        check(form->CB[1], QStringLiteral("&"));
        form->TestCloseEnabled = true;
    }

    // "Назад" on question 1, "Далее" without a choice, and closing before the end.
    void guards()
    {
        LocalHttpServer server;
        server.setReply("/socopros_get.php", {200, "text/plain", kQuestionnaire, {}, false, 0});
        MessageCatcher catcher;
        auto form = open(server.base());

        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        QCOMPARE(form->ProgressBar1->value(), 1);
        QCOMPARE(form->StaticText1->text(), QStringLiteral("Какой формат?"));

        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        QCOMPARE(catcher.texts, QStringList{"Выберите один из вариантов ответа"});
        QCOMPARE(form->ProgressBar1->value(), 1);
        QVERIFY(form->TestAnswers[0].isEmpty());

        const QString refusal = QStringLiteral("Сначала ответьте на несколько наших вопросов, пожалуйста");
        catcher.texts.clear();
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(form->close() == false);
        QCOMPARE(catcher.texts, (QStringList{refusal, refusal}));
        QVERIFY(form->isVisible());

        // Once finished, the form closes and may be shown again for a new run.
        form->RB[0]->click();
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        answerAll(*form); // the "multi" question with nothing checked
        QVERIFY(form->isHidden());
        QCOMPARE(QUrlQuery(QString::fromLatin1(server.requests.last().body)).queryItemValue("ANSWERS", QUrl::FullyDecoded),
                 QStringLiteral("0;;0"));
        form->show();
        QVERIFY(!form->TestCloseEnabled);
        QTRY_VERIFY(!form->busy());
        QCOMPARE(form->StaticText1->text(), QStringLiteral("Какой формат?"));
        QVERIFY(!form->RB[0]->isChecked());
        QVERIFY(form->TestAnswers[0].isEmpty());
    }
};

QTEST_MAIN(SurveyFormTest)
#include "ui_survey_form.moc"
