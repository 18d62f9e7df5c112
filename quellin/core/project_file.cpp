/*
 * Writes a project as KEY=value lines and applies such lines over an existing project. Per-cell
 * keys are a name followed by the cell's number in reading order, c + columns * r. They are
 * decoded with the COLUMNS value in force when the line is read, so settings are written before
 * the cells. Paths are stored relative to the project folder. When read back, a relative path is
 * tried with its backslashes kept before they are taken as separators. Values are clamped after
 * every line.
 */
#include "project_file.h"

#include "key_value_file.h"
#include "paths.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace quellin {

namespace {

// Indexed by the insertion value 0 .. 2.
const char *const kInsertionNames[] = {"inside", "outside", "stretch"};

// The per-cell keys, in the order they are written for each cell.
enum CellKey {
    Picture, ShiftHoriz, ShiftVert, Sound, Volume, Probability, HintText, HintStyleKey,
    HintLeft, HintTop, HintWidth, HintHeight, HintProbability, CellKeyCount
};
// The order matches CellKey, so kCellKeys[k] is the name of key k.
const char *const kCellKeys[CellKeyCount] = {
    "PICTURE", "SHIFT_HORIZ", "SHIFT_VERT", "SOUND", "VOLUME", "PROBABILITY", "HINT_TEXT",
    "HINT_STYLE", "HINT_LEFT", "HINT_TOP", "HINT_WIDTH", "HINT_HEIGHT", "HINT_PROBABILITY",
};

// The integer field of a cell that key names; null for the text keys.
template <typename C>
auto cellInt(C &cell, int key) -> decltype(&cell.volume)
{
    // With a const Cell, the decltype gives a const int pointer, so the same switch serves both
    // writing and reading.
    switch (key) {
    case ShiftHoriz: return &cell.shiftHoriz;
    case ShiftVert: return &cell.shiftVert;
    case Volume: return &cell.volume;
    case Probability: return &cell.probability;
    case HintStyleKey: return &cell.hintStyle;
    case HintLeft: return &cell.hintLeft;
    case HintTop: return &cell.hintTop;
    case HintWidth: return &cell.hintWidth;
    case HintHeight: return &cell.hintHeight;
    case HintProbability: return &cell.hintProbability;
    default: return nullptr;
    }
}

QString storedPath(const QString &path, const QString &folder)
{
    // An empty path stays empty instead of being made relative.
    return path.isEmpty() ? QString() : getRelativePath(path, folder);
}

// A relative path is taken as written when that file is there ("\" may be part of a name);
// otherwise its "\" are folder separators, as older files wrote them.
QString readPath(QString value, const QString &folder)
{
    // An empty value or one starting with "/" is returned unchanged.
    if (value.isEmpty() || value.startsWith(QLatin1Char('/')))
        return value;
    const QString written = getFullPath(value, folder);
    // For example, "pics\a.png" is used as written if that file exists; otherwise "pics/a.png" is
    // resolved.
    if (!value.contains(QLatin1Char('\\')) || QFileInfo::exists(written))
        return written;
    return getFullPath(value.replace(QLatin1Char('\\'), QLatin1Char('/')), folder);
}

// Applies one per-cell line; false when the key is no per-cell key.
bool applyCellLine(const QString &key, const QString &value, ProjectData &data, const QString &folder)
{
    for (int k = 0; k < CellKeyCount; ++k) {
        const QLatin1String name(kCellKeys[k]);
        if (!key.startsWith(name))
            continue;
        const QStringView number = QStringView(key).mid(name.size());
        // "HINT_TEXT" must not take "HINT_TOP..." etc.: the rest of the key is the number alone.
        const int n = keyValueInt(number, -1);
        // If the rest does not start with a digit, the key belongs to another name, and the loop
        // tries the next one.
        if (number.isEmpty() || !number.front().isDigit())
            continue;
        // clampValues after each line keeps columns at least 1, so the division is defined. With 3
        // columns, n = 7 is row 2, column 1, which is index 21.
        const int columns = data.settings.columns;
        // With 3 columns, n = 30 would be row 10 and is dropped; the line still counts as a cell
        // line.
        if (n < 0 || n / columns >= kGridSide)
            return true; // addresses no cell
        Cell &cell = data.cells[cellIndex(n / columns, n % columns)];
        switch (k) {
        case Picture: cell.picName = readPath(value, folder); break;
        case Sound: cell.soundName = readPath(value, folder); break;
        case HintText: cell.hintText = value; break;
        // Text that is not an integer reads as 0 for the style and as 100 for every other integer
        // key, including the shifts and the hint geometry.
        default: *cellInt(cell, k) = keyValueInt(value, k == HintStyleKey ? 0 : 100); break;
        }
        // Clamps only this cell's values, right after the one field changes.
        cell.clampValues();
        return true;
    }
    // The caller ignores keys that are not cell keys.
    return false;
}

} // namespace

QString projectFileName(const QString &name)
{
    const QLatin1String ext(kProjectExtension);
    // The test ignores case, so "a.QEN.PRJ" is returned unchanged.
    return name.endsWith(ext, Qt::CaseInsensitive) ? name : name + ext;
}

