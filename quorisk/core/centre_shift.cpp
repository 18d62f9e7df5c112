#include "centre_shift.h"

#include "picture_codecs.h"
#include "picture_files.h"
#include "toolkit_reasons.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorisk {

namespace {

// Pictures larger than this are written with streaming stores: the shifted picture is far
// larger than the caches, and plain stores would first read every target line for nothing.
constexpr qint64 kStreamingBytes = qint64(32) << 20;

void copyRowPart(uchar *dst, const uchar *src, size_t n, bool streaming)
{
#if defined(__SSE2__)
    if (streaming && n >= 256) {
        const size_t head = (16 - (reinterpret_cast<quintptr>(dst) & 15)) & 15;
        std::memcpy(dst, src, head);
        dst += head;
        src += head;
        n -= head;
        for (; n >= 64; n -= 64, dst += 64, src += 64) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 48));
            _mm_stream_si128(reinterpret_cast<__m128i *>(dst), a);
            _mm_stream_si128(reinterpret_cast<__m128i *>(dst + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i *>(dst + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i *>(dst + 48), d);
        }
    }
#else
    (void)streaming;
#endif
    std::memcpy(dst, src, n);
}

} // namespace

void renderShift(const QImage &source, Shift shift, QImage &target)
{
    const int w = source.width();
    const int h = source.height();
    if (w <= 0 || h <= 0 || target.size() != source.size() || target.format() != source.format())
        return;
    const size_t pixel = size_t(source.depth() / 8);
    const int dx = ((shift.x % w) + w) % w;
    const int dy = ((shift.y % h) + h) % h;
    if (dx == 0 && target.bytesPerLine() == source.bytesPerLine()) {
        // Whole rows move: two block copies.
        const size_t stride = size_t(source.bytesPerLine());
        std::memcpy(target.scanLine(dy), source.constBits(), size_t(h - dy) * stride);
        if (dy > 0)
            std::memcpy(target.bits(), source.constScanLine(h - dy), size_t(dy) * stride);
        return;
    }
    // Source columns 0 .. w-dx-1 land at dx .. w-1, the rest wraps to 0 .. dx-1.
    const size_t headBytes = size_t(w - dx) * pixel;
    const size_t tailBytes = size_t(dx) * pixel;
    const bool streaming = source.sizeInBytes() >= kStreamingBytes;
    for (int y = 0; y < h; ++y) {
        const uchar *src = source.constScanLine(y);
        const int ty = y + dy < h ? y + dy : y + dy - h;
        uchar *dst = target.scanLine(ty);
        copyRowPart(dst + tailBytes, src, headBytes, streaming);
        copyRowPart(dst, src + headBytes, tailBytes, streaming);
    }
#if defined(__SSE2__)
    if (streaming)
        _mm_sfence(); // the streamed lines are visible before anyone reads the picture
#endif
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
    read_jpeg_file(picture, fileName);
    // The shifted picture is kept beside the opened one: both are held to the budget.
    picture_io::check_memory_budget(picture.width(), picture.height(), 3 * 2, fileName);
    if (picture.format() != QImage::Format_BGR888)
        picture = picture.convertToFormat(QImage::Format_BGR888);
    QImage shifted(picture.size(), QImage::Format_BGR888);
    if (shifted.isNull())
        throw FileError(fileName, reasonText(Reason::NoMemoryToLoad));
    opened_ = std::move(picture);
    shifted_ = std::move(shifted);
    shift_ = {};
    loaded_ = true;
    render();
}

void CentreShift::click(ShiftMode mode, QSize shown, qint64 x, qint64 y)
{
    if (!loaded_)
        return;
    shift_ = clickShift(shift_, mode, opened_.size(), shown, x, y);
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
    renderShift(opened_, shift_, shifted_);
}

} // namespace quorisk
