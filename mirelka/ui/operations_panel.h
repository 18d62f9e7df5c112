#pragma once
// The operations panel: turns, mirrors and resizes the source picture and brings back its
// backup. A tool window of the main window, shown while the source tab is active.

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace mirelka {

class TForm1;

class TForm5 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm5(TForm1 *form1);
    ~TForm5() override;

    void Edit1Exit();
    void Edit2Exit();
    void BitBtn7Click();

    QPushButton *BitBtn[9]; // 1 to 8 as captioned; 0 unused
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QCheckBox *CheckBox1;

private:
    TForm1 *form1_;
};

extern TForm5 *Form5;

} // namespace mirelka
