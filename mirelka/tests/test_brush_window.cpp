// The brush window (footprint, steps toward the centre, reach with and without line of sight)
// and the stroke mask with its edge smoothing, held to the whole-picture form of the smoothing.

#include "brush_window.h"
#include "picture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using mirelka::BUFPERO;
using mirelka::BUFPIX;

namespace {

// Flags of a brush window (its disc, its reach) as rows of '#' (set) and '.'.
std::vector<std::string> flagRows(const BUFPERO &p, const std::vector<unsigned char> &flags)
{
    std::vector<std::string> rows;
    for (int y = 0; y < p.side; ++y) {
        std::string row;
        for (int x = 0; x < p.side; ++x)
            row += flags[y * p.side + x] ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Marks the cells drawn '#' in rows.
void markRows(BUFPERO &p, const std::vector<std::string> &rows)
{
    p.clear();
    for (int y = 0; y < p.side; ++y)
        for (int x = 0; x < p.side; ++x)
            if (rows[y][x] == '#')
                p.set(y * p.side + x);
}

// The edge smoothing as first defined: a copy of the whole picture, every pixel of the grown
// box visited in order with positions clamped, the copy written back.
void improveWholePicture(const BUFPIX &m, QImage &bmp, int s, int max)
{
    if (s == 0)
        return;
    const int w = m.width, h = m.height;
    std::vector<unsigned char> work(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        std::copy_n(bmp.constScanLine(y), w * 3, work.data() + std::size_t(y) * w * 3);
    const int weight = max - s + 1;
    auto cx = [w](int x) { return std::clamp(x, 0, w - 1); };
    auto cy = [h](int y) { return std::clamp(y, 0, h - 1); };
    for (int j = m.minY - 1; j <= m.maxY + 1; ++j)
        for (int k = m.minX - 1; k <= m.maxX + 1; ++k) {
            const int x = cx(k), y = cy(j);
            if (m.mask[std::size_t(y) * w + x])
                continue;
            const int nb[8][2] = {{x - 1, y - 1}, {x, y - 1}, {x + 1, y - 1}, {x - 1, y},
                                  {x + 1, y},     {x - 1, y + 1}, {x, y + 1}, {x + 1, y + 1}};
            int sum[3] = {0, 0, 0}, count = 0;
            for (const auto &n : nb) {
                const int nx = cx(n[0]), ny = cy(n[1]);
                if (!m.mask[std::size_t(ny) * w + nx])
                    continue;
                for (int c = 0; c < 3; ++c)
                    sum[c] += work[(std::size_t(ny) * w + nx) * 3 + c];
                ++count;
            }
            if (count == 0)
                continue;
            unsigned char *p = &work[(std::size_t(y) * w + x) * 3];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>((weight * p[c] + sum[c]) / (weight + count));
        }
    for (int y = 0; y < h; ++y)
        std::copy_n(work.data() + std::size_t(y) * w * 3, w * 3, bmp.scanLine(y));
}

} // namespace

TEST(MirelkaBrushWindow, Footprints)
{
    struct Case {
        int radius;
        std::vector<std::string> disc;
    };
    const Case cases[] = {
        {1, {"...", ".#.", "..."}},
        {2, {".....", ".###.", ".###.", ".###.", "....."}},
        {3, {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."}},
        {4, {".........", "..#####..", ".#######.", ".#######.", ".#######.", ".#######.", ".#######.",
             "..#####..", "........."}},
    };
    BUFPERO p;
    for (const Case &c : cases) {
        p.init(c.radius);
        EXPECT_EQ(p.side, 2 * c.radius + 1);
        EXPECT_EQ(p.cells, p.side * p.side);
        EXPECT_EQ(flagRows(p, p.disc), c.disc) << "radius " << c.radius;
    }
    p.init(0); // radii are 1 to 100
    EXPECT_EQ(p.radius, 1);
    p.init(500);
    EXPECT_EQ(p.radius, 100);
}

// Every step goes one ring inwards, along the larger offset (or diagonally), and every chain
// ends at the centre.
TEST(MirelkaBrushWindow, StepsLeadToTheCentre)
{
    BUFPERO p;
    for (int r : {1, 2, 5, 100}) {
        p.init(r);
        const int centre = r * p.side + r;
        ASSERT_EQ(p.step[centre], centre);
        for (int i = 0; i < p.cells; ++i) {
            if (i == centre)
                continue;
            const int dx = i % p.side - r, dy = i / p.side - r;
            const int sx = p.step[i] % p.side - r, sy = p.step[i] / p.side - r;
            const int ring = std::max(std::abs(dx), std::abs(dy));
            ASSERT_EQ(std::max(std::abs(sx), std::abs(sy)), ring - 1) << "radius " << r << " cell " << i;
            if (std::abs(dx) > std::abs(dy))
                ASSERT_EQ(sy, dy);
            else if (std::abs(dy) > std::abs(dx))
                ASSERT_EQ(sx, dx);
            else
                ASSERT_TRUE(std::abs(sx) == std::abs(dx) - 1 && std::abs(sy) == std::abs(dy) - 1);
        }
    }
}

TEST(MirelkaBrushWindow, Reach)
{
    struct Case {
        const char *name;
        bool lineOfSight;
        std::vector<std::string> marks;
        std::vector<std::string> reach;
    };
    const std::vector<Case> cases = {
        {"gap on the axis, line of sight", true,
         {".......", ".......", ".......", "...#.#.", ".......", ".......", "......."},
         {".......", ".......", ".......", "...#...", ".......", ".......", "......."}},
        {"gap on the axis, no line of sight", false,
         {".......", ".......", ".......", "...#.#.", ".......", ".......", "......."},
         {".......", ".......", ".......", "...#.#.", ".......", ".......", "......."}},
        {"unmarked centre blocks the dab", true,
         {"#######", "#######", "#######", "###.###", "#######", "#######", "#######"},
         {".......", ".......", ".......", ".......", ".......", ".......", "......."}},
        {"everything marked, only the disc", false,
         {"#######", "#######", "#######", "#######", "#######", "#######", "#######"},
         {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."}},
        // Diagonal steps: a chain along the diagonal gets through, a gap breaks it.
        {"a chain along the diagonal", true,
         {".......", ".#.....", "..#....", "...#...", ".......", ".......", "......."},
         {".......", ".#.....", "..#....", "...#...", ".......", ".......", "......."}},
        {"a chain broken at ring one", true,
         {".......", ".#.....", ".......", "...#...", ".......", ".......", "......."},
         {".......", ".......", ".......", "...#...", ".......", ".......", "......."}},
        // (1, 2) steps along its larger offset to (2, 2), not diagonally to (2, 3).
        {"steps follow the larger offset", true,
         {".......", ".......", ".#.....", "..##...", ".......", ".......", "......."},
         {".......", ".......", ".......", "..##...", ".......", ".......", "......."}},
    };
    BUFPERO p;
    p.init(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        markRows(p, c.marks);
        p.calculate(c.lineOfSight);
        EXPECT_EQ(flagRows(p, p.reach), c.reach);
    }
    // calculate only ever adds reach; clear takes it away.
    markRows(p, cases[1].marks);
    p.calculate(false);
    p.calculate(true);
    EXPECT_EQ(flagRows(p, p.reach), cases[1].reach);
    p.clear();
    EXPECT_EQ(std::count(p.reach.begin(), p.reach.end(), 1), 0);
}

TEST(MirelkaStrokeMask, ChangesAndBox)
{
    BUFPIX m;
    m.init(10, 8);
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(m.minX, 10);
    EXPECT_EQ(m.minY, 8);
    m.change(3, 4);
    m.change(7, 2);
    for (auto [x, y] : {std::pair{-1, 0}, {10, 0}, {0, 8}, {0, -1}})
        m.change(x, y); // outside: ignored
    EXPECT_EQ(std::count(m.mask.begin(), m.mask.end(), 1), 2);
    EXPECT_EQ(m.mask[4 * 10 + 3], 1);
    EXPECT_EQ((std::vector<int>{m.minX, m.maxX, m.minY, m.maxY}), (std::vector<int>{3, 7, 2, 4}));

    // A mask of no picture stays empty and smooths nothing.
    m.init(0, 0);
    m.change(0, 0);
    EXPECT_TRUE(m.isEmpty());
    QImage none;
    m.improve(none, 5, 10);
    EXPECT_TRUE(none.isNull());
}

TEST(MirelkaStrokeMask, SmoothingStrengths)
{
    // A grey picture with one changed white pixel at (4, 4).
    QImage pic(9, 9, QImage::Format_BGR888);
    pic.fill(QColor(100, 100, 100));
    pic.scanLine(4)[4 * 3] = pic.scanLine(4)[4 * 3 + 1] = pic.scanLine(4)[4 * 3 + 2] = 255;
    BUFPIX m;
    m.init(9, 9);
    m.change(4, 4);

    QImage same = pic;
    m.improve(same, 0, 10);
    EXPECT_EQ(same, pic);

    struct Case {
        int s;
        int neighbour; // each of the eight neighbours afterwards
    };
    for (const Case &c : {Case{10, (100 + 255) / 2}, Case{1, (10 * 100 + 255) / 11}, Case{5, (6 * 100 + 255) / 7}}) {
        QImage out = pic;
        m.improve(out, c.s, 10);
        EXPECT_EQ(out.pixelColor(3, 3), QColor(c.neighbour, c.neighbour, c.neighbour)) << "s " << c.s;
        EXPECT_EQ(out.pixelColor(4, 5), QColor(c.neighbour, c.neighbour, c.neighbour)) << "s " << c.s;
        EXPECT_EQ(out.pixelColor(4, 4), QColor(255, 255, 255));
        EXPECT_EQ(out.pixelColor(2, 4), QColor(100, 100, 100));
    }

    // Nothing changed, or a picture of another size: nothing happens.
    BUFPIX empty;
    empty.init(9, 9);
    QImage out = pic;
    empty.improve(out, 10, 10);
    EXPECT_EQ(out, pic);
    QImage other(8, 9, QImage::Format_BGR888);
    other.fill(Qt::black);
    const QImage otherBefore = other;
    m.improve(other, 10, 10);
    EXPECT_EQ(other, otherBefore);
}

// The box-only smoothing gives exactly the whole-picture form, for strokes in the middle, along
// an edge and in a corner (where clamped rows are blended twice).
TEST(MirelkaStrokeMask, BoxFormEqualsWholePicture)
{
    const QImage photo = fixtures::photo_like(40, 30);
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> changed;
    };
    std::vector<std::pair<int, int>> blob, edge, corner, scattered;
    for (int y = 10; y < 18; ++y)
        for (int x = 12; x < 25; ++x)
            if ((x - 18) * (x - 18) + (y - 14) * (y - 14) < 16)
                blob.push_back({x, y});
    for (int x = 5; x < 35; ++x)
        edge.push_back({x, x % 3});
    for (int i = 0; i < 6; ++i)
        corner.push_back({39 - i % 3, 29 - i / 3});
    for (int i = 0; i < 40; ++i)
        scattered.push_back({(i * 7) % 40, (i * 11) % 30});
    const Case cases[] = {{"blob", blob}, {"top edge", edge}, {"corner", corner}, {"scattered", scattered}};
    for (const Case &c : cases) {
        BUFPIX m;
        m.init(40, 30);
        for (auto [x, y] : c.changed)
            m.change(x, y);
        for (int s : {1, 4, 10}) {
            QImage fast = photo, whole = photo;
            m.improve(fast, s, 10);
            improveWholePicture(m, whole, s, 10);
            EXPECT_EQ(fast, whole) << c.name << ", s " << s;
            EXPECT_NE(fast, photo) << c.name << ", s " << s;
        }
    }
}
