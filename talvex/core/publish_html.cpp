/*
 * Checks the names of a web publication, fills the page template's placeholders, prepares the
 * output set, and then writes the images as jobs. While the user chooses, the window's thread
 * calls HtmlPageName and OfferedElementId. Before the jobs start, it calls ElementIdProblem, the
 * value builders and PreparePublication. PreparePublication reads the template and the viewer
 * script, makes the image folder, and writes the script copy and the page into the OutputSet.
 * PublishHTML or PublishTableHTML then writes each layer's images through the job's Output().
 * Preparation reports every failure as a returned message, while the jobs throw FileError.
 */
#include "publish_html.h"

#include "file_error.h"
#include "main_model.h"
#include "ordinary_file.h"
#include "paths.h"
#include "picture_files.h"
#include "toolkit_reasons.h"

#include <QDir>
#include <QFileInfo>

namespace talvex {

namespace {

const QString kHtml = QStringLiteral(".html");

// Formats a FileError as the error prefix, the file name and the reason, for the write failures of
// PreparePublication.
QString failure(const FileError &e)
{
    return QStringLiteral("Ошибка: ") + e.fileName() + QStringLiteral(": ") + e.reason();
}

// The same file, whether or not either name exists yet.
bool sameFile(const QString &a, const QString &b)
{
    // Compares the two names after resolvedPath, so two spellings that resolve alike count as one
    // file.
    return resolvedPath(a) == resolvedPath(b);
}

} // namespace

QString HtmlPageName(const QString &chosen)
{
    // The test is case-sensitive: "x.html" stays as it is, but "x.HTML" becomes "x.HTML.html".
    return chosen.endsWith(kHtml, Qt::CaseSensitive) ? chosen : chosen + kHtml;
}

namespace {

// Only ASCII letters, digits, "_", "-" and "." pass, because the comparisons use Latin1 bounds;
// every other letter, such as Cyrillic, is refused.
bool isElementIdCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('-')
           || c == QLatin1Char('.');
}

} // namespace

QString OfferedElementId(const QString &chosen)
{
    const QString page = HtmlPageName(chosen);
    const QString asChosen = get_file_name(chosen);
    // The chosen name itself is offered whenever ElementIdProblem finds nothing against it for the
    // page it makes.
    if (ElementIdProblem(asChosen, page).isEmpty())
        return asChosen;
    // The page's name without ".html", each character the field refuses made a "_" (one for a
    // character of two UTF-16 units).
    const QString name = get_file_name(page);
    // HtmlPageName guarantees the page ends in ".html", so cutting kHtml.size() characters leaves
    // the stem.
    const QString stem = name.left(name.size() - kHtml.size());
    QString id;
    id.reserve(stem.size());
    for (qsizetype i = 0; i < stem.size(); ++i) {
        // A high surrogate followed by a low one is stepped over, so only the low unit is tested;
        // it is never an id character, so the pair yields a single "_".
        if (stem[i].isHighSurrogate() && i + 1 < stem.size() && stem[i + 1].isLowSurrogate())
            ++i;
        id += isElementIdCharacter(stem[i]) ? stem[i] : QLatin1Char('_');
    }
    return id;
}

QString ElementIdProblem(const QString &id, const QString &page)
{
    // An empty id fails here, as does any id with a character outside the set.
    const bool allowed = !id.isEmpty() && std::all_of(id.begin(), id.end(), isElementIdCharacter);
    // "." or ".." would make the image folder the page's own folder or its parent.
    if (!allowed || id == QLatin1String(".") || id == QLatin1String(".."))
        return QStringLiteral("ID элемента может состоять только из латинских букв, цифр и знаков «_», «-», «.»!");
    // The id must not resolve to the page itself, as when it equals the page's file name, because
    // the image folder would then take the page's place.
    if (sameFile(ImageFolder(page, id), page))
        return QStringLiteral("ID элемента не может совпадать с именем страницы!");
    return {};
}

