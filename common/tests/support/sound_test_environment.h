#pragma once
// For a test program that plays sound through Qt Multimedia; include it in one source file of
// the program and call soundTestEnvironment() before the first sound object is made.

#include <QtGlobal>

// Should anything in the program load Qt Multimedia's GStreamer back end, its JACK elements
// would keep a database in /dev/shm that outlives the program; the tests play through
// PulseAudio and leave JACK out, so that they leave nothing behind.
inline void soundTestEnvironment()
{
    qputenv("GST_PLUGIN_FEATURE_RANK", "jackdeviceprovider:NONE,jackaudiosink:NONE");
}

// Under LeakSanitizer: Qt Multimedia's PulseAudio output leaves memory of the PulseAudio client
// library behind: the client context of a device query whose server could not be reached,
// and the replies to timing requests still pending in the client's own thread when playback
// stops. Neither grows with use, and the suite never calls that library itself.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libpulse.so\n";
}
