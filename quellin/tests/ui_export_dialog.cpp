// The export dialog driven from the main window: the checks before it opens, an export
// without ffmpeg, the quality field's limits, closing while sounds are converted, and an
// export stopped over an earlier one, whose page Chromium still shows with its own pictures.
#include "captions.h"
#include "export_dialog.h"
#include "headless_browser.h"
#include "main_window.h"
#include "picture_files.h"
#include "sound_test_environment.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QRegularExpression>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <map>
#include <memory>

using namespace quellin;

class ExportDialogTest : public QObject
{
    Q_OBJECT

private:
    // A new folder is made in init and removed in cleanup, so each test starts with no project,
    // pictures or settings file.
    std::unique_ptr<QTemporaryDir> dir;
    QString path(const QString &name) const { return dir->filePath(name); }

    // The settings file lives in the test folder so no real settings are read or changed;
    // English1Click sets the captions that the English texts below are compared with.
    std::unique_ptr<TForm1> window()
    {
        const QString borders = QString::fromLocal8Bit(std::getenv("ZIRN_BIN_DIR")) + QStringLiteral("/borders");
        auto w = std::make_unique<TForm1>(MainWindowPlaces{path(QStringLiteral("Quellin.ini")), borders});
        w->startUp();
        w->English1Click();
        return w;
    }

    // A 2 x 2 grid of solid pictures, saved as face.qen.prj.
    void fillAndSave(TForm1 &w)
    {
        // cellIndex(i / 2, i % 2) walks the 2 x 2 grid; for example i = 3 names p3.png in cell (1,
        // 1).
        GridSettings &s = w.model().data.settings;
        s.columns = s.rows = 2;
        s.width = s.height = 50;
        for (int i = 0; i < 4; ++i) {
            QImage img(16, 16, QImage::Format_BGR888);
            img.fill(QColor::fromHsv(i * 80, 200, 200));
            const QString name = path(QStringLiteral("p%1.png").arg(i));
            QVERIFY(save_bitmap(img, name, false, 90));
            w.model().data.cells[cellIndex(i / 2, i % 2)].picName = name;
        }
        w.Save1Click(path(QStringLiteral("face.qen.prj")));
    }

    static void waitIdle(TForm6 *d)
    {
        // Polls for up to 20 seconds, since the export runs while the event loop keeps turning.
        QTRY_VERIFY_WITH_TIMEOUT(!d->running(), 20000);
    }

    // An export started with the dialog's Export button: the messages it shows and the pages it
    // would open in the browser, caught until the run goes out of scope.
    struct ExportRun {
        UrlCatcher urls;
        MessageCatcher messages;
        explicit ExportRun(TForm6 *d)
        {
            // The handler is set before the click because a finished export opens its page through
            // QDesktopServices; with the handler in place, file URLs go to urls instead of a
            // browser. The destructor removes it, and copying is deleted so the handler is removed
            // exactly once.
            QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
            QTest::mouseClick(named<QPushButton>(d, "Button4"), Qt::LeftButton);
        }
        ~ExportRun() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
        ExportRun(const ExportRun &) = delete;
        ExportRun &operator=(const ExportRun &) = delete;
    };

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void cleanup() { dir.reset(); }

    void exportNeedsASavedProjectWithEveryPicture()
    {
        auto w = window();
        bool opened = false;
        connect(w.get(), &TForm1::exportRequested, this, [&] { opened = true; });
        // Cuts the window's signals to its dialog so a passed check does not open it, and opened
        // records only the exportRequested signal.
        w->disconnect(w->exportDialog());
        MessageCatcher messages;
        // With no saved project the export stops at the first check.
        w->Exportresult1Click();
        QTRY_COMPARE(messages.texts, QStringList{QStringLiteral("Save project before export data")});
        fillAndSave(*w);
        // Clearing cell (1, 1) leaves p3.png unset, so the picture check fails; N9Click switches
        // the interface, as the Russian text shows.
        w->model().data.cells[cellIndex(1, 1)].picName.clear();
        w->N9Click();
        w->Exportresult1Click();
        QTRY_COMPARE(messages.texts.size(), 2);
        QCOMPARE(messages.texts.last(), QStringLiteral("Не все изображения загружены!"));
        QVERIFY(!opened);
        w->English1Click();
        // With the picture restored, both checks pass and exportRequested is emitted.
        w->model().data.cells[cellIndex(1, 1)].picName = path(QStringLiteral("p3.png"));
        w->Exportresult1Click();
        QVERIFY(opened);
    }

