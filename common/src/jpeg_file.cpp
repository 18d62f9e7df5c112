// JPEG through libjpeg-turbo's libjpeg interface, rows straight to and from blue, green,
// red. Grey pictures read as colour; CMYK and YCCK pictures are turned into colour here.
// libjpeg's default error handler ends the process, so ours jumps back to the step that
// called the library; each such step sits in a small function that sets the jump point and
// holds nothing that needs destroying. A file or a scan that ends early is an error, not a
// picture finished in grey: otherwise a few bytes could stand for a picture of any size.

#include "picture_codecs.h"
#include "reduced_decoding.h"

#include <cstdio> // jpeglib.h needs FILE
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace picture_io {

namespace {

// An arithmetic-coded scan whose data ends before its last row of blocks is finished by the
// library from zeros it feeds in. A one-colour picture rightly codes to a few bytes, so its data
// ends early too; up to this many pixels that is harmless. A larger picture must have data that
// reaches its last row of blocks, so that a few bytes cannot stand for gigabytes.
constexpr qint64 kArithFromZerosPixels = qint64(1) << 28;

struct JpegError
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    bool truncated = false;
    bool tooMuchWork = false;
    // The blocks the scans read so far have gone through (each scan's cost besides counted as
    // blocks), and the most they may.
    qint64 work = 0;
    qint64 workLimit = LLONG_MAX;
    int countedScan = 0;
    bool arithmeticMustReachLastRow = false;
};

[[noreturn]] void on_jpeg_error(j_common_ptr cinfo)
{
    auto *e = reinterpret_cast<JpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

void on_jpeg_message(j_common_ptr cinfo, int level)
{
    // Warnings are ignored (damaged data is decoded as well as it can be), except running
    // out of data: at the end of the file, or at a marker before a scan is complete.
    if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) {
        reinterpret_cast<JpegError *>(cinfo->err)->truncated = cinfo->err->msg_code == JWRN_JPEG_EOF;
        on_jpeg_error(cinfo);
    }
}

void no_output(j_common_ptr)
{
}

// Called by the library before each row of blocks it decodes (and each row it gives out).
void on_jpeg_progress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto *e = reinterpret_cast<JpegError *>(cinfo->err);
    // A new scan: its work is counted before any of it is decoded.
    if (d->input_scan_number != e->countedScan) {
        e->countedScan = d->input_scan_number;
        for (int c = 0; c < d->comps_in_scan; ++c)
            e->work += qint64(d->cur_comp_info[c]->width_in_blocks) * d->cur_comp_info[c]->height_in_blocks;
        e->work += kScanCostInBlocks;
        if (e->work > e->workLimit) {
            e->tooMuchWork = true;
            std::longjmp(e->jump, 1);
        }
    }
    // The arithmetic decoder meets a marker without a word and goes on with zeros; Huffman data
    // that ends early gives JWRN_HIT_MARKER above. Restart markers belong to the scan.
    const int marker = d->unread_marker;
    if (e->arithmeticMustReachLastRow && d->arith_code && marker != 0 && (marker < JPEG_RST0 || marker > JPEG_RST0 + 7)
        && d->input_iMCU_row < d->total_iMCU_rows) {
        cinfo->err->msg_code = JWRN_HIT_MARKER;
        on_jpeg_error(cinfo);
    }
}

void init_error(JpegError &e)
{
    jpeg_std_error(&e.pub);
    e.pub.error_exit = on_jpeg_error;
    e.pub.emit_message = on_jpeg_message;
    e.pub.output_message = no_output;
}

struct JpegDecoder
{
    jpeg_decompress_struct cinfo{};
    JpegError error;
    jpeg_progress_mgr progress{};
    bool created = false;
    bool cmyk = false;

