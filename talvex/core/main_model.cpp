/*
 * Owns the panorama's bytes and the model's sizing, editing and undo steps. ByteBuffer holds one
 * block from malloc, calloc or realloc and grows, shrinks or replaces it. MAIN keeps the panorama
 * in Buffer as ViewPoints layers of PanoHeight rows of PanoWidth pixels, 3 bytes each, and every
 * edit first checks Consistent() so the sizes match the byte count before memory is touched. Cuts
 * and insertions move bytes in place through dropUnits and repeatUnit, resizing after a cut and
 * before an insertion, and Backup copies Buffer and its sizes aside for Undo to restore.
 */
#include "main_model.h"

#include "pixel_kernels.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace talvex {

MAIN *main = nullptr;

// ---------------------------------------------------------------------------------------
// ByteBuffer

namespace {

bool fitsInMemory(qint64 bytes)
{
    // Refuses negative sizes and sizes past ptrdiff_t or size_t, so the size_t casts in the
    // allocation calls below never wrap.
    return bytes >= 0 && quint64(bytes) <= quint64(PTRDIFF_MAX)
           && quint64(bytes) <= quint64(std::numeric_limits<size_t>::max());
}

// The buffer seen as `records` records of `units` units of `unitBytes` bytes: rows of pixels
// for column edits, layers of rows for row edits.

// Drops units first..last of every record, in place and front to back: every record moves to
// an address at or below its old one, so nothing is overwritten before it is read.
void dropUnits(unsigned char *base, qint64 records, qint64 units, qint64 unitBytes, qint64 first,
               qint64 last)
{
    // For example, records of 5 units of 3 bytes dropping units 1 and 2 give head 3, tail (5 - 1 -
    // 2) * 3 = 6 and newRecord 9, so record r moves from byte r * 15 to r * 9.
    const qint64 oldRecord = units * unitBytes;
    const qint64 head = first * unitBytes;
    const qint64 tail = (units - 1 - last) * unitBytes;
    const qint64 newRecord = head + tail;
    for (qint64 r = 0; r < records; ++r) {
        unsigned char *src = base + r * oldRecord;
        unsigned char *dst = base + r * newRecord;
        if (dst != src && head > 0)
            std::memmove(dst, src, size_t(head));
        if (tail > 0)
            std::memmove(dst + head, src + oldRecord - tail, size_t(tail));
    }
}

// The buffer already holds room for `extra` more units a record: writes unit `at` of every
// record extra + 1 times in a row. In place and back to front: every record moves to an address
// at or above its old one; within a record the part after `at` moves first, then the part up
// to `at`, then the copies of `at` are doubled into place.
void repeatUnit(unsigned char *base, qint64 records, qint64 units, qint64 unitBytes, qint64 at,
                qint64 extra)
{
    // For example, 4 units of 3 bytes with at 1 and extra 2 give head 6, tail 6 and run 9. Each
    // record grows from 12 to 18 bytes, with unit 1 written three times.
    const qint64 oldRecord = units * unitBytes;
    const qint64 newRecord = oldRecord + extra * unitBytes;
    const qint64 head = (at + 1) * unitBytes; // units 0 .. at
    const qint64 tail = oldRecord - head;
    const qint64 run = (extra + 1) * unitBytes;
    for (qint64 r = records - 1; r >= 0; --r) {
        unsigned char *src = base + r * oldRecord;
        unsigned char *dst = base + r * newRecord;
        // The tail goes first because it lands highest; moving the head first could overwrite tail
        // bytes not yet read once dst is above src. Records go back to front, so each destination
        // covers only records already moved or this record itself.
        if (tail > 0)
            std::memmove(dst + newRecord - tail, src + head, size_t(tail));
        if (dst != src)
            std::memmove(dst, src, size_t(head));
        unsigned char *unit = dst + head - unitBytes;
        // The written run doubles each pass and never copies more than is already written, so the
        // source and destination of each memcpy do not overlap. With unitBytes 3 and run 9, the
        // loop copies 3 bytes, then 3 more.
        for (qint64 done = unitBytes; done < run;) {
            const qint64 n = std::min(done, run - done);
            std::memcpy(unit + done, unit, size_t(n));
            done += n;
        }
    }
}

} // namespace

ByteBuffer::~ByteBuffer()
{
    std::free(m_data);
}

ByteBuffer::ByteBuffer(ByteBuffer &&other) noexcept
{
    swap(other);
}