    void exportWithoutFfmpegWritesThePicturesAndOpensThePage()
    {
        auto w = window();
        fillAndSave(*w);
        TForm6 *d = w->exportDialog();
        QCOMPARE(named<QPushButton>(d, "Button4")->text(), QStringLiteral("Export"));
        QCOMPARE(named<QPushButton>(d, "Button7")->text(), QStringLiteral("Close"));
        d->show();
        auto *type = named<QComboBox>(d, "ComboBox1");
        // Index 1 is PNG, as exportType shows at the end; the PNG quality slider runs to 9.
        type->setCurrentIndex(1);
        d->ComboBox1Change(1);
        QCOMPARE(named<QSlider>(d, "TrackBar1")->maximum(), 9);
        ExportRun run(d);
        auto &[urls, messages] = run;
        // Without ffmpeg the pictures are still written; only the sound notice is added.
        QTRY_VERIFY_WITH_TIMEOUT(messages.texts.contains(QStringLiteral("Export finished")), 20000);
        // The export may end while the notice is still up; its box then opens over the notice.
        QVERIFY(messages.texts.contains(QStringLiteral("FFMPEG not selected. Audio convert impossible!")));
        QVERIFY(!d->isVisible());
        // The page is named after the project, without the .qen.prj extension, and the pictures
        // are numbered 001 to 004 in a folder of the same name.
        QCOMPARE(urls.opened, QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("face.html")))});
        QCOMPARE(QDir(path(QStringLiteral("face"))).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name),
                 QStringList({"001.png", "002.png", "003.png", "004.png"}));
        QCOMPARE(w->model().data.settings.exportType, QStringLiteral("PNG"));
    }

    void qualityFieldKeepsItsRange_data()
    {
        // Each row types text into the quality field and gives the value it must settle on. JPEG
        // takes 1 to 100, so 0 becomes 1 and 250 becomes 100, while PNG takes 0 to 9. Text that is
        // not a number falls back to 90 for JPEG and 9 for PNG.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("shown");
        QTest::newRow("jpeg 0") << 0 << "0" << 1;
        QTest::newRow("jpeg 250") << 0 << "250" << 100;
        QTest::newRow("jpeg text") << 0 << "abc" << 90;
        QTest::newRow("png -3") << 1 << "-3" << 0;
        QTest::newRow("png 12") << 1 << "12" << 9;
        QTest::newRow("png text") << 1 << "x" << 9;
    }

    void qualityFieldKeepsItsRange()
    {
        QFETCH(int, type);
        QFETCH(QString, typed);
        QFETCH(int, shown);
        auto w = window();
        TForm6 *d = w->exportDialog();
        d->show();
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d));
        named<QComboBox>(d, "ComboBox1")->setCurrentIndex(type);
        d->ComboBox1Change(type);
        auto *edit = named<QLineEdit>(d, "Edit3");
        typeInto(edit, typed);
        // The field, the slider and the setting for the chosen type must all agree on the clamped
        // value.
        QCOMPARE(edit->text(), QString::number(shown));
        QCOMPARE(named<QSlider>(d, "TrackBar1")->value(), shown);
        const GridSettings &s = w->model().data.settings;
        QCOMPARE(type == 1 ? s.exportPngQuality : s.exportJpegQuality, shown);
        d->hide();
    }

    void aStoppedExportKeepsTheEarlierPageAndSaysWhatIsMissing()
    {
        auto w = window();
        fillAndSave(*w);
        // An ffmpeg that never ends by itself: the export is still converting when stopped.
        const QString fake = path(QStringLiteral("slow-ffmpeg")), sound = path(QStringLiteral("a.wav"));
        // The fake ffmpeg only sleeps, so the export is still converting when stopped. a.wav is
        // just four bytes, and face.html stands for a page from an earlier export.
        for (const auto &[file, bytes] : {std::pair{fake, QByteArray("#!/bin/sh\nexec sleep 60\n")},
                                          std::pair{sound, QByteArray("RIFF")},
                                          std::pair{path(QStringLiteral("face.html")), QByteArray("earlier page")}}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // Owner read, write and execute bits let the script be run as the ffmpeg program.
        QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        for (int i = 0; i < 4; ++i)
            w->model().data.cells[cellIndex(i / 2, i % 2)].soundName = sound;
        w->settings().ffmpeg = fake;
        TForm6 *d = w->exportDialog();
        d->show();
        ExportRun run(d);
        auto &[urls, messages] = run;
        // The export runs in the background, so it is still running right after the click; Button5
        // stops it.
        QVERIFY(d->running());
        QTest::mouseClick(named<QPushButton>(d, "Button5"), Qt::LeftButton);
        waitIdle(d);
        QTRY_COMPARE(messages.texts.size(), 1);
        // The single message must say the export stopped, that nothing was written, and only once
        // that the earlier files are unchanged.
        QVERIFY2(messages.texts[0].startsWith(QStringLiteral("The export was stopped.")), qPrintable(messages.texts[0]));
        QVERIFY2(messages.texts[0].contains(QStringLiteral("The export was not written")), qPrintable(messages.texts[0]));
        // Said once: an earlier page is there.
        QVERIFY2(messages.texts[0].count(QStringLiteral("the earlier files are unchanged"), Qt::CaseInsensitive) == 1,
                 qPrintable(messages.texts[0]));
        // A stopped export opens no page and leaves the dialog shown, unlike a finished one.
        QVERIFY(urls.opened.isEmpty());
        QVERIFY(d->isVisible());
        QFile page(path(QStringLiteral("face.html")));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QCOMPARE(page.readAll(), QByteArray("earlier page"));
    }

    // Twenty-five pictures that cannot be made (their sources gone): the message names the
    // first ones and counts the rest, so that it stays within the screen, and its details name
    // them all; no page, no "Export finished".
    void manyFailedPicturesKeepTheMessageShort()
    {
        auto w = window();
        fillAndSave(*w);
        GridSettings &s = w->model().data.settings;
        s.columns = s.rows = 5;
        for (int i = 0; i < 25; ++i)
            w->model().data.cells[cellIndex(i / 5, i % 5)].picName = path(QStringLiteral("gone%1.png").arg(i + 1, 3, 10, QLatin1Char('0')));
        // The project is saved again so the 5 x 5 grid is what the dialog exports.
        w->Save1Click(path(QStringLiteral("face.qen.prj")));
        TForm6 *d = w->exportDialog();
        d->show();
        ExportRun run(d);
        auto &[urls, messages] = run;
        waitIdle(d);
        // Returns the index of the failure message, or -1 if there is none, since its place among
        // the messages is not fixed.
        const auto failedAt = [&] {
            for (qsizetype i = 0; i < messages.texts.size(); ++i)
                if (messages.texts[i].startsWith(QStringLiteral("These files could not be exported:")))
                    return i;
            return qsizetype(-1);
        };
        // Beside it only the notice that no ffmpeg is set, which may come before or after it.
        QTRY_COMPARE_WITH_TIMEOUT(messages.texts.size(), 2, 20000);
        QVERIFY(failedAt() >= 0);
        QVERIFY(messages.texts.contains(QStringLiteral("FFMPEG not selected. Audio convert impossible!")));
        const QString text = messages.texts[failedAt()], details = messages.details[failedAt()];
        // Fewer than 20 lines, whatever the number of missing pictures.
        QVERIFY2(text.count(QLatin1Char('\n')) < 20, qPrintable(text));
        // In the order of their names: the first ten shown.
        QVERIFY2(text.contains(QStringLiteral("gone010.png")) && !text.contains(QStringLiteral("gone011.png"))
                     && text.contains(QStringLiteral("(+15)")),
                 qPrintable(text));
        // A first export: there are no earlier files to speak of.
        QVERIFY2(text.contains(QStringLiteral("The export was not written: 25 of 25 pictures are missing."))
                     && !text.contains(QStringLiteral("earlier files")),
                 qPrintable(text));
        for (int i = 1; i <= 25; ++i)
            QVERIFY(details.contains(QStringLiteral("gone%1.png").arg(i, 3, 10, QLatin1Char('0'))));
        QVERIFY(!messages.texts.contains(QStringLiteral("Export finished")));
        QVERIFY(urls.opened.isEmpty());
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("face.html"))));
        // Nothing is written when pictures are missing: neither the page nor its folder.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("face"))));
    }

    // A 6 x 5 export, then another of other pictures and with sounds, stopped halfway: every
    // earlier file stays byte for byte, and the earlier page, opened in headless Chromium,
    // shows every one of its own pictures.
    void aStoppedExportLeavesTheEarlierPageShowingItsPictures()
    {
        if (HeadlessBrowser::program().isEmpty())
            QSKIP("no Chromium to open the page (Debian package chromium)");
        auto w = window();
        GridSettings &s = w->model().data.settings;
        s.columns = 6;
        s.rows = 5;
        s.width = s.height = 40;
        // Version 1 turns each hue by 180 degrees, so no picture matches its earlier one; for
        // example, picture 5 is hue 60 in version 0 and 240 in version 1.
        auto hue = [](int version, int i) { return QColor::fromHsv((i * 12 + version * 180) % 360, 255, 230); };
        auto useVersion = [&](int version) {
            for (int i = 0; i < 30; ++i) {
                QImage img(16, 16, QImage::Format_BGR888);
                img.fill(hue(version, i));
                const QString name = path(QStringLiteral("v%1-%2.png").arg(version).arg(i));
                QVERIFY(save_bitmap(img, name, false, 90));
                // Thirty cells in rows of six; for example, i = 7 goes to cellIndex(1, 1).
                w->model().data.cells[cellIndex(i / 6, i % 6)].picName = name;
            }
        };
        useVersion(0);
        w->Save1Click(path(QStringLiteral("face.qen.prj")));
        TForm6 *d = w->exportDialog();
        d->show();
        {
            ExportRun run(d);
            QTRY_VERIFY_WITH_TIMEOUT(run.messages.texts.contains(QStringLiteral("Export finished")), 20000);
        }
        // Maps each path under the test folder, hidden entries included, to its bytes; an entry
        // that cannot be opened as a file is recorded as "<folder>".
        auto files = [&] {
            std::map<QString, QByteArray> all;
            QDirIterator it(dir->path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString name = it.next();
                QFile f(name);
                all[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<folder>");
            }
            return all;
        };

        // The second export: other pictures, and a sound that an ffmpeg of its own keeps busy.
        useVersion(1);
        const QString fake = path(QStringLiteral("slow-ffmpeg")), sound = path(QStringLiteral("a.wav"));
        for (const auto &[file, bytes] : {std::pair{fake, QByteArray("#!/bin/sh\nexec sleep 60\n")},
                                          std::pair{sound, QByteArray("RIFF")}}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // A sound only in cell (0, 0) is enough to send the export to the fake ffmpeg.
        w->model().data.cells[cellIndex(0, 0)].soundName = sound;
        w->settings().ffmpeg = fake;
        // Taken after the fake ffmpeg and a.wav are written, so those files appear in both
        // snapshots.
        const auto before = files();
        d->show();
        {
            ExportRun run(d);
            QVERIFY(d->running());
            QTest::mouseClick(named<QPushButton>(d, "Button5"), Qt::LeftButton);
            waitIdle(d);
            QTRY_COMPARE(run.messages.texts.size(), 1);
            QVERIFY2(run.messages.texts[0].count(QStringLiteral("the earlier files are unchanged"), Qt::CaseInsensitive) == 1,
                     qPrintable(run.messages.texts[0]));
        }
        // Equal maps mean no file was added, removed or changed by the stopped export.
        QVERIFY(files() == before);

        // What a visitor of the earlier page sees: each picture the script names, drawn and read
        // back at its centre.
        LocalHttpServer server;
        // The page and its pictures are served over local HTTP, and harness.html is the same page
        // with a script added before </body>.
        HeadlessBrowser::serveFolder(server, dir->path());
        QFile page(path(QStringLiteral("face.html")));
        QVERIFY(page.open(QIODevice::ReadOnly));
        LocalHttpServer::Reply harness;
        // The script loads each source listed in the page's QEN_PICTURE_face array. It draws each
        // onto a 40 x 40 canvas and reads the pixel at (20, 20), recording null when the picture
        // did not load. Once every picture has answered, it writes the JSON list into pre#result.
        harness.body = page.readAll().replace("</body>", QByteArray(R"(<script>
window.addEventListener('load', function() {
  var left = QEN_PICTURE_face.length, colours = [];
  QEN_PICTURE_face.forEach(function(src, i) {
    var img = new Image();
    img.onload = img.onerror = function() {
      var c = document.createElement('canvas');
      c.width = c.height = 40;
      var g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      var d = g.getImageData(20, 20, 1, 1).data;
      colours[i] = img.naturalWidth ? [d[0], d[1], d[2]] : null;
      if (--left == 0) {
        var pre = document.createElement('pre');
        pre.id = 'result';
        pre.textContent = JSON.stringify(colours);
        document.body.appendChild(pre);
      }
    };
    img.src = src;
  });
});
</script></body>)"));
        harness.contentType = "text/html; charset=utf-8";
        server.setReply("/harness.html", harness);
        const QString dom = HeadlessBrowser::dumpDom(QString::fromLatin1(server.base() + "/harness.html"), 8000);
        // The result is taken from the dumped DOM; with no match, the start of the DOM is shown
        // for diagnosis.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<pre id=\"result\">([^<]*)</pre>")).match(dom);
        QVERIFY2(m.hasMatch(), qPrintable(dom.left(3000)));
        const QJsonArray colours = QJsonDocument::fromJson(m.captured(1).toUtf8()).array();
        QCOMPARE(colours.size(), 30);
        for (int i = 0; i < 30; ++i) {
            const QJsonArray c = colours[i].toArray();
            QVERIFY2(c.size() == 3, qPrintable(QStringLiteral("picture %1 did not load").arg(i + 1)));
            // The page must still show the first export's colours, each channel within 16.
            const QColor expected = hue(0, i);
            QVERIFY2(std::abs(c[0].toInt() - expected.red()) < 16 && std::abs(c[1].toInt() - expected.green()) < 16
                         && std::abs(c[2].toInt() - expected.blue()) < 16,
                     qPrintable(QStringLiteral("picture %1 shows %2,%3,%4").arg(i + 1).arg(c[0].toInt()).arg(c[1].toInt()).arg(c[2].toInt())));
        }
    }

    // A converted sound that holds no sound (an ffmpeg that writes a picture in its place),
    // with the interface in Russian: the report lists both files in Russian, each naming its
    // source once.
    void aConvertedFileWithoutSoundIsReportedInTheInterfacesLanguage()
    {
        auto w = window();
        fillAndSave(*w);
        w->N9Click();
        // The fake ffmpeg copies p0.png over its last argument, the output file, and exits 0, so
        // the conversion seems to succeed but yields a picture; the sound's name is in Cyrillic.
        const QString fake = path(QStringLiteral("picture-ffmpeg")), sound = path(QStringLiteral("звук.wav"));
        {
            QFile f(fake);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nfor a; do last=$a; done\ncat \"" + path(QStringLiteral("p0.png")).toUtf8()
                    + "\" > \"$last\"\nexit 0\n");
        }
        QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        {
            // Half a second of silence, 8000 Hz, 16 bits, one channel.
            QByteArray wav("RIFF\x64\x1f\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0"
                           "data\x40\x1f\0\0", 44);
            // 8000 zero bytes of samples follow the header.
            wav.append(QByteArray(8000, '\0'));
            QFile f(sound);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(wav), wav.size());
        }
        w->model().data.cells[cellIndex(0, 1)].soundName = sound;
        w->settings().ffmpeg = fake;
        TForm6 *d = w->exportDialog();
        d->show();
        ExportRun run(d);
        auto &messages = run.messages;
        waitIdle(d);
        QTRY_COMPARE(messages.texts.size(), 1);
        const QString text = messages.texts[0];
        QVERIFY2(text.startsWith(QStringLiteral("Эти файлы не удалось экспортировать:")), qPrintable(text));
        // Both converted files, .mp3 and .ogg, fail the check and each gets its own Russian line.
        for (const char *target : {"001.mp3", "001.ogg"}) {
            const QString line = sound + QStringLiteral(" -> ") + QLatin1String(target)
                                 + QStringLiteral(": преобразованный файл не прошёл проверку: в файле нет звука");
            QVERIFY2(text.contains(line), qPrintable(text));
        }
        // The source path appears exactly twice, once per line.
        QCOMPARE(text.count(sound), 2);
        // No English text leaks into the Russian report.
        QVERIFY2(!text.contains(QStringLiteral("sound")), qPrintable(text));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("face.html"))));
    }

    void closingWhileSoundsConvertStopsTheExport()
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            QSKIP("no ffmpeg");
        auto w = window();
        // A long sound keeps ffmpeg busy long enough to be stopped.
        const QString sound = path(QStringLiteral("long.wav"));
        // A real ffmpeg makes a 600-second sine at 8000 Hz, which takes long enough to convert
        // four times that the close lands mid-export.
        QCOMPARE(QProcess::execute(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                            QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("sine=duration=600:sample_rate=8000"), QStringLiteral("-c:a"),
                                            QStringLiteral("pcm_u8"), sound}),
                 0);
        fillAndSave(*w);
        for (int i = 0; i < 4; ++i)
            w->model().data.cells[cellIndex(i / 2, i % 2)].soundName = sound;
        w->settings().ffmpeg = ffmpeg;
        TForm6 *d = w->exportDialog();
        d->show();
        MessageCatcher messages;
        QTest::mouseClick(named<QPushButton>(d, "Button4"), Qt::LeftButton);
        QVERIFY(d->running());
        // Export stays disabled while a run is under way; Close (Button7) must stop the run, hide
        // the dialog and enable Export again.
        QVERIFY(!named<QPushButton>(d, "Button4")->isEnabled());
        QTest::mouseClick(named<QPushButton>(d, "Button7"), Qt::LeftButton);
        waitIdle(d);
        QTRY_VERIFY(!d->isVisible());
        QVERIFY(!messages.texts.contains(QStringLiteral("Export finished")));
        QVERIFY(named<QPushButton>(d, "Button4")->isEnabled());
    }
};

int main(int argc, char **argv)
{
    // Called before the QApplication is built, which is why the test has its own main instead of
    // QTEST_MAIN.
    soundTestEnvironment();
    QApplication app(argc, argv);
    ExportDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ui_export_dialog.moc"
