// Ostrevo_Editor's main window driven as a user would: open a triple from the command line,
// switch layers and scales, erase with the mouse, undo, redo, mirror and save.
#include "editor_fixtures.h"
#include "form6.h"
#include "guarded_application.h"
#include "picture_view.h"
#include "strip_document.h"
#include "window_test_support.h"
#include "dialog_answers.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace ostrevo_editor;
using namespace editor_fixtures;

class Form6Test : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QStringList styleReports; // the messages while the last window was made

    // A window whose settings name dir as the work folder, shown at a known size.
    std::unique_ptr<TForm6> window()
    {
        const QString ini = dir.filePath(QStringLiteral("Ostrevo.ini"));
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write(("[COMMON]\nTEMP_DIR=" + dir.path() + "\n[FORM]\nSTYLE=Glossy\n").toUtf8());
        f.close();
        // The stored style is applied unchecked; the unknown name is reported.
        MessageCatcher styleMessage;
        auto w = std::make_unique<TForm6>(ini);
        styleReports = styleMessage.texts;
        w->resize(1000, 700);
        w->show();
        w->ScrollBox1->setFixedHeight(523);
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("window not active");
        return w;
    }
    QString statusText(TForm6 &w, int panel) { return w.StatusPanel[panel]->text(); }

private slots:
    void opensFromTheCommandLineAfterOneSecond()
    {
        const Layers layers = tripleLayers(4000, 1000);
        writeTriple(dir.filePath(QStringLiteral("only")), QStringLiteral(".png"), layers, QStringLiteral("r"));
        auto w = window();
        QCOMPARE(w->windowTitle(), QStringLiteral("Ostrevo  Editor"));
        QCOMPARE(styleReports.size(), 1);
        QVERIFY(styleReports[0].contains(QStringLiteral("\"Glossy\"")));
        QVERIFY(w->document().snapshotFolder().startsWith(dir.path()));
        QCOMPARE(w->Timer4->interval(), 1000);
        MessageCatcher messages;
        GuardedApplication::setTitle(QStringLiteral("Zirn Talvex Editor"));
        w->CommandLineFile = dir.filePath(QStringLiteral("only.png"));
        QTRY_VERIFY_WITH_TIMEOUT(w->LOADED, 3000);
        QTRY_COMPARE(messages.texts.size(), 2);
        QVERIFY(messages.texts[0].contains(QStringLiteral("only_foreground.png")));
        // Messages bear the application's title, the window its own caption.
        QCOMPARE(messages.titles[0], QStringLiteral("Zirn Talvex Editor"));
        QVERIFY(!w->Timer4->isActive());
        // Fit to height in a 523-pixel scroll box: 2000 x 500, scale 0.5.
        QCOMPARE(w->ScrollBox1->displaySize(), QSize(2000, 500));
        QCOMPARE(statusText(*w, 0), QStringLiteral("Размеры пано: 4000x1000"));
        QCOMPARE(statusText(*w, 1), QStringLiteral("Масштаб: 0.5"));
        // Undo right after opening beeps and changes nothing.
        w->N17->trigger();
        QCOMPARE(w->beepCount(), 1);
        QCOMPARE(w->SaveFilterIndex, 2);
    }

    void scalesAndLayers()
    {
        writeTriple(dir.filePath(QStringLiteral("s")), QStringLiteral(".bmp"), tripleLayers(5000, 400));
        auto w = window();
        w->N32Click(dir.filePath(QStringLiteral("s.bmp")));
        QVERIFY(w->LOADED);
        QTest::keyClick(w.get(), Qt::Key_F4);
        QVERIFY(w->N3001->isChecked());
        QCOMPARE(w->ScrollBox1->displaySize(), QSize(15000, 1200));
        QCOMPARE(statusText(*w, 1), QStringLiteral("Масштаб: 3"));
        // The scroll position stays across a refresh and is pulled back into a smaller size.
        w->ScrollBox1->horizontalScrollBar()->setValue(9000);
        w->N13->trigger();
        QCOMPARE(w->ScrollBox1->scrollX(), 9000);
        QTest::keyClick(w.get(), Qt::Key_F2);
        QCOMPARE(w->ScrollBox1->displaySize(), QSize(5000, 400));
        QCOMPARE(w->ScrollBox1->scrollX(), w->ScrollBox1->horizontalScrollBar()->maximum());
        // Fitted to its height, the strip scrolls sideways with the wheel.
        QTest::keyClick(w.get(), Qt::Key_F1);
        w->ScrollBox1->horizontalScrollBar()->setValue(0);
        QWheelEvent wheel(QPointF(100, 100), w->ScrollBox1->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->ScrollBox1->viewport(), &wheel);
        QVERIFY(w->ScrollBox1->scrollX() > 0);
        // F6 shows the source: its red bytes are 20.
        QTest::keyClick(w.get(), Qt::Key_F6);
        QVERIFY(w->N8->isChecked());
        const QImage shot = w->ScrollBox1->viewport()->grab().toImage();
        QCOMPARE(qRed(shot.pixel(10, 10)), 20);
        QTest::keyClick(w.get(), Qt::Key_F7);
        QCOMPARE(qRed(w->ScrollBox1->viewport()->grab().toImage().pixel(10, 10)), 30);

        // A one-column picture fits into at least one pixel: the scale never becomes 0.
        writeTriple(dir.filePath(QStringLiteral("thin")), QStringLiteral(".bmp"), tripleLayers(1, 3000));
        w->N32Click(dir.filePath(QStringLiteral("thin.bmp")));
        QTest::keyClick(w.get(), Qt::Key_F1);
        QVERIFY(w->scale() > 0);
        QVERIFY(w->ScrollBox1->displaySize().width() >= 1);
    }

    void eraseUndoRedoMirrorSave()
    {
        const Layers layers = tripleLayers(300, 200);
        writeTriple(dir.filePath(QStringLiteral("e")), QStringLiteral(".png"), layers);
        auto w = window();
        w->N32Click(dir.filePath(QStringLiteral("e.png")));
        QTest::keyClick(w.get(), Qt::Key_F2); // 100%: display pixels are picture pixels
        QWidget *view = w->ScrollBox1->viewport();
        // A Shift stroke paints the background (red 30) in.
        QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 50));
        for (int x = 52; x <= 120; x += 4)
            QTest::mouseMove(view, QPoint(x, 50));
        QCOMPARE(w->ERASER_MODE, 2);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(120, 50));
        QCOMPARE(w->ERASER_MODE, -1);
        const QImage &result = w->document().layers().result;
        QCOMPARE(int(strip_pictures::pixel(result, 80, 50)[2]), 30);
        QCOMPARE(int(strip_pictures::pixel(result, 80, 100)[2]), 10);
        QCOMPARE(w->document().history().undoList().size(), 2);

        // Undo, redo; the third undo (past the opening) beeps.
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(samePixels(w->document().layers().result, layers.result));
        QTest::keyClick(w.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(int(strip_pictures::pixel(w->document().layers().result, 80, 50)[2]), 30);
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w->beepCount(), 1);

        // Mirror, then save without a dialog under the opened name: three PNG files.
        QTest::keyClick(w.get(), Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(int(strip_pictures::pixel(w->document().layers().source, 0, 0)[0]), 299 & 0xff);
        const QString stale = dir.filePath(QStringLiteral("e_background.png"));
        QFile::remove(stale);
        QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
        const OpenedTriple saved = loadTriple(dir.filePath(QStringLiteral("e.png")));
        QVERIFY(saved.ok);
        QVERIFY(saved.messages.isEmpty());
        QVERIFY(sameLayers(saved.layers, w->document().layers()));
    }

    // "Сохранить как" with a name typed without its ending: the type chosen adds it, and the
    // files that would be replaced are asked about by those names.
    void saveAsAsksAboutTheNamesWithTheEndingOfTheType()
    {
        const Layers layers = tripleLayers(300, 200);
        writeTriple(dir.filePath(QStringLiteral("a")), QStringLiteral(".png"), layers);
        writeTriple(dir.filePath(QStringLiteral("o")), QStringLiteral(".bmp"), tripleLayers(40, 30));
        const QStringList triple{dir.filePath(QStringLiteral("o.bmp")), dir.filePath(QStringLiteral("o_background.bmp")),
                                 dir.filePath(QStringLiteral("o_foreground.bmp"))};
        auto w = window();
        w->N32Click(dir.filePath(QStringLiteral("a.png")));
        QVERIFY(w->LOADED);
        const auto saveAs = [&](QMessageBox::StandardButton answer) {
            QString shown, question;
            answerNextDialog<QFileDialog>([&](QFileDialog *d) {
                shown = d->selectedNameFilter();
                d->selectNameFilter(QStringLiteral("Bitmaps (*.bmp)"));
                d->selectFile(dir.filePath(QStringLiteral("o")));
                return true;
            });
            answerNextMessageBox(answer, &question);
            w->N7->trigger();
            return QStringList{shown, question};
        };
        const QStringList asked{QStringLiteral("Portable Network Graphics (*.png)"),
                                QStringLiteral("Уже существуют файлы:\n%1\nЗаменить их?").arg(triple.join('\n'))};
        QCOMPARE(saveAs(QMessageBox::No), asked);
        QCOMPARE(loadTriple(triple[0]).layers.result.width(), 40);
        QCOMPARE(w->SaveFileName, dir.filePath(QStringLiteral("a.png")));
        QCOMPARE(saveAs(QMessageBox::Yes), asked);
        QVERIFY(sameLayers(loadTriple(triple[0]).layers, w->document().layers()));
        QCOMPARE(w->SaveFilterIndex, 3);
    }

    void helpOpensTheHelpFileBesideTheProgram()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        auto w = window();
        w->N26->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.opened.size(), 1);
        QCOMPARE(catcher.opened[0].toLocalFile(), w->CurPath + QStringLiteral("/Talvex.chm"));
    }
};

QTEST_MAIN(Form6Test)
#include "ui_form6.moc"
