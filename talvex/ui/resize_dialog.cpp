/*
 * Runs the resize dialog, whose fields start from and are bounded by the size given to
 * SetCurrentSize, so that call must come before showing. Leaving a field bounds its typed value to
 * between the smaller of 100 (30 for height) and ten times the current side, and ten times that
 * side. With the ratio kept, the other field is then rewritten from it. The edited_ flags mark
 * typing not yet confirmed by leaving; "Применить" bounds such fields first, then runs Apply and
 * accepts.
 */
#include "resize_dialog.h"
#include "window_teardown.h"

#include "field_exit.h"
#include "number_field.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace talvex {

TForm5 *Form5 = nullptr;

namespace {

// The other side for a side of v when the ratio is kept (at least 1).
QString keptRatio(qint64 v, qint64 other, qint64 side)
{
    // For example, with v 1000, other 600 and side 800 the result is 1000 * 600 / 800 = 750; the
    // quotient is kept within 1 to INT_MAX.
    return QString::number(std::clamp<qint64>(v * other / std::max<qint64>(side, 1), 1, INT_MAX));
}

} // namespace

TForm5::TForm5(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Изменение размеров изображения"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    Edit1 = newNumberField(this, 90);
    Edit2 = newNumberField(this, 90);
    grid->addWidget(new QLabel(QStringLiteral("Ширина"), this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Высота"), this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    layout->addLayout(grid);
    CheckBox1 = new QCheckBox(QStringLiteral("Фиксированное отношение"), this);
    CheckBox1->setChecked(true);
    layout->addWidget(CheckBox1);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Применить"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    BitBtn1->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Edit1, &QLineEdit::textEdited, this, [this] { edited_[0] = true; });
    connect(Edit2, &QLineEdit::textEdited, this, [this] { edited_[1] = true; });
    // Passing through a field without typing leaves both sizes as they are.
    onFieldExit(Edit1, this, [this] { Edit1Exit(); });
    onFieldExit(Edit2, this, [this] { Edit2Exit(); });
    connect(BitBtn1, &QPushButton::clicked, this, &TForm5::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm5::BitBtn2Click);
}

TForm5::~TForm5()
{
    detachChildSignals(this);
    if (Form5 == this)
        Form5 = nullptr;
}

void TForm5::SetCurrentSize(int width, int height)
{
    // Both sides are at least 1, so ten times a side always gives a positive upper bound.
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
}

void TForm5::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TForm5::FormShow()
{
    Edit1->setText(QString::number(width_));
    Edit2->setText(QString::number(height_));
    edited_[0] = edited_[1] = false;
    Edit1->setFocus();
    Edit1->selectAll();
}

void TForm5::Edit1Exit()
{
    edited_[0] = false;
    // Examples: with width_ 50 the range is 100 to 500; with width_ 5 it is min(100, 50) = 50 to
    // 50, so 50 is the only result. A text that is no number becomes width_.
    const qint64 v = clampField(Edit1, width_, std::min<qint64>(100, 10LL * width_), 10LL * width_);
    if (CheckBox1->isChecked()) {
        Edit2->setText(keptRatio(v, height_, width_));
        // The rewritten height counts as untyped, so "Применить" does not bound it again and
        // rewrite the width from it.
        edited_[1] = false;
    }
}

void TForm5::Edit2Exit()
{
    edited_[1] = false;
    const qint64 v = clampField(Edit2, height_, std::min<qint64>(30, 10LL * height_), 10LL * height_);
    if (CheckBox1->isChecked()) {
        Edit1->setText(keptRatio(v, width_, height_));
        edited_[0] = false;
    }
}

int TForm5::NewWidth() const
{
    // A text that is no number gives 1000.
    return int(std::clamp<qint64>(fieldNumber(Edit1, 1000), 1, INT_MAX));
}

int TForm5::NewHeight() const
{
    return int(std::clamp<qint64>(fieldNumber(Edit2, 1000), 1, INT_MAX));
}

void TForm5::BitBtn1Click()
{
    // A value typed by hand is bounded even when the button was reached without leaving it.
    if (edited_[0])
        Edit1Exit();
    // Width is bounded first; with the ratio kept, Edit1Exit clears edited_[1], so when both were
    // typed the height follows the width.
    if (edited_[1])
        Edit2Exit();
    if (Apply)
        Apply();
    // Apply runs while the dialog is still open; accept comes after it.
    accept();
}

void TForm5::BitBtn2Click()
{
    reject();
}

} // namespace talvex