    JpegDecoder()
    {
        init_error(error);
        cinfo.err = &error.pub;
        progress.progress_monitor = on_jpeg_progress;
    }
    ~JpegDecoder()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

// With a box, the output is made at 1/8, 1/4 or 1/2 of the picture's size, the smallest that
// still holds the picture fitted into the box (its proportions kept) pixel for pixel.
bool read_jpeg_header(JpegDecoder &j, const uchar *data, qsizetype size, size_t memoryLimit, int boxWidth,
                      int boxHeight)
{
    if (setjmp(j.error.jump))
        return false;
    jpeg_create_decompress(&j.cinfo);
    j.created = true;
    j.cinfo.progress = &j.progress;
    j.cinfo.mem->max_memory_to_use = long(std::min<size_t>(memoryLimit, size_t(LONG_MAX)));
    jpeg_mem_src(&j.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&j.cinfo, TRUE);
    j.cmyk = j.cinfo.jpeg_color_space == JCS_CMYK || j.cinfo.jpeg_color_space == JCS_YCCK;
    j.cinfo.out_color_space = j.cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&j.cinfo);
    if (boxWidth > 0 && boxHeight > 0) {
        const QSize fit = fitted_size(j.cinfo.image_width, j.cinfo.image_height, boxWidth, boxHeight);
        for (unsigned denominator : {8u, 4u, 2u, 1u}) {
            j.cinfo.scale_num = 1;
            j.cinfo.scale_denom = denominator;
            jpeg_calc_output_dimensions(&j.cinfo);
            if (qint64(j.cinfo.output_width) >= fit.width() && qint64(j.cinfo.output_height) >= fit.height())
                break;
        }
    }
    return true;
}

