#include "platform.h"
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (tools, tests), ask the kernel.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

namespace {

// A folder the private temporary folders may be made in: an absolute path other than the root,
// naming a folder this user can write into.
bool usableTempBase(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || resolvedPath(path) == QLatin1String("/"))
        return false;
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

} // namespace

QString userTempBase()
{
    const QString tmpdir = qEnvironmentVariable("TMPDIR");
    if (usableTempBase(tmpdir))
        return resolvedPath(tmpdir);
    const QString tmp = QStringLiteral("/tmp");
    if (usableTempBase(tmp))
        return tmp;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (QDir::isAbsolutePath(cache) && QDir().mkpath(cache) && usableTempBase(cache))
        return resolvedPath(cache);
    return QString();
}

QString userTempFolder(const QString &name)
{
    const uid_t uid = getuid();
    const QString base = userTempBase();
    if (base.isEmpty())
        return QString();
    const QString path = base + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(uid);
    const QByteArray native = QFile::encodeName(path);

    if (mkdir(native.constData(), 0700) == 0)
        chmod(native.constData(), 0700); // a umask may have taken bits away
    else if (errno != EEXIST)
        return QString();
    // Whatever stands there now, made by us or found, must be our own private folder.
    struct stat st {};
    if (lstat(native.constData(), &st) != 0)
        return QString();
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 07777) != 0700)
        return QString();
    return path;
}

QString siteUrl()
{
    QString url = qEnvironmentVariable("ZIRN_SITE");
    if (url.isEmpty())
        url = QStringLiteral("https://zirn.example");
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString settingsFilePath(const QString &fileName)
{
    const QString folder = programFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isWritable())
        return folder + QLatin1Char('/') + fileName;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    return config + QLatin1Char('/') + fileName;
}
