#include "view_mapping.h"

#include <algorithm>

QPoint fittedPicturePixel(QPoint pos, QSize view, QSize picture)
{
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0 || view.isEmpty())
        return {0, 0};
    const double scale = double(w) / h < double(view.width()) / view.height() ? double(view.height()) / h
                                                                               : double(view.width()) / w;
    // Across the side the picture does not fill it is shown int(side * scale) long, centred: its
    // last shown column (row) ends before the view's, and gives the picture's last as well.
    const auto lastShown = [scale](int viewSide, int pictureSide) {
        const int shown = int(pictureSide * scale);
        return std::min(viewSide, (viewSide - shown) / 2 + shown);
    };
    const int mappedX = int(w / 2 + (pos.x() - view.width() * 0.5) / scale);
    const int mappedY = int(h / 2 + (pos.y() - view.height() * 0.5) / scale);
    const int px = pos.x() >= lastShown(view.width(), w) - 1 ? w - 1 : mappedX;
    const int py = pos.y() >= lastShown(view.height(), h) - 1 ? h - 1 : mappedY;
    return {std::clamp(px, 0, w - 1), std::clamp(py, 0, h - 1)};
}
