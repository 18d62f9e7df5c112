#pragma once
// Talvex_3D.ini: the width limits of image sets, the refresh period of a build, the number
// of build threads and the frame interval of animated GIFs.
//
//     [WIDTH_LIMIT] BMP, JPG, GIF, PNG   (pixels; a value below 1: no split, magnitude kept)
//     [PROCESS]     UPDATE_INTERVAL      (seconds, 1 to 10), THREADS (1 to 10)
//     [EXPORT]      GIF_INTERVAL         (milliseconds, 10 to 10000)

#include <QString>

namespace talvex {

class FILE_PANO;

// Refresh period of the picture during a build, seconds.
extern int UPDATE_INTERVAL;
// Frame interval of exported animated GIFs, milliseconds.
extern int GIF_INTERVAL;
// The settings file of the running program. Empty: settings are neither read nor written
// (the program sets it at start; window tests set a file of their own or none).
extern QString SettingsFile;

inline constexpr int MinGifInterval = 10;
inline constexpr int MaxGifInterval = 10000;
inline constexpr int MaxUpdateInterval = 10;

// Reads the settings from file into files' limits, UPDATE_INTERVAL, THREADS and GIF_INTERVAL.
// A missing file, key or number gives the key's default; the counts and intervals are put
// within their ranges. Raises FileError when the file exists but cannot be read.
void ReadSettings(const QString &file, FILE_PANO &files);
// Writes the seven keys in their order, keeping whatever else the file holds. Raises
// FileError when the file cannot be written (it is then left as it was).
void WriteSettings(const QString &file, const FILE_PANO &files);

} // namespace talvex
