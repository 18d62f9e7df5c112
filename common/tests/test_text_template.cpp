#include "text_template.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(FillTemplate, ReplacesInOrderAndNeverSearchesInsertedText)
{
    const TemplateValues values = {{"[ITEMS]", "36"}, {"[TYPE]", "jpg"}, {"[WIDTH]", "[HEIGHT]"}, {"[HEIGHT]", "480"}};
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"", ""},
        {"no placeholders", "no placeholders"},
        {"[ITEMS] frames, [ITEMS] again", "36 frames, 36 again"},
        {"[ITEMS][TYPE][ITEMS]", "36jpg36"},
        // The width's value looks like a later placeholder and stays as it is.
        {"w=[WIDTH] h=[HEIGHT]", "w=[HEIGHT] h=480"},
        // A placeholder that two pieces of template text only make up together is not one.
        {"[HEI[ITEMS]GHT]", "[HEI36GHT]"},
        {"[items] [TYPE", "[items] [TYPE"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fillTemplate(QString::fromUtf8(c.text), values), QString::fromUtf8(c.expected)) << c.text;
}

TEST(FillTemplate, LaterPlaceholderInsideEarlierValueIsKept)
{
    // A hostile value: markup and the next placeholder; it is put in once, as it stands.
    const QString page = fillTemplate("<b>[A]</b>[B]", {{"[A]", "<script>[B]</script>"}, {"[B]", "x"}});
    EXPECT_EQ(page, "<b><script>[B]</script></b>x");
}

TEST(TemplateFile, ByteOrderMarkAndLineEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QByteArray in;
        LineEnds ends;
        QByteArray out;
    } cases[] = {
        {"a [X]\nb\r\nc", LineEnds::CrLf, "a \xD0\xAF\r\nb\r\nc"},
        {"\xEF\xBB\xBF" "a [X]\nb", LineEnds::CrLf, "\xEF\xBB\xBF" "a \xD0\xAF\r\nb"},
        {"\xEF\xBB\xBF" "a [X]\nb\r\n", LineEnds::AsInTemplate, "\xEF\xBB\xBF" "a \xD0\xAF\nb\r\n"},
        // UTF-16 with its mark is read in its encoding; the page is UTF-8 with a mark.
        {QByteArray("\xFF\xFE" "[\0X\0]\0", 8), LineEnds::AsInTemplate, "\xEF\xBB\xBF\xD0\xAF"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString in = dir.filePath(QStringLiteral("t%1.html").arg(n));
        const QString out = dir.filePath(QStringLiteral("o%1.html").arg(n++));
        writeAll(in, c.in);
        fillTemplateFile(in, out, {{"[X]", QString::fromUtf8("Я")}}, c.ends);
        EXPECT_EQ(readAll(out), c.out) << n;
    }
}

TEST(TemplateFile, FailuresNameTheFileAndKeepTheOldPage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath("missing.html");
    try {
        readTemplate(missing);
        FAIL() << "a missing template was read";
    } catch (const FileError &e) {
        EXPECT_EQ(e.fileName(), missing);
    }

    const QString in = dir.filePath("t.html");
    writeAll(in, "[X]");
    // The page's folder does not exist: nothing is written, the error names the page.
    const QString out = dir.filePath("no/such/index.html");
    EXPECT_THROW(fillTemplateFile(in, out, {{"[X]", "1"}}, LineEnds::CrLf), FileError);
    EXPECT_FALSE(QFile::exists(out));
}
