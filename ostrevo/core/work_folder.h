#pragma once
// Ostrevo's work folder and settings file: where ffmpeg writes the frames of a video, which
// files there are Ostrevo's own, the ffmpeg command that fills it, and Ostrevo.ini, which
// Ostrevo writes and Ostrevo_Editor only reads.

#include "ffmpeg_runner.h"

#include <QString>
#include <QStringList>

namespace ostrevo {

// The work folder when the settings name none: the per-user temporary folder "Zirn" (mode
// 0700), ending with "/"; empty when that folder cannot be used safely.
QString defaultWorkFolder();

// Whether a file name is one of the frame files ffmpeg writes: "pic", five or more digits,
// ".bmp" (after frame 99999 the numbers grow to six digits).
bool isFrameFileName(const QString &name);

// Deletes the frame files of a folder and nothing else; returns how many could not be
// deleted.
int deleteFrameFiles(const QString &workFolder);

// PICTURES: the number of frame files pic00001.bmp, pic00002.bmp, ... without a gap.
int countFrameRun(const QString &workFolder);

// The arguments after the ffmpeg runner's own options that write every frame of a video into
// the work folder as pic00001.bmp onward. The video stays one argument that ffmpeg reads as
// a file whatever characters it holds; a "%" of the folder is doubled.
QStringList extractionArguments(const QString &video, const QString &workFolder);
// What those arguments write, for the runner to take back a frame a cancel leaves unfinished.
FfmpegRunner::Output extractionOutput(const QString &workFolder);

// The three values of Ostrevo.ini.
struct OstrevoSettings {
    QString ffmpeg;     // [COMMON] FFMPEG
    QString workFolder; // [COMMON] TEMP_DIR, always ending with "/"
    QString style;      // [FORM] STYLE
    bool fileFound = false;
};

// Reads the settings file; a missing file (or one that cannot be read) gives an empty ffmpeg
// path, the default work folder and the style "Cyan Night" with fileFound false.
OstrevoSettings readOstrevoSettings(const QString &iniFile);
// Writes FFMPEG, TEMP_DIR and STYLE in that order, keeping whatever else the file holds.
// Raises FileError when the file cannot be written.
void writeOstrevoSettings(const QString &iniFile, const OstrevoSettings &settings);

} // namespace ostrevo
