// Talvex_3D's table view and resize driven offscreen: the parameters dialog beside the table
// window, tabs, zoom and wheel, saving, the animated GIF and the web page of the tables,
// refusals, and the resize dialog with undo.
#include "answer_file_dialog.h"
#include "gif_read_back.h"
#include "job_runner.h"
#include "main_model.h"
#include "held_job.h"
#include "main_window.h"
#include "named_pixels.h"
#include "picture_files.h"
#include "picture_view.h"
#include "publish_dialogs.h"
#include "resize_dialog.h"
#include "settings.h"
#include "table_dialog.h"
#include "table_window.h"
#include "window_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <atomic>
#include <memory>

using namespace talvex;
using talvex::fixture::HeldJob;
using talvex::fixture::answerFileDialog;
using talvex::fixture::fillNamedPixels;
using talvex::fixture::whenModal;

namespace {

// Collects the tab texts in index order, so that a whole caption list can be compared in one step;
// a bar with no tabs gives an empty list.
QStringList tabCaptions(const QTabBar *tabs)
{
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    return captions;
}

// Builds a wheel event at local point (20, 20) with the given angle delta and no pixel delta, and
// delivers it with sendEvent. Delivery is synchronous, so the caller can check the scroll, layer
// or zoom on the very next line. Qt counts 120 angle units as one notch: a negative y means
// turning towards the user, a positive y means away.
void turnWheel(QWidget *widget, QPoint angleDelta, Qt::KeyboardModifiers modifiers)
{
    const QPoint pos(20, 20);
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), angleDelta, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(widget, &event);
}

// Types text into a number field and leaves it, as a user does.
void typeAndLeave(QLineEdit *field, const QString &text)
{
    // Keyboard focus only reaches a field in the active window, so the window must be both exposed
    // and active before setFocus takes effect.
    QVERIFY(QTest::qWaitForWindowExposed(field->window()));
    field->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(field->window()));
    field->setFocus();
    // Selecting first makes the typed text replace the old text. With an empty text nothing is
    // typed and the field keeps its value, so a call with an empty text only enters and leaves the
    // field.
    field->selectAll();
    QTest::keyClicks(field, text);
    // Tab moves the focus out of the field, which is the moment the dialogs bound or recompute
    // their fields.
    QTest::keyClick(field, Qt::Key_Tab);

}

// Chooses colour in the next colour dialog that opens.
void answerColourDialog(QColor colour)
{
    // Polls every 5 ms for a modal colour dialog, since the click that opens one blocks inside the
    // dialog's own event loop. The timer must be armed before that click; it keeps polling until a
    // colour dialog is active, and after answering it deletes itself.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, colour] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->setCurrentColor(colour);
        dialog->accept();
        timer->deleteLater();
    });
    timer->start(5);
}

} // namespace

