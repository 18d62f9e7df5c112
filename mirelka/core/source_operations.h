#pragma once
// Resizing the source picture to a size the user types.

#include <QImage>
#include <QString>

namespace mirelka {

// dst := src (Format_BGR888) resized to nw x nh, each target pixel the area mean of the part
// of src it covers. Returns "" on success, else why the size cannot be made (a side below 1,
// over the picture limit, over the memory budget, not enough memory); dst then stays as it was.
QString resizeByArea(const QImage &src, int nw, int nh, QImage &dst);

// The bytes a resize of src to nw x nh needs at once, counting what the next stroke and undo
// take: the new picture, the result, the stroke's copy of it and its mask, an undo's history
// entry as mapped and as decoded, beside the old picture kept as the backup and the pixel matrix
// made of it while the new one is computed.
qint64 resizeBytes(QSize src, int nw, int nh);

// What the user is told when a picture of w x h pixels cannot be made; the command that needed
// it has changed nothing.
QString noMemoryMessage(int w, int h);
inline QString noMemoryMessage(QSize size) { return noMemoryMessage(size.width(), size.height()); }

} // namespace mirelka
