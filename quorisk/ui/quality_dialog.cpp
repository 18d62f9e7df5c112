/*
 * A modal dialog whose slider, ranged 1 to 100 and starting at 100, holds the JPEG quality.
 * Finishing an edit in the field parses the text, writes the result back and moves the slider;
 * moving the slider rewrites the field. OK reapplies the field before accepting, so a number typed
 * but not yet committed still counts.
 */
#include "quality_dialog.h"

#include "centre_shift.h"
#include "window_teardown.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace quorisk {

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Качество JPEG"));
    // Takes the context-help button off the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Edit1 = new QLineEdit(QStringLiteral("100"), this);
    Edit1->setMaximumWidth(60);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setRange(1, 100);
    TrackBar1->setValue(100);
    TrackBar1->setMinimumWidth(220);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setDefault(true);

    auto *row = new QHBoxLayout;
    row->addWidget(Edit1);
    row->addWidget(TrackBar1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Enter in the field ends the editing too; OK then closes the dialog.
    connect(Edit1, &QLineEdit::editingFinished, this, [this] { Edit1Exit(); });
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

TForm1::~TForm1()
{
    detachChildSignals(this);
}

int TForm1::quality() const
{
    return TrackBar1->value();
}

void TForm1::Edit1Exit()
{
    // qualityFromText maps any text into 1 .. 100; for example "0" gives 1, "250" and "abc" give
    // 100, and "37" stays 37.
    const int n = qualityFromText(Edit1->text());
    Edit1->setText(QString::number(n));
    // If the value changes, valueChanged rewrites the field with the same number.
    TrackBar1->setValue(n);
}

void TForm1::TrackBar1Change()
{
    Edit1->setText(QString::number(TrackBar1->value()));
}

void TForm1::Button1Click()
{
    // The field's text counts even when it still has the focus.
    Edit1Exit();
    accept();
}

} // namespace quorisk
