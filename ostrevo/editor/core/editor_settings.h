#pragma once
// What the editor reads from Ostrevo's settings file, which only Ostrevo writes.

#include <QString>

namespace ostrevo_editor {

struct EditorSettings {
    QString workFolder; // [COMMON] TEMP_DIR, ending with "/"
    QString style;      // [FORM] STYLE; empty when the file is missing (the start-up style stays)
};

// Reads the file when it exists; a file that cannot be read counts as missing.
EditorSettings readEditorSettings(const QString &iniFile);

} // namespace ostrevo_editor
