#pragma once
// The application object of every program: an exception that escapes an event handler is
// shown in a message box with its text, and the program goes on.

#include <QApplication>

class GuardedApplication : public QApplication
{
public:
    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the message box for an exception that reached the top of a handler or of main.
    static void showException(const QString &text);

    // The application's title, the caption of its exception and information boxes: the
    // display name until one is set. Unlike the display name, the window system never adds
    // it to the windows' captions.
    static void setTitle(const QString &title);
    static QString title();
};
