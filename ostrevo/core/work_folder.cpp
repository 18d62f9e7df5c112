/*
 * Finds and cleans the folder where ffmpeg writes a video's frames as pic00001.bmp onward, builds
 * the ffmpeg arguments that fill it, and reads and writes the three settings kept in an ini file.
 * extractionArguments and extractionOutput share one output name pattern, so the files ffmpeg
 * writes are the ones isFrameFileName, deleteFrameFiles and countFrameRun recognise. Reading falls
 * back to defaults when the file is missing or unreadable; writing loads the existing file first
 * so that its other keys survive.
 */
#include "work_folder.h"

#include "ffmpeg_runner.h"
#include "file_error.h"
#include "frame_pipeline.h"
#include "ini_file.h"
#include "paths.h"
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace ostrevo {

namespace {
const QString kDefaultStyle = QStringLiteral("Cyan Night");
const QString kCommon = QStringLiteral("COMMON");
const QString kForm = QStringLiteral("FORM");
} // namespace

QString defaultWorkFolder()
{
    const QString folder = userTempFolder(QStringLiteral("Zirn"));
    // An unusable temp folder stays empty rather than becoming "/", so callers can tell there is
    // no default.
    return folder.isEmpty() ? QString() : addLastSlash(folder);
}

bool isFrameFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^pic[0-9]{5,}\\.bmp$"));
    return pattern.match(name).hasMatch();
}

int deleteFrameFiles(const QString &workFolder)
{
    const QDir dir(workFolder);
    int failed = 0;
    // The wildcard is only a coarse filter that would also list a name like pictures.bmp;
    // isFrameFileName keeps just pic followed by five or more digits.
    const QStringList names = dir.entryList({QStringLiteral("pic*.bmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (isFrameFileName(name) && !QFile::remove(dir.filePath(name)))
            ++failed;
    }
    return failed;
}

int countFrameRun(const QString &workFolder)
{
    int count = 0;
    // frameFileName is asked for 1, 2, ... in turn and counting stops at the first missing number,
    // so with frames 1, 2 and 4 present the result is 2.
    while (QFileInfo(frameFileName(workFolder, count + 1)).isFile())
        ++count;
    return count;
}

QStringList extractionArguments(const QString &video, const QString &workFolder)
{
    const FfmpegRunner::Output output = extractionOutput(workFolder);
    return {QStringLiteral("-i"), FfmpegRunner::fileArgument(video), QStringLiteral("-y"),
            FfmpegRunner::numberedOutput(output.folder, output.name)};
}

FfmpegRunner::Output extractionOutput(const QString &workFolder)
{
    return {workFolder, QStringLiteral("pic%05d.bmp")};
}

OstrevoSettings readOstrevoSettings(const QString &iniFile)
{
    OstrevoSettings settings;
    IniFile ini;
    try {
        settings.fileFound = ini.load(iniFile);
    } catch (const FileError &) {
        settings.fileFound = false;
    }
    settings.ffmpeg = ini.readString(kCommon, QStringLiteral("FFMPEG"));
    const QString folder = ini.readString(kCommon, QStringLiteral("TEMP_DIR"));
    settings.workFolder = folder.isEmpty() ? defaultWorkFolder() : addLastSlash(folder);
    settings.style = ini.readString(kForm, QStringLiteral("STYLE"), kDefaultStyle);
    return settings;
}

void writeOstrevoSettings(const QString &iniFile, const OstrevoSettings &settings)
{
    IniFile ini;
    try {
        ini.load(iniFile);
    } catch (const FileError &) {
        ini = IniFile(); // an unreadable file is replaced whole
    }
    ini.writeString(kCommon, QStringLiteral("FFMPEG"), settings.ffmpeg);
    ini.writeString(kCommon, QStringLiteral("TEMP_DIR"), settings.workFolder);
    ini.writeString(kForm, QStringLiteral("STYLE"), settings.style);
    ini.save(iniFile);
}

} // namespace ostrevo
