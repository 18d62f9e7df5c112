/*
 * Resizes the source picture by area averaging, after checking the target size against the pixel
 * limit and the memory budget. It returns user-facing text explaining why a size cannot be made,
 * and resizeBytes supplies the figure the budget check uses.
 */
#include "source_operations.h"

#include "bitmap.h"
#include "memory_budget.h"
#include "picture_codecs.h"
#include "toolkit_reasons.h"

#include <algorithm>
#include <new>
#include <vector>

namespace mirelka {

QString resizeByArea(const QImage &src, int nw, int nh, QImage &dst)
{
    if (nw < 1 || nh < 1 || src.isNull())
        return QStringLiteral("Размер должен быть не меньше 1 x 1.");
    // Multiplied in 64 bits so that large sides cannot overflow before the comparison.
    if (qint64(nw) * nh > picture_io::pixel_limit())
        return QStringLiteral("Размер %1 x %2 слишком велик.").arg(nw).arg(nh);
    // Refused before anything of that size is allocated.
    if (resizeBytes(src.size(), nw, nh) > memoryBudget())
        return QStringLiteral("Не удалось изменить размер:\n%1")
            .arg(reasonText(Reason::SizeOverBudget).arg(nw).arg(nh).arg(memoryBudget() >> 20));
    const int w = src.width(), h = src.height();
    QImage out(nw, nh, QImage::Format_BGR888);
    std::vector<unsigned char> matrix;
    try {
        matrix.resize(std::size_t(w) * std::size_t(h) * 3);
    } catch (const std::bad_alloc &) {
        // A null out stands for either failed allocation, so the one check below covers both.
        out = QImage();
    }
    if (out.isNull())
        return noMemoryMessage(nw, nh);
    makeMatrixFromBitmap(src, matrix.data());
    for (int i = 0; i < nh; ++i) {
        unsigned char *row = out.scanLine(i);
        for (int j = 0; j < nw; ++j)
            getRectColor(matrix.data(), w, h, double(j) * w / nw, double(i) * h / nh,
                         double(j + 1) * w / nw, double(i + 1) * h / nh, row + 3 * j);
    }
    // dst changes only here, after every check has passed.
    dst = std::move(out);
    return {};
}

qint64 resizeBytes(QSize src, int nw, int nh)
{
    const qint64 pixels = qint64(std::max(nw, 0)) * std::max(nh, 0);
    const qint64 old = 3 * qint64(std::max(src.width(), 0)) * std::max(src.height(), 0);
    // source, result, stroke copy: 3 bytes a pixel each; stroke mask: 1; undo entry mapped
    // and decoded: 3 each.
    return 16 * pixels + 2 * old;
}

QString noMemoryMessage(int w, int h)
{
    return QStringLiteral("Команда не выполнена: не хватает памяти для изображения %1 x %2 пикселей.").arg(w).arg(h);
}

} // namespace mirelka
