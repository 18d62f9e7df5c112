#include "platform.h"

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

QString userTempFolder(const QString &name)
{
    const uid_t uid = getuid();
    const QString path = QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(uid);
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
