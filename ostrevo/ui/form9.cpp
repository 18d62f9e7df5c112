/*
 * Separates an object from its background, as a window of five picture tabs beside seven numeric
 * fields and four action buttons. All pixel work is done by the owned BackgroundSeparation model.
 * The window reads the fields into it with setParams, asks it to load a frame, recompute or change
 * the background, and then redraws all five pictures from its getters. Frames reach the model only
 * through the Form9Host given to setHost. Without a host, "Загрузить текущий кадр" is disabled and
 * does nothing. The model's resultChanged and recomputeFailed signals also repaint the pictures or
 * show a message, so recomputes started elsewhere appear here too.
 */
#include "form9.h"

#include "file_error.h"
#include "plain_text.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <new>

namespace ostrevo {

namespace {

// The tab captions, in the order of the Page enum. The enum values are used directly as tab
// indices by showPage.
const char *const kPageCaptions[] = {"Фоновый кадр", "Фон", "Текущий кадр", "Маска", "Результат"};

// The background column is one pixel wide; it is shown stretched so that it can be seen.
constexpr int kColumnShownWidth = 40;

// The label sits in a resizable scroll area and is aligned top-left. A picture keeps its own size
// in the corner, and scroll bars appear when it is larger than the tab.
QLabel *addPicturePage(QTabWidget *tabs, const QString &caption, const char *name)
{
    auto *label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *scroll = new QScrollArea;
    scroll->setWidget(label);
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Dark);
    tabs->addTab(scroll, caption);
    return label;
}

// A null picture empties the label. A positive shownWidth stretches only the width: a 1×480 column
// with width 40 is shown as 40×480.
void showPicture(QLabel *label, const QImage &picture, int shownWidth = 0)
{
    if (picture.isNull()) {
        label->clear();
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(picture);
    if (shownWidth > 0)
        pixmap = pixmap.scaled(shownWidth, picture.height());
    label->setPixmap(pixmap);
}

} // namespace

// Qt::Window makes this a separate top-level window even when it has a parent.
TForm9::TForm9(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Отделение объекта от фона"));
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(makePages(), 1);
    auto *side = new QVBoxLayout;
    side->addWidget(makeFields());
    side->addWidget(makeButtons());
    side->addStretch(1);
    layout->addLayout(side);
    resize(900, 600);
    // Repaints after recomputes that the model finishes on its own, not only after the ones this
    // window asks for.
    connect(&m_model, &BackgroundSeparation::resultChanged, this, &TForm9::showPictures);
    connect(&m_model, &BackgroundSeparation::recomputeFailed, this, &TForm9::message);
    showPage(CurrentFramePage);
}

TForm9::~TForm9() = default;

QWidget *TForm9::makePages()
{
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::South);
    Image1 = addPicturePage(PageControl1, QString::fromUtf8(kPageCaptions[0]), "Image1");
    Image2 = addPicturePage(PageControl1, QString::fromUtf8(kPageCaptions[1]), "Image2");
    Image3 = addPicturePage(PageControl1, QString::fromUtf8(kPageCaptions[2]), "Image3");
    Image4 = addPicturePage(PageControl1, QString::fromUtf8(kPageCaptions[3]), "Image4");
    Image5 = addPicturePage(PageControl1, QString::fromUtf8(kPageCaptions[4]), "Image5");

    // The two commands of the pop-up menu, on the pictures.
    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(QStringLiteral("Загрузить текущий кадр"), this, &TForm9::N1Click);
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu1->addAction(QStringLiteral("Пересчитать изображения"), this, &TForm9::N2Click);
    N2->setObjectName(QStringLiteral("N2"));
    PageControl1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PageControl1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // Checked on each right-click, since frames can be loaded or closed while the window is
        // open. The recompute command is always available.
        N1->setEnabled(m_host && m_host->framesLoaded());
        PopupMenu1->popup(PageControl1->mapToGlobal(at));
    });
    return PageControl1;
}

