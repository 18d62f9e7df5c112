// Brimora's export from the main window: the export dialog writes the pictures and the viewer
// page, and headless Chromium shows the page turning the object; the dialog's fields, the
// picture types and a stopped export.
#include "main_window.h"
#include "preview_image.h"
#include "headless_browser.h"
#include "window_test_support.h"

#include "memory_budget.h"
#include "picture_files.h"
#include "toolkit_reasons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace brimora;

namespace {

// Picture i of the turn: a colour of its own, so a frame shows which picture it came from.
QImage turnPicture(int i)
{
    QImage img(120, 90, QImage::Format_BGR888);
    img.fill(QColor((i * 20) % 256, 128, 255 - (i * 20) % 256));
    return img;
}

// The same-origin page that opens the viewer, reads what it shows, drags across it and reads
// again; the findings go into its own DOM, which the browser dumps.
const char kHarness[] = R"(<!DOCTYPE html><html><body>
<iframe id="v" src="index.html" style="width:800px;height:600px;border:0"></iframe>
<pre id="result">pending</pre>
<script>
var f = document.getElementById("v");
f.onload = function () { setTimeout(function () {
  var d = f.contentDocument, stage = d.getElementById("stage"), img = d.getElementById("frame");
  var r = {first: stage.getAttribute("data-frame"), firstSrc: img.getAttribute("src"), firstWidth: img.naturalWidth};
  var box = stage.getBoundingClientRect(), y = box.top + box.height / 2, x = box.left + box.width / 2;
  function ev(type, at) { stage.dispatchEvent(new PointerEvent(type,
      {clientX: at, clientY: y, bubbles: true, pointerId: 1, isPrimary: true, pointerType: "mouse"})); }
  ev("pointerdown", x); ev("pointermove", x - box.width / 8); ev("pointermove", x - box.width / 4);
  ev("pointerup", x - box.width / 4);
  setTimeout(function () {
    r.after = stage.getAttribute("data-frame"); r.afterSrc = img.getAttribute("src");
    r.afterWidth = img.naturalWidth; r.stageWidth = Math.round(box.width);
    document.getElementById("result").textContent = JSON.stringify(r);
  }, 1500);
}, 1500); };
</script></body></html>)";

} // namespace

class TestExportViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportWithViewerTurnsInTheBrowser();
    void dialogFieldsAndTypes();
    void stopAndFailures();
    void largeSizesAsTheFieldsHoldThem();
    void thinSelectionAtProportionalHeightIsRefusedAtOnce();
    void emptyFolderIsRefusedAtOnce();

private:
    // A window with its program folder (the template) and settings in the test's folder.
    void prepare(TForm2 &w);
    QTemporaryDir m_dir;
    QStringList m_files;
};

