/*
 * Builds the three text files of a web export and the lists of pictures and sounds to convert.
 * exportNames derives every name from the project file. The page and script templates are filled
 * by fillTemplate, and exportInitialValues writes the script's per-cell arrays. The arrays,
 * exportPictures and exportSounds all walk the shown cells in the reading order of shownCells, so
 * an index in the script matches a file number. writeExportTexts writes the style sheet, script
 * and page through an OutputSet.
 */
#include "web_export.h"

#include "ffmpeg_runner.h"
#include "ordinary_file.h"
#include "paths.h"
#include "platform.h"
#include "text_template.h"
#include "toolkit_reasons.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <functional>
#include <unordered_map>

namespace quellin {

namespace {

// The page and the script; "$" is the identifier form of the project name (so no other "$"
// may appear in them), "[PATH]" its folder as a relative address, "[SITE]" the maker's site.
// Lines end with CR LF in the files.
const char *const kPageTemplate = R"(<!doctype html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=UTF-8">
<link rel="shortcut icon" href="[SITE]/favicon.ico">
<title>Zirn Quellin Demo</title>
</head>
<body>
<h1 align="center">Zirn Quellin Demo</h1>
<p>&nbsp;<p>&nbsp;<p>&nbsp;<p>&nbsp;
<!-- Code begin //-->
<script language="javascript" src="[PATH]/script.js"></script>
<script language="javascript">document.onmousemove = function(e) { show_$(e); };</script>
<!-- End code //-->
<p>&nbsp;<p>&nbsp;<p>&nbsp;<p>&nbsp;
<hr width=600>
<p align="center"><a href="[SITE]/">Zirn</a></p>
</body>
</html>
)";

// show_ maps the mouse to a cell with m=floor((x-left+CENTER_COL*AREA_WIDTH)/AREA_WIDTH), clamped
// to the columns, and likewise for rows. With AREA_WIDTH 50, CENTER_COL 2 and the mouse 30 px
// right of the image's left edge, (30+100)/50=2.6 gives column 2. k=m+n*COLS indexes the arrays.
const char *const kScriptTemplate = R"(document.writeln("<div align='center'><a href='[SITE]/' target='_blank'><img id='QEN_$' src='[PATH]/001.[EXT]' border='0'></a></div>");
document.writeln("<link rel='stylesheet' type='text/css' href='[PATH]/style.css'>");
document.writeln("<div id='QEN_HINT_$'> </div>");
document.writeln("<div id='QEN_SOUND_$'> </div>");
[INIT]
var QEN_IMG_$=new Array(QEN_ITEMS_$);
for (var i=0; i<QEN_ITEMS_$; i++) {
  QEN_IMG_$[i]=new Image();
  QEN_IMG_$[i].src=QEN_PICTURE_$[i];
}
function show_$(e) {
  if (!e) e=window.event;
  var de=document.documentElement, b=document.body;
  var mouse_x=0, mouse_y=0;
  if (typeof e.pageX=='number') {
    mouse_x=e.pageX;
    mouse_y=e.pageY;
  } else if (typeof e.clientX=='number') {
    mouse_x=e.clientX+((de && de.scrollLeft) || (b && b.scrollLeft) || 0)-((de && de.clientLeft) || 0);
    mouse_y=e.clientY+((de && de.scrollTop) || (b && b.scrollTop) || 0)-((de && de.clientTop) || 0);
  }
  var img=document.getElementById('QEN_$');
  if (!img) return;
  var box=img.getBoundingClientRect();
  var sx=window.pageXOffset || (de && de.scrollLeft) || (b && b.scrollLeft) || 0;
  var sy=window.pageYOffset || (de && de.scrollTop) || (b && b.scrollTop) || 0;
  var cl=(de && de.clientLeft) || (b && b.clientLeft) || 0;
  var ct=(de && de.clientTop) || (b && b.clientTop) || 0;
  var left=Math.round(box.left+sx-cl);
  var top=Math.round(box.top+sy-ct);
  var m=Math.floor((mouse_x-left+QEN_CENTER_COL_$*QEN_AREA_WIDTH_$)/QEN_AREA_WIDTH_$);
  m=Math.max(0, Math.min(QEN_COLS_$-1, m));
  var n=Math.floor((mouse_y-top+QEN_CENTER_ROW_$*QEN_AREA_HEIGHT_$)/QEN_AREA_HEIGHT_$);
  n=Math.max(0, Math.min(QEN_ROWS_$-1, n));
  var k=m+n*QEN_COLS_$;
  if (k==QEN_CURRENT_$) return;
  img.src=QEN_PICTURE_$[k];
  var hint=document.getElementById('QEN_HINT_$');
  if (QEN_HINT_$[k]!='' && Math.random()*100<QEN_HINT_PROBABILITY_$[k]) {
    hint.innerHTML="<div class='QEN"+QEN_HINT_STYLE_$[k]+"_$' style='width:"+QEN_HINT_WIDTH_$[k]+"px; height:"+QEN_HINT_HEIGHT_$[k]+"px; position:absolute; left:"+(left+QEN_WIDTH_$/2+QEN_HINT_LEFT_$[k]-QEN_HINT_WIDTH_$[k]/2)+"px; top:"+(top+QEN_HEIGHT_$/2+QEN_HINT_TOP_$[k]-QEN_HINT_HEIGHT_$[k]/2)+"px'>"+QEN_HINT_$[k]+"</div>";
    hint.style.visibility='visible';
  } else {
    hint.style.visibility='hidden';
  }
  var sound=document.getElementById('QEN_SOUND_$');
  if (QEN_SOUND_$[k]!='' && Math.random()*100<QEN_SOUND_PROBABILITY_$[k]) {
    var url1=QEN_SOUND_$[k];
    var url2=url1.substring(0, url1.lastIndexOf('.'))+'.mp3';
    sound.innerHTML="<audio id='QEN_SOUND1_$' autoplay><source src='"+url1+"' type='audio/ogg'><source src='"+url2+"' type='audio/mpeg'></audio>";
    document.getElementById('QEN_SOUND1_$').volume=QEN_SOUND_VOLUME_$[k]/100;
  } else {
    sound.innerHTML='';
  }
  QEN_CURRENT_$=k;
}
)";