QSpinBox *TForm9::addField(QFormLayout *form, const QString &caption, int max, int value, const char *name)
{
    auto *spin = new QSpinBox;
    spin->setObjectName(QString::fromLatin1(name));
    // The value is set before the connect below, so building the fields does not start a
    // recompute.
    spin->setRange(0, max);
    spin->setValue(value);
    form->addRow(caption, spin);
    // Every change recomputes, the ones made by "Значения по умолчанию" included.
    connect(spin, &QSpinBox::valueChanged, this, &TForm9::N2Click);
    return spin;
}

QWidget *TForm9::makeFields()
{
    // Default-constructed parameters give the starting values, the same ones that "Значения по
    // умолчанию" restores.
    const SeparationParams d;
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);

    auto *colour = new QGroupBox(QStringLiteral("Отбор по цвету"));
    auto *colourForm = new QFormLayout(colour);
    SpinEdit1 = addField(colourForm, QStringLiteral("Тон"), 100, d.tone, "SpinEdit1");
    SpinEdit2 = addField(colourForm, QStringLiteral("Насышенность"), 100, d.saturation, "SpinEdit2");
    SpinEdit3 = addField(colourForm, QStringLiteral("Светлота"), 100, d.lightness, "SpinEdit3");
    column->addWidget(colour);

    auto *position = new QGroupBox(QStringLiteral("Подгонка положения"));
    auto *positionForm = new QFormLayout(position);
    SpinEdit4 = addField(positionForm, QStringLiteral("Горизонтальная"), 10, d.horizontal, "SpinEdit4");
    SpinEdit5 = addField(positionForm, QStringLiteral("Вертикальная"), 10, d.vertical, "SpinEdit5");
    column->addWidget(position);

    auto *noise = new QGroupBox(QStringLiteral("Удаление шума"));
    auto *noiseForm = new QFormLayout(noise);
    SpinEdit6 = addField(noiseForm, QStringLiteral("Процент отбора"), 100, d.percent, "SpinEdit6");
    SpinEdit7 = addField(noiseForm, QStringLiteral("Радиус"), 6, d.radius, "SpinEdit7");
    column->addWidget(noise);

    auto *defaults = new QPushButton(style()->standardIcon(QStyle::SP_DialogResetButton),
                                     QStringLiteral("Значения по умолчанию"));
    defaults->setObjectName(QStringLiteral("BitBtn1"));
    connect(defaults, &QPushButton::clicked, this, &TForm9::BitBtn1Click);
    column->addWidget(defaults);
    return box;
}

QWidget *TForm9::makeButtons()
{
    auto *box = new QGroupBox;
    auto *column = new QVBoxLayout(box);
    // The lambda captures column by reference, which is valid only while this function runs.
    const auto add = [&](const QString &caption, const char *name, void (TForm9::*handler)()) {
        auto *button = new QPushButton(caption);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, handler);
        column->addWidget(button);
    };
    add(QStringLiteral("Сделать фоновым кадром"), "Button1", &TForm9::Button1Click);
    add(QStringLiteral("Очистить фоновый кадр"), "Button2", &TForm9::Button2Click);
    add(QStringLiteral("Создать фон"), "Button3", &TForm9::Button3Click);
    add(QStringLiteral("Удалить фон"), "Button4", &TForm9::Button4Click);
    return box;
}

// Copies the seven spin box values into a parameter set, field by field, in the order tone,
// saturation, lightness, horizontal, vertical, percent, radius.
SeparationParams TForm9::fields() const
{
    SeparationParams p;
    p.tone = SpinEdit1->value();
    p.saturation = SpinEdit2->value();
    p.lightness = SpinEdit3->value();
    p.horizontal = SpinEdit4->value();
    p.vertical = SpinEdit5->value();
    p.percent = SpinEdit6->value();
    p.radius = SpinEdit7->value();
    return p;
}

