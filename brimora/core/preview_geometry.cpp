/*
 * Implements the preview arithmetic: fitting a picture into a control with its proportions kept,
 * mapping control points back to picture pixels, outlining and moving the crop rectangle, and
 * turning the four crop field texts into rectangles for the first/last and tuned previews. Every
 * double that becomes a pixel value goes through toInt. Every field text is parsed whole, with a
 * fallback that each caller picks.
 */
#include "preview_geometry.h"

#include "memory_budget.h"
#include "view_mapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brimora {

namespace {

// int(v) for a finite v held in the int range (a display size never comes near its ends).
int toInt(double v)
{
    // A NaN or infinite product gives 0 instead of reaching the conversion below.
    if (!std::isfinite(v))
        return 0;
    // Clamping first matters: converting a double outside the int range to int is undefined
    // behaviour.
    return int(std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The integer value of a whole field text, or fallback.
int fieldValue(const QString &text, int fallback)
{
    bool ok = false;
    // The whole trimmed text must be an integer: " 12 " gives 12, while "12px" fails and gives
    // fallback.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

QSize fitSize(QSize picture, QSize box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    // Example: picture 400x300 (a = 1.333) in a 200x100 box: 2 > a, so 133x100; in a 200x200 box:
    // 1 < a, so 200x150.
    const double a = double(picture.width()) / picture.height();
    if (double(box.width()) / box.height() > a)
        return {toInt(a * box.height()), box.height()};
    return {box.width(), toInt(box.width() / a)};
}

double PreviewFit::scale() const
{
    if (isEmpty())
        return 0.0;
    // The smaller ratio keeps the whole picture inside: 400x300 in 200x100 gives min(0.333, 0.5) =
    // 0.333.
    return std::min(double(control.height()) / picture.height(), double(control.width()) / picture.width());
}

std::optional<QPoint> PreviewFit::toPicture(QPoint p) const
{
    const double g = scale();
    const QSize shown = shownSize();
    // g <= 0 covers an empty fit, since shownSize is then empty too.
    if (g <= 0 || p.x() < 0 || p.y() < 0 || p.x() >= shown.width() || p.y() >= shown.height())
        return std::nullopt;
    // The last shown column may round past the picture's edge, or, shown smaller, fall short
    // of it: it gives the picture's last.
    return QPoint(lastViewPixelGivesLast(std::min(toInt(p.x() / g), picture.width() - 1), p.x(), shown.width(),
                                         picture.width()),
                  lastViewPixelGivesLast(std::min(toInt(p.y() / g), picture.height() - 1), p.y(), shown.height(),
                                         picture.height()));
}

void CropRect::normalize()
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
}

QRect CropRect::frame(double g) const
{
    // The double subtraction keeps a huge x2 - x1 from overflowing int.
    return QRect(toInt(x1 * g), toInt(y1 * g), toInt((double(x2) - x1) * g), toInt((double(y2) - y1) * g));
}

std::array<QString, 4> CropRect::fields() const
{
    // Both corners count, so x1 = 10, x2 = 19 gives width 10; qint64 keeps the +1 from
    // overflowing.
    return {QString::number(x1), QString::number(y1), QString::number(qint64(x2) - x1 + 1),
            QString::number(qint64(y2) - y1 + 1)};
}

void CropRect::moveFrameTo(QPoint frameTopLeft, double g)
{
    if (g <= 0)
        return;
    // Example: at g = 0.5, an outline left of 30 control pixels puts x1 at 60.
    const int left = toInt(frameTopLeft.x() * (1 / g));
    const int top = toInt((1 / g) * frameTopLeft.y());
    // x2 and y2 are set before x1 and y1, because they need the old corners to keep the size.
    x2 = left + (x2 - x1);
    y2 = top + (y2 - y1);
    x1 = left;
    y1 = top;
}

bool hasCrop(const CropFields &fields)
{
    return std::none_of(fields.begin(), fields.end(), [](const QString &f) { return f.isEmpty(); });
}

QRect firstLastCrop(const CropFields &fields, QSize source)
{
    const bool noSource = source.isEmpty();
    // An empty field is not parsed; a non-integer text goes to fieldValue's fallback instead.
    const int x = fields[0].isEmpty() ? 0 : fieldValue(fields[0], 0);
    const int y = fields[1].isEmpty() ? 0 : fieldValue(fields[1], 0);
    // -1 is what ShowFirstLast::pass reads as uncut.
    const int w = fields[2].isEmpty() ? (noSource ? -1 : source.width()) : fieldValue(fields[2], 200);
    const int h = fields[3].isEmpty() ? (noSource ? -1 : source.height()) : fieldValue(fields[3], 200);
    return QRect(x, y, w, h);
}

QRect tuneCrop(const CropFields &fields, QSize source, bool &wholeFrame)
{
    wholeFrame = false;
    if (hasCrop(fields))
        return QRect(fieldValue(fields[0], 0), fieldValue(fields[1], 0), fieldValue(fields[2], 100),
                     fieldValue(fields[3], 100));
    // With no crop and an empty source, the rectangle is (0, 0) with an empty size, and the tuned
    // worker takes the frame's own size.
    wholeFrame = source.isEmpty();
    return QRect(QPoint(0, 0), source);
}

bool cropFitsMemory(QSize crop)
{
    // An empty crop skips the budget check.
    return crop.isEmpty() || fitsMemoryBudget(crop.width(), crop.height(), 3 * kTunedFramesKept);
}

} // namespace brimora
