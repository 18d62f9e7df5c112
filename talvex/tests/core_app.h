#pragma once
// The application object that queued calls between threads need, for the tests of the core
// library (GoogleTest's main makes none).

#include <QCoreApplication>

namespace talvex::fixture {

inline void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "talvex_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace talvex::fixture
