/*
 * Collects five whole-number fields and two colours for the table build, then runs it. "Показать"
 * stops first on a non-empty BusyText answer, then on a missing model or job runner. It then
 * passes Params() to main->PrepareTable and starts a MakeTableJob through Jobs. When the job
 * finishes, the table goes to main->AdoptTable and is shown in the table window. The global Form3
 * is cleared by the dialog's destructor, but only while it still points at that dialog.
 */
#include "table_dialog.h"
#include "window_teardown.h"

#include "job_runner.h"
#include "main_model.h"
#include "number_field.h"
#include "resample_jobs.h"
#include "table_window.h"
#include "plain_text.h"

#include <QApplication>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace talvex {

// Reset to null only by the destructor of the dialog it points at, so an older dialog going away
// leaves a newer one's pointer alone.
TForm3 *Form3 = nullptr;

namespace {

// One row of the form: its label, its initial text, and the fallback and bounds that row's Exit
// handler hands to clampField.
struct FieldRule {
    const char *label;
    int fallback, lowest, highest;
};
// Width, row height, border, gap, frame: the initial text is the fallback.
const FieldRule kFields[5] = {{"Ширина результирующего изображения", 1000, 100, 10000},
                              {"Высота ряда", 100, 20, 1000},
                              {"Размер рамки по краям", 8, 0, 100},
                              {"Размер рамки между рядами", 8, 0, 100},
                              {"Окантовка", 1, 0, 1}};

// Packs red into the low byte, green into the next and blue into the third, with the top byte
// zero: pure red (255,0,0) gives 0x000000FF, pure blue gives 0x00FF0000.
quint32 colourValue(QColor c) // 0x00BBGGRR
{
    return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
}

} // namespace

ColourSwatch::ColourSwatch(QColor colour, QWidget *parent) : QWidget(parent), colour_(colour)
{
    setFixedSize(21, 21);
    setCursor(Qt::PointingHandCursor);
}

void ColourSwatch::setColour(QColor colour)
{
    colour_ = colour;
    update();
}

void ColourSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(colour_);
    // The half-pixel inset puts the 1-pixel outline on pixel centres inside the widget, so no edge
    // of the stroke is clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void ColourSwatch::mousePressEvent(QMouseEvent *)
{
    // getColor returns an invalid colour when the user cancels, and the swatch then keeps the
    // colour it had.
    const QColor chosen = QColorDialog::getColor(colour_, this);
    if (chosen.isValid())
        setColour(chosen);
}

TForm3::TForm3(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Параметры преобразования в табличное представление"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(createFields());
    layout->addWidget(createButtons());
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TForm3::~TForm3()
{
    detachChildSignals(this);
    if (Form3 == this)
        Form3 = nullptr;
}

QWidget *TForm3::createFields()
{
    auto *box = new QWidget(this);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    // These two arrays pair up by index with kFields: row i gets field i's pointer, its fallback
    // text, its label and its Exit handler, so all three must be reordered together.
    QLineEdit **edits[5] = {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5};
    void (TForm3::*exits[5])() = {&TForm3::Edit1Exit, &TForm3::Edit2Exit, &TForm3::Edit3Exit, &TForm3::Edit4Exit,
                                  &TForm3::Edit5Exit};
    for (int i = 0; i < 5; ++i) {
        *edits[i] = newNumberField(box, 70);
        (*edits[i])->setText(QString::number(kFields[i].fallback));
        // editingFinished fires on Return or when the field loses focus, so a leftover value is
        // bounded before Params reads it.
        connect(*edits[i], &QLineEdit::editingFinished, this, exits[i]);
        grid->addWidget(new QLabel(QString::fromUtf8(kFields[i].label), box), i, 0);
        grid->addWidget(*edits[i], i, 1);
    }
    Shape1 = new ColourSwatch(Qt::white, box);
    Shape1->setToolTip(QStringLiteral("Цвет фона"));
    Shape2 = new ColourSwatch(Qt::black, box);
    Shape2->setToolTip(QStringLiteral("Цвет окантовки"));
    // The swatches sit in column 2 beside the border row (2) and the frame row (4).
    grid->addWidget(Shape1, 2, 2);
    grid->addWidget(Shape2, 4, 2);
    return box;
}

QWidget *TForm3::createButtons()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    BitBtn1 = new QPushButton(QStringLiteral("Показать"), box);
    BitBtn2 = new QPushButton(QStringLiteral("Закрыть"), box);
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    BitBtn2->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm3::BitBtn2Click);
    row->addStretch(1);
    row->addWidget(BitBtn1);
    row->addWidget(BitBtn2);
    return box;
}

// Each handler passes its own row's rule, e.g. Edit1 gets fallback 1000 and bounds 100..10000.
void TForm3::Edit1Exit() { clampField(Edit1, kFields[0].fallback, kFields[0].lowest, kFields[0].highest); }
void TForm3::Edit2Exit() { clampField(Edit2, kFields[1].fallback, kFields[1].lowest, kFields[1].highest); }
void TForm3::Edit3Exit() { clampField(Edit3, kFields[2].fallback, kFields[2].lowest, kFields[2].highest); }
void TForm3::Edit4Exit() { clampField(Edit4, kFields[3].fallback, kFields[3].lowest, kFields[3].highest); }
void TForm3::Edit5Exit() { clampField(Edit5, kFields[4].fallback, kFields[4].lowest, kFields[4].highest); }

TableParams TForm3::Params()
{
    // A value typed and not yet left is bounded too.
    Edit1Exit();
    Edit2Exit();
    Edit3Exit();
    Edit4Exit();
    Edit5Exit();
    // The initialiser order is width, row height, border, gap, frame, background colour, frame
    // colour; toInt runs only after every field has been through its Exit handler.
    return {Edit1->text().toInt(), Edit2->text().toInt(), Edit3->text().toInt(), Edit4->text().toInt(),
            Edit5->text().toInt(), colourValue(Shape1->colour()), colourValue(Shape2->colour())};
}

void TForm3::tell(const QString &text)
{
    PlainMessageBox::information(this, windowTitle(), text);
}

void TForm3::BitBtn1Click()
{
    // An unset BusyText counts as not busy.
    const QString busy = BusyText ? BusyText() : QString();
    if (!busy.isEmpty()) {
        QApplication::beep();
        tell(busy);
        return;
    }
    if (!main || !Jobs)
        return;
    TableBuild build;
    // PrepareTable fills build and returns a non-empty message when the table cannot be made; the
    // job starts only when that message is empty.
    const QString problem = main->PrepareTable(Params(), build);
    if (!problem.isEmpty()) {
        tell(problem);
        return;
    }
    auto job = std::make_unique<MakeTableJob>(std::move(build));
    // The raw pointer is taken before job is moved into Jobs->Start, because job is empty
    // afterwards and OnFinish needs the job to take its table.
    MakeTableJob *made = job.get();
    // The wait cursor is dropped at the top of OnFinish, on error and on success alike.
    setCursor(Qt::WaitCursor);
    job->OnFinish = [this, made](const QString &error) {
        unsetCursor();
        if (!error.isEmpty()) {
            tell(QStringLiteral("Ошибка: ") + error);
            return;
        }
        // main is checked again when the job finishes, not only when it is started.
        if (!main)
            return;
        main->AdoptTable(made->TakeTable());
        // tableWindow makes the window when it is missing, parented to this dialog's parent.
        TForm4 *window = tableWindow(parentWidget());
        window->ShowNewTable();
    };
    Jobs->Start(std::move(job));
}

void TForm3::BitBtn2Click()
{
    close();
}

} // namespace talvex
