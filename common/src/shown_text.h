#pragma once
// Texts from outside a program (a database, the maker's site, file names) prepared for the
// controls that show them.

#include <QString>

// The longest outside text a control is given whole. Laying out far longer texts (a comment
// of hundreds of thousands of characters without a blank) keeps the window busy for seconds.
inline constexpr qsizetype kShownTextLimit = 10000;

// The text as it stands when it has at most `limit` characters; otherwise its first characters
// and "…", `limit` characters in all, never splitting a character made of two UTF-16 units.
QString cutLongText(const QString &text, qsizetype limit = kShownTextLimit);

// The caption for a button, check box, menu entry, frame or tab that shows text as written:
// every "&" doubled, so that none is taken as the mark of a shortcut key.
QString literalCaption(const QString &text);
