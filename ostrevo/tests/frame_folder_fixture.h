#pragma once
// A work folder of numbered frame files made in a test: small BMPs whose pixels say which
// frame and which column and row they come from, so a test reads back what each strip shows.

#include "frame_pipeline.h"
#include "picture_files.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace frame_folder_fixture {

// Frame f: pixel (x, y) holds blue = f, green = x, red = 100 + y.
inline QImage frame(int f, int w, int h)
{
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = uchar(f);
            p[1] = uchar(x);
            p[2] = uchar(100 + y);
        }
    }
    return img;
}

// Writes frames 1 .. count of w x h into folder (ending with "/").
inline void writeFrames(const QString &folder, int count, int w, int h)
{
    for (int f = 1; f <= count; ++f)
        if (!save_bitmap(frame(f, w, h), ostrevo::frameFileName(folder, f), false, 100))
            throw std::runtime_error("cannot write a frame");
}

// Overwrites a frame file with bytes no picture reader accepts.
inline void breakFrame(const QString &folder, int f)
{
    QFile file(ostrevo::frameFileName(folder, f));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("BM not a bitmap") < 0)
        throw std::runtime_error("cannot break a frame");
}

// One application for the whole test program: queued reports of the workers need its loop.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "ostrevo_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Runs the event loop until done() holds or 20 s pass; returns done().
inline bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

} // namespace frame_folder_fixture
