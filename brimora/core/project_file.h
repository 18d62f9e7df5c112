#pragma once
// Brimora's project file (".brm.prj") and its settings file (Brimora.ini): KEY=value lines in
// the order the writers give, read back by the rules below. Both go through KeyValueFile, so
// a line's CR is gone before the whole-line compares ("EXPORT_TYPE=PNG", "HTML5_VIEWER=0").
// Numbers are read and written in the C locale.

#include "key_value_file.h"
#include "preview_geometry.h"
#include "recent_projects.h"
#include "turn_range.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace brimora {

// Everything a project records, as the window's controls hold it.
struct Project {
    QStringList sources;  // the picture list, in order
    int rotation = 0;     // rotation index 0 .. 3 (ROTATE is written in degrees)
    CropFields crop;      // the four crop fields' texts
    TurnRange range;      // first and last frame
    // The background colour (0x00BBGGRR); a file without the line leaves the window's own.
    std::optional<quint32> background;
    // The key table's rows: path, DX, DY, Alpha, Scale, Brightness, Contrast, Gamma.
    std::vector<QStringList> tunePoints;
    QString exportFrames = QStringLiteral("100");
    QString exportDir;    // set by the caller before reading: the folder a new project has
    int exportType = 0;   // 0 JPEG, 1 PNG, 2 BMP
    int jpegQuality = 90;
    QString exportWidth, exportHeight;
    bool proportional = true;
    bool viewer = true;
};

// The lines of the project file, in the writer's order.
KeyValueFile projectFile(const Project &project);

// Reads the lines of a project file over base (the new project, with its export folder):
// lines with other keys are ignored, malformed numbers take their defaults, out-of-range ones
// are held in range. FIRST_FRAME and LAST_FRAME are held as the spin boxes hold them, line by
// line (last below the pictures listed so far, first at or below last), so LAST_FRAME must
// come first for a range such as 5 .. 30 to survive.
Project readProject(const KeyValueFile &file, Project base);

// A TUNE_POINT value split into the key table's eight fields. A path may hold ",": with more
// than eight fields, the last seven are the numbers and the rest, joined again, the path.
QStringList tunePointFields(const QString &value);

// The first path of the project (picture, key frame or export folder) that holds a line
// break, which would split its line in two; empty when there is none.
QString pathWithLineBreak(const Project &project);

// Brimora.ini: the ffmpeg program, the caption language and the recent projects.
struct Settings {
    QString ffmpeg;
    QString lang = QStringLiteral("en");
    RecentProjects recent;
};

// Lines whose first characters are "FFMPEG=", "LANG=ru" (exactly: "LANG=RU" is English) or
// "LAST=" apply; LAST lines are appended in file order, without dropping duplicates or
// holding the count.
Settings readSettings(const KeyValueFile &file);
// FFMPEG=, LANG= and one LAST= line per recent project, oldest first.
KeyValueFile settingsFile(const Settings &settings);

} // namespace brimora
