/*
 * Wraps event delivery in a try block, so an exception thrown by any handler becomes a critical
 * message box and the event reports as unhandled (false) instead of ending the program. The box's
 * caption comes from title(), which prefers a title set by setTitle, stored in a function-local
 * static, over the application display name.
 */
#include "guarded_application.h"

#include "memory_budget.h"
#include "plain_text.h"
#include "toolkit_reasons.h"

#include <QMessageBox>

#include <exception>

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    fitAllocatorToAddressSpace();
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showException(reasonText(Reason::UnknownException));
    }
    return false;
}

namespace {

QString &applicationTitle()
{
    static QString title;
    return title;
}

} // namespace

void GuardedApplication::showException(const QString &text)
{
    PlainMessageBox::critical(activeWindow(), title(), text);
}

void GuardedApplication::setTitle(const QString &title)
{
    applicationTitle() = title;
}

QString GuardedApplication::title()
{
    // An empty set title, including one never set, falls back to the display name.
    return applicationTitle().isEmpty() ? applicationDisplayName() : applicationTitle();
}
