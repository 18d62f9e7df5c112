#pragma once
// The hint-style editor: one tab per style, each change applied to the style at once
// (there is no cancel), a sample text drawn in the style.

#include "hint_style.h"

#include <QDialog>
#include <QFont>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabBar;
class QTextEdit;

namespace quellin {

class ColourSwatch;

class TForm4 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm4(HintStyle &styles, QWidget *parent = nullptr);

    // Shows the editor at the tab of style k ("Edit style" of the main window).
    void showStyle(int k);
    int currentStyle() const;

    // Handlers, named after the controls.
    void TabControl1Change();
    void Redraw1Click();
    void Shape1MouseDown();  // background colour
    void Shape2MouseDown();  // text colour
    void Button1Click();     // font
    void ComboBox1Change(int index);
    void CheckBox1Click(bool checked);
    void CheckBox2Click(bool checked);
    void Button2Click();

signals:
    // A style changed (the preview redraws its hints).
    void styleChanged(int k);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildStyleGroup();
    QWidget *buildSample();
    HintStyleRecord &style();
    void changed();

    HintStyle &m_styles;
    QTabBar *TabControl1;
    ColourSwatch *Shape1;  // background
    ColourSwatch *Shape2;  // text colour
    QPushButton *Button1;  // font
    QLabel *fontLabel;
    QComboBox *ComboBox1;  // alignment
    QCheckBox *CheckBox1;  // rounded edges
    QCheckBox *CheckBox2;  // shadows
    QTextEdit *Memo1;      // sample
    QPushButton *Button2;  // OK
    QAction *Redraw1;
};

// The font a style is drawn in: its family, size, bold and italic.
QFont hintFont(const HintStyleRecord &s);

} // namespace quellin
