// The parameters dialog driven offscreen over a real key table and tuning grid: what the
// sliders and "Default values" do to the current frame, and when they do nothing.
#include "key_frames.h"
#include "parameters_dialog.h"
#include "window_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWidget>

using namespace brimora;

namespace {

// The main window's side: a turn of 12 pictures, the current frame, and the redraw, which
// shows the current frame's values on the sliders as the main window does.
class Host : public ParametersHost
{
public:
    Host()
    {
        for (int i = 0; i < 12; ++i)
            pictures << QStringLiteral("/turn/%1.jpg").arg(i);
        turn.setTurn(pictures, 0, 11);
    }
    bool parametersLoaded() const override { return loaded; }
    int currentFrame() const override { return frame; }
    TurnTuning &turnTuning() override { return turn; }
    void keyFramesChanged() override
    {
        ++redraws;
        if (dialog)
            dialog->setSliderPositions(turn.grid().sliderPositions(frame));
    }

    QStringList pictures;
    TurnTuning turn;
    bool loaded = true;
    int frame = 3;
    int redraws = 0;
    TForm9 *dialog = nullptr;
};

} // namespace

class TestParametersDialog : public QObject
{
    Q_OBJECT

private slots:
    void captionsRangesAndPlace();
    void slidersMakeTheCurrentFrameAKeyFrame();
    void defaultValuesMakesAKeyOfZeros();
    void nothingChangesWithoutPictures();
};

void TestParametersDialog::captionsRangesAndPlace()
{
    Host host;
    QWidget owner;
    owner.setGeometry(100, 80, 1000, 700);
    owner.show();
    TForm9 dialog(host, &owner);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Parameters"));
    QCOMPARE(dialog.Button1->text(), QStringLiteral("Default values"));
    const struct {
        QSlider *slider;
        const char *label;
        int minimum, maximum;
    } sliders[] = {{dialog.TrackBar1, "Angle", -180, 180},      {dialog.TrackBar2, "Scale", -1000, 1000},
                   {dialog.TrackBar3, "Brightness", -100, 100}, {dialog.TrackBar4, "Contrast", -100, 100},
                   {dialog.TrackBar5, "Gamma", -100, 100}};
    QStringList labels;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        labels << label->text();
    for (const auto &s : sliders) {
        QVERIFY(labels.contains(QLatin1String(s.label)));
        QCOMPARE(s.slider->minimum(), s.minimum);
        QCOMPARE(s.slider->maximum(), s.maximum);
        QCOMPARE(s.slider->value(), 0);
        QCOMPARE(s.slider->tickPosition(), QSlider::NoTicks);
    }
    // Shown without blocking, fixed in size, centred on the main window.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.isModal());
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY((dialog.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength() < 20);
}

void TestParametersDialog::slidersMakeTheCurrentFrameAKeyFrame()
{
    Host host;
    TForm9 dialog(host);
    host.dialog = &dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Frame 3 was dragged before (its DX and DY are in the grid, not yet a key).
    host.turn.dragFrame(3, 12.5, -4);

    dialog.TrackBar1->setFocus();
    QTest::keyClick(dialog.TrackBar1, Qt::Key_Right);
    QTest::keyClick(dialog.TrackBar1, Qt::Key_PageUp);
    QCOMPARE(dialog.TrackBar1->value(), 11);
    QCOMPARE(host.redraws, 2);
    const int row = host.turn.keys().FindKeyframe(host.pictures[3]);
    QCOMPARE(row, 1);
    QCOMPARE(host.turn.keys().keyFields(row),
             (QStringList{host.pictures[3], "12.5", "-4", "11", "0", "0", "0", "0"}));
    // One key: every frame of the turn shares its values.
    QCOMPARE(host.turn.grid().frameTexts(9)[Alpha], QStringLiteral("11"));

    // Another slider keeps the values already set.
    dialog.TrackBar5->setFocus();
    QTest::keyClick(dialog.TrackBar5, Qt::Key_Left);
    QCOMPARE(host.turn.keys().keyFields(row)[1 + Gamma], QStringLiteral("-1"));
    QCOMPARE(host.turn.keys().keyFields(row)[1 + Alpha], QStringLiteral("11"));
    QCOMPARE(host.turn.keys().keyCount(), 1);

    // Each slider feeds its own column.
    const std::pair<QSlider *, TuneValue> columns[] = {
        {dialog.TrackBar2, Scale}, {dialog.TrackBar3, Brightness}, {dialog.TrackBar4, Contrast}};
    for (const auto &[slider, column] : columns) {
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(host.turn.keys().keyFields(row)[1 + column], QStringLiteral("1"));
    }
    QCOMPARE(host.redraws, 6);

    // Showing another frame's values on the sliders makes no key frame.
    host.frame = 7;
    dialog.setSliderPositions({500, -20, 30, 40, 50});
    QCOMPARE(dialog.TrackBar1->value(), 180); // held in the slider's range
    QCOMPARE(dialog.TrackBar2->value(), -20);
    QCOMPARE(host.turn.keys().keyCount(), 1);
    QCOMPARE(host.redraws, 6);
}

void TestParametersDialog::defaultValuesMakesAKeyOfZeros()
{
    Host host;
    TForm9 dialog(host);
    host.dialog = &dialog;
    host.turn.keys().ChangeKeyframe(host.pictures[0], {5, 6, 45, 100, 10, 20, 30});
    host.turn.RestoreKeyframes();
    dialog.setSliderPositions(host.turn.grid().sliderPositions(host.frame));
    QCOMPARE(dialog.TrackBar2->value(), 100);

    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    QCOMPARE(host.turn.keys().keyCount(), 2);
    QCOMPARE(host.turn.keys().keyFields(2), (QStringList{host.pictures[3], "0", "0", "0", "0", "0", "0", "0"}));
    QVERIFY(host.turn.grid().isKey(3));
    QCOMPARE(dialog.TrackBar2->value(), 0);
    QCOMPARE(host.redraws, 1);
}

void TestParametersDialog::nothingChangesWithoutPictures()
{
    Host host;
    host.loaded = false;
    TForm9 dialog(host);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.TrackBar3->setFocus();
    QTest::keyClick(dialog.TrackBar3, Qt::Key_Right);
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    QCOMPARE(host.turn.keys().keyCount(), 0);
    QCOMPARE(host.redraws, 0);
    // Loaded, but the current frame has no picture (the turn is empty).
    host.loaded = true;
    host.turn.setTurn({}, 0, 0);
    QTest::keyClick(dialog.TrackBar3, Qt::Key_Right);
    QCOMPARE(host.turn.keys().keyCount(), 0);
    QCOMPARE(host.redraws, 0);
}

QTEST_MAIN(TestParametersDialog)
#include "ui_parameters_dialog.moc"
