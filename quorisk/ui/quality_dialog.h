#pragma once
// The JPEG quality dialog: a field and a slider that follow each other; the slider's position
// is the quality of every later save, for this run only.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSlider;

namespace quorisk {

class TForm1 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The quality used by saves (1 .. 100).
    int quality() const;

    // Handlers.
    void Edit1Exit();
    void TrackBar1Change();
    void Button1Click();

    QLineEdit *Edit1;
    QSlider *TrackBar1;
    QPushButton *Button1;
};

extern TForm1 *Form1;

} // namespace quorisk
