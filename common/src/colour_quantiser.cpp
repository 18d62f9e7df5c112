/*
 * Reduces a frame to a palette of at most 256 colours and turns each row into palette indices. The
 * constructor first tries scanExact, which gathers the distinct opaque colours into an
 * open-addressed table. If there are too many, medianCut builds a palette from a sampled
 * histogram, refines it, and sets up per-cell candidate lists that nearest builds lazily. mapRow
 * then looks up each pixel either in the table or with nearest. Colours are packed with pixel byte
 * 0 in the low bits. Opaque entries come first, and any transparent entry sits last, at index
 * m_opaqueCount.
 */
#include "colour_quantiser.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

namespace picture_io {

namespace {

// At most 256 keys fill a quarter of the table, so probe chains stay short and a free slot always
// exists for a probe loop to end on.
constexpr int kTableSize = 1024; // power of two, over four times 256
// This caps the sample near 2^19 pixels. For example, 4096 x 4096 = 16,777,216 pixels gives a step
// of 32 and 524,288 samples.
constexpr qint64 kMaxSamples = qint64(1) << 19;
constexpr int kRefineRounds = 3;

inline quint32 pixel_rgb(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16);
}

inline int channel(quint32 rgb, int c)
{
    return int((rgb >> (8 * c)) & 0xFF);
}

inline int slot_of(quint32 rgb)
{
    // Multiplies and keeps the top 10 bits of the 32-bit product, which gives a slot in 0..1023.
    return int((rgb * 2654435761u) >> 22) & (kTableSize - 1);
}

struct Entry
{
    quint32 rgb;
    quint32 count;
};

// A run [begin, end) of histogram entries, with its pixel total and its widest channel (axis) and
// that channel's spread (range).
struct Box
{
    int begin, end;
    quint64 count = 0;
    int axis = 0;
    int range = 0;
};

void measure(Box &box, const std::vector<Entry> &hist)
{
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    box.count = 0;
    for (int i = box.begin; i < box.end; ++i) {
        box.count += hist[i].count;
        for (int c = 0; c < 3; ++c) {
            const int v = channel(hist[i].rgb, c);
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
        }
    }
    // Starting below zero makes a one-colour box get range 0 and axis 0.
    box.range = -1;
    for (int c = 0; c < 3; ++c) {
        if (hi[c] - lo[c] > box.range) {
            box.range = hi[c] - lo[c];
            box.axis = c;
        }
    }
}

} // namespace

FrameQuantiser::FrameQuantiser(const QImage &frame, std::optional<QRgb> key)
    : m_frame(frame), m_rows(frame, row_layout(frame)),
      m_bytes(row_layout(frame) == QImage::Format_ARGB32 ? 4 : 3),
      m_alpha(frame.hasAlphaChannel())
{
    if (key)
        m_key = quint32(*key) & 0xFFFFFFu;
    // If exact colours fail, the entries scanExact pushed are cleared by medianCut.
    if (!scanExact())
        medianCut();
}

bool FrameQuantiser::scanExact()
{
    // A stored key always has bit 24 set, so black can be stored even though 0 marks a free slot.
    m_tableKeys.assign(kTableSize, 0);
    m_tableValues.assign(kTableSize, 0);
    const int w = m_frame.width(), h = m_frame.height();
    // No pixel packs to this value, so the first pixel is never skipped. Runs of one colour then
    // cost a single lookup.
    quint32 last = 0xFFFFFFFFu;
    for (int y = 0; y < h; ++y) {
        const uchar *p = m_rows.row(y);
        for (int x = 0; x < w; ++x, p += m_bytes) {
            const quint32 rgb = pixel_rgb(p);
            if ((m_alpha && p[3] < 128) || (m_key && rgb == *m_key)) {
                m_sawTransparent = true;
                continue;
            }
            if (rgb == last)
                continue;
            last = rgb;
            int slot = slot_of(rgb);
            while (m_tableKeys[slot] && m_tableKeys[slot] != (rgb | 0x1000000u))
                slot = (slot + 1) & (kTableSize - 1);
            if (m_tableKeys[slot])
                continue;
            // The 257th distinct colour stops the scan early, so m_sawTransparent may miss later
            // transparent pixels.
            if (m_palette.size() == 256)
                return false;
            m_tableKeys[slot] = rgb | 0x1000000u;
            m_tableValues[slot] = uchar(m_palette.size());
            m_palette.push_back(rgb);
        }
    }
    // 256 opaque colours plus a transparent one would need 257 entries.
    if (m_palette.size() + (m_sawTransparent ? 1 : 0) > 256)
        return false;
    m_exact = true;
    m_opaqueCount = int(m_palette.size());
    if (m_sawTransparent) {
        m_transparent = m_opaqueCount;
        m_palette.push_back(m_key.value_or(0));
    }
    return true;
}

