/*
 * Writes a panorama layer as a set of picture files cut into vertical parts at a per-format width
 * limit, and finds and reads such a set back. On the writing path, Save and PublishPano choose the
 * part names and pass the layer to writeParts. writeParts refuses sides the format cannot hold,
 * converts the picture to BGR888 once, and gives writePart a view of each span SplitParts yields.
 * On the reading path, GetPanoInfo parses the _L_P suffix of the chosen name, lists the folder
 * once through listSet, checks every layer against layer 1, and fills Base, the sizes and m_files;
 * Load walks m_files, so GetPanoInfo must have succeeded first.
 */
#include "file_pano.h"

#include "file_error.h"
#include "gif_writer.h"
#include "paths.h"
#include "picture_files.h"
#include "picture_size.h"
#include "toolkit_reasons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

namespace talvex {

FILE_PANO *FP = nullptr;

namespace {

// The widest picture the picture readers take back (their limit on a side).
constexpr qint64 kReadableSide = qint64(1) << 24;

// The comparison is case-sensitive: ".JPG" is not a JPEG here, so FormatMaxSide gives 0 for it and
// Save refuses it.
bool isJpeg(const QString &ext)
{
    return ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg");
}

QString formatName(const QString &ext)
{
    return isJpeg(ext) ? QStringLiteral("JPG") : ext.mid(1).toUpper();
}

// A number as the writer writes it: decimal digits, no sign, no leading zero, above 0.
qint64 suffixNumber(QStringView text)
{
    // Callers take 0 as no number: "12" gives 12, while "012", "0", "1a" and "" give 0. Capping
    // the text at 18 digits keeps n below 10^18, inside qint64.
    if (text.isEmpty() || text.size() > 18 || text.front() == QLatin1Char('0'))
        return 0;
    qint64 n = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

// The parts of the set base_L_P + ext in folder, listed once: layer -> part -> file name.
// The extension matches in any letter case (a name with the extension's exact case wins over
// another spelling of the same part).
using SetFiles = std::map<qint64, std::map<qint64, QString>>;

SetFiles listSet(const QString &folder, const QString &base, const QString &ext)
{
    SetFiles files;
    const QString prefix = base + QLatin1Char('_');
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!name.startsWith(prefix) || name.size() <= prefix.size() + ext.size())
            continue;
        const QStringView tail = QStringView(name).right(ext.size());
        if (tail.compare(ext, Qt::CaseInsensitive) != 0)
            continue;
        const QStringView middle = QStringView(name).mid(prefix.size(), name.size() - prefix.size() - ext.size());
        // middle is the text between "base_" and the extension, for example "2_3" for
        // "pano_2_3.JPG". The first underscore splits it, so "pano_2_3_4.jpg" yields part "3_4",
        // which suffixNumber rejects because the underscore is not a digit.
        const qsizetype cut = middle.indexOf(QLatin1Char('_'));
        if (cut < 0)
            continue;
        const qint64 layer = suffixNumber(middle.left(cut));
        const qint64 part = suffixNumber(middle.mid(cut + 1));
        if (layer <= 0 || part <= 0)
            continue;
        // operator[] creates an empty slot the first time a layer and part are met. No listed name
        // is empty, so empty means unset, and an exact-case name replaces any other spelling found
        // first.
        QString &slot = files[layer][part];
        if (slot.isEmpty() || tail == ext)
            slot = name;
    }
    return files;
}

QString errorText(const FileError &e)
{
    return e.fileName() + QStringLiteral(": ") + e.reason();
}

} // namespace

qint64 FormatMaxSide(const QString &ext)
{
    if (isJpeg(ext))
        return 65500;
    if (ext == QLatin1String(".gif"))
        return 65535;
    if (ext == QLatin1String(".png") || ext == QLatin1String(".bmp"))
        return kReadableSide;
    return 0;
}

// For example, ".gif" with a stored 70000 gives min(70000, 65535) = 65535, and a stored 0 gives
// NoSplitLimit. An extension outside the table keeps the stored value, so 5000 stays 5000.
qint64 EffectiveLimit(const QString &ext, qint64 storedLimit)
{
    if (storedLimit < 1)
        return NoSplitLimit;
    const qint64 most = FormatMaxSide(ext);
    return most > 0 ? std::min(storedLimit, most) : storedLimit;
}

std::vector<PartSpan> SplitParts(qint64 width, qint64 limit)
{
    // Clamping to 1 keeps the loop advancing, and a width of 0 or less yields no parts. Width 10
    // at limit 4 gives {0, 4}, {4, 4}, {8, 2}.
    limit = std::max<qint64>(limit, 1);
    std::vector<PartSpan> parts;
    for (qint64 left = 0; left < width; left += limit)
        parts.push_back({left, std::min(limit, width - left)});
    return parts;
}

QString PartFileName(const QString &base, qint64 layer, qint64 part, const QString &ext)
{
    return base + QLatin1Char('_') + QString::number(layer) + QLatin1Char('_') + QString::number(part) + ext;
}

