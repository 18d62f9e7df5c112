// The about box: the face follows the cursor cell by cell, and the link opens the right page
// for every program.
#include "about_box.h"
#include "window_styles.h"
#include "window_test_support.h"

#include <QApplication>
#include <QCursor>
#include <QStyle>
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QUrl>

#include <cstdlib>

// Registers AboutProgram with Qt's meta-type system, which lets it serve as a data column in
// linkPerProgram_data and be read back with QFETCH.
Q_DECLARE_METATYPE(AboutProgram)

class AboutBoxTest : public QObject
{
    Q_OBJECT
private slots:
    // The expected Comments text and every expected link use this same address. The http handler
    // sends each QDesktopServices::openUrl call for an http address to the catcher's open slot, so
    // a click records the URL and no browser starts.
    void initTestCase()
    {
        qputenv("ZIRN_SITE", "http://127.0.0.1:9");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    }
    // Removes the handler so QDesktopServices keeps no pointer to the catcher once the test object
    // is gone.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

    // The rows cover the nine cells around a 100 by 100 rectangle. They are numbered row by row: 1
    // to 3 above, 4 to 6 level with it, 7 to 9 below. The rectangle is half-open, so x and y run
    // from 0 to 99.
    void followsCursor_data()
    {
        QTest::addColumn<QPoint>("cursor"); // relative to the rectangle's top-left corner
        QTest::addColumn<int>("picture");
        QTest::newRow("above-left") << QPoint(-1, -1) << 1;
        QTest::newRow("above") << QPoint(50, -30) << 2;
        QTest::newRow("above-right") << QPoint(300, -1) << 3;
        QTest::newRow("left") << QPoint(-200, 50) << 4;
        QTest::newRow("inside") << QPoint(50, 50) << 5;
        // Here x = 100 is the first column past the rectangle while y = 99 is still inside, so the
        // cell is 6, on the right.
        QTest::newRow("right") << QPoint(100, 99) << 6;
        QTest::newRow("below-left") << QPoint(-1, 100) << 7;
        QTest::newRow("below") << QPoint(0, 400) << 8;
        QTest::newRow("below-right") << QPoint(100, 100) << 9;
        // These two rows pin both inclusive corners. (0, 0) and (99, 99) both give 5, while (100,
        // 100) gives 9.
        QTest::newRow("on left and top edge") << QPoint(0, 0) << 5;
        QTest::newRow("last column and row inside") << QPoint(99, 99) << 5;
    }
    // The box is never shown: its timer runs from creation and still picks the picture.
    void followsCursor()
    {
        QFETCH(QPoint, cursor);
        QFETCH(int, picture);
        // The box is never shown here. Only the polling timer can bring the picture in line with
        // the cursor.
        TAboutBox box(AboutProgram::Talvex3D);
        // Moves the box away from the screen origin, so a mistake in adding the window position
        // changes the cell.
        box.move(200, 150);
        QVERIFY(box.isHidden());
        // The rectangle is the picture's place in the panel plus the box's window position.
        const QPoint origin = box.pos() + box.Image[0]->pos();
        // Moves the real pointer in global coordinates. QTRY_COMPARE then retries until the box's
        // timer has polled it, or until QTRY's default timeout runs out.
        QCursor::setPos(origin + cursor);
        QTRY_COMPARE(box.shownPicture(), picture);
        // Every image must hold a 100 by 100 pixmap with an alpha channel, and exactly one of them
        // may be visible.
        int visible = 0;
        for (QLabel *image : box.Image) {
            visible += image->isHidden() ? 0 : 1;
            QVERIFY(!image->pixmap().isNull());
            QCOMPARE(image->pixmap().size(), QSize(100, 100));
            QVERIFY(image->pixmap().hasAlphaChannel());
        }
        QCOMPARE(visible, 1);
    }