bool read_jpeg_rows(JpegDecoder &j, uchar *bits, qsizetype bytesPerLine, uchar *cmykRow)
{
    if (setjmp(j.error.jump))
        return false;
    jpeg_start_decompress(&j.cinfo);
    const JDIMENSION width = j.cinfo.output_width;
    // Adobe writes CMYK inverted (0 is full ink); most CMYK files come from its programs.
    const bool inverted = j.cinfo.saw_Adobe_marker;
    while (j.cinfo.output_scanline < j.cinfo.output_height) {
        uchar *dst = bits + bytesPerLine * qsizetype(j.cinfo.output_scanline);
        if (!j.cmyk) {
            JSAMPROW rows[16];
            const JDIMENSION n = std::min<JDIMENSION>(16, j.cinfo.output_height - j.cinfo.output_scanline);
            for (JDIMENSION i = 0; i < n; ++i)
                rows[i] = dst + bytesPerLine * qsizetype(i);
            jpeg_read_scanlines(&j.cinfo, rows, n);
            continue;
        }
        JSAMPROW row = cmykRow;
        jpeg_read_scanlines(&j.cinfo, &row, 1);
        const uchar *src = cmykRow;
        for (JDIMENSION x = 0; x < width; ++x, src += 4, dst += 3) {
            unsigned c = src[0], m = src[1], y = src[2], k = src[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            dst[0] = uchar((y * k + 127) / 255);
            dst[1] = uchar((m * k + 127) / 255);
            dst[2] = uchar((c * k + 127) / 255);
        }
    }
    return true;
}

[[noreturn]] void throw_jpeg_read_error(const JpegDecoder &j, const QString &fileName)
{
    if (j.error.tooMuchWork)
        throw FileError(fileName, reasonText(Reason::PictureTooMuchWork)
                                      .arg(qint64(j.cinfo.image_width))
                                      .arg(qint64(j.cinfo.image_height)));
    if (j.error.truncated)
        throw FileError(fileName, truncated_reason());
    throw FileError(fileName, reasonText(Reason::JpegDamaged).arg(QString::fromLatin1(j.error.message)));
}

struct JpegOutput
{
    jpeg_destination_mgr pub;
    QIODevice *device;
    std::vector<JOCTET> buffer;
    bool failed = false;
};

void init_jpeg_output(j_compress_ptr cinfo)
{
    auto *out = reinterpret_cast<JpegOutput *>(cinfo->dest);
    out->pub.next_output_byte = out->buffer.data();
    out->pub.free_in_buffer = out->buffer.size();
}

void write_jpeg_bytes(j_compress_ptr cinfo, size_t n)
{
    auto *out = reinterpret_cast<JpegOutput *>(cinfo->dest);
    if (out->device->write(reinterpret_cast<const char *>(out->buffer.data()), qint64(n)) != qint64(n)) {
        out->failed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

boolean flush_jpeg_output(j_compress_ptr cinfo)
{
    auto *out = reinterpret_cast<JpegOutput *>(cinfo->dest);
    write_jpeg_bytes(cinfo, out->buffer.size());
    init_jpeg_output(cinfo);
    return TRUE;
}

void finish_jpeg_output(j_compress_ptr cinfo)
{
    auto *out = reinterpret_cast<JpegOutput *>(cinfo->dest);
    write_jpeg_bytes(cinfo, out->buffer.size() - out->pub.free_in_buffer);
}

struct JpegEncoder
{
    jpeg_compress_struct cinfo{};
    JpegError error;
    JpegOutput output;
    bool created = false;

    explicit JpegEncoder(QIODevice &device)
    {
        init_error(error);
        cinfo.err = &error.pub;
        output.pub.init_destination = init_jpeg_output;
        output.pub.empty_output_buffer = flush_jpeg_output;
        output.pub.term_destination = finish_jpeg_output;
        output.device = &device;
        output.buffer.resize(256 * 1024);
    }
    ~JpegEncoder()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
};

bool write_jpeg_rows(JpegEncoder &j, RowSource &rows, int width, int height, QImage::Format layout, int quality)
{
    if (setjmp(j.error.jump))
        return false;
    jpeg_create_compress(&j.cinfo);
    j.created = true;
    j.cinfo.dest = &j.output.pub;
    j.cinfo.image_width = JDIMENSION(width);
    j.cinfo.image_height = JDIMENSION(height);
    const bool four = layout == QImage::Format_ARGB32;
    j.cinfo.input_components = four ? 4 : 3;
    j.cinfo.in_color_space = four ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&j.cinfo);
    jpeg_set_quality(&j.cinfo, quality, TRUE);
    jpeg_start_compress(&j.cinfo, TRUE);
    while (j.cinfo.next_scanline < j.cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows.row(int(j.cinfo.next_scanline)));
        jpeg_write_scanlines(&j.cinfo, &row, 1);
    }
    jpeg_finish_compress(&j.cinfo);
    return true;
}

// The most coded data one scan can hold for a block: a DC difference (a code of up to 16 bits
// and 11 more) and 63 AC coefficients (up to 16 and 10 bits each) come to 209 bytes, a zero
// stuffed after every byte doubles that, and a restart marker may follow. Arithmetic coding
// codes real pictures smaller still.
constexpr qint64 kMostScanBytesPerBlock = 512;

// The blocks of the components that a frame header's data (after its length) names, each
// component's rows and columns of blocks rounded up to whole units of the largest sampling.
qint64 frame_blocks(const uchar *frame, qsizetype length)
{
    if (length < 6)
        return 0;
    const qint64 height = qint64(frame[1]) << 8 | frame[2], width = qint64(frame[3]) << 8 | frame[4];
    const int components = std::min<int>(frame[5], int((length - 6) / 3));
    int hMax = 1, vMax = 1;
    for (int c = 0; c < components; ++c) {
        hMax = std::max(hMax, frame[6 + 3 * c + 1] >> 4);
        vMax = std::max(vMax, frame[6 + 3 * c + 1] & 15);
    }
    qint64 blocks = 0;
    for (int c = 0; c < components; ++c) {
        const int h = std::max(1, frame[6 + 3 * c + 1] >> 4), v = std::max(1, frame[6 + 3 * c + 1] & 15);
        blocks += ((width * h + 8 * hMax - 1) / (8 * hMax) + h) * ((height * v + 8 * vMax - 1) / (8 * vMax) + v);
    }
    return blocks;
}

} // namespace

