#pragma once
// The settings dialog "Настройки": the width limits of image sets (a tick switches splitting
// on), the refresh period of a build and the frame interval of animated GIFs with a preview
// playing show.gif at that interval.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMovie;
class QPushButton;
class QSpinBox;

namespace talvex {

class TForm6 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);
    ~TForm6() override;

    // Rows BMP, PNG, GIF, JPG.
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;
    QComboBox *ComboBox1; // refresh period, "1" to "10" seconds
    QSpinBox *SpinEdit1;  // GIF frame interval, 10 to 10000 ms
    QLabel *Image1;       // the preview
    QPushButton *Button1; // "OK"

    // The preview's animation; null when show.gif could not be loaded.
    QMovie *preview() const { return movie_; }

    // Handlers.
    void FormShow();
    void Edit1Exit();
    void Edit2Exit();
    void Edit3Exit();
    void Edit4Exit();
    void ComboBox1Change();
    void SpinEdit1Change();
    void Button1Click();
    void N1Click();

    // Fills the fields from the settings just read: a row is ticked when its limit is above 0.
    void ShowReadSettings();
    // Takes the four limits from the fields (each put within its range first), negated where
    // splitting is switched off.
    void TakeLimits();

signals:
    // The refresh period was chosen, seconds.
    void RefreshIntervalChanged(int seconds);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *createLimitGroup();
    QWidget *createRefreshGroup();
    QWidget *createGifGroup();
    // Puts the number of row `row` within its range (a text that is no number: its fallback)
    // and returns it.
    qint64 clampField(int row);
    void showLimits(bool tickZero);

    QCheckBox *checks_[4];
    QLineEdit *edits_[4];
    QMovie *movie_ = nullptr;
};

// The program's settings dialog, created hidden at start-up.
extern TForm6 *Form6;

} // namespace talvex