void TestExportViewer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (int i = 0; i < 12; ++i) {
        m_files << m_dir.filePath(QStringLiteral("turn %1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(save_bitmap(turnPicture(i), m_files.last(), false, 95));
    }
    const QString bin = qEnvironmentVariable("ZIRN_BIN_DIR");
    QVERIFY2(QFile::copy(bin + "/Zirn_Brimora.html", m_dir.filePath("Zirn_Brimora.html")), qPrintable(bin));
}

void TestExportViewer::prepare(TForm2 &w)
{
    w.INIPath = m_dir.filePath("Brimora.ini");
    w.CurPath = m_dir.path();
    w.Timer1->stop();
    w.addPictures(m_files);
    // The source preview gives the selection's size when there is no crop.
    QTRY_VERIFY(!w.Image1->picture().isNull());
}

void TestExportViewer::exportWithViewerTurnsInTheBrowser()
{
    TForm2 w;
    prepare(w);
    const QString out = m_dir.filePath("viewer out");
    MessageCatcher messages;
    // The dialog runs modally from the menu; the export is driven from inside it.
    QTimer::singleShot(0, &w, [&] {
        QVERIFY(w.Form8->isVisible());
        QCOMPARE(w.Form8->Edit4->text(), QStringLiteral("120")); // "As selection" on opening
        QCOMPARE(w.Form8->Edit5->text(), QStringLiteral("90"));
        w.Form8->Edit1->setText("36");
        w.Form8->Edit2->setText(out); // not there yet: the export makes it
        w.Form8->Button2->click();
    });
    QTimer::singleShot(30000, w.Form8, &QDialog::reject); // never hang
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, &w, [&] {
        if (messages.texts.contains("Export finished!"))
            w.Form8->Button4->click();
    });
    watcher.start(20);
    w.Export1->trigger();
    watcher.stop();
    QCOMPARE(messages.texts, QStringList{"Export finished!"});

    const QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
    QCOMPARE(written.size(), 37);
    QCOMPARE(written.first(), QStringLiteral("0001.jpg"));
    QCOMPARE(written.at(35), QStringLiteral("0036.jpg"));
    QCOMPARE(written.last(), QStringLiteral("index.html"));
    // Job 36 is the last picture, job 1 the first.
    QImage last;
    QVERIFY(read_bitmap(last, out + "/0036.jpg"));
    QCOMPARE(last.size(), QSize(120, 90));
    QVERIFY(qAbs(last.pixelColor(60, 45).red() - turnPicture(11).pixelColor(0, 0).red()) < 8);

    if (HeadlessBrowser::program().isEmpty())
        QSKIP("no Chromium to open the viewer page");
    LocalHttpServer server;
    HeadlessBrowser::serveFolder(server, out);
    LocalHttpServer::Reply harness;
    harness.body = kHarness;
    server.setReply("/harness.html", harness);
    const QString dom = HeadlessBrowser::dumpDom(QString::fromLatin1(server.base() + "/harness.html"), 8000);
    QVERIFY2(!dom.isEmpty(), "the browser gave no page");
    const QRegularExpressionMatch m = QRegularExpression("<pre id=\"result\">([^<]*)</pre>").match(dom);
    QVERIFY2(m.hasMatch(), qPrintable(dom.left(2000)));
    const QJsonObject r = QJsonDocument::fromJson(m.captured(1).replace("&quot;", "\"").toUtf8()).object();
    QVERIFY2(!r.isEmpty(), qPrintable(m.captured(1)));
    QCOMPARE(r["first"].toString(), QStringLiteral("1"));
    QCOMPARE(r["firstSrc"].toString(), QStringLiteral("0001.jpg"));
    QCOMPARE(r["firstWidth"].toInt(), 120);
    // A drag a quarter of the way to the left turns the object a quarter turn on.
    QCOMPARE(r["after"].toString(), QStringLiteral("10"));
    QCOMPARE(r["afterSrc"].toString(), QStringLiteral("0010.jpg"));
    QCOMPARE(r["afterWidth"].toInt(), 120);
}

