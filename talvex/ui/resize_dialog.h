#pragma once
// "Изменение размеров изображения": a new width and height for the whole panorama, the aspect
// ratio optionally kept; "Применить" has the main window resample every layer.

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace talvex {

class TForm5 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);
    ~TForm5() override;

    QLineEdit *Edit1;     // "Ширина"
    QLineEdit *Edit2;     // "Высота"
    QCheckBox *CheckBox1; // "Фиксированное отношение"
    QPushButton *BitBtn1, *BitBtn2;

    // The size the fields start from and are bounded by (the panorama's).
    void SetCurrentSize(int width, int height);
    // Run by "Применить" before the dialog closes (the main window's resampling).
    std::function<void()> Apply;

    // Handlers.
    void FormShow();
    void Edit1Exit();
    void Edit2Exit();
    void BitBtn1Click(); // "Применить"
    void BitBtn2Click(); // "Отмена"

    // The size the fields hold, each at least 1 (1000 for a text that is no number).
    int NewWidth() const;
    int NewHeight() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    int width_ = 1;
    int height_ = 1;
    // Typed into and not yet left: "Применить" bounds it first.
    bool edited_[2] = {false, false};
};

extern TForm5 *Form5;

} // namespace talvex
