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
    IniFile ini;
    bool loaded = false;
    try {
        loaded = ini.load(iniFile);
    } catch (const FileError &) {
        loaded = false;
    }
    const QString folder = ini.readString(QStringLiteral("COMMON"), QStringLiteral("TEMP_DIR"));
    settings.workFolder = folder.isEmpty() ? defaultWorkFolder() : addLastSlash(folder);
    if (!loaded)
        return settings;
    settings.style = ini.readString(QStringLiteral("FORM"), QStringLiteral("STYLE"), QStringLiteral("Cyan Night"));
    return settings;
}

} // namespace ostrevo_editor
