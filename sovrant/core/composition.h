#pragma once
// Sovrant's picture: a canvas of background, drop shadow, three nested frames and the photo,
// which is copied, covered by the frames or resampled into them.
//
// Colours are 0x00BBGGRR values (red in the low byte) whose top byte feeds the alpha:
//   background alpha = top byte,
//   shadow alpha     = (top byte + 255 - transparency) mod 256,
//   frame alpha      = (top byte + 255) mod 256, which the photo's pixels take too.
// So for ordinary colours (top byte 0) the background is transparent, the shadow translucent
// and frames and photo opaque. Layers replace each other's bytes; nothing is blended.

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <stdexcept>

namespace sovrant {

enum Transformation {
    AddOuterFrames = 0,    // the canvas grows by frames and shadow, the photo copied as it is
    FramesOverPicture = 1, // the canvas keeps the photo's size, frames cover its border
    FitCurrentSize = 2,    // the photo resampled into the frames within its own size
    FitRectangle = 3,      // the photo resampled into the frames within the target size
};

constexpr int kMaxThickness = 30;
constexpr int kShadowDirections = 9;

struct FrameSettings {
    int thickness[3] = {1, 1, 1}; // outermost first, 0 .. kMaxThickness
    quint32 colour[3] = {0, 0, 0};
    int shadowThickness = 5;
    int shadowDirection = 5;      // 0 .. 8, see get_shadow
    quint32 shadowColour = 0;
    int shadowTransparency = 50;  // 0 opaque .. 255 invisible
    quint32 background = 0;
    int type = AddOuterFrames;
    int targetWidth = 1000;       // FitRectangle only
    int targetHeight = 1000;
    bool keepProportions = true;  // FitCurrentSize and FitRectangle only
};

// Offset (px, py) of the framed picture inside the canvas and offset (sdx, sdy) of the shadow
// from the framed picture for shadow thickness t. Directions: 0 none, 1 top, 2 bottom,
// 3 bottom right, 4 right, 5 top right, 6 bottom left, 7 left, 8 top left. Any other
// direction writes nothing.
void get_shadow(int direction, int t, int &px, int &py, int &sdx, int &sdy);

// Where everything lies on the canvas of a W0 x H0 photo.
struct CanvasLayout {
    qint64 width = 0, height = 0;        // the canvas
    qint64 areaWidth = 0, areaHeight = 0; // the photo inside the frames; below 1 draws no photo
    int px = 0, py = 0, sdx = 0, sdy = 0;
    int frames = 0;                      // t1 + t2 + t3
};

// Raised for a canvas that cannot be made: a target side below 1, or a canvas over the
// picture limit. The message is for the user.
class CompositionError : public std::runtime_error
{
public:
    explicit CompositionError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The layout for a photo of sourceWidth x sourceHeight (both at least 1). Thicknesses are
// taken within 0 .. kMaxThickness and a direction outside 0 .. 8 as 0. The proportion rule
// shrinks the canvas to the proportional photo and never makes a side of it 0.
// CompositionError for a FitRectangle target side below 1.
CanvasLayout canvasLayout(int sourceWidth, int sourceHeight, const FrameSettings &settings);

// The composed canvas (Format_ARGB32, not premultiplied) of source, any format, converted to
// 24 bits first. threads as forEachRowBand takes it: 0 every core, 1 this thread alone.
// CompositionError as canvasLayout, or when the canvas is over the picture limit or its
// memory cannot be had.
QImage composeFrame(const QImage &source, const FrameSettings &settings, int threads = 0);

// The canvas pixel of colour ref (0x00BBGGRR) with the given alpha.
inline QRgb canvasPixel(quint32 ref, int alpha)
{
    return qRgba(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF), alpha & 0xFF);
}

} // namespace sovrant
