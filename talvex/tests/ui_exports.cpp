// Talvex_3D's main window offscreen with its exports: the animated GIF through the menu and
// its dialog, and the size refused before any dialog.
#include "answer_file_dialog.h"
#include "gif_read_back.h"
#include "job_runner.h"
#include "main_model.h"
#include "main_window.h"
#include "named_pixels.h"
#include "settings.h"
#include "window_test_support.h"

#include <QAction>
#include <QDir>
#include <QProgressBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace talvex;
using talvex::fixture::answerFileDialog;
using talvex::fixture::fillNamedPixels;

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

    // A file that cannot be written: its name and the reason, the progress hidden.
    void failureIsShown()
    {
        showPanorama(20, 10, 2);
        QVERIFY(form->ExportGifTo(path("missing/pano")));
        QTRY_COMPARE(messages->texts.size(), 1);
        QVERIFY2(messages->texts[0].startsWith("Ошибка: " + path("missing/pano.gif") + ": "), qPrintable(messages->texts[0]));
        QVERIFY(!form->ProgressBar2->isVisible());
    }
};

QTEST_MAIN(ExportWindowTest)
#include "ui_exports.moc"
