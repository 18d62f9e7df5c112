// Windows read from a picture with clamped positions, reached cells written back, and the
// fast neighbourhood sums of smoothing and blur held to their plain definitions.

#include "window_cells.h"
#include "picture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace mirelka;

namespace {

// A picture whose pixel (x, y) holds blue = x, green = y, red = 7.
QImage namedPixels(int w, int h)
{
    QImage pic(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y) {
        uchar *p = pic.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = uchar(x);
            p[1] = uchar(y);
            p[2] = 7;
        }
    }
    return pic;
}

std::vector<unsigned char> noise(std::size_t bytes, std::uint32_t seed, int levels = 256)
{
    std::vector<unsigned char> v(bytes);
    for (auto &b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>((seed >> 24) % levels);
    }
    return v;
}

} // namespace

// Every cell names the pixel it was read from: its own position clamped into the picture.
TEST(MirelkaWindowCells, ReadWindowClampsAtEveryEdge)
{
    const QImage pic = namedPixels(6, 5);
    struct Case {
        int cx, cy, half;
    };
    for (const Case &c : {Case{0, 0, 3}, Case{5, 4, 2}, Case{2, 2, 1}, Case{3, 2, 5}, Case{0, 4, 0}}) {
        std::vector<unsigned char> cells;
        readWindow(pic, c.cx, c.cy, c.half, cells);
        const int n = 2 * c.half + 1;
        ASSERT_EQ(cells.size(), std::size_t(n * n * 3));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const unsigned char *p = &cells[(std::size_t(j) * n + i) * 3];
                ASSERT_EQ(p[0], std::clamp(c.cx - c.half + i, 0, 5)) << c.cx << "," << c.cy << " cell " << i << "," << j;
                ASSERT_EQ(p[1], std::clamp(c.cy - c.half + j, 0, 4)) << c.cx << "," << c.cy << " cell " << i << "," << j;
                ASSERT_EQ(p[2], 7);
            }
    }
}

// Only reached cells on real pixels are written; cells off the picture are dropped, not folded
// onto the edge.
TEST(MirelkaWindowCells, WriteReachedWritesOnlyRealPixels)
{
    const QImage before = namedPixels(6, 5);
    for (auto [cx, cy] : {std::pair{0, 0}, {5, 4}, {2, 2}}) {
        QImage pic = before;
        const int half = 2, n = 5;
        std::vector<unsigned char> values(n * n * 3), reach(n * n);
        for (int i = 0; i < n * n; ++i) {
            values[i * 3] = values[i * 3 + 1] = 200;
            values[i * 3 + 2] = uchar(i); // the cell's index
            reach[i] = (i % 3) != 0;
        }
        writeReached(pic, cx, cy, half, values.data(), reach.data());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const int i = x - cx + half, j = y - cy + half;
                const bool inWindow = i >= 0 && i < n && j >= 0 && j < n;
                const bool written = inWindow && reach[j * n + i];
                const QColor expected = written ? QColor(j * n + i, 200, 200) : before.pixelColor(x, y);
                ASSERT_EQ(pic.pixelColor(x, y), expected) << "centre " << cx << "," << cy << " pixel " << x << "," << y;
            }
    }
}

TEST(MirelkaWindowCells, CheckNearest)
{
    // A flat 5 x 5 window with one cell brighter by (3, 4, 0): squared distance 25.
    std::vector<unsigned char> w(5 * 5 * 3, 100);
    w[(2 * 5 + 3) * 3] = 103;
    w[(2 * 5 + 3) * 3 + 1] = 104;
    struct Case {
        int x, y, limit;
        bool expected;
    };
    const Case cases[] = {
        {2, 2, 24, true}, {2, 2, 25, false}, // greater than the limit, not equal
        {3, 2, 24, true}, {4, 3, 24, true},  // the bright cell itself; a diagonal neighbour
        {0, 0, 0, false}, {1, 2, 0, false},  // neighbours two cells away do not count
        {4, 2, 24, true},                    // on the border, clamped neighbours
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkNearest(w.data(), 5, 5, c.x, c.y, c.limit), c.expected) << c.x << "," << c.y << " limit " << c.limit;
}

// The summed-area form gives the plain mean of the square without its centre.
TEST(MirelkaWindowCells, SummedAreaEqualsDiffusedValue)
{
    for (int s : {1, 2, 10}) {
        const int side = 2 * (s + 6) + 1;
        const std::vector<unsigned char> w = noise(std::size_t(side) * side * 3, 100 + s);
        SummedArea sums;
        sums.build(w.data(), side, side);
        for (int y = s; y < side - s; ++y)
            for (int x = s; x < side - s; ++x) {
                unsigned char r, g, b, fast[3];
                diffusedValue(w.data(), side, side, x, y, s, r, g, b);
                sums.diffused(w.data(), x, y, s, fast);
                ASSERT_EQ(fast[0], b) << "s " << s << " cell " << x << "," << y;
                ASSERT_EQ(fast[1], g);
                ASSERT_EQ(fast[2], r);
            }
    }
    // The plain definition at the border: clamped positions repeat the edge, the centre's own
    // clamped copies are skipped, the divisor stays 8. Row 0 of a 3 x 2 buffer: 10 20 30,
    // row 1: 40 50 60 (every channel the same).
    const std::vector<unsigned char> small = {10, 10, 10, 20, 20, 20, 30, 30, 30,
                                              40, 40, 40, 50, 50, 50, 60, 60, 60};
    unsigned char r, g, b;
    diffusedValue(small.data(), 3, 2, 0, 0, 1, r, g, b);
    // Around (0, 0): rows -1 and 0 both clamp to row 0, where (0, 0) is skipped four times and
    // (1, 0) counts twice; row 1 gives 40, 40, 50.
    EXPECT_EQ(int(b), (20 + 20 + 40 + 40 + 50) / 8);
}

// Running sums give exactly the plain sums, with all, some and no flagged cells, and squares
// without a flagged cell marked unfilled.
TEST(MirelkaWindowCells, BoxMeansEqualPlainSums)
{
    struct Case {
        int n, b, flagLevels; // flags are noise below flagLevels, 1 meaning flagged
    };
    for (const Case &c : {Case{1, 1, 2}, Case{3, 2, 2}, Case{21, 5, 2}, Case{9, 4, 12}, Case{15, 1, 1}, Case{7, 3, 40}}) {
        const int side = c.n + 2 * c.b;
        const auto cells = noise(std::size_t(side) * side * 3, 9 + c.n);
        auto flags = noise(std::size_t(side) * side, 77 + c.b, c.flagLevels);
        for (auto &f : flags)
            f = (c.flagLevels == 1) ? 1 : (f == 1);
        std::vector<unsigned char> fast(c.n * c.n * 3), plain(fast.size()), fastFilled(c.n * c.n),
            plainFilled(c.n * c.n);
        flaggedBoxMeans(cells.data(), flags.data(), side, c.b, fast.data(), fastFilled.data());
        flaggedBoxMeansDirect(cells.data(), flags.data(), side, c.b, plain.data(), plainFilled.data());
        EXPECT_EQ(fast, plain) << "n " << c.n << " b " << c.b;
        EXPECT_EQ(fastFilled, plainFilled) << "n " << c.n << " b " << c.b;
        if (c.flagLevels == 40) { // sparse flags: some squares hold none
            EXPECT_NE(std::count(plainFilled.begin(), plainFilled.end(), 0), 0);
        }
    }
}
