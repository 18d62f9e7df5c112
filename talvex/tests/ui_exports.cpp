// Talvex_3D's main window offscreen with its exports: the animated GIF through the menu and
// its dialog, the size refused before any dialog; the web page through the menu and the
// publishing dialogs, with what they refuse.
#include "answer_file_dialog.h"
#include "gif_read_back.h"
#include "job_runner.h"
#include "main_model.h"
#include "main_window.h"
#include "file_pano.h"
#include "picture_view.h"
#include "publish_dialogs.h"
#include "named_pixels.h"
#include "settings.h"
#include "toolkit_reasons.h"
#include "window_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QProgressBar>
#include <QTabBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace talvex;
using talvex::fixture::answerFileDialog;
using talvex::fixture::fillNamedPixels;

namespace {

QString textOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class ExportWindowTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<MessageCatcher> messages;

    QString path(const QString &name) const { return dir->filePath(name); }
    QStringList files() const { return QDir(dir->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

    void showPanorama(int width, int height, int layers)
    {
        QVERIFY(fillNamedPixels(*talvex::main, width, height, layers));
        talvex::main->SetCurItem(0);
        form->ShowModelPicture();
        form->RebuildTabs();
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        SettingsFile = path(QStringLiteral("Talvex_3D.ini"));
        messages = std::make_unique<MessageCatcher>();
        form = std::make_unique<TForm1>();
        CurPath = qEnvironmentVariable("ZIRN_BIN_DIR"); // the viewer files lie in its html folder
        form->resize(900, 600);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup()
    {
        form.reset();
        messages.reset();
        SettingsFile.clear();
        dir.reset();
    }

    // Ctrl+G with a five-layer panorama: the name chosen gets ".gif" added, the frames last
    // GIF_INTERVAL, and the last layer is shown at the end with its tab.
    void gifThroughTheMenu()
    {
        showPanorama(40, 10, 5);
        // The settings are read a second after start: the interval set here comes after them.
        QTRY_VERIFY_WITH_TIMEOUT(!form->Timer4->isActive(), 10000);
        GIF_INTERVAL = 250;
        answerFileDialog(QString(), path("pano.gif"));
        QTest::keyClick(form.get(), Qt::Key_G, Qt::ControlModifier);
        QTRY_COMPARE(messages->texts, QStringList{"Экспорт завершён!"});
        QVERIFY(!form->ProgressBar2->isVisible());
        QCOMPARE(form->ProgressBar2->maximum(), 5);
        QCOMPARE(talvex::main->CurItem, 4);
        QCOMPARE(form->TabControl1->currentIndex(), 4);
        QCOMPARE(files(), QStringList{"pano.gif.gif"});
        fixtures::GifPtr gif = fixtures::slurp(path("pano.gif.gif"));
        QVERIFY(gif);
        QCOMPARE(gif->ImageCount, 5);
        QCOMPARE(fixtures::control_of(gif.get(), 4).DelayTime, 25);
        GIF_INTERVAL = 1000;
    }

    // Without a panorama, or with one too wide or too high, a message and no dialog.
    void refusedBeforeTheDialog()
    {
        form->GIF1->trigger();
        showPanorama(32001, 1, 1);
        form->GIF1->trigger();
        showPanorama(1, 65536, 1);
        form->GIF1->trigger();
        QCOMPARE(messages->texts, (QStringList{"Нет данных", "Длина панорамы слишком велика для сохранения в формате GIF!",
                                               "Высота панорамы слишком велика для сохранения в формате GIF!"}));
        QVERIFY(files().filter(".gif").isEmpty());

        // The widest that is exported.
        showPanorama(32000, 1, 2);
        QVERIFY(form->ExportGifTo(path("wide")));
        QTRY_COMPARE(messages->texts.size(), 4);
        QCOMPARE(messages->texts.last(), QStringLiteral("Экспорт завершён!"));
        QVERIFY(QFile::exists(path("wide.gif")));
    }

    // A name that is empty or blanks only, or a folder alone, for the GIF and for an image set:
    // refused at once, saying so, and nothing is written here or in the current folder.
    void namelessIsRefused()
    {
        showPanorama(20, 10, 2);
        QTemporaryDir work;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        const QStringList earlier = files();
        const QString refusal = reasonText(Reason::NameNotGiven).arg(QStringLiteral("Имя файла"));
        for (const QString &chosen : {QString(), QStringLiteral("  "), path(" "), dir->path() + QLatin1Char('/')}) {
            messages->texts.clear();
            QVERIFY(!form->ExportGifTo(chosen));
            QVERIFY(!form->ExportGifTo(chosen + QStringLiteral(".gif")));
            QVERIFY(!form->SaveImages(chosen, ".png"));
            QVERIFY(!form->SaveImages(chosen + QStringLiteral(".png"), ".png"));
            QCOMPARE(messages->texts, QStringList(4, refusal));
        }
        QTest::qWait(50);
        QCOMPARE(files(), earlier);
        QVERIFY(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        // A name with blanks inside is a name.
        QVERIFY(form->ExportGifTo(path("a b")));
        QTRY_COMPARE(messages->texts.last(), QStringLiteral("Экспорт завершён!"));
        QVERIFY(QFile::exists(path("a b.gif")));
    }

    // A file that cannot be written: its name and the reason, the progress hidden.
    void failureIsShown()
    {
        showPanorama(20, 10, 2);
        QVERIFY(form->ExportGifTo(path("missing/pano")));
        QTRY_COMPARE(messages->texts.size(), 1);
        QVERIFY2(messages->texts[0].startsWith("Ошибка: " + path("missing/pano.gif") + ": "), qPrintable(messages->texts[0]));
        QVERIFY(!form->ProgressBar2->isVisible());
    }

    // Ctrl+P: the page's dialog offers the canvas and the id, writes the page, the script and
    // the cut images, shows each layer, opens the page and closes.
    void publishThroughTheMenu()
    {
        showPanorama(2500, 30, 3);
        FP->LimitJPG = 1000;
        UrlCatcher urls;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
        QStringList offered;
        answerFileDialog(QString(), path("pano.html"));
        QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
        // The command has returned with its dialog up, modal: no loop of its own waits in it.
        TForm10 *d = Form10;
        QVERIFY(d && d->isVisible() && d->isModal());
        offered << d->Edit1->text() << d->Edit2->text() << d->Edit3->text() << d->ComboBox1->currentText()
                << QString::number(d->ComboBox2->count());
        d->OpenCheck->setChecked(true);
        d->BitBtn1->click();
        QVERIFY(d->isVisible() && d->Busy());
        QTRY_COMPARE(messages->texts, QStringList{"Экспорт завершён!"});
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(offered, (QStringList{"1200", "30", "pano", "JPG", "3"}));
        QVERIFY(!Form10->isVisible());
        QCOMPARE(files(), (QStringList{"pano", "pano.html", "showpano.js"}));
        QCOMPARE(QDir(path("pano")).entryList(QDir::Files).size(), 9);
        QCOMPARE(urls.opened, QList<QUrl>{QUrl::fromLocalFile(path("pano.html"))});
        QCOMPARE(talvex::main->CurItem, 2);
        QCOMPARE(form->TabControl1->currentIndex(), 2);
        const QString page = textOf(path("pano.html"));
        QVERIFY2(page.contains("parts: 3,") && page.contains("width: 1200,") && page.contains("loop: false"),
                 qPrintable(page));
    }

    // The dialog refuses a hostile id and an empty canvas, takes the start from the view and
    // cannot be closed while it publishes.
    void publishDialogChecks()
    {
        showPanorama(3000, 20, 2);
        form->ScrollBox1->setScrollX(700);
        TForm10 *d = form->publishDialog();
        d->PageFile = path("site");
        d->show();
        QCOMPARE(d->Edit3->text(), QStringLiteral("site"));
        d->Edit3->setText("../up");
        d->BitBtn1->click();
        d->Edit3->setText("site");
        d->Edit1->setText("0");
        d->BitBtn1->click();
        QCOMPARE(messages->texts.size(), 2);
        QVERIFY(messages->texts[1].startsWith("Ширина канваса"));
        QCOMPARE(files(), QStringList());

        d->Edit1->setText("800");
        d->ComboBox1->setCurrentIndex(2);
        d->CheckBox1->setChecked(true);
        d->CheckBox2->setChecked(true);
        d->ComboBox2->setCurrentIndex(1);
        d->BitBtn1->click();
        QVERIFY(d->Busy());
        QVERIFY(!d->BitBtn1->isEnabled() && !d->BitBtn2->isEnabled());
        d->reject();
        d->close();
        QVERIFY(d->isVisible());
        QTRY_COMPARE(messages->texts.size(), 3);
        QCOMPARE(messages->texts[2], QStringLiteral("Экспорт завершён!"));
        QVERIFY(!d->isVisible());
        const QString page = textOf(path("site.html"));
        QVERIFY2(page.contains(QStringLiteral("position: %1,").arg(form->ScrollBox1->scrollX())) && page.contains("layer: 2,")
                     && page.contains("loop: true") && page.contains("type: \".png\""),
                 qPrintable(page));
        QVERIFY(form->ScrollBox1->scrollX() > 0);
        QCOMPARE(QDir(path("site")).entryList(QDir::Files), (QStringList{"img_1_1.png", "img_2_1.png"}));
    }

    // The table pictures' dialog: the width fixed, the height editable, the pictures as PNG.
    void publishTable()
    {
        showPanorama(10, 10, 3);
        talvex::main->TableWidth = 40;
        talvex::main->TableHeight = 25;
        talvex::main->TableLayers = 3;
        QVERIFY(talvex::main->TableBuffer.allocate(qint64(40) * 25 * 3 * 3));
        TForm9 dialog(form.get());
        QList<int> shown;
        dialog.ShowItem = [&shown](int item) { shown << item; };
        dialog.PageFile = path("table.html");
        dialog.show();
        QCOMPARE(dialog.Edit1->text(), QStringLiteral("40"));
        QVERIFY(dialog.Edit1->isReadOnly());
        QCOMPARE(dialog.Edit2->text(), QStringLiteral("25"));
        QCOMPARE(dialog.Edit3->text(), QStringLiteral("table"));
        dialog.Edit2->setText("20");
        dialog.ComboBox1->setCurrentIndex(2);
        dialog.BitBtn1->click();
        QTRY_COMPARE(messages->texts, QStringList{"Экспорт завершён!"});
        QCOMPARE(shown, (QList<int>{0, 1, 2}));
        QCOMPARE(QDir(path("table")).entryList(QDir::Files), (QStringList{"img_1.png", "img_2.png", "img_3.png"}));
        const QString page = textOf(path("table.html"));
        QVERIFY2(page.contains("height: 20,") && page.contains("pictureHeight: 25,") && page.contains("width: 40,"),
                 qPrintable(page));
    }

    void noDataForThePage()
    {
        form->HTML1->trigger();
        QCOMPARE(messages->texts, QStringList{"Нет данных!"});
    }
};

QTEST_MAIN(ExportWindowTest)
#include "ui_exports.moc"
