/*
 * Maps every key of Draveth.ini to and from a DravethSettings, and turns value-field texts and
 * stored folders into usable values. readDravethSettings gives each key its own default: choice
 * indices are checked against their counts, and colours are cut to 24 bits. writeDravethSettings
 * writes the same keys back under the same section names. After reading, usableFolders takes
 * userPicturesFolder's result and replaces each empty folder with a folder beneath it, creating
 * that folder.
 */
#include "draveth_settings.h"

#include "ini_file.h"
#include "output_set.h"
#include "paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace draveth {

namespace {

// Read and write share these section names, so a value is written back to the section it was read
// from.
const QString Directory = QStringLiteral("DIRECTORY"), Resampling = QStringLiteral("RESAMPLING"),
              Stroke = QStringLiteral("STROKE"), Pencil = QStringLiteral("PENCIL"),
              Background = QStringLiteral("BACKGROUND"), Save = QStringLiteral("SAVE"),
              Preview = QStringLiteral("PREVIEW");

// A choice index, or the key's default when the stored one names no item.
int readChoice(const IniFile &ini, const QString &section, const QString &key, int fallback, int count)
{
    // Example: METHOD stored as 7 with kMethods 4 fails v < count and gives the fallback 2. A
    // negative value gives the fallback too.
    const int v = ini.readInteger(section, key, fallback);
    return v >= 0 && v < count ? v : fallback;
}

quint32 readColour(const IniFile &ini, const QString &section, const QString &key, quint32 fallback)
{
    // The stored integer is reinterpreted as unsigned and only its low 24 bits are kept, so -1
    // reads back as 0xFFFFFF. Every fallback used here fits in 24 bits and passes through int
    // unchanged.
    return quint32(ini.readInteger(section, key, int(fallback))) & 0xFFFFFFu;
}

// A stored folder is the user's choice and stays, also while it is not there (a card or
// stick not plugged in): its pane shows it empty and nothing is written elsewhere instead.
QString folderOr(const QString &stored, const QString &fallback)
{
    // A stored name of blanks only names no folder: the drawings would go to the current one.
    if (!OutputSet::namesNothing(stored))
        return stored;
    // The fallback is returned whether or not mkpath manages to create it.
    QDir().mkpath(fallback);
    return fallback;
}

} // namespace

QString saveFormatName(int saveType)
{
    static const char *const names[kSaveTypes] = {"JPG", "PNG", "GIF", "BMP"};
    // Any index outside 0..kSaveTypes-1 gets the first name, "JPG".
    return QString::fromLatin1(saveType >= 0 && saveType < kSaveTypes ? names[saveType] : names[0]);
}

DravethSettings readDravethSettings(const IniFile &ini)
{
    DravethSettings s;
    s.inputDir = ini.readString(Directory, QStringLiteral("INPUT"));
    s.outputDir = ini.readString(Directory, QStringLiteral("OUTPUT"));
    // Width, height and icon size are taken as stored, with no range applied in this function.
    s.width = ini.readInteger(Resampling, QStringLiteral("WIDTH"), 640);
    s.height = ini.readInteger(Resampling, QStringLiteral("HEIGHT"), 480);
    s.method = readChoice(ini, Resampling, QStringLiteral("METHOD"), 2, kMethods);
    // These defaults differ from a fresh DravethSettings: a file without DIAGONAL gives true,
    // where the struct starts with false.
    s.strokes[0] = ini.readBool(Stroke, QStringLiteral("HORIZONTAL"), true);
    s.strokes[1] = ini.readBool(Stroke, QStringLiteral("VERTICAL"), true);
    s.strokes[2] = ini.readBool(Stroke, QStringLiteral("DIAGONAL"), true);
    s.strokes[3] = ini.readBool(Stroke, QStringLiteral("DIAGONAL2"), true);
    s.difference = ini.readInteger(Stroke, QStringLiteral("DIFFERENCE"), 30, 0, 100);
    s.sign = readChoice(ini, Stroke, QStringLiteral("SIGN"), 0, kSigns);
    s.pencilType = readChoice(ini, Pencil, QStringLiteral("TYPE"), 0, kPencilTypes);
    // The decimal defaults are 24-bit values: 255 is 0x0000FF, 65280 is 0x00FF00, 16711680 is
    // 0xFF0000 and 16777215 is 0xFFFFFF.
    s.pencilColour = readColour(ini, Pencil, QStringLiteral("COLOR"), 255);
    s.pencilGradient1 = readColour(ini, Pencil, QStringLiteral("GRADIENT_COLOR1"), 0);
    s.pencilGradient2 = readColour(ini, Pencil, QStringLiteral("GRADIENT_COLOR2"), 16777215);
    s.norm = ini.readInteger(Pencil, QStringLiteral("NORM"), 100, 1, 255);
    s.backgroundType = readChoice(ini, Background, QStringLiteral("TYPE"), 0, kBackgroundTypes);
    s.backgroundColour = readColour(ini, Background, QStringLiteral("COLOR"), 16711680);
    s.corners[0] = readColour(ini, Background, QStringLiteral("GRADIENT_COLOR1"), 255);
    s.corners[1] = readColour(ini, Background, QStringLiteral("GRADIENT_COLOR2"), 65280);
    s.corners[2] = readColour(ini, Background, QStringLiteral("GRADIENT_COLOR3"), 16711680);
    s.corners[3] = readColour(ini, Background, QStringLiteral("GRADIENT_COLOR4"), 16777215);
    s.tileFile = ini.readString(Background, QStringLiteral("TILE"));
    s.backgroundFile = ini.readString(Background, QStringLiteral("IMAGE"));
    s.saveType = readChoice(ini, Save, QStringLiteral("TYPE"), 0, kSaveTypes);
    s.quality = ini.readInteger(Save, QStringLiteral("QUALITY"), 90, 1, 100);
    s.iconSize = ini.readInteger(Preview, QStringLiteral("SIZE"), 100);
    return s;
}

