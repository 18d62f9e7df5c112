#pragma once
// The size of a picture file read from its header alone, without decoding its pixels: what
// read_bitmap would give for a well-formed file, at the cost of a few small reads.

#include "file_error.h"

#include <QSize>
#include <QString>

class QFile;

// Sets size from the header of fileName (the format chosen by the extension as read_bitmap
// does) and returns true; false, with size untouched, when the extension names no picture
// format. Raises FileError when the file cannot be read or its header is not that of the
// format or gives no size.
bool read_picture_size(QSize &size, const QString &fileName);

// As read_picture_size, from file, already open for reading (fileName names it in errors), with
// the format named by extension (".png", ".jpg", ".gif" or ".bmp") rather than by the file
// name's, and size set to what the header gives even where that is no size (a GIF's screen may
// be 0 x 0, its frame giving the size). Leaves the file's position anywhere.
bool read_picture_size_as(QSize &size, QFile &file, const QString &fileName, const QString &extension);
