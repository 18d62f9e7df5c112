// An exception that escapes an event handler shows its text in a message box and the
// program goes on handling events.
#include "guarded_application.h"
#include "window_test_support.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

// The exceptions below unwind through Qt's event dispatch and leave Qt's copy of the event
// behind, which the leak suppressions name by its constructor: only whole stacks show it.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

class GuardedApplicationTest : public QObject
{
    Q_OBJECT
private slots:
    void exceptionInHandlerIsShownAndProgramGoesOn()
    {
        MessageCatcher messages;
        const QStringList &shown = messages.texts;

        QPushButton button(QStringLiteral("Throw"));
        int clicks = 0;
        connect(&button, &QPushButton::clicked, [&] {
            ++clicks;
            if (clicks == 1)
                throw std::runtime_error("Can't allocate enought memory!");
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(shown, QStringList{"Can't allocate enought memory!"});

        // The same handler runs again afterwards.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QCOMPARE(shown.size(), 1);

        // So does a timer that throws something that is not a standard exception.
        QTimer::singleShot(0, [] { throw 42; });
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown.last(), QStringLiteral("Unknown exception"));

        // The box bears the application's title, the display name until a title is set.
        QCOMPARE(messages.titles.first(), QApplication::applicationDisplayName());
        GuardedApplication::setTitle(QStringLiteral("Zirn Talvex Editor"));
        QTimer::singleShot(0, [] { throw 1; });
        QTRY_COMPARE(shown.size(), 3);
        QCOMPARE(messages.titles.last(), QStringLiteral("Zirn Talvex Editor"));
        QCOMPARE(QApplication::applicationDisplayName(), QCoreApplication::applicationName());
    }
};

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    GuardedApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "ui_guarded_application.moc"
