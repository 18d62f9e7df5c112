#pragma once
// Pages and scripts made from a template that ships beside a program: placeholders such as
// "[ITEMS]" are replaced by values, one placeholder after the other in the order given.
//
// Every occurrence of a placeholder is replaced; a value put in is never searched again, so
// a value that happens to hold a later placeholder (a title "[WIDTH]") stays as it is and
// cannot change what the template says. Template files are read as UTF-8, or in the encoding
// their byte-order mark names; a template that starts with a byte-order mark gives a page that
// starts with one (UTF-8).

#include "file_error.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

using TemplateValues = std::vector<std::pair<QString, QString>>;

// text with every placeholder of values replaced by its value, in the order of values.
QString fillTemplate(const QString &text, const TemplateValues &values);

enum class LineEnds {
    AsInTemplate, // the template's own line ends
    CrLf,         // every line ended by CR LF
};

struct TemplateText {
    QString text;
    bool byteOrderMark = false;
};

// The template file's text; FileError when it cannot be read, is no ordinary file or is
// larger than any template.
TemplateText readTemplate(const QString &fileName);

// The bytes of text as a UTF-8 file (with a byte-order mark when asked).
QByteArray templateTextBytes(const TemplateText &text, LineEnds lineEnds);

// Writes text as a UTF-8 file (with a byte-order mark when asked), whole or not at all:
// FileError when that fails, and the file that was there is left as it was.
void writeTemplateText(const TemplateText &text, const QString &fileName, LineEnds lineEnds);

// readTemplate, fillTemplate and writeTemplateText in one: the page outName made from the
// template templateName.
void fillTemplateFile(const QString &templateName, const QString &outName, const TemplateValues &values,
                      LineEnds lineEnds);
