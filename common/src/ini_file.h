#pragma once
// The settings files of the programs: "[SECTION]" headers and "KEY=value" lines.
//
//     IniFile ini;
//     ini.load(settingsFilePath("Program.ini"));          // a missing file reads as empty
//     int width = ini.readInteger("SIZE", "WIDTH", 640);
//     ini.writeInteger("SIZE", "WIDTH", width);
//     ini.save(settingsFilePath("Program.ini"));           // FileError when it cannot
//
// Sections and keys keep the order of the file; new ones go after those already there, so
// a program that writes its keys in a fixed order into an empty file gets that order.
// Sections and keys are found without regard to letter case; the first of two sections or
// keys of the same name is the one read and written. Whatever else the file holds (comments,
// blank lines, sections and keys the program does not know) is written back as it was.
//
// The file is UTF-8, a byte-order mark and both LF and CR LF accepted; a rewrite keeps the
// file's line ends and mark, and a new file gets LF. Keys and values are read without the
// blanks around them. Integers are decimal in the C locale, switches 1 and 0.

#include "file_error.h"

#include <QList>
#include <QString>

class IniFile
{
public:
    // Reads fileName in place of what this object held. Returns false, leaving the object
    // empty, when there is no such file; raises FileError when it exists but cannot be read,
    // is no ordinary file or is larger than any settings file (kMaxTextFileSize).
    bool load(const QString &fileName);
    // Writes everything whole: the old file stays as it was unless the new one is complete.
    // Raises FileError when the file cannot be written.
    void save(const QString &fileName) const;

    bool contains(const QString &section, const QString &key) const;

    QString readString(const QString &section, const QString &key, const QString &fallback = QString()) const;
    // The value as a decimal integer; fallback when the key is missing or its value is no
    // integer or lies outside the int range.
    int readInteger(const QString &section, const QString &key, int fallback) const;
    // readInteger put within lowest..highest.
    int readInteger(const QString &section, const QString &key, int fallback, int lowest, int highest) const;
    // True for any integer but 0; fallback when the value is no integer.
    bool readBool(const QString &section, const QString &key, bool fallback) const;

    // Sets the value, adding the key (and its section) when missing. A value cannot span
    // lines: line breaks in it are stored as blanks.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

private:
    struct Line
    {
        QString text;  // as read or as last written
        QString key;   // empty for lines that are not "key=value"
        QString value;
    };
    struct Section
    {
        QString name;
        bool hasHeader = true; // false for the lines above the first header
        QList<Line> lines;
    };

    const Line *find(const QString &section, const QString &key) const;

    QList<Section> m_sections;
    bool m_crlf = false;
    bool m_bom = false;
};
