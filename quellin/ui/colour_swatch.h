#pragma once
// A colour swatch that the user clicks to choose another colour.

#include <QColor>
#include <QFrame>

namespace quellin {

class ColourSwatch : public QFrame
{
    Q_OBJECT
public:
    explicit ColourSwatch(QWidget *parent = nullptr);
    void setColour(const QColor &colour);
    QColor colour() const { return m_colour; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QColor m_colour = Qt::white;
};

// Runs the colour dialog preset with colour; the chosen colour, or an invalid one on cancel.
QColor chooseColour(QWidget *parent, const QColor &colour, const QString &title);

} // namespace quellin
