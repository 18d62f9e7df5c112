#pragma once
// "Параметры преобразования в табличное представление": the table's width, row height,
// border, gap and row frame, with the background and frame colours; "Показать" builds the
// tables and shows them in the table window.

#include "table_view.h"

#include <QColor>
#include <QDialog>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace talvex {

// A rounded colour square; a press opens the colour dialog preset to its colour.
class ColourSwatch : public QWidget
{
    Q_OBJECT
public:
    ColourSwatch(QColor colour, QWidget *parent);
    QColor colour() const { return colour_; }
    void setColour(QColor colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QColor colour_;
};

class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    ColourSwatch *Shape1; // background
    ColourSwatch *Shape2; // frame
    QPushButton *BitBtn1, *BitBtn2;

    // Says why "Показать" cannot run now (a build or a job), or empty; set by the main window.
    std::function<QString()> BusyText;

    // Handlers.
    void BitBtn1Click(); // "Показать"
    void BitBtn2Click(); // "Закрыть"
    void Edit1Exit();
    void Edit2Exit();
    void Edit3Exit();
    void Edit4Exit();
    void Edit5Exit();

    // The five fields, each put within its bounds, and the two colours.
    TableParams Params();

private:
    QWidget *createFields();
    QWidget *createButtons();
    void tell(const QString &text);
};

extern TForm3 *Form3;

} // namespace talvex
