#pragma once
// Text that comes from outside a program (file names and paths, picture and project files, the
// launcher's database, the maker's site) is shown exactly as written. Qt takes a text whose
// first line holds something like a tag for rich text: a file named "<font size=7>x.png" would
// fill a message with a huge name and hide the rest of its path, and "<img src=...>" would make
// the window read a file of the disk. The message boxes of the programs, and every label that
// can show such text, go through these helpers.

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// A list of lines (files that failed, pictures that could not be read) for a message box: a
// long list would make the box taller than the screen and push its buttons and its last
// sentences out of sight. text: the first `shown` lines, then "… (+n)" for the n left out;
// details: the whole list for the box's "Show Details..." when some were left out, else empty.
struct MessageList
{
    QString text, details;
};
MessageList messageList(const QStringList &lines, int shown = 10);

// A label that shows its texts as written, never as markup.
QLabel *plainLabel(QWidget *parent = nullptr, const QString &text = QString());

// QMessageBox's static functions with the text shown as written: same arguments, same result.
class PlainMessageBox
{
public:
    // details: the box's "Show Details..." text, none when empty.
    static QMessageBox::StandardButton exec(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                            const QString &details = QString());

    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
    {
        return exec(parent, QMessageBox::Information, title, text, buttons, defaultButton);
    }
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
    {
        return exec(parent, QMessageBox::Warning, title, text, buttons, defaultButton);
    }
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
    {
        return exec(parent, QMessageBox::Critical, title, text, buttons, defaultButton);
    }
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes
                                                                                       | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
    {
        return exec(parent, QMessageBox::Question, title, text, buttons, defaultButton);
    }
};
