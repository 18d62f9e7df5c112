#pragma once
// Quellin's project files (".qen.prj"): KEY=value lines, the grid settings first, then
// thirteen lines per shown cell numbered in reading order of the saved grid, then the nine
// hint styles. Picture and sound paths inside the project's folder are stored relative to it.

#include "grid_model.h"
#include "key_value_file.h"

#include <QString>

namespace quellin {

// The extension every project file carries.
inline constexpr const char *kProjectExtension = ".qen.prj";

// name with ".qen.prj" appended unless it already ends with it in any letter case.
QString projectFileName(const QString &name);

// The file's lines for data, as saveProject writes them.
KeyValueFile projectLines(const ProjectData &data, const QString &projectFolder);
// Writes data whole to fileName (which must already carry the extension); FileError when
// that fails, and then a file that was there is left as it was.
void saveProject(const ProjectData &data, const QString &fileName);

// The lines of a project applied over current: keys the file does not hold, and cells beyond
// its grid, keep current's values. Values that could do harm are brought into range; a
// per-cell key whose number lies outside the 10 x 10 cells is skipped.
ProjectData applyProjectLines(const KeyValueFile &lines, const ProjectData &current, const QString &projectFolder);
// Reads fileName whole and applies it over current; FileError when it cannot be read, and
// then nothing has been applied.
ProjectData readProject(const QString &fileName, const ProjectData &current);

} // namespace quellin
