/*
 * Helpers that keep outside text from being read as rich text. messageList cuts a long line list
 * down for a message box and keeps the whole list as details. plainLabel makes a label fixed to
 * plain text. PlainMessageBox::exec builds a QMessageBox itself, so it can set the plain format
 * and add the buttons one by one.
 */
#include "plain_text.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

MessageList messageList(const QStringList &lines, int shown)
{
    // A count of 0 or less is raised to 1, so the text always starts with at least one real line
    // before the summary.
    shown = qMax(shown, 1);
    if (lines.size() <= shown)
        return {lines.join(QLatin1Char('\n')), QString()};
    return {lines.first(shown).join(QLatin1Char('\n')) + QStringLiteral("\n\u2026 (+%1)").arg(lines.size() - shown),
            lines.join(QLatin1Char('\n'))};
}

QLabel *plainLabel(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QMessageBox::StandardButton PlainMessageBox::exec(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                  const QString &text, QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton, const QString &details)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details);
    // The buttons in Qt's own order; the default is the one asked for, else the first that
    // accepts, as QMessageBox's static functions choose it.
    auto *buttonBox = box.findChild<QDialogButtonBox *>();
    // Goes through the standard-button bits from low to high and adds only those set in buttons;
    // once a default exists, later buttons skip the choice.
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const uint standard = uint(buttons) & mask;
        if (!standard)
            continue;
        QPushButton *button = box.addButton(QMessageBox::StandardButton(standard));
        if (box.defaultButton())
            continue;
        if (defaultButton == QMessageBox::NoButton
                ? buttonBox && buttonBox->buttonRole(button) == QDialogButtonBox::AcceptRole
                : standard == uint(defaultButton))
            box.setDefaultButton(button);
    }
    // A result of -1 is reported as Cancel; any other ends with the standard button that was
    // clicked.
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}
