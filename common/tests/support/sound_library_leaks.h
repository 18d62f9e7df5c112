#pragma once
// For a test program that plays sound through Qt Multimedia under LeakSanitizer; include it in
// one source file of the program.
//
// GStreamer's PulseAudio elements leave memory of the PulseAudio client library behind: the
// client context of a device query whose server could not be reached, and the replies to
// timing requests still pending in the client's own thread when playback stops. Neither
// grows with use, and the suite never calls that library itself.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libpulse.so\n";
}