// rgb must be a colour scanExact stored. Otherwise the probe never finds it and never stops.
// mapRow only calls this on exact frames.
int FrameQuantiser::tableFind(quint32 rgb) const
{
    int slot = slot_of(rgb);
    while (m_tableKeys[slot] != (rgb | 0x1000000u))
        slot = (slot + 1) & (kTableSize - 1);
    return m_tableValues[slot];
}

void FrameQuantiser::medianCut()
{
    m_palette.clear();
    m_tableKeys.clear();
    m_tableValues.clear();
    // Reserves on the mere chance of transparency, because an aborted scanExact may not have seen
    // every transparent pixel.
    const bool reserve = m_sawTransparent || m_key || m_alpha;
    const int target = reserve ? 255 : 256;

    // An even sample of the opaque pixels, as a histogram of distinct colours: the first
    // opaque pixel of every run of step pixels (in row order), so that transparency in a
    // pattern that matches the step cannot hide the opaque pixels.
    const int w = m_frame.width(), h = m_frame.height();
    const qint64 total = qint64(w) * h;
    const qint64 step = std::max<qint64>(1, total / kMaxSamples);
    std::vector<quint32> samples;
    samples.reserve(size_t(total / step + 1));
    // Pushes the first opaque pixel in [i, end), crossing rows as needed. A fully transparent run
    // adds nothing.
    const auto takeFirstOpaque = [&](qint64 i, qint64 end) {
        while (i < end) {
            const int y = int(i / w);
            const qint64 rowStart = qint64(y) * w, rowEnd = std::min(end, rowStart + w);
            const uchar *p = m_rows.row(y) + (i - rowStart) * m_bytes;
            for (; i < rowEnd; ++i, p += m_bytes) {
                const quint32 rgb = pixel_rgb(p);
                if (!((m_alpha && p[3] < 128) || (m_key && rgb == *m_key))) {
                    samples.push_back(rgb);
                    return;
                }
            }
        }
    };
    for (qint64 start = 0; start < total; start += step)
        takeFirstOpaque(start, std::min(start + step, total));
    // Sorting brings equal colours together, so each run becomes one histogram entry.
    std::sort(samples.begin(), samples.end());
    std::vector<Entry> hist;
    for (const quint32 rgb : samples) {
        if (hist.empty() || hist.back().rgb != rgb)
            hist.push_back({rgb, 0});
        ++hist.back().count;
    }
    samples = {};

    // Split the box with the most pixels times its longest side at its weighted median.
    std::vector<Box> boxes;
    if (!hist.empty()) {
        boxes.push_back({0, int(hist.size())});
        measure(boxes[0], hist);
    }
    // With no opaque sample, boxes stays empty and the palette has no opaque entry. mapRow then
    // maps opaque pixels to 0.
    while (int(boxes.size()) < target) {
        int best = -1;
        quint64 bestScore = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            // A box of 1000 pixels with range 200 scores 200000, which beats 5000 pixels with
            // range 30 at 150000. Distinct colours always differ somewhere, so a box holding more
            // than one entry has a score above 0.
            const quint64 score = boxes[i].count * quint64(boxes[i].range);
            if (boxes[i].end - boxes[i].begin > 1 && score > bestScore) {
                best = i;
                bestScore = score;
            }
        }
        if (best < 0)
            break;
        Box &box = boxes[best];
        const int axis = box.axis;
        std::sort(hist.begin() + box.begin, hist.begin() + box.end,
                  [axis](const Entry &a, const Entry &b) { return channel(a.rgb, axis) < channel(b.rgb, axis); });
        quint64 sum = 0;
        int split = box.begin;
        // This finds the weighted median. With counts 5,1,1,1, half is 4. The 5 already exceeds
        // it, so split stays at begin and the clamp then makes the halves {5} and {1,1,1}.
        while (split < box.end - 1 && sum + hist[split].count <= box.count / 2)
            sum += hist[split++].count;
        // The clamp keeps both halves non-empty.
        split = std::clamp(split, box.begin + 1, box.end - 1);
        Box upper{split, box.end};
        // box is measured before push_back, because growing the vector may move the element it
        // refers to.
        box.end = split;
        measure(box, hist);
        measure(upper, hist);
        boxes.push_back(upper);
    }
    for (const Box &box : boxes) {
        quint64 s[3] = {0, 0, 0};
        for (int i = box.begin; i < box.end; ++i)
            for (int c = 0; c < 3; ++c)
                s[c] += quint64(channel(hist[i].rgb, c)) * hist[i].count;
        quint32 rgb = 0;
        for (int c = 0; c < 3; ++c)
            rgb |= quint32((s[c] + box.count / 2) / box.count) << (8 * c);
        m_palette.push_back(rgb);
    }
    m_opaqueCount = int(m_palette.size());

    // Move each entry to the mean of the sampled colours nearest to it.
    for (int round = 0; round < kRefineRounds && m_opaqueCount > 1; ++round) {
        // Candidate lists depend on the palette, so they are cleared once per round after the
        // entries move.
        resetCells();
        std::vector<std::array<quint64, 4>> sums(size_t(m_opaqueCount), {0, 0, 0, 0});
        for (const Entry &e : hist) {
            auto &s = sums[size_t(nearest(e.rgb))];
            for (int c = 0; c < 3; ++c)
                s[c] += quint64(channel(e.rgb, c)) * e.count;
            s[3] += e.count;
        }
        for (int i = 0; i < m_opaqueCount; ++i) {
            const auto &s = sums[size_t(i)];
            // An entry nearest to no sampled colour keeps its value.
            if (!s[3])
                continue;
            quint32 rgb = 0;
            for (int c = 0; c < 3; ++c)
                rgb |= quint32((s[c] + s[3] / 2) / s[3]) << (8 * c);
            m_palette[size_t(i)] = rgb;
        }
    }
    // A final reset makes mapRow's cells match the refined palette.
    resetCells();
    if (reserve) {
        m_transparent = m_opaqueCount;
        m_palette.push_back(m_key.value_or(0));
    }
}

