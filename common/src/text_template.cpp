/*
 * Fills templates by replacing placeholders in turn, reads template files in the encoding their
 * byte-order mark names, and writes the result as UTF-8. fillTemplateFile chains readTemplate,
 * fillTemplate and writeTemplateText; TemplateText carries whether the source had a mark, so the
 * output gets one too.
 */
#include "text_template.h"

#include "ordinary_file.h"
#include "toolkit_reasons.h"

#include <QStringDecoder>

namespace {

// A piece of the text being filled: template text, which later placeholders may still match,
// or a value put in, which they may not.
struct Piece {
    QString text;
    bool inserted = false;
};

} // namespace

QString fillTemplate(const QString &text, const TemplateValues &values)
{
    // The text is kept as pieces so values put in stay apart: with "[X]" to "[Y]" then "[Y]" to
    // "z", "a[X]b" ends as "a[Y]b".
    std::vector<Piece> pieces{{text, false}};
    for (const auto &[placeholder, value] : values) {
        // An empty placeholder would match at every position without moving from forward, so it is
        // skipped.
        if (placeholder.isEmpty())
            continue;
        std::vector<Piece> next;
        next.reserve(pieces.size());
        for (Piece &piece : pieces) {
            if (piece.inserted) {
                next.push_back(std::move(piece));
                continue;
            }
            qsizetype from = 0;
            for (qsizetype at; (at = piece.text.indexOf(placeholder, from)) >= 0; from = at + placeholder.size()) {
                next.push_back({piece.text.mid(from, at - from), false});
                next.push_back({value, true});
            }
            // The tail after the last match, or the whole piece when none matched, stays template
            // text.
            next.push_back({piece.text.mid(from), false});
        }
        pieces = std::move(next);
    }
    QString out;
    qsizetype size = 0;
    for (const Piece &piece : pieces)
        size += piece.text.size();
    out.reserve(size);
    for (const Piece &piece : pieces)
        out += piece.text;
    return out;
}

TemplateText readTemplate(const QString &fileName)
{
    const QByteArray bytes = readOrdinaryFile(fileName, kMaxTextFileSize, Reason::FileTooLargeForTemplate);
    TemplateText result;
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    // A byte-order mark chooses the encoding; without one the bytes are read as UTF-8.
    if (const auto named = QStringConverter::encodingForData(bytes)) {
        encoding = *named;
        result.byteOrderMark = true;
    }
    QStringDecoder decode(encoding, QStringConverter::Flag::Default);
    result.text = decode(bytes);
    // The decoder drops the mark; what is left is the text itself.
    if (result.text.startsWith(QChar(0xFEFF)))
        result.text.remove(0, 1);
    return result;
}

QByteArray templateTextBytes(const TemplateText &text, LineEnds lineEnds)
{
    QString body = text.text;
    if (lineEnds == LineEnds::CrLf) {
        // Turning CR LF and lone CR into LF first means the last step never doubles a CR:
        // "a\r\nb\rc" becomes "a\r\nb\r\nc".
        body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    }
    QByteArray bytes;
    if (text.byteOrderMark)
        bytes = QByteArray("\xEF\xBB\xBF");
    bytes += body.toUtf8();
    return bytes;
}

void writeTemplateText(const TemplateText &text, const QString &fileName, LineEnds lineEnds)
{
    writeWholeFile(fileName, templateTextBytes(text, lineEnds));
}

void fillTemplateFile(const QString &templateName, const QString &outName, const TemplateValues &values,
                      LineEnds lineEnds)
{
    TemplateText page = readTemplate(templateName);
    page.text = fillTemplate(page.text, values);
    writeTemplateText(page, outName, lineEnds);
}
