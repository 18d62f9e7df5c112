#pragma once
// Text files of KEY=value lines without sections: the settings files of Brimora and Quellin
// and their project files.
//
// Lines keep their order, and a key may appear on any number of lines (one line per
// picture, per key frame, per recent project). A line's key is the text before its first
// "=" and its value everything after it, taken as it stands: no trimming, no unescaping,
// keys compared exactly (letter case counts). A line without "=" has that whole text as its
// key and no value.
//
// Files are read as UTF-8, or in the encoding their byte-order mark names; lines may end in
// CR LF, LF or CR. They are written as UTF-8 without a byte-order mark, every line (the
// last one too) ended by CR LF, whole or not at all: the text goes to a file beside the
// target that replaces it only once it is complete.

#include "file_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// The integer that text holds: optional blanks, an optional sign and decimal digits, nothing
// after them. Values beyond the int range saturate at its ends. fallback when text holds no
// such integer (empty, letters, a decimal point, a blank after the digits).
int keyValueInt(QStringView text, int fallback);

class KeyValueFile
{
public:
    KeyValueFile() = default;

    // Reads a whole file; FileError when it cannot be opened or read, or is larger than
    // kMaxTextFileSize (no settings or project file comes near that).
    static KeyValueFile load(const QString &fileName);
    // Splits text held in memory into lines (see above for the encoding).
    static KeyValueFile fromBytes(const QByteArray &bytes);

    // All lines in file order, as read or added.
    const QStringList &lines() const { return m_lines; }
    int count() const { return int(m_lines.size()); }
    bool isEmpty() const { return m_lines.isEmpty(); }

    // Key and value of line i (see above).
    static QString keyOf(const QString &line);
    static QString valueOf(const QString &line);

    // The value of the first line whose key is key; fallback when there is none.
    QString value(const QString &key, const QString &fallback = QString()) const;
    // keyValueInt of that value; fallback when there is no such line or no integer on it.
    int intValue(const QString &key, int fallback) const;
    bool contains(const QString &key) const;
    // The values of every line whose key is key, in file order.
    QStringList values(const QString &key) const;

    void clear() { m_lines.clear(); }
    // Appends the line key=value. Line breaks inside key or value would split the line in
    // two when read back: callers store multi-line texts escaped.
    void add(const QString &key, const QString &value);
    void add(const QString &key, qint64 value);
    void addLine(const QString &line) { m_lines.append(line); }

    // The file's bytes: UTF-8, every line ended by CR LF.
    QByteArray toBytes() const;
    // Writes the file whole through a file beside it; FileError when that fails, and then the
    // file that was there is left as it was.
    void save(const QString &fileName) const;

private:
    QStringList m_lines;
};
