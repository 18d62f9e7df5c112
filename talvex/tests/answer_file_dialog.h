#pragma once
// Window tests: answering the file dialog, or any modal dialog, a command is about to open.

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

namespace talvex::fixture {

// Answers the next file dialog with a filter and a file name.
inline void answerFileDialog(const QString &filter, const QString &file)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, filter, file] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!filter.isEmpty())
            dialog->selectNameFilter(filter);
        dialog->selectFile(file);
        QMetaObject::invokeMethod(dialog, "accept");
        timer->deleteLater();
    });
    timer->start(5);
}

// Runs act on the next modal dialog of type Dialog once it is up.
template <typename Dialog, typename Act>
void whenModal(Act act)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->deleteLater();
        timer->stop();
        act(dialog);
    });
    timer->start(5);
}

} // namespace talvex::fixture