void TestExportViewer::dialogFieldsAndTypes()
{
    TForm2 w;
    prepare(w);
    TForm8 *d = w.Form8;
    d->AREA_WIDTH = 600;
    d->AREA_HEIGHT = 3; // a thin selection
    d->show();
    struct Case {
        QLineEdit *edit;
        const char *typed;
        const char *held;
        const char *partner; // the other field after leaving, "" when "Proportional" is off
        bool proportional;
    } cases[] = {
        // The field left is held, its partner keeps the proportions: 3 high, 400000 wide.
        {d->Edit4, "600", "600", "3", true},
        {d->Edit5, "2000", "2000", "400000", true},
        {d->Edit4, "abc", "200", "", false},
        {d->Edit4, "10", "50", "", false},
        {d->Edit5, "99999", "2000", "", false},
        {d->Edit5, nullptr, "keep", "", true}, // Enter without typing: no rule runs
    };
    // Typed as a user types, then Enter.
    const auto type = [](QLineEdit *edit, const char *text) {
        if (text) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, QString::fromUtf8(text));
        }
        QTest::keyClick(edit, Qt::Key_Return);
    };
    for (const Case &c : cases) {
        d->CheckBox1->setChecked(c.proportional);
        QLineEdit *other = c.edit == d->Edit4 ? d->Edit5 : d->Edit4;
        other->setText("keep");
        if (!c.typed)
            c.edit->setText("keep");
        type(c.edit, c.typed);
        QCOMPARE(c.edit->text(), QString(c.held));
        QCOMPARE(other->text(), c.proportional && c.typed ? QString(c.partner) : QStringLiteral("keep"));
    }
    // An area of 0 leaves the partner alone.
    d->AREA_HEIGHT = 0;
    d->CheckBox1->setChecked(true);
    d->Edit5->setText("keep");
    type(d->Edit4, "300");
    QCOMPARE(d->Edit5->text(), QStringLiteral("keep"));

    type(d->Edit1, "5000");
    QCOMPARE(d->Edit1->text(), QStringLiteral("1000"));
    type(d->Edit3, "x");
    QCOMPARE(d->TrackBar1->value(), 90);

    // The quality only for JPEG, the viewer not for BMP.
    struct TypeCase {
        int type;
        bool quality, viewer;
    } types[] = {{ExportJpeg, true, true}, {ExportPng, false, true}, {ExportBmp, false, false}};
    for (const TypeCase &t : types) {
        d->ComboBox1->setCurrentIndex(t.type);
        emit d->ComboBox1->activated(t.type);
        QCOMPARE(d->TrackBar1->isVisible(), t.quality);
        QCOMPARE(d->CheckBox2->isVisible(), t.viewer);
    }

    // BMP writes no page even with the viewer checked; sizes from a project file outside the
    // fields' ranges are used as they stand, a text that is no number as 200.
    const QString out = m_dir.filePath("bmp out");
    d->CheckBox2->setChecked(true);
    d->Edit1->setText("3");
    d->Edit2->setText(out);
    d->Edit4->setText("1");
    d->Edit5->setText("<script>alert(1)</script>");
    MessageCatcher messages;
    d->Button2Click();
    QTRY_COMPARE_WITH_TIMEOUT(messages.texts, QStringList{"Export finished!"}, 10000);
    QCOMPARE(QDir(out).entryList(QDir::Files), (QStringList{"0001.bmp", "0002.bmp", "0003.bmp"}));
    QCOMPARE(d->Edit4->text(), QStringLiteral("1"));
    QImage picture;
    QVERIFY(read_bitmap(picture, out + "/0002.bmp"));
    QCOMPARE(picture.size(), QSize(1, 200));

    // PNG with the viewer: the page gets the integers, never the fields' raw text.
    const QString pngOut = m_dir.filePath("png out");
    d->ComboBox1->setCurrentIndex(ExportPng);
    d->Edit2->setText(pngOut);
    d->Edit5->setText("80\"><script>alert(1)</script>");
    messages.texts.clear();
    d->Button2Click();
    QTRY_COMPARE_WITH_TIMEOUT(messages.texts, QStringList{"Export finished!"}, 10000);
    QFile page(pngOut + "/index.html");
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    QVERIFY(html.contains("ITEMS = 3, TYPE = \"png\", WIDTH = 1, HEIGHT = 200;"));
    QVERIFY(!html.contains("alert(1)"));
    QVERIFY(!html.contains("[ITEMS]"));
    QVERIFY(html.contains("\r\n"));
}

