/*
 * Five brush dabs share one pattern. beginDab checks the pictures and sizes and clears brush.pero.
 * The tool reads a window of BGR triples and computes new values for the cells it wants, marking
 * them with pero.set. finishDab then turns the marks into reach and writes only reached cells to
 * the result. The hue test comes from toneTables on the clamped current set. Only SmartDraw also
 * reports changed pixels to brush.pix. The order matters: marks set before beginDab would be
 * cleared.
 */
#include "brush_tools.h"

#include "window_cells.h"

#include <algorithm>
#include <vector>

namespace mirelka {

namespace {

bool isPicture(const QImage &pic, const QImage &result)
{
    // A null picture has no BGR888 format, so it fails here as well as a wrong size does.
    return pic.format() == QImage::Format_BGR888 && pic.size() == result.size();
}

// Common start of a dab: checks the pictures it reads, sizes the brush window to the radius
// and clears it. Returns the radius, or 0 when the dab cannot run.
int beginDab(BrushContext &brush, bool needSource, bool needSnapshot)
{
    const QImage &result = brush.result;
    if (result.isNull() || result.format() != QImage::Format_BGR888)
        return 0;
    if ((needSource && !isPicture(brush.source, result))
        || (needSnapshot && !isPicture(brush.snapshot, result)))
        return 0;
    // For example, a radius of 0 becomes 1 and 250 becomes 100. init runs only when the radius
    // changes, since it rebuilds the step and disc tables. clear runs every dab because calculate
    // only ever adds reach flags.
    const int r = std::clamp(brush.settings.radius, 1, BUFPERO::MaxRadius);
    if (brush.pero.radius != r)
        brush.pero.init(r);
    brush.pero.clear();
    return r;
}

// The hue test of the current set at the dab's range.
ToneTables toneTables(const BrushContext &brush, bool allPixels)
{
    // An out-of-range set index is clamped rather than refused. With allPixels the test uses range
    // 255 instead of the panel's rangeWidth.
    const int s = std::clamp(brush.settings.set, 0, RCOLORS::Sets - 1);
    ToneTables tables;
    tables.build(brush.colors.sets[s], allPixels ? 255 : brush.settings.rangeWidth);
    return tables;
}

inline bool qualifies(const ToneTables &tables, const unsigned char *bgr, bool matching)
{
    // Cells are stored blue first, so the channels are passed reversed as red, green, blue.
    return tables.qualifies(bgr[2], bgr[1], bgr[0], matching);
}

void finishDab(BrushContext &brush, int x, int y, int r, bool lineOfSight,
               const std::vector<unsigned char> &values)
{
    brush.pero.calculate(lineOfSight);
    writeReached(brush.result, x, y, r, values.data(), brush.pero.reach.data());
}

// Copies the brush window (2r + 1 cells a side) out of the middle of a larger window.
void innerWindow(const std::vector<unsigned char> &large, int largeSide, int margin, int n,
                 std::vector<unsigned char> &inner)
{
    // For example, with n = 3, largeSide = 7 and margin = 2, inner row j starts at triple (j + 2)
    // * 7 + 2 of the large window.
    inner.resize(std::size_t(n) * n * 3);
    for (int j = 0; j < n; ++j)
        std::copy_n(large.data() + (std::size_t(j + margin) * largeSide + margin) * 3,
                    std::size_t(n) * 3, inner.data() + std::size_t(j) * n * 3);
}

} // namespace

void SmartDraw(BrushContext &brush, int x, int y, bool fromSource, bool allPixels, bool matching)
{
    const int r = beginDab(brush, fromSource, false);
    if (r == 0)
        return;
    const int n = 2 * r + 1;
    std::vector<unsigned char> before;
    readWindow(fromSource ? brush.source : brush.result, x, y, r, before);
    // values is a copy, so before keeps the unpainted cells for the change test after the dab.
    std::vector<unsigned char> values(before);

    const int s = std::clamp(brush.settings.set, 0, RCOLORS::Sets - 1);
    const auto &table = brush.colors.sets[s].palette.table;
    const ToneTables tables = toneTables(brush, allPixels);
    // Only the low byte counts, so 256 acts as 0 and -1 as 255.
    const int opacity = brush.settings.opacity & 0xFF;
    const int cells = n * n;
    unsigned char *v = values.data();
    for (int i = 0; i < cells; ++i, v += 3) {
        if (!qualifies(tables, v, matching))
            continue;
        // A qualifying cell is marked even at opacity 0. It is then written back unchanged, and so
        // never reaches the stroke mask.
        brush.pero.set(i);
        if (opacity == 0)
            continue;
        // The palette entry is picked by the brightest channel; for example, BGR (10, 200, 30)
        // uses table[200].
        const Rgb &p = table[std::max({v[0], v[1], v[2]})];
        v[0] = blendChannel(v[0], p.blue, opacity);
        v[1] = blendChannel(v[1], p.green, opacity);
        v[2] = blendChannel(v[2], p.red, opacity);
    }
    finishDab(brush, x, y, r, brush.settings.lineOfSight, values);

    // The stroke mask learns the real pixels whose colour the dab changed.
    const unsigned char *reach = brush.pero.reach.data();
    const int w = brush.result.width(), h = brush.result.height();
    // The bounds skip window cells off the picture. For example, with y = 2 and r = 5, j starts at
    // 3, which is pixel row 0.
    for (int j = std::max(0, r - y); j < n && y - r + j < h; ++j)
        for (int i = std::max(0, r - x); i < n && x - r + i < w; ++i) {
            const std::size_t c = std::size_t(j) * n + i;
            if (reach[c] && !std::equal(&values[c * 3], &values[c * 3] + 3, &before[c * 3]))
                brush.pix.change(x - r + i, y - r + j);
        }
}

void SmartErase(BrushContext &brush, int x, int y, bool fromSource, bool allPixels, bool matching)
{
    const int r = beginDab(brush, true, false);
    if (r == 0)
        return;
    const int n = 2 * r + 1;
    std::vector<unsigned char> source;
    readWindow(brush.source, x, y, r, source);
    std::vector<unsigned char> painted;
    // The result is read only when the hue test runs on it; with allPixels, tested is empty but
    // never indexed.
    if (!allPixels && !fromSource)
        readWindow(brush.result, x, y, r, painted);
    const std::vector<unsigned char> &tested = fromSource ? source : painted;

    const int cells = n * n;
    if (allPixels) {
        // Every cell is marked; calculate without line of sight still limits reach to the disc.
        std::fill(brush.pero.marks.begin(), brush.pero.marks.end(), 1);
    } else {
        const ToneTables tables = toneTables(brush, false);
        for (int i = 0; i < cells; ++i)
            if (qualifies(tables, &tested[std::size_t(i) * 3], matching))
                brush.pero.set(i);
    }
    // The source window itself is what gets written, so reached cells return exactly to the opened
    // photo.
    finishDab(brush, x, y, r, false, source);
}

void SmartSmoothing(BrushContext &brush, int x, int y, bool /*fromSource*/, bool allPixels,
                    bool matching)
{
    const int r = beginDab(brush, false, false);
    if (r == 0)
        return;
    const int n = 2 * r + 1;
    const int q = std::clamp(brush.settings.smoothRadius, 1, 10);
    const int threshold = std::clamp(brush.settings.smoothThreshold, 0, 1000);
    // The threshold is compared squared, e.g. 30 gives a limit of 900.
    const int limit = threshold * threshold;
    const int side = 2 * (r + q) + 1;
    std::vector<unsigned char> large;
    // The window is read with a margin of q so every cell's smoothing square lies inside it. For
    // example, r = 5 and q = 2 give a side of 15.
    readWindow(brush.result, x, y, r + q, large);

    const ToneTables tables = toneTables(brush, false);
    std::vector<unsigned char> values(std::size_t(n) * n * 3);
    SummedArea sums;
    bool summed = false;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const unsigned char *c = large.data() + (std::size_t(q + j) * side + q + i) * 3;
            if (!allPixels && !qualifies(tables, c, matching))
                continue;
            if (!checkNearest(large.data(), side, side, q + i, q + j, limit))
                continue;
            // The summed area table is built lazily, once, and only if some cell passes both
            // tests.
            if (!summed) {
                sums.build(large.data(), side, side);
                summed = true;
            }
            const int cell = j * n + i;
            // Cells left unset keep zeros in values, but they are never reached and so never
            // written.
            sums.diffused(large.data(), q + i, q + j, q, &values[std::size_t(cell) * 3]);
            brush.pero.set(cell);
        }
    }
    finishDab(brush, x, y, r, false, values);
}