int FILE_PANO::StoredLimit(const QString &ext) const
{
    if (ext == QLatin1String(".bmp"))
        return LimitBMP;
    if (ext == QLatin1String(".png"))
        return LimitPNG;
    if (isJpeg(ext))
        return LimitJPG;
    if (ext == QLatin1String(".gif"))
        return LimitGIF;
    return 0;
}

QString FILE_PANO::SizeProblem(const QString &ext, qint64 width, qint64 height) const
{
    const qint64 most = FormatMaxSide(ext);
    if (most <= 0)
        return QString();
    if (height > most)
        return QStringLiteral("Формат %1 не допускает изображений выше %2 пикселей, а высота панорамы %3.")
            .arg(formatName(ext)).arg(most).arg(height);
    // EffectiveLimit caps every positive limit at the format's maximum, so it exceeds that maximum
    // only when the stored limit is below 1 and NoSplitLimit applies. For example, ".jpg" 70000
    // wide with LimitJPG 0 gives this message, while with LimitJPG 65000 the layer is cut into two
    // parts. Height is never split, so any height above the maximum is refused.
    if (width > most && EffectiveLimit(ext, StoredLimit(ext)) > most) // splitting is off
        return QStringLiteral("Формат %1 не допускает изображений шире %2 пикселей, а ширина панорамы %3. "
                              "Включите разделение на части в настройках.")
            .arg(formatName(ext)).arg(most).arg(width);
    return QString();
}

qint64 FILE_PANO::PartCount(const QString &ext, qint64 width) const
{
    const qint64 limit = EffectiveLimit(ext, StoredLimit(ext));
    // This is ceiling division: width 130001 at limit 65000 gives (130001 + 64999) / 65000 = 3,
    // and width 0 gives 0. The limit is at least 1, since EffectiveLimit returns NoSplitLimit or a
    // positive value.
    return (width + limit - 1) / limit;
}

void FILE_PANO::writePart(const QString &ext, const QImage &part, const QString &file) const
{
    if (isJpeg(ext))
        SaveJPEG(file, part);
    else if (ext == QLatin1String(".gif"))
        SaveGIF(file, part);
    else
        save_bitmap(part, file, false, JpegQuality);
}

template <typename NameOf>
void FILE_PANO::writeParts(const QString &ext, const QImage &bitmap, NameOf nameOf) const
{
    const qint64 width = bitmap.width(), height = bitmap.height();
    const QString problem = SizeProblem(ext, width, height);
    if (!problem.isEmpty())
        throw FileError(nameOf(1), problem);
    // Parts are views into the layer's rows: no pixel is copied before the encoder reads it.
    const QImage rows = bitmap.format() == QImage::Format_BGR888 ? bitmap
                                                                  : bitmap.convertToFormat(QImage::Format_BGR888);
    const std::vector<PartSpan> parts = SplitParts(width, EffectiveLimit(ext, StoredLimit(ext)));
    for (size_t k = 0; k < parts.size(); ++k) {
        // The part starts left * 3 bytes into the first row and keeps the full picture's
        // bytesPerLine as its stride, so each of its rows reads its slice of the matching full
        // row. rows must outlive the part, which holds because both live inside this call.
        const QImage part(rows.constBits() + parts[k].left * 3, int(parts[k].width), int(height),
                          rows.bytesPerLine(), QImage::Format_BGR888);
        writePart(ext, part, nameOf(qint64(k) + 1));
    }
}

bool FILE_PANO::Save(const QString &base, const QString &ext, int layer, int, const QImage &bitmap) const
{
    if (FormatMaxSide(ext) <= 0 || bitmap.isNull())
        return false;
    writeParts(ext, bitmap, [&](qint64 part) { return PartFileName(base, layer, part, ext); });
    return true;
}

bool FILE_PANO::SaveJPEG(const QString &file, const QImage &bitmap) const
{
    save_bitmap(bitmap, file, false, JpegQuality);
    return true;
}

bool FILE_PANO::SaveGIF(const QString &file, const QImage &bitmap) const
{
    // Not through save_bitmap, which makes the lower-left colour transparent.
    GifWriter gif;
    gif.open(file, bitmap.width(), bitmap.height(), -1);
    gif.addFrame(bitmap, 0);
    gif.close();
    return true;
}

bool FILE_PANO::PublishPano(const QString &prefix, const QString &ext, const QImage &bitmap) const
{
    // The list is exact-case and narrower than Save's: ".jpeg" and ".bmp" are refused here.
    if ((ext != QLatin1String(".png") && ext != QLatin1String(".jpg") && ext != QLatin1String(".gif"))
        || bitmap.isNull())
        return false;
    // Unlike Save, the names carry no layer number: prefix "web_" with ".png" gives web_1.png,
    // web_2.png.
    writeParts(ext, bitmap, [&](qint64 part) { return prefix + QString::number(part) + ext; });
    return true;
}

