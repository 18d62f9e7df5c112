/*
 * Takes the editor's work folder, and its style only when the settings file was found, from
 * Ostrevo's settings reader.
 */
#include "editor_settings.h"

#include "work_folder.h"

namespace ostrevo_editor {

EditorSettings readEditorSettings(const QString &iniFile)
{
    const ostrevo::OstrevoSettings ostrevo = ostrevo::readOstrevoSettings(iniFile);
    EditorSettings settings;
    settings.workFolder = ostrevo.workFolder;
    if (ostrevo.fileFound)
        settings.style = ostrevo.style;
    return settings;
}

} // namespace ostrevo_editor
