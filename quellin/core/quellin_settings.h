#pragma once
// Quellin.ini: the caption language, the path of ffmpeg and the recent projects, one
// KEY=value line each, beside the program.

#include "key_value_file.h"
#include "language.h"
#include "recent_projects.h"

#include <QString>

namespace quellin {

struct Settings {
    Language language = Language::English;
    QString ffmpeg;         // full path of ffmpeg, possibly empty
    RecentProjects recent;  // oldest first
};

// The settings of lines over the defaults: the language of the system, no ffmpeg, no recent
// projects. "LANG=ru" and "LANG=en" choose their language whatever the system's; "FFMPEG="
// sets the path; every "LAST=" line is appended as it stands. Other lines are ignored.
Settings settingsFromLines(const KeyValueFile &lines, Language systemDefault);
// The same read from fileName; a missing file gives the defaults, a file that cannot be
// read raises FileError.
Settings readSettings(const QString &fileName, Language systemDefault);

// LANG=, FFMPEG=, then one LAST= line per recent project, oldest first.
KeyValueFile settingsLines(const Settings &settings);
// Writes the file whole; FileError when that fails, and the file that was there stays.
void writeSettings(const Settings &settings, const QString &fileName);

} // namespace quellin
