#include "paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

QString get_dir_name(QString path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.left(slash);
}

QString get_file_name(QString path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString without_extension(QString path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.left(dot);
}

QString get_extension(QString path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot);
}

QString addLastSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString getRelativePath(QString path, QString base)
{
    const QString prefix = addLastSlash(base);
    return path.startsWith(prefix, Qt::CaseSensitive) ? path.mid(prefix.size()) : path;
}

QString getFullPath(QString path, QString base)
{
    return path.startsWith(QLatin1Char('/')) ? path : addLastSlash(base) + path;
}

QString resolvedPath(QString path)
{
    // Walked one part at a time as the file system walks it: while the parts exist, each is
    // followed where it leads (a link to its target) before the next part, a "..", is applied
    // to it; ".." after a link to sub/deep goes back to sub. Parts that do not exist yet
    // cannot be links: they are kept as written, a ".." among them taking off the one before.
    QString place = QFileInfo(QStringLiteral(".")).canonicalFilePath();
    if (path.startsWith(QLatin1Char('/')) || place.isEmpty())
        place = QStringLiteral("/");
    QStringList missing;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!missing.isEmpty())
                missing.removeLast();
            else if (place != QLatin1String("/"))
                place.truncate(std::max<qsizetype>(place.lastIndexOf(QLatin1Char('/')), 1));
            continue;
        }
        const QString next = addLastSlash(place) + part;
        const QString real = missing.isEmpty() ? QFileInfo(next).canonicalFilePath() : QString();
        if (real.isEmpty())
            missing.append(part);
        else
            place = real;
    }
    for (const QString &part : std::as_const(missing))
        place = addLastSlash(place) + part;
    return place;
}

QString givenFolderOf(QString path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString resolvedFolderOf(QString path)
{
    return resolvedPath(givenFolderOf(path));
}

void GetFilesFromDirectory(QString dir, QString mask, bool recursive, bool addDirs, QStringList *out)
{
    if (!out)
        return;
    // dir is joined as it is given; "" stands for the root folder, as "" + "/" does.
    const QString prefix = dir + QLatin1Char('/');
    QDir folder(prefix);
    if (!folder.exists())
        return;

    const QString pattern = mask == QLatin1String("*.*") ? QStringLiteral("*") : mask;
    // Without QDir::Hidden and QDir::System, dot files, sockets, pipes, devices and broken
    // links are left out.
    const QStringList files = folder.entryList(QStringList{pattern}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : files)
        out->append(prefix + name);

    if (!recursive)
        return;
    // Links to folders are not followed: a link pointing back up would never end.
    const QStringList subdirs =
        folder.entryList(QStringList(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : subdirs) {
        if (addDirs)
            out->append(prefix + name);
        GetFilesFromDirectory(prefix + name, mask, recursive, addDirs, out);
    }
}

QString getFieldFromString(int index, QString text, QString delim)
{
    if (index < 0 || text.isEmpty())
        return QString();
    if (delim.isEmpty())
        return index == 0 ? text : QString();
    qsizetype start = 0;
    for (int k = 0; k < index; ++k) {
        const qsizetype found = text.indexOf(delim, start, Qt::CaseSensitive);
        if (found < 0)
            return QString();
        start = found + delim.size();
    }
    const qsizetype end = text.indexOf(delim, start, Qt::CaseSensitive);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

QString str_replace(QString what, QString with, QString text)
{
    if (what.isEmpty())
        return text;
    QString result;
    qsizetype start = 0;
    for (;;) {
        const qsizetype found = text.indexOf(what, start, Qt::CaseSensitive);
        if (found < 0)
            break;
        result += QStringView(text).mid(start, found - start);
        result += with;
        start = found + what.size();
    }
    result += QStringView(text).mid(start);
    return result;
}

int explode(QString delim, QString text, QStringList *list)
{
    if (!list)
        return 0;
    list->clear();
    if (delim.isEmpty())
        list->append(text);
    else
        *list = text.split(delim, Qt::KeepEmptyParts, Qt::CaseSensitive);
    return int(list->size());
}

QString NiceNumberView(qint64 n)
{
    // The digits of the magnitude, grouped; quint64 keeps the smallest qint64 exact.
    const quint64 magnitude = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    const QString digits = QString::number(magnitude);
    QString result;
    result.reserve(digits.size() + digits.size() / 3 + 1);
    if (n < 0)
        result += QLatin1Char('-');
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            result += QLatin1Char(' ');
        result += digits[i];
    }
    return result;
}

QString GetTimeForMovie(int seconds)
{
    if (seconds < 0)
        seconds = 0;
    const int hours = seconds / 3600;
    const int rest = seconds % 3600;
    const auto twoDigits = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return QString::number(hours) + QLatin1Char(':') + twoDigits(rest / 60) + QLatin1Char(':') +
           twoDigits(rest % 60) + QStringLiteral(" (") + NiceNumberView(seconds) + QStringLiteral(" sec)");
}
