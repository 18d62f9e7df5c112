/*
 * Checks IniFile, a settings reader and writer whose section and key names ignore letter case,
 * against files built in a temporary folder. It covers reads with fallbacks, writes that change
 * only the lines they touch, integer and switch parsing, values that cannot break lines, and
 * failed saves that leave the previous file as it was. Each test writes bytes with save_bytes,
 * loads them through iniOf or IniFile::load, saves, then compares what load_bytes finds byte for
 * byte. The exact layout (line ends, blank lines between sections, order of keys) is therefore
 * part of every expectation.
 */
#include "file_size_limit.h"
#include "ini_file.h"
#include "picture_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

namespace {

// Temporary folder that hands out paths inside itself; the folder and everything in it go away
// with the Dir, so each test starts empty.
struct Dir
{
    QTemporaryDir tmp;
    // Joins with a plain '/', so dir("plain/s.ini") names a path under a regular file when "plain"
    // is one, which the failure test relies on.
    QString operator()(const QString &name) const { return tmp.path() + '/' + name; }
};

using fixtures::load_bytes;
using fixtures::save_bytes;

// Writes text to s.ini and loads it, marking the test failed, without stopping it, if load reports
// false; later saves to dir("s.ini") rewrite that same file.
IniFile iniOf(const Dir &dir, const QByteArray &text)
{
    save_bytes(dir("s.ini"), text);
    IniFile ini;
    EXPECT_TRUE(ini.load(dir("s.ini")));
    return ini;
}

} // namespace

TEST(IniFile, MissingFileReadsAsEmptyAndGivesFallbacks)
{
    Dir dir;
    IniFile ini;
    // load returns false for an absent file, yet the object stays usable and empty, and the last
    // check shows that reading never creates the file.
    EXPECT_FALSE(ini.load(dir("none.ini")));
    EXPECT_FALSE(ini.contains("A", "B"));
    EXPECT_EQ(ini.readInteger("A", "B", 42), 42);
    EXPECT_EQ(ini.readString("A", "B", "x"), "x");
    EXPECT_TRUE(ini.readBool("A", "B", true));
    EXPECT_FALSE(QFile::exists(dir("none.ini")));
}

TEST(IniFile, NewFileKeepsTheOrderOfWriting)
{
    Dir dir;
    IniFile ini;
    // The false result for the not-yet-existing file is ignored; the writes below then build the
    // whole file.
    ini.load(dir("new.ini"));
    ini.writeInteger("WIDTH_LIMIT", "BMP", 65000);
    ini.writeInteger("WIDTH_LIMIT", "JPG", -70000);
    ini.writeInteger("PROCESS", "THREADS", 1);
    ini.writeString("SAVE", "DIR", "/home/user/Картинки");
    ini.writeBool("SAVE", "KEEP", true);
    ini.writeInteger("width_limit", "gif", 16000); // joins the section it matches
    ini.save(dir("new.ini"));
    // Sections come in first-written order with one blank line between them, lines end in LF when
    // no loaded file gave another style, and the UTF-8 path is written unchanged.
    EXPECT_EQ(load_bytes(dir("new.ini")),
              QByteArray("[WIDTH_LIMIT]\nBMP=65000\nJPG=-70000\ngif=16000\n\n"
                         "[PROCESS]\nTHREADS=1\n\n"
                         "[SAVE]\nDIR=/home/user/Картинки\nKEEP=1\n"));

    IniFile again;
    ASSERT_TRUE(again.load(dir("new.ini")));
    EXPECT_EQ(again.readInteger("WIDTH_LIMIT", "JPG", 0), -70000);
    // Section and key names ignore letter case when reading back too.
    EXPECT_EQ(again.readString("save", "dir"), "/home/user/Картинки");
    EXPECT_TRUE(again.readBool("SAVE", "KEEP", false));
}

TEST(IniFile, RewriteKeepsWhatItDoesNotKnow)
{
    // Byte-order mark, CR LF, comments, spacing, an unknown section and key, a line without
    // "=", lines above the first header: all written back as they were.
    Dir dir;
    const QByteArray original =
        "\xEF\xBB\xBF; written by hand\r\n"
        "loose=1\r\n"
        "[Width_Limit]\r\n"
        "  BMP = 12000  \r\n"
        "# kept\r\n"
        "OTHER=x=y\r\n"
        "not a key\r\n"
        "\r\n"
        "[UNKNOWN]\r\n"
        "A=1\r\n";
    // [Width_Limit] matches WIDTH_LIMIT despite its case, spaces around key and value are ignored
    // on reading, only the first '=' splits key from value, and keys above the first header are
    // out of reach of any section name.
    IniFile ini = iniOf(dir, original);
    EXPECT_EQ(ini.readInteger("WIDTH_LIMIT", "bmp", 0), 12000);
    EXPECT_EQ(ini.readString("width_limit", "other"), "x=y");
    EXPECT_FALSE(ini.contains("", "loose"));
    ini.save(dir("s.ini"));
    EXPECT_EQ(load_bytes(dir("s.ini")), original); // nothing changed, nothing rewritten

    ini.writeInteger("WIDTH_LIMIT", "BMP", 12000); // same value: the line keeps its spacing
    ini.writeInteger("WIDTH_LIMIT", "PNG", 5000);  // new key: after the section's last line
    ini.writeString("unknown", "a", "2");
    ini.writeInteger("EXPORT", "GIF_INTERVAL", 100);
    ini.save(dir("s.ini"));
    // The new PNG key lands before the blank line that closes its section, [UNKNOWN] keeps its
    // header spelling while A changes, and [EXPORT] follows a blank separator; new lines take the
    // file's CR LF ending and no second byte-order mark is added.
    EXPECT_EQ(load_bytes(dir("s.ini")),
              QByteArray("\xEF\xBB\xBF; written by hand\r\n"
                         "loose=1\r\n"
                         "[Width_Limit]\r\n"
                         "  BMP = 12000  \r\n"
                         "# kept\r\n"
                         "OTHER=x=y\r\n"
                         "not a key\r\n"
                         "PNG=5000\r\n"
                         "\r\n"
                         "[UNKNOWN]\r\n"
                         "A=2\r\n"
                         "\r\n"
                         "[EXPORT]\r\n"
                         "GIF_INTERVAL=100\r\n"));
}

