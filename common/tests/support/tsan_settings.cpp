// Settings of every ThreadSanitizer test program, linked into each of them.
//
// Qt is not built with the sanitizer: QThread::wait, the thread pool and the posted events
// synchronise through Qt's own futex-based locks, which the sanitizer cannot see. So its
// pthread calls from inside Qt are left out, and so is the hand-over through the event queue:
// a queued signal's arguments, copied on the sending thread by QMetaType::create into the
// posted QMetaCallEvent and destroyed by QMetaType::destroy on the receiving thread once the
// event is delivered (the event's own frames, inside Qt, never show in a report: the copy's
// constructor and destructor, instantiated in our code, are reached straight from those two),
// and a queued call's function object (made on the worker by QMetaObject::invokeMethod, run
// by QObject::event on the receiving thread after the queue's lock, and freed with its
// QMetaCallEvent). A picture handed over that way is freed on the receiving thread by
// QImageData's destructor inside libQt6Gui (inlined into QImage's own destructor there, so the
// report may name either), after the sending thread wrote its pixels: that free is left out
// too, while reads and writes of the pixels stay checked. Races in our own
// code are still reported, and any report fails the program. Child processes (ffmpeg started
// by an export) run unchecked.
extern "C" const char *__tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "race:QMetaType::create\n"
           "race:QMetaType::destroy\n"
           "race:QImageData::~QImageData\n"
           "race:QImage::~QImage\n"
           "race:QObject::event\n"
           "race:QMetaCallEvent::~QMetaCallEvent\n"
           "race:QtPrivate::QFunctorSlotObject\n";
}
extern "C" const char *__tsan_default_options()
{
    return "halt_on_error=1:exitcode=66:die_after_fork=0";
}
