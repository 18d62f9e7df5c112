// Brimora's main window driven offscreen over real picture files: importing, the crop by
// mouse, the first and last frames, key frames from the parameters dialog and from a drag,
// and the preview workers seen from the window (busy workers, failed pictures, closing).
#include "export_dialog.h"
#include "frame_tuning.h"
#include "main_window.h"
#include "memory_budget.h"
#include "parameters_dialog.h"
#include "preview_image.h"
#include "tuned_frame.h"
#include "window_test_support.h"

#include "picture_files.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>

using namespace brimora;

namespace {

// Frame i of a turn: every byte tells the frame and the pixel apart.
QImage turnFrame(int i, int w = 96, int h = 72)
{
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = uchar(x * 3 + i * 7);
            p[1] = uchar(y * 3);
            p[2] = uchar(i * 13);
        }
    }
    return img;
}

QImage loaded(const QString &path, int rotation = 0)
{
    QImage picture;
    if (!loadTurnPicture(path, rotation, picture))
        return {};
    return picture;
}

bool sameBytes(const QImage &a, const QImage &b)
{
    if (a.isNull() || a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 3) != 0)
            return false;
    return true;
}

void mouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A left-button drag in two moves.
void drag(QWidget *w, QPoint from, QPoint to, bool release = true)
{
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    if (release)
        mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// The real reader, slowed down as a large photo would be.
PictureLoader slowLoader(int ms)
{
    return [ms](const QString &path, int rotation, QImage &picture) {
        QThread::msleep(ms);
        return loadTurnPicture(path, rotation, picture);
    };
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void importFirstLastAndAKeyFrame();
    void cropByMouseAndRotation();
    void deletingEveryEntry();
    void pairButtonsAndTheRange();
    void dragScaleWithAndWithoutPartner();
    void dragsThatLeaveThePreviews();
    void tuningGridColumnsFitTheirValues();
    void busyWorkersAndTheTimersRetry();
    void aFailedPictureIsReportedOnce();
    void closingDuringARead();
    void helpPageAndExportWithoutPictures();
    void aCropOverTheMemoryBudgetIsRefused();

private:
    QStringList pictures(int n) const { return m_files.mid(0, n); }

    QTemporaryDir m_dir;
    QStringList m_files;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (int i = 0; i < 36; ++i) {
        const QString path = m_dir.filePath(QStringLiteral("turn %1.png").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(save_bitmap(turnFrame(i), path, false, 90));
        m_files << path;
    }
}

void TestMainWindow::importFirstLastAndAKeyFrame()
{
    TForm2 w;
    w.INIPath = m_dir.filePath(QStringLiteral("Brimora.ini"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("Brimora"));
    QCOMPARE(w.PageControl1->tabText(2), QStringLiteral("Tune positions"));
    // The angle column keeps its designer caption until the settings' language is applied.
    QCOMPARE(w.turnTuning().grid().headers().at(4), QStringLiteral("Alpha"));

    w.addPictures(m_files);
    QVERIFY(w.LOADED);
    QCOMPARE(w.ListBox1->count(), 36);
    QCOMPARE(w.SpinEdit1->value(), 0);
    QCOMPARE(w.SpinEdit2->value(), 35);
    QCOMPARE(w.StatusPanel[2]->text(), QStringLiteral("All images: 36"));
    QCOMPARE(w.TrackBar1->maximum(), 35);
    QCOMPARE(w.ComboBox2->count(), 37);
    // The last entry is selected and shown.
    QTRY_VERIFY(sameBytes(w.Image1->picture(), loaded(m_files[35])));
    QCOMPARE(w.StatusPanel[0]->text(), QStringLiteral("Source: (96x72)"));

    // The turn is frames 2 .. 30, typed into the boxes.
    w.SpinEdit1->setValue(2);
    w.SpinEdit2->setValue(30);
    QCOMPARE(w.turnTuning().grid().frameCount(), 29);
    QCOMPARE(w.TrackBar1->maximum(), 28);
    QCOMPARE(w.StatusPanel[3]->text(), QStringLiteral("Selected images: 29"));
    w.PageControl1->setCurrentWidget(w.TabSheet2);
    QTRY_VERIFY(sameBytes(w.Image3->picture(), loaded(m_files[2])));
    QTRY_VERIFY(sameBytes(w.Image4->picture(), loaded(m_files[30])));
    QVERIFY(!w.Image5->picture().isNull());

    // Frame 5 of the turn, turned by the parameters dialog.
    w.PageControl1->setCurrentWidget(w.TabSheet3);
    const QRect row = w.StringGrid1->visualRect(w.StringGrid1->model()->index(5, 2));
    QTest::mouseClick(w.StringGrid1->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(w.TUNE_VAL, 5);
    QCOMPARE(w.TrackBar1->value(), 5);
    w.Button4->click();
    QVERIFY(w.Form9->isVisible());
    w.Form9->TrackBar1->setValue(30);
    const TuningGrid &grid = w.turnTuning().grid();
    QVERIFY(grid.isKey(5));
    QCOMPARE(grid.frameTexts(0)[Alpha], QStringLiteral("30")); // one key: every frame
    QImage expected;
    QVERIFY(composeTunedFrame(loaded(m_files[7]),
                              tuneBlock(0, 0, 96, 72, w.BACKGROUND_COLOR, grid.frameTexts(5)), expected));
    QTRY_VERIFY(sameBytes(w.Image2->picture(), expected));
    QCOMPARE(w.StatusPanel[5]->text(), m_files[7]);
}

void TestMainWindow::cropByMouseAndRotation()
{
    TForm2 w;
    w.INIPath = m_dir.filePath(QStringLiteral("Brimora.ini"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.addPictures(pictures(3));
    QTRY_VERIFY(!w.Image1->picture().isNull());
    const PreviewFit fit = w.Image1->fit();
    const double g = fit.scale();
    QVERIFY(g > 1); // the small frames are shown enlarged

    // From bottom-right to top-left.
    const QPoint from(int(80 * g) + 1, int(60 * g) + 1), to(int(10 * g) + 1, int(8 * g) + 1);
    drag(w.Image1, from, to);
    QCOMPARE(w.crop.x1, 10);
    QCOMPARE(w.crop.y1, 8);
    QCOMPARE(w.crop.x2, 80);
    QCOMPARE(w.crop.y2, 60);
    QCOMPARE(w.Edit1->text(), QStringLiteral("10"));
    QCOMPARE(w.Edit2->text(), QStringLiteral("8"));
    QCOMPARE(w.Edit3->text(), QStringLiteral("71"));
    QCOMPARE(w.Edit4->text(), QStringLiteral("53"));
    QCOMPARE(w.StatusPanel[1]->text(), QStringLiteral("Area: (71x53)"));
    QVERIFY(w.Image1->outline().has_value());

    // Dragging the frame itself moves the whole rectangle.
    const QRect before = *w.Image1->outline();
    const int dx = int(5 * g);
    drag(w.Image1, before.center(), before.center() + QPoint(dx, 0));
    const int movedLeft = int((before.left() + dx) * (1 / g));
    QCOMPARE(w.crop.x1, movedLeft);
    QCOMPARE(w.crop.y1, 8);
    QCOMPARE(w.crop.y2 - w.crop.y1, 52);
    QCOMPARE(w.Edit3->text(), QStringLiteral("71"));
    w.Drawselection1Click(); // a later refresh keeps it
    QCOMPARE(w.Edit1->text(), QString::number(movedLeft));

    // A quarter turn removes the crop and shows the turned picture.
    w.ComboBox1->setFocus();
    QTest::keyClick(w.ComboBox1, Qt::Key_Down);
    QCOMPARE(w.ANGLE, 90);
    QVERIFY(w.Edit1->text().isEmpty() && w.Edit3->text().isEmpty());
    QVERIFY(!w.Image1->outline().has_value());
    QTRY_VERIFY(sameBytes(w.Image1->picture(), loaded(m_files[2], 90)));
}

void TestMainWindow::deletingEveryEntry()
{
    TForm2 w;
    w.INIPath = m_dir.filePath(QStringLiteral("Brimora.ini"));
    w.show();
    w.addPictures(pictures(4));
    // One entry gone: the grid's frames are the pictures left.
    w.ListBox1->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    w.Delete1->trigger();
    QCOMPARE(w.ListBox1->count(), 3);
    QCOMPARE(w.SpinEdit2->value(), 2);
    QCOMPARE(w.turnTuning().grid().frameCount(), 3);
    QCOMPARE(w.turnTuning().framePicture(1), m_files[2]);

    w.SpinEdit1->setValue(1);
    w.ListBox1->selectAll();
    w.Delete1->trigger();
    QCOMPARE(w.ListBox1->count(), 0);
    QCOMPARE(w.SpinEdit1->value(), 0);
    QCOMPARE(w.SpinEdit2->value(), 0);
    QVERIFY(w.LOADED);

    MessageCatcher catcher;
    // Every preview and gesture finds no picture and does nothing.
    w.BitBtn2->click();
    w.PageControl1->setCurrentWidget(w.TabSheet2);
    w.PageControl1->setCurrentWidget(w.TabSheet3);
    w.Button5->click();
    drag(w.Image2, {10, 10}, {40, 10});
    QTest::qWait(450);
    QVERIFY(catcher.texts.isEmpty());
    w.Export1->trigger();
    QTRY_COMPARE(catcher.texts, QStringList{QStringLiteral("No images loaded!")});
}

void TestMainWindow::pairButtonsAndTheRange()
{
    TForm2 w;
    w.INIPath = m_dir.filePath(QStringLiteral("Brimora.ini"));
    w.show();
    w.addPictures(pictures(6));
    w.BitBtn2->click(); // last is the list's end
    w.BitBtn1->click(); // first is its start
    QCOMPARE(w.range().first, 0);
    QCOMPARE(w.range().last, 5);

    w.SpinEdit2->setValue(3);
    w.BitBtn2->click();
    QCOMPARE(w.SpinEdit1->value(), 1);
    QCOMPARE(w.SpinEdit2->value(), 4);
    QCOMPARE(w.TrackBar1->maximum(), 3);
    w.BitBtn1->click();
    QCOMPARE(w.SpinEdit1->value(), 0);
    QCOMPARE(w.SpinEdit2->value(), 3);

    w.SpinEdit1->setValue(5); // above last: a one-frame turn
    QCOMPARE(w.SpinEdit1->value(), 3);
    QCOMPARE(w.turnTuning().grid().frameCount(), 1);
    w.PageControl1->setCurrentWidget(w.TabSheet3);
    w.Button5->click();
    QCOMPARE(w.TUNE_VAL, 0);
    w.Button2->click();
    QCOMPARE(w.TUNE_VAL, 0);
    w.SpinEdit2->setValue(1); // below first
    QCOMPARE(w.SpinEdit2->value(), 3);
    w.SpinEdit2->setValue(99); // past the list
    QCOMPARE(w.SpinEdit2->value(), 5);
    QCOMPARE(w.ComboBox2->count(), 4);

    // "Previous" and "Next" wrap round the turn.
    w.Button2->click();
    QCOMPARE(w.TUNE_VAL, 2);
    w.Button5->click();
    QCOMPARE(w.TUNE_VAL, 0);
}

void TestMainWindow::dragScaleWithAndWithoutPartner()
{
    TForm2 w;
    w.INIPath = m_dir.filePath(QStringLiteral("Brimora.ini"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.addPictures(pictures(2));
    w.PageControl1->setCurrentWidget(w.TabSheet3);
    QTRY_VERIFY(!w.Image2->picture().isNull());

    // A crop twice the preview's size: the frame is shown at half size.
    const QSize box = w.Image2->size();
    w.Edit1->setText(QStringLiteral("0"));
    w.Edit2->setText(QStringLiteral("0"));
    w.Edit3->setText(QString::number(box.width() * 2));
    w.Edit4->setText(QString::number(box.height() * 2));
    w.Drawtunedimage1Click();
    QTRY_COMPARE(w.tunedFrameSize(), box * 2);

    drag(w.Image2, {50, 50}, {80, 50}, false);
    QCOMPARE(w.turnTuning().grid().frameTexts(0)[DX], QStringLiteral(" 60.00"));
    mouse(w.Image2, QEvent::MouseButtonRelease, {80, 50}, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w.turnTuning().keys().keyCount(), 1);
    QCOMPARE(w.turnTuning().keys().key(1).texts[DX], QStringLiteral("60"));

    // With a partner the preview shows both frames fitted to it; a drag still moves by frame
    // pixels.
    w.ComboBox2->setCurrentIndex(2);
    emit w.ComboBox2->activated(2);
    QTRY_VERIFY(w.Image2->picture().size() == fitSize(box * 2, box));
    drag(w.Image2, {50, 50}, {80, 50});
    QCOMPARE(w.turnTuning().keys().key(1).texts[DX], QStringLiteral("120"));
}

// While the button is held Qt sends no leave event: a drag that goes out of its preview ends
// there all the same, and its release outside does nothing.
void TestMainWindow::dragsThatLeaveThePreviews()
{
    TForm2 w;
    w.INIPath = m_dir.filePath(QStringLiteral("Brimora.ini"));
    w.resize(1400, 420); // previews wider than the pictures they show
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.addPictures(pictures(3));
    QTRY_VERIFY(!w.Image1->picture().isNull());

    // A crop drawn out of the source preview keeps the corner of its last move inside.
    const double g = w.Image1->fit().scale();
    const QPoint inside(int(50 * g) + 1, int(40 * g) + 1);
    mouse(w.Image1, QEvent::MouseButtonPress, {int(10 * g) + 1, int(8 * g) + 1}, Qt::LeftButton, Qt::LeftButton);
    mouse(w.Image1, QEvent::MouseMove, inside, Qt::NoButton, Qt::LeftButton);
    mouse(w.Image1, QEvent::MouseMove, {w.Image1->width() + 30, inside.y()}, Qt::NoButton, Qt::LeftButton);
    QVERIFY(!w.SEL_BEGIN);
    mouse(w.Image1, QEvent::MouseMove, {int(70 * g) + 1, int(60 * g) + 1}, Qt::NoButton, Qt::LeftButton);
    mouse(w.Image1, QEvent::MouseButtonRelease, {w.Image1->width() + 30, 5}, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w.crop.x2, 50);
    QCOMPARE(w.crop.y2, 40);
    QCOMPARE(w.Edit3->text(), QStringLiteral("41"));

    // The crop frame, dragged right until the picture's edge holds it back, is left behind by
    // the pointer inside the preview: the drag ends there, and coming back moves nothing.
    const QRect frame = *w.Image1->outline();
    const int shownRight = w.Image1->fit().shownSize().width();
    QVERIFY(shownRight + 20 < w.Image1->width());
    mouse(w.Image1, QEvent::MouseButtonPress, frame.center(), Qt::LeftButton, Qt::LeftButton);
    mouse(w.Image1, QEvent::MouseMove, {shownRight + 10, frame.center().y()}, Qt::NoButton, Qt::LeftButton);
    QVERIFY(!w.SEL_BEGIN);
    const int heldLeft = w.crop.x1;
    QVERIFY(heldLeft > 50);
    mouse(w.Image1, QEvent::MouseMove, frame.center(), Qt::NoButton, Qt::LeftButton);
    mouse(w.Image1, QEvent::MouseButtonRelease, frame.center(), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w.crop.x1, heldLeft);
    QCOMPARE(w.crop.x2 - w.crop.x1, 40);

    // A tuning drag released beside the tuned preview makes no key frame and keeps no offset.
    w.PageControl1->setCurrentWidget(w.TabSheet3);
    QTRY_VERIFY(!w.Image2->picture().isNull());
    const QString dx = w.turnTuning().grid().frameTexts(0)[DX];
    const QPoint out(w.Image2->width() + 40, 50);
    drag(w.Image2, {50, 50}, out, false);
    mouse(w.Image2, QEvent::MouseMove, {60, 50}, Qt::NoButton, Qt::LeftButton); // back in, held
    mouse(w.Image2, QEvent::MouseButtonRelease, out, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w.turnTuning().keys().keyCount(), 0);
    QCOMPARE(w.turnTuning().grid().frameTexts(0)[DX], dx);
}

void TestMainWindow::tuningGridColumnsFitTheirValues()
{
    TForm2 w;
    w.INIPath = m_dir.filePath(QStringLiteral("Brimora.ini"));
    w.show();
    w.addPictures(pictures(8));
    w.PageControl1->setCurrentWidget(w.TabSheet3);
    // The widths the view itself finds for the headers and values are never wider.
    const auto everyValueFits = [&] {
        std::vector<int> widths;
        for (int c = 0; c < TuningGrid::kColumns; ++c)
            widths.push_back(w.StringGrid1->columnWidth(c));
        w.StringGrid1->resizeColumnsToContents();
        bool fits = true;
        for (int c = 0; c < TuningGrid::kColumns; ++c) {
            if (w.StringGrid1->columnWidth(c) > widths[size_t(c)]) {
                qWarning() << "column" << c << "needs" << w.StringGrid1->columnWidth(c) << "has" << widths[size_t(c)];
                fits = false;
            }
            w.StringGrid1->setColumnWidth(c, widths[size_t(c)]);
        }
        return fits;
    };
    // Key frames with long values: the frames between them hold "%g" fractions.
    QVERIFY(w.turnTuning().setParameter(0, Alpha, -123.456));
    QVERIFY(w.turnTuning().setParameter(3, Scale, -0.987654));
    QVERIFY(w.turnTuning().setParameter(5, Gamma, -1234.56));
    QVERIFY(w.turnTuning().setParameter(6, Brightness, -98.7654));
    QCOMPARE(w.turnTuning().grid().frameTexts(1)[Scale], QStringLiteral("-0.329218"));
    QVERIFY(everyValueFits());
    // A drag writes one row: its column grows with it.
    QVERIFY(w.turnTuning().dragFrame(2, -123456.78, 0));
    QVERIFY(everyValueFits());
}

void TestMainWindow::busyWorkersAndTheTimersRetry()
{
    TForm2 w(slowLoader(120));
    w.INIPath = m_dir.filePath(QStringLiteral("Brimora.ini"));
    w.show();
    w.addPictures(pictures(8));
    QTRY_VERIFY(!w.Image1->picture().isNull());

    // Two entries clicked quickly: the second finds the worker busy, and the timer shows it
    // once the first is done.
    QTRY_VERIFY(w.SS->isIdle());
    w.ListBox1->setCurrentRow(1);
    w.ListBox1->setCurrentRow(2);
    QVERIFY(w.SS_MUST_REDRAW);
    QTRY_VERIFY_WITH_TIMEOUT(sameBytes(w.Image1->picture(), loaded(m_files[2])), 3000);
    QVERIFY(!w.SS_MUST_REDRAW);

    // The slider runs on while the tuned preview is being made: the timer catches up with the
    // frame it ends on.
    w.PageControl1->setCurrentWidget(w.TabSheet3);
    w.TrackBar1->setValue(3);
    QVERIFY(w.TP_MUST_REDRAW);
    w.TrackBar1->setValue(5);
    w.TrackBar1->setValue(6);
    QImage expected;
    QVERIFY(composeTunedFrame(loaded(m_files[6]), tuneBlock(0, 0, 96, 72, w.BACKGROUND_COLOR, {}), expected));
    QTRY_VERIFY_WITH_TIMEOUT(sameBytes(w.Image2->picture(), expected), 3000);
    QVERIFY(!w.TP_MUST_REDRAW);
    QCOMPARE(w.StatusPanel[5]->text(), m_files[6]);

    // "First frame" typed twice while the first/last worker reads: the frame typed last is
    // the one shown.
    w.PageControl1->setCurrentWidget(w.TabSheet2);
    QTRY_VERIFY(w.SFL->isIdle() && !w.FL_MUST_REDRAW);
    w.SpinEdit1->setValue(1);
    w.SpinEdit1->setValue(2);
    QVERIFY(w.FL_MUST_REDRAW);
    QTRY_VERIFY_WITH_TIMEOUT(sameBytes(w.Image3->picture(), loaded(m_files[2])), 3000);
}

void TestMainWindow::aFailedPictureIsReportedOnce()
{
    MessageCatcher catcher;
    TForm2 w;
    w.INIPath = m_dir.filePath(QStringLiteral("Brimora.ini"));
    w.show();
    const QString missing = m_dir.filePath(QStringLiteral("gone.png"));
    w.addPictures({m_files[0], missing});
    w.PageControl1->setCurrentWidget(w.TabSheet3);
    w.TrackBar1->setValue(1);
    for (int i = 0; i < 4; ++i) {
        w.Drawtunedimage1Click();
        w.Drawfirstandlast1Click();
        QTest::qWait(60);
    }
    QTRY_COMPARE(catcher.texts.size(), 1);
    QVERIFY(catcher.texts[0].contains(missing));
    // Without a source picture or a crop the failed frame is empty, not the one before it.
    QVERIFY(w.Image2->picture().isNull());
    QTest::qWait(250);
    QCOMPARE(catcher.texts.size(), 1);
}

void TestMainWindow::closingDuringARead()
{
    auto *w = new TForm2(slowLoader(300));
    w->INIPath = m_dir.filePath(QStringLiteral("Brimora.ini"));
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    w->addPictures(pictures(2));
    w->PageControl1->setCurrentWidget(w->TabSheet2);
    QVERIFY(!w->SS->isIdle());
    const QPointer<TForm2> alive(w);
    QVERIFY(w->close());
    QTRY_VERIFY(alive.isNull());
}

void TestMainWindow::helpPageAndExportWithoutPictures()
{
    qputenv("ZIRN_SITE", "http://127.0.0.1:9");
    UrlCatcher urls;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls, "open");
    TForm2 w;
    w.INIPath = m_dir.filePath(QStringLiteral("Brimora.ini"));
    w.Context1->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    qunsetenv("ZIRN_SITE");
    QCOMPARE(urls.opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/products/narvelle/help/brimora/"))});

    MessageCatcher catcher;
    w.Export1->trigger();
    QTRY_COMPARE(catcher.texts, QStringList{QStringLiteral("No images loaded!")});
}

void TestMainWindow::aCropOverTheMemoryBudgetIsRefused()
{
    // Four frames of 1000 x 900 fit (10.8 MB), of 5000 x 900 not.
    setMemoryBudget(12 << 20);
    MessageCatcher catcher;
    TForm2 w;
    w.INIPath = m_dir.filePath(QStringLiteral("Brimora.ini"));
    w.show();
    w.addPictures(pictures(2));
    QTRY_VERIFY(!w.Image1->picture().isNull());
    // The preview drawn at the window's first layout, if any, is what a refusal keeps.
    QTRY_VERIFY(w.TP->isIdle() && !w.TP_MUST_REDRAW);
    const qint64 shownBefore = w.Image2->picture().cacheKey();
    for (QLineEdit *e : {w.Edit1, w.Edit2})
        e->setText(QStringLiteral("0"));
    for (QLineEdit *e : {w.Edit3, w.Edit4})
        e->setText(QStringLiteral("40000"));
    // Opening the tuning tab tells once, however often the preview is asked for.
    w.PageControl1->setCurrentWidget(w.TabSheet3);
    const QString refused = QStringLiteral("The area of 40000 x 40000 pixels is too large: there is not enough memory for it.");
    QTRY_COMPARE(catcher.texts, QStringList{refused});
    for (int i = 0; i < 3; ++i)
        w.Drawtunedimage1Click();
    QTest::qWait(100);
    QCOMPARE(catcher.texts.size(), 1);
    QCOMPARE(w.Image2->picture().cacheKey(), shownBefore);
    // The export is asked for: told again, no export dialog.
    w.Export1->trigger();
    QTRY_COMPARE(catcher.texts.size(), 2);
    QCOMPARE(catcher.texts[1], refused);
    QVERIFY(!w.Form8->isVisible());

    // Within the budget, as before.
    w.Edit3->setText(QStringLiteral("1000"));
    w.Edit4->setText(QStringLiteral("900"));
    w.Drawtunedimage1Click();
    QTRY_COMPARE(w.tunedFrameSize(), QSize(1000, 900));
    // In Russian, a new size over the budget.
    w.LANG = QStringLiteral("ru");
    w.Edit3->setText(QStringLiteral("5000"));
    w.Drawtunedimage1Click();
    QTRY_COMPARE(catcher.texts.size(), 3);
    QCOMPARE(catcher.texts[2], QStringLiteral("Область 5000 x 900 пикселей слишком велика: для неё не хватит памяти."));
    QCOMPARE(w.tunedFrameSize(), QSize(1000, 900));
    setMemoryBudget(0);
}

QTEST_MAIN(TestMainWindow)
#include "ui_main_window.moc"