void writeDravethSettings(const DravethSettings &s, IniFile &ini)
{
    ini.writeString(Directory, QStringLiteral("INPUT"), s.inputDir);
    ini.writeString(Directory, QStringLiteral("OUTPUT"), s.outputDir);
    ini.writeInteger(Resampling, QStringLiteral("WIDTH"), s.width);
    ini.writeInteger(Resampling, QStringLiteral("HEIGHT"), s.height);
    ini.writeInteger(Resampling, QStringLiteral("METHOD"), s.method);
    ini.writeBool(Stroke, QStringLiteral("HORIZONTAL"), s.strokes[0]);
    ini.writeBool(Stroke, QStringLiteral("VERTICAL"), s.strokes[1]);
    ini.writeBool(Stroke, QStringLiteral("DIAGONAL"), s.strokes[2]);
    ini.writeBool(Stroke, QStringLiteral("DIAGONAL2"), s.strokes[3]);
    ini.writeInteger(Stroke, QStringLiteral("DIFFERENCE"), s.difference);
    ini.writeInteger(Stroke, QStringLiteral("SIGN"), s.sign);
    ini.writeInteger(Pencil, QStringLiteral("TYPE"), s.pencilType);
    ini.writeInteger(Pencil, QStringLiteral("COLOR"), int(s.pencilColour));
    ini.writeInteger(Pencil, QStringLiteral("GRADIENT_COLOR1"), int(s.pencilGradient1));
    ini.writeInteger(Pencil, QStringLiteral("GRADIENT_COLOR2"), int(s.pencilGradient2));
    ini.writeInteger(Pencil, QStringLiteral("NORM"), s.norm);
    ini.writeInteger(Background, QStringLiteral("TYPE"), s.backgroundType);
    ini.writeInteger(Background, QStringLiteral("COLOR"), int(s.backgroundColour));
    // The keys GRADIENT_COLOR1..GRADIENT_COLOR4 come from k + 1, the same four keys read one by
    // one into corners[0..3].
    for (int k = 0; k < 4; ++k)
        ini.writeInteger(Background, QStringLiteral("GRADIENT_COLOR%1").arg(k + 1), int(s.corners[size_t(k)]));
    ini.writeString(Background, QStringLiteral("TILE"), s.tileFile);
    ini.writeString(Background, QStringLiteral("IMAGE"), s.backgroundFile);
    ini.writeInteger(Save, QStringLiteral("TYPE"), s.saveType);
    ini.writeInteger(Save, QStringLiteral("QUALITY"), s.quality);
    ini.writeInteger(Preview, QStringLiteral("SIZE"), s.iconSize);
}

void usableFolders(DravethSettings &s, const QString &picturesFolder)
{
    s.inputDir = folderOr(s.inputDir, picturesFolder);
    // The drawings fall back to a "Draveth" folder inside the pictures folder, and only when no
    // output folder was stored.
    s.outputDir = folderOr(s.outputDir, addLastSlash(picturesFolder) + QStringLiteral("Draveth"));
}

QString userPicturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // An empty location means the system names no pictures folder.
    return pictures.isEmpty() ? QDir::homePath() : pictures;
}

int integerOr(const QString &text, int fallback)
{
    bool ok = false;
    // Surrounding blanks are trimmed, so " 640 " reads as 640. Text such as "64a", an empty string
    // or a number beyond int's range fails toInt and gives the fallback.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

int fieldValue(const QString &text, int fallback, int lowest, int highest)
{
    // Example: with fallback 30 and range 0..100, "abc" gives 30 and "250" gives 100. std::clamp
    // requires lowest to be no greater than highest.
    return std::clamp(integerOr(text, fallback), lowest, highest);
}

} // namespace draveth