void TestExportViewer::stopAndFailures()
{
    TForm2 w;
    prepare(w);
    TForm8 *d = w.Form8;
    d->show();
    MessageCatcher messages;

    // Stop: no message, no further pictures.
    const QString out = m_dir.filePath("stopped");
    d->Edit1->setText("1000");
    d->Edit2->setText(out);
    d->Edit4->setText("2000");
    d->Edit5->setText("2000");
    d->Button2Click();
    d->Button3Click();
    d->EP->join();
    QTest::qWait(100);
    const int written = int(QDir(out).entryList({"*.jpg"}, QDir::Files).size());
    QVERIFY(written < 1000);
    QTest::qWait(100);
    QCOMPARE(int(QDir(out).entryList({"*.jpg"}, QDir::Files).size()), written);
    QVERIFY(messages.texts.isEmpty());
    QCOMPARE(d->ProgressBar1->value(), 0);

    // A folder that cannot be made, and a missing template: a message, no pictures.
    QFile blocker(m_dir.filePath("a file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    d->Edit1->setText("2");
    d->Edit2->setText(m_dir.filePath("a file/sub"));
    d->Button2Click();
    QTRY_COMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts.last().contains("a file/sub"));

    w.CurPath = m_dir.filePath("nowhere");
    const QString noPage = m_dir.filePath("no page");
    d->ComboBox1->setCurrentIndex(ExportJpeg);
    d->Edit2->setText(noPage);
    d->Button2Click();
    QTRY_COMPARE(messages.texts.size(), 2);
    QVERIFY(messages.texts.last().contains("Zirn_Brimora.html"));
    QVERIFY(QDir(noPage).entryList(QDir::Files).isEmpty());

    // In Russian the end of an export says so.
    w.N6Click();
    w.CurPath = m_dir.path();
    d->Button2Click();
    QTRY_COMPARE(messages.texts.size(), 3);
    QCOMPARE(messages.texts.last(), QStringLiteral("Экпорт закончен!"));

    // A folder named through a link, a ".." after it, is named as it was typed.
    QVERIFY(QDir(m_dir.path()).mkpath("deep/er"));
    QVERIFY(QFile::link(m_dir.filePath("deep/er"), m_dir.filePath("lk")));
    d->Edit2->setText(m_dir.filePath("lk/../../a file/sub"));
    d->Button2Click();
    QTRY_COMPARE(messages.texts.size(), 4);
    QVERIFY2(messages.texts.last().contains(m_dir.filePath("lk/../../a file/sub")), qPrintable(messages.texts.last()));
}

// "As selection" over a 4K selection exports 3840 x 2160 pictures: the sizes are the fields'.
// A field still being typed into gets its rule first; only the memory budget refuses a size.
void TestExportViewer::largeSizesAsTheFieldsHoldThem()
{
    TForm2 w;
    prepare(w);
    TForm8 *d = w.Form8;
    d->AREA_WIDTH = 3840;
    d->AREA_HEIGHT = 2160;
    d->show();
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d));
    d->Button5->click();
    QCOMPARE(d->Edit4->text(), QStringLiteral("3840"));
    QCOMPARE(d->Edit5->text(), QStringLiteral("2160"));
    const QString out = m_dir.filePath("4k out");
    d->Edit1->setText("2");
    d->Edit2->setText(out);
    MessageCatcher messages;
    // A click into Height and on to Export, nothing typed: the sizes stay as filled in.
    QTest::mouseClick(d->Edit5, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), d->Edit5);
    QTest::mouseClick(d->Button2, Qt::LeftButton);
    QCOMPARE(d->Edit4->text(), QStringLiteral("3840"));
    QCOMPARE(d->Edit5->text(), QStringLiteral("2160"));
    QTRY_COMPARE_WITH_TIMEOUT(messages.texts, QStringList{"Export finished!"}, 20000);
    QImage picture;
    QVERIFY(read_bitmap(picture, out + "/0002.jpg"));
    QCOMPARE(picture.size(), QSize(3840, 2160));
    QFile page(out + "/index.html");
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(page.readAll().contains("WIDTH = 3840, HEIGHT = 2160;"));

    // Typed, not left, and the button clicked: the width is held to 2000 and the height
    // follows in proportion before the export reads them.
    d->Edit4->setFocus();
    d->Edit4->selectAll();
    QTest::keyClicks(d->Edit4, "5000");
    messages.texts.clear();
    d->Button2->click();
    QTRY_COMPARE_WITH_TIMEOUT(messages.texts, QStringList{"Export finished!"}, 20000);
    QCOMPARE(d->Edit4->text(), QStringLiteral("2000"));
    QCOMPARE(d->Edit5->text(), QStringLiteral("1125"));
    QVERIFY(read_bitmap(picture, out + "/0001.jpg"));
    QCOMPARE(picture.size(), QSize(2000, 1125));

    // A size beyond the memory budget is refused with a message, and nothing is written.
    setMemoryBudget(16 << 20);
    const QString refused = m_dir.filePath("refused out");
    d->Edit2->setText(refused);
    d->Edit4->setText("3840");
    d->Edit5->setText("2160");
    messages.texts.clear();
    d->Button2->click();
    setMemoryBudget(0);
    QTRY_COMPARE(messages.texts,
                 QStringList{"Pictures of 3840 x 2160 pixels cannot be made: there is not enough memory."});
    QVERIFY(!QDir(refused).exists());
}