QString crLf(const char *text)
{
    // This is applied to the template before filling, so only template lines get CR LF, and the
    // inserted values keep their LF.
    return QString::fromUtf8(text).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

QString hex2(int v)
{
    // Keeps the low byte as two uppercase digits: 10 gives "0A", and 0x1FF gives "FF".
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// #RRGGBB of a colour with red in the low byte.
QString colourHex(int c)
{
    // For c=0x0080FF, red FF, green 80 and blue 00 give "#FF8000".
    return QLatin1Char('#') + hex2(c) + hex2(c >> 8) + hex2(c >> 16);
}

QString colourRgb(int c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
}

// A font family as a quoted CSS string: quotes, backslashes and line breaks escaped.
QString cssFamily(const QString &font)
{
    QString out = QStringLiteral("\"");
    for (QChar ch : font) {
        // Each listed character becomes a CSS hex escape ended by a space, so a following hex
        // digit is not taken into it. For example, '"' gives "\22 ".
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\\') || ch == QLatin1Char('<') || ch == QLatin1Char('>')
            || ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            out += QStringLiteral("\\%1 ").arg(ch.unicode(), 0, 16);
        else
            out += ch;
    }
    return out + QLatin1Char('"');
}

QString cssAlign(const QString &align)
{
    const int i = hintAlignIndex(align);
    // An align that hintAlignIndex does not find falls back to center; a found one uses its table
    // name in lower case.
    return i < 0 ? QStringLiteral("center") : QString::fromLatin1(kHintAligns[i]).toLower();
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The shown cells in reading order, as array indexes.
std::vector<int> shownCells(const GridSettings &s)
{
    std::vector<int> cells;
    // Rows outer and columns inner give reading order; only the first rows×columns positions are
    // included.
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.columns; ++c)
            cells.push_back(cellIndex(r, c));
    return cells;
}

} // namespace

std::optional<ExportNames> exportNames(const QString &projectFile)
{
    ExportNames n;
    n.projectFile = projectFile;
    // As the project was named: the page and the folder are shown under that name, and
    // written where the file system finds it.
    n.folder = givenFolderOf(projectFile);
    // Two extensions are removed, so "Face.qen.prj" gives "Face".
    n.name = without_extension(without_extension(get_file_name(projectFile)));
    if (OutputSet::namesNothing(n.name) || n.name == QLatin1String(".") || n.name == QLatin1String(".."))
        return std::nullopt;
    n.page = n.folder + QLatin1Char('/') + n.name + QStringLiteral(".html");
    n.outputDir = n.folder + QLatin1Char('/') + n.name;
    for (QChar ch : n.name) {
        const ushort u = ch.unicode();
        // Anything else becomes "_": "My face-1" gives "My_face_1", and each non-Latin letter also
        // gives "_".
        const bool latin = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        n.id += latin ? ch : QLatin1Char('_');
    }
    // "My face" gives "My%20face", which is used in relative addresses in the page and script.
    n.urlName = QString::fromLatin1(QUrl::toPercentEncoding(n.name));
    return n;
}

QString exportPictureExtension(const GridSettings &settings)
{
    return settings.exportType == QLatin1String("PNG") ? QStringLiteral("png") : QStringLiteral("jpg");
}

QString jsEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const ushort u = ch.unicode();
        if (u == '\\' || u == '"' || u == '\'')
            out += QLatin1Char('\\') + ch;
        else if (u == '<' && i + 1 < text.size() && text[i + 1] == QLatin1Char('/'))
            out += QStringLiteral("<\\");
        else if (u < 0x20 || u == 0x2028 || u == 0x2029 || u == 0x7F)
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

QString htmlEscaped(const QString &text)
{
    // toHtmlEscaped leaves the apostrophe as it is, so it is replaced here for attributes quoted
    // with single quotes.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

QString hintHtml(const QString &storedHint)
{
    // The stored break is the two characters backslash and n. Splitting happens before escaping so
    // that the "<br>" joined in is not escaped.
    QStringList lines = storedHint.split(QStringLiteral("\\n"));
    for (QString &line : lines)
        line = htmlEscaped(line);
    return lines.join(QStringLiteral("<br>"));
}

QString styleSheetRule(const HintStyleRecord &s, int k, const QString &id)
{
    // %1 is k+1, and the chained two-argument arg fills %2 and %3. With k=0 and id "Face" the
    // class is ".QEN1_Face", which the script builds as 'QEN'+HINT_STYLE+'_'+id, where HINT_STYLE
    // holds hintStyle+1.
    QString rule = QStringLiteral(".QEN%1_%2 { color: %3; font-size: %4pt; font-family: %5; background-color: %6; "
                                  "padding: 5px; text-align: %7; border: 1px solid black; ")
                       .arg(k + 1)
                       .arg(id, colourHex(s.colour))
                       .arg(s.size)
                       .arg(cssFamily(s.fontName), colourRgb(s.background), cssAlign(s.align));
    if (s.bold)
        rule += QStringLiteral("font-weight: bold; ");
    if (s.italic)
        rule += QStringLiteral("font-style: italic; ");
    if (s.rounded)
        rule += QStringLiteral("border-radius: 10px; ");
    if (s.shadow)
        rule += QStringLiteral("box-shadow: 4px 4px 10px rgba(0,0,0,0.5); ");
    return rule + QStringLiteral(" }");
}

QString exportStyleSheet(const HintStyle &styles, const QString &id)
{
    QString css;
    // Each rule is followed by CR LF.
    for (int k = 0; k < HintStyle::kCount; ++k)
        css += styleSheetRule(styles[k], k, id) + QStringLiteral("\r\n");
    return css;
}

QString exportPage(const ExportNames &names)
{
    // The site goes into HTML attributes, so it is HTML escaped. The page takes only names and no
    // cell data.
    return fillTemplate(crLf(kPageTemplate), {{QStringLiteral("[SITE]"), htmlEscaped(siteUrl())},
                                              {QStringLiteral("[PATH]"), names.urlName},
                                              {QStringLiteral("$"), names.id}});
}

QString exportInitialValues(const ProjectData &data, const ExportNames &names)
{
    const GridSettings &s = data.settings;
    const QString id = names.id;
    QString out;
    auto var = [&](const char *name, const QString &value) {
        // Generated lines end with LF only, because they are inserted after crLf has run.
        out += QStringLiteral("var QEN_%1_%2=%3;\n").arg(QLatin1String(name), id, value);
    };
    var("CURRENT", QStringLiteral("-1"));
    var("COLS", QString::number(s.columns));
    var("ROWS", QString::number(s.rows));
    var("WIDTH", QString::number(s.width));
    var("HEIGHT", QString::number(s.height));
    var("ITEMS", QStringLiteral("QEN_COLS_%1*QEN_ROWS_%1").arg(id));
    var("CENTER_COL", QString::number(s.centerColumn));
    var("CENTER_ROW", QString::number(s.centerRow));
    var("AREA_WIDTH", QString::number(s.areaWidth));
    var("AREA_HEIGHT", QString::number(s.areaHeight));

    const std::vector<int> cells = shownCells(s);
    const QString ext = exportPictureExtension(s);
    // Maps each distinct sound to the reading index of the first cell that uses it; try_emplace
    // keeps that first one. A sound first used at reading 3 is "003.ogg" in every cell that uses
    // it, the same index exportSounds reports.
    std::unordered_map<QString, int> firstUse;
    for (int reading = 0; reading < int(cells.size()); ++reading) {
        const QString &sound = data.cells[cells[reading]].soundName;
        if (!sound.isEmpty())
            firstUse.try_emplace(sound, reading);
    }
    auto array = [&](const char *name, const std::function<QString(int reading, const Cell &)> &item) {
        QStringList items;
        // Each array gets one entry per shown cell in reading order, joined with commas, so entry
        // k belongs to the cell that show_ computes as k.
        for (int reading = 0; reading < int(cells.size()); ++reading)
            items << item(reading, data.cells[cells[reading]]);
        out += QStringLiteral("var QEN_%1_%2=new Array(%3);\n").arg(QLatin1String(name), id, items.join(QLatin1Char(',')));
    };
    auto number = [](int v) { return QString::number(v); };
    // A hint is escaped twice: as HTML because the script puts it into innerHTML, then for the
    // JavaScript string literal.
    array("HINT", [](int, const Cell &c) { return quoted(jsEscaped(hintHtml(c.hintText))); });
    array("HINT_LEFT", [&](int, const Cell &c) { return number(c.hintLeft); });
    array("HINT_TOP", [&](int, const Cell &c) { return number(c.hintTop); });
    array("HINT_WIDTH", [&](int, const Cell &c) { return number(c.hintWidth); });
    array("HINT_HEIGHT", [&](int, const Cell &c) { return number(c.hintHeight); });
    array("HINT_STYLE", [&](int, const Cell &c) { return number(c.hintStyle + 1); });
    array("HINT_PROBABILITY", [&](int, const Cell &c) { return number(c.hintProbability); });
    array("PICTURE", [&](int reading, const Cell &) {
        // Pictures are numbered from 001: reading 0 gives "N/001.jpg", matching the targets of
        // exportPictures.
        return quoted(jsEscaped(names.urlName + QLatin1Char('/') + exportNumber(reading + 1) + QLatin1Char('.') + ext));
    });
    array("SOUND", [&](int, const Cell &c) {
        if (c.soundName.isEmpty())
            return quoted(QString());
        return quoted(jsEscaped(names.urlName + QLatin1Char('/') + exportNumber(firstUse.at(c.soundName))
                                + QStringLiteral(".ogg")));
    });
    array("SOUND_VOLUME", [&](int, const Cell &c) { return number(c.volume); });
    array("SOUND_PROBABILITY", [&](int, const Cell &c) { return number(c.probability); });
    return out;
}

// [SITE] sits in an HTML attribute inside a JavaScript string, so it is HTML escaped and then JS
// escaped.
QString exportScript(const ProjectData &data, const ExportNames &names)
{
    // The generated values go in first and are never searched again: a "$" in a hint stays.
    return fillTemplate(crLf(kScriptTemplate),
                        {{QStringLiteral("[INIT]"), exportInitialValues(data, names)},
                         {QStringLiteral("[SITE]"), jsEscaped(htmlEscaped(siteUrl()))},
                         {QStringLiteral("[PATH]"), names.urlName},
                         {QStringLiteral("[EXT]"), exportPictureExtension(data.settings)},
                         {QStringLiteral("$"), names.id}});
}

void writeExportTexts(const ProjectData &data, const ExportNames &names, OutputSet &output)
{
    writeWholeFile(output.path(names.outputDir + QStringLiteral("/style.css"), OutputSet::Last),
                   templateTextBytes({exportStyleSheet(data.styles, names.id), true}, LineEnds::AsInTemplate));
    writeWholeFile(output.path(names.outputDir + QStringLiteral("/script.js"), OutputSet::Last),
                   templateTextBytes({exportScript(data, names), true}, LineEnds::AsInTemplate));
    writeWholeFile(output.path(names.page, OutputSet::Last),
                   templateTextBytes({exportPage(names), true}, LineEnds::AsInTemplate));
}

std::vector<ExportSound> exportSounds(const ProjectData &data)
{
    std::vector<ExportSound> sounds;
    const std::vector<int> cells = shownCells(data.settings);
    for (int reading = 0; reading < int(cells.size()); ++reading) {
        const QString &source = data.cells[cells[reading]].soundName;
        if (source.isEmpty())
            continue;
        // A linear search that keeps the first cell using a source, the same choice firstUse makes
        // in exportInitialValues, so file numbers and script paths agree.
        bool seen = false;
        for (const ExportSound &s : sounds)
            seen = seen || s.source == source;
        if (!seen)
            sounds.push_back({reading, source});
    }
    return sounds;
}

QString exportNumber(int n)
{
    // 7 gives "007". The width is a minimum, so 1000 gives "1000".
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

QStringList soundArguments(const QString &source, const QString &target)
{
    // The options between the input and the target apply to the output, so the target must stay
    // last. -y overwrites an existing target.
    QStringList args = {QStringLiteral("-i"), FfmpegRunner::fileArgument(source), QStringLiteral("-y"),
                        QStringLiteral("-ar"), QStringLiteral("22050"), QStringLiteral("-ac"), QStringLiteral("1"),
                        QStringLiteral("-ab"), QStringLiteral("64000")};
    // The test ignores case, so ".OGG" also gets libvorbis; any other extension leaves the codec
    // to ffmpeg.
    if (target.endsWith(QLatin1String(".ogg"), Qt::CaseInsensitive))
        args << QStringLiteral("-acodec") << QStringLiteral("libvorbis");
    return args << FfmpegRunner::fileArgument(target);
}

std::vector<ExportPicture> exportPictures(const ProjectData &data, const ExportNames &names)
{
    std::vector<ExportPicture> pictures;
    const std::vector<int> cells = shownCells(data.settings);
    const QString ext = exportPictureExtension(data.settings);
    for (int reading = 0; reading < int(cells.size()); ++reading) {
        const Cell &cell = data.cells[cells[reading]];
        // index keeps the cell's array index for rendering, while the target uses the reading
        // number plus one, as the PICTURE array does.
        pictures.push_back({cells[reading], cell.picName,
                            names.outputDir + QLatin1Char('/') + exportNumber(reading + 1) + QLatin1Char('.') + ext,
                            cell.shiftHoriz, cell.shiftVert});
    }
    return pictures;
}

std::vector<int> cellsWithoutPicture(const ProjectData &data)
{
    std::vector<int> missing;
    // Uses the same shownCells as the export, so only cells that would be exported are reported.
    for (int i : shownCells(data.settings))
        if (data.cells[i].picName.isEmpty())
            missing.push_back(i);
    return missing;
}

} // namespace quellin
