#pragma once
// Where a brush acts: the brush window of one dab (BUFPERO) and the mask of the pixels one
// stroke changed (BUFPIX), whose border is softened when the stroke ends.

#include <QImage>

#include <cstdint>
#include <vector>

namespace mirelka {

// A square of n x n cells, n = 2r + 1, around the dab's centre; cell i = y * n + x stands for
// the picture pixel (cx - r + x, cy - r + y). Each dab: clear, set the cells it wants, calculate,
// then read reach.
class BUFPERO
{
public:
    static constexpr int MaxRadius = 100;

    // r is 1 to MaxRadius (clamped). Fills the step table and the disc, clears the flags.
    void init(int r);
    void clear();
    void set(int i) { marks[i] = 1; }
    // Turns marks into reach. Without line of sight a marked cell in the disc is reached; with
    // it, only when the cell its step points to is reached too, the centre first, so a chain of
    // wanted cells must lead back to the centre. Only ever sets reach flags.
    void calculate(bool lineOfSight);

    int side = 0;
    int radius = 0;
    int cells = 0;
    // For each cell the neighbour one step nearer the centre: along the axis of the larger
    // offset, diagonally when both offsets are equal, so every step leaves square ring k
    // (max(|dx|, |dy|) = k) for ring k - 1. The centre points to itself.
    std::vector<int> step;
    std::vector<unsigned char> reach;
    std::vector<unsigned char> marks;
    // The round footprint: dx^2 + dy^2 < r^2, strictly.
    std::vector<unsigned char> disc;
};

// The pixels of the result picture that one brush stroke changed, with their bounding box.
class BUFPIX
{
public:
    // A w x h mask with nothing changed and an empty box (minX = w, maxX = 0, minY = h, maxY = 0).
    void init(int w, int h);
    // Marks (x, y) and grows the box; positions outside the mask are ignored.
    void change(int x, int y)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        mask[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 1;
        if (x < minX)
            minX = x;
        if (x > maxX)
            maxX = x;
        if (y < minY)
            minY = y;
        if (y > maxY)
            maxY = y;
    }
    bool isEmpty() const { return width == 0 || height == 0 || minX > maxX || minY > maxY; }

    // Softens the border of the changed area in bmp: every unchanged pixel of the box grown by
    // one (positions clamped into the picture) with changed neighbours among its eight becomes
    // (w * itself + sum of the changed neighbours) / (w + their count) per channel, with
    // w = max - s + 1. Reads and writes one work copy of the grown box only, so pixels at a
    // clamped edge are blended twice, as the visit order gives. Does nothing when s is 0, the
    // box is empty or bmp's size differs from the mask's; bmp becomes Format_BGR888.
    void improve(QImage &bmp, int s, int max) const;

    int width = 0;
    int height = 0;
    int minX = 0;
    int maxX = 0;
    int minY = 0;
    int maxY = 0;
    std::vector<unsigned char> mask; // index y * width + x, 64-bit
};

} // namespace mirelka