// A 480 x 1 selection at Height 2000 asks for pictures 960000 pixels wide: no JPEG holds them,
// and as PNG they would not fit in memory beside the crop's frames. Both are refused at once,
// before the folder, the page or any picture is made.
void TestExportViewer::thinSelectionAtProportionalHeightIsRefusedAtOnce()
{
    TForm2 w;
    prepare(w);
    w.Edit1->setText("0");
    w.Edit2->setText("0");
    w.Edit3->setText("480");
    w.Edit4->setText("1");
    TForm8 *d = w.Form8;
    d->AREA_WIDTH = 480;
    d->AREA_HEIGHT = 1;
    d->show();
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d));
    QVERIFY(d->CheckBox1->isChecked());
    const QString out = m_dir.filePath("thin out");
    d->Edit1->setText("3");
    d->Edit2->setText(out);
    d->Edit5->setFocus();
    d->Edit5->selectAll();
    QTest::keyClicks(d->Edit5, "2000");
    MessageCatcher messages;
    d->Button2->click();
    QCOMPARE(d->Edit4->text(), QStringLiteral("960000"));
    QTRY_COMPARE(messages.texts, QStringList{"Pictures of 960000 x 2000 pixels cannot be made: "
                                             "a JPEG picture is at most 65500 pixels wide and high."});
    QVERIFY(!d->EP->isRunning());
    QVERIFY(!QDir(out).exists());

    // As PNG the type holds them; the picture alone would fit the budget, the crop's four
    // frames beside it do not.
    d->ComboBox1->setCurrentIndex(ExportPng);
    setMemoryBudget(qint64(960000) * 2000 * 3 + 100);
    messages.texts.clear();
    d->Button2->click();
    setMemoryBudget(0);
    QTRY_COMPARE(messages.texts,
                 QStringList{"Pictures of 960000 x 2000 pixels cannot be made: there is not enough memory."});
    QVERIFY(!d->EP->isRunning());
    QVERIFY(!QDir(out).exists());
}

// "Directory" cleared, or holding blanks only: refused at once naming the field, and nothing is
// written in the root (where the empty folder joined to the pictures' names would put them),
// the current folder or the program's folder.
void TestExportViewer::emptyFolderIsRefusedAtOnce()
{
    TForm2 w;
    prepare(w);
    TForm8 *d = w.Form8;
    d->show();
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    const auto entries = [](const QString &folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList root = entries("/"), program = entries(m_dir.path());
    d->Edit1->setText("3");
    d->Edit4->setText("60");
    d->Edit5->setText("40");
    MessageCatcher messages;
    for (const QString &folder : {QStringLiteral("   "), QString()}) {
        messages.texts.clear();
        d->Edit2->setText(folder);
        d->Button2Click();
        QCOMPARE(messages.texts, QStringList{reasonText(Reason::NameNotGiven).arg(d->Label2->text())});
        QVERIFY(!d->EP->isRunning());
        QCOMPARE(entries(work.path()), QStringList());
        QCOMPARE(entries("/"), root);
        QCOMPARE(entries(m_dir.path()), program);
    }
    QVERIFY(messages.texts.first().contains("Directory"));
    // A relative folder is still a folder: made in the current one.
    d->Edit2->setText("out");
    messages.texts.clear();
    d->Button2Click();
    QTRY_COMPARE_WITH_TIMEOUT(messages.texts, QStringList{"Export finished!"}, 10000);
    QCOMPARE(QDir(work.filePath("out")).entryList({"*.jpg"}, QDir::Files).size(), 3);
}

QTEST_MAIN(TestExportViewer)
#include "ui_export_viewer.moc"
