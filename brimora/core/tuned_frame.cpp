/*
 * Loads a frame's picture quarter-turned and composes the tuned frame from it. tuneBlock reads the
 * frame's tuning texts as numbers and clamps them to the editor's ranges. It negates DX, DY, Alpha
 * and Scale into a TuneBlock. loadTurnPicture makes the turned picture that composeTunedFrame then
 * crops, turns, scales and colours through bitmapSetWithCurve.
 */
#include "tuned_frame.h"

#include "bitmap.h"
#include "frame_tuning.h"
#include "memory_budget.h"
#include "number_text.h"
#include "picture_files.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace brimora {

namespace {

// Holds a 64-bit sum or negation in the int range, e.g. -qint64(INT_MIN) = 2147483648 becomes
// INT_MAX.
int clampToInt(qint64 v)
{
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

} // namespace

double clampTuneValue(TuneValue which, double value)
{
    if (!std::isfinite(value))
        return 0.0;
    switch (which) {
    case DX:
    case DY:
        return std::clamp(value, double(INT_MIN), double(INT_MAX));
    case Alpha:
        return std::clamp(value, -180.0, 180.0);
    case Scale:
        return std::clamp(value, -1000.0, 1000.0);
    case Brightness:
    case Contrast:
    case Gamma:
        return std::clamp(value, -100.0, 100.0);
    }
    // Reached only for a value outside the enum's named members, which is returned unclamped.
    return value;
}

TuneBlock tuneBlock(int left, int top, int width, int height, quint32 background, const FrameTexts &values)
{
    auto number = [&](TuneValue which) { return clampTuneValue(which, cLeadingNumber(values[which])); };
    TuneBlock block;
    block.left = left;
    block.top = top;
    block.width = width;
    block.height = height;
    // Negated in 64 bits before clamping, so a DX of INT_MIN gives INT_MAX instead of overflowing.
    block.minusDx = clampToInt(-qint64(cLeadingInt(values[DX])));
    block.minusDy = clampToInt(-qint64(cLeadingInt(values[DY])));
    block.background = background;
    block.angle = -number(Alpha);
    block.scale = -number(Scale);
    block.brightness = number(Brightness);
    block.contrast = number(Contrast);
    block.gamma = number(Gamma);
    return block;
}

bool loadTurnPicture(const QString &path, int rotation, QImage &picture)
{
    const QString upper = path.toUpper();
    if (!upper.endsWith(QLatin1String(".BMP")) && !upper.endsWith(QLatin1String(".JPG"))
        && !upper.endsWith(QLatin1String(".JPEG")) && !upper.endsWith(QLatin1String(".PNG")))
        return false;
    QImage loaded;
    if (!read_bitmap(loaded, path))
        return false;
    // Already 24-bit and unturned: the loaded image is taken over as it is, with no copy.
    if (rotation == 0 && loaded.format() == QImage::Format_BGR888) {
        picture = std::move(loaded);
        return true;
    }
    // A quarter turn count beyond one turn (a hand-edited project) turns as its remainder.
    const int angle = (rotation % 360 + 360) % 360;
    // picture's buffer is turned into when nobody else holds it: a large frame then costs no
    // fresh memory.
    if (!picture.isDetached())
        picture = QImage();
    // -90 becomes 270 above; an angle that is not a quarter turn, such as 45, is passed as 0.
    bitmapRotateInBands(loaded, picture, angle % 90 == 0 ? angle : 0);
    return true;
}

bool composeTunedFrame(const QImage &turnedPicture, const TuneBlock &block, QImage &out, int threads)
{
    // A size over the memory budget is refused before anything is allocated.
    if (block.width > 0 && block.height > 0 && !fitsMemoryBudget(block.width, block.height, 3)) {
        // out is emptied so that a refused size leaves no earlier frame behind.
        out = QImage();
        return false;
    }
    // Summed in 64 bits: left 10 with minusDx -25 gives -15, and sums past the int range stop at
    // its ends.
    const int left = clampToInt(qint64(block.left) + block.minusDx);
    const int top = clampToInt(qint64(block.top) + block.minusDy);
    const ColorCurve curve(block.brightness, block.contrast, block.gamma);
    return bitmapSetWithCurve(turnedPicture, out, left, top, block.width, block.height, block.background, block.angle,
                              block.scale, curve, threads);
}

} // namespace brimora
