// Settings of the ThreadSanitizer program.
//
// Qt is not built with the sanitizer: QThread::wait and the queued calls synchronise through
// Qt's own futex-based locks, which the sanitizer cannot see, so its pthread calls from inside
// Qt are left out. Races in our code are still reported, and any report fails the program.
extern "C" const char *__tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n";
}
extern "C" const char *__tsan_default_options()
{
    return "halt_on_error=1:exitcode=66:die_after_fork=0";
}