// There are 32768 cells of 8 x 8 x 8 values, and a start of -1 means not built yet.
void FrameQuantiser::resetCells()
{
    m_cellStart.assign(32 * 32 * 32, -1);
    m_cellCount.assign(32 * 32 * 32, 0);
    m_candidates.clear();
}

// The entries that can be nearest to some colour of the cell: those whose least distance to
// the cell is within the smallest greatest distance of any entry.
void FrameQuantiser::buildCell(int cell)
{
    // A cell index holds 5 bits per channel with channel 0 lowest. The cell spans lo..lo+7 in each
    // channel.
    int lo[3];
    for (int c = 0; c < 3; ++c)
        lo[c] = ((cell >> (5 * c)) & 31) << 3;
    // bound is the least, over entries, of an entry's greatest squared distance to the cell. An
    // entry whose least distance exceeds it loses to that entry everywhere in the cell. For
    // example, value 0 against cell 8..15 has a least distance of 8 and a greatest of 15.
    int bound = INT_MAX;
    std::vector<int> &minDist = m_minDist;
    minDist.resize(size_t(m_opaqueCount));
    for (int i = 0; i < m_opaqueCount; ++i) {
        int dmin = 0, dmax = 0;
        for (int c = 0; c < 3; ++c) {
            const int v = channel(m_palette[size_t(i)], c);
            const int below = lo[c] - v, above = v - (lo[c] + 7);
            const int d = below > 0 ? below : (above > 0 ? above : 0);
            const int far = std::max(std::abs(v - lo[c]), std::abs(v - lo[c] - 7));
            dmin += d * d;
            dmax += far * far;
        }
        minDist[size_t(i)] = dmin;
        bound = std::min(bound, dmax);
    }
    m_cellStart[size_t(cell)] = int(m_candidates.size());
    for (int i = 0; i < m_opaqueCount; ++i)
        if (minDist[size_t(i)] <= bound)
            m_candidates.push_back(uchar(i));
    // The count never exceeds 256, so quint16 holds it.
    m_cellCount[size_t(cell)] = quint16(m_candidates.size() - size_t(m_cellStart[size_t(cell)]));
}

// Returns the candidate with the least squared RGB distance. On a tie the earlier candidate, that
// is the lower index, wins. It requires m_opaqueCount > 0 and cells that were reset after the last
// palette change.
int FrameQuantiser::nearest(quint32 rgb)
{
    const int b = channel(rgb, 0), g = channel(rgb, 1), r = channel(rgb, 2);
    const int cell = (b >> 3) | ((g >> 3) << 5) | ((r >> 3) << 10);
    if (m_cellStart[size_t(cell)] < 0)
        buildCell(cell);
    const uchar *candidate = m_candidates.data() + m_cellStart[size_t(cell)];
    const int count = m_cellCount[size_t(cell)];
    int best = 0, bestDist = INT_MAX;
    for (int i = 0; i < count; ++i) {
        const quint32 p = m_palette[candidate[i]];
        const int db = channel(p, 0) - b, dg = channel(p, 1) - g, dr = channel(p, 2) - r;
        const int d = db * db + dg * dg + dr * dr;
        if (d < bestDist) {
            bestDist = d;
            best = candidate[i];
        }
    }
    return best;
}

void FrameQuantiser::mapRow(int y, uchar *indices)
{
    const uchar *p = m_rows.row(y);
    const int w = m_frame.width();
    // Caches the index of the previous colour, so a run of one colour costs one lookup.
    quint32 last = 0xFFFFFFFFu;
    uchar lastIndex = 0;
    for (int x = 0; x < w; ++x, p += m_bytes) {
        const quint32 rgb = pixel_rgb(p);
        if ((m_alpha && p[3] < 128) || (m_key && rgb == *m_key)) {
            indices[x] = uchar(m_transparent);
            continue;
        }
        if (rgb != last) {
            last = rgb;
            lastIndex = uchar(m_exact ? tableFind(rgb) : (m_opaqueCount ? nearest(rgb) : 0));
        }
        indices[x] = lastIndex;
    }
}

} // namespace picture_io
