/*
 * Pure functions behind the picture windows: stepping through ZoomLevels or out of the fit, the
 * sizes and percent a picture is shown at, control positions mapped to picture pixels, the save
 * name, palette anchors and resize fields. Each result comes only from its arguments.
 */
#include "view_rules.h"

#include "paths.h"
#include "view_mapping.h"

#include <algorithm>
#include <cstdint>

namespace mirelka {

int zoomIn(int level, int percent)
{
    if (level >= 0)
        return std::min(level + 1, int(ZoomLevels.size()) - 1);
    // From the fit, the first level above the shown percent is taken, so 80 gives index 2 (100);
    // at 500 or more the fit stays.
    for (int i = 0; i < int(ZoomLevels.size()); ++i)
        if (percent < ZoomLevels[i])
            return i;
    return level;
}

int zoomOut(int level, int percent)
{
    if (level >= 0)
        return std::max(level - 1, 0);
    // The largest level below the percent is taken: 80 gives index 1 (50).
    for (int i = int(ZoomLevels.size()) - 1; i >= 0; --i)
        if (percent > ZoomLevels[i])
            return i;
    return level;
}

QSize zoomedSize(QSize picture, int level)
{
    const int f = ZoomLevels[std::clamp(level, 0, int(ZoomLevels.size()) - 1)];
    if (f == 25)
        return {picture.width() / 4, picture.height() / 4};
    if (f == 50)
        return {picture.width() / 2, picture.height() / 2};
    // The 64-bit product is capped at 2^30, so large sides cannot overflow int.
    const auto scaled = [f](int v) { return int(std::min<std::int64_t>(std::int64_t(v) * f / 100, 1 << 30)); };
    return {scaled(picture.width()), scaled(picture.height())};
}

QSize fittedSize(QSize picture, QSize box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {0, 0};
    // A picture relatively taller than the box is limited by height; 400x200 in 300x300 is limited
    // by width and scales by 0.75 to 300x150.
    const double scale = double(picture.width()) / picture.height() < double(box.width()) / box.height()
                             ? double(box.height()) / picture.height()
                             : double(box.width()) / picture.width();
    return {std::max(1, int(picture.width() * scale)), std::max(1, int(picture.height() * scale))};
}

int zoomPercent(QSize display, QSize picture)
{
    if (picture.isEmpty())
        return 0;
    // 64 bits so that a side times 100 cannot overflow; 300x150 shown for 400x200 gives 75.
    return int(std::min(std::int64_t(display.width()) * 100 / picture.width(),
                        std::int64_t(display.height()) * 100 / picture.height()));
}

QPoint pictureAt(QPoint pos, QSize control, QSize picture)
{
    return fittedPicturePixel(pos, control, picture);
}

QRect cropRectangle(QPoint press, QPoint release, QSize control, QSize picture)
{
    // Corners are ordered before mapping, so any drag direction gives top-left to bottom-right.
    const QPoint a = pictureAt({std::min(press.x(), release.x()), std::min(press.y(), release.y())}, control, picture);
    const QPoint b = pictureAt({std::max(press.x(), release.x()), std::max(press.y(), release.y())}, control, picture);
    return QRect(a, b);
}

QString saveFilter()
{
    return QStringLiteral("Bitmaps (*.bmp);;GIF Image (*.gif);;Portable Network Graphics (*.png);;"
                          "JPEG Image File (*.jpg);;JPEG Image File (*.jpeg)");
}

QString saveFileName(const QString &chosen, int filterEntry)
{
    static const char *const extensions[] = {".bmp", ".gif", ".png", ".jpg", ".jpeg"};
    if (filterEntry < 1 || filterEntry > 5)
        return chosen;
    const QString wanted = QLatin1String(extensions[filterEntry - 1]);
    if (get_extension(chosen).toLower() == wanted)
        return chosen;
    // Entry 5 turns "photo.jpg" into "photo.jpg.jpeg"; only the entry's own extension is
    // recognised.
    return chosen + wanted;
}

int paletteAnchorAt(int x, int barWidth)
{
    if (barWidth <= 0)
        return 0;
    // x maps to 1..18 and halving picks the anchor; with barWidth 180, x 95 gives k 10 and anchor
    // 5.
    const int k = std::clamp(x, 0, barWidth - 1) * 18 / barWidth + 1;
    return k > 19 ? 9 : std::min(k / 2, 9);
}

int resizeFieldValue(const QString &text, int fallback)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    // Text that does not parse takes fallback, which is clamped as well; "70000" gives 65535.
    return int(std::clamp<qlonglong>(ok ? n : fallback, 1, 65535));
}

int proportionalSide(int n, int thisSide, int otherSide)
{
    if (thisSide <= 0 || otherSide <= 0)
        return 0;
    // 100 on the 400 side of a 400x300 picture gives 75.
    return int(std::clamp<std::int64_t>(std::int64_t(n) * otherSide / thisSide, 1, 65535));
}

QString colourText(int red, int green, int blue)
{
    // toUpper runs before the decimal args, so only the hex letters change case; 255, 0, 16 gives
    // "FF0010 (255,0,16)".
    return QStringLiteral("%1%2%3 (%4,%5,%6)")
        .arg(red, 2, 16, QLatin1Char('0'))
        .arg(green, 2, 16, QLatin1Char('0'))
        .arg(blue, 2, 16, QLatin1Char('0'))
        .toUpper()
        .arg(red)
        .arg(green)
        .arg(blue);
}

} // namespace mirelka
