#pragma once
// Sovrant.ini: the composition, save, command-line and view settings.

#include "composition.h"
#include "saving.h"

#include <QString>

namespace sovrant {

struct Settings {
    FrameSettings frame;
    SaveSettings save;
    QString widthText = QStringLiteral("1000");  // as the user typed them
    QString heightText = QStringLiteral("1000");
    bool autoClose = true;
    bool stretch = true;
};

// The output folder offered when none is stored: "Output" in the home folder.
QString defaultOutputFolder();

// A target side typed by the user: its integer value, fallback when it is not a number.
int sideFromText(const QString &text, int fallback);

// Every setting from the file, the default for each missing key; stored values outside their
// ranges are brought in (thicknesses 0..30, direction 0..8, transparency 0..255; format,
// operation and transformation out of range read as 0). A missing file gives the defaults.
// FileError when the file exists but cannot be read.
Settings loadSettings(const QString &fileName);

// Writes every setting in the file's key order, keeping whatever else the file holds.
// FileError when it cannot be written.
void saveSettings(const Settings &settings, const QString &fileName);

// The frame settings the composition gets: the target size from the typed texts (640 x 480
// when they are not numbers).
FrameSettings compositionSettings(const Settings &settings);

} // namespace sovrant