ByteBuffer &ByteBuffer::operator=(ByteBuffer &&other) noexcept
{
    if (this != &other) {
        // The old block is freed before the swap, so other ends empty and owns nothing.
        clear();
        swap(other);
    }
    return *this;
}

void ByteBuffer::swap(ByteBuffer &other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
}

void ByteBuffer::clear()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

bool ByteBuffer::allocate(qint64 bytes)
{
    if (!fitsInMemory(bytes))
        return false;
    if (bytes == 0) {
        clear();
        return true;
    }
    // calloc of a large block maps fresh zero pages, so the zero fill costs nothing extra.
    auto *p = static_cast<unsigned char *>(std::calloc(size_t(bytes), 1));
    if (!p)
        return false;
    // The old block is freed only after calloc succeeds, so a failed allocate leaves the buffer as
    // it was. On success the old contents are gone and every byte is 0.
    std::free(m_data);
    m_data = p;
    m_size = bytes;
    return true;
}

bool ByteBuffer::resize(qint64 bytes)
{
    if (!fitsInMemory(bytes))
        return false;
    if (bytes == m_size)
        return true;
    if (bytes == 0) {
        clear();
        return true;
    }
    auto *p = static_cast<unsigned char *>(std::realloc(m_data, size_t(bytes)));
    if (!p) {
        // A shrink that cannot move keeps the larger block: the contents are still right.
        if (bytes < m_size) {
            m_size = bytes;
            return true;
        }
        return false;
    }
    if (bytes > m_size)
        std::memset(p + m_size, 0, size_t(bytes - m_size));
    m_data = p;
    m_size = bytes;
    return true;
}

bool ByteBuffer::assign(const ByteBuffer &other)
{
    if (this == &other)
        return true;
    if (other.m_size == 0) {
        clear();
        return true;
    }
    if (m_size != other.m_size) {
        // Release first, so that two big panoramas never need to live beside a third.
        clear();
        auto *p = static_cast<unsigned char *>(std::malloc(size_t(other.m_size)));
        if (!p)
            return false;
        m_data = p;
        m_size = other.m_size;
    }
    std::memcpy(m_data, other.m_data, size_t(m_size));
    return true;
}

// ---------------------------------------------------------------------------------------
// MAIN: setters and sizes

qint64 MAIN::PanoBytes(qint64 width, qint64 height, qint64 layers)
{
    if (width < 0 || height < 0 || layers < 0)
        return -1;
    // Starts at 3 bytes a pixel and multiplies in each factor after an overflow check, so any zero
    // factor gives 0. For example, 1000 x 500 x 3 layers gives 4500000, while a negative factor or
    // an overflow gives -1.
    qint64 bytes = 3;
    for (qint64 f : {width, height, layers}) {
        if (f != 0 && bytes > std::numeric_limits<qint64>::max() / f)
            return -1;
        bytes *= f;
    }
    return bytes;
}

void MAIN::report(const char *text) const
{
    if (ShowMessage)
        ShowMessage(QString::fromUtf8(text));
}

int MAIN::BeltCount() const
{
    return std::clamp(BuildViewPoints, 0, MaxBelts);
}

bool MAIN::Consistent() const
{
    return PanoWidth >= 0 && PanoHeight >= 0 && ViewPoints >= 0
           && Buffer.size() == PanoBytes(PanoWidth, PanoHeight, ViewPoints);
}

void MAIN::SetVideoInfo(int width, int height, qint64 frames)
{
    VideoWidth = width;
    VideoHeight = height;
    VideoFrames = frames;
    FirstFrame = 0;
    // FramesInRange is left as it was; SetFrames sets it together with the range.
    LastFrame = frames - 1;
}

void MAIN::SetFrames(qint64 first, qint64 last)
{
    FirstFrame = first;
    LastFrame = last;
    FramesInRange = last - first + 1;
}

bool MAIN::SetViewPoints(int n)
{
    if (n < 1 || n > MaxBelts)
        return false;
    BuildViewPoints = n;
    return true;
}

