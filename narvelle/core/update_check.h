#pragma once
// The update check's decision: the maker's site answers version.php with the current version
// of the suite; a version other than ours is announced.

#include <QString>
#include <QUrl>

namespace narvelle {

// The version this launcher belongs to.
inline constexpr const char *kSuiteVersion = "1.1";

// The site's product id of the suite.
inline constexpr int kProductId = 72;

// site + "/version.php?id=72" and site + "/product.php?id=72".
QUrl versionUrl(const QString &site);
QUrl productUrl(const QString &site);

// The version to announce after a request: "" when the request failed, when the reply,
// trimmed, is our own version, and when it does not look like a version at all (digits and
// dots, at most 20 characters), such as an empty reply or an error page.
QString newVersionFromReply(bool ok, const QString &reply);

} // namespace narvelle
