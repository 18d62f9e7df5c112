// Talvex_3D's main window offscreen with image sets, its background job and its settings
// file: saving and opening sets, through the dialogs too; failures; commands refused while a
// job runs; the settings read after start and written at close.
#include "build_pano.h"
#include "file_pano.h"
#include "picture_fixtures.h"
#include "job_runner.h"
#include "main_model.h"
#include "held_job.h"
#include "main_window.h"
#include "named_pixels.h"
#include "picture_files.h"
#include "picture_view.h"
#include "settings.h"
#include "settings_dialog.h"
#include "video_window.h"
#include "window_test_support.h"
#include "answer_file_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <memory>

using namespace talvex;
using talvex::fixture::HeldJob;
using talvex::fixture::answerFileDialog;
using talvex::fixture::fillNamedPixels;

namespace {

QStringList tabCaptions(const QTabBar *tabs)
{
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    return captions;
}

using fixtures::load_bytes;
using fixtures::save_bytes;

} // namespace

class ImageSetWindowTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<MessageCatcher> messages;

    QString path(const QString &name) const { return dir->filePath(name); }
    QStringList files() const { return QDir(dir->path()).entryList(QDir::Files, QDir::Name); }

    void makeWindow()
    {
        form = std::make_unique<TForm1>();
        form->resize(900, 600);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void showPanorama(int width, int height, int layers)
    {
        QVERIFY(fillNamedPixels(*talvex::main, width, height, layers));
        talvex::main->SetCurItem(0);
        form->ShowModelPicture();
        form->RebuildTabs();
    }
    // The model's pixels, to compare after a round trip.
    QByteArray modelBytes() const
    {
        return QByteArray(reinterpret_cast<const char *>(talvex::main->Buffer.data()), talvex::main->Buffer.size());
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        SettingsFile = path(QStringLiteral("Talvex_3D.ini"));
        messages = std::make_unique<MessageCatcher>();
        makeWindow();
    }
    void cleanup()
    {
        form.reset();
        messages.reset();
        SettingsFile.clear();
        dir.reset();
    }

    void saveThenOpen()
    {
        showPanorama(2500, 30, 3);
        const QByteArray saved = modelBytes();
        FP->LimitPNG = 1000;
        QVERIFY(form->SaveImages(path("pano.png"), ".png"));
        QVERIFY(form->ProgressBar2->isVisible());
        QCOMPARE(form->ProgressBar2->maximum(), 3);
        QTRY_COMPARE(messages->texts, QStringList{"Результаты сохранены!"});
        QVERIFY(!form->ProgressBar2->isVisible());
        // The last layer written is the one shown, its tab with it.
        QCOMPARE(talvex::main->CurItem, 2);
        QCOMPARE(form->TabControl1->currentIndex(), 2);
        QCOMPARE(files().filter(".png").size(), 9);

        form->N47->trigger();
        QVERIFY(!talvex::main->HasData);
        QVERIFY(form->OpenImages(path("pano_2_2.png")));
        QCOMPARE(messages->texts.last(), QStringLiteral("Изображения загружены"));
        QCOMPARE(talvex::main->ViewPoints, 3);
        QCOMPARE(talvex::main->CurItem, 0);
        QVERIFY(talvex::main->HasData);
        QVERIFY(modelBytes() == saved);
        QCOMPARE(tabCaptions(form->TabControl1), (QStringList{"1", "2", "3"}));
        QCOMPARE(form->TabControl1->currentIndex(), 0);
        QCOMPARE(form->ScrollBox1->pictureSize(), QSize(2500, 30));
        QCOMPARE(form->StatusPanel[0]->text(), QStringLiteral("Размеры: 2500x30"));
        QCOMPARE(form->StatusPanel[1]->text(), QStringLiteral("Масштаб: 100%"));
    }

    // Through the menus and the real dialogs: a typed upper-case extension of the chosen
    // filter is cut off; the set opens from its only file.
    void saveAndOpenThroughTheDialogs()
    {
        showPanorama(300, 20, 1);
        answerFileDialog(QStringLiteral("JPEG Image File (*.jpg)"), path("pano.JPG"));
        QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(messages->texts, QStringList{"Результаты сохранены!"});
        QCOMPARE(files().filter(".jpg"), QStringList{"pano_1_1.jpg"});

        // With another filter, the typed extension stays in the name.
        answerFileDialog(QStringLiteral("Bitmaps (*.bmp)"), path("pano.jpg"));
        form->N5->trigger();
        QTRY_COMPARE(messages->texts.size(), 2);
        QVERIFY(QFile::exists(path("pano.jpg_1_1.bmp")));

        form->N47->trigger();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        answerFileDialog(QString(), path("pano_1_1.jpg"));
        QTest::keyClick(form.get(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(messages->texts.last(), QStringLiteral("Изображения загружены"));
        QCOMPARE(talvex::main->PanoWidth, 300);
        QCOMPARE(talvex::main->ViewPoints, 1);
    }

    void failuresLeaveThePanorama()
    {
        form->N5->trigger();
        QCOMPARE(messages->texts, QStringList{"Нет данных"});
        messages->texts.clear();

        showPanorama(40, 10, 2);
        const QByteArray before = modelBytes();
        // The target folder is a file: the job reports the file and the reason.
        save_bytes(path("plain"), "x");
        QVERIFY(form->SaveImages(path("plain/pano.png"), ".png"));
        QTRY_COMPARE(messages->texts.size(), 1);
        QVERIFY2(messages->texts[0].startsWith("Ошибка: " + path("plain/pano_1_1.png") + ": "), qPrintable(messages->texts[0]));
        QVERIFY(!form->ProgressBar2->isVisible());

        // Unsplit, a JPEG cannot be that wide: refused before anything is written.
        showPanorama(65501, 2, 1);
        FP->LimitJPG = -65000;
        QVERIFY(!form->SaveImages(path("wide.jpg"), ".jpg"));
        QVERIFY(messages->texts[1].contains("65500"));
        QCOMPARE(files(), QStringList{"plain"});

        // A missing set and a damaged part: an error, the panorama as it was.
        showPanorama(40, 10, 2);
        QVERIFY(!form->OpenImages(path("none_1_1.png")));
        QCOMPARE(messages->texts[2], "Ошибка: File not found: " + path("none_1_1.png"));
        QImage part(10, 10, QImage::Format_BGR888);
        part.fill(Qt::blue);
        QVERIFY(save_bitmap(part, path("bad_1_1.png"), false, 90));
        QFile::copy(path("bad_1_1.png"), path("bad_2_1.png"));
        QFile::resize(path("bad_2_1.png"), 60); // its header still reads
        showPanorama(40, 10, 2);
        QVERIFY(!form->OpenImages(path("bad_1_1.png")));
        QVERIFY2(messages->texts[3].startsWith("Ошибка: " + path("bad_2_1.png")), qPrintable(messages->texts[3]));
        QVERIFY(modelBytes() == before);
        QCOMPARE(talvex::main->ViewPoints, 2);
    }

    // While a job reads the panorama, the commands that would change it are refused with the
    // job's message; closing waits for the job.
    void commandsWaitForTheJob()
    {
        showPanorama(40, 10, 2);
        const QByteArray before = modelBytes();
        auto job = std::make_unique<HeldJob>();
        HeldJob *held = job.get();
        bool finished = false;
        job->OnFinish = [&](const QString &error) {
            finished = error.isEmpty() && talvex::main != nullptr;
        };
        QVERIFY(Jobs->Start(std::move(job)));
        TForm2 video(form.get());

        form->N26->trigger();                            // mirror
        form->N47->trigger();                            // new
        QVERIFY(!form->SaveImages(path("p.png"), ".png")); // another job
        QVERIFY(!form->OpenImages(path("p_1_1.png")));
        video.BitBtn1Click();                            // build
        QCOMPARE(messages->texts, QStringList(5, "Дождитесь окончания задания."));
        QVERIFY(modelBytes() == before);
        QVERIFY(talvex::main->HasData);

        // Closing waits for the job in view: the window stays, saying so with the job's
        // progress, answers meanwhile, and closes once the job has ended.
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        auto *closing = form->findChild<QProgressDialog *>();
        QVERIFY(closing);
        QTRY_VERIFY(closing->isVisible());
        QCOMPARE(closing->labelText(), QStringLiteral("Сохранение…"));
        QTest::qWait(50);
        QVERIFY(form->isVisible());
        QVERIFY(talvex::main != nullptr);
        QVERIFY(!finished);
        held->release = true;
        QTRY_VERIFY(talvex::main == nullptr);
        QVERIFY(finished);
        QVERIFY(!form->isVisible());
    }

    // A real save: closing while it writes waits for it; every part is there, and its
    // message with it.
    void closingDuringASaveWaitsForIt()
    {
        showPanorama(3000, 300, 4);
        FP->LimitPNG = 1000;
        QVERIFY(form->SaveImages(path("pano.png"), ".png"));
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(talvex::main == nullptr, 60000);
        QVERIFY(!form->isVisible());
        QCOMPARE(messages->texts, QStringList{"Результаты сохранены!"});
        QCOMPARE(files().filter(".png").size(), 12);
        QVERIFY(!files().join(' ').contains("tmp"));
    }

    void settingsWithoutFileAreTheDefaultsAndAreWrittenAtClose()
    {
        QTRY_COMPARE_WITH_TIMEOUT(form->Timer2->interval(), 3000, 3000); // read after 1 s
        form->close();
        QCOMPARE(load_bytes(SettingsFile), QByteArray("[WIDTH_LIMIT]\nBMP=65000\nJPG=65000\nGIF=16000\nPNG=65000\n\n"
                                                     "[PROCESS]\nUPDATE_INTERVAL=3\nTHREADS=1\n\n"
                                                     "[EXPORT]\nGIF_INTERVAL=1000\n"));
    }

    void settingsReadAfterStartAndKept()
    {
        form.reset();
        save_bytes(SettingsFile, "[WIDTH_LIMIT]\nBMP=-70000\nJPG=1000\n[PROCESS]\nUPDATE_INTERVAL=2\nTHREADS=50\n"
                                 "[EXPORT]\nGIF_INTERVAL=5\n");
        makeWindow();
        QCOMPARE(form->Timer2->interval(), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(THREADS == 10, 3000);
        QCOMPARE(form->Timer2->interval(), 2000);
        QCOMPARE(GIF_INTERVAL, 10);
        QCOMPARE(FP->LimitBMP, -70000);
        QVERIFY(Form6);
        QVERIFY(!Form6->CheckBox1->isChecked());
        QCOMPARE(Form6->Edit1->text(), QStringLiteral("70000"));

        // The dialog's OK sets the limits; closing writes them.
        QTimer::singleShot(50, [] {
            if (Form6 && Form6->isVisible()) {
                Form6->CheckBox1->setChecked(true);
                Form6->Button1->click();
            }
        });
        form->N44->trigger();
        QCOMPARE(FP->LimitBMP, 70000);
        form->close();
        QVERIFY(load_bytes(SettingsFile).startsWith("[WIDTH_LIMIT]\nBMP=70000\nJPG=1000\n"));
        QVERIFY(load_bytes(SettingsFile).contains("\nTHREADS=10\n"));
    }

    void earlyCloseKeepsTheUsersSettings()
    {
        form.reset();
        const QByteArray mine = "[WIDTH_LIMIT]\nBMP=1000\nJPG=2000\nGIF=3000\nPNG=4000\n\n"
                                "[PROCESS]\nUPDATE_INTERVAL=5\nTHREADS=4\n\n[EXPORT]\nGIF_INTERVAL=100\n";
        save_bytes(SettingsFile, mine);
        form = std::make_unique<TForm1>();
        form->close(); // before the settings were read
        QCOMPARE(load_bytes(SettingsFile), mine);
    }

    void unwritableSettingsAreReportedAndTheWindowCloses()
    {
        save_bytes(path("plain"), "x");
        SettingsFile = path("plain/Talvex_3D.ini");
        form->close();
        QVERIFY(talvex::main == nullptr);
        QCOMPARE(messages->texts.size(), 1);
        QVERIFY(messages->texts[0].startsWith("Настройки не сохранены: " + SettingsFile + ": "));
    }
};

QTEST_MAIN(ImageSetWindowTest)
#include "ui_image_sets.moc"
