/*
 * Builds the site's version and product addresses from kProductId and decides from a version reply
 * whether another suite version is announced.
 */
#include "update_check.h"

#include <QRegularExpression>

namespace narvelle {

QUrl versionUrl(const QString &site)
{
    return QUrl(site + QStringLiteral("/version.php?id=") + QString::number(kProductId));
}

QUrl productUrl(const QString &site)
{
    return QUrl(site + QStringLiteral("/product.php?id=") + QString::number(kProductId));
}

QString newVersionFromReply(bool ok, const QString &reply)
{
    if (!ok)
        return QString();
    const QString version = reply.trimmed();
    static const QRegularExpression looksLikeVersion(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    // The length test runs first, so a long reply never reaches the match; "2.0.1" passes, and
    // "1.2 beta" fails on its space.
    if (version.size() > 20 || !looksLikeVersion.match(version).hasMatch())
        return QString();
    if (version == QLatin1String(kSuiteVersion))
        return QString();
    return version;
}

} // namespace narvelle
