/*
 * Loads and stores the program's ini settings. ReadSettings fills the FILE_PANO width limits, the
 * global intervals and the thread count, clamping the counts and intervals to their ranges.
 * WriteSettings loads the existing file before writing the seven keys and saving it.
 */
#include "settings.h"

#include "build_pano.h"
#include "file_pano.h"
#include "ini_file.h"

namespace talvex {

// These start values match the defaults that ReadSettings uses for the same keys.
int UPDATE_INTERVAL = 3;
int GIF_INTERVAL = 1000;
QString SettingsFile;

namespace {

const QString kLimits = QStringLiteral("WIDTH_LIMIT");
const QString kProcess = QStringLiteral("PROCESS");
const QString kExport = QStringLiteral("EXPORT");

} // namespace

void ReadSettings(const QString &file, FILE_PANO &files)
{
    IniFile ini;
    ini.load(file);
    // The limits are read without a range, so a value below 1, which means no split, is kept as
    // written.
    files.LimitBMP = ini.readInteger(kLimits, QStringLiteral("BMP"), 65000);
    files.LimitJPG = ini.readInteger(kLimits, QStringLiteral("JPG"), 65000);
    files.LimitGIF = ini.readInteger(kLimits, QStringLiteral("GIF"), 16000);
    files.LimitPNG = ini.readInteger(kLimits, QStringLiteral("PNG"), 65000);
    // Out of range the build would index past its workers or its timer would never tick.
    UPDATE_INTERVAL = ini.readInteger(kProcess, QStringLiteral("UPDATE_INTERVAL"), 3, 1, MaxUpdateInterval);
    // A THREADS value of 0 or below is read as 1, and any value above MaxBuildThreads is read as
    // MaxBuildThreads.
    THREADS = ini.readInteger(kProcess, QStringLiteral("THREADS"), 1, 1, MaxBuildThreads);
    GIF_INTERVAL = ini.readInteger(kExport, QStringLiteral("GIF_INTERVAL"), 1000, MinGifInterval, MaxGifInterval);
}

void WriteSettings(const QString &file, const FILE_PANO &files)
{
    IniFile ini;
    ini.load(file);
    ini.writeInteger(kLimits, QStringLiteral("BMP"), files.LimitBMP);
    ini.writeInteger(kLimits, QStringLiteral("JPG"), files.LimitJPG);
    ini.writeInteger(kLimits, QStringLiteral("GIF"), files.LimitGIF);
    ini.writeInteger(kLimits, QStringLiteral("PNG"), files.LimitPNG);
    ini.writeInteger(kProcess, QStringLiteral("UPDATE_INTERVAL"), UPDATE_INTERVAL);
    ini.writeInteger(kProcess, QStringLiteral("THREADS"), THREADS);
    ini.writeInteger(kExport, QStringLiteral("GIF_INTERVAL"), GIF_INTERVAL);
    ini.save(file);
}

} // namespace talvex
