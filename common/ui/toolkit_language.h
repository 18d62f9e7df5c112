#pragma once
// Qt's own texts (the standard dialogs, message-box buttons, context menus of text fields) in
// the language of a program's interface, from Qt's translations installed with the system
// (Debian qt6-translations-l10n), and the toolkit's own reasons for failures with them.
// Programs with a Russian interface call setToolkitLanguage("ru") once the application object
// exists; programs that switch language call it again on every switch.

#include <QString>

// Puts Qt's texts into `language` (a two-letter code such as "ru"), replacing the language set
// before, and the toolkit's reasons for failures with them (toolkit_reasons.h: Russian for
// "ru", English otherwise). "en" or an empty code returns to Qt's built-in English. False, with
// Qt's texts in English, when that language's translations are not installed or there is no
// application.
bool setToolkitLanguage(const QString &language);

// The language last set successfully; empty while Qt's texts are English.
QString toolkitLanguage();
