/*
 * Implements the retouch tools on the three 24-bit BGR layers, and the weights of an acceleration
 * drag. Tools that resize the layers (columns, rows, acceleration) check the memory budget with
 * resizedLayersFit and then call rebuildAll, which runs one bitmap routine on copies of all three
 * layers and puts them in place only when all three succeed. Tools that paint in place (the fills
 * and the gradient) first make their target images sole owners of their pixels with ownPixels, so
 * writing cannot fail half way. Selection bands are clipped to the picture by clip.
 */
#include "strip_tools.h"

#include "memory_budget.h"
#include "strip_columns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace ostrevo_editor {

namespace {

// A tool's command name and its page caption.
struct ToolInfo {
    const char *name;
    const char *caption;
};
// Indexed by int(Tool), so the entries must follow the enum's order.
const ToolInfo kTools[kToolCount] = {
    {"eraser", "Ретуширование"},
    {"add_column", "Добавить столбцы"},
    {"del_column", "Удалить столбцы"},
    {"v_back_fill", "Вертикальная заливка фоном"},
    {"add_row", "Добавить строки"},
    {"del_row", "Удалить строки"},
    {"h_back_fill", "Горизонтальная заливка фоном"},
    {"gradient", "Градиентный переход"},
    {"acceleration", "Ускоренное движение"},
};

bool oneSize(const Layers &l)
{
    // The fill loops copy 3 bytes per pixel and index the background by the result's rows, which
    // relies on all three layers being BGR888 and of one size.
    return !l.result.isNull() && l.source.size() == l.result.size() && l.background.size() == l.result.size()
        && l.result.format() == QImage::Format_BGR888 && l.source.format() == QImage::Format_BGR888
        && l.background.format() == QImage::Format_BGR888;
}

// Every layer gets new pixels from op (false: out of memory); the layers change only when
// all three did and none came out empty.
template<typename Op>
ToolOutcome rebuildAll(Layers &layers, Op op)
{
    if (!oneSize(layers))
        return ToolOutcome::Unchanged;
    // Copying a QImage shares its pixels, so the copies are cheap; op gives each copy new pixels
    // and leaves the originals untouched until the move below.
    Layers built = layers;
    try {
        // Stops at the first layer whose routine fails.
        if (!op(built.result) || !op(built.source) || !op(built.background))
            return ToolOutcome::NoMemory;
    } catch (const std::bad_alloc &) {
        return ToolOutcome::NoMemory;
    }
    // A routine that leaves an image null means no column or row would remain.
    if (built.result.isNull() || built.source.isNull() || built.background.isNull())
        return ToolOutcome::Emptied;
    layers = std::move(built);
    return ToolOutcome::Changed;
}

// Whether three layers of w x h fit the memory budget with what is kept beside them at once:
// the three they replace, kept until the new ones are complete, and then the undo snapshot's
// copies of the three new ones, made right after the change.
bool resizedLayersFit(const Layers &layers, qint64 w, qint64 h)
{
    // The byte size of one 24-bit layer; for a 1000 x 500 result this is 1 500 000.
    const qint64 old = qint64(layers.result.width()) * layers.result.height() * 3;
    return fitsMemoryBudget(w, h, 3 * 3 * 2) && fitsMemoryBudget(w, h, 3 * 3, 3 * old);
}

// Makes each of the pictures its pixels' only owner (copying those shared with others)
// before any changes, so a change in place can no longer fail half way.
bool ownPixels(std::initializer_list<QImage *> pictures)
{
    // All copies are made before any picture is touched, so a failure leaves every picture as it
    // was. An already detached picture gets a null placeholder, which the second pass skips.
    std::vector<QImage> copies;
    try {
        for (QImage *p : pictures) {
            copies.push_back(p->isDetached() ? QImage() : p->copy());
            // copy() returns a null image when it cannot allocate.
            if (!p->isDetached() && copies.back().isNull())
                return false;
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    size_t i = 0;
    for (QImage *p : pictures) {
        if (!copies[i].isNull())
            *p = std::move(copies[i]);
        ++i;
    }
    return true;
}

// The part of start .. start+count-1 inside 0 .. size-1.
Band clip(int start, int count, int size)
{
    // The sum is taken in qint64, so start + count cannot overflow, and a negative count counts as
    // 0. Example with size 10: start -3 and count 5 give {0, 2}; start 8 and count 5 give {8, 2};
    // start 12 and count 3 give the empty {10, 0}.
    const qint64 from = std::max<qint64>(start, 0);
    const qint64 to = std::min<qint64>(qint64(start) + std::max(count, 0), size);
    return to > from ? Band{int(from), int(to - from)} : Band{int(std::clamp<qint64>(from, 0, size)), 0};
}

} // namespace

QString toolName(Tool tool)
{
    return QString::fromLatin1(kTools[int(tool)].name);
}

QString toolCaption(Tool tool)
{
    return QString::fromUtf8(kTools[int(tool)].caption);
}

bool selectsColumns(Tool tool)
{
    return tool == Tool::AddColumn || tool == Tool::DelColumn || tool == Tool::VBackFill || tool == Tool::Gradient;
}

bool selectsRows(Tool tool)
{
    return tool == Tool::AddRow || tool == Tool::DelRow || tool == Tool::HBackFill;
}

Band bandBetween(int a, int b, double scale)
{
    // This form also rejects a NaN scale.
    if (!(scale > 0))
        return {};
    // trunc rounds toward zero, and the difference is taken in qint64. Example: a = 30, b = 10 and
    // scale 2 give start 5 and length 10.
    const double lo = std::trunc(std::min(a, b) / scale), n = std::trunc(std::abs(qint64(b) - a) / scale);
    return {int(std::clamp(lo, -2147483648.0, 2147483647.0)), int(std::min(n, 2147483647.0))};
}

QString toolMessage(ToolOutcome outcome)
{
    switch (outcome) {
    case ToolOutcome::NoMemory:
        return QStringLiteral("Недостаточно памяти: слои не изменены.");
    case ToolOutcome::Emptied:
        return QStringLiteral("После этого действия в панораме не осталось бы ни одного столбца или строки: "
                              "слои не изменены.");
    default:
        return {};
    }
}

ToolOutcome addColumns(Layers &layers, int x, int n)
{
    if (n < 1)
        return ToolOutcome::Unchanged;
    // The new width is computed in qint64. Layers of different sizes skip the check, and
    // rebuildAll then returns Unchanged.
    if (oneSize(layers) && !resizedLayersFit(layers, qint64(layers.result.width()) + n, layers.result.height()))
        return ToolOutcome::NoMemory;
    return rebuildAll(layers, [&](QImage &l) { return ostrevo::bitmapInsertCols(l, x, n); });
}

ToolOutcome deleteColumns(Layers &layers, int start, int count)
{
    const Band band = clip(start, count, layers.result.width());
    if (band.count < 1)
        return ToolOutcome::Unchanged;
    return rebuildAll(layers, [&](QImage &l) { return ostrevo::bitmapDeleteCols(l, band.start, band.count); });
}

ToolOutcome addRows(Layers &layers, int y, int n)
{
    // Unlike addColumns, the row must already lie inside the picture.
    if (n < 1 || y < 0 || y >= layers.result.height())
        return ToolOutcome::Unchanged;
    if (oneSize(layers) && !resizedLayersFit(layers, layers.result.width(), qint64(layers.result.height()) + n))
        return ToolOutcome::NoMemory;
    return rebuildAll(layers, [&](QImage &l) { return ostrevo::bitmapInsertRows(l, y, n); });
}

ToolOutcome deleteRows(Layers &layers, int start, int count)
{
    const Band band = clip(start, count, layers.result.height());
    if (band.count < 1)
        return ToolOutcome::Unchanged;
    return rebuildAll(layers, [&](QImage &l) { return ostrevo::bitmapDeleteRows(l, band.start, band.count); });
}

ToolOutcome fillColumnsFromBackground(Layers &layers, int start, int count)
{
    if (!oneSize(layers))
        return ToolOutcome::Unchanged;
    const Band band = clip(start, count, layers.result.width());
    if (band.count < 1)
        return ToolOutcome::Unchanged;
    if (!ownPixels({&layers.result}))
        return ToolOutcome::NoMemory;
    // Offsets are in bytes at 3 per pixel; a band {4, 2} copies 6 bytes from offset 12 on every
    // row.
    const qsizetype offset = qsizetype(band.start) * 3, bytes = qsizetype(band.count) * 3;
    for (int y = 0; y < layers.result.height(); ++y)
        std::memcpy(layers.result.scanLine(y) + offset, layers.background.constScanLine(y) + offset, size_t(bytes));
    return ToolOutcome::Changed;
}

ToolOutcome fillRowsFromBackground(Layers &layers, int start, int count)
{
    if (!oneSize(layers))
        return ToolOutcome::Unchanged;
    const Band band = clip(start, count, layers.result.height());
    if (band.count < 1)
        return ToolOutcome::Unchanged;
    if (!ownPixels({&layers.result}))
        return ToolOutcome::NoMemory;
    const size_t bytes = size_t(layers.result.width()) * 3;
    // Only the row's pixel bytes are copied, not any padding at its end.
    for (int y = band.start; y < band.start + band.count; ++y)
        std::memcpy(layers.result.scanLine(y), layers.background.constScanLine(y), bytes);
    return ToolOutcome::Changed;
}

ToolOutcome gradientColumns(Layers &layers, int start, int count)
{
    if (!oneSize(layers))
        return ToolOutcome::Unchanged;
    const Band band = clip(start, count, layers.result.width());
    // A gradient needs two end columns and at least one column between them.
    if (band.count < 3)
        return ToolOutcome::Unchanged;
    // All three layers are detached up front, so the gradient cannot stop after changing only some
    // of them.
    if (!ownPixels({&layers.result, &layers.source, &layers.background}))
        return ToolOutcome::NoMemory;
    for (QImage *l : {&layers.result, &layers.source, &layers.background})
        ostrevo::bitmapGradientCols(*l, band.start, band.count);
    return ToolOutcome::Changed;
}

ToolOutcome accelerate(Layers &layers, const std::vector<float> &weights)
{
    if (weights.size() != size_t(std::max(0, layers.result.width())))
        return ToolOutcome::Unchanged;
    // Weights above 1 widen the picture: column i takes weights[i] columns.
    const qint64 width = ostrevo::accelerationWidth(weights.data(), int(weights.size()));
    // A width below 1 skips the budget check and is left to rebuildAll.
    if (oneSize(layers) && width >= 1 && !resizedLayersFit(layers, width, layers.result.height()))
        return ToolOutcome::NoMemory;
    return rebuildAll(layers, [&](QImage &l) { return ostrevo::bitmapAcceleration(l, weights.data()); });
}

float accelerationWeight(int y, int level, int a, int h)
{
    // Integer division in qint64. Example with a = 4, level = 50, h = 200: y = 0 gives 5, y = 25
    // gives 3, y = 50 gives 1. Below the level, y = 125 gives 1/3 and y = 200 gives 1/5.
    if (y <= level)
        return level > 0 ? float(qint64(a) * (level - y) / level + 1) : 1.0f;
    // This also prevents a division by zero when the level sits at the bottom.
    if (h <= level)
        return 1.0f;
    return 1.0f / float(qint64(a) * (y - level) / (h - level) + 1);
}

void AccelerationDrag::begin(int x, int y, int pictureWidth, int controlHeight)
{
    // At least 1, so clampY always has a valid range of 0 .. m_height-1.
    m_height = std::max(1, controlHeight);
    m_x0 = x;
    m_y0 = m_level = clampY(y);
    // Every column starts at weight 1, which leaves it one column wide.
    m_weights.assign(size_t(std::max(0, pictureWidth)), 1.0f);
}

void AccelerationDrag::move(int x, int y, double scale, int acceleration)
{
    y = clampY(y);
    if (scale > 0) {
        const qint64 c0 = qint64(std::trunc(m_x0 / scale)), c1 = qint64(std::trunc(x / scale));
        // Only a move to the right writes weights; a move to the left or a vertical move writes
        // nothing.
        if (c0 < c1) {
            const float d = accelerationWeight(m_y0, m_level, acceleration, m_height);
            const float f = accelerationWeight(y, m_level, acceleration, m_height);
            const qint64 w = qint64(m_weights.size());
            for (qint64 c = std::max<qint64>(c0, 0); c <= std::min(c1, w - 1); ++c)
                m_weights[size_t(c)] = d + float(c - c0) * (f - d) / float(c1 - c0);
        }
    }
    // The position is updated even when nothing was written, so the next rightward move starts
    // from here.
    m_x0 = x;
    m_y0 = y;
}

int AccelerationDrag::clampY(int y) const
{
    return std::clamp(y, 0, m_height - 1);
}

} // namespace ostrevo_editor