QString CanvasSize(const QString &text)
{
    // At most nine digits keeps toInt within int (999999999 < 2147483647), so no overflow check is
    // needed. The round trip drops leading zeros: "007" gives "7", while "0" or "000" gives empty.
    if (text.isEmpty() || text.size() > 9
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return {};
    const int value = text.toInt();
    return value > 0 ? QString::number(value) : QString();
}

qint64 StartPosition(qint64 scrollX, qint64 pictureWidth, qint64 displayWidth)
{
    // Scales the scroll offset from displayed pixels to picture pixels. For example, scroll 500 on
    // a 5000-wide display of a 20000-wide picture gives 2000. Multiplying before dividing keeps
    // the precision.
    return displayWidth > 0 ? scrollX * pictureWidth / displayWidth : 0;
}

QString PublishedImageType(int index)
{
    static const char *types[] = {".gif", ".jpg", ".png"};
    // Clamping keeps any index inside the table: -1 gives ".gif" and 5 gives ".png".
    return QLatin1String(types[std::clamp(index, 0, 2)]);
}

TemplateValues PanoPageValues(const PanoPage &p)
{
    // A stored limit below 1 means no cut, so NoSplitLimit is used instead.
    const qint64 limit = p.storedLimit >= 1 ? p.storedLimit : NoSplitLimit;
    const auto n = [](qint64 v) { return QString::number(v); };
    return {{QStringLiteral("[WIDTH]"), p.canvasWidth},
            {QStringLiteral("[HEIGHT]"), p.canvasHeight},
            {QStringLiteral("[PATH]"), p.id},
            {QStringLiteral("[IMGTYPE]"), p.imgType},
            {QStringLiteral("[LAYERS]"), n(p.layers)},
            {QStringLiteral("[PARTS]"), n((limit + p.panoWidth - 1) / limit)},
            {QStringLiteral("[PART_LEN]"), n(limit)},
            {QStringLiteral("[LEN]"), n(p.panoWidth)},
            {QStringLiteral("[POS]"), n(p.pos)},
            {QStringLiteral("[LAYER]"), n(p.layer)},
            {QStringLiteral("[LOOP]"), p.loop ? QStringLiteral("true") : QStringLiteral("false")}};
}

TemplateValues TablePageValues(const TablePage &p)
{
    return {{QStringLiteral("[WIDTH]"), p.canvasWidth},
            {QStringLiteral("[HEIGHT]"), p.canvasHeight},
            {QStringLiteral("[PANO_HEIGHT]"), QString::number(p.tableHeight)},
            {QStringLiteral("[PATH]"), p.id},
            {QStringLiteral("[IMGTYPE]"), p.imgType},
            {QStringLiteral("[LAYERS]"), QString::number(p.layers)}};
}

QString ImageFolder(const QString &page, const QString &id)
{
    // The folder sits beside the resolved page, so the id names a subfolder of the page's folder.
    return resolvedFolderOf(page) + QLatin1Char('/') + id;
}

// Returns an empty string on success. The read failures return before makeFolder, so only the
// folder and write failures need output.discard().
QString PreparePublication(const QString &htmlFolder, const QString &templateName, const QString &page,
                           const QString &id, const TemplateValues &values, OutputSet &output)
{
    // ".html" alone would be a hidden page in the folder, "" one in the current folder.
    if (OutputSet::fileNamesNothing(page, kHtml))
        return reasonText(Reason::NameNotGiven).arg(QStringLiteral("Имя файла"));
    const QString problem = ElementIdProblem(id, page);
    if (!problem.isEmpty())
        return problem;
    const QString templateFile = htmlFolder + QLatin1Char('/') + templateName;
    const QString script = htmlFolder + QLatin1Char('/') + QLatin1String(ViewerScriptName);
    // The program's own templates are never written over.
    for (const char *own : {PanoTemplateName, TableTemplateName})
        if (sameFile(page, htmlFolder + QLatin1Char('/') + QLatin1String(own)))
            return QStringLiteral("Страницу нельзя записать поверх шаблона программы: ") + page;

    // Everything that is read comes first: a missing file stops before anything is written.
    TemplateText text;
    QByteArray scriptBytes;
    try {
        text = readTemplate(templateFile);
    } catch (const FileError &e) {
        return QStringLiteral("Не удалось прочитать шаблон страницы ") + e.fileName() + QStringLiteral(": ") + e.reason();
    }
    try {
        scriptBytes = readOrdinaryFile(script, kMaxTextFileSize, Reason::FileTooLargeForTemplate);
    } catch (const FileError &e) {
        return QStringLiteral("Не удалось прочитать сценарий просмотра ") + e.fileName() + QStringLiteral(": ") + e.reason();
    }

    try {
        // The folder is made only after both reads succeed, so a missing template or script leaves
        // nothing to undo.
        output.makeFolder(ImageFolder(page, id));
    } catch (const FileError &) {
        output.discard();
        return QStringLiteral("Невозможно создать каталог!");
    }
    try {
        // After the images, the page last: whoever opens it finds what it names.
        const QString copy = resolvedFolderOf(page) + QLatin1Char('/') + QLatin1String(ViewerScriptName);
        // When the page goes into htmlFolder itself, the copy would be the very script that was
        // read, so it is not written.
        if (!sameFile(copy, script))
            writeWholeFile(output.path(copy, OutputSet::Last), scriptBytes);
        // The placeholders are replaced in the order that values lists them.
        text.text = fillTemplate(text.text, values);
        writeTemplateText(text, output.path(page, OutputSet::Last), LineEnds::AsInTemplate);
    } catch (const FileError &e) {
        const QString message = failure(output.failure(e));
        output.discard();
        return message;
    }
    return {};
}

PublishHTML::PublishHTML(const MAIN &model, const FILE_PANO &files, const QString &folder, const QString &ext)
    : layers_(LayerStack::Pano(model)), files_(files), folder_(folder), ext_(ext)
{
}

QString PublishHTML::WaitText() const
{
    return QStringLiteral("Дождитесь окончания публикации в HTML.");
}

void PublishHTML::Execute()
{
    for (int i = 0; i < layers_.layers; ++i) {
        ReportProgress(i, i + 1);
        const QString first = folder_ + QStringLiteral("/img_%1_1").arg(i + 1) + ext_;
        // Asks the set for the aside name of part 1 of the layer, then cuts "1" + ext to get the
        // prefix after which PublishPano numbers the parts. For layer 0 with ".jpg", five
        // characters are cut, leaving a name that ends in "img_1_".
        const QString aside = Output().path(first);
        const QString prefix = aside.left(aside.size() - 1 - ext_.size());
        // A false result is raised as a FileError naming part 1, so the job's failure carries a
        // file name.
        if (!files_.PublishPano(prefix, ext_, layers_.Layer(i)))
            throw FileError(prefix + QStringLiteral("1") + ext_, reasonText(Reason::TypeNotPublished));
    }
}

PublishTableHTML::PublishTableHTML(const MAIN &model, const QString &folder, const QString &ext)
    : layers_(LayerStack::Table(model)), folder_(folder), ext_(ext)
{
}

QString PublishTableHTML::WaitText() const
{
    return QStringLiteral("Дождитесь окончания публикации в HTML.");
}

void PublishTableHTML::Execute()
{
    FILE_PANO files;
    files.JpegQuality = 90;
    for (int i = 0; i < layers_.layers; ++i) {
        ReportProgress(i, i + 1);
        const QString file = Output().path(folder_ + QStringLiteral("/img_%1").arg(i + 1) + ext_);
        const QImage picture = layers_.Layer(i);
        // The extension picks the writer; any other extension raises FileError before anything of
        // that layer is written.
        if (ext_ == QLatin1String(".gif"))
            files.SaveGIF(file, picture);
        else if (ext_ == QLatin1String(".jpg"))
            files.SaveJPEG(file, picture);
        else if (ext_ == QLatin1String(".png"))
            save_bitmap(picture, file, false, 90);
        else
            throw FileError(file, reasonText(Reason::TypeNotPublished));
    }
}

} // namespace talvex
