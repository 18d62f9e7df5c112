#pragma once
// Mirelka's five brush tools. Each applies one dab centred on a pixel of the result picture:
// it reads its whole window into a buffer, computes the new value of every cell it wants to
// change, lets the brush window decide which cells are painted, and only then writes them.
// Cells outside the picture repeat its edge pixels for reading and count for the reach test,
// but only cells on real pixels are written (and reported to the stroke mask).
//
// The three flags come from the modifier keys (see toolFlags): fromSource reads the source
// picture (without it the result for the brush, the stroke snapshot for blur and brightness;
// restore uses it for its test only; smoothing ignores it), allPixels skips the hue test (the
// brush tests with range 255 instead), matching picks the tones of the set (without it, what
// matches none of them).
//
// All pictures are Format_BGR888 and of the result's size; a dab that gets anything else does
// nothing.

#include "brush_window.h"
#include "hue_sets.h"

#include <QImage>

#include <array>

namespace mirelka {

// The tool panel's values, read at every dab.
struct ToolSettings {
    int set = 0;                // current hue set, 0 to 9
    int rangeWidth = HueSet::DefaultRange; // 0 to 100, the hue test's range without allPixels
    int radius = 20;            // brush radius, 1 to 100
    int opacity = 255;          // brush opacity, 0 to 255
    bool lineOfSight = true;    // the brush paints only cells joined to the centre
    int smoothRadius = 2;       // 1 to 10
    int smoothThreshold = 30;   // 1 to 100, a colour distance
    int blurRadius = 10;        // 1 to 100
    int brightMode = 0;         // 0 to 3, see brightChannel
    int brightAmount = 100;
};

// What one dab works with: the hue sets, the brush window, the stroke mask and the pictures.
struct BrushContext {
    const RCOLORS &colors;
    BUFPERO &pero;
    BUFPIX &pix;
    const QImage &source;   // the opened photo
    QImage &result;         // what the tools paint
    const QImage &snapshot; // the result as the current stroke began
    ToolSettings settings;
};

struct ToolFlags {
    bool fromSource = true;
    bool allPixels = true;
    bool matching = true;
};
// No modifier acts on every pixel; Ctrl only on the picked tones; Alt only on what is not a
// picked tone; Shift reads what is already painted.
constexpr ToolFlags toolFlags(bool shift, bool ctrl, bool alt)
{
    return {!shift, !(ctrl || alt), !alt};
}

// Recolours the qualifying cells through the set's palette at the brush opacity, with line of
// sight as set; painted cells whose colour changed go to the stroke mask.
void SmartDraw(BrushContext &brush, int x, int y, bool fromSource, bool allPixels, bool matching);
// Copies the source back into the result where the test (on the source, or on the result
// without fromSource) qualifies; everywhere in the disc with allPixels.
void SmartErase(BrushContext &brush, int x, int y, bool fromSource, bool allPixels, bool matching);
// Replaces each qualifying cell of the result that differs from a neighbour by more than the
// threshold with the mean of its smoothing square without itself. Reads the result it writes.
void SmartSmoothing(BrushContext &brush, int x, int y, bool fromSource, bool allPixels,
                    bool matching);
// Each qualifying cell takes the mean of the qualifying cells of its blur square; a square
// without one leaves the cell as it is.
void SmartDiffuse(BrushContext &brush, int x, int y, bool fromSource, bool allPixels, bool matching);
// Brightens or darkens the qualifying cells by the brightness mode and amount.
void SmartBright(BrushContext &brush, int x, int y, bool fromSource, bool allPixels, bool matching);

// The brightness rule for one channel c, clamped to 0..255: mode 0 c * v / 100 (255 from
// c * v >= 25600), mode 1 c * v / 100, mode 2 c + v, mode 3 c - v. Any other mode keeps c.
unsigned char brightChannel(int mode, int v, int c);

} // namespace mirelka