// Each test gets a new main window and message catcher, so models, windows and recorded messages
// never carry over from one test to the next. The dialog pointer is taken from that window in init
// and is never deleted here.
class TableViewTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TForm1> form;
    std::unique_ptr<MessageCatcher> messages;
    TForm3 *dialog = nullptr;

    // The model must be filled before a layer is chosen and the picture and tabs are rebuilt from
    // it. For example, showPanorama(5000, 100, 3) gives a picture 5000 wide and 100 high with
    // three layers and tabs, layer 0 selected.
    void showPanorama(int width, int height, int layers)
    {
        QVERIFY(fillNamedPixels(*talvex::main, width, height, layers));
        talvex::main->SetCurItem(0);
        form->ShowModelPicture();
        form->RebuildTabs();
    }
    // "Показать" and the wait for its job.
    void showTable()
    {
        // The button starts a job on the shared runner, so the table only exists once the runner
        // is idle again; QTRY keeps polling until then.
        dialog->BitBtn1->click();
        QTRY_VERIFY(!Jobs->Busy());
    }
    // The table window's picture as painted.
    QImage painted() { return Form4->ScrollBox1->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The model renders the table of one layer into a new image. This image is the reference that
    // the painted window, the GIF frames and the saved files are compared against.
    QImage tableLayer(int layer)
    {
        QImage picture;
        talvex::main->ShowTable(picture, layer);
        return picture;
    }

private slots:
    void init()
    {
        // The catcher is made before the window, so any message raised while the window is built
        // is recorded as well.
        messages = std::make_unique<MessageCatcher>();
        form = std::make_unique<TForm1>();
        form->resize(900, 600);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        dialog = form->tableDialog();
    }
    void cleanup()
    {
        // The window goes before the catcher, so messages raised while it is destroyed still have
        // a catcher.
        form.reset();
        messages.reset();
    }

    void showingBuildsTabsBesideTheOpenDialog()
    {
        // With an empty model, the command shows "Нет данных" and does not open the parameters
        // dialog.
        form->N35->trigger();
        QCOMPARE(messages->texts, QStringList{"Нет данных"});
        QVERIFY(!dialog->isVisible());

        showPanorama(5000, 100, 3);
        // The table window later opens on this layer, which is why tab 1 is current once the table
        // is shown.
        talvex::main->SetCurItem(1);
        form->N35->trigger();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Параметры преобразования в табличное представление"));
        showTable();
        QVERIFY(Form4 && Form4->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
        // Neither window waits for the other.
        QVERIFY(dialog->isVisible());
        // No modal widget is active, which shows that both windows are modeless.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(Form4->windowTitle(), QStringLiteral("Табличное представление"));
        QCOMPARE(tabCaptions(Form4->TabControl1), QStringList({"1", "2", "3"}));
        QCOMPARE(Form4->TabControl1->currentIndex(), 1);
        QCOMPARE(Form4->StatusPanel[0]->text(), QStringLiteral("Размеры: 1000x656"));
        QCOMPARE(Form4->StatusPanel[1]->text(), QStringLiteral("Масштаб: 100%"));
        QCOMPARE(Form4->ScrollBox1->displaySize(), QSize(1000, 656));

        // What is painted is the table of the chosen layer, pixel for pixel at 100%.
        const QRect corner(0, 0, 60, 60);
        // At 100% the viewport shows table pixels one to one, so a 60×60 corner of the grab must
        // equal the same corner of the model's table.
        QCOMPARE(painted().copy(corner), tableLayer(1).copy(corner).convertToFormat(QImage::Format_RGB32));
        Form4->TabControl1->setCurrentIndex(2);
        QCOMPARE(Form4->CurrentTable(), 2);
        QCOMPARE(talvex::main->CurItem, 1); // the main window's layer stays
        QCOMPARE(painted().copy(corner), tableLayer(2).copy(corner).convertToFormat(QImage::Format_RGB32));
        QVERIFY(tableLayer(1) != tableLayer(2));

        // Edits made later leave the table's own layers.
        form->N42->trigger();
        QCOMPARE(talvex::main->ViewPoints, 2);
        QCOMPARE(tabCaptions(Form4->TabControl1), QStringList({"1", "2", "3"}));
        Form4->TabControl1->setCurrentIndex(0);
        Form4->TabControl1->setCurrentIndex(2);
        QCOMPARE(painted().copy(corner), tableLayer(2).copy(corner).convertToFormat(QImage::Format_RGB32));

        QCOMPARE(Form4->GIF1->text(), QStringLiteral("Экспортировать в анимированный GIF"));
        QCOMPARE(Form4->HTML1->text(), QStringLiteral("Публикация в HTML"));
        // Still only the first refusal: nothing since has raised a message.
        QCOMPARE(messages->texts, QStringList{"Нет данных"});
    }

    // Ctrl+G in the table window: the table pictures of every layer the table was made with
    // (also after a layer of the panorama was deleted) as frames of the table's size; the
    // window steps through its own tables, the main window's layer stays.
    void gifOfTheTables()
    {
        QTemporaryDir dir;
        showPanorama(3000, 60, 3);
        talvex::main->SetCurItem(1);
        dialog->show();
        showTable();
        // After this the panorama has 2 layers while the table still has 3, so the GIF must take
        // its frames from the table.
        form->N42->trigger(); // the panorama keeps 2 layers, the table 3
        QCOMPARE(talvex::main->ViewPoints, 2);
        const int mainLayer = talvex::main->CurItem;
        const int mainTab = form->TabControl1->currentIndex();
        // The global interval is saved and restored after the export, so other tests keep it. 250
        // ms becomes a GIF delay of 25, because GIF counts delays in hundredths of a second.
        const int interval = GIF_INTERVAL;
        GIF_INTERVAL = 250;
        Form4->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        // The file dialog is answered with "table.gif", and the export appends ".gif" regardless,
        // which gives "table.gif.gif" as checked below.
        answerFileDialog(QString(), dir.filePath("table.gif"));
        QTest::keyClick(Form4, Qt::Key_G, Qt::ControlModifier);
        QTRY_COMPARE(messages->texts, QStringList{"Экспорт завершён!"});
        GIF_INTERVAL = interval;
        QCOMPARE(ExportFilename, dir.filePath("table.gif.gif"));
        QVERIFY(!Form4->ProgressBar1->isVisible());
        // One progress step per table layer: 3 of 3. The bar is hidden again once the export ends.
        QCOMPARE(Form4->ProgressBar1->maximum(), 3);
        QCOMPARE(Form4->ProgressBar1->value(), 3);
        QCOMPARE(Form4->CurrentTable(), 2);
        QCOMPARE(Form4->TabControl1->currentIndex(), 2);
        QCOMPARE(Form4->StatusPanel[0]->text(), QStringLiteral("Панорама: 3 из 3"));
        QCOMPARE(talvex::main->CurItem, mainLayer);
        QCOMPARE(form->TabControl1->currentIndex(), mainTab);

        fixtures::GifPtr gif = fixtures::slurp(dir.filePath("table.gif.gif"));
        QVERIFY(gif);
        QCOMPARE(gif->ImageCount, 3);
        QCOMPARE(QSize(gif->SWidth, gif->SHeight), QSize(talvex::main->TableWidth, talvex::main->TableHeight));
        // A loop count of 0 in the GIF animation extension means the animation loops forever.
        QCOMPARE(fixtures::loop_count(gif.get()), 0);
        QCOMPARE(fixtures::control_of(gif.get(), 2).DelayTime, 25);
        // The frames are the table pictures in layer order (their corners differ by layer).
        for (int layer : {0, 2}) {
            const QImage frame = fixtures::frame_picture(gif.get(), layer).convertToFormat(QImage::Format_RGB888);
            const QImage table = tableLayer(layer).convertToFormat(QImage::Format_RGB888);
            QCOMPARE(frame.size(), table.size());
            QCOMPARE(frame.pixelColor(0, 0), table.pixelColor(0, 0));
        }
    }

    // What the table window refuses: no tables, tables too high for a GIF (before any dialog),
    // a running job; a file that cannot be written is named with the reason.
    void exportsRefused()
    {
        // Counts and rejects every file dialog that opens. The check below expects 0, so each
        // refusal must come before any dialog is shown.
        int fileDialogs = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&fileDialogs] {
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                ++fileDialogs;
                d->reject();
            }
        });
        watch.start(5);
        TForm4 *window = tableWindow(form.get());
        // With no tables, GIF export and HTML export refuse with two different texts: "Нет данных"
        // and "Нет данных!", in that order.
        window->GIF1->trigger();
        window->HTML1->trigger();

        showPanorama(1, 1, 1);
        talvex::main->TableWidth = 1;
        // GIF stores its sizes in 16 bits, so a height of 65536 cannot be saved. The buffer is 1
        // wide × 65536 high × 3 bytes × 2 layers.
        talvex::main->TableHeight = 65536;
        talvex::main->TableLayers = 2;
        QVERIFY(talvex::main->TableBuffer.allocate(qint64(65536) * 3 * 2));
        window->GIF1->trigger();
        // The menu command and the direct call both refuse with the height message, which is why
        // it appears twice in the list below.
        QVERIFY(!window->ExportGifTo(QDir::temp().filePath("never")));

        talvex::main->TableHeight = 10;
        // A valid 10-row table (10 × 3 × 2 bytes), so that the only remaining obstacle is the busy
        // runner.
        QVERIFY(talvex::main->TableBuffer.allocate(qint64(10) * 3 * 2));
        // The held job keeps the runner busy until release is set, and both exports refuse in that
        // time.
        auto job = std::make_unique<HeldJob>();
        HeldJob *held = job.get();
        QVERIFY(Jobs->Start(std::move(job)));
        window->GIF1->trigger();
        window->HTML1->trigger();
        held->release = true;
        QTRY_VERIFY(!Jobs->Busy());
        const QString high = QStringLiteral("Высота таблицы слишком велика для сохранения в формате GIF!");
        const QString wait = QStringLiteral("Дождитесь окончания задания.");
        QCOMPARE(messages->texts, (QStringList{"Нет данных", "Нет данных!", high, high, wait, wait}));
        QCOMPARE(fileDialogs, 0);
        QVERIFY(!window->ProgressBar1->isVisible());

        QTemporaryDir dir;
        // The call returns true because the export starts. The failure to create a file in the
        // missing folder arrives later as a seventh message that names the path with ".gif"
        // appended.
        QVERIFY(window->ExportGifTo(dir.filePath("missing/t")));
        QTRY_COMPARE(messages->texts.size(), 7);
        QVERIFY2(messages->texts.last().startsWith("Ошибка: " + dir.filePath("missing/t.gif") + ": "),
                 qPrintable(messages->texts.last()));
        QVERIFY(!window->ProgressBar1->isVisible());
    }

    // Ctrl+P in the table window: the page's dialog, the page with the table's figures, the
    // script and one picture per table layer; the window shows each layer as it is written.
    void publishTheTables()
    {
        QTemporaryDir dir;
        // The page's script is copied from the program folder named by this variable, so it must
        // be set.
        CurPath = qEnvironmentVariable("ZIRN_BIN_DIR"); // the viewer files lie in its html folder
        QVERIFY2(!CurPath.isEmpty(), "ZIRN_BIN_DIR names the program folder");
        showPanorama(2000, 40, 3);
        dialog->show();
        showTable();
        form->N42->trigger();
        Form4->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form4));
        QStringList offered;
        answerFileDialog(QString(), dir.filePath("tables"));
        // The page dialog is recorded and then answered. Its fields offer the table's width and
        // height and the chosen name; the test types a display height of 300, picks list entry 2
        // (a PNG page, as the checks below confirm) and unticks opening the page afterwards.
        whenModal<TForm9>([&offered](TForm9 *d) {
            offered << d->Edit1->text() << d->Edit2->text() << d->Edit3->text();
            d->Edit2->setText("300");
            d->ComboBox1->setCurrentIndex(2);
            d->OpenCheck->setChecked(false);
            d->BitBtn1->click();
        });
        QTest::keyClick(Form4, Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(messages->texts, QStringList{"Экспорт завершён!"});
        const QString width = QString::number(talvex::main->TableWidth);
        const QString height = QString::number(talvex::main->TableHeight);
        QCOMPARE(offered, (QStringList{width, height, "tables"}));
        QVERIFY(Form9 && !Form9->isVisible());
        // One page, one script, and a folder named after the page.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"showpano.js", "tables", "tables.html"}));
        QCOMPARE(QDir(dir.filePath("tables")).entryList(QDir::Files, QDir::Name),
                 (QStringList{"img_1.png", "img_2.png", "img_3.png"}));
        for (int layer = 0; layer < 3; ++layer) {
            QImage read;
            QVERIFY(read_bitmap(read, dir.filePath(QStringLiteral("tables/img_%1.png").arg(layer + 1))));
            // Each saved picture, converted to BGR888, must equal the model's table of that layer.
            QCOMPARE(read.convertToFormat(QImage::Format_BGR888), tableLayer(layer));
        }
        QFile page(dir.filePath("tables.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        // The page carries the table width, the display height typed in the dialog, the real table
        // height, the layer count and the picture type.
        QVERIFY2(text.contains("width: " + width + ",") && text.contains("height: 300,")
                     && text.contains("pictureHeight: " + height + ",") && text.contains("layers: 3")
                     && text.contains("type: \".png\""),
                 qPrintable(text));
        QCOMPARE(Form4->CurrentTable(), 2);
        QCOMPARE(Form4->StatusPanel[0]->text(), QStringLiteral("Панорама: 3 из 3"));
    }

    // Field numbers are 1-based and pick Edit1 to Edit5. The rows show the bounds: width 100 to
    // 10000 (1000 when not a number), row height 20 to 1000, border at least 0, gap at most 100,
    // frame at most 1 (1 when empty).
    void fieldsAreBoundedWhenLeft_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("width below") << 1 << "50" << "100";
        QTest::newRow("width above") << 1 << "20000" << "10000";
        QTest::newRow("width not a number") << 1 << "abc" << "1000";
        QTest::newRow("row height below") << 2 << "5" << "20";
        QTest::newRow("row height above") << 2 << "1001" << "1000";
        QTest::newRow("border negative") << 3 << "-4" << "0";
        QTest::newRow("gap above") << 4 << "101" << "100";
        QTest::newRow("frame above") << 5 << "3" << "1";
        QTest::newRow("frame empty") << 5 << "" << "1";
    }
    void fieldsAreBoundedWhenLeft()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        dialog->show();
        QLineEdit *edits[] = {dialog->Edit1, dialog->Edit2, dialog->Edit3, dialog->Edit4, dialog->Edit5};
        typeAndLeave(edits[field - 1], typed);
        QCOMPARE(edits[field - 1]->text(), shown);
    }

    void colourSwatchesAndRefusals()
    {
        showPanorama(3000, 60, 1);
        dialog->show();
        // Armed before the click, because the click blocks in the modal colour dialog until the
        // timer answers it.
        answerColourDialog(QColor(255, 0, 0));
        QTest::mouseClick(dialog->Shape2, Qt::LeftButton);
        QTRY_COMPARE(dialog->Shape2->colour(), QColor(255, 0, 0));
        answerColourDialog(QColor(0, 0, 255));
        QTest::mouseClick(dialog->Shape1, Qt::LeftButton);
        QTRY_COMPARE(dialog->Shape1->colour(), QColor(0, 0, 255));
        // "0" turns the row frames off, so the pixel at (7, 8) shows the border colour instead of
        // a frame.
        dialog->Edit5->setText("0");
        showTable();
        const QImage table = tableLayer(0);
        QCOMPARE(table.pixelColor(0, 0), QColor(255, 0, 0));  // the outer line, even without frames
        QCOMPARE(table.pixelColor(3, 3), QColor(0, 0, 255));  // the border
        QCOMPARE(table.pixelColor(7, 8), QColor(0, 0, 255));  // no row frame
        // A snapshot of the table's bytes, used to prove that the refused request below leaves the
        // table unchanged.
        const QByteArray made(reinterpret_cast<const char *>(talvex::main->TableBuffer.data()),
                              talvex::main->TableBuffer.size());

        // Parameters that leave no room are refused before anything is made.
        dialog->Edit1->setText("200");
        dialog->Edit3->setText("100");
        dialog->BitBtn1->click();
        QTRY_COMPARE(messages->texts.size(), 1);
        QCOMPARE(messages->texts.last(), QString::fromUtf8(TableNoRoomText));
        QVERIFY(!Jobs->Busy());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(talvex::main->TableBuffer.data()),
                            talvex::main->TableBuffer.size()),
                 made);

        // Nor while a job reads the model.
        dialog->Edit3->setText("8");
        auto job = std::make_unique<HeldJob>();
        HeldJob *held = job.get();
        QVERIFY(Jobs->Start(std::move(job)));
        dialog->BitBtn1->click();
        QTRY_COMPARE(messages->texts.size(), 2);
        QCOMPARE(messages->texts.last(), QStringLiteral("Дождитесь окончания задания."));
        // The resize command is refused as well while the job runs, which gives the third message.
        form->N32->trigger();
        QTRY_COMPARE(messages->texts.size(), 3);
        held->release = true;
        QTRY_VERIFY(!Jobs->Busy());
    }

    void zoomAndWheel()
    {
        showPanorama(5000, 100, 3);
        dialog->show();
        showTable();
        Form4->resize(700, 500);
        QTest::qWait(0);
        struct Step {
            QAction *action;
            QString zoom;
        };
        // Each step is one zoom command and the zoom that should then be ticked. Zooming in goes
        // 150, 200 and 300% and stays at 300%; zooming out below the 10% preset stays at 10%.
        const Step steps[] = {{Form4->N14, "150%"}, {Form4->N14, "200%"}, {Form4->N14, "300%"}, {Form4->N14, "300%"},
                              {Form4->N1001, "100%"}, {Form4->N15, "75%"}, {Form4->N101, "10%"}, {Form4->N15, "10%"}};
        for (const Step &s : steps) {
            s.action->trigger();
            QCOMPARE(Form4->Zoom.checkedText(), s.zoom);
        }
        Form4->N1001->trigger();
        QCOMPARE(Form4->StatusPanel[1]->text(), QStringLiteral("Масштаб: 100%"));
        // Fitting leaves a margin: the display is 5 pixels lower than the scroll box, and with the
        // width fit it is 23 pixels narrower.
        Form4->N17->trigger(); // fitted to the height, 5 pixels to spare
        QCOMPARE(Form4->ScrollBox1->displaySize().height(), Form4->ScrollBox1->height() - 5);
        Form4->N18->trigger(); // fitted to the width, 23 to spare
        QCOMPARE(Form4->ScrollBox1->displaySize().width(), Form4->ScrollBox1->width() - 23);

        Form4->N1001->trigger();
        QWidget *view = Form4->ScrollBox1->viewport();
        // One notch towards the user scrolls 120 pixels at 100%. With Shift the same notch scrolls
        // right instead of down.
        turnWheel(view, QPoint(0, -120), Qt::NoModifier); // plain: down
        QCOMPARE(Form4->ScrollBox1->scrollY(), 120);
        QCOMPARE(Form4->ScrollBox1->scrollX(), 0);
        turnWheel(view, QPoint(0, -120), Qt::ShiftModifier); // Shift: right
        QCOMPARE(Form4->ScrollBox1->scrollX(), 120);
        Form4->TabControl1->setCurrentIndex(0);
        // Alt steps through the layers; turning away on the first layer has no earlier layer to go
        // to, so nothing changes.
        turnWheel(view, QPoint(0, 120), Qt::AltModifier); // away on the first layer: nothing
        QCOMPARE(Form4->CurrentTable(), 0);
        turnWheel(view, QPoint(0, -120), Qt::AltModifier); // towards: the next one
        QCOMPARE(Form4->CurrentTable(), 1);
        QCOMPARE(Form4->TabControl1->currentIndex(), 1);
        // Ctrl turns the wheel into zoom: towards gives the next zoom in, away gives the one
        // before.
        turnWheel(view, QPoint(0, -120), Qt::ControlModifier); // towards with Ctrl: zoom in
        QCOMPARE(Form4->Zoom.checkedText(), QStringLiteral("150%"));
        turnWheel(view, QPoint(0, 120), Qt::ControlModifier);
        QCOMPARE(Form4->Zoom.checkedText(), QStringLiteral("100%"));
    }

    void savingNamesTheFiles()
    {
        QTemporaryDir dir;
        showPanorama(2000, 40, 3);
        dialog->show();
        showTable();
        // The base name gets "_1", "_2" and so on, one file per layer, each with the given
        // extension.
        QVERIFY(Form4->SaveTables(dir.filePath("pano"), ".png"));
        QCOMPARE(messages->texts.last(), QStringLiteral("Изображения сохранены!"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
                 QStringList({"pano_1.png", "pano_2.png", "pano_3.png"}));
        QImage read;
        QVERIFY(read_bitmap(read, dir.filePath("pano_2.png")));
        QCOMPARE(read.convertToFormat(QImage::Format_BGR888), tableLayer(1));

        // With a missing folder the save returns false, and the error names the first file it
        // could not write.
        QVERIFY(!Form4->SaveTables(dir.filePath("missing/pano"), ".png"));
        QVERIFY(messages->texts.last().startsWith(QStringLiteral("Ошибка: ")));
        QVERIFY(messages->texts.last().contains(QStringLiteral("missing/pano_1.png")));
    }

    void resizeDialogBounds_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("ratio");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        // From 2000×100, the lowest width is 100, and with the ratio kept the height becomes
        // 100·100/2000 = 5. The highest width is ten times the current one, 20000, which gives a
        // height of 1000. Text that is not a number falls back to 2000. The lowest height is 30,
        // and with the ratio kept the width becomes 30·2000/100 = 600.
        QTest::newRow("width below, ratio kept") << 1 << true << "50" << "100" << "5";
        QTest::newRow("width ten times at most") << 1 << true << "50000" << "20000" << "1000";
        QTest::newRow("width not a number") << 1 << false << "x" << "2000" << "100";
        QTest::newRow("height below, ratio kept") << 2 << true << "10" << "600" << "30";
        QTest::newRow("height alone") << 2 << false << "10" << "2000" << "30";
    }
    void resizeDialogBounds()
    {
        QFETCH(int, field);
        QFETCH(bool, ratio);
        QFETCH(QString, typed);
        QFETCH(QString, width);
        QFETCH(QString, height);
        TForm5 *resize = form->resizeDialog();
        // The current size is the reference for the ratio and for the tenfold limit.
        resize->SetCurrentSize(2000, 100);
        resize->show();
        QCOMPARE(resize->windowTitle(), QStringLiteral("Изменение размеров изображения"));
        QCOMPARE(resize->Edit1->text(), QStringLiteral("2000"));
        resize->CheckBox1->setChecked(ratio);
        typeAndLeave(field == 1 ? resize->Edit1 : resize->Edit2, typed);
        QCOMPARE(resize->Edit1->text(), width);
        QCOMPARE(resize->Edit2->text(), height);
        resize->hide();
    }

    // Passing through the height without typing keeps the width typed, which the rounded
    // height would not give back.
    void resizeDialogPassingThroughAFieldKeepsBoth()
    {
        TForm5 *resize = form->resizeDialog();
        resize->SetCurrentSize(2000, 100);
        resize->show();
        resize->CheckBox1->setChecked(true);
        typeAndLeave(resize->Edit1, "333");
        // 333·100/2000 = 16.65, which is shown as 16.
        QCOMPARE(resize->Edit2->text(), QStringLiteral("16"));
        // Leaving the height without typing must not recompute the width: from 16 it would give
        // 16·2000/100 = 320 instead of the 333 typed.
        typeAndLeave(resize->Edit2, QString());
        QCOMPARE(resize->Edit1->text(), QStringLiteral("333"));
        QCOMPARE(resize->Edit2->text(), QStringLiteral("16"));
        resize->hide();
    }

    void resizeAppliesAndUndoes()
    {
        showPanorama(2000, 100, 2);
        const QByteArray before(reinterpret_cast<const char *>(talvex::main->Buffer.data()),
                                talvex::main->Buffer.size());
        // Opened modally from the menu; "Отмена" changes nothing.
        QTimer::singleShot(50, [] {
            if (auto *d = qobject_cast<TForm5 *>(QApplication::activeModalWidget()))
                d->BitBtn2->click();
        });
        form->N32->trigger();
        QCOMPARE(talvex::main->PanoWidth, 2000);

        // A width typed and applied without leaving the field is bounded first.
        TForm5 *resize = form->resizeDialog();
        resize->SetCurrentSize(2000, 100);
        resize->show();
        resize->Edit1->setFocus();
        resize->Edit1->selectAll();
        // "60" is below the lowest width, and the focus never leaves the field before the apply
        // call.
        QTest::keyClicks(resize->Edit1, "60");
        resize->BitBtn1Click();
        QTRY_VERIFY(!Jobs->Busy());
        // Applying bounds the width first, to 100, and the kept ratio gives a height of
        // 100·100/2000 = 5.
        QCOMPARE(talvex::main->PanoWidth, 100);
        QCOMPARE(talvex::main->PanoHeight, 5); // the ratio kept
        QCOMPARE(form->ScrollBox1->pictureSize(), QSize(100, 5));
        QVERIFY(!resize->isVisible());

        // Half width with the ratio kept, then undo.
        form->N21->trigger();
        QCOMPARE(talvex::main->PanoWidth, 2000);
        resize->SetCurrentSize(2000, 100);
        resize->show();
        typeAndLeave(resize->Edit1, "1000");
        // With the ratio kept, 1000·100/2000 gives a height of 50.
        QCOMPARE(resize->Edit2->text(), QStringLiteral("50"));
        resize->BitBtn1->click();
        QTRY_VERIFY(!Jobs->Busy());
        QCOMPARE(form->ScrollBox1->pictureSize(), QSize(1000, 50));
        QCOMPARE(talvex::main->ViewPoints, 2);
        QCOMPARE(form->StatusPanel[0]->text(), QStringLiteral("Размеры: 1000x50"));
        // Undo brings back the picture byte for byte, as the snapshot taken before any resize
        // shows.
        form->N21->trigger();
        QCOMPARE(form->ScrollBox1->pictureSize(), QSize(2000, 100));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(talvex::main->Buffer.data()), talvex::main->Buffer.size()),
                 before);
    }
};

// Creates the application object and runs every private slot, with init and cleanup around each
// test.
QTEST_MAIN(TableViewTest)
#include "ui_table_view.moc"
