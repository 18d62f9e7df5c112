/*
 * Shows colour swatches in a combo box whose item data is the colour value. The last item is
 * marked with kOtherRole and asks for any colour through askColour. The current colour is read
 * from m_last, the last real colour item selected, not from the visible index, so picking
 * "Другой..." and cancelling falls back to it. setColour selects an item with that value, or
 * inserts a hex-named swatch before "Другой...". colourChanged is emitted only when the selected
 * item changes.
 */
#include "colour_box.h"

#include "colour_ref.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

#include <optional>

namespace sovrant {

namespace {
// Marks the "Другой..." item, so that lookups by value and insertions can tell it apart from the
// colour items.
constexpr int kOtherRole = Qt::UserRole + 1;
}

ColourBox::ColourBox(QWidget *parent) : QComboBox(parent)
{
    const std::pair<quint32, const char *> named[] = {
        {0x000000, "Чёрный"},    {0x000080, "Бордовый"},  {0x008000, "Зелёный"},   {0x008080, "Оливковый"},
        {0x800000, "Тёмно-синий"}, {0x800080, "Фиолетовый"}, {0x808000, "Сине-зелёный"}, {0x808080, "Серый"},
        {0xC0C0C0, "Серебристый"}, {0x0000FF, "Красный"},  {0x00FF00, "Салатовый"}, {0x00FFFF, "Жёлтый"},
        {0xFF0000, "Синий"},     {0xFF00FF, "Малиновый"}, {0xFFFF00, "Голубой"},   {0xFFFFFF, "Белый"},
    };
    for (const auto &[ref, name] : named)
        addColour(ref, QString::fromUtf8(name));
    addItem(QStringLiteral("Другой..."));
    setItemData(count() - 1, true, kOtherRole);
    askColour = [this](quint32 current) -> std::optional<quint32> {
        const QColor c = QColorDialog::getColor(colourFromRef(current), this, QStringLiteral("Цвет"));
        // An invalid colour is how QColorDialog::getColor reports a cancelled dialog.
        if (!c.isValid())
            return std::nullopt;
        return colourRef(c);
    };
    connect(this, &QComboBox::activated, this, [this](int index) {
        // The box is put back on m_last before asking, so a cancelled dialog leaves the previous
        // colour showing. A chosen value that is already selected emits nothing.
        if (itemData(index, kOtherRole).toBool()) {
            const quint32 previous = itemData(m_last).toUInt();
            setCurrentIndex(m_last);
            if (const std::optional<quint32> chosen = askColour(previous))
                setColour(*chosen);
            return;
        }
        m_last = index;
        emit colourChanged(colour());
    });
}

void ColourBox::addColour(quint32 ref, const QString &name)
{
    QPixmap swatch(16, 16);
    swatch.fill(colourFromRef(ref));
    QPainter p(&swatch);
    p.setPen(Qt::gray);
    p.drawRect(0, 0, 15, 15);
    p.end();
    // Before "Другой..." when it is there.
    const int at = count() > 0 && itemData(count() - 1, kOtherRole).toBool() ? count() - 1 : count();
    insertItem(at, QIcon(swatch), name, QVariant::fromValue<uint>(ref));
}

quint32 ColourBox::colour() const { return itemData(m_last).toUInt(); }

void ColourBox::setColour(quint32 ref)
{
    int index = -1;
    for (int i = 0; i < count(); ++i)
        if (!itemData(i, kOtherRole).toBool() && itemData(i).toUInt() == ref)
            index = i;
    if (index < 0) {
        const QColor c = colourFromRef(ref);
        addColour(ref, c.name(QColor::HexRgb).toUpper());
        // New swatches go just before "Другой...", which is the last item: with 17 items the
        // swatch lands at index 16, count() becomes 18, and 18 - 2 gives 16.
        index = count() - 2;
    }
    setCurrentIndex(index);
    const bool changed = m_last != index;
    m_last = index;
    if (changed)
        emit colourChanged(ref);
}

} // namespace sovrant