JpegMarkers::State JpegMarkers::walk(const uchar *data, qsizetype size)
{
    if (m_end >= 0)
        return State::Ended;
    auto be16 = [data](qsizetype at) { return int(data[at]) << 8 | data[at + 1]; };
    while (m_at < size) {
        const auto *ff = static_cast<const uchar *>(std::memchr(data + m_at, 0xFF, size_t(size - m_at)));
        if (!ff) {
            m_at = size;
            break;
        }
        const qsizetype at = ff - data;
        qsizetype next = at + 1;
        if (m_inScan) {
            // Coded data: a stuffed zero or a restart belongs to the scan; fill bytes lead to a
            // marker.
            if (next >= size) {
                m_at = at;
                break;
            }
            const uchar c = data[next];
            if (c == 0 || (c >= 0xD0 && c <= 0xD7)) {
                m_at = next + 1;
                continue;
            }
            m_inScan = false;
        }
        while (next < size && data[next] == 0xFF)
            ++next;
        if (next >= size) {
            m_at = next - 1;
            break;
        }
        const uchar marker = data[next];
        const qsizetype after = next + 1;
        if (marker == 0) { // not a marker: skipped with the bytes before it
            m_at = after;
            continue;
        }
        if (marker == 0xD9) {
            m_end = after;
            return State::Ended;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // markers without a length
            m_at = after;
            continue;
        }
        if (after + 2 > size) {
            m_at = at;
            break;
        }
        const int length = be16(after);
        if (length < 2) {
            m_at = at;
            return State::Damaged;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        const bool scan = marker == 0xDA;
        if ((frame && !m_sawFrame) || scan) {
            // The segment is read: its whole length, as libjpeg reads it.
            if (after + length > size) {
                m_at = at;
                break;
            }
            if (frame) {
                m_sawFrame = true;
                if (length >= 7)
                    m_frame = QSize(be16(after + 5), be16(after + 3));
                m_frameBlocks = frame_blocks(data + after + 2, length - 2);
            }
            if (scan) {
                ++m_scans;
                m_scanBeforeFrame = m_scanBeforeFrame || !m_sawFrame;
                const int components = length >= 3 ? data[after + 2] : 0;
                for (int k = 0; k < components && 3 + 2 * k < length; ++k)
                    ++m_scansOf[data[after + 3 + 2 * k]];
                m_inScan = true;
                m_scanStart = after + length;
            }
        }
        m_at = after + length;
    }
    return State::Going;
}

qsizetype JpegMarkers::scanLimit() const
{
    if (!m_inScan)
        return -1;
    return qsizetype(std::min<qint64>(m_scanStart + m_frameBlocks * kMostScanBytesPerBlock, LLONG_MAX / 2));
}

void JpegMarkers::drop(qsizetype count)
{
    m_at -= count;
    if (m_end >= 0)
        m_end -= count;
    m_scanStart -= count;
}

QImage decode_jpeg(const uchar *data, qsizetype size, const QString &fileName, int boxWidth, int boxHeight,
                   QSize *fullSize)
{
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8)
        throw FileError(fileName, not_a_picture("JPEG", data, size));
    JpegDecoder j;
    // Room for the whole-picture coefficient buffers of progressive files within the
    // pixel limit; anything beyond is refused by the library.
    const size_t memoryLimit = size_t(std::min<qint64>(pixel_limit(), qint64(1) << 40)) * 8 + (64 << 20);
    if (!read_jpeg_header(j, data, size, memoryLimit, boxWidth, boxHeight))
        throw_jpeg_read_error(j, fileName);
    if (fullSize)
        *fullSize = QSize(int(std::min<JDIMENSION>(j.cinfo.image_width, INT_MAX)),
                          int(std::min<JDIMENSION>(j.cinfo.image_height, INT_MAX)));
    // Every 8 x 8 block of every component costs at least one bit of Huffman-coded data (its
    // DC code); arithmetic coding has no such floor. A progressive file keeps the coefficients
    // of all its blocks, 128 bytes each, while it decodes.
    qint64 blocks = 0;
    for (int c = 0; c < j.cinfo.num_components; ++c)
        blocks += qint64(j.cinfo.comp_info[c].width_in_blocks) * j.cinfo.comp_info[c].height_in_blocks;
    const bool beyondData = !j.cinfo.arith_code && blocks / 8 > size;
    const bool forBox = boxWidth > 0 && boxHeight > 0;
    const qint64 coefficientBytes = j.cinfo.progressive_mode ? blocks * 128 : 0;
    // The scans' work is bounded absolutely beyond the passes of a usual progression. Read for a
    // box the bound is the same: the library decodes every scan of every block however small the
    // output, and a box takes any file the whole read takes. The file's scans are counted before
    // any is decoded, and counted again as the library decodes them.
    j.error.workLimit = kMaxScanBlocks + blocks * kUsualScanPasses;
    if (forBox)
        check_box_memory(j.cinfo.image_width, j.cinfo.image_height, coefficientBytes, fileName);
    JpegMarkers markers;
    markers.walk(data, size);
    qint64 scanWork = markers.scans() * kScanCostInBlocks;
    for (int c = 0; c < j.cinfo.num_components; ++c)
        scanWork += markers.scansOfComponent(j.cinfo.comp_info[c].component_id)
                    * j.cinfo.comp_info[c].width_in_blocks * j.cinfo.comp_info[c].height_in_blocks;
    check_work(scanWork, j.error.workLimit, j.cinfo.image_width, j.cinfo.image_height, fileName);
    j.error.arithmeticMustReachLastRow = qint64(j.cinfo.image_width) * j.cinfo.image_height > kArithFromZerosPixels;
    // Decoded smaller, the picture is still the whole one the file declares: the data must be
    // able to make it and it must fit the budget, as the decoded picture must with the work
    // beside it.
    const bool reduced = j.cinfo.output_width != j.cinfo.image_width || j.cinfo.output_height != j.cinfo.image_height;
    if (reduced)
        check_data_claim(j.cinfo.image_width, j.cinfo.image_height, 3, beyondData, fileName);
    check_decoded_size(j.cinfo.output_width, j.cinfo.output_height, 3, beyondData && !reduced, fileName,
                       coefficientBytes);
    if (reduced)
        check_memory_budget(j.cinfo.image_width, j.cinfo.image_height, 3, fileName);
    QImage image = new_image(j.cinfo.output_width, j.cinfo.output_height, QImage::Format_BGR888, fileName);
    const PrefaultPages prefault(image);
    std::vector<uchar> cmykRow(j.cmyk ? size_t(j.cinfo.output_width) * 4 : 0);
    if (!read_jpeg_rows(j, image.bits(), image.bytesPerLine(), cmykRow.data()))
        throw_jpeg_read_error(j, fileName);
    return image;
}

void encode_jpeg(const QImage &image, int quality, QIODevice &out, const QString &fileName)
{
    JpegEncoder j(out);
    const QImage::Format layout = row_layout(image);
    RowSource rows(image, layout);
    if (!write_jpeg_rows(j, rows, image.width(), image.height(), layout, std::clamp(quality, 1, 100))) {
        if (j.output.failed)
            throw FileError(fileName, reasonText(Reason::FileCannotBeWritten).arg(systemReason(out.errorString())));
        throw FileError(fileName, reasonText(Reason::JpegCannotBeMade).arg(QString::fromLatin1(j.error.message)));
    }
}

} // namespace picture_io
