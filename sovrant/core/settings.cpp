/*
 * Maps Settings to and from the ini file's sections, one key per field. loadSettings starts from
 * the struct's defaults plus the default output folder and returns them unchanged when the file
 * does not load; otherwise it reads each key with its default and range. saveSettings writes the
 * same keys back into whatever the file already holds. The typed target sizes are kept as text,
 * and the numbers the composition uses are derived from that text on load and again by
 * compositionSettings.
 */
#include "settings.h"

#include "ini_file.h"

#include <QDir>

namespace sovrant {

namespace {
const QString kBorders = QStringLiteral("BORDERS"), kShadows = QStringLiteral("SHADOWS"),
              kBackground = QStringLiteral("BACKGROUND"), kSave = QStringLiteral("SAVE"),
              kTransformation = QStringLiteral("TRANSFORMATION"), kCommandLine = QStringLiteral("COMMAND_LINE"),
              kView = QStringLiteral("VIEW");

// Used for keys read without a range: for fileType (highest 4), both -1 and 5 read as 0.
int inRangeOrZero(int value, int highest) { return value >= 0 && value <= highest ? value : 0; }

quint32 readColour(const IniFile &ini, const QString &section, const QString &key)
{
    // Stored as the decimal value of the colour; values with the top bit set may be negative.
    bool ok = false;
    const qint64 v = ini.readString(section, key).toLongLong(&ok);
    // Parsing into 64 bits and then truncating accepts both stored forms. saveSettings writes
    // colours as qint32, so 0x80000000 is stored as -2147483648 and reads back as 0x80000000. Text
    // that does not parse gives 0.
    return ok ? quint32(v) : 0;
}
} // namespace

QString defaultOutputFolder() { return QDir::homePath() + QStringLiteral("/Output"); }

int sideFromText(const QString &text, int fallback)
{
    bool ok = false;
    // Spaces around the number are ignored, so " 640 " gives 640. A negative number such as -5 is
    // returned as it is; only text that is not an integer takes the fallback.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

Settings loadSettings(const QString &fileName)
{
    Settings s;
    // This is set before loading, so both a failed load and a missing DIR key leave the
    // home-folder default in place.
    s.save.folder = defaultOutputFolder();
    IniFile ini;
    if (!ini.load(fileName))
        return s;
    FrameSettings &f = s.frame;
    for (int k = 0; k < 3; ++k) {
        const QString n = QString::number(k + 1);
        f.thickness[k] = ini.readInteger(kBorders, QStringLiteral("THICKNESS") + n, 1, 0, kMaxThickness);
        f.colour[k] = readColour(ini, kBorders, QStringLiteral("COLOR") + n);
    }
    f.shadowThickness = ini.readInteger(kShadows, QStringLiteral("THICKNESS"), 5, 0, kMaxThickness);
    f.shadowColour = readColour(ini, kShadows, QStringLiteral("COLOR"));
    f.shadowDirection = ini.readInteger(kShadows, QStringLiteral("DIRECTION"), 5, 0, kShadowDirections - 1);
    f.shadowTransparency = ini.readInteger(kShadows, QStringLiteral("OPACITY"), 50, 0, 255);
    f.background = readColour(ini, kBackground, QStringLiteral("COLOR"));
    s.save.fileType = inRangeOrZero(ini.readInteger(kSave, QStringLiteral("FILE_TYPE_INDEX"), 0), 4);
    s.save.folder = ini.readString(kSave, QStringLiteral("DIR"), s.save.folder);
    s.save.subfolder = ini.readString(kSave, QStringLiteral("SUBDIR"), s.save.subfolder);
    s.save.suffix = ini.readString(kSave, QStringLiteral("SUFFIX"), s.save.suffix);
    s.save.operation = inRangeOrZero(ini.readInteger(kSave, QStringLiteral("OPERATION"), 0), 3);
    f.type = inRangeOrZero(ini.readInteger(kTransformation, QStringLiteral("TYPE"), 0), 3);
    s.widthText = ini.readString(kTransformation, QStringLiteral("WIDTH"), s.widthText);
    s.heightText = ini.readString(kTransformation, QStringLiteral("HEIGHT"), s.heightText);
    f.keepProportions = ini.readBool(kTransformation, QStringLiteral("KEEP_RATION"), true);
    s.autoClose = ini.readBool(kCommandLine, QStringLiteral("AUTO_CLOSE"), true);
    s.stretch = ini.readBool(kView, QStringLiteral("STRETCH"), true);
    // These are derived after the texts are read, so a stored WIDTH of "abc" gives targetWidth 640
    // while widthText keeps "abc".
    f.targetWidth = sideFromText(s.widthText, 640);
    f.targetHeight = sideFromText(s.heightText, 480);
    return s;
}

void saveSettings(const Settings &s, const QString &fileName)
{
    IniFile ini;
    // The file is loaded first so that sections and keys not written here survive the save; the
    // return value is ignored, so a file that does not load does not stop the writes below.
    ini.load(fileName);
    const FrameSettings &f = s.frame;
    for (int k = 0; k < 3; ++k) {
        const QString n = QString::number(k + 1);
        ini.writeInteger(kBorders, QStringLiteral("THICKNESS") + n, f.thickness[k]);
        ini.writeInteger(kBorders, QStringLiteral("COLOR") + n, qint32(f.colour[k]));
    }
    ini.writeInteger(kShadows, QStringLiteral("THICKNESS"), f.shadowThickness);
    ini.writeInteger(kShadows, QStringLiteral("COLOR"), qint32(f.shadowColour));
    ini.writeInteger(kShadows, QStringLiteral("DIRECTION"), f.shadowDirection);
    ini.writeInteger(kShadows, QStringLiteral("OPACITY"), f.shadowTransparency);
    ini.writeInteger(kBackground, QStringLiteral("COLOR"), qint32(f.background));
    ini.writeInteger(kSave, QStringLiteral("FILE_TYPE_INDEX"), s.save.fileType);
    ini.writeString(kSave, QStringLiteral("DIR"), s.save.folder);
    ini.writeString(kSave, QStringLiteral("SUBDIR"), s.save.subfolder);
    ini.writeString(kSave, QStringLiteral("SUFFIX"), s.save.suffix);
    ini.writeInteger(kSave, QStringLiteral("OPERATION"), s.save.operation);
    ini.writeInteger(kTransformation, QStringLiteral("TYPE"), f.type);
    // A width text that is not a number is stored as 1000, unlike the 640 that loading and
    // compositionSettings fall back to.
    ini.writeInteger(kTransformation, QStringLiteral("WIDTH"), sideFromText(s.widthText, 1000));
    ini.writeInteger(kTransformation, QStringLiteral("HEIGHT"), sideFromText(s.heightText, 1000));
    ini.writeBool(kTransformation, QStringLiteral("KEEP_RATION"), f.keepProportions);
    ini.writeBool(kCommandLine, QStringLiteral("AUTO_CLOSE"), s.autoClose);
    ini.writeBool(kView, QStringLiteral("STRETCH"), s.stretch);
    ini.save(fileName);
}

FrameSettings compositionSettings(const Settings &s)
{
    FrameSettings f = s.frame;
    // Recomputed from the texts so that edits to widthText and heightText after loading reach the
    // composition; the target fields already in s.frame are replaced.
    f.targetWidth = sideFromText(s.widthText, 640);
    f.targetHeight = sideFromText(s.heightText, 480);
    return f;
}

} // namespace sovrant