void MAIN::RecalculateBelts()
{
    const qint64 dim = (RotationAngle == 0 || RotationAngle == 180) ? VideoWidth : VideoHeight;
    // BeltPosition is taken in thousandths of dim - 1. For example, dim 1920, BeltPosition 500,
    // BeltDistance 200 and three view points give c = 959, base = 1920 - 959 = 961, span = 192,
    // step = 192 and belts 767, 959, 1151.
    const qint64 c = (dim - 1) * BeltPosition / 1000;
    if (BuildViewPoints == 1) {
        Belts[0] = int(c);
        return;
    }
    if (BuildViewPoints < 1)
        return;
    const qint64 base = BeltPosition > 499 ? dim - c : c;
    const qint64 span = base * BeltDistance / 1000;
    // A BuildViewPoints of 1 returned above, so the divisor is at least 1.
    const qint64 step = 2 * span / (BuildViewPoints - 1);
    const int n = BeltCount();
    for (int i = 0; i < n; ++i)
        Belts[i] = int(std::clamp<qint64>(c - span + i * step, INT_MIN, INT_MAX));
}

bool MAIN::ResizePano()
{
    if (BuildViewPoints < 1 || BuildViewPoints > MaxBelts) {
        report(BuildViewPointsText);
        return false;
    }
    // Odd quarter turns swap the axes: RotationAngle 90 or 270 takes the video's width as the
    // height.
    const int height = ((RotationAngle / 90) % 2 != 0) ? VideoWidth : VideoHeight;
    // The width is a 32-bit field: a range that does not fit is refused like any panorama
    // too big for memory.
    const bool widthFits = FramesInRange >= 0 && BeltWidth >= 0
                           && (BeltWidth == 0 || FramesInRange <= INT_MAX / BeltWidth);
    // A width of -1 makes PanoBytes return -1, so a range too wide for the 32-bit field is
    // reported with NoMemoryText, like a failed allocation.
    const qint64 width = widthFits ? FramesInRange * BeltWidth : -1;
    const qint64 bytes = PanoBytes(width, height, BuildViewPoints);
    if (bytes < 0 || !Buffer.allocate(bytes)) {
        report(NoMemoryText);
        return false;
    }
    // The sizes are set only after allocate succeeded; a failure keeps both the old sizes and the
    // old buffer, since allocate frees nothing when it fails.
    PanoWidth = int(width);
    PanoHeight = height;
    ViewPoints = BuildViewPoints;
    return true;
}

bool MAIN::ResizePano(int width, int height, int viewPoints)
{
    const qint64 bytes = PanoBytes(width, height, viewPoints);
    if (bytes < 0 || !Buffer.allocate(bytes)) {
        report(NoMemoryText);
        return false;
    }
    PanoWidth = width;
    PanoHeight = height;
    ViewPoints = viewPoints;
    BuildViewPoints = viewPoints;
    HasData = true;
    return true;
}

bool MAIN::AdoptPano(ByteBuffer &&pixels, int width, int height, int viewPoints)
{
    const qint64 bytes = PanoBytes(width, height, viewPoints);
    // Empty sizes and a byte count that does not match are refused, with both buffers unchanged.
    if (bytes <= 0 || pixels.size() != bytes)
        return false;
    Buffer.swap(pixels);
    // After the swap, pixels holds the old panorama, and clear frees it at once.
    pixels.clear();
    PanoWidth = width;
    PanoHeight = height;
    ViewPoints = viewPoints;
    HasData = true;
    return true;
}

bool MAIN::clipSpan(int &a, int &b, int size) const
{
    a = std::max(a, 0);
    // For example, a = -5, b = 3 with size 2 gives 0..1, while a span wholly outside the range
    // leaves a > b and returns false.
    b = std::min(b, size - 1);
    return a <= b;
}

// ---------------------------------------------------------------------------------------
// Edits

void MAIN::SmoothHoriz(int x1, int x2)
{
    if (!Consistent())
        return;
    if (!clipSpan(x1, x2, PanoWidth) || x2 - x1 < 1)
        return;
    const int n = x2 - x1;
    const qint64 rows = qint64(ViewPoints) * PanoHeight;
    const qint64 rowBytes = RowBytes();
    unsigned char *row = Buffer.data();
    for (qint64 r = 0; r < rows; ++r, row += rowBytes) {
        unsigned char *p = row + qint64(x1) * 3;
        for (int ch = 0; ch < 3; ++ch) {
            // k * (R - L) passes 32 bits for spans of more than 8 million columns.
            const qint64 L = p[ch];
            const qint64 diff = qint64(p[qint64(n) * 3 + ch]) - L;
            // Columns x1 + 1 .. x2 are rewritten from the two end values read before the loop, so
            // k = n rewrites column x2 itself. For example, n = 3, L = 0 and R = 100 give 25, 50,
            // 75, and x2 becomes 75. The division truncates toward zero, also for a falling diff.
            for (qint64 k = 1; k <= n; ++k)
                p[k * 3 + ch] = (unsigned char)(L + k * diff / (n + 1));
        }
    }
}

