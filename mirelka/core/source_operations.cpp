#include "source_operations.h"

#include "bitmap.h"
#include "picture_codecs.h"

#include <new>
#include <vector>

namespace mirelka {

QString resizeByArea(const QImage &src, int nw, int nh, QImage &dst)
{
    if (nw < 1 || nh < 1 || src.isNull())
        return QStringLiteral("Размер должен быть не меньше 1 x 1.");
    if (qint64(nw) * nh > picture_io::pixel_limit())
        return QStringLiteral("Размер %1 x %2 слишком велик.").arg(nw).arg(nh);
    const int w = src.width(), h = src.height();
    QImage out(nw, nh, QImage::Format_BGR888);
    std::vector<unsigned char> matrix;
    try {
        matrix.resize(std::size_t(w) * std::size_t(h) * 3);
    } catch (const std::bad_alloc &) {
        out = QImage();
    }
    if (out.isNull())
        return QStringLiteral("Недостаточно памяти для изображения %1 x %2.").arg(nw).arg(nh);
    makeMatrixFromBitmap(src, matrix.data());
    for (int i = 0; i < nh; ++i) {
        unsigned char *row = out.scanLine(i);
        for (int j = 0; j < nw; ++j)
            getRectColor(matrix.data(), w, h, double(j) * w / nw, double(i) * h / nh,
                         double(j + 1) * w / nw, double(i + 1) * h / nh, row + 3 * j);
    }
    dst = std::move(out);
    return {};
}

} // namespace mirelka
