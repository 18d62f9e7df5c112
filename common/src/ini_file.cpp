#include "ini_file.h"

#include "ordinary_file.h"
#include "toolkit_reasons.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isHeader(const QString &trimmed)
{
    return trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// A value must stay on its line, or it would become lines of its own on the next read.
QString oneLine(QString value)
{
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value.trimmed();
}

} // namespace

bool IniFile::load(const QString &fileName)
{
    m_sections.clear();
    m_crlf = false;
    m_bom = false;

    // A missing file (a link to nothing, a folder on the way that is a file) reads as empty;
    // anything else there must be an ordinary file of a settings file's size.
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return false;
    QByteArray data = readOrdinaryFile(fileName, kMaxTextFileSize, Reason::FileTooLargeForSettings);

    if (data.startsWith("\xEF\xBB\xBF")) {
        m_bom = true;
        data.remove(0, 3);
    }
    const qsizetype firstBreak = data.indexOf('\n');
    m_crlf = firstBreak > 0 && data.at(firstBreak - 1) == '\r';

    QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the break that ends the last line starts no new one

    m_sections.append(Section{QString(), false, {}});
    for (QString text : lines) {
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        const QString trimmed = text.trimmed();
        if (isHeader(trimmed)) {
            m_sections.append(Section{trimmed.mid(1, trimmed.size() - 2).trimmed(), true, {}});
            continue;
        }
        Line line{text, QString(), QString()};
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (!isComment(trimmed) && eq > 0) {
            line.key = text.left(eq).trimmed();
            line.value = text.mid(eq + 1).trimmed();
        }
        m_sections.last().lines.append(line);
    }
    if (m_sections.first().lines.isEmpty())
        m_sections.removeFirst();
    return true;
}

void IniFile::save(const QString &fileName) const
{
    const QByteArray eol = m_crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray out;
    if (m_bom)
        out += "\xEF\xBB\xBF";
    for (const Section &section : m_sections) {
        if (section.hasHeader)
            out += '[' + section.name.toUtf8() + ']' + eol;
        for (const Line &line : section.lines)
            out += line.text.toUtf8() + eol;
    }

    writeWholeFile(fileName, out);
}

const IniFile::Line *IniFile::find(const QString &section, const QString &key) const
{
    for (const Section &s : m_sections) {
        if (!s.hasHeader || !sameName(s.name, section))
            continue;
        for (const Line &line : s.lines)
            if (!line.key.isEmpty() && sameName(line.key, key))
                return &line;
    }
    return nullptr;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return find(section, key) != nullptr;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &fallback) const
{
    const Line *line = find(section, key);
    return line ? line->value : fallback;
}

int IniFile::readInteger(const QString &section, const QString &key, int fallback) const
{
    const Line *line = find(section, key);
    if (!line)
        return fallback;
    bool ok = false;
    const int value = line->value.toInt(&ok, 10); // C locale, no blanks inside, range checked
    return ok ? value : fallback;
}

int IniFile::readInteger(const QString &section, const QString &key, int fallback, int lowest, int highest) const
{
    return std::clamp(readInteger(section, key, fallback), lowest, highest);
}

bool IniFile::readBool(const QString &section, const QString &key, bool fallback) const
{
    const Line *line = find(section, key);
    if (!line)
        return fallback;
    bool ok = false;
    const int value = line->value.toInt(&ok, 10);
    return ok ? value != 0 : fallback;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString stored = oneLine(value);
    const QString keyName = key.trimmed();

    // The first section of that name holding the key, else the first of that name.
    Section *target = nullptr;
    for (Section &s : m_sections) {
        if (!s.hasHeader || !sameName(s.name, section))
            continue;
        for (Line &line : s.lines) {
            if (!line.key.isEmpty() && sameName(line.key, keyName)) {
                if (line.value != stored) {
                    line.value = stored;
                    line.text = line.key + QLatin1Char('=') + stored;
                }
                return;
            }
        }
        if (!target)
            target = &s;
    }
    if (!target) {
        // A blank line sets the new section apart from what comes before it.
        if (!m_sections.isEmpty()) {
            QList<Line> &last = m_sections.last().lines;
            if (last.isEmpty() ? m_sections.last().hasHeader : !last.last().text.trimmed().isEmpty())
                last.append(Line{});
        }
        m_sections.append(Section{section.trimmed(), true, {}});
        target = &m_sections.last();
    }
    // After the section's last line that is not blank, so that the blank lines which set it
    // apart from the next section stay where they are.
    qsizetype at = target->lines.size();
    while (at > 0 && target->lines.at(at - 1).text.trimmed().isEmpty())
        --at;
    target->lines.insert(at, Line{keyName + QLatin1Char('=') + stored, keyName, stored});
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