void MAIN::SmoothVert(int y1, int y2)
{
    if (!Consistent())
        return;
    if (!clipSpan(y1, y2, PanoHeight) || y2 - y1 < 1)
        return;
    const int n = y2 - y1;
    const qint64 rowBytes = RowBytes();
    for (int l = 0; l < ViewPoints; ++l) {
        unsigned char *top = Layer(l) + y1 * rowBytes;
        const unsigned char *bottom = top + n * rowBytes;
        // Row y2 is written last (k = n), and each byte of it is read before it is written.
        for (qint64 k = 1; k <= n; ++k) {
            unsigned char *dst = top + k * rowBytes;
            for (qint64 i = 0; i < rowBytes; ++i) {
                const qint64 L = top[i];
                dst[i] = (unsigned char)(L + k * (bottom[i] - L) / (n + 1));
            }
        }
    }
}

void MAIN::CutHoriz(int x1, int x2)
{
    if (!Consistent())
        return;
    // At least one column must remain: with width 10, a cut of 0..9 is refused, while 2..4 leaves
    // width 7.
    if (!clipSpan(x1, x2, PanoWidth) || x2 - x1 + 1 >= PanoWidth)
        return;
    dropUnits(Buffer.data(), qint64(ViewPoints) * PanoHeight, PanoWidth, 3, x1, x2);
    PanoWidth -= x2 - x1 + 1;
    Buffer.resize(PanoBytes(PanoWidth, PanoHeight, ViewPoints));
}

void MAIN::CutVert(int y1, int y2)
{
    if (!Consistent())
        return;
    if (!clipSpan(y1, y2, PanoHeight) || y2 - y1 + 1 >= PanoHeight)
        return;
    dropUnits(Buffer.data(), ViewPoints, PanoHeight, RowBytes(), y1, y2);
    PanoHeight -= y2 - y1 + 1;
    Buffer.resize(PanoBytes(PanoWidth, PanoHeight, ViewPoints));
}

bool MAIN::InsertHoriz(int x1, int x2)
{
    if (!Consistent())
        return false;
    if (!clipSpan(x1, x2, PanoWidth) || x1 == x2)
        return true;
    // d extra copies of column x1 follow it: x1 = 5 and x2 = 8 write column 5 four times and widen
    // the panorama by 3. A span with x1 > x2 after clipping, or with x1 == x2, does nothing and
    // still returns true.
    const int d = x2 - x1;
    const qint64 bytes = PanoBytes(qint64(PanoWidth) + d, PanoHeight, ViewPoints);
    // The buffer grows before repeatUnit runs, because that function expects the room to be there.
    // A failed resize leaves the buffer and the sizes untouched.
    if (qint64(PanoWidth) + d > INT_MAX || bytes < 0 || !Buffer.resize(bytes)) {
        report(NoMemoryText);
        return false;
    }
    repeatUnit(Buffer.data(), qint64(ViewPoints) * PanoHeight, PanoWidth, 3, x1, d);
    PanoWidth += d;
    return true;
}

bool MAIN::InsertVert(int y1, int y2)
{
    if (!Consistent())
        return false;
    if (!clipSpan(y1, y2, PanoHeight) || y1 == y2)
        return true;
    const int d = y2 - y1;
    const qint64 bytes = PanoBytes(PanoWidth, qint64(PanoHeight) + d, ViewPoints);
    if (qint64(PanoHeight) + d > INT_MAX || bytes < 0 || !Buffer.resize(bytes)) {
        report(NoMemoryText);
        return false;
    }
    repeatUnit(Buffer.data(), ViewPoints, PanoHeight, RowBytes(), y1, d);
    PanoHeight += d;
    return true;
}

void MAIN::Reverse(int x1, int x2)
{
    if (!Consistent())
        return;
    if (!clipSpan(x1, x2, PanoWidth) || x1 == x2)
        return;
    const qint64 rows = qint64(ViewPoints) * PanoHeight;
    const qint64 rowBytes = RowBytes();
    unsigned char *p = Buffer.data() + qint64(x1) * 3;
    for (qint64 r = 0; r < rows; ++r, p += rowBytes)
        reversePixels(p, x2 - x1 + 1);
}