KeyValueFile projectLines(const ProjectData &data, const QString &folder)
{
    const GridSettings &s = data.settings;
    KeyValueFile f;
    f.add(QStringLiteral("COLUMNS"), s.columns);
    f.add(QStringLiteral("ROWS"), s.rows);
    f.add(QStringLiteral("WIDTH"), s.width);
    f.add(QStringLiteral("HEIGHT"), s.height);
    f.add(QStringLiteral("CENTER_COLUMN"), s.centerColumn);
    f.add(QStringLiteral("CENTER_ROW"), s.centerRow);
    f.add(QStringLiteral("DX"), s.areaWidth);
    f.add(QStringLiteral("DY"), s.areaHeight);
    f.add(QStringLiteral("BORDER"), s.border);
    f.add(QStringLiteral("ROTATE"), s.angle);
    // The insertion is clamped only to pick a name; the value itself is not changed.
    f.add(QStringLiteral("INSERTION"), QString::fromLatin1(kInsertionNames[std::clamp(s.insertion, 0, 2)]));
    // Widened so that the unsigned colour is written as a non-negative decimal.
    f.add(QStringLiteral("BACKGROUND_COLOR"), qint64(s.background));
    f.add(QStringLiteral("EXPORT_TYPE"), s.exportType);
    f.add(QStringLiteral("EXPORT_JPEG_QUALITY"), s.exportJpegQuality);
    f.add(QStringLiteral("EXPORT_PNG_QUALITY"), s.exportPngQuality);
    f.add(QStringLiteral("DONT_USE_BORDER"), s.noBorder ? 1 : 0);
    // Only the shown cells are written. With 3 columns, row 1 column 2 is numbered 5, which the
    // reader maps back through n / columns and n % columns.
    for (int r = 0; r < s.rows; ++r) {
        for (int c = 0; c < s.columns; ++c) {
            const Cell &cell = data.cells[cellIndex(r, c)];
            const QString n = QString::number(c + s.columns * r);
            auto key = [&](int k) { return QLatin1String(kCellKeys[k]) + n; };
            for (int k = 0; k < CellKeyCount; ++k) {
                switch (k) {
                case Picture: f.add(key(k), storedPath(cell.picName, folder)); break;
                case Sound: f.add(key(k), storedPath(cell.soundName, folder)); break;
                // Passing through storedHintText again keeps each hint on a single line even if it
                // holds a line feed or carriage return.
                case HintText: f.add(key(k), storedHintText(cell.hintText)); break;
                default: f.add(key(k), *cellInt(cell, k)); break;
                }
            }
        }
    }
    // All nine styles share the key STYLE; their order in the file gives each one's index when it
    // is read.
    for (int k = 0; k < HintStyle::kCount; ++k)
        f.add(QStringLiteral("STYLE"), data.styles.Encode(k));
    return f;
}

void saveProject(const ProjectData &data, const QString &fileName)
{
    // Paths are made relative to the folder of the file being written.
    projectLines(data, get_dir_name(fileName)).save(fileName);
}

ProjectData applyProjectLines(const KeyValueFile &lines, const ProjectData &current, const QString &folder)
{
    // Work starts from current, so keys the file does not hold keep their values, and so do the
    // crop values.
    ProjectData data = current;
    GridSettings &s = data.settings;
    // Only an exact "DONT_USE_BORDER=1" line sets noBorder, and the OR below means no later line
    // can clear it.
    s.noBorder = false;
    // From the tenth STYLE line on, each line overwrites style 8.
    int styleLines = 0;
    for (const QString &line : lines.lines()) {
        const QString key = KeyValueFile::keyOf(line);
        const QString value = KeyValueFile::valueOf(line);
        auto num = [&](int fallback) { return keyValueInt(value, fallback); };
        // INSERTION compares the whole line, so any text other than an exact "outside" or
        // "stretch" gives inside. ROTATE rounds toward zero to a multiple of 90 (135 becomes 90),
        // and BORDER falls back to 1.
        if (key == QLatin1String("COLUMNS"))
            s.columns = num(1);
        else if (key == QLatin1String("ROWS"))
            s.rows = num(1);
        else if (key == QLatin1String("WIDTH"))
            s.width = num(200);
        else if (key == QLatin1String("HEIGHT"))
            s.height = num(200);
        else if (key == QLatin1String("CENTER_COLUMN"))
            s.centerColumn = num(0);
        else if (key == QLatin1String("CENTER_ROW"))
            s.centerRow = num(0);
        else if (key == QLatin1String("DX"))
            s.areaWidth = num(200);
        else if (key == QLatin1String("DY"))
            s.areaHeight = num(200);
        else if (key == QLatin1String("BORDER"))
            s.border = num(1);
        else if (key == QLatin1String("ROTATE"))
            s.angle = num(0) / 90 * 90;
        else if (key == QLatin1String("INSERTION"))
            s.insertion = line == QLatin1String("INSERTION=outside") ? 1
                          : line == QLatin1String("INSERTION=stretch") ? 2 : 0;
        else if (key == QLatin1String("BACKGROUND_COLOR"))
            s.background = quint32(num(0));
        else if (key == QLatin1String("EXPORT_TYPE"))
            s.exportType = value;
        else if (key == QLatin1String("EXPORT_JPEG_QUALITY"))
            s.exportJpegQuality = num(90);
        else if (key == QLatin1String("EXPORT_PNG_QUALITY"))
            s.exportPngQuality = num(9);
        else if (key == QLatin1String("DONT_USE_BORDER"))
            s.noBorder = s.noBorder || line == QLatin1String("DONT_USE_BORDER=1"); // other values leave it
        else if (key == QLatin1String("STYLE"))
            data.styles.Decode(std::min(styleLines++, HintStyle::kCount - 1), value);
        else
            applyCellLine(key, value, data, folder);
        // Each value is brought into range as it arrives, so that a later line (a cell
        // number after COLUMNS, the centre after the counts) sees a count in force.
        s.clampValues();
    }
    // Every value has been clamped once more after the last line.
    return data;
}

ProjectData readProject(const QString &fileName, const ProjectData &current)
{
    // The file's folder is the base that relative picture and sound paths resolve against.
    return applyProjectLines(KeyValueFile::load(fileName), current, get_dir_name(fileName));
}

} // namespace quellin
