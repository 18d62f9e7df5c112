/*
 * Builds the floating operations panel and routes its buttons to the main window. The turn, mirror
 * and restore buttons call TForm1's operations directly. The resize button first confirms any
 * field still being edited, then reads both size fields and hands them to ResizeSource. Leaving a
 * size field rewrites its text with the value resizeFieldValue gives. With "Пропорции" checked and
 * a source loaded, it also sets the other field from the source's width and height. The global
 * Form5 points at the panel from construction until its destructor clears it.
 */
#include "operations_panel.h"
#include "window_teardown.h"

#include "main_window.h"
#include "view_rules.h"

#include "field_exit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace mirelka {

TForm5 *Form5 = nullptr;

TForm5::TForm5(TForm1 *form1) : QWidget(form1, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), form1_(form1)
{
    // Form5 is set first, so the panel can be reached through it as soon as it exists.
    Form5 = this;
    setWindowTitle(QStringLiteral("Операции"));
    // Slot 0 is left null; the buttons are numbered from 1 so that each index matches its
    // caption's place in the panel.
    BitBtn[0] = nullptr;
    // Stores each new button at index i and returns it, so it can go straight into a layout.
    auto button = [this](int i, const QString &caption) {
        BitBtn[i] = new QPushButton(caption);
        BitBtn[i]->setFocusPolicy(Qt::NoFocus);
        return BitBtn[i];
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    auto *turn = new QGroupBox(QStringLiteral("Вращение"));
    auto *turnRow = new QHBoxLayout(turn);
    turnRow->addWidget(button(1, QStringLiteral("90°")));
    turnRow->addWidget(button(2, QStringLiteral("180°")));
    turnRow->addWidget(button(3, QStringLiteral("270°")));
    layout->addWidget(turn);

    auto *mirror = new QGroupBox(QStringLiteral("Отражение"));
    auto *mirrorRow = new QHBoxLayout(mirror);
    mirrorRow->addWidget(button(4, QStringLiteral("Горизонтальное")));
    mirrorRow->addWidget(button(5, QStringLiteral("Вертикальное")));
    layout->addWidget(mirror);

    auto *crop = new QGroupBox(QStringLiteral("Кадрирование"));
    auto *cropRow = new QHBoxLayout(crop);
    // Cropping is done by dragging a frame on the source picture; the button only says so.
    cropRow->addWidget(button(6, QStringLiteral("Обрезать")));
    layout->addWidget(crop);

    auto *size = new QGroupBox(QStringLiteral("Размеры"));
    auto *sizeGrid = new QGridLayout(size);
    // The fields start at the same numbers that are passed to resizeFieldValue below.
    Edit1 = new QLineEdit(QStringLiteral("1920"));
    Edit2 = new QLineEdit(QStringLiteral("1080"));
    CheckBox1 = new QCheckBox(QStringLiteral("Пропорции"));
    CheckBox1->setChecked(true);
    sizeGrid->addWidget(Edit1, 0, 0);
    sizeGrid->addWidget(new QLabel(QStringLiteral("x")), 0, 1);
    sizeGrid->addWidget(Edit2, 0, 2);
    sizeGrid->addWidget(CheckBox1, 1, 0, 1, 3);
    sizeGrid->addWidget(button(7, QStringLiteral("Изменить")), 2, 0, 1, 3);
    layout->addWidget(size);

    layout->addWidget(button(8, QStringLiteral("Отменить")));

    // Only buttons 1 to 5, 7 and 8 get a handler; button 6 has none.
    connect(BitBtn[1], &QPushButton::clicked, this, [this] { form1_->Rotate(90); });
    connect(BitBtn[2], &QPushButton::clicked, this, [this] { form1_->Rotate(180); });
    connect(BitBtn[3], &QPushButton::clicked, this, [this] { form1_->Rotate(270); });
    connect(BitBtn[4], &QPushButton::clicked, this, [this] { form1_->MirrorLeftRight(); });
    connect(BitBtn[5], &QPushButton::clicked, this, [this] { form1_->MirrorUpsideDown(); });
    connect(BitBtn[7], &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn[8], &QPushButton::clicked, this, [this] { form1_->RestoreBackup(); });
    // Passing through a size field without typing leaves both sizes as they are.
    onFieldExit(Edit1, this, [this] { Edit1Exit(); });
    onFieldExit(Edit2, this, [this] { Edit2Exit(); });
    // The size is fixed at what the finished layout asks for, so the panel cannot be resized.
    setFixedSize(sizeHint());

    // After one second the panel is moved to 100 pixels left of the main frame's right side and
    // 100 below its top. For example, a frame at (0, 0) that is 1200 wide puts the panel at (1100,
    // 100).
    QTimer::singleShot(1000, this, [this] {
        const QRect main = form1_->frameGeometry();
        move(main.left() + main.width() - 100, main.top() + 100);
    });
}

TForm5::~TForm5()
{
    detachChildSignals(this);
    // Form5 is cleared only while it still names this panel, so a panel that registered itself
    // later stays reachable.
    if (Form5 == this)
        Form5 = nullptr;
}

void TForm5::Edit1Exit()
{
    // The width field is normalised, and the height is derived with proportionalSide(n, width,
    // height).
    const int n = resizeFieldValue(Edit1->text(), 1920);
    Edit1->setText(QString::number(n));
    const QImage &source = form1_->source;
    // The size check leaves the partner field alone when no picture is loaded, since an empty
    // QImage is 0 by 0.
    if (CheckBox1->isChecked() && source.width() > 0 && source.height() > 0)
        Edit2->setText(QString::number(proportionalSide(n, source.width(), source.height())));
}

void TForm5::Edit2Exit()
{
    // The height field is normalised in the same way. The source's sides are passed to
    // proportionalSide in the opposite order, so the same helper gives a width from a height.
    const int n = resizeFieldValue(Edit2->text(), 1080);
    Edit2->setText(QString::number(n));
    const QImage &source = form1_->source;
    if (CheckBox1->isChecked() && source.width() > 0 && source.height() > 0)
        Edit1->setText(QString::number(proportionalSide(n, source.height(), source.width())));
}

void TForm5::BitBtn7Click()
{
    // The buttons take no focus: a field still being typed into is confirmed first, so that
    // "Пропорции" sets its partner. Fields are numbers from 1 to 65535 once they are left;
    // other text counts the same way.
    confirmEditedField(this);
    // Both fields are parsed again with their fallbacks, so the resize gets numbers even when a
    // field was never left.
    form1_->ResizeSource(resizeFieldValue(Edit1->text(), 1920), resizeFieldValue(Edit2->text(), 1080));
}

} // namespace mirelka
