#include "view_mapping.h"

#include <algorithm>

QPoint fittedPicturePixel(QPoint pos, QSize view, QSize picture)
{
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0 || view.isEmpty())
        return {0, 0};
    const double scale = double(w) / h < double(view.width()) / view.height() ? double(view.height()) / h
                                                                               : double(view.width()) / w;
    const int px = lastViewPixelGivesLast(int(w / 2 + (pos.x() - view.width() * 0.5) / scale), pos.x(), view.width(), w);
    const int py = lastViewPixelGivesLast(int(h / 2 + (pos.y() - view.height() * 0.5) / scale), pos.y(), view.height(), h);
    return {std::clamp(px, 0, w - 1), std::clamp(py, 0, h - 1)};
}
