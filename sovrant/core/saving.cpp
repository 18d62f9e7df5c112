/*
 * Works out where a composed picture is saved and writes it there. targetName applies the save
 * operation and the chosen file type to the source path, with no side effects. targetFileName
 * checks the settings first, makes the output folder and then refuses a target that is the source
 * file itself. saveResult picks the writer from the target's extension: GifWriter for .gif and
 * save_bitmap for everything else.
 */
#include "saving.h"

#include "gif_writer.h"
#include "output_set.h"
#include "paths.h"
#include "picture_files.h"
#include "toolkit_reasons.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace sovrant {

namespace {

bool sameFile(const QString &a, const QString &b)
{
    // Both files must stat, so a missing target or source gives false. Only a shared device and
    // inode count, which also catches a hard link to the source.
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool makeFolder(const QString &folder, QString &error)
{
    // An existing folder is used as it is; otherwise mkpath also creates any missing parent
    // folders.
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return true;
    error = QStringLiteral("Не удалось создать каталог: ") + folder;
    return false;
}

} // namespace

QString fileTypeExtension(int fileType)
{
    switch (fileType) {
    case 1: return QStringLiteral(".bmp");
    case 2: return QStringLiteral(".jpg");
    case 3: return QStringLiteral(".png");
    case 4: return QStringLiteral(".gif");
    default: return QString();
    }
}

QString targetName(const QString &source, const SaveSettings &s)
{
    const QString name = get_file_name(source);
    const QString extension = get_extension(name);
    // These cases return an empty name instead of a half-built path.
    if (extension.isEmpty() || (s.operation == IntoFolder && OutputSet::namesNothing(s.folder))
        || (s.operation == IntoSubfolder && OutputSet::namesNothing(s.subfolder)))
        return QString();
    QString target;
    switch (s.operation) {
    case IntoFolder:
        target = addLastSlash(s.folder) + name;
        break;
    case IntoSubfolder:
        target = get_dir_name(source) + QLatin1Char('/') + s.subfolder + QLatin1Char('/') + name;
        break;
    case AddSuffix:
        // Example: suffix _res turns photo.jpg into photo_res.jpg beside it; with fileType 3 the
        // step below then makes it photo_res.png.
        target = get_dir_name(source) + QLatin1Char('/') + without_extension(name) + s.suffix + extension;
        break;
    default:
        target = source;
        break;
    }
    const QString changed = fileTypeExtension(s.fileType);
    if (!changed.isEmpty())
        target = without_extension(target) + changed;
    return target;
}

QString targetFileName(const QString &source, const SaveSettings &s, QString &error)
{
    // These checks repeat targetName's empty-name cases so that each one gets its own message, and
    // the folder is made before the name is built.
    if (get_extension(get_file_name(source)).isEmpty()) {
        error = QStringLiteral("У файла нет расширения: ") + source;
        return QString();
    }
    switch (s.operation) {
    case IntoFolder:
        if (OutputSet::namesNothing(s.folder)) {
            error = reasonText(Reason::NameNotGiven).arg(QStringLiteral("Сохранять в каталог"));
            return QString();
        }
        if (!makeFolder(s.folder, error))
            return QString();
        break;
    case IntoSubfolder:
        // An empty subfolder would be the source's own folder.
        if (OutputSet::namesNothing(s.subfolder)) {
            error = reasonText(Reason::NameNotGiven).arg(QStringLiteral("Сохранять в подкаталог"));
            return QString();
        }
        if (!makeFolder(get_dir_name(source) + QLatin1Char('/') + s.subfolder, error))
            return QString();
        break;
    default:
        break;
    }
    const QString target = targetName(source, s);
    // OverwriteSource aims at the source on purpose. For the other operations, canonical paths
    // (empty when unresolvable) catch the source reached through symbolic links, and sameFile
    // catches another name for the same inode.
    if (s.operation != OverwriteSource && QFileInfo::exists(target)) {
        const QString a = QFileInfo(target).canonicalFilePath(), b = QFileInfo(source).canonicalFilePath();
        if ((!a.isEmpty() && a == b) || sameFile(target, source)) {
            error = QStringLiteral("Результат совпадает с исходным файлом: ") + source;
            return QString();
        }
    }
    return target;
}

bool saveResult(const QImage &canvas, const QString &fileName)
{
    // The extension is compared without regard to case, so PHOTO.GIF also goes to GifWriter.
    if (get_extension(get_file_name(fileName)).compare(QLatin1String(".gif"), Qt::CaseInsensitive) == 0) {
        // Transparency from the alpha alone: the frames and shadow may well share a colour
        // with the background or the lower-left pixel.
        GifWriter gif;
        gif.open(fileName, canvas.width(), canvas.height(), -1);
        gif.addFrame(canvas, 0);
        gif.close();
        return true;
    }
    return save_bitmap(canvas, fileName, true, 90);
}

} // namespace sovrant
