#include "centre_shift.h"

#include "picture_files.h"
#include "toolkit_reasons.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

namespace quorisk {

void shiftInPlace(QImage &picture, Shift by, std::vector<uchar> &spareRow)
{
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        return;
    const int dx = ((by.x % w) + w) % w;
    const int dy = ((by.y % h) + h) % h;
    if (dx == 0 && dy == 0)
        return;
    const size_t pixel = size_t(picture.depth() / 8);
    const size_t rowBytes = size_t(w) * pixel;
    if (spareRow.size() < rowBytes)
        spareRow.resize(rowBytes);
    // Source columns 0 .. w-dx-1 land at dx .. w-1, the rest wraps to 0 .. dx-1.
    const size_t headBytes = size_t(w - dx) * pixel;
    const size_t tailBytes = size_t(dx) * pixel;
    const auto put = [&](uchar *dst, const uchar *src) {
        std::memcpy(dst + tailBytes, src, headBytes);
        std::memcpy(dst, src + headBytes, tailBytes);
    };
    uchar *bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    const auto row = [&](int y) { return bits + y * stride; };
    // Row y goes to row y + dy: the rows fall into gcd(h, dy) cycles (every row its own when
    // only columns move). Each cycle keeps its first row aside, then fills every row from the
    // one dy above it, which it has just read (so the row written is still in the cache), and
    // the last from the row kept aside.
    const int cycles = std::gcd(h, dy);
    for (int start = 0; start < cycles; ++start) {
        std::memcpy(spareRow.data(), row(start), rowBytes);
        int y = start;
        for (;;) {
            const int from = y >= dy ? y - dy : y - dy + h;
            if (from == start) {
                put(row(y), spareRow.data());
                break;
            }
            put(row(y), row(from));
            y = from;
        }
    }
}

Shift clickShift(Shift current, ShiftMode mode, QSize picture, QSize shown, qint64 x, qint64 y)
{
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    if (w <= 0 || h <= 0)
        return current;
    const qint64 iw = std::max(1, shown.width());
    const qint64 ih = std::max(1, shown.height());
    qint64 sx = current.x;
    qint64 sy = current.y;
    if (mode != ShiftMode::Vertical)
        sx -= w * (x + iw / 2) / iw;
    if (mode != ShiftMode::Horizontal)
        sy -= h * (y - ih / 2) / ih;
    // Into 0 .. W (and 0 .. H) in one step each; a shift of exactly W stays and acts as 0.
    if (sx > w)
        sx -= (sx - 1) / w * w;
    if (sx < 0)
        sx += (-sx + w - 1) / w * w;
    if (sy > h)
        sy -= (sy - 1) / h * h;
    if (sy < 0)
        sy += (-sy + h - 1) / h * h;
    return {int(sx), int(sy)};
}

QSize shownSize(Zoom zoom, QSize picture, QSize box)
{
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    qint64 iw = 1;
    qint64 ih = 1;
    auto fitWidth = [&] {
        iw = box.width() - 16;
        ih = w > 0 ? iw * h / w : 0;
    };
    switch (zoom) {
    case Zoom::P5: iw = w / 20; ih = h / 20; break;
    case Zoom::P10: iw = w / 10; ih = h / 10; break;
    case Zoom::P25: iw = w / 4; ih = h / 4; break;
    case Zoom::P50: iw = w / 2; ih = h / 2; break;
    case Zoom::P100: iw = w; ih = h; break;
    case Zoom::P150: iw = w * 3 / 2; ih = h * 3 / 2; break;
    case Zoom::P200: iw = w * 2; ih = h * 2; break;
    case Zoom::FitWidth: fitWidth(); break;
    case Zoom::FitHeight:
        ih = box.height() - 20;
        iw = h > 0 ? ih * w / h : 0;
        break;
    case Zoom::FitBoth:
        fitWidth();
        if (box.height() < ih) {
            ih = box.height() - 16;
            iw = h > 0 ? ih * w / h : 0;
        }
        break;
    }
    constexpr qint64 largest = 1 << 30;
    return QSize(int(std::clamp<qint64>(iw, 1, largest)), int(std::clamp<qint64>(ih, 1, largest)));
}

int qualityFromText(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 100;
    return int(std::clamp<qint64>(n, 1, 100));
}

void CentreShift::open(const QString &fileName)
{
    QImage picture;
    // The reader holds the picture to the memory budget before it allocates it; the shifts
    // need no more than one row beside it.
    read_jpeg_file(picture, fileName);
    if (picture.format() != QImage::Format_BGR888)
        picture = picture.convertToFormat(QImage::Format_BGR888);
    std::vector<uchar> spareRow;
    try {
        spareRow.resize(size_t(picture.width()) * 3);
    } catch (const std::bad_alloc &) {
        throw FileError(fileName, reasonText(Reason::NoMemoryToLoad));
    }
    shifted_ = std::move(picture);
    spareRow_ = std::move(spareRow);
    shift_ = {};
    held_ = {};
    loaded_ = true;
}

void CentreShift::click(ShiftMode mode, QSize shown, qint64 x, qint64 y)
{
    if (!loaded_)
        return;
    shift_ = clickShift(shift_, mode, shifted_.size(), shown, x, y);
    render();
}

void CentreShift::reset()
{
    if (!loaded_)
        return;
    shift_ = {};
    render();
}

void CentreShift::save(const QString &fileName, int quality) const
{
    if (!loaded_)
        return;
    save_jpeg_file(shifted_, fileName, std::clamp(quality, 1, 100));
}

void CentreShift::render()
{
    shiftInPlace(shifted_, {shift_.x - held_.x, shift_.y - held_.y}, spareRow_);
    held_ = shift_;
}

} // namespace quorisk
