#pragma once
// The editor's retouch tools on the three layers (the eraser itself paints on its worker,
// see eraser.h): column and row insertion and deletion, fills from the background layer,
// the gradient between two columns and accelerated motion with weights drawn by the mouse.
//
// A tool that changes the layers builds all of them aside and puts them in place only when
// every one succeeded, so the three layers never disagree. Layers of different sizes are
// left alone. A tool that makes the layers larger first checks against the memory budget
// that the new layers fit beside the old ones and then beside the undo snapshot's copies of
// them (the caller lets go of anything else of the old size it keeps, see
// StripDocument::editLayersToResize).

#include "strip_triple.h"

#include <QString>

#include <vector>

namespace ostrevo_editor {

// In the order of the tool buttons and pages.
enum class Tool { Eraser, AddColumn, DelColumn, VBackFill, AddRow, DelRow, HBackFill, Gradient, Acceleration };
constexpr int kToolCount = 9;

// The tool's command name ("eraser", "add_column", ...), as the history records it.
QString toolName(Tool tool);
// The caption of the tool's page.
QString toolCaption(Tool tool);
// Tools that select columns by a horizontal drag, and rows by a vertical one.
bool selectsColumns(Tool tool);
bool selectsRows(Tool tool);

// A band dragged from control coordinate a to b at a display scale, in picture pixels:
// its first pixel is trunc(min(a, b) / scale), its length trunc(|b - a| / scale).
struct Band {
    int start = 0;
    int count = 0;
};
Band bandBetween(int a, int b, double scale);

enum class ToolOutcome {
    Changed,
    Unchanged, // nothing to do (an empty band), or layers of different sizes
    NoMemory,  // the new layers could not be had; the layers are as they were
    Emptied,   // the result would have no columns or no rows; refused
};
// The message to show for an outcome that refused the action; "" for the others.
QString toolMessage(ToolOutcome outcome);

// n copies of column x (clamped into the picture) inserted after it, in all three layers.
ToolOutcome addColumns(Layers &layers, int x, int n);
// Columns start .. start+count-1, clipped to the picture, removed from all three layers
// (one column always stays).
ToolOutcome deleteColumns(Layers &layers, int start, int count);
// The result's columns start .. start+count-1 (clipped) taken from the background layer.
ToolOutcome fillColumnsFromBackground(Layers &layers, int start, int count);
// n copies of row y (inside the picture) inserted after it, in all three layers.
ToolOutcome addRows(Layers &layers, int y, int n);
// Rows start .. start+count-1, clipped to the picture, removed from all three layers.
ToolOutcome deleteRows(Layers &layers, int start, int count);
// The result's rows start .. start+count-1 (clipped) taken from the background layer.
ToolOutcome fillRowsFromBackground(Layers &layers, int start, int count);
// Columns strictly between start and start+count-1 become the blend of those two, in all
// three layers.
ToolOutcome gradientColumns(Layers &layers, int start, int count);
// Column i of every layer takes weights[i] columns (one weight per column).
ToolOutcome accelerate(Layers &layers, const std::vector<float> &weights);

// The weight of mouse height y for a drag that began at height level, with the acceleration
// a and a picture control h pixels high: a * (level - y) div level + 1 at and above the
// level (1 when level is 0), 1 / (a * (y - level) div (h - level) + 1) below it.
float accelerationWeight(int y, int level, int a, int h);

// The weights of one acceleration drag: every column starts at 1; each move to the right
// sets the columns passed over to weights running from that of the previous height to that
// of the new one. Control coordinates; heights are clamped to the control.
class AccelerationDrag
{
public:
    void begin(int x, int y, int pictureWidth, int controlHeight);
    void move(int x, int y, double scale, int acceleration);
    const std::vector<float> &weights() const { return m_weights; }
    std::vector<float> takeWeights() { return std::move(m_weights); }
    int level() const { return m_level; }

private:
    int clampY(int y) const;

    std::vector<float> m_weights;
    int m_x0 = 0, m_y0 = 0, m_level = 0, m_height = 1;
};

} // namespace ostrevo_editor
