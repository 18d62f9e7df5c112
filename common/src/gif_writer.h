#pragma once
// Writes a GIF89a file: one still picture or an animation whose frames are added one by
// one, each with its own delay, its own palette (see FrameQuantiser: exact for up to 256
// colours) and an optional transparent colour. The file is written aside and put in place
// by close(); a writer destroyed or failing before that leaves the old file untouched.
// Every failure raises FileError.
//
//     GifWriter gif;
//     gif.open(name, w, h);             // loops forever
//     for (const QImage &f : frames)
//         gif.addFrame(f, 10);          // 0.1 s each
//     gif.close();

#include "file_error.h"
#include "ordinary_file.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace picture_io { class FrameQuantiser; }
struct ColorMapObject;

class GifWriter
{
public:
    GifWriter();
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    // Starts a file with a screen of width x height pixels (1 to 65535 each). loopCount is
    // the repeat count written in the looping extension, 0 for endless repetition; a
    // negative loopCount writes no looping extension (the animation plays once).
    void open(const QString &fileName, int width, int height, int loopCount = 0);

    // Adds a frame of the screen's size shown for delayCs hundredths of a second (clamped
    // to 0..65535). Pixels whose alpha is below 128 are transparent, and so are pixels of
    // transparentColour (its alpha ignored) when it is given. A frame of another size is
    // refused with FileError and the file stays open; other failures drop the file.
    void addFrame(const QImage &frame, int delayCs, std::optional<QRgb> transparentColour = std::nullopt);

    // Ends the file and puts it in place. A file needs at least one frame.
    void close();

    bool isOpen() const;
    int frameCount() const;

private:
    struct Private;
    std::unique_ptr<Private> d;

    // Drops the unfinished file and raises FileError for giflib's error code.
    [[noreturn]] void fail(int code);
    void check(int result);
    // Writes the frame's extension, descriptor and rows; map is its palette.
    void writeFrame(picture_io::FrameQuantiser &quantiser, ColorMapObject *map, int delayCs);
};
