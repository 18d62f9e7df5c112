#pragma once
// The rendering chain of one grid cell: the source photo turned, cropped, shifted and fitted
// into a cell picture, and the decorative border laid over it. One chain serves the grid's
// rescale worker, the preview and the export.
//
// Pictures are 24-bit QImages (Format_BGR888); sources in another format are read as their
// colour bytes. Every mapping is nearest neighbour in integer arithmetic, destination corners
// on source corners, and reads only the source pixels it uses.

#include "borders.h"
#include "file_error.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace quellin {

// The settings the chain reads, copied from the model when a job is made.
struct RenderSettings {
    int angle = 0;          // 0, 90 (clockwise), 180, 270
    int cropLeft = 0, cropTop = 0, cropWidth = 0, cropHeight = 0; // in the turned picture
    int width = 200, height = 200; // the cell picture
    int insertion = 0;      // 0 inside, 1 outside, 2 stretch
    quint32 background = 0xFFFFFF; // red in the low byte
};

// The text shown when a cell's picture is of no type the grid reads.
inline const char *const kWrongFileType = "Wrong file type!";

// Raised for a picture whose extension is not .bmp, .jpg, .jpeg or .png.
class WrongFileType : public FileError
{
public:
    explicit WrongFileType(const QString &fileName) : FileError(fileName, QString::fromLatin1(kWrongFileType)) {}
};

// Loads a cell's source picture, chosen by its extension (BMP, JPEG or PNG, letter case
// ignored). WrongFileType for other extensions, FileError when the file cannot be read.
QImage loadCellPicture(const QString &path);

// The size of a w x h picture turned by angle.
QSize turnedSize(QSize size, int angle);

// When no crop is chosen (width or height 0), both become the turned source's size; true
// when they did.
bool fixCropSize(RenderSettings &settings, QSize sourceSize);

// Steps after loading: turn source by angle, take the crop window moved by the shift
// (pixels outside the turned picture take the background), and fit it into a fresh
// width x height face by the insertion mode. The crop must be set (fixCropSize). Returns
// false, leaving face untouched, for a face below 2 x 2 pixels.
bool renderCell(const QImage &source, const RenderSettings &settings, int shiftHoriz, int shiftVert, QImage &face);

// The chain for one cell from its picture file: load it, fix the crop when none is chosen
// (settings keep the size, so the first picture rendered fixes it for the next ones; cropFixed
// tells whether it did), then renderCell. FileError (WrongFileType) when the picture cannot be
// read or the face would be below 2 x 2 pixels.
QImage renderCellFile(const QString &path, RenderSettings &settings, int shiftHoriz, int shiftVert,
                      bool *cropFixed = nullptr);

// The three insertion modes, from all of src into all of dst at dst's present size (at least
// 2 x 2; smaller ones, and an empty src, leave dst as it is and return false).
// Mode 0 "inside": the centred part of src with dst's aspect ratio covers dst.
bool bitmapPutOutside(const QImage &src, QImage &dst);
// Mode 1 "outside": all of src fitted into dst, centred, the margins in colour.
bool bitmapPutInside(const QImage &src, QImage &dst, quint32 colour);
// Mode 2 "stretch": src scaled to dst's size whatever its aspect ratio.
bool bitmapStretch(const QImage &src, QImage &dst);

// Unpacks count pixels of a packed 1-bit row into one byte each: 128 for a set bit, 0 for a
// clear one; the last byte may be used only in part.
void getBits(const uchar *packed, uchar *out, int count);

// Lays border over cell in place where the mask is clear. A portrait cell (narrower than
// high) takes the border as it is, scaled; a landscape or square one takes it turned on its
// diagonal, so a portrait border frames it. Returns false, changing nothing, when the mask's
// size differs from the border's or either is empty, or the cell is below 2 x 2 pixels.
bool bitmapSetBorder(QImage &cell, const QImage &border, const BorderMask &mask);

} // namespace quellin
