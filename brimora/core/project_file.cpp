/*
 * Converts a Project to and from key-value lines, splits TUNE_POINT values back into their fields,
 * finds paths that would break a line, and reads and writes the settings file. The writer always
 * emits every key in a fixed order, with SOURCE and TUNE_POINT repeated once per entry. The reader
 * walks the lines in order. A repeated single-value key is overwritten by each later line, and
 * list keys are appended. EXPORT_TYPE, EXPORT_PROPORTIONAL and HTML5_VIEWER are decided by
 * whole-line compares after the key dispatch.
 */
#include "project_file.h"

#include <algorithm>

namespace brimora {

namespace {

const QString kSource = QStringLiteral("SOURCE"), kRotate = QStringLiteral("ROTATE"),
              kCropLeft = QStringLiteral("CROP_LEFT"), kCropTop = QStringLiteral("CROP_TOP"),
              kCropWidth = QStringLiteral("CROP_WIDTH"), kCropHeight = QStringLiteral("CROP_HEIGHT"),
              kLastFrame = QStringLiteral("LAST_FRAME"), kFirstFrame = QStringLiteral("FIRST_FRAME"),
              kBackground = QStringLiteral("BACKGROUND_COLOR"), kTunePoint = QStringLiteral("TUNE_POINT"),
              kExportFrames = QStringLiteral("EXPORT_FRAMES"), kExportDir = QStringLiteral("EXPORT_DIR"),
              kExportType = QStringLiteral("EXPORT_TYPE"), kJpegQuality = QStringLiteral("JPEG_QUALITY"),
              kExportWidth = QStringLiteral("EXPORT_WIDTH"), kExportHeight = QStringLiteral("EXPORT_HEIGHT"),
              kProportional = QStringLiteral("EXPORT_PROPORTIONAL"), kViewer = QStringLiteral("HTML5_VIEWER");

// Indexed by Project::exportType; the writer clamps the index to 0..2.
const char *const kTypes[] = {"JPEG", "PNG", "BMP"};

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

KeyValueFile projectFile(const Project &p)
{
    KeyValueFile f;
    for (const QString &source : p.sources)
        f.add(kSource, source);
    // The rotation index is written in degrees: index 2 gives 180.
    f.add(kRotate, qint64(std::clamp(p.rotation, 0, 3)) * 90);
    f.add(kCropLeft, p.crop[0]);
    f.add(kCropTop, p.crop[1]);
    f.add(kCropWidth, p.crop[2]);
    f.add(kCropHeight, p.crop[3]);
    // Frames are written after every SOURCE line, so on reading, setLast is held against the full
    // picture count.
    f.add(kLastFrame, qint64(p.range.last));
    f.add(kFirstFrame, qint64(p.range.first));
    // A project without a background colour writes 16777215 (0xFFFFFF).
    f.add(kBackground, qint64(p.background.value_or(16777215)));
    for (const QStringList &fields : p.tunePoints)
        f.add(kTunePoint, fields.join(QLatin1Char(',')));
    f.add(kExportFrames, p.exportFrames);
    f.add(kExportDir, p.exportDir);
    f.add(kExportType, QString::fromLatin1(kTypes[std::clamp(p.exportType, 0, 2)]));
    f.add(kJpegQuality, qint64(p.jpegQuality));
    f.add(kExportWidth, p.exportWidth);
    f.add(kExportHeight, p.exportHeight);
    f.add(kProportional, qint64(p.proportional ? 1 : 0));
    f.add(kViewer, qint64(p.viewer ? 1 : 0));
    return f;
}

QStringList tunePointFields(const QString &value)
{
    QStringList fields = value.split(QLatin1Char(','));
    if (fields.size() > 8) {
        // Example: "a,b.png,1,2,3,4,5,6,7" has nine fields: the last seven are numbers and
        // "a,b.png" is the path. With eight or fewer fields, the list is returned unchanged.
        const QStringList numbers = fields.mid(fields.size() - 7);
        const QString path = fields.mid(0, fields.size() - 7).join(QLatin1Char(','));
        fields = QStringList{path} + numbers;
    }
    return fields;
}

Project readProject(const KeyValueFile &file, Project p)
{
    for (const QString &line : file.lines()) {
        const QString key = KeyValueFile::keyOf(line);
        const QString value = KeyValueFile::valueOf(line);
        if (key == kSource) {
            p.sources.append(value);
        } else if (key == kRotate) {
            // Degrees use integer division: 270 gives 3, 100 gives 1, -90 and 450 are held at 0
            // and 3.
            p.rotation = std::clamp(keyValueInt(value, 0) / 90, 0, 3);
        } else if (key == kCropLeft) {
            p.crop[0] = value;
        } else if (key == kCropTop) {
            p.crop[1] = value;
        } else if (key == kCropWidth) {
            p.crop[2] = value;
        } else if (key == kCropHeight) {
            p.crop[3] = value;
        } else if (key == kLastFrame) {
            // Only the pictures listed so far count.
            p.range.setLast(keyValueInt(value, 0), int(p.sources.size()));
        } else if (key == kFirstFrame) {
            p.range.setFirst(keyValueInt(value, 0));
        } else if (key == kBackground) {
            // Held to 24 bits, so a negative value gives 0.
            p.background = quint32(std::clamp(keyValueInt(value, 0), 0, 0xFFFFFF));
        } else if (key == kTunePoint) {
            p.tunePoints.push_back(tunePointFields(value));
        } else if (key == kExportFrames) {
            // The parsed number's text is stored, not the line's own value text.
            p.exportFrames = QString::number(keyValueInt(value, 100));
        } else if (key == kExportDir) {
            p.exportDir = value;
        } else if (key == kJpegQuality) {
            p.jpegQuality = std::clamp(keyValueInt(value, 90), 1, 100);
        } else if (key == kExportWidth) {
            p.exportWidth = value;
        } else if (key == kExportHeight) {
            p.exportHeight = value;
        }
        // Whole-line compares: only these exact lines change the choice.
        for (int t = 0; t < 3; ++t)
            if (line == kExportType + QLatin1Char('=') + QLatin1String(kTypes[t]))
                p.exportType = t;
        // Only a value of exactly 0 switches these off; any other value leaves the base's choice.
        if (line == kProportional + QStringLiteral("=0"))
            p.proportional = false;
        if (line == kViewer + QStringLiteral("=0"))
            p.viewer = false;
    }
    return p;
}

QString pathWithLineBreak(const Project &p)
{
    // Pictures are searched first, then key-frame paths, then the export folder.
    for (const QString &source : p.sources)
        if (hasLineBreak(source))
            return source;
    for (const QStringList &fields : p.tunePoints)
        if (!fields.isEmpty() && hasLineBreak(fields.first()))
            return fields.first();
    if (hasLineBreak(p.exportDir))
        return p.exportDir;
    return {};
}

Settings readSettings(const KeyValueFile &file)
{
    Settings s;
    for (const QString &line : file.lines()) {
        // A later FFMPEG line overrides an earlier one.
        if (line.left(7) == QLatin1String("FFMPEG="))
            s.ffmpeg = line.mid(7);
        // Only the first seven characters are compared, so "LANG=russian" also selects ru.
        if (line.left(7) == QLatin1String("LANG=ru"))
            s.lang = QStringLiteral("ru");
        if (line.left(5) == QLatin1String("LAST="))
            s.recent.append(line.mid(5));
    }
    return s;
}

KeyValueFile settingsFile(const Settings &s)
{
    KeyValueFile f;
    // LANG is always written, "en" by default.
    f.add(QStringLiteral("FFMPEG"), s.ffmpeg);
    f.add(QStringLiteral("LANG"), s.lang);
    for (const QString &path : s.recent.items())
        f.add(QStringLiteral("LAST"), path);
    return f;
}

} // namespace brimora
