#include "guarded_application.h"
#include "plain_text.h"

#include <QMessageBox>

#include <exception>

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showException(QStringLiteral("Unknown exception"));
    }
    return false;
}

void GuardedApplication::showException(const QString &text)
{
    PlainMessageBox::critical(activeWindow(), applicationDisplayName(), text);
}
