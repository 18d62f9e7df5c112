// Outside texts that look like markup are shown as written by the toolkit's message boxes,
// labels and status panels: every character stays, the text keeps the size of one plain line,
// a colour named in it is not used and a picture named in it is not read.
#include "plain_text.h"
#include "status_panels.h"
#include "window_test_support.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

bool holdsRed(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qRed(row[x]) > 200 && qGreen(row[x]) < 60 && qBlue(row[x]) < 60)
                return true;
    }
    return false;
}

// The look of label in its size hint, laid out as on screen.
QImage look(QLabel *label)
{
    label->resize(label->sizeHint());
    return label->grab().toImage();
}

} // namespace

class PlainTextTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir dir;
    QString redPicture; // a red PNG on the disk, which the picture case names
    QString startFolder;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        redPicture = dir.filePath("red.png");
        QImage red(60, 60, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(redPicture));
        // Rich text finds a picture named without a folder in the current one.
        startFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
    }

    void outsideTextIsShownAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("redAsMarkup"); // read as markup, the text paints red
        QTest::newRow("bold") << QStringLiteral("<b>Bold</b>") << false;
        QTest::newRow("heading") << QStringLiteral("<h1>Big</h1>") << false;
        QTest::newRow("file name with a font") << QStringLiteral("<font size=7 color=red>BIG.png") << true;
        QTest::newRow("path with a tag inside") << QStringLiteral("/home/u/<font color=red>x</font>.png: no picture")
                                                << true;
        QTest::newRow("picture") << QStringLiteral("<img src=\"red.png\">") << true;
        QTest::newRow("entity") << QStringLiteral("a &lt;b&gt; c") << false;
    }
    void outsideTextIsShownAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(bool, redAsMarkup);
        QLabel asMarkup(text);
        QCOMPARE(holdsRed(look(&asMarkup)), redAsMarkup); // what Qt's own default would show
        std::unique_ptr<QLabel> line(plainLabel(nullptr, QStringLiteral("x")));
        const int lineHeight = line->sizeHint().height();

        std::unique_ptr<QLabel> label(plainLabel(nullptr, text));
        QCOMPARE(label->text(), text);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->sizeHint().height(), lineHeight);
        QVERIFY(!holdsRed(look(label.get())));

        QStatusBar bar;
        QLabel *panels[2];
        const int widths[2] = {100, 0};
        addStatusPanels(&bar, panels, widths);
        for (QLabel *panel : panels) {
            panel->setText(text);
            QCOMPARE(panel->textFormat(), Qt::PlainText);
        }

        // The message box as the user sees it: its text label grabbed before it is answered.
        QString shown;
        QImage boxLook;
        int boxLineHeight = 0;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            auto *boxLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(boxLabel);
            shown = boxLabel->text();
            QCOMPARE(boxLabel->textFormat(), Qt::PlainText);
            boxLook = boxLabel->grab().toImage();
            boxLineHeight = boxLabel->sizeHint().height();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QCOMPARE(PlainMessageBox::warning(nullptr, QStringLiteral("Zirn"), text), QMessageBox::Ok);
        QCOMPARE(shown, text);
        QVERIFY(!holdsRed(boxLook));
        QCOMPARE(boxLineHeight, lineHeight);
    }

    void cleanupTestCase() { QDir::setCurrent(startFolder); }

    // A long list keeps its first lines in the text and counts the rest; the details hold it all.
    void longListsAreCutForTheBox_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("details");
        QTest::newRow("none") << 0 << QString() << false;
        QTest::newRow("three") << 3 << QStringLiteral("f1\nf2\nf3") << false;
        QTest::newRow("as many as shown") << 4 << QStringLiteral("f1\nf2\nf3\nf4") << false;
        QTest::newRow("one more") << 5 << QStringLiteral("f1\nf2\nf3\nf4\n\u2026 (+1)") << true;
        QTest::newRow("a hundred") << 100 << QStringLiteral("f1\nf2\nf3\nf4\n\u2026 (+96)") << true;
    }
    void longListsAreCutForTheBox()
    {
        QFETCH(int, lines);
        QFETCH(QString, text);
        QFETCH(bool, details);
        QStringList list;
        for (int i = 1; i <= lines; ++i)
            list << QStringLiteral("f%1").arg(i);
        const MessageList m = messageList(list, 4);
        QCOMPARE(m.text, text);
        QCOMPARE(m.details, details ? list.join(QLatin1Char('\n')) : QString());
    }

    // The answers are those of QMessageBox's own static functions.
    void answersAsQtGivesThem()
    {
        for (const auto &[key, answer] : {std::pair{Qt::Key_Return, QMessageBox::Yes}, {Qt::Key_Escape, QMessageBox::No}}) {
            QTimer::singleShot(0, this, [key = key] {
                QTest::keyClick(QApplication::activeModalWidget(), key);
            });
            QCOMPARE(PlainMessageBox::question(nullptr, QStringLiteral("Zirn"), QStringLiteral("<b>x</b>?")), answer);
        }
        // The default asked for is the one Return takes.
        QTimer::singleShot(0, this, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return); });
        QCOMPARE(PlainMessageBox::warning(nullptr, QStringLiteral("Zirn"), QStringLiteral("x"),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
                 QMessageBox::No);
    }
};

QTEST_MAIN(PlainTextTest)
#include "ui_plain_text.moc"