void TForm9::showPage(Page page)
{
    PageControl1->setCurrentIndex(page);
}

void TForm9::message(const QString &text)
{
    PlainMessageBox::information(this, QApplication::applicationDisplayName(), text);
}

// The host's frame folder is taken as a shared pointer, so it stays alive while the frame loads
// even if the host replaces it.
void TForm9::N1Click()
{
    if (!m_host || !m_host->framesLoaded())
        return;
    const std::shared_ptr<const FrameFolder> frames = m_host->frames();
    if (!frames)
        return;
    const int position = m_host->framePosition();
    // The current fields go to the model before loading, so the new frame is processed with what
    // the user sees.
    m_model.setParams(fields());
    BackgroundSeparation::Outcome outcome;
    try {
        const QImage frame = frames->load(position);
        outcome = m_model.loadFrame(frame, frames->fileName(position), m_host->frameSettings());
    } catch (const FileError &e) {
        message(unreadableFrameMessage(e.fileName()));
        return;
    } catch (const std::bad_alloc &) {
        message(noMemoryForFrameMessage());
        return;
    }
    frameLoaded(position, outcome == BackgroundSeparation::Outcome::BackgroundDropped);
}

void TForm9::frameLoaded(int position, bool backgroundDropped)
{
    // Turns the flag back into an outcome, so frames loaded here and frames loaded by the strip
    // engine share the same display path.
    recomputed(backgroundDropped ? BackgroundSeparation::Outcome::BackgroundDropped
                                 : BackgroundSeparation::Outcome::Copied);
    setWindowTitle(QStringLiteral("Кадр № ") + QString::number(position));
}

void TForm9::N2Click()
{
    m_model.setParams(fields());
    recomputed(m_model.requestRecompute());
}

void TForm9::recomputed(BackgroundSeparation::Outcome outcome)
{
    showPictures();
    // Any other outcome only repaints. A dropped background frame switches to the background tab
    // and says the frame size changed.
    if (outcome == BackgroundSeparation::Outcome::BackgroundDropped) {
        showPage(BackgroundPage);
        message(QStringLiteral("Размеры кадра изменились, фоновый кадр сброшен"));
    }
}

void TForm9::showPictures()
{
    showPicture(Image1, m_model.backgroundFrame());
    showPicture(Image2, m_model.backgroundColumn(), kColumnShownWidth);
    showPicture(Image3, m_model.currentFrame());
    showPicture(Image4, m_model.maskPicture());
    showPicture(Image5, m_model.result());
}

// The pictures are redrawn and the background frame tab is shown whether or not the model accepted
// the frame.
void TForm9::Button1Click()
{
    if (!m_model.makeBackgroundFrame())
        message(QStringLiteral("Сначала выберите фоновый кадр"));
    showPictures();
    showPage(BackgroundFramePage);
}

void TForm9::Button2Click()
{
    m_model.clearBackgroundFrame();
    showPictures();
    showPage(BackgroundFramePage);
}

void TForm9::Button3Click()
{
    // On failure the message is shown and neither the pictures nor the tab change.
    if (!m_model.createBackground()) {
        message(QStringLiteral("Сначала выберите фоновый кадр"));
        return;
    }
    showPictures();
    showPage(BackgroundPage);
}

void TForm9::Button4Click()
{
    m_model.deleteBackground();
    showPictures();
    showPage(BackgroundPage);
}

// Each value that actually changes emits valueChanged and recomputes, so a reset can recompute up
// to seven times. A field already at its default does not recompute.
void TForm9::BitBtn1Click()
{
    const SeparationParams d;
    SpinEdit1->setValue(d.tone);
    SpinEdit2->setValue(d.saturation);
    SpinEdit3->setValue(d.lightness);
    SpinEdit4->setValue(d.horizontal);
    SpinEdit5->setValue(d.vertical);
    SpinEdit6->setValue(d.percent);
    SpinEdit7->setValue(d.radius);
}

} // namespace ostrevo
