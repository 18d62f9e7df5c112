#pragma once
// Answers the next modal dialog of type T that opens: act prepares it, then it is accepted
// (or rejected when act returns false).

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>

template <typename T>
void answerNextDialog(std::function<bool(T *)> act)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            if (act(dialog))
                static_cast<QDialog *>(dialog)->accept(); // protected in some dialogs
            else
                static_cast<QDialog *>(dialog)->reject();
        }
    });
    timer->start(5);
}

// Answers the next message box that opens with button, and keeps its text in *text.
inline void answerNextMessageBox(QMessageBox::StandardButton button, QString *text)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, text] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            *text = box->text();
            box->button(button)->click();
        }
    });
    timer->start(5);
}
