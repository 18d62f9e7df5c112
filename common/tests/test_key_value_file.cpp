/*
 * Checks keyValueInt, the line-based KeyValueFile and the RecentProjects list. KeyValueFile keeps
 * lines in order and splits each at its first '='. It picks the encoding from a byte-order mark
 * and saves as UTF-8 with CR LF endings. A failed load or save raises FileError and leaves any old
 * file intact. RecentProjects keeps stored paths oldest first and trims to ten only when add is
 * called.
 */
#include "key_value_file.h"
#include "recent_projects.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

TEST(KeyValueInt, TextsAndFallbacks)
{
    // Unlike IniFile, leading spaces are accepted but trailing ones are not, and out-of-range
    // numbers saturate to INT_MAX or INT_MIN instead of giving the fallback -1.
    struct Case {
        const char *text;
        int expected;
    } cases[] = {
        {"42", 42},           {"-7", -7},         {"+5", 5},        {"  12", 12},
        {"0", 0},             {"", -1},           {"abc", -1},      {"12a", -1},
        {"12 ", -1},          {"1.5", -1},        {"-", -1},        {"0x10", -1},
        {"2147483647", INT_MAX}, {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN}, {"-99999999999999999999", INT_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keyValueInt(QString::fromUtf8(c.text), -1), c.expected) << "text: " << c.text;
}

TEST(KeyValueFile, LinesKeysAndValuesAsWritten)
{
    // Mixed line ends, a value holding "=", an empty value, a line without "=" and a key
    // that appears twice.
    const KeyValueFile f = KeyValueFile::fromBytes("A=1\r\nTEXT=x=y\nEMPTY=\rplain\nSOURCE=/a.jpg\r\nSOURCE=/b.jpg");
    EXPECT_EQ(f.lines(), (QStringList{"A=1", "TEXT=x=y", "EMPTY=", "plain", "SOURCE=/a.jpg", "SOURCE=/b.jpg"}));
    EXPECT_EQ(f.value("TEXT"), "x=y");
    EXPECT_EQ(f.value("EMPTY", "fallback"), "");
    EXPECT_EQ(f.value("MISSING", "fallback"), "fallback");
    // A line without '=' answers no key lookup, even though keyOf returns its whole text.
    EXPECT_EQ(f.value("plain", "none"), "none");
    EXPECT_EQ(f.values("SOURCE"), (QStringList{"/a.jpg", "/b.jpg"}));
    // value gives the first of a repeated key, while values gives all of them in file order.
    EXPECT_EQ(f.value("SOURCE"), "/a.jpg");
    EXPECT_EQ(f.intValue("A", 9), 1);
    EXPECT_EQ(f.intValue("TEXT", 9), 9);
    EXPECT_TRUE(f.contains("EMPTY"));
    EXPECT_FALSE(f.contains("a")); // keys are compared exactly
    EXPECT_FALSE(f.contains("SOURC"));
    EXPECT_EQ(KeyValueFile::keyOf("plain"), "plain");
    EXPECT_EQ(KeyValueFile::valueOf("plain"), "");
    EXPECT_EQ(KeyValueFile::keyOf("K= v "), "K");
    // Unlike IniFile, spaces around the value are kept exactly.
    EXPECT_EQ(KeyValueFile::valueOf("K= v "), " v ");
}

TEST(KeyValueFile, ByteOrderMarksNameTheEncoding)
{
    const QString text = QStringLiteral("NAME=Привет\r\nLANG=ru\r\n");
    // The same text without a mark, with a UTF-8 mark and as UTF-16LE with its mark must all
    // decode to the same lines, with the mark never reaching the first key.
    QByteArray utf8 = "\xEF\xBB\xBF" + text.toUtf8();
    QStringEncoder toUtf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray utf16 = toUtf16.encode(text);
    for (const QByteArray &bytes : {text.toUtf8(), utf8, utf16}) {
        const KeyValueFile f = KeyValueFile::fromBytes(bytes);
        EXPECT_EQ(f.lines(), (QStringList{QStringLiteral("NAME=Привет"), "LANG=ru"}));
    }
}

TEST(KeyValueFile, SavesWholeWithCrLfAndReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Program.ini");
    KeyValueFile f;
    f.add("FFMPEG", QStringLiteral("/opt/ffmpeg тест/ffmpeg"));
    // Numbers are written in decimal with their sign.
    f.add("COUNT", qint64(-12));
    f.add("EMPTY", QString());
    f.save(path);

    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Written as UTF-8 without a byte-order mark, and every line, the last included, ends in CR
    // LF.
    EXPECT_EQ(raw.readAll(), QStringLiteral("FFMPEG=/opt/ffmpeg тест/ffmpeg\r\nCOUNT=-12\r\nEMPTY=\r\n").toUtf8());
    raw.close();
    EXPECT_EQ(KeyValueFile::load(path).lines(), f.lines());
    // No temporary or backup file remains beside the saved one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Program.ini"});
}

TEST(KeyValueFile, FailuresRaiseAndKeepTheOldFile)
{
    QTemporaryDir dir;
    EXPECT_THROW(KeyValueFile::load(dir.filePath("missing.ini")), FileError);

    const QString path = dir.filePath("kept.ini");
    KeyValueFile old;
    old.add("OLD", "1");
    old.save(path);
    KeyValueFile next;
    next.add("NEW", "2");
    EXPECT_THROW(next.save(dir.filePath("no-such-folder/x.ini")), FileError);
    // Mode 0500 takes write permission off the folder, so save cannot create files in it; 0700 is
    // restored so the temporary folder can be removed.
    if (geteuid() != 0) { // root writes into read-only folders
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0500), 0);
        EXPECT_THROW(next.save(path), FileError);
        chmod(QFile::encodeName(dir.path()).constData(), 0700);
    }
    // Neither failed save touched kept.ini.
    EXPECT_EQ(KeyValueFile::load(path).lines(), QStringList{"OLD=1"});
}

