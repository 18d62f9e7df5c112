// The settings dialog offscreen: its fields from the settings, the ranges of the number
// fields, OK, the refresh list and the speed of the preview.
#include "file_pano.h"
#include "main_window.h"
#include "settings.h"
#include "settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace talvex;

class SettingsDialogTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TForm6> dialog;

    QLineEdit *edit(int row) { return QList<QLineEdit *>{dialog->Edit1, dialog->Edit2, dialog->Edit3, dialog->Edit4}[row]; }
    QCheckBox *check(int row) { return QList<QCheckBox *>{dialog->CheckBox1, dialog->CheckBox2, dialog->CheckBox3, dialog->CheckBox4}[row]; }

private slots:
    void init()
    {
        CurPath = qEnvironmentVariable("ZIRN_BIN_DIR"); // show.gif lies beside the program
        delete FP;
        FP = new FILE_PANO;
        UPDATE_INTERVAL = 3;
        GIF_INTERVAL = 1000;
        dialog = std::make_unique<TForm6>();
    }
    void cleanup()
    {
        dialog.reset();
        delete FP;
        FP = nullptr;
    }

    void showsTheSettings()
    {
        FP->LimitBMP = -70000;
        FP->LimitPNG = 0;
        FP->LimitGIF = 12000;
        UPDATE_INTERVAL = 4;
        GIF_INTERVAL = 250;
        // As read at start: only limits above 0 are ticked.
        dialog->ShowReadSettings();
        QCOMPARE(dialog->CheckBox1->isChecked(), false);
        QCOMPARE(dialog->Edit1->text(), QStringLiteral("70000"));
        QCOMPARE(dialog->CheckBox2->isChecked(), false);
        QCOMPARE(dialog->SpinEdit1->value(), 250);
        // Opened: 0 and above are ticked.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Настройки"));
        QCOMPARE(dialog->CheckBox2->isChecked(), true);
        QCOMPARE(dialog->Edit2->text(), QStringLiteral("0"));
        QCOMPARE(dialog->CheckBox3->isChecked(), true);
        QCOMPARE(dialog->Edit3->text(), QStringLiteral("12000"));
        QCOMPARE(dialog->Edit4->text(), QStringLiteral("65000"));
        QCOMPARE(dialog->ComboBox1->currentText(), QStringLiteral("4"));
        QCOMPARE(dialog->CheckBox1->text(), QStringLiteral("Разделять BMP файлы на изображения по"));
        QCOMPARE(dialog->CheckBox4->text(), QStringLiteral("Разделять JPG файлы на изображения по"));

        // Ticking the BMP row and pressing OK stores the magnitude.
        dialog->CheckBox1->setChecked(true);
        dialog->CheckBox3->setChecked(false);
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(FP->LimitBMP, 70000);
        QCOMPARE(FP->LimitGIF, -12000);
        QCOMPARE(FP->LimitPNG, 0); // untouched: kept, though below the field's range
        QCOMPARE(UPDATE_INTERVAL, 4);
    }

    // Limits the user did not touch go back to the file as they came, 0 and values outside the
    // fields' ranges included; a field typed and not yet left gets its range at OK.
    void untouchedLimitsSurviveTheRoundTrip()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Talvex_3D.ini"));
        QFile ini(file);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[WIDTH_LIMIT]\nBMP=0\nGIF=-70000\n");
        ini.close();
        ReadSettings(file, *FP);
        dialog->ShowReadSettings();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->Edit1->setFocus(); // entered, not edited
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        WriteSettings(file, *FP);
        FILE_PANO back;
        ReadSettings(file, back);
        QCOMPARE(back.LimitBMP, 0);
        QCOMPARE(back.LimitGIF, -70000);
        QCOMPARE(back.LimitPNG, 65000);

        dialog->show();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        dialog->Edit3->setFocus();
        dialog->Edit3->selectAll();
        QTest::keyClicks(dialog->Edit3, QStringLiteral("500"));
        dialog->Button1->click(); // as a shortcut does: the focus stays in the field
        QCOMPARE(FP->LimitGIF, -1000);
        QCOMPARE(FP->LimitBMP, 0);
    }

    void fieldRanges_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("GIF below") << 2 << "500" << "1000";
        QTest::newRow("GIF above") << 2 << "99999" << "16000";
        QTest::newRow("GIF not a number") << 2 << "abc" << "16000";
        QTest::newRow("JPG above") << 3 << "70000" << "65535";
        QTest::newRow("BMP not a number") << 0 << "" << "65000";
        QTest::newRow("PNG not a number") << 1 << "x1" << "16000";
        QTest::newRow("BMP huge") << 0 << "99999999999" << "2000000000";
        QTest::newRow("PNG in range") << 1 << "  4321 " << "4321";
    }
    void fieldRanges()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Leaving the field puts it within its range.
        edit(row)->setFocus();
        edit(row)->selectAll();
        QTest::keyClicks(edit(row), typed);
        dialog->ComboBox1->setFocus();
        QCOMPARE(edit(row)->text(), shown);

        // Enter presses OK without leaving the field: the range still holds.
        dialog->show();
        edit(row)->setFocus();
        edit(row)->selectAll();
        QTest::keyClicks(edit(row), typed);
        QTest::keyClick(edit(row), Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
        const int limits[4] = {FP->LimitBMP, FP->LimitPNG, FP->LimitGIF, FP->LimitJPG};
        QCOMPARE(QString::number(limits[row]), shown);
    }

    void refreshListActsAtOnce()
    {
        QSignalSpy spy(dialog.get(), &TForm6::RefreshIntervalChanged);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->ComboBox1->setFocus();
        QTest::keyClick(dialog->ComboBox1, Qt::Key_Up); // from "3" to "2"
        QCOMPARE(UPDATE_INTERVAL, 2);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.front().front().toInt(), 2);
    }

    void previewFollowsTheInterval()
    {
        QMovie *movie = dialog->preview();
        QVERIFY2(movie, "show.gif is built beside the program");
        QCOMPARE(movie->state(), QMovie::Running);
        QCOMPARE(dialog->Image1->size(), QSize(121, 80));
        QCOMPARE(movie->speed(), 10); // 1000 ms
        const QList<QPair<int, int>> cases = {{500, 20}, {10, 1000}, {10000, 1}, {3, 1000}, {20000, 1}};
        for (const auto &[interval, speed] : cases) {
            dialog->SpinEdit1->setValue(interval);
            QCOMPARE(movie->speed(), speed);
        }
        QCOMPARE(GIF_INTERVAL, 10000);
        // Typing: values below the range do not reach the preview; leaving the field
        // corrects to the nearest bound.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->SpinEdit1->setFocus();
        dialog->SpinEdit1->selectAll();
        QTest::keyClicks(dialog->SpinEdit1, QStringLiteral("5"));
        QCOMPARE(GIF_INTERVAL, 10000);
        dialog->ComboBox1->setFocus();
        QCOMPARE(dialog->SpinEdit1->value(), 10);
        QCOMPARE(GIF_INTERVAL, 10);
        QCOMPARE(movie->speed(), 1000);
    }

    void noPreviewWithoutPicture()
    {
        CurPath = QStringLiteral("/nonexistent-folder");
        TForm6 other;
        QVERIFY(!other.preview());
        other.SpinEdit1->setValue(100); // nothing to speed up, nothing fails
        QCOMPARE(GIF_INTERVAL, 100);
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "ui_settings_dialog.moc"
