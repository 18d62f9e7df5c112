#pragma once
// Real JPEG photos for the benchmarks: the wallpapers of Debian's mate-backgrounds and
// plasma-workspace-wallpapers, copied into a folder under distinct names.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

// The installed wallpaper photos (not their small previews), in name order.
inline QStringList wallpaperJpegs()
{
    QStringList files;
    for (const char *root : {"/usr/share/backgrounds/mate", "/usr/share/wallpapers"}) {
        QDirIterator it(QString::fromLatin1(root), {"*.jpg", "*.jpeg", "*.JPG"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (QFileInfo(f).size() > 100 * 1024)
                files.append(f);
        }
    }
    files.sort();
    return files;
}

// count photos under distinct names in dir, appended to copies; false when the wallpapers
// are not installed.
inline bool fillPhotoFolder(const QString &dir, QStringList &copies, int count = 200)
{
    const QStringList sources = wallpaperJpegs();
    if (sources.isEmpty())
        return false;
    for (int i = 0; i < count; ++i) {
        const QString to = dir + QStringLiteral("/photo%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        if (!QFile::copy(sources[i % sources.size()], to))
            return false;
        copies.append(to);
    }
    return true;
}
