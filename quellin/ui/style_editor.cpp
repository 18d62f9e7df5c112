/*
 * Builds a dialog for editing a shared set of hint styles, one tab each, with a form of controls
 * and a read-only sample text drawn in the chosen style. Every handler writes straight into the
 * record picked by the current tab (style() indexes m_styles by the tab index), then changed()
 * redraws and emits styleChanged with that index. Redraw1Click copies the record back into every
 * control and the sample; it runs on show, on tab change, from the context-menu action and after
 * each edit. Nothing is held back for a cancel: the dialog edits the caller's HintStyle through a
 * reference it does not own.
 */
#include "style_editor.h"

#include "colour_ref.h"
#include "colour_swatch.h"
#include "plain_text.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quellin {

namespace {

const char *const kSample = "Look at me! The face turns to follow your mouse, and this bubble tells what it "
                            "sees.";

} // namespace

// A size of 0 or below leaves the family's default point size, so the font label may show "0 pt"
// while the sample uses the default.
QFont hintFont(const HintStyleRecord &s)
{
    QFont font(s.fontName);
    if (s.size > 0)
        font.setPointSize(s.size);
    font.setBold(s.bold);
    font.setItalic(s.italic);
    return font;
}

TForm4::TForm4(HintStyle &styles, QWidget *parent) : QDialog(parent), m_styles(styles)
{
    setWindowTitle(tr("Styles"));
    TabControl1 = new QTabBar(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    for (int k = 0; k < HintStyle::kCount; ++k)
        TabControl1->addTab(tr("Style %1").arg(k + 1));
    // Connected only after the tabs exist: adding the first tab moves the current index from -1 to
    // 0, and a redraw then would reach the controls before buildStyleGroup creates them.
    connect(TabControl1, &QTabBar::currentChanged, this, [this] { TabControl1Change(); });

    Button2 = new QPushButton(tr("OK"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setDefault(true);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    Redraw1 = new QAction(tr("Redraw"), this);
    Redraw1->setObjectName(QStringLiteral("Redraw1"));
    connect(Redraw1, &QAction::triggered, this, [this] { Redraw1Click(); });
    addAction(Redraw1);
    // The Redraw action appears on the dialog's right-click menu; the sample turns its own menu
    // off so it does not hide this one.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    auto *page = new QVBoxLayout;
    page->addWidget(buildStyleGroup());
    page->addWidget(buildSample());
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TabControl1);
    layout->addLayout(page);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget *TForm4::buildStyleGroup()
{
    auto *box = new QWidget(this);
    auto *form = new QFormLayout(box);
    // Labels carry names so that the language switch finds them.
    auto label = [box](const char *name, const QString &text) {
        auto *l = new QLabel(text, box);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    Shape1 = new ColourSwatch(box);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    connect(Shape1, &ColourSwatch::clicked, this, [this] { Shape1MouseDown(); });
    form->addRow(label("Label1", tr("Background color")), Shape1);

    Button1 = new QPushButton(tr("Edit"), box);
    Button1->setObjectName(QStringLiteral("Button1"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    fontLabel = plainLabel(box);
    auto *fontRow = new QHBoxLayout;
    fontRow->addWidget(fontLabel, 1);
    fontRow->addWidget(Button1);
    form->addRow(label("Label2", tr("Font")), fontRow);

    Shape2 = new ColourSwatch(box);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    connect(Shape2, &ColourSwatch::clicked, this, [this] { Shape2MouseDown(); });
    form->addRow(label("Label4", tr("Text color")), Shape2);

    ComboBox1 = new QComboBox(box);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Item i stands for kHintAligns[i] in ComboBox1Change and for alignments[i] in Redraw1Click,
    // so both lists must keep the same four entries in the same order.
    for (const char *align : kHintAligns)
        ComboBox1->addItem(tr(align));
    // activated fires only on a user's choice, not on the setCurrentIndex in Redraw1Click, so a
    // redraw never writes back into the style; clicked on the check boxes below behaves the same
    // way against setChecked.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { ComboBox1Change(index); });
    form->addRow(label("Label3", tr("Text align")), ComboBox1);

    CheckBox1 = new QCheckBox(tr("Rounded edges"), box);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) { CheckBox1Click(on); });
    CheckBox2 = new QCheckBox(tr("Draw shadows"), box);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    connect(CheckBox2, &QCheckBox::clicked, this, [this](bool on) { CheckBox2Click(on); });
    form->addRow(CheckBox1);
    form->addRow(CheckBox2);
    return box;
}

QWidget *TForm4::buildSample()
{
    Memo1 = new QTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(tr(kSample));
    Memo1->setFixedSize(320, 110);
    Memo1->setContextMenuPolicy(Qt::NoContextMenu);
    return Memo1;
}

void TForm4::showStyle(int k)
{
    // An out-of-range k is clamped, e.g. 99 becomes kCount - 1; the explicit redraw covers a
    // dialog that is already visible on the same tab, where neither showEvent nor currentChanged
    // fires.
    TabControl1->setCurrentIndex(std::clamp(k, 0, HintStyle::kCount - 1));
    show();
    raise();
    activateWindow();
    Redraw1Click();
}

int TForm4::currentStyle() const
{
    return TabControl1->currentIndex();
}

HintStyleRecord &TForm4::style()
{
    return m_styles[currentStyle()];
}

void TForm4::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Redraw1Click(); // FormShow
}

void TForm4::TabControl1Change()
{
    Redraw1Click();
}

void TForm4::Redraw1Click()
{
    const HintStyleRecord &s = style();
    const QColor background = colourFromRef(quint32(s.background));
    const QColor text = colourFromRef(quint32(s.colour));
    Shape1->setColour(background);
    Shape2->setColour(text);
    CheckBox1->setChecked(s.rounded);
    CheckBox2->setChecked(s.shadow);
    // A negative index (an align string not in the list) leaves the combo on its previous item,
    // and the sample below is then aligned by that item.
    const int align = hintAlignIndex(s.align);
    if (align >= 0)
        ComboBox1->setCurrentIndex(align);
    // For fontName "Serif", size 12, bold and not italic this reads "Serif, 12 pt, bold".
    fontLabel->setText(QStringLiteral("%1, %2 pt%3%4")
                           .arg(s.fontName)
                           .arg(s.size)
                           .arg(s.bold ? tr(", bold") : QString())
                           .arg(s.italic ? tr(", italic") : QString()));

    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, text);
    Memo1->setPalette(palette);
    Memo1->setFont(hintFont(s));
    const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    // Selecting the whole document and merging a block format realigns every paragraph without
    // touching the text; std::max guards a combo with no current item (-1).
    QTextCursor all(Memo1->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignments[std::max(0, ComboBox1->currentIndex())]);
    all.mergeBlockFormat(format);
    Memo1->viewport()->update();
}

void TForm4::Shape1MouseDown()
{
    const QColor chosen = chooseColour(this, Shape1->colour(), tr("Background color"));
    // An invalid colour, as returned when the chooser gives no colour, leaves the style unchanged.
    if (!chosen.isValid())
        return;
    // Stored as the int form of the colour reference; Redraw1Click reads it back through
    // colourFromRef(quint32(...)).
    style().background = int(colourRef(chosen));
    changed();
}

void TForm4::Shape2MouseDown()
{
    const QColor chosen = chooseColour(this, Shape2->colour(), tr("Text color"));
    if (!chosen.isValid())
        return;
    style().colour = int(colourRef(chosen));
    changed();
}

void TForm4::Button1Click()
{
    HintStyleRecord &s = style();
    QFontDialog dialog(this);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // The dialog lists real families only: a family that the system knows as an alias
    // ("Arial") is shown as the one it stands for, which must not replace the style's own
    // name unless the user picks another.
    QFont preset = hintFont(s);
    preset.setFamily(QFontInfo(preset).family());
    dialog.setCurrentFont(preset);
    // The baseline is the font the dialog actually displays, so a family, bold or italic setting
    // the user left alone keeps the record's own value.
    const QFont shown = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QFont chosen = dialog.selectedFont();
    if (chosen.family() != shown.family()) {
        // The warning returns before any field is written, so a size or style picked along with
        // such a family is dropped too.
        if (chosen.family().contains(QLatin1Char(';'))) {
            PlainMessageBox::warning(this, windowTitle(), tr("A hint font's name may not contain \";\"."));
            return;
        }
        s.fontName = chosen.family();
    }
    // A font with no point size (pointSize() of -1 or 0) keeps the stored size.
    if (chosen.pointSize() > 0)
        s.size = chosen.pointSize();
    if (chosen.bold() != shown.bold())
        s.bold = chosen.bold();
    if (chosen.italic() != shown.italic())
        s.italic = chosen.italic();
    changed();
}

void TForm4::ComboBox1Change(int index)
{
    // The bound matches the four alignments the sample supports.
    if (index < 0 || index > 3)
        return;
    style().align = QString::fromLatin1(kHintAligns[index]);
    changed();
}

void TForm4::CheckBox1Click(bool checked)
{
    style().rounded = checked;
    changed();
}

void TForm4::CheckBox2Click(bool checked)
{
    style().shadow = checked;
    changed();
}

void TForm4::Button2Click()
{
    // Closing only hides the dialog; every edit has already been applied to the style.
    close();
}

void TForm4::changed()
{
    // Redraw comes first, so the controls and sample already show the new style when listeners
    // handle styleChanged.
    Redraw1Click();
    emit styleChanged(currentStyle());
}

} // namespace quellin