void MAIN::MirrorHoriz()
{
    if (!Consistent())
        return;
    if (PanoWidth < 2)
        return;
    Reverse(0, PanoWidth - 1);
}

void MAIN::MirrorVert()
{
    if (!Consistent())
        return;
    if (PanoHeight < 2)
        return;
    const qint64 rowBytes = RowBytes();
    for (int l = 0; l < ViewPoints; ++l) {
        unsigned char *layer = Layer(l);
        for (int k = 0; k < PanoHeight / 2; ++k)
            swapBytes(layer + k * rowBytes, layer + qint64(PanoHeight - 1 - k) * rowBytes,
                      rowBytes);
    }
}

void MAIN::ChangePanoOrder()
{
    if (!Consistent())
        return;
    if (ViewPoints < 2)
        return;
    for (int k = 0; k < ViewPoints / 2; ++k)
        swapBytes(Layer(k), Layer(ViewPoints - 1 - k), LayerBytes());
}

void MAIN::DeleteCurrentPano()
{
    if (!Consistent())
        return;
    if (ViewPoints <= 0 || CurItem < 0 || CurItem >= ViewPoints)
        return;
    // Deleting the only layer frees the buffer but keeps PanoWidth and PanoHeight. Consistent
    // still holds, since PanoBytes with 0 layers is 0.
    if (ViewPoints == 1) {
        ViewPoints = 0;
        BuildViewPoints = 0;
        CurItem = 0;
        Buffer.clear();
        return;
    }
    const qint64 layer = LayerBytes();
    const qint64 after = qint64(ViewPoints - 1 - CurItem) * layer;
    // Layers after the current one slide down by one. With CurItem the last layer, after is 0, so
    // only the size shrinks and CurItem steps back to the new last layer.
    if (after > 0)
        std::memmove(Layer(CurItem), Layer(CurItem + 1), size_t(after));
    ViewPoints -= 1;
    BuildViewPoints = ViewPoints;
    Buffer.resize(qint64(ViewPoints) * layer);
    if (CurItem >= ViewPoints)
        CurItem = ViewPoints - 1;
}

// ---------------------------------------------------------------------------------------
// Undo

bool MAIN::Backup()
{
    if (!BackupBuffer.assign(Buffer)) {
        // assign may have emptied BackupBuffer before failing, so the old backup is no longer
        // offered to Undo.
        m_hasBackup = false;
        report(NoMemoryText);
        return false;
    }
    BackupWidth = PanoWidth;
    BackupHeight = PanoHeight;
    BackupViewPoints = ViewPoints;
    m_hasBackup = true;
    return true;
}

bool MAIN::Undo()
{
    if (!m_hasBackup)
        return false;
    // Copy aside first, so that a failed copy leaves the current panorama whole.
    if (Buffer.size() != BackupBuffer.size()) {
        ByteBuffer copy;
        if (!copy.assign(BackupBuffer)) {
            report(NoMemoryText);
            return false;
        }
        Buffer.swap(copy);
    } else {
        // Equal sizes reuse the block, and assign's same-size path cannot fail. The backup is
        // kept, so Undo can be repeated.
        Buffer.assign(BackupBuffer);
    }
    PanoWidth = BackupWidth;
    PanoHeight = BackupHeight;
    ViewPoints = BackupViewPoints;
    BuildViewPoints = BackupViewPoints;
    return true;
}

// ---------------------------------------------------------------------------------------

int getTrueCoord(int lo, int hi, int v)
{
    if (lo <= v && v <= hi)
        return v;
    // Adding 65536 only ever raises v, so a value above the window never enters it, and the
    // 32-bit value would at last wrap negative: 0.
    if (v > hi)
        return 0;
    const qint64 first = qint64(v) + 65536;
    if (first < 0)
        return 0;
    // steps is the ceiling of (lo - v) / 65536, the fewest additions of 65536 that reach lo. For
    // example, lo 60000, hi 70000 and v -1000 give steps 1 and a result of 64536; with hi 64000
    // the result is past hi, and 0 is returned.
    const qint64 steps = (qint64(lo) - v + 65535) / 65536;
    const qint64 result = qint64(v) + steps * 65536;
    if (result > hi || result > INT_MAX)
        return 0;
    return int(result);
}

} // namespace talvex
