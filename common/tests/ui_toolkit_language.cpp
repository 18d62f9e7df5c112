// Qt's own dialog texts follow the language a program sets, and return to English.
#include "toolkit_language.h"

#include "ffmpeg_runner.h"
#include "picture_files.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Each slot sets a language with setToolkitLanguage and then builds fresh Qt widgets to read their
// texts, so every check sees the translation installed at that moment.
class TestToolkitLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function; an empty language gives "Cancel" and an empty
    // toolkitLanguage(), as the "none" row shows, so the next test starts from English.
    void cleanup() { setToolkitLanguage(QString()); }

    void languagesOfTheStandardTexts_data();
    void languagesOfTheStandardTexts();
    void switchingBackAndForth();
    void toolkitReasonsFollow();
};

namespace {

QString cancelButtonText()
{
    // A new box is built on each call because a box made earlier would keep the text it was given
    // when it was made.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    return box.button(QMessageBox::Cancel)->text();
}

// The caption of the folder list of Qt's own file dialog ("Look in:").
QString lookInText()
{
    QFileDialog dialog;
    // Qt's own dialog is forced so that the caption comes from Qt's translations and not from the
    // platform's native dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    return dialog.labelText(QFileDialog::LookIn);
}

} // namespace

void TestToolkitLanguage::languagesOfTheStandardTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("current");
    // Columns: the language asked for, what setToolkitLanguage returns, the Cancel text expected,
    // and what toolkitLanguage() reports after; "en" and "" both report an empty language, and
    // "xx" fails and leaves English.
    QTest::newRow("Russian") << "ru" << true << QStringLiteral("Отмена") << "ru";
    QTest::newRow("English") << "en" << true << "Cancel" << "";
    QTest::newRow("none") << "" << true << "Cancel" << "";
    QTest::newRow("not installed") << "xx" << false << "Cancel" << "";
}

void TestToolkitLanguage::languagesOfTheStandardTexts()
{
    QFETCH(QString, language);
    QFETCH(bool, loaded);
    QFETCH(QString, cancel);
    QFETCH(QString, current);
    QCOMPARE(setToolkitLanguage(language), loaded);
    QCOMPARE(toolkitLanguage(), current);
    QCOMPARE(cancelButtonText(), cancel);
    // The Russian caption is not pinned to one wording; it only has to differ from the English
    // one.
    if (language == QLatin1String("ru"))
        QVERIFY2(lookInText() != QLatin1String("Look in:"), qPrintable(lookInText()));
    else
        QCOMPARE(lookInText(), QStringLiteral("Look in:"));
}

void TestToolkitLanguage::switchingBackAndForth()
{
    // A program that switches its language several times keeps one set of Qt's texts.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(setToolkitLanguage(QStringLiteral("ru")));
        QCOMPARE(cancelButtonText(), QStringLiteral("Отмена"));
        QVERIFY(setToolkitLanguage(QStringLiteral("en")));
        QCOMPARE(cancelButtonText(), QStringLiteral("Cancel"));
    }
    // A language that is not there leaves English, not the one set before.
    QVERIFY(setToolkitLanguage(QStringLiteral("ru")));
    // Setting "xx" fails here, and the Russian set just before must not survive that failure.
    QVERIFY(!setToolkitLanguage(QStringLiteral("xx")));
    QCOMPARE(cancelButtonText(), QStringLiteral("Cancel"));
}

void TestToolkitLanguage::toolkitReasonsFollow()
{
    // The reasons of the toolkit's own failures come in the language set with Qt's texts.
    QTemporaryDir dir;
    const QString fake = dir.filePath(QStringLiteral("fake.jpg"));
    QFile file(fake);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("plain text") > 0);
    file.close();
    // Each case pairs a language with the reason read_bitmap must give for a text file named .jpg,
    // and the prefix the runner's last error line must start with when the program does not exist.
    const struct {
        const char *language;
        const char *reason;
        const char *ffmpeg;
    } cases[] = {
        {"ru", "файл не является изображением JPEG", "не удалось запустить /nonexistent/ffmpeg: "},
        {"en", "the file is not a JPEG picture", "/nonexistent/ffmpeg could not be started: "},
        {"xx", "the file is not a JPEG picture", "/nonexistent/ffmpeg could not be started: "},
    };
    for (const auto &c : cases) {
        // The result is not checked here; for "xx" the table expects the English texts.
        setToolkitLanguage(QLatin1String(c.language));
        QImage picture;
        try {
            read_bitmap(picture, fake);
            QFAIL("a text file read as a JPEG picture");
        } catch (const FileError &e) {
            QCOMPARE(e.reason(), QString::fromUtf8(c.reason));
        }
        FfmpegRunner runner;
        // Starting a missing program is expected to succeed; the failure shows only once it has
        // finished, through lastErrorLine.
        QVERIFY(runner.start(QStringLiteral("/nonexistent/ffmpeg"), {}));
        QVERIFY(runner.waitForFinished(10000));
        QVERIFY2(runner.lastErrorLine().startsWith(QString::fromUtf8(c.ffmpeg)), qPrintable(runner.lastErrorLine()));
    }
}

QTEST_MAIN(TestToolkitLanguage)
#include "ui_toolkit_language.moc"
