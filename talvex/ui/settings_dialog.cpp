#include "settings_dialog.h"
#include "window_teardown.h"
#include "field_exit.h"

#include "file_pano.h"
#include "main_window.h"
#include "number_field.h"
#include "ordinary_file.h"
#include "platform.h"
#include "settings.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace talvex {

TForm6 *Form6 = nullptr;

namespace {

struct LimitRow
{
    const char *format;
    int FILE_PANO::*limit;
    qint64 fallback, lowest, highest;
};
// In the order of the rows: BMP, PNG, GIF, JPG.
const LimitRow kRows[4] = {
    {"BMP", &FILE_PANO::LimitBMP, 65000, 1000, 2000000000},
    {"PNG", &FILE_PANO::LimitPNG, 16000, 1000, 2000000000},
    {"GIF", &FILE_PANO::LimitGIF, 16000, 1000, 16000},
    {"JPG", &FILE_PANO::LimitJPG, 65000, 1000, 65535},
};

const QSize kPreviewSize(121, 80);

} // namespace

TForm6::TForm6(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Настройки"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(createLimitGroup());
    layout->addWidget(createRefreshGroup());
    layout->addWidget(createGifGroup());
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TForm6::Button1Click);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog border
    N1Click();
}

TForm6::~TForm6()
{
    detachChildSignals(this);
    if (Form6 == this)
        Form6 = nullptr;
}

QWidget *TForm6::createLimitGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Разделять длинные изображения на части"), this);
    // A grid, so that the number fields of the four rows line up.
    auto *rows = new QGridLayout(group);
    for (int i = 0; i < 4; ++i) {
        checks_[i] = new QCheckBox(QStringLiteral("Разделять %1 файлы на изображения по").arg(kRows[i].format), group);
        edits_[i] = newNumberField(group, 90);
        // Only what the user typed is put in range: passing through a field leaves the limit
        // shown as it was (Qt reports leaving a field the dialog filled as an edit's end).
        connect(edits_[i], &QLineEdit::editingFinished, this, [this, i] {
            if (edits_[i]->isModified())
                clampField(i);
        });
        rows->addWidget(checks_[i], i, 0);
        rows->addWidget(edits_[i], i, 1);
        rows->addWidget(new QLabel(QStringLiteral("пикселей"), group), i, 2);
    }
    rows->setColumnStretch(3, 1);
    CheckBox1 = checks_[0], CheckBox2 = checks_[1], CheckBox3 = checks_[2], CheckBox4 = checks_[3];
    Edit1 = edits_[0], Edit2 = edits_[1], Edit3 = edits_[2], Edit4 = edits_[3];
    return group;
}

QWidget *TForm6::createRefreshGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Обновление панорамы при сборке"), this);
    auto *row = new QHBoxLayout(group);
    ComboBox1 = new QComboBox(group);
    for (int i = 1; i <= MaxUpdateInterval; ++i)
        ComboBox1->addItem(QString::number(i));
    connect(ComboBox1, &QComboBox::activated, this, &TForm6::ComboBox1Change);
    row->addWidget(new QLabel(QStringLiteral("Обновлять через"), group));
    row->addWidget(ComboBox1);
    row->addWidget(new QLabel(QStringLiteral("секунд"), group));
    row->addStretch(1);
    group->setToolTip(QStringLiteral("Чем чаще обновление, тем больше нагрузка на процессор"));
    return group;
}

QWidget *TForm6::createGifGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Экспорт в анимированный GIF"), this);
    auto *row = new QHBoxLayout(group);
    SpinEdit1 = new QSpinBox(group);
    SpinEdit1->setRange(MinGifInterval, MaxGifInterval);
    SpinEdit1->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    SpinEdit1->setValue(GIF_INTERVAL);
    // Every change of the value, also one made in code, as the preview must follow it.
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TForm6::SpinEdit1Change);
    Image1 = new QLabel(group);
    Image1->setFixedSize(kPreviewSize);
    Image1->setAlignment(Qt::AlignCenter);
    row->addWidget(new QLabel(QStringLiteral("Интервал"), group));
    row->addWidget(SpinEdit1);
    row->addWidget(new QLabel(QStringLiteral("милисекунд"), group));
    row->addStretch(1);
    row->addWidget(Image1);
    return group;
}

void TForm6::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TForm6::showLimits(bool tickZero)
{
    if (!FP)
        return;
    for (int i = 0; i < 4; ++i) {
        const qint64 limit = FP->*kRows[i].limit;
        checks_[i]->setChecked(tickZero ? limit >= 0 : limit > 0);
        edits_[i]->setText(QString::number(limit < 0 ? -limit : limit));
    }
}

void TForm6::FormShow()
{
    showLimits(true);
    ComboBox1->setCurrentIndex(std::clamp(UPDATE_INTERVAL, 1, MaxUpdateInterval) - 1);
    SpinEdit1->setValue(GIF_INTERVAL);
}

void TForm6::ShowReadSettings()
{
    showLimits(false);
    SpinEdit1->setValue(GIF_INTERVAL);
}

qint64 TForm6::clampField(int row)
{
    return talvex::clampField(edits_[row], kRows[row].fallback, kRows[row].lowest, kRows[row].highest);
}

void TForm6::Edit1Exit() { clampField(0); }
void TForm6::Edit2Exit() { clampField(1); }
void TForm6::Edit3Exit() { clampField(2); }
void TForm6::Edit4Exit() { clampField(3); }

void TForm6::ComboBox1Change()
{
    UPDATE_INTERVAL = ComboBox1->currentIndex() + 1;
    emit RefreshIntervalChanged(UPDATE_INTERVAL);
}

void TForm6::SpinEdit1Change()
{
    GIF_INTERVAL = SpinEdit1->value();
    N1Click();
}

void TForm6::TakeLimits()
{
    if (!FP)
        return;
    for (int i = 0; i < 4; ++i) {
        // The fields as they stand: a limit the user did not touch is kept as it was, 0 and
        // values outside the field's range included.
        const int value = int(std::clamp<qint64>(fieldNumber(edits_[i], 65000), 0, INT_MAX));
        FP->*kRows[i].limit = checks_[i]->isChecked() ? value : -value;
    }
}

void TForm6::Button1Click()
{
    // A field still being typed into gets its range first; the others are taken as they stand.
    confirmEditedField(this);
    TakeLimits();
    UPDATE_INTERVAL = ComboBox1->currentIndex() + 1;
    accept();
}

void TForm6::N1Click()
{
    if (!movie_) {
        const QString file = (CurPath.isEmpty() ? programFolder() : CurPath) + QStringLiteral("/show.gif");
        // Without the picture the preview stays empty; nothing else depends on it. It is read
        // whole through the toolkit first: a pipe in its place must not hold the start-up.
        QByteArray bytes;
        try {
            bytes = readOrdinaryFile(file, kMaxTextFileSize, Reason::FileTooLargeForTemplate);
        } catch (const FileError &) {
            return;
        }
        auto *movie = new QMovie(this);
        auto *buffer = new QBuffer(movie);
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        movie->setDevice(buffer);
        if (!movie->isValid()) {
            delete movie;
            return;
        }
        movie->jumpToFrame(0);
        movie->setScaledSize(movie->currentImage().size().scaled(kPreviewSize, Qt::KeepAspectRatio));
        movie_ = movie;
        Image1->setMovie(movie_);
        movie_->start();
    }
    // The file's frames last 100 ms: at this speed each lasts GIF_INTERVAL.
    movie_->setSpeed(std::clamp(10000 / std::max(GIF_INTERVAL, 1), 0, 1000));
}

} // namespace talvex
