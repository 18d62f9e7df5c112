#pragma once
// A drop-down list of named colours with "Другой..." for any colour, holding 0x00BBGGRR values
// (a stored value's top byte is kept).

#include <QComboBox>

#include <functional>
#include <optional>

namespace sovrant {

class ColourBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ColourBox(QWidget *parent = nullptr);
    quint32 colour() const;
    // Selects the named colour of that value, or adds it to the list.
    void setColour(quint32 ref);

    // The colour dialog for "Другой...": the chosen value, or nothing on cancel. Tests answer
    // in its place.
    std::function<std::optional<quint32>(quint32 current)> askColour;

signals:
    void colourChanged(quint32 ref);

private:
    void addColour(quint32 ref, const QString &name);
    int m_last = 0; // the item to go back to when "Другой..." is cancelled
};

} // namespace sovrant
