#include "editor_settings.h"

#include "ini_file.h"
#include "paths.h"
#include "platform.h"

#include <QDir>

namespace ostrevo_editor {

QString defaultWorkFolder()
{
    const QString folder = userTempFolder(QStringLiteral("Zirn"));
    return folder.isEmpty() ? QString() : addLastSlash(folder);
}

EditorSettings readEditorSettings(const QString &iniFile)
{
    EditorSettings settings;
    settings.workFolder = defaultWorkFolder();
    IniFile ini;
    try {
        if (!ini.load(iniFile))
            return settings;
    } catch (const FileError &) {
        return settings;
    }
    const QString folder = ini.readString(QStringLiteral("COMMON"), QStringLiteral("TEMP_DIR"));
    if (!folder.isEmpty())
        settings.workFolder = addLastSlash(folder);
    settings.style = ini.readString(QStringLiteral("FORM"), QStringLiteral("STYLE"), QStringLiteral("Cyan Night"));
    return settings;
}

} // namespace ostrevo_editor