bool FILE_PANO::GetPanoInfo(const QString &file)
{
    Error.clear();
    const QFileInfo info(file);
    // The folder is listed where the file system finds it; the parts are named as the file was
    // chosen (its folder as given, links and all), which opens the same files.
    const QString folder = resolvedFolderOf(file);
    const QString chosenFolder = addLastSlash(givenFolderOf(file));
    const QString name = info.fileName();
    Ext = get_extension(name);
    const QString stem = Ext.isEmpty() ? name : without_extension(name);

    std::vector<std::vector<QString>> found;
    QString base = stem;
    // A stem counts as a set member only when its last two underscore fields are both suffix
    // numbers. "pano_1_2" qualifies; "my_pano" and "pano_01_2" do not and are opened as single
    // pictures.
    if (stem.count(QLatin1Char('_')) >= 2 && suffixNumber(stem.section(QLatin1Char('_'), -2, -2)) > 0
        && suffixNumber(stem.section(QLatin1Char('_'), -1)) > 0) {
        base = stem.section(QLatin1Char('_'), 0, -3);
        const SetFiles files = listSet(folder, base, Ext);
        // Layers: those with a part 1. Every layer has exactly the parts of layer 1: a gap is a
        // missing file, and a part beyond them in another layer tells that layer 1 lacks its
        // next part.
        qint64 layers = 0;
        // parts.count(1) is 0 or 1, so this counts the layers holding a part 1, whatever their
        // numbers. Layers 1 and 3, each with a part 1, give 2, and the loop below then fails on
        // base_2_1.
        for (const auto &[layer, parts] : files)
            layers += parts.count(1);
        layers = std::max<qint64>(layers, 1);
        const auto firstLayer = files.find(1);
        // Layer 1's file count sets the part count for every layer. If layer 1 has only parts 1
        // and 3, the count is 2 and the loop reports part 2 missing.
        const qint64 parts = firstLayer == files.end() ? 1 : qint64(firstLayer->second.size());
        for (qint64 l = 1; l <= layers; ++l) {
            const auto layerIt = files.find(l);
            std::vector<QString> names;
            for (qint64 p = 1; p <= parts; ++p) {
                const QString *partName = nullptr;
                if (layerIt != files.end()) {
                    const auto partIt = layerIt->second.find(p);
                    if (partIt != layerIt->second.end())
                        partName = &partIt->second;
                }
                if (!partName) {
                    Error = QStringLiteral("File not found: ") + chosenFolder + PartFileName(base, l, p, Ext);
                    return false;
                }
                names.push_back(chosenFolder + *partName);
            }
            if (layerIt != files.end()) {
                // Any part numbered above parts in this layer means layer 1 stops short. Layer 1
                // with parts 1 and 2, beside layer 2 with 1, 2 and 3, reports base_1_3.
                const auto beyond = layerIt->second.upper_bound(parts);
                if (beyond != layerIt->second.end()) {
                    Error = QStringLiteral("File not found: ") + chosenFolder + PartFileName(base, 1, parts + 1, Ext);
                    return false;
                }
            }
            found.push_back(std::move(names));
        }
    } else {
        if (!info.isFile()) {
            Error = QStringLiteral("File not found: ") + chosenFolder + name;
            return false;
        }
        found.push_back({chosenFolder + name});
    }

    qint64 width = 0, height = 0;
    try {
        for (const QString &part : found.front()) {
            QSize size;
            if (!read_picture_size(size, part)) {
                Error = part + QStringLiteral(": ") + reasonText(Reason::UnknownPictureFormat);
                return false;
            }
            width += size.width();
            height = std::max<qint64>(height, size.height());
        }
    } catch (const FileError &e) {
        Error = errorText(e);
        return false;
    }
    // Base, the sizes and m_files are set only here, after every check, so a failure leaves those
    // from the last success; Ext and Error were already changed above.
    Base = chosenFolder + base;
    Width = width;
    Height = height;
    Layers = qint64(found.size());
    Parts = qint64(found.front().size());
    m_files = std::move(found);
    return true;
}

bool FILE_PANO::Load(unsigned char *buffer, qint64 width, qint64 height)
{
    Error.clear();
    try {
        for (size_t layer = 0; layer < m_files.size(); ++layer) {
            unsigned char *layerStart = buffer + qint64(layer) * height * width * 3;
            qint64 offset = 0;
            for (const QString &file : m_files[layer]) {
                QImage part;
                if (!read_bitmap(part, file)) {
                    Error = file + QStringLiteral(": ") + reasonText(Reason::UnknownPictureFormat);
                    return false;
                }
                if (part.format() != QImage::Format_BGR888)
                    part = part.convertToFormat(QImage::Format_BGR888);
                // Columns are clipped to what is left of the row, yet offset advances by the full
                // part width. Once offset reaches width, columns is 0 or less and nothing more is
                // copied. For example, width 100 with two parts 60 wide copies only 40 columns of
                // the second.
                const qint64 columns = std::min<qint64>(part.width(), width - offset);
                const int rows = int(std::min<qint64>(part.height(), height));
                for (int r = 0; columns > 0 && r < rows; ++r)
                    std::memcpy(layerStart + (r * width + offset) * 3, part.constScanLine(r), size_t(columns) * 3);
                offset += part.width();
            }
        }
    } catch (const FileError &e) {
        Error = errorText(e);
        return false;
    } catch (const std::bad_alloc &) {
        Error = reasonText(Reason::NoMemoryToLoad);
        return false;
    }
    return true;
}

} // namespace talvex
