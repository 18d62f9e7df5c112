#pragma once
// The 24-bit form every strip operation reads: the picture itself when it already is
// QImage::Format_BGR888 (sharing its pixels, which also keeps a source alive and unchanged
// when it is its own destination), else a converted copy.

#include <QImage>

namespace ostrevo {

inline QImage picture24(const QImage &picture)
{
    if (picture.isNull() || picture.format() == QImage::Format_BGR888)
        return picture;
    return picture.convertToFormat(QImage::Format_BGR888);
}

} // namespace ostrevo
