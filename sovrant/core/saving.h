#pragma once
// Where Sovrant saves a composed picture and how it writes it.

#include <QImage>
#include <QString>

namespace sovrant {

enum SaveOperation {
    OverwriteSource = 0, // the source's own name
    IntoFolder = 1,      // the output folder + the source's file name
    IntoSubfolder = 2,   // a subfolder beside the source
    AddSuffix = 3,       // the source's name with a suffix before the extension
};

struct SaveSettings {
    int fileType = 0;    // 0 the source's format, 1 BMP, 2 JPG, 3 PNG, 4 GIF
    QString folder;      // IntoFolder
    QString subfolder = QStringLiteral("Result");
    QString suffix = QStringLiteral("_res");
    int operation = OverwriteSource;
};

// The extension for a fileType (".bmp", ".jpg", ".png", ".gif"); "" for 0 and any other value.
QString fileTypeExtension(int fileType);

// The name a result composed from source is saved under, by the rules alone: no folder is
// made and nothing checked; "" for a source without an extension or IntoFolder without a
// folder.
QString targetName(const QString &source, const SaveSettings &settings);

// The name a result composed from source is saved under. Creates the folder it goes into
// when missing (IntoFolder and IntoSubfolder). Returns "" and sets error when there is no
// sound target: a source without an extension, an empty output folder, a folder that cannot
// be made, or a target that is the source itself (same file, also through links) for any
// operation but OverwriteSource.
QString targetFileName(const QString &source, const SaveSettings &settings, QString &error);

// Writes a composed canvas as fileName by its extension, whole or not at all (the old file
// stays when writing fails): PNG and BMP with alpha, JPEG at quality 90, GIF with the pixels
// whose alpha is below 128 transparent. Returns false, writing nothing, for an extension of
// no picture format; FileError when writing fails.
bool saveResult(const QImage &canvas, const QString &fileName);

} // namespace sovrant
