/*
 * Reads and writes files of "key=value" lines, kept as raw text lines in file order. load and
 * fromBytes decode the bytes and split them into lines. Lookups scan those lines for an exact,
 * case-sensitive key followed by '='; the first match answers value and intValue, and every match
 * answers values. add appends lines at the end, and toBytes writes them all back as UTF-8.
 */
#include "key_value_file.h"

#include "ordinary_file.h"
#include "toolkit_reasons.h"

#include <QStringDecoder>

#include <climits>

int keyValueInt(QStringView text, int fallback)
{
    // Leading spaces and tabs and one sign are accepted. Any other character, trailing blanks
    // included, or no digits at all gives fallback. Values out of range saturate: "99999999999"
    // gives INT_MAX and "-2147483648" gives INT_MIN.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    if (i == n)
        return fallback;
    qint64 magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return fallback;
        // Once magnitude passes INT_MAX + 1 it stops growing, so further digits cannot overflow
        // qint64, and the result saturates either way.
        if (magnitude <= qint64(INT_MAX) + 1)
            magnitude = magnitude * 10 + (c - u'0');
    }
    if (negative)
        return magnitude > qint64(INT_MAX) ? INT_MIN : int(-magnitude);
    return magnitude > INT_MAX ? INT_MAX : int(magnitude);
}

KeyValueFile KeyValueFile::load(const QString &fileName)
{
    return fromBytes(readOrdinaryFile(fileName, kMaxTextFileSize, Reason::FileTooLargeForSettings));
}

KeyValueFile KeyValueFile::fromBytes(const QByteArray &bytes)
{
    // A byte-order mark names the encoding and is dropped; without one the text is UTF-8.
    const auto named = QStringDecoder::encodingForData(bytes);
    QStringDecoder decoder(named.value_or(QStringDecoder::Utf8), QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);

    KeyValueFile file;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // CR, LF and CR LF each end a line, so "a\r\nb\n" gives "a" and "b". No empty line follows the
    // final break, but empty lines between breaks are kept.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        file.m_lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        file.m_lines.append(text.mid(start));
    return file;
}

QString KeyValueFile::keyOf(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? line : line.left(eq);
}

QString KeyValueFile::valueOf(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

namespace {

// The value of line when its key is key, checked without building the key.
bool matchKey(const QString &line, const QString &key)
{
    // Checking the size first keeps line[key.size()] in range. Keys are neither trimmed nor folded
    // in case, so " K=1" does not answer the key "K".
    return line.size() > key.size() && line[key.size()] == u'=' && line.startsWith(key);
}

} // namespace

QString KeyValueFile::value(const QString &key, const QString &fallback) const
{
    for (const QString &line : m_lines)
        if (matchKey(line, key))
            return line.mid(key.size() + 1);
    return fallback;
}

int KeyValueFile::intValue(const QString &key, int fallback) const
{
    for (const QString &line : m_lines)
        if (matchKey(line, key))
            return keyValueInt(QStringView(line).mid(key.size() + 1), fallback);
    return fallback;
}

bool KeyValueFile::contains(const QString &key) const
{
    for (const QString &line : m_lines)
        if (matchKey(line, key))
            return true;
    return false;
}

QStringList KeyValueFile::values(const QString &key) const
{
    QStringList out;
    for (const QString &line : m_lines)
        if (matchKey(line, key))
            out.append(line.mid(key.size() + 1));
    return out;
}

void KeyValueFile::add(const QString &key, const QString &value)
{
    m_lines.append(key + u'=' + value);
}

void KeyValueFile::add(const QString &key, qint64 value)
{
    m_lines.append(key + u'=' + QString::number(value));
}

QByteArray KeyValueFile::toBytes() const
{
    QByteArray out;
    for (const QString &line : m_lines) {
        out += line.toUtf8();
        // Every line ends in CR LF, whatever breaks the file was read with, and no byte-order mark
        // is written.
        out += "\r\n";
    }
    return out;
}

void KeyValueFile::save(const QString &fileName) const
{
    writeWholeFile(fileName, toBytes());
}