void SmartDiffuse(BrushContext &brush, int x, int y, bool fromSource, bool allPixels, bool matching)
{
    // The snapshot is always needed for the test or the blur, and the source only with fromSource.
    const int r = beginDab(brush, fromSource, true);
    if (r == 0)
        return;
    const int n = 2 * r + 1;
    const int b = std::clamp(brush.settings.blurRadius, 1, 100);
    const int side = 2 * (r + b) + 1;
    std::vector<unsigned char> large;
    // The blur never reads the result, so overlapping dabs of one stroke average the stroke's
    // starting state instead of compounding.
    readWindow(fromSource ? brush.source : brush.snapshot, x, y, r + b, large);

    const ToneTables tables = toneTables(brush, false);
    // With allPixels, every cell of the large window counts toward the means.
    std::vector<unsigned char> flags(std::size_t(side) * side, 1);
    if (!allPixels)
        for (std::size_t i = 0; i < flags.size(); ++i)
            flags[i] = qualifies(tables, &large[i * 3], matching);

    std::vector<unsigned char> values(std::size_t(n) * n * 3);
    std::vector<unsigned char> filled(std::size_t(n) * n);
    // filled tells which cells got a mean; the others must not be marked.
    flaggedBoxMeans(large.data(), flags.data(), side, b, values.data(), filled.data());

    // The snapshot under the brush decides which cells take the blur.
    std::vector<unsigned char> tested;
    // Without fromSource, the large window already is the snapshot, so its middle is copied out
    // instead of being read again.
    if (!allPixels) {
        if (fromSource)
            readWindow(brush.snapshot, x, y, r, tested);
        else
            innerWindow(large, side, b, n, tested);
    }
    for (int i = 0; i < n * n; ++i)
        if (filled[i] && (allPixels || qualifies(tables, &tested[std::size_t(i) * 3], matching)))
            brush.pero.set(i);
    finishDab(brush, x, y, r, false, values);
}

