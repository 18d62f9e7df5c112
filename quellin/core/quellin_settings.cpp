/*
 * Turns the settings into KEY=value lines and back. settingsFromLines lays the lines over the
 * defaults, readSettings feeds it a file or an empty set, and settingsLines writes the keys in the
 * order settingsFromLines reads them.
 */
#include "quellin_settings.h"

#include <QFileInfo>

namespace quellin {

Settings settingsFromLines(const KeyValueFile &lines, Language systemDefault)
{
    Settings s;
    s.language = systemDefault;
    for (const QString &line : lines.lines()) {
        // These are prefix tests, so a later LANG or FFMPEG line overrides an earlier one, and
        // each LAST line is appended in file order. mid(7) skips "FFMPEG=" and mid(5) skips
        // "LAST=".
        if (line.startsWith(QLatin1String("LANG=ru")))
            s.language = Language::Russian;
        else if (line.startsWith(QLatin1String("LANG=en")))
            s.language = Language::English;
        else if (line.startsWith(QLatin1String("FFMPEG=")))
            s.ffmpeg = line.mid(7);
        else if (line.startsWith(QLatin1String("LAST=")))
            s.recent.append(line.mid(5));
    }
    return s;
}

Settings readSettings(const QString &fileName, Language systemDefault)
{
    if (!QFileInfo::exists(fileName))
        return settingsFromLines(KeyValueFile(), systemDefault);
    return settingsFromLines(KeyValueFile::load(fileName), systemDefault);
}

KeyValueFile settingsLines(const Settings &settings)
{
    KeyValueFile f;
    f.add(QStringLiteral("LANG"), languageCode(settings.language));
    f.add(QStringLiteral("FFMPEG"), settings.ffmpeg);
    for (const QString &path : settings.recent.items())
        f.add(QStringLiteral("LAST"), path);
    return f;
}

void writeSettings(const Settings &settings, const QString &fileName)
{
    settingsLines(settings).save(fileName);
}

} // namespace quellin
