#pragma once
// The face grid: up to 10 x 10 cells, each with a picture, a correction shift, a sound and a
// hint, the settings that apply to every cell, and the cells' rendered pictures.
//
// Per-cell data lives in 100 entries indexed row * 10 + column, whatever the grid's column
// count; only the first columns x rows of them are shown and saved, and the others keep
// their values until the grid grows again.

#include "cell_render.h"
#include "hint_style.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <vector>

namespace quellin {

constexpr int kGridSide = 10;
constexpr int kCellCount = kGridSide * kGridSide;

constexpr int cellIndex(int row, int column)
{
    return row * kGridSide + column;
}

// A hint as typed (lines ended by CR LF or LF) as a cell stores it: carriage returns
// removed, every line feed as the two characters "\n", so that it stays on one line.
QString storedHintText(QString typed);
// A stored hint as an editor shows it: "\n" back to line feeds.
QString shownHintText(QString stored);

struct Cell {
    QString picName;   // full path of the picture; empty = none
    QString soundName; // full path of the sound; empty = none
    QString hintText;  // line feeds stored as the two characters "\n", no carriage returns
    int volume = 100;
    int probability = 100;      // chance in percent that the sound plays
    int hintProbability = 100;  // chance in percent that the hint shows
    int hintStyle = 0;          // 0 .. 8
    int hintLeft = 0, hintTop = 0;       // hint centre from the picture's centre
    int hintWidth = 0, hintHeight = 0;   // 0: not set yet
    int shiftHoriz = 0, shiftVert = 0;   // added to the crop window, in source pixels

    // Brings the values that could do harm into their ranges: the hint style, the shifts,
    // the volume and the two probabilities. The rest stays as it is.
    void clampValues();
    bool operator==(const Cell &) const = default;
};

enum Insertion { InsertInside = 0, InsertOutside = 1, InsertStretch = 2 };

struct GridSettings {
    int columns = 3, rows = 3;             // 1 .. 10
    int width = 200, height = 200;         // cell picture size, 50 .. 600
    int centerColumn = 1, centerRow = 1;   // 0 .. columns - 1, 0 .. rows - 1
    int areaWidth = 200, areaHeight = 200; // mouse area of one cell, 10 .. 500
    int angle = 0;                         // 0, 90, 180, 270
    int insertion = InsertInside;          // 0 .. 2
    int cropLeft = 0, cropTop = 0, cropWidth = 0, cropHeight = 0; // width or height 0: not chosen
    quint32 background = 0xFFFFFF;         // red in the low byte
    int border = 0;                        // 0 .. 9
    bool noBorder = false;
    QString exportType = QStringLiteral("JPEG");
    int exportJpegQuality = 90; // 1 .. 100
    int exportPngQuality = 9;   // 0 .. 9

    // Every value into its range (see above); the centre after the counts; an angle that is
    // no multiple of 90 down to one; crop values outside 0 .. the largest picture side to 0.
    // The colour and the export type stay as they are.
    void clampValues();
    RenderSettings renderSettings() const;
    bool operator==(const GridSettings &) const = default;
};

// What a project file holds (and the crop, which it does not).
struct ProjectData {
    std::array<Cell, kCellCount> cells;
    GridSettings settings;
    HintStyle styles;

    // "New": every cell and setting back to its start value; the hint styles stay.
    void reset();
    // Every one of the 100 cells, shown or not, takes cell from's sound, volume and
    // probability.
    void setSoundForAll(int from);
    bool operator==(const ProjectData &) const = default;
};

// One cell for the rescale worker, copied from the model when the job is made.
struct RenderItem {
    int index = 0;
    QString path;
    int shiftHoriz = 0, shiftVert = 0;
    quint64 generation = 0;
};

struct RenderJob {
    RenderSettings settings;
    std::vector<RenderItem> items; // in row order
    quint64 cropGeneration = 0;    // the crop a size fixed by this job would fill
};

class GridModel
{
public:
    ProjectData data;
    // The project file last saved or opened; empty after "New" until the project is saved.
    QString projectFile;

    // "New": data reset, every rendered picture dropped and every pending result outdated.
    void New();
    // Puts data read from a project in place and marks the shown cells for rendering; every
    // rendered picture of the project open so far is dropped, and its renders still under way
    // are refused when they arrive, so a cell stays empty until its own picture comes. The
    // crop, which projects do not hold, becomes crop (the crop fields' values): a size that an
    // earlier project's first picture fixed does not cut this project's pictures.
    void applyProject(const ProjectData &read, const QRect &crop);

    // The rendered picture of cell i (empty when none).
    const QImage &face(int i) const { return m_faces[i].face; }
    bool needsRender(int i) const { return m_faces[i].recalculate; }
    quint64 generation(int i) const { return m_faces[i].generation; }

    // Cell i must be rendered again (its picture or shift changed); a result made before
    // this call is refused when it arrives.
    void markForRender(int i);
    // Every shown cell with a picture must be rendered again (rotation, insertion, cell
    // size or crop changed, project opened, table refreshed).
    void markShownForRender();
    bool hasPendingRender() const;
    // The marked cells with a picture, with copies of what rendering reads; clears their marks.
    RenderJob takeRenderJob();
    // Renders cell i at once on the calling (window) thread by the rescale worker's chain,
    // fixing the crop as a pass does when none is chosen. Its picture becomes the cell's, and
    // a render of the cell made earlier and still under way is refused when it arrives.
    // FileError (WrongFileType) when the picture cannot be read; the cell keeps its picture.
    void renderNow(int i);
    // A rendered picture arrives: kept when it was made for the cell's present generation.
    bool acceptFace(int i, quint64 generation, const QImage &face);
    // Rendering failed: the cell shows nothing rather than an outdated picture.
    bool acceptFailure(int i, quint64 generation);
    // The crop size fixed by the first picture of a pass without a chosen crop: kept only
    // while no crop is chosen and nothing the pass rendered with has changed since its job
    // was made (cropGeneration of the job).
    bool acceptCropSize(int width, int height, quint64 cropGeneration);

private:
    // Every rendered picture dropped and every result under way outdated.
    void dropFaces();

    struct CellFace {
        QImage face;
        quint64 generation = 0;
        bool recalculate = false;
    };
    std::array<CellFace, kCellCount> m_faces;
    // Moves on with every change that makes all cells render again.
    quint64 m_cropGeneration = 0;
};

} // namespace quellin
