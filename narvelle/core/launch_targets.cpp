/*
 * Checks names and links from the database before use. regularFileInside keeps a relative name
 * only when it resolves to a regular file below the folder; programInFolder and fileInFolder add
 * an executable or readable check. siteLink prefixes relative links with the site and keeps only
 * http and https addresses with a host.
 */
#include "launch_targets.h"

#include <QDir>
#include <QFileInfo>

namespace narvelle {

namespace {

// The canonical path of an existing regular file below `folder`, or "".
QString regularFileInside(const QString &folder, const QString &name)
{
    // Absolute and home-relative names are refused before any lookup, so only names joined to the
    // folder reach the checks.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('~')))
        return QString();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    const QFileInfo info(QDir(root).filePath(name));
    const QString path = info.canonicalFilePath(); // links resolved: where it really is
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QString();
    // The trailing slash keeps "/a/b" from matching "/a/bc/x", and a root of "/" keeps its single
    // slash.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return QString();
    return path;
}

} // namespace

QString programInFolder(const QString &folder, const QString &name)
{
    const QString path = regularFileInside(folder, name);
    if (path.isEmpty() || !QFileInfo(path).isExecutable())
        return QString();
    return path;
}

QString fileInFolder(const QString &folder, const QString &name)
{
    const QString path = regularFileInside(folder, name);
    if (path.isEmpty() || !QFileInfo(path).isReadable())
        return QString();
    return path;
}

QUrl siteLink(const QString &link, const QString &site)
{
    const QString text = link.trimmed();
    if (text.isEmpty())
        return QUrl();
    QUrl url(text, QUrl::StrictMode);
    // A "//host/x" link has no scheme but names a host, so it is not turned into a path on the
    // site.
    if (url.scheme().isEmpty() && !text.startsWith(QLatin1String("//"))) {
        QString base = site;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        url = QUrl(base + (text.startsWith(QLatin1Char('/')) ? text : QLatin1Char('/') + text), QUrl::StrictMode);
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return QUrl();
    return url;
}

} // namespace narvelle
