#pragma once
// Resizing the source picture to a size the user types.

#include <QImage>
#include <QString>

namespace mirelka {

// dst := src (Format_BGR888) resized to nw x nh, each target pixel the area mean of the part
// of src it covers. Returns "" on success, else why the size cannot be made (a side below 1,
// over the picture limit, not enough memory); dst then stays as it was.
QString resizeByArea(const QImage &src, int nw, int nh, QImage &dst);

} // namespace mirelka
