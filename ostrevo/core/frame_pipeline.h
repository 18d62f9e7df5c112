#pragma once
// From a frame file to the pictures strips are cut from: the transformed frame, its HSL
// array, the mask against the background and the result with background pixels replaced.
// The background separation window, the strip engine and the ten-frame workers all go
// through separateFrameFile (or its two halves), so their strips are identical.

#include <QImage>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace ostrevo {

// The main window's geometric settings, read once per frame.
struct FrameSettings {
    int angle = 0;                // right-angle rotation: 0, 90, 180 or 270
    bool mirrorLeftRight = false; // "Отразить слева-направо"
    bool mirrorUpDown = false;    // "Отразить сверху-вниз"
    int rotation = 0;             // "Вращение", tenths of a degree
    int perspective = 0;          // "Перспектива"
};

// The seven fields of the background separation window.
struct SeparationParams {
    int tone = 15;       // "Тон": hue tolerance in degrees
    int saturation = 15; // "Насышенность": tolerance in hundredths
    int lightness = 15;  // "Светлота": tolerance in hundredths
    int horizontal = 1;  // "Горизонтальная": search radius in columns
    int vertical = 1;    // "Вертикальная": search radius in rows
    int percent = 50;    // "Процент отбора" of the noise removal
    int radius = 1;      // "Радиус" of the noise removal

    bool operator==(const SeparationParams &) const = default;
};

// The background a frame is separated against: the HSL array of the background frame and
// the background column (1 pixel wide, one colour per row). Never changed once made, so
// workers share it.
struct Background {
    int width = 0, height = 0;
    std::shared_ptr<const std::vector<float>> hsl;
    QImage column;
};

// What a frame needs besides its file: the seven fields and the background, or none when
// separation is off.
struct SeparationSnapshot {
    SeparationParams params;
    std::shared_ptr<const Background> background;
};

struct SeparatedFrame {
    QImage frame;                                  // the transformed frame
    std::shared_ptr<const std::vector<float>> hsl; // its HSL array
    std::vector<unsigned char> mask;               // empty when not separated
    QImage result;                                 // the frame with background replaced
};

// "pic00001.bmp" for position 1 in the work folder (which ends with "/").
QString frameFileName(const QString &workFolder, int position);

// Right-angle rotation, the mirrors, free rotation and perspective, in that order.
QImage transformFrame(const QImage &loaded, const FrameSettings &settings);

// Whether the background applies to a frame of this size.
bool backgroundFits(const SeparationSnapshot &snapshot, int width, int height);

// Mask and result of a transformed frame; when the background does not fit the frame, the
// mask is empty and the result is the frame. Returns false, leaving the outputs incomplete,
// when stop became true.
bool separate(const QImage &frame, const std::vector<float> &hsl, const SeparationSnapshot &snapshot,
              std::vector<unsigned char> &mask, QImage &result, const std::atomic<bool> *stop = nullptr);

// Transforms a loaded frame and computes its HSL array, mask and result. Raises
// std::bad_alloc when memory runs out.
SeparatedFrame separateFrame(const QImage &loaded, const FrameSettings &settings, const SeparationSnapshot &snapshot);

// Loads and transforms the frame file, computes its HSL array, mask and result. Raises
// FileError when the file cannot be loaded and std::bad_alloc when memory runs out.
SeparatedFrame separateFrameFile(const QString &fileName, const FrameSettings &settings,
                                 const SeparationSnapshot &snapshot);

// What the user is told when a frame's pictures do not fit in memory.
QString noMemoryForFrameMessage();

// The mask as a grey picture (blue = green = red = mask byte).
QImage maskPicture(const std::vector<unsigned char> &mask, int width, int height);

} // namespace ostrevo
