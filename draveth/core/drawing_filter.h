#pragma once
// The drawing filter: a photo becomes a line drawing. Every pixel whose colour differs
// enough from its chosen neighbours becomes a pencil pixel, every other pixel background.
//
// Colours are 0x00BBGGRR (red in the low byte, the top byte ignored); written into a pixel as
// blue = bits 16-23, green = bits 8-15, red = bits 0-7.

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <array>

namespace draveth {

// The colour at position t between a and b: t is held to [0, 1]; each of the three low bytes
// is a + (b - a) * t in floating point, truncated toward zero. The top byte is 0.
int get_color_between(int a, int b, double t);

enum class Resampling { Keep = 0, Exact = 1, Fit = 2, Cover = 3 };
enum class StrokeSign { Any = 0, Positive = 1, Negative = 2 };
enum class PencilType { Own = 0, Colour = 1, Gradient = 2 };
enum class BackgroundType { Colour = 0, Gradient = 1, Tile = 2, Picture = 3, Transparent = 4 };
enum class PicturePlacement { Stretch = 0, Cover = 1 };

// Everything a conversion reads, copied from the window when it starts.
struct DrawingSettings
{
    Resampling method = Resampling::Fit;
    int width = 640; // target size of the resampling
    int height = 480;
    // Below, right, below-right, below-left.
    std::array<bool, 4> directions{true, true, false, false};
    int threshold = 30; // 0..100; a stroke needs a difference above it
    StrokeSign sign = StrokeSign::Any;
    PencilType pencil = PencilType::Gradient;
    quint32 pencilColour = 0xFFFFFF;
    quint32 pencilGradient1 = 0xFFFFFF;
    quint32 pencilGradient2 = 0xFFFFFF;
    int norm = 1; // 1..255: the brightness at which the pencil gradient reaches its second colour
    BackgroundType background = BackgroundType::Colour;
    quint32 backgroundColour = 0xFFFFFF;
    // Top-left, top-right, bottom-left, bottom-right.
    std::array<quint32, 4> corners{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    QImage tile;              // may be null
    QImage backgroundPicture; // may be null
    PicturePlacement placement = PicturePlacement::Stretch;
};

// The size a w x h picture takes under the method, in 64 bits: Keep leaves it; Exact takes the
// target; Fit and Cover keep the proportions inside or around the target (integer products,
// truncated). Targets and results are at least 1.
struct DrawingSize
{
    qint64 width = 0;
    qint64 height = 0;
};
DrawingSize resampledSize(qint64 w, qint64 h, const DrawingSettings &settings);

// Box-filter resampling of src (any format, read as 24 bits) to w x h (both at least 1): with
// sx = (W - 1) / (w - 1) (W when w is 1), target column c takes the mean of source columns
// c * sx .. c * sx + sx, and rows alike. Only the part of a box inside the picture counts.
QImage resampleBoxes(const QImage &src, int w, int h);

struct DrawingResult
{
    // Format_BGR888, or Format_ARGB32 for the transparent background (strokes opaque,
    // background 0, 0, 0 with alpha 0). Null when error is set.
    QImage picture;
    // The message for the user when nothing could be made.
    QString error;
};

// Converts photo (any format, read as 24 bits) with settings. threads: how many threads share
// the rows, 0 to let the toolkit's thread pool decide; the result is the same for every count.
DrawingResult makeDrawing(const QImage &photo, const DrawingSettings &settings, int threads = 0);

inline const QString SameFileText = QStringLiteral("Исходный и результирующий файл совпадают!");
inline const QString NoTileText =
    QStringLiteral("В качестве фона выбрано плиточное изображение, но оно не загружено!");
inline const QString NoBackgroundText =
    QStringLiteral("В качестве фона выбрано фоновое изображение, но оно не загружено!");
// %1 x %2: the size the resampling would give.
inline const QString TooLargeText = QStringLiteral("Слишком большой размер результата: %1 x %2");
inline const QString OverBudgetText =
    QStringLiteral("Для результата %1 x %2 нужно больше памяти, чем можно занять (%3 МБ)");
inline const QString EmptyPhotoText = QStringLiteral("Нет изображения для преобразования!");

// Where the drawing of photoPath goes: outputDir + "/" + the photo's file name without its
// extension + "." + the save format ("JPG", "PNG", "GIF", "BMP") in lower case.
QString drawingPath(const QString &photoPath, const QString &outputDir, const QString &saveFormat);
// True when the two paths name one file: equal without regard to letter case once each is
// resolved as the file system resolves it (existing or not), or both existing on one device
// with one inode (hard links, a case-insensitive file system).
bool sameFile(const QString &a, const QString &b);

} // namespace draveth
