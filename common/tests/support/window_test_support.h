#pragma once
// Helpers shared by the window tests of every program.

#include <QApplication>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QUrl>

// Answers every message box that opens and keeps its text and its title. A box that would read
// its text as markup fails the test: message texts hold file names and other outside text.
class MessageCatcher : public QObject
{
public:
    MessageCatcher()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                titles.append(box->windowTitle());
                details.append(box->detailedText());
                if (box->textFormat() != Qt::PlainText)
                    QTest::qFail(qPrintable(QStringLiteral("a message box reads its text as markup: ") + box->text()),
                                 __FILE__, __LINE__);
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start(5);
    }
    QStringList texts, titles, details; // details: the "Show Details..." text, empty when none

private:
    QTimer timer_;
};

// Receives the addresses that QDesktopServices would hand to the browser:
// QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open").
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// The control of type T named name in window; the test stops when there is none.
template <typename T>
T *named(QWidget *window, const char *name)
{
    T *w = window->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Types text into a field and leaves it, as a user does.
inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    edit->clearFocus();
}