// The sum and product use long long, so large amounts cannot overflow int before the clamp. For
// example, mode 3 with c = 10 and v = 30 gives -20, clamped to 0.
unsigned char brightChannel(int mode, int v, int c)
{
    long long level = c;
    switch (mode) {
    case 0:
        level = (static_cast<long long>(c) * v >= 25600) ? 255 : static_cast<long long>(c) * v / 100;
        break;
    case 1:
        level = static_cast<long long>(c) * v / 100;
        break;
    case 2:
        level = static_cast<long long>(c) + v;
        break;
    case 3:
        level = static_cast<long long>(c) - v;
        break;
    default:
        break;
    }
    return static_cast<unsigned char>(std::clamp<long long>(level, 0, 255));
}

void SmartBright(BrushContext &brush, int x, int y, bool fromSource, bool allPixels, bool matching)
{
    const int mode = brush.settings.brightMode;
    // An unknown mode returns before beginDab, leaving pero and the result untouched.
    if (mode < 0 || mode > 3)
        return;
    // The snapshot is checked only when the dab reads it, that is, without fromSource.
    const int r = beginDab(brush, fromSource, !fromSource);
    if (r == 0)
        return;
    const int n = 2 * r + 1;
    std::vector<unsigned char> values;
    readWindow(fromSource ? brush.source : brush.snapshot, x, y, r, values);

    // All channels go through the same rule, so a 256-entry table is filled once per dab instead
    // of calling brightChannel three times per cell.
    std::array<unsigned char, 256> level;
    for (int c = 0; c < 256; ++c)
        level[c] = brightChannel(mode, brush.settings.brightAmount, c);
    const ToneTables tables = toneTables(brush, false);
    unsigned char *v = values.data();
    for (int i = 0; i < n * n; ++i, v += 3) {
        if (!allPixels && !qualifies(tables, v, matching))
            continue;
        brush.pero.set(i);
        v[0] = level[v[0]];
        v[1] = level[v[1]];
        v[2] = level[v[2]];
    }
    finishDab(brush, x, y, r, false, values);
}

} // namespace mirelka
