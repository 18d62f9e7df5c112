// Quorisk's windows: open, zoom, click and save through the real menus and mouse, the quality
// dialog's field and slider, and the help items.
#include "about_box.h"
#include "main_window.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "picture_view.h"
#include "quality_dialog.h"
#include "window_test_support.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quorisk;

namespace {

QImage readJpeg(const QString &path)
{
    QImage image;
    read_jpeg_file(image, path);
    return image;
}

} // namespace

class QuoriskWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        form = std::make_unique<TForm2>();
        Form2 = form.get();
        Form1 = new TForm1(form.get());
        form->resize(900, 500);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        pano = dir.filePath("pano.jpg");
        save_jpeg_file(fixtures::photo_like(4000, 1000), pano, 100);
    }
    void cleanup()
    {
        form.reset();
        Form1 = nullptr;
        Form2 = nullptr;
    }

    // Before a picture: the menus' start state; clicks, zoom, reset and save do nothing.
    void startsEmpty()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Quorisk"));
        QVERIFY(form->ZoomItem[int(Zoom::FitBoth)]->isChecked());
        QVERIFY(form->HorizontalShift->isChecked());
        QTest::mouseClick(form->ScrollBox1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::keyClick(form.get(), Qt::Key_F4);
        QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!form->LOADED());
        QCOMPARE(form->panorama().shift(), Shift{});
        QVERIFY(form->StatusPanel[1]->text().isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }

    // Open through the dialog, zoom to 25% (F4), click a quarter of the way across with any
    // button, then save over the opened file at 5%: the file holds the shifted picture at
    // full size.
    void openZoomClickSave()
    {
        form->askOpenName = [] { return QString(); }; // cancelled
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
        QVERIFY(!form->LOADED());
        form->askOpenName = [this] { return pano; };
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
        QVERIFY(form->LOADED());
        QCOMPARE(form->windowTitle(), QStringLiteral("Quorisk - ") + pano);
        QCOMPARE(form->StatusPanel[0]->text(), QStringLiteral("Размеры панорамы: 4000x1000"));
        QCOMPARE(form->saveFileName(), pano);

        QTest::keyClick(form.get(), Qt::Key_F4);
        QCOMPARE(form->ScrollBox1->displaySize(), QSize(1000, 250));
        QTest::mouseClick(form->ScrollBox1->viewport(), Qt::RightButton, {}, QPoint(250, 60));
        QCOMPARE(form->panorama().shift(), (Shift{1000, 0}));
        QCOMPARE(form->StatusPanel[1]->text(), QStringLiteral("Текущие координаты центра: 1000,0"));

        // Below the shown picture: nothing happens.
        QTest::mouseClick(form->ScrollBox1->viewport(), Qt::LeftButton, {}, QPoint(100, 300));
        QCOMPARE(form->panorama().shift(), (Shift{1000, 0}));

        QTest::keyClick(form.get(), Qt::Key_F2);
        QCOMPARE(form->ScrollBox1->displaySize(), QSize(200, 50));
        const QImage shifted = form->panorama().shifted();
        QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
        const QImage saved = readJpeg(pano);
        QCOMPARE(saved.size(), QSize(4000, 1000));
        // The column shown at x = 250 (column 1000) is now the middle one.
        const QImage opened = fixtures::photo_like(4000, 1000);
        int off = 0;
        for (int y = 0; y < 1000; y += 97)
            for (int c = 0; c < 3; ++c)
                off = std::max(off, std::abs(saved.constScanLine(y)[2000 * 3 + c] - opened.constScanLine(y)[1000 * 3 + c]));
        QVERIFY2(off < 24, qPrintable(QString::number(off)));
        QCOMPARE(saved.size(), shifted.size());

        // Reset, then the vertical and free modes.
        QTest::keyClick(form.get(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(form->panorama().shift(), Shift{});
        QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(form->VerticalShift->isChecked());
        QTest::mouseClick(form->ScrollBox1->viewport(), Qt::LeftButton, {}, QPoint(150, 5));
        QCOMPARE(form->panorama().shift(), (Shift{0, 400}));
        QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
        QTest::mouseClick(form->ScrollBox1->viewport(), Qt::MiddleButton, {}, QPoint(50, 25));
        QCOMPARE(form->panorama().shift(), (Shift{1000, 400}));
    }

    // At 100% a click counts in picture pixels, the scroll offset added; the view stays where
    // it is after the click, and a newly opened picture starts at its left edge.
    void clickAtFullSizeCountsTheScroll()
    {
        form->openFile(pano);
        QTest::keyClick(form.get(), Qt::Key_F6);
        QCOMPARE(form->ScrollBox1->displaySize(), QSize(4000, 1000));
        form->ScrollBox1->setScrollX(1000);
        QTest::mouseClick(form->ScrollBox1->viewport(), Qt::LeftButton, {}, QPoint(250, 10));
        QCOMPARE(form->panorama().shift(), (Shift{750, 0}));
        QCOMPARE(form->ScrollBox1->scrollX(), 1000);
        form->openFile(pano);
        QCOMPARE(form->ScrollBox1->scrollX(), 0);
        QCOMPARE(form->panorama().shift(), Shift{});
    }

    // "Сохранить как" writes JPEG under the new name, which "Сохранить" then keeps.
    void saveAsBecomesSaveName()
    {
        form->openFile(pano);
        QTest::mouseClick(form->ScrollBox1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        const QString other = dir.filePath("other.png");
        form->askSaveName = [other] { return other; };
        form->SaveAs1Click();
        QCOMPARE(form->saveFileName(), other);
        QVERIFY(fixtures::load_bytes(other).startsWith("\xFF\xD8"));
        QCOMPARE(readJpeg(other).size(), QSize(4000, 1000));
    }

    // A file that fails to open keeps the picture, shifts, caption and save name.
    void failedOpenKeepsWindow()
    {
        form->openFile(pano);
        QTest::mouseClick(form->ScrollBox1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        const Shift shift = form->panorama().shift();
        const QString title = form->windowTitle();
        const QString broken = dir.filePath("broken.jpg");
        fixtures::save_bytes(broken, QByteArray("not a picture"));
        QVERIFY_THROWS_EXCEPTION(FileError, form->openFile(broken));
        QCOMPARE(form->windowTitle(), title);
        QCOMPARE(form->saveFileName(), pano);
        QCOMPARE(form->panorama().shift(), shift);
        QCOMPARE(form->panorama().size(), QSize(4000, 1000));
    }

    // The fit items follow the window; a tiny picture at 5% is still shown 1 x 1.
    void fitFollowsWindow()
    {
        form->openFile(pano);
        QTest::keyClick(form.get(), Qt::Key_F2, Qt::ControlModifier);
        const int before = form->ScrollBox1->displaySize().width();
        QCOMPARE(before, form->ScrollBox1->width() - 16);
        form->resize(700, 500);
        QTRY_COMPARE(form->ScrollBox1->displaySize().width(), form->ScrollBox1->width() - 16);
        QVERIFY(form->ScrollBox1->displaySize().width() < before);

        const QString tiny = dir.filePath("tiny.jpg");
        save_jpeg_file(fixtures::photo_like(15, 9), tiny, 90);
        form->openFile(tiny);
        QTest::keyClick(form.get(), Qt::Key_F2);
        QCOMPARE(form->ScrollBox1->displaySize(), QSize(1, 1));
        QTest::mouseClick(form->ScrollBox1->viewport(), Qt::LeftButton, {}, QPoint(0, 0));
        QCOMPARE(form->panorama().shift(), Shift{});
    }

    void qualityField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("quality");
        QTest::newRow("0") << "0" << 1;
        QTest::newRow("250") << "250" << 100;
        QTest::newRow("abc") << "abc" << 100;
        QTest::newRow("37") << "37" << 37;
    }
    // Enter in the field applies it: the field shows the number, the slider moves there.
    void qualityField()
    {
        QFETCH(QString, typed);
        QFETCH(int, quality);
        Form1->show();
        Form1->Edit1->setFocus();
        Form1->Edit1->clear();
        QTest::keyClicks(Form1->Edit1, typed);
        QTest::keyClick(Form1->Edit1, Qt::Key_Return);
        QCOMPARE(Form1->Edit1->text(), QString::number(quality));
        QCOMPARE(Form1->quality(), quality);
        QVERIFY(!Form1->isVisible()); // Enter also ends the dialog
    }

    // Moving the slider writes the field; OK applies a field still being edited.
    void qualitySliderAndOk()
    {
        Form1->show();
        QTest::keyClick(Form1->TrackBar1, Qt::Key_PageDown);
        QCOMPARE(Form1->Edit1->text(), QString::number(Form1->TrackBar1->value()));
        QVERIFY(Form1->quality() < 100);
        Form1->Edit1->setText(QStringLiteral("55"));
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(Form1->quality(), 55);
        QVERIFY(!Form1->isVisible());
    }

    void helpItems()
    {
        qputenv("ZIRN_SITE", "http://127.0.0.1:9");
        UrlCatcher web, local;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &web, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &local, "open");
        QTest::keyClick(form.get(), Qt::Key_F1);
        QTest::keyClick(form.get(), Qt::Key_F1, Qt::ShiftModifier);
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(local.opened.size(), 1);
        QVERIFY(local.opened.first().toLocalFile().endsWith(QStringLiteral("/Quorisk.chm")));
        QCOMPARE(web.opened, QList<QUrl>{QUrl("http://127.0.0.1:9/products/narvelle/help/quorisk/")});
    }

private:
    QTemporaryDir dir;
    QString pano;
    std::unique_ptr<TForm2> form;
};

QTEST_MAIN(QuoriskWindowTest)
#include "ui_main_window.moc"
