// Sanitizer settings of the watcher tests under ThreadSanitizer. Qt is not built with the
// sanitizer: QThread::wait and the posted events synchronise through Qt's own futex-based
// locks, which the sanitizer cannot see, so its pthread calls from inside Qt are left out, and
// so is the hand-over of a queued signal's arguments (copied on the worker by
// QMetaType::construct, read by the receiver after the event queue's lock). Races in our own
// code are still reported, and any report fails the program.
extern "C" const char *__tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "race:QMetaType::construct\n";
}
extern "C" const char *__tsan_default_options()
{
    return "halt_on_error=1:exitcode=66";
}
