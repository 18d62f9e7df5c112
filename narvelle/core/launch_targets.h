#pragma once
// What a card may start or open. The database names programs and help files relative to the
// launcher's folder and web pages relative to the maker's site; nothing it holds may reach a
// file outside that folder, another program or a scheme other than http and https.

#include <QString>
#include <QUrl>

namespace narvelle {

// The canonical path of `name` inside `folder` when it is an executable regular file there
// (at any depth below it, never above); "" otherwise. Absolute names and names that climb
// out of the folder give "".
QString programInFolder(const QString &folder, const QString &name);

// The canonical path of `name` inside `folder` when it is a readable regular file there;
// "" otherwise.
QString fileInFolder(const QString &folder, const QString &name);

// A web help or slide link: a path on the maker's site ("/help/x.html" or "help/x.html")
// gets `site` in front; a whole http or https address stays as it is. Anything else (another
// scheme, an empty text) gives an invalid QUrl.
QUrl siteLink(const QString &link, const QString &site);

} // namespace narvelle