    void linkPerProgram_data()
    {
        QTest::addColumn<AboutProgram>("program");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("link"); // empty: nothing opens
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("product");
        const QString site = QStringLiteral("http://127.0.0.1:9");
        // Each product has its own id and version. For Brimora and Quellin the link depends on the
        // language: "en" adds /eng/, "ru" leaves it out, and any other language opens nothing and
        // gets the "About program" caption.
        QTest::newRow("Talvex_3D") << AboutProgram::Talvex3D << "" << site + "/product.php?id=62"
                                   << "О программе" << "Версия 1.0" << "Talvex 3D";
        QTest::newRow("Draveth") << AboutProgram::Draveth << "" << site + "/product.php?id=72" << "О программе"
                                 << "Версия 1.1" << "Draveth";
        QTest::newRow("Mirelka") << AboutProgram::Mirelka << "" << site + "/product.php?id=61" << "О программе"
                                 << "Версия 1.1" << "Mirelka";
        QTest::newRow("Sovrant") << AboutProgram::Sovrant << "" << site + "/product.php?id=72" << "О программе"
                                 << "Версия 1.1" << "Sovrant";
        QTest::newRow("Ostrevo") << AboutProgram::Ostrevo << "" << site + "/product.php?id=72" << "О программе"
                                 << "Версия 1.0" << "Ostrevo";
        QTest::newRow("Ostrevo_Editor") << AboutProgram::OstrevoEditor << "" << site + "/product.php?id=48"
                                        << "О программе" << "Версия 1.0" << "Ostrevo Editor";
        QTest::newRow("Narvelle") << AboutProgram::Narvelle << "" << site + "/product.php?id=72" << "О программе"
                                  << "Версия 2.0" << "Narvelle";
        QTest::newRow("Quorisk") << AboutProgram::Quorisk << "" << site + "/product.php?id=72" << "О программе"
                                 << "Версия 1.2" << "Quorisk";
        QTest::newRow("Brimora en") << AboutProgram::Brimora << "en"
                                    << site + "/eng/products_update.php?PRODUCT_NAME=ZIRN_BRIMORA&VERSION=3.0"
                                    << "About" << "Version 3.0" << "Zirn Brimora";
        QTest::newRow("Brimora ru") << AboutProgram::Brimora << "ru"
                                    << site + "/products_update.php?PRODUCT_NAME=ZIRN_BRIMORA&VERSION=3.0"
                                    << "О программе" << "Версия 3.0" << "Zirn Brimora";
        QTest::newRow("Brimora other language") << AboutProgram::Brimora << "de" << "" << "About program"
                                                << "Version 3.0" << "Zirn Brimora";
        QTest::newRow("Quellin en") << AboutProgram::Quellin << "en"
                                    << site + "/eng/products_update.php?PRODUCT_NAME=ZIRN_QUELLIN&VERSION=1.0"
                                    << "About" << "Version 1.0" << "Zirn Quellin";
        QTest::newRow("Quellin ru") << AboutProgram::Quellin << "ru"
                                    << site + "/products_update.php?PRODUCT_NAME=ZIRN_QUELLIN&VERSION=1.0"
                                    << "О программе" << "Версия 1.0" << "Zirn Quellin";
    }
    // Shows the box, checks its texts and clicks the link.
    void linkPerProgram()
    {
        QFETCH(AboutProgram, program);
        QFETCH(QString, language);
        QFETCH(QString, link);
        QFETCH(QString, caption);
        QFETCH(QString, version);
        QFETCH(QString, product);
        TAboutBox box(program);
        // The lambda captures the row's language by copy, so the callable the box keeps does not
        // refer to a local of this function.
        box.setLanguageSource([language] { return language; });
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.windowTitle(), caption);
        QCOMPARE(box.Version->text(), version);
        QCOMPARE(box.ProductName->text(), product);
        // For every program the label shows the bare site address, while clicking it opens the
        // program's own page.
        QCOMPARE(box.Comments->text(), QStringLiteral("http://127.0.0.1:9"));

        // The catcher is a member shared by all rows, so URLs left over from earlier rows must go.
        catcher.opened.clear();
        // Clicks near the label's top-left corner, where the text begins.
        QTest::mouseClick(box.Comments, Qt::LeftButton, {}, QPoint(3, 3));
        if (link.isEmpty())
            QVERIFY(catcher.opened.isEmpty());
        else
            QCOMPARE(catcher.opened, QList<QUrl>{QUrl(link)});
    }

    void okCloses()
    {
        TAboutBox box(AboutProgram::Talvex3D);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Return activates the default button, which accepts the dialog and hides it.
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(box.result(), int(QDialog::Accepted));
        QVERIFY(box.isHidden());
    }

    // The address shows in the link colour without a window style and under each of them,
    // whose sheets give every widget their text colour.
    void addressInTheLinkColourUnderEveryStyle()
    {
        // A pixel counts when its red, green and blue distances from the colour add up to less
        // than 30. For example, (0, 0, 240) against (0, 0, 255) gives 15 and counts. More than 10
        // such pixels mean the label is painted in that colour.
        const auto paintsIn = [](QLabel *label, QColor colour) {
            // RGB32 makes each scanline an array of QRgb values, which the loop below reads
            // directly.
            const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int near = 0;
            for (int y = 0; y < image.height(); ++y) {
                const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    near += std::abs(qRed(row[x]) - colour.red()) + std::abs(qGreen(row[x]) - colour.green())
                                    + std::abs(qBlue(row[x]) - colour.blue())
                                < 30;
            }
            return near > 10;
        };
        // The empty name comes first and stands for no window style. It is followed by every style
        // name from windowStyleNames.
        for (const QString &style : QStringList{QString()} + windowStyleNames()) {
            if (!style.isEmpty())
                QVERIFY(ChangeStyle(style));
            TAboutBox box(AboutProgram::Narvelle);
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            const QColor link = QApplication::palette().color(QPalette::Link);
            QVERIFY2(paintsIn(box.Comments, link), qPrintable(style));
            QVERIFY2(!paintsIn(box.Copyright, link), qPrintable(style)); // the colour is the link's alone
        }
        // Clears the last style's sheet and palette, so they do not outlast the loop.
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

private:
    // Records the URLs that the http handler receives. The handler is registered in initTestCase.
    UrlCatcher catcher;
};

QTEST_MAIN(AboutBoxTest)
#include "ui_about_box.moc"