TEST(RecentProjects, AddMovesToNewestAndKeepsTen)
{
    RecentProjects r;
    for (int i = 1; i <= 3; ++i)
        r.add(QStringLiteral("/p%1").arg(i));
    // An existing path is moved to the end rather than listed twice.
    r.add("/p1"); // saved again: one entry, now the newest
    EXPECT_EQ(r.items(), (QStringList{"/p2", "/p3", "/p1"}));
    EXPECT_EQ(r.newestFirst(), (QStringList{"/p1", "/p3", "/p2"}));
    for (int i = 4; i <= 12; ++i)
        r.add(QStringLiteral("/p%1").arg(i));
    // Twelve distinct paths are trimmed to ten from the oldest end.
    EXPECT_EQ(r.items().size(), 10);
    EXPECT_EQ(r.items().first(), "/p1"); // /p2, /p3 pushed out
    EXPECT_EQ(r.newestFirst().first(), "/p12");
}

TEST(RecentProjects, ReadEntriesKeptUntilTheNextAdd)
{
    RecentProjects r;
    for (int i = 1; i <= 12; ++i)
        r.append(QStringLiteral("/p%1").arg(i));
    r.append("/p12");
    EXPECT_EQ(r.items().size(), 13);
    // newestFirst shows at most ten even when more are stored.
    EXPECT_EQ(r.newestFirst().size(), 10);
    r.add("/new");
    // The next add trims the stored list back to ten, with the new path last.
    EXPECT_EQ(r.items().size(), 10);
    EXPECT_EQ(r.items().last(), "/new");
    // Each '&' is doubled, so a Qt menu shows it as text instead of treating it as a shortcut
    // marker.
    EXPECT_EQ(RecentProjects::menuCaption("/a&b/c.prj"), "/a&&b/c.prj");
}