TEST(IniFile, FirstOfTwoSectionsOrKeysIsTheOneUsed)
{
    Dir dir;
    // [A] and [a] count as one section name, and k and K collide as keys within [A].
    IniFile ini = iniOf(dir, "[A]\nk=1\nK=2\n[B]\nk=3\n[a]\nk=4\nj=5\n");
    EXPECT_EQ(ini.readInteger("A", "K", 0), 1);
    EXPECT_EQ(ini.readInteger("A", "J", 0), 5); // a later section of the name still counts
    ini.writeInteger("a", "k", 9);
    ini.writeInteger("a", "j", 8);
    ini.save(dir("s.ini"));
    // Each write changes the first matching line: k in the first [A], and j, found only in the
    // later [a], in that section; the duplicates stay as they were.
    EXPECT_EQ(load_bytes(dir("s.ini")), QByteArray("[A]\nk=9\nK=2\n[B]\nk=3\n[a]\nk=4\nj=8\n"));
}

TEST(IniFile, IntegersAndSwitches)
{
    struct Case
    {
        const char *text;
        int integer;  // read with the fallback -1
        bool boolean; // read with the fallback true
    };
    // Only whole decimal int text with an optional sign and surrounding spaces parses; hex,
    // decimal points, separators and values past the int range give the fallback. Among these rows
    // the switch reads false only for "0", other parsed integers read true, and unparsable text
    // gives the fallback true.
    const Case cases[] = {
        {"12", 12, true},          {" -7 ", -7, true},       {"+3", 3, true},
        {"0", 0, false},           {"007", 7, true},         {"2147483647", INT_MAX, true},
        {"-2147483648", INT_MIN, true},
        {"2147483648", -1, true},  {"-2147483649", -1, true}, // outside int: the fallback
        {"99999999999999999999", -1, true},
        {"", -1, true},            {"abc", -1, true},        {"12abc", -1, true},
        {"1.5", -1, true},         {"1 000", -1, true},      {"0x10", -1, true},
        {"1,5", -1, true},         {"true", -1, true},
    };
    Dir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        IniFile ini = iniOf(dir, QByteArray("[S]\nK=") + c.text + "\n");
        EXPECT_EQ(ini.readInteger("S", "K", -1), c.integer);
        EXPECT_EQ(ini.readBool("S", "K", true), c.boolean);
    }
    IniFile ini = iniOf(dir, "[S]\nBIG=50\nLOW=-3\nBAD=x\n");
    // The five-argument form clamps a parsed value into 1..10, so 50 becomes 10 and -3 becomes 1;
    // unparsable or missing keys return the fallback.
    EXPECT_EQ(ini.readInteger("S", "BIG", 1, 1, 10), 10);
    EXPECT_EQ(ini.readInteger("S", "LOW", 1, 1, 10), 1);
    EXPECT_EQ(ini.readInteger("S", "BAD", 3, 1, 10), 3);
    EXPECT_EQ(ini.readInteger("S", "NONE", 3, 1, 10), 3);
    EXPECT_FALSE(ini.readBool("S", "NONE", false));
}

TEST(IniFile, AValueCannotAddLines)
{
    Dir dir;
    IniFile ini;
    ini.writeString("SAVE", "DIR", "/tmp/x\n[SAVE]\r\nDIR=/etc");
    ini.save(dir("s.ini"));
    // Each CR and each LF becomes one space, so "\n" gives one space and "\r\n" two, and the text
    // stays on the one DIR line with no second [SAVE] header.
    EXPECT_EQ(load_bytes(dir("s.ini")), QByteArray("[SAVE]\nDIR=/tmp/x [SAVE]  DIR=/etc\n"));
    IniFile again;
    again.load(dir("s.ini"));
    EXPECT_EQ(again.readString("SAVE", "DIR"), "/tmp/x [SAVE]  DIR=/etc");
}

TEST(IniFile, FailedWritesRaiseAndKeepTheOldFile)
{
    Dir dir;
    IniFile ini;
    // A 200-character value makes the written file larger than the 64-byte limit set below.
    ini.writeString("S", "K", QString(200, 'v'));

    save_bytes(dir("plain"), "x");
    try {
        ini.save(dir("plain/s.ini")); // a folder that is a file
        ADD_FAILURE() << "no FileError";
    } catch (const FileError &e) {
        EXPECT_EQ(e.fileName(), dir("plain/s.ini"));
        EXPECT_FALSE(e.reason().isEmpty());
    }

    // Files may grow to 64 bytes only: the rewrite fails part of the way.
    save_bytes(dir("s.ini"), "[S]\nK=old\n");
    {
        // The limit holds only inside this block; ok() must succeed, otherwise the expected throw
        // would prove nothing.
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        EXPECT_THROW(ini.save(dir("s.ini")), FileError);
    }
    // The failed save left the earlier content in place, and the listing, hidden names included,
    // shows no partial or temporary file beside it.
    EXPECT_EQ(load_bytes(dir("s.ini")), QByteArray("[S]\nK=old\n"));
    EXPECT_EQ(QDir(dir.tmp.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"plain", "s.ini"}));
}
