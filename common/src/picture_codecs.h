#pragma once
// Internals of the picture-file modules: decoders over a whole file held in memory,
// encoders onto an open device, and the checks they share. Every failure is a FileError
// naming the file. Callers outside the picture-file modules use picture_files.h.

#include "file_error.h"
#include "toolkit_reasons.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <thread>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "Format_ARGB32 rows are read as bytes blue, green, red, alpha");

namespace picture_io {

// The most pixels a decoded picture may have; larger declared sizes are refused before
// anything is allocated. 2^31 unless lowered (the fuzz targets lower it).
qint64 pixel_limit();
void set_pixel_limit(qint64 pixels);

// FileError when a side is below 1 or over kMaxSide, or the size is over the pixel limit.
void check_picture_size(qint64 width, qint64 height, const QString &fileName);
// Beyond this many bytes a decoded picture must be one that its file's data can produce.
constexpr qint64 kUncheckedPictureBytes = qint64(256) << 20;

// FileError naming the size when a picture of width x height pixels of bytesPerPixel bytes
// takes over kUncheckedPictureBytes while beyondData says that the file's data cannot produce
// that many pixels even at its format's greatest compression.
void check_data_claim(qint64 width, qint64 height, int bytesPerPixel, bool beyondData, const QString &fileName);
// What a decoder checks before it allocates anything of the picture's size: check_picture_size,
// check_data_claim, then check_memory_budget.
void check_decoded_size(qint64 width, qint64 height, int bytesPerPixel, bool beyondData, const QString &fileName,
                        qint64 workBytes = 0);
// FileError naming the size when a picture of width x height pixels of bytesPerPixel bytes, with
// workBytes the decoder needs beside it, does not fit the memory budget (memory_budget.h). A
// picture the programs could not open whole is refused also where only a part of it is kept.
void check_memory_budget(qint64 width, qint64 height, int bytesPerPixel, const QString &fileName,
                         qint64 workBytes = 0);
// The work a decoder does for a picture is counted before and as the file is read and bounded,
// so that a small file cannot keep a reader busy for many seconds: a JPEG's scans each go
// through the blocks of their components, a reduced PNG's passes through their own rows.
// The bound is absolute, set from what decoding costs (measured with libjpeg-turbo on a busy
// machine: a scan goes through a block it holds no data for in about 7 ns, a refinement scan in
// about 45 ns, and each scan costs about half a microsecond besides): a whole read may spend a
// few seconds on its scans beyond the passes a usual progression makes over the picture
// (libjpeg's own script goes through the brightness blocks six times). A camera-size photo
// passes with any usual script, a scan for each coefficient among them; 499 scans over a
// 16000 x 16000 picture do not.
constexpr qint64 kMaxScanBlocks = qint64(1) << 27;
constexpr int kUsualScanPasses = 12;
// What one scan costs besides its blocks, counted as blocks.
constexpr qint64 kScanCostInBlocks = 64;
// A read for a box (a thumbnail, a card, a slide) shows a few hundred thousand pixels at most,
// yet decodes every scan of a JPEG, held to the whole read's bound above, and every pass of an
// interlaced PNG. A reduced PNG decodes at most this many samples (a row its bytes once per
// pass that holds it): the passes of a picture ten times a camera's (536 million pixels with
// alpha), several seconds. Only a picture that a whole read would hold in 2 GB or more is
// beyond it...
constexpr qint64 kBoxWorkSamples = qint64(1) << 31;
// ...and a read for a box holds at most this much memory beside the picture it keeps (a
// progressive JPEG's coefficients: 576 MB for 12000 x 8000 with full-size colour), so that the
// reads of a thumbnail list side by side stay within the machine.
constexpr qint64 kBoxWorkBytes = qint64(640) << 20;
// FileError naming the size when work passes limit (both in the same unit).
void check_work(qint64 work, qint64 limit, qint64 width, qint64 height, const QString &fileName);
// FileError naming the size when a read for a box needs more than kBoxWorkBytes (or the memory
// budget) beside what it keeps.
void check_box_memory(qint64 width, qint64 height, qint64 workBytes, const QString &fileName);
// The markers and scans of a JPEG file walked as libjpeg reads them, as its bytes come in:
// bytes before a marker and fill bytes are skipped, a marker's segment is skipped by its length
// (so that the end marker of a thumbnail inside one is not taken for the picture's), and a
// scan's coded data runs to the first marker that is not a restart.
class JpegMarkers
{
public:
    enum class State {
        Going,   // more bytes are needed
        Ended,   // the end marker is walked: end() is the picture's length
        Damaged, // a marker's length is below 2: libjpeg refuses the file there
    };
    // Walks on over the file's first size bytes at data: each call with the bytes of the call
    // before and maybe more (data may move). The start marker is not checked.
    State walk(const uchar *data, qsizetype size);
    qsizetype end() const { return m_end; }
    // Whether a frame header is walked, and the size the first one gives.
    bool sawFrame() const { return m_sawFrame; }
    QSize frame() const { return m_frame; }
    // Whether a scan came before any frame header.
    bool scanBeforeFrame() const { return m_scanBeforeFrame; }
    // The scans walked, and how many of them hold the component of each id.
    qint64 scans() const { return m_scans; }
    qint64 scansOfComponent(int id) const { return m_scansOf[id & 255]; }
    // Where the coded data of the scan being walked ends at the latest: its start and the most a
    // scan of the frame's blocks can code. Coded data runs to the next marker; where none comes
    // (the end marker missing and something else after the picture) the picture ends there.
    // -1 outside a scan.
    qsizetype scanLimit() const;
    // Where the walk goes on: the bytes before it are not looked at again. Beyond the bytes
    // walked when a segment reaches past them.
    qsizetype position() const { return m_at; }
    // The first count bytes are gone: the next walk is over the bytes that followed them.
    void drop(qsizetype count);

private:
    qsizetype m_at = 2;
    qsizetype m_end = -1;
    bool m_inScan = false;
    qsizetype m_scanStart = -1;
    bool m_scanBeforeFrame = false;
    bool m_sawFrame = false;
    QSize m_frame;
    qint64 m_frameBlocks = 0;
    qint64 m_scans = 0;
    qint64 m_scansOf[256] = {};
};

// The length of the PNG at the start of data: up to and with its IEND chunk, walked by the
// chunks' lengths; -1 while the bytes so far do not reach it, -2 when its chunks are damaged.
qsizetype png_end(const uchar *data, qsizetype size);
// The length of the GIF at the start of data as its reader takes it: up to the end of its first
// frame's data and the byte after it (the next frame or the trailer), walked by the blocks'
// lengths; -1 while the bytes so far do not reach it. A block of no known kind ends it there,
// where the reader refuses the file.
qsizetype gif_end(const uchar *data, qsizetype size);
// The length of the BMP at the start of data that its header gives: to the end of its rows, or
// for run-length data the most a picture of its size can take; -1 while the bytes so far do not
// hold the header. The file's size field is not looked at: many writers leave it 0.
qsizetype bmp_end(const uchar *data, qsizetype size);

// Reads the open file on from its position into data, in growing parts, for a walk over its
// start that needs as much of it as its structure tells (JpegMarkers, png_end): first until data
// holds `first` bytes, then each time until it holds the length next(data, ended) gives, with
// ended true when the file ended before the part was read whole. Stops when next gives no more
// than data holds, or when the file has ended. Only the new part of data is read each time, so a
// walk that goes on from where it stopped reads each byte once. FileError when a read fails.
void read_growing(QFile &file, QByteArray &data, qint64 first, const QString &fileName,
                  const std::function<qint64(const QByteArray &data, bool ended)> &next);

// The format whose signature data starts with ("PNG", "JPEG", "GIF", "BMP"), or null.
const char *format_of_signature(const uchar *data, qsizetype size);

// A new, uninitialised image; FileError when a side is below 1, the size is over the pixel
// limit or the memory cannot be had. A large picture gets memory of its own, aligned to and
// offered for huge pages where the system allows them: a few dozen page faults fill it instead
// of thousands, and later passes over it miss the TLB less.
QImage new_image(qint64 width, qint64 height, QImage::Format format, const QString &fileName);

// From this many bytes a picture counts as large.
constexpr qsizetype kLargePictureBytes = qsizetype(8) << 20;

// Faults a new large picture's memory in on a helper thread, from the top down, while the
// caller fills its rows: the kernel clears the pages beside the decoder instead of inside it.
// Does nothing for small pictures, where the thread would cost more than it saves, and where
// the system cannot prefault. Stops early and is joined when destroyed.
class PrefaultPages
{
public:
    explicit PrefaultPages(QImage &image);
    ~PrefaultPages();
    PrefaultPages(const PrefaultPages &) = delete;
    PrefaultPages &operator=(const PrefaultPages &) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The reason to give when data does not start the way the expected format does, naming the
// format it does hold when that is one of ours.
QString not_a_picture(const char *expected, const uchar *data, qsizetype size);
QString truncated_reason();

struct Reduction;

// Without a reduction the whole picture; with one, what it keeps (reduced_decoding.h).
QImage decode_bmp(const uchar *data, qsizetype size, const QString &fileName, const Reduction *reduction = nullptr);
QImage decode_png(const uchar *data, qsizetype size, const QString &fileName, const Reduction *reduction = nullptr);
// With a box (both sides above 0) the picture may come at 1/2, 1/4 or 1/8 of its size, the
// smallest that still holds the picture fitted into the box (proportions kept) pixel for pixel,
// decoded that small by the library: much faster, and a fraction of the memory. fullSize, when
// given, receives the size the file declares.
QImage decode_jpeg(const uchar *data, qsizetype size, const QString &fileName, int boxWidth = 0,
                   int boxHeight = 0, QSize *fullSize = nullptr);
QImage decode_gif(const uchar *data, qsizetype size, const QString &fileName, const Reduction *reduction = nullptr);

// The layout an encoder takes rows in: ARGB32 for images with alpha (and RGB32, which has
// the same bytes), BGR888 otherwise.
QImage::Format row_layout(const QImage &image);

// Rows of an image in BGR888 or ARGB32 layout. Images already in that layout (or RGB32 for
// ARGB32) are read in place; others are converted a band of rows at a time, so memory stays
// small whatever the picture's size. Fastest when rows are asked for in order, either way.
class RowSource
{
public:
    RowSource(const QImage &image, QImage::Format layout);
    const uchar *row(int y);

private:
    const QImage &m_image;
    QImage::Format m_layout;
    bool m_direct;
    QImage m_band;
    int m_bandTop = 0;
};

// The blue, green and red bytes of a colour held as blue | green << 8 | red << 16 (the
// palette entries of the readers), written at dst.
inline void put_bgr(uchar *dst, quint32 colour)
{
    dst[0] = uchar(colour);
    dst[1] = uchar(colour >> 8);
    dst[2] = uchar(colour >> 16);
}

// n pixels of 4 bytes (blue, green, red, anything) packed into 3 bytes each.
inline void bgrx_to_bgr(uchar *dst, const uchar *src, int n)
{
    for (int x = 0; x < n; ++x, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

// Writes all bytes or raises FileError.
void write_all(QIODevice &out, const void *data, qint64 size, const QString &fileName);

// Encoders; the caller has checked that the image is not null.
void encode_bmp(const QImage &image, QIODevice &out, const QString &fileName);
// level: zlib compression 0 (none) to 9 (smallest); below 0 the toolkit's default, 6.
void encode_png(const QImage &image, bool alpha, QIODevice &out, const QString &fileName, int level = -1);
void encode_jpeg(const QImage &image, int quality, QIODevice &out, const QString &fileName);

// No side may be longer than this (the libraries' row buffers grow with the width).
constexpr qint64 kMaxSide = qint64(1) << 24;
constexpr int kJpegMaxSide = 65500;
constexpr int kGifMaxSide = 65535;

} // namespace picture_io
