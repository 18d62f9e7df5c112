// The belt overlay of the video preview.

#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "belt_overlay.h"

namespace {

// A picture whose pixels are all (1, 2, 3), so untouched pixels are told apart.
QImage grey(int width, int height)
{
    // Format_BGR888 keeps each pixel as blue, green and red bytes, so this fill is blue 1, green
    // 2, red 3, and rowPattern reads the bytes in the same order.
    QImage img(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            p[x * 3] = 1;
            p[x * 3 + 1] = 2;
            p[x * 3 + 2] = 3;
        }
    }
    return img;
}

// One letter per column: R red, K black, . untouched; fails when rows differ.
std::string rowPattern(const QImage &img)
{
    std::string first;
    for (int y = 0; y < img.height(); ++y) {
        const uchar *p = img.constScanLine(y);
        std::string s;
        for (int x = 0; x < img.width(); ++x, p += 3) {
            // In that byte order (0, 0, 255) is pure red.
            if (p[0] == 0 && p[1] == 0 && p[2] == 255)
                s += 'R';
            else if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                s += 'K';
            else if (p[0] == 1 && p[1] == 2 && p[2] == 3)
                s += '.';
            else
                s += '?';
        }
        // The first row's pattern is what gets returned; any later row that differs returns a text
        // with its number instead, which no expected pattern equals.
        if (y == 0)
            first = s;
        else if (s != first)
            return "row " + std::to_string(y) + " differs: " + s;
    }
    return first;
}

struct OverlayCase {
    const char *name;
    int width;
    std::vector<int> belts;
    int beltWidth;
    const char *expected;
};

TEST(BeltOverlay, BordersAndClipping)
{
    // Each belt b paints columns b to b + beltWidth - 1 red and columns b - 1 and b + beltWidth
    // black, all clipped to the picture: belt 7 of width 3 keeps only red 7 and black 6.
    const OverlayCase cases[] = {
        {"middle", 8, {2}, 2, ".KRRK..."},
        {"belt at column 0 has no left border", 8, {0}, 2, "RRK....."},
        {"belt ending at the last column", 8, {6}, 2, ".....KRR"},
        {"belt ending at the next-to-last column", 8, {5}, 2, "....KRR."},
        {"right border just before the last column", 8, {4}, 2, "...KRRK."},
        {"belt reaching past the right edge", 8, {7}, 3, "......KR"},
        {"belt starting left of the picture", 8, {-1}, 3, "RRK....."},
        {"belt wholly outside", 8, {20}, 3, "........"},
        {"later view point draws over the earlier", 8, {1, 3}, 2, "KRKRRK.."},
        {"three view points", 12, {1, 5, 9}, 1, "KRK.KRK.KRK."},
    };
    for (const OverlayCase &c : cases) {
        // Three rows, so a row drawn differently from the others shows.
        QImage img = grey(c.width, 3);
        talvex::drawBeltOverlay(img, c.belts.data(), int(c.belts.size()), c.beltWidth);
        EXPECT_EQ(rowPattern(img), c.expected) << c.name;
    }
}

TEST(BeltOverlay, OneColumnPictureAndNoViewPoints)
{
    QImage one = grey(1, 2);
    const int belt = 0;
    // Belt 0 of width 5 reaches columns 0 to 4; only column 0 exists, and neither border falls
    // inside the picture.
    talvex::drawBeltOverlay(one, &belt, 1, 5);
    EXPECT_EQ(rowPattern(one), "R");

    QImage none = grey(4, 2);
    talvex::drawBeltOverlay(none, &belt, 0, 1);
    EXPECT_EQ(rowPattern(none), "....");
}

} // namespace
