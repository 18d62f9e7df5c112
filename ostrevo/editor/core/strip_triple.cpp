/*
 * Names, loads, checks and writes the strip triple: the result file plus its _foreground and
 * _background companions with the same extension. tripleNames and saveNames derive the three
 * paths. loadTriple reads the files into 24-bit BGR layers, rebuilding a missing or mismatched
 * companion from the result and collecting the messages in the order they arise. checkSave
 * validates all three pictures before saveTriple writes them through an OutputSet that puts them
 * in place together. The remaining helpers map between a dialog filter index and an extension, and
 * build the overwrite question.
 */
#include "strip_triple.h"

#include "output_set.h"

#include "picture_codecs.h"
#include "ordinary_file.h"
#include "paths.h"
#include "picture_files.h"
#include "toolkit_reasons.h"

#include <QFileInfo>

#include <cstring>
#include <new>

namespace ostrevo_editor {

namespace {

TripleNames namesOf(const QString &base, const QString &extension)
{
    TripleNames n;
    n.extension = extension;
    n.base = base;
    n.result = base + extension;
    n.source = base + QStringLiteral("_foreground") + extension;
    n.background = base + QStringLiteral("_background") + extension;
    return n;
}

QImage as24(QImage picture)
{
    // The conversion happens only when needed; convertToFormat yields a null image when it cannot
    // allocate.
    if (picture.format() != QImage::Format_BGR888)
        picture = picture.convertToFormat(QImage::Format_BGR888);
    return picture;
}

// Loads one file of the triple; "" or the message why it failed.
QString loadLayer(const QString &path, QImage &out)
{
    try {
        QImage picture;
        if (!read_bitmap(picture, path))
            return QStringLiteral("Неподдерживаемый формат файла: (%1)").arg(path);
        out = as24(std::move(picture));
        // A null image after conversion is reported as a lack of memory, not as a bad file.
        if (out.isNull())
            return QStringLiteral("Недостаточно памяти для файла: (%1)").arg(path);
        return QString();
    } catch (const FileError &e) {
        return QStringLiteral("Не удалось открыть файл: (%1)\n%2").arg(path, e.reason());
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Недостаточно памяти для файла: (%1)").arg(path);
    }
}

} // namespace

bool TripleNames::supported() const
{
    return extension == QLatin1String(".jpg") || extension == QLatin1String(".png")
        || extension == QLatin1String(".bmp");
}

TripleNames tripleNames(const QString &resultFile)
{
    // Example: "Strip.PNG" gives the extension ".png" and the base "Strip", so the companions are
    // "Strip_foreground.png" and "Strip_background.png". A name without a four-character extension
    // fails supported().
    const QString extension = resultFile.right(4).toLower();
    TripleNames names = namesOf(resultFile.left(resultFile.size() - extension.size()), extension);
    names.result = resultFile; // the file itself, whatever the case of its ending
    return names;
}

TripleNames saveNames(const QString &dialogName, const QString &extension)
{
    // With ".jpg", "pano.JPG" gives the base "pano", and "pano" also gives "pano"; "pano.png"
    // becomes the base "pano.png", so the result file is "pano.png.jpg".
    if (dialogName.right(4).toLower() == extension)
        return namesOf(dialogName.left(dialogName.size() - 4), extension);
    return namesOf(dialogName, extension);
}

QString replaceQuestion(const QStringList &files)
{
    QStringList existing;
    for (const QString &file : files)
        if (QFileInfo::exists(file))
            existing.append(file);
    // An empty question means no file would be overwritten.
    if (existing.isEmpty())
        return QString();
    if (existing.size() == 1)
        return QStringLiteral("%1 уже существует. Заменить его?").arg(existing.front());
    return QStringLiteral("Уже существуют файлы:\n%1\nЗаменить их?").arg(existing.join(QLatin1Char('\n')));
}

QString extensionOfFilter(int filterIndex)
{
    // Index 1 is JPEG, 2 is PNG, and any other index means BMP; filterOfExtension below is its
    // inverse and maps unknown extensions to 3.
    if (filterIndex == 1)
        return QStringLiteral(".jpg");
    if (filterIndex == 2)
        return QStringLiteral(".png");
    return QStringLiteral(".bmp");
}

int filterOfExtension(const QString &extension)
{
    if (extension == QLatin1String(".jpg"))
        return 1;
    if (extension == QLatin1String(".png"))
        return 2;
    return 3;
}

QImage backgroundFromRows(const QImage &result)
{
    // Every pixel of a row takes the colour of that row's first pixel. If the output image cannot
    // be allocated, the null image is returned.
    QImage out(result.size(), QImage::Format_BGR888);
    if (out.isNull())
        return out;
    const QImage in = as24(result);
    const int w = in.width();
    for (int y = 0; y < in.height(); ++y) {
        const uchar *first = in.constScanLine(y);
        uchar *dst = out.scanLine(y);
        for (int x = 0; x < w; ++x, dst += 3)
            std::memcpy(dst, first, 3);
    }
    return out;
}

QString fileNotFoundMessage(const QString &path)
{
    return QStringLiteral("Файл не найден: (%1)").arg(path);
}

OpenedTriple loadTriple(const QString &resultFile)
{
    OpenedTriple out;
    const TripleNames names = tripleNames(resultFile);
    if (!names.supported()) {
        out.messages << QStringLiteral("Неподдерживаемый формат файла: (%1)\nОткрываются файлы .jpg, .png и .bmp.")
                            .arg(resultFile);
        return out;
    }
    if (!QFileInfo(names.result).isFile()) {
        out.messages << fileNotFoundMessage(names.result);
        return out;
    }
    // A missing companion is reported but does not stop the open; it is rebuilt below.
    const bool haveSource = QFileInfo(names.source).isFile();
    const bool haveBackground = QFileInfo(names.background).isFile();
    if (!haveSource)
        out.messages << fileNotFoundMessage(names.source);
    if (!haveBackground)
        out.messages << fileNotFoundMessage(names.background);

    Layers layers;
    // The result is loaded first, companions only when their files exist, and loading stops at the
    // first error.
    QString error = loadLayer(names.result, layers.result);
    if (error.isEmpty() && haveSource)
        error = loadLayer(names.source, layers.source);
    if (error.isEmpty() && haveBackground)
        error = loadLayer(names.background, layers.background);
    if (!error.isEmpty()) {
        out.messages << error;
        return out;
    }
    // A companion of another size is left over from another picture: it is made up anew.
    const QSize size = layers.result.size();
    // A companion whose size differs from the result is dropped and rebuilt like a missing one.
    if (haveSource && layers.source.size() != size) {
        out.messages << QStringLiteral("Размеры файла не совпадают с результатом, слой будет создан заново: (%1)")
                            .arg(names.source);
        layers.source = QImage();
    }
    if (haveBackground && layers.background.size() != size) {
        out.messages << QStringLiteral("Размеры файла не совпадают с результатом, слой будет создан заново: (%1)")
                            .arg(names.background);
        layers.background = QImage();
    }
    try {
        if (layers.source.isNull())
            layers.source = layers.result.copy();
        if (layers.background.isNull())
            layers.background = backgroundFromRows(layers.result);
    } catch (const std::bad_alloc &) {
        // After a bad_alloc all layers are reset, so the check below reports it.
        layers = Layers();
    }
    // This catches both a copy that came out null and the reset above.
    if (layers.source.isNull() || layers.background.isNull()) {
        out.messages << QStringLiteral("Недостаточно памяти для файла: (%1)").arg(names.result);
        return out;
    }
    out.layers = std::move(layers);
    out.ok = true;
    return out;
}

QString checkSavePicture(const QImage &p, const QString &file, const QString &extension)
{
    // ".jpg" alone, or "_foreground.jpg" beside it, is no name the user gave.
    if (OutputSet::fileNamesNothing(file, extension))
        return reasonText(Reason::NameNotGiven).arg(QStringLiteral("Имя файла"));
    if (p.isNull() || p.width() < 1 || p.height() < 1)
        return QStringLiteral("Пустое изображение не сохраняется: (%1)").arg(file);
    // JPEG has its own limit on the side length.
    qint64 maxSide = picture_io::kMaxSide;
    if (extension == QLatin1String(".jpg"))
        maxSide = picture_io::kJpegMaxSide;
    if (p.width() > maxSide || p.height() > maxSide)
        return QStringLiteral("Размеры %1x%2 слишком велики для этого формата (не больше %3 точек по стороне): (%4)")
            .arg(p.width()).arg(p.height()).arg(maxSide).arg(file);
    if (extension == QLatin1String(".bmp")) {
        // BMP rows are padded to a multiple of 4 bytes, and the 14-byte file header plus the
        // 40-byte info header plus the pixels must fit the format's 32-bit size field. A width of
        // 1001 gives rows of 3004 bytes.
        const qint64 stride = (qint64(p.width()) * 3 + 3) & ~qint64(3);
        if (14 + 40 + stride * p.height() > 0xFFFFFFFFll)
            return QStringLiteral("Изображение слишком велико для файла BMP: (%1)").arg(file);
    }
    return QString();
}

QString savePicture(const QImage &picture, const QString &file)
{
    try {
        if (!save_bitmap(picture, file, false, kJpegQuality))
            return QStringLiteral("Неподдерживаемый формат файла: (%1)").arg(file);
    } catch (const FileError &e) {
        return QStringLiteral("Не удалось сохранить файл: (%1)\n%2").arg(file, e.reason());
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Недостаточно памяти, чтобы сохранить файл: (%1)").arg(file);
    }
    return QString();
}

QString checkSave(const Layers &layers, const TripleNames &names)
{
    // The base name is checked once; each file is then checked in turn, stopping at the first
    // error.
    if (OutputSet::fileNamesNothing(names.base))
        return reasonText(Reason::NameNotGiven).arg(QStringLiteral("Имя файла"));
    const QImage *pictures[] = {&layers.result, &layers.source, &layers.background};
    const QString *files[] = {&names.result, &names.source, &names.background};
    for (int i = 0; i < 3; ++i) {
        const QString error = checkSavePicture(*pictures[i], *files[i], names.extension);
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

QString saveTriple(const Layers &layers, const TripleNames &names)
{
    const QImage *pictures[] = {&layers.result, &layers.source, &layers.background};
    const QString *files[] = {&names.result, &names.source, &names.background};
    // All three are written aside first and put in place only when all are complete, the
    // result (the name the triple is opened by) last: a failure leaves the earlier triple as it
    // was, never a mixed one.
    OutputSet output;
    // Holds the name being written, so an error names the right file.
    QString file;
    try {
        for (int i = 0; i < 3; ++i) {
            file = *files[i];
            // The result is marked Last, so it is put in place after its companions.
            if (!save_bitmap(*pictures[i], output.path(file, i == 0 ? OutputSet::Last : OutputSet::AnyOrder), false,
                             kJpegQuality))
                return QStringLiteral("Неподдерживаемый формат файла: (%1)").arg(file);
        }
        // During the commit, an error without its own file name is reported against the result.
        file = names.result;
        output.commit();
    } catch (const FileError &e) {
        // A FileError that names its file is shown through the OutputSet's own mapping of that
        // name; keptNote adds its note to the reason.
        const QString failed = e.fileName().isEmpty() ? file : output.shown(e.fileName());
        return QStringLiteral("Не удалось сохранить файл: (%1)\n%2").arg(failed, output.keptNote(e.reason()));
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Недостаточно памяти, чтобы сохранить файл: (%1)").arg(file);
    }
    return QString();
}

} // namespace ostrevo_editor
