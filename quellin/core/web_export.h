#pragma once
// The web page a grid is exported to: beside the project file N.qen.prj the page N.html and a
// folder N with style.css (the nine hint styles), script.js (every cell's data and the mouse
// logic), the rendered cell pictures 001.jpg ... in reading order and each distinct sound as
// NNN.ogg and NNN.mp3, NNN the reading-order index of the first cell that uses it.
//
// The three text files are UTF-8 with a byte-order mark, their template lines ended by CR LF
// and the generated statements of the script by LF. Text from the project reaches them
// escaped: hints as HTML inside JavaScript string literals, the font as a quoted CSS family,
// the project name as an identifier of Latin letters, digits and "_" and, in paths, percent
// encoded.

#include "grid_model.h"
#include "output_set.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quellin {

struct ExportNames {
    QString projectFile; // P
    QString folder;      // D, the project's folder
    QString name;        // N, the project file's name without ".qen.prj"
    QString page;        // D/N.html
    QString outputDir;   // D/N
    QString id;          // N reduced to Latin letters, digits and "_", for identifiers and classes
    QString urlName;     // N percent encoded, for the page's relative paths
};

// The names of an export of projectFile; none when N would be empty, "." or "..".
std::optional<ExportNames> exportNames(const QString &projectFile);

// "png" for the export type "PNG", "jpg" for anything else.
QString exportPictureExtension(const GridSettings &settings);

// Text for inside a JavaScript string literal: backslash, quotes, "</", control characters
// and the two line separators escaped.
QString jsEscaped(const QString &text);
// Text with "&", "<", ">" and quotes as HTML entities.
QString htmlEscaped(const QString &text);
// A stored hint ("\n" for its line breaks) as page HTML: escaped, breaks as "<br>".
QString hintHtml(const QString &storedHint);

// One rule of the style sheet for style k (0 .. 8), class "QEN" k+1 "_" id, without line end.
QString styleSheetRule(const HintStyleRecord &style, int k, const QString &id);
QString exportStyleSheet(const HintStyle &styles, const QString &id);
QString exportPage(const ExportNames &names);
// The script's generated part: the grid's values and the eleven per-cell arrays.
QString exportInitialValues(const ProjectData &data, const ExportNames &names);
QString exportScript(const ProjectData &data, const ExportNames &names);

// Writes the style sheet, the script and the page into output, to be put in place after the
// pictures and sounds, in that order: whoever opens the page finds what it names. FileError
// when one cannot be written.
void writeExportTexts(const ProjectData &data, const ExportNames &names, OutputSet &output);

// A distinct sound of the shown cells: its source and the reading-order index of the first
// cell that uses it.
struct ExportSound {
    int index = 0;
    QString source;
};
std::vector<ExportSound> exportSounds(const ProjectData &data);
// "NNN" of a reading-order index (or number).
QString exportNumber(int n);

// ffmpeg's arguments for one conversion: mono, 22050 Hz, 64 kbit/s; Vorbis for ".ogg", the
// format's default codec otherwise.
QStringList soundArguments(const QString &source, const QString &target);

// One cell picture of the export.
struct ExportPicture {
    int index = 0;      // array index of the cell
    QString source;     // its picture
    QString target;     // OUTPUT_DIR/NNN.ext
    int shiftHoriz = 0, shiftVert = 0;
};
std::vector<ExportPicture> exportPictures(const ProjectData &data, const ExportNames &names);

// The shown cells without a picture (array indexes, reading order).
std::vector<int> cellsWithoutPicture(const ProjectData &data);

} // namespace quellin
