#pragma once
// One frame of the turn composed from its picture file and its seven tuning values: the rule
// the tuned preview and the export share.

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <array>

namespace brimora {

// The seven tuning values of a frame, in the order of the key table's and the tuning grid's
// columns.
enum TuneValue { DX, DY, Alpha, Scale, Brightness, Contrast, Gamma };
constexpr int kTuneValues = 7;

// A frame's seven values as the tuning grid holds them: texts, read as C numbers where used.
using FrameTexts = std::array<QString, kTuneValues>;
using FrameValues = std::array<double, kTuneValues>;

// value held in the range the editor offers for it: Alpha -180 .. 180, Scale -1000 .. 1000,
// Brightness, Contrast and Gamma -100 .. 100, DX and DY the int range. Values that are not
// finite count as 0.
double clampTuneValue(TuneValue which, double value);

// What composing one frame takes besides its picture: the crop rectangle in the turned
// picture, the offset (minus DX, minus DY), the background colour (0x00BBGGRR), the angle and
// scale as passed to bitmapSet (minus Alpha, minus Scale), and the colour values.
struct TuneBlock {
    int left = 0, top = 0, width = 0, height = 0;
    int minusDx = 0, minusDy = 0;
    quint32 background = 0;
    double angle = 0, scale = 0, brightness = 0, contrast = 0, gamma = 0;
};

// The block for a frame whose values are texts: DX and DY by their leading integer, the others
// as C numbers held in their ranges.
TuneBlock tuneBlock(int left, int top, int width, int height, quint32 background, const FrameTexts &values);

// Reads a picture of the turn by its extension (".bmp", ".jpg", ".jpeg", ".png", any letter
// case) and turns it clockwise by rotation (0, 90, 180, 270) into picture (24-bit), reusing
// picture's buffer when it has the turned size and nobody else holds it. False,
// with picture untouched, for any other extension ("Wrong file type!"). A file that cannot be
// read raises FileError, also with picture untouched.
bool loadTurnPicture(const QString &path, int rotation, QImage &picture);

// Composes the tuned frame out of the turned picture: bitmapSet with the crop moved by the
// offset (left + minus DX, top + minus DY), the crop's size, the background, the block's angle
// and scale, then the colour curve. out has the crop's size; false, with out null, when the
// crop is empty or too large for a picture.
bool composeTunedFrame(const QImage &turnedPicture, const TuneBlock &block, QImage &out, int threads = 0);

} // namespace brimora
