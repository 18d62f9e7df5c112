/*
 * Converts hint text between its stored one-line form and the form an editor shows, brings cell
 * and grid values into range, and keeps the bookkeeping for rendering cell pictures. Each cell
 * face holds a generation counter, and the model holds one crop generation. markForRender,
 * markShownForRender and dropFaces raise these counters. takeRenderJob copies the current
 * generations into a job and clears the marks. acceptFace, acceptFailure and acceptCropSize then
 * keep a result only if the counter it carries still matches, so anything rendered before a later
 * change is refused. renderNow runs the same path at once on the calling thread and raises the
 * cell's generation first.
 */
#include "grid_model.h"

#include <algorithm>

namespace quellin {

namespace {

// The largest picture side the toolkit reads; a crop beyond it can only be a damaged value.
constexpr int kMaxCropValue = 1 << 24;

// A negative value or one beyond kMaxCropValue becomes 0; for the crop width or height, 0 means no
// crop is chosen.
int clampCrop(int v)
{
    return v < 0 || v > kMaxCropValue ? 0 : v;
}

} // namespace

QString storedHintText(QString typed)
{
    // Carriage returns go first, so a CR LF line end becomes a single "\n": "a\r\nb" is stored as
    // a, backslash, n, b.
    typed.remove(QLatin1Char('\r'));
    return typed.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

QString shownHintText(QString stored)
{
    // A backslash followed by n that the user typed also comes back as a line feed.
    return stored.replace(QLatin1String("\\n"), QLatin1String("\n"));
}

void Cell::clampValues()
{
    // HintStyle::kCount is 9, so the style ends up in 0 .. 8.
    hintStyle = std::clamp(hintStyle, 0, HintStyle::kCount - 1);
    shiftHoriz = std::clamp(shiftHoriz, -1000, 1000);
    shiftVert = std::clamp(shiftVert, -1000, 1000);
    volume = std::clamp(volume, 0, 100);
    probability = std::clamp(probability, 0, 100);
    hintProbability = std::clamp(hintProbability, 0, 100);
}

void GridSettings::clampValues()
{
    columns = std::clamp(columns, 1, kGridSide);
    rows = std::clamp(rows, 1, kGridSide);
    width = std::clamp(width, 50, 600);
    height = std::clamp(height, 50, 600);
    // The centre is clamped after the counts so that its range uses the counts just fixed; with
    // columns 1 the centre column can only be 0.
    centerColumn = std::clamp(centerColumn, 0, columns - 1);
    centerRow = std::clamp(centerRow, 0, rows - 1);
    areaWidth = std::clamp(areaWidth, 10, 500);
    areaHeight = std::clamp(areaHeight, 10, 500);
    // Integer division rounds toward zero: 135 becomes 90, 450 becomes 5 * 90 and then 3 * 90 =
    // 270, and -90 becomes -1, clamped to 0.
    angle = std::clamp(angle / 90, 0, 3) * 90;
    insertion = std::clamp(insertion, 0, 2);
    cropLeft = clampCrop(cropLeft);
    cropTop = clampCrop(cropTop);
    cropWidth = clampCrop(cropWidth);
    cropHeight = clampCrop(cropHeight);
    border = std::clamp(border, 0, 9);
    exportJpegQuality = std::clamp(exportJpegQuality, 1, 100);
    exportPngQuality = std::clamp(exportPngQuality, 0, 9);
}

RenderSettings GridSettings::renderSettings() const
{
    // Only the fields that rendering reads are copied, so a job carries its own values while the
    // model goes on changing.
    RenderSettings r;
    r.angle = angle;
    r.cropLeft = cropLeft;
    r.cropTop = cropTop;
    r.cropWidth = cropWidth;
    r.cropHeight = cropHeight;
    r.width = width;
    r.height = height;
    r.insertion = insertion;
    r.background = background;
    return r;
}

void ProjectData::reset()
{
    // The hint styles are not touched.
    cells.fill(Cell());
    settings = GridSettings();
}

void ProjectData::setSoundForAll(int from)
{
    // An index outside the 100 cells changes nothing.
    if (from < 0 || from >= kCellCount)
        return;
    // The values are taken once before the loop, which also passes over cells[from] itself.
    const Cell source = cells[from];
    for (Cell &cell : cells) {
        cell.soundName = source.soundName;
        cell.volume = source.volume;
        cell.probability = source.probability;
    }
}

void GridModel::New()
{
    data.reset();
    projectFile.clear();
    dropFaces();
}

void GridModel::dropFaces()
{
    // The raised crop generation makes acceptCropSize refuse sizes from jobs made earlier. Each
    // cell's raised generation makes acceptFace refuse results already under way, and cleared
    // marks leave nothing pending.
    ++m_cropGeneration;
    for (CellFace &f : m_faces) {
        f.face = QImage();
        f.recalculate = false;
        ++f.generation;
    }
}

void GridModel::applyProject(const ProjectData &read, const QRect &crop)
{
    // Nothing of the project open so far stays in a cell, nor comes back from a render.
    dropFaces();
    // Everything in read, including its crop values, is taken first; the crop lines below then
    // replace the crop with the argument.
    data = read;
    data.settings.cropLeft = crop.left();
    data.settings.cropTop = crop.top();
    data.settings.cropWidth = crop.width();
    data.settings.cropHeight = crop.height();
    // This raises the crop generation once more and marks only the shown cells that have a
    // picture.
    markShownForRender();
}

void GridModel::markForRender(int i)
{
    if (i < 0 || i >= kCellCount)
        return;
    m_faces[i].recalculate = true;
    // A job taken before this call carries the older generation, so acceptFace refuses its result
    // for this cell.
    ++m_faces[i].generation;
}

void GridModel::markShownForRender()
{
    // Sizes fixed by passes made before this change are refused from now on.
    ++m_cropGeneration;
    // Only the first rows x columns cells are visited: in a 3 x 3 grid these are indices 0-2,
    // 10-12 and 20-22.
    for (int r = 0; r < data.settings.rows; ++r)
        for (int c = 0; c < data.settings.columns; ++c)
            if (!data.cells[cellIndex(r, c)].picName.isEmpty())
                markForRender(cellIndex(r, c));
}

bool GridModel::hasPendingRender() const
{
    // All 100 entries are checked, hidden ones included, but a mark on a cell without a picture
    // does not count as pending.
    for (int i = 0; i < kCellCount; ++i)
        if (m_faces[i].recalculate && !data.cells[i].picName.isEmpty())
            return true;
    return false;
}

RenderJob GridModel::takeRenderJob()
{
    RenderJob job;
    job.settings = data.settings.renderSettings();
    job.cropGeneration = m_cropGeneration;
    for (int i = 0; i < kCellCount; ++i) {
        CellFace &f = m_faces[i];
        const Cell &cell = data.cells[i];
        // A mark on a cell without a picture is left set, so it counts again once the cell gets a
        // picture.
        if (!f.recalculate || cell.picName.isEmpty())
            continue;
        // Indices rise, so the items come in row order; the generation copied here is the one
        // acceptFace later compares.
        job.items.push_back({i, cell.picName, cell.shiftHoriz, cell.shiftVert, f.generation});
        f.recalculate = false;
    }
    return job;
}

void GridModel::renderNow(int i)
{
    // i must lie in 0 .. kCellCount - 1; unlike markForRender, this method does not check it.
    CellFace &f = m_faces[i];
    // Whatever comes back from a render begun before this one is outdated.
    ++f.generation;
    const Cell &cell = data.cells[i];
    RenderSettings settings = data.settings.renderSettings();
    // If this throws, the lines below are skipped: the generation has already been raised, so
    // earlier renders are still refused, and the cell keeps its face and its mark.
    QImage face = renderCellFile(cell.picName, settings, cell.shiftHoriz, cell.shiftVert);
    // A size this picture fixed is kept as one a pass fixed (a chosen crop stays).
    acceptCropSize(settings.cropWidth, settings.cropHeight, m_cropGeneration);
    f.face = std::move(face);
    f.recalculate = false;
}

bool GridModel::acceptFace(int i, quint64 generation, const QImage &face)
{
    // For example, a job copied generation 5, and markForRender then raised the cell to 6; the
    // result that arrives with 5 is refused.
    if (i < 0 || i >= kCellCount || m_faces[i].generation != generation)
        return false;
    m_faces[i].face = face;
    return true;
}

bool GridModel::acceptFailure(int i, quint64 generation)
{
    // The same generation check applies, so a failure of an outdated render leaves the cell's
    // picture as it is.
    return acceptFace(i, generation, QImage());
}

bool GridModel::acceptCropSize(int width, int height, quint64 cropGeneration)
{
    GridSettings &s = data.settings;
    // A crop counts as chosen only if both its width and its height are non-zero; if either one is
    // 0, both are overwritten.
    if (cropGeneration != m_cropGeneration || (s.cropWidth != 0 && s.cropHeight != 0))
        return false;
    s.cropWidth = width;
    s.cropHeight = height;
    return true;
}

} // namespace quellin
