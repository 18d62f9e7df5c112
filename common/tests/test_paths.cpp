/*
 * Checks the path and string helpers from paths.h against tables of input and expected text, plus
 * real folders, files and symbolic links built in temporary folders. Most helpers work on the text
 * alone with '/' as the separator. resolvedPath, resolvedFolderOf, givenFolderOf and
 * GetFilesFromDirectory read the file system. The FolderListing fixture builds one tree that its
 * listing tests share. Table rows report their input on failure, so a single broken row can be
 * found.
 */
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One row: the input text and the text the helper must return for it.
struct PathCase {
    const char *input;
    const char *expected;
};

// Runs fn on every row as UTF-8 text and keeps going after a failed row.
void expectEach(QString (*fn)(QString), std::initializer_list<PathCase> cases)
{
    for (const PathCase &c : cases)
        EXPECT_EQ(fn(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << "input: " << c.input;
}

} // namespace

TEST(Paths, GetDirName)
{
    // Everything before the last '/', so "/a/" gives "/a" and "/file" gives ""; text without any
    // '/' comes back whole.
    expectEach(get_dir_name, {
                                 {"/a/b.jpg", "/a"},
                                 {"/a/", "/a"},
                                 {"/", ""},
                                 {"/file", ""},
                                 {"name.jpg", "name.jpg"},
                                 {"", ""},
                                 {"dir\\x.png", "dir\\x.png"}, // only "/" separates folders here
                                 {"/a.b/c/d", "/a.b/c"},
                             });
}

TEST(Paths, GetFileName)
{
    // Unlike get_dir_name, both '/' and a backslash end a folder here, whichever comes last, and a
    // trailing separator leaves an empty name.
    expectEach(get_file_name, {
                                  {"/a/b.jpg", "b.jpg"},
                                  {"/a/b/", ""},
                                  {"C:\\dir\\x.png", "x.png"},
                                  {"/dir\\sub/x.png", "x.png"},
                                  {"/dir/sub\\x.png", "x.png"},
                                  {"plain", "plain"},
                                  {"", ""},
                              });
}

TEST(Paths, ExtensionSearchesTheWholePath)
{
    // The extension starts at the last '.' anywhere in the path, even inside a folder name, and
    // keeps its letter case.
    expectEach(get_extension, {
                                  {"photo", ""},
                                  {"/a/b.c.jpg", ".jpg"},
                                  {"/a/B.JPEG", ".JPEG"},
                                  {"a.b/c", ".b/c"},
                                  {"/x.y/file", ".y/file"},
                                  {"name.", "."},
                              });
    // Cuts at that same last '.', so "/x.y/file" loses everything from ".y" on.
    expectEach(without_extension, {
                                      {"photo", ""},
                                      {"/a/b.c.jpg", "/a/b.c"},
                                      {"/x.y/file", "/x"},
                                      {".hidden", ""},
                                  });
}

TEST(Paths, AddLastSlash)
{
    // Only a trailing '/' counts, so text ending in a backslash still gains a '/', and empty text
    // becomes "/".
    expectEach(addLastSlash, {{"", "/"}, {"/p", "/p/"}, {"/p/", "/p/"}, {"/", "/"}, {"p\\", "p\\/"}});
}

TEST(Paths, RelativeAndFullPaths)
{
    struct Case {
        const char *path, *base, *relative, *full;
    };
    // getRelativePath strips base and the '/' after it only when the path lies in that exact
    // folder, with letter case compared; otherwise the path comes back unchanged. getFullPath
    // leaves a path starting with '/' alone and joins any other onto base with one '/'.
    const Case cases[] = {
        {"/p/x.jpg", "/p", "x.jpg", "/p/x.jpg"},
        {"/p/x.jpg", "/p/", "x.jpg", "/p/x.jpg"},
        {"/P/x.jpg", "/p", "/P/x.jpg", "/P/x.jpg"},  // letter case counts
        {"/pq/x.jpg", "/p", "/pq/x.jpg", "/pq/x.jpg"}, // a prefix that is not a whole folder
        {"/p/", "/p", "", "/p/"},
        {"x.jpg", "/p", "x.jpg", "/p/x.jpg"},
        {"sub/x.jpg", "/p/", "sub/x.jpg", "/p/sub/x.jpg"},
        {"", "/p", "", "/p/"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(getRelativePath(c.path, c.base), QString(c.relative)) << c.path << " against " << c.base;
        EXPECT_EQ(getFullPath(c.path, c.base), QString(c.full)) << c.path << " against " << c.base;
    }
    // The round trip that project files rely on.
    EXPECT_EQ(getFullPath(getRelativePath("/work/set/a/b.png", "/work/set"), "/work/set"), "/work/set/a/b.png");
}

// Two spellings of one place give one text, whether the place exists, its folder exists, or
// only a folder further up does; a link anywhere in the existing part is resolved.
TEST(Paths, ResolvedPathThroughLinksAndMissingParts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("d/sub"));
    // ld links to d and d/lsd links to d/sub/deep, so resolving must follow both links to their
    // targets.
    ASSERT_TRUE(QFile::link(dir.filePath("d"), dir.filePath("ld")));
    ASSERT_TRUE(QDir(dir.path()).mkpath("d/sub/deep"));
    ASSERT_TRUE(QFile::link(dir.filePath("d/sub/deep"), dir.filePath("d/lsd")));
    QFile file(dir.filePath("d/p.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Canonical spelling of d, with any link in the temporary path itself resolved; each row's
    // place is appended to it.
    const QString real = QFileInfo(dir.filePath("d")).canonicalFilePath();
    const struct {
        const char *path;
        const char *place; // under d
    } cases[] = {
        {"ld/p.png", "/p.png"},             // an existing file through the link
        {"ld/q.png", "/q.png"},             // a new file in the linked folder
        {"ld/Result/p.png", "/Result/p.png"}, // a new subfolder of the linked folder
        {"ld/a/b/../c.png", "/a/c.png"},    // ".." within the part not made yet
        {"ld/sub/../p.png", "/p.png"},
        {"d/./Result//p.png", "/Result/p.png"},
        // ".." after a link goes up from where the link leads, not from where it stands
        {"d/lsd/../p.png", "/sub/p.png"},
        {"ld/lsd/../../q.png", "/q.png"},
        {"d/lsd/../new/../deep/x/../", "/sub/deep"}, // a missing part taken off again
        {"d/lsd/new/x/../../..", "/sub"},           // a missing tail, then ".." past it
        {"ld/../d/p.png", "/p.png"},
    };
    // Trace of "d/lsd/../p.png": lsd leads to d/sub/deep, '..' from there reaches d/sub, and the
    // result is real + "/sub/p.png".
    for (const auto &c : cases)
        EXPECT_EQ(resolvedPath(dir.filePath(c.path)), real + c.place) << c.path;
    // At the root '..' stays at '/', and a relative path is resolved from the current folder.
    EXPECT_EQ(resolvedPath("/"), "/");
    EXPECT_EQ(resolvedPath("/.."), "/");
    EXPECT_EQ(resolvedPath(".."), QFileInfo(QDir::currentPath() + "/..").canonicalFilePath());
    // '..' after ld goes up from d, which lies in the temporary folder.
    EXPECT_EQ(resolvedPath(dir.filePath("ld") + "/.."), QFileInfo(dir.path()).canonicalFilePath());
    // The folder holding a file: where the name stands, also when the name is a link.
    ASSERT_TRUE(QFile::link(dir.filePath("d/p.png"), dir.filePath("d/sub/deep/lp.png")));
    // lp.png is itself a link to d/p.png, yet the folder given is the one holding the name,
    // reached through ld and lsd.
    EXPECT_EQ(resolvedFolderOf(dir.filePath("ld/lsd/lp.png")), real + "/sub/deep");
    EXPECT_EQ(resolvedFolderOf(dir.filePath("d/lsd/../new.png")), real + "/sub");
    EXPECT_EQ(resolvedFolderOf("/p.png"), "/");
    // A bare name lies in the current folder, as resolvedPath(".") gives it.
    EXPECT_EQ(resolvedFolderOf("p.png"), resolvedPath("."));
    // Spelt as given, it still opens the folder resolvedFolderOf names.
    EXPECT_EQ(givenFolderOf(dir.filePath("d/lsd/../new.png")), dir.filePath("d/lsd/.."));
    EXPECT_EQ(QFileInfo(givenFolderOf(dir.filePath("d/lsd/../new.png"))).canonicalFilePath(), real + "/sub");
    EXPECT_EQ(givenFolderOf("/p.png"), "/");
    EXPECT_EQ(givenFolderOf("p.png"), ".");
    // A missing name gives the same result whether spelt absolute or relative to the current
    // folder.
    EXPECT_EQ(resolvedPath(QDir::currentPath() + "/no-such-name"), resolvedPath("no-such-name"));
}

TEST(Strings, GetFieldFromString)
{
    struct Case {
        int index;
        const char *text, *delim, *expected;
    };
    // Fields are counted from 0, and empty fields from adjacent, leading or trailing delimiters
    // count too. An index below 0 or past the last field gives "". An empty delimiter makes the
    // whole text field 0, and a delimiter may be longer than one character.
    const Case cases[] = {
        {0, "pano_1_2", "_", "pano"},
        {1, "pano_1_2", "_", "1"},
        {2, "pano_1_2", "_", "2"},
        {2, "a_b_", "_", ""},
        {3, "a_b_", "_", ""},
        {0, "abc", "_", "abc"},
        {1, "abc", "_", ""},
        {0, "_abc", "_", ""},
        {1, "_abc", "_", "abc"},
        {1, "a__b", "_", ""},
        {2, "a__b", "_", "b"},
        {-1, "a_b", "_", ""},
        {0, "", "_", ""},
        {1, "x\ty\tz", "\t", "y"},
        {1, "1,5,0.25", ",", "5"},
        {1, "a::b::c", "::", "b"},
        {0, "abc", "", "abc"},
        {1, "abc", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(getFieldFromString(c.index, c.text, c.delim), QString(c.expected))
            << "field " << c.index << " of \"" << c.text << "\" by \"" << c.delim << '"';
}

TEST(Strings, StrReplace)
{
    struct Case {
        const char *what, *with, *text, *expected;
    };
    // Matches are replaced left to right and inserted text is not searched again: "aaaa" with "aa"
    // to "a" gives "aa", and the second "aba" in "ababa", which overlaps the first, is left alone.
    // An empty pattern changes nothing.
    const Case cases[] = {
        {"aa", "a", "aaaa", "aa"},
        {"a", "ab", "aa", "abab"},
        {"", "x", "abc", "abc"},
        {"b", "", "abcb", "ac"},
        {"x", "y", "abc", "abc"},
        {"A", "z", "aA", "az"},   // case-sensitive
        {"aba", "X", "ababa", "Xba"}, // no overlaps
        {"\\", "/", "a\\b\\c", "a/b/c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(str_replace(c.what, c.with, c.text), QString(c.expected)) << c.what << " by " << c.with << " in " << c.text;
}

TEST(Strings, Explode)
{
    struct Case {
        const char *delim, *text;
        QStringList expected;
    };
    // Each delimiter splits a field and the count of fields is returned; empty text still gives
    // one empty field, and an empty delimiter leaves the text whole.
    const Case cases[] = {
        {"\n\n", "q\n\nr\n\n", {"q", "r", ""}},
        {",", "", {""}},
        {",", ",a,", {"", "a", ""}},
        {",", "a,,b", {"a", "", "b"}},
        {";", "no delimiter", {"no delimiter"}},
        {"", "a,b", {"a,b"}},
    };
    for (const Case &c : cases) {
        // The stale entry shows that explode replaces the list's contents instead of appending to
        // them.
        QStringList list{"stale entry"};
        EXPECT_EQ(explode(c.delim, c.text, &list), c.expected.size()) << c.text;
        EXPECT_EQ(list, c.expected) << c.text;
    }
}

TEST(Strings, NiceNumberView)
{
    // Digits are grouped by three from the right with spaces; the minus sign stays outside the
    // groups, so -123 gets no space, and the largest qint64 still formats.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0"},           {7, "7"},           {999, "999"},         {1000, "1 000"},
        {12345, "12 345"},  {123456, "123 456"}, {1234567, "1 234 567"}, {-1234, "-1 234"},
        {-123, "-123"},     {9223372036854775807LL, "9 223 372 036 854 775 807"},
    };
    for (const auto &[n, expected] : cases)
        EXPECT_EQ(NiceNumberView(n), QString(expected)) << n;
}

TEST(Strings, GetTimeForMovie)
{
    // Hours are not wrapped at 24, and minutes and seconds take two digits; the total in seconds
    // is grouped by threes with spaces, so 3723 gives 1:02:03 and "3 723 sec".
    const std::pair<int, const char *> cases[] = {
        {0, "0:00:00 (0 sec)"},          {59, "0:00:59 (59 sec)"},          {60, "0:01:00 (60 sec)"},
        {3599, "0:59:59 (3 599 sec)"},   {3600, "1:00:00 (3 600 sec)"},     {3723, "1:02:03 (3 723 sec)"},
        {45296, "12:34:56 (45 296 sec)"}, {360000, "100:00:00 (360 000 sec)"},
    };
    for (const auto &[s, expected] : cases)
        EXPECT_EQ(GetTimeForMovie(s), QString(expected)) << s;
}

// Builds a fixed tree of visible and hidden files and folders in a fresh temporary folder for each
// test; names are created out of order, so the listings show their own sorting.
class FolderListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        for (const char *dir : {"b_sub", "a_sub", "a_sub/deep", ".hidden_dir"})
            ASSERT_TRUE(QDir(root).mkpath(dir));
        for (const char *file : {"2.tmp", "1.tmp", "x.jpg", ".secret.tmp", "a_sub/3.tmp", "a_sub/deep/4.tmp",
                                 "b_sub/5.tmp", "b_sub/y.png", ".hidden_dir/6.tmp"}) {
            // The empty file is closed when f goes out of scope at the end of each pass.
            QFile f(root + '/' + file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // Starts with "kept" to show that GetFilesFromDirectory appends to the list, then makes each
    // result relative to root so expectations stay short.
    QStringList list(const QString &dir, const QString &mask, bool recursive, bool addDirs)
    {
        QStringList out{"kept"};
        GetFilesFromDirectory(dir, mask, recursive, addDirs, &out);
        for (QString &s : out)
            s = getRelativePath(s, root);
        return out;
    }
    QTemporaryDir tmp;
    QString root;
};

TEST_F(FolderListing, FlatLeavesOutHiddenFilesAndFolders)
{
    // Only top-level files come back, sorted by name, without hidden names and without folders.
    EXPECT_EQ(list(root, "*.tmp", false, false), QStringList({"kept", "1.tmp", "2.tmp"}));
    EXPECT_EQ(list(root, "*.*", false, false), QStringList({"kept", "1.tmp", "2.tmp", "x.jpg"}));
}

TEST_F(FolderListing, RecursiveIsDepthFirstWithFolderFilesFirst)
{
    // A folder's own files come before its subfolders, which go in name order, each finished
    // before the next; with addDirs a folder's path comes just before its contents. .hidden_dir is
    // never entered, so 6.tmp never appears.
    EXPECT_EQ(list(root, "*.tmp", true, false),
              QStringList({"kept", "1.tmp", "2.tmp", "a_sub/3.tmp", "a_sub/deep/4.tmp", "b_sub/5.tmp"}));
    EXPECT_EQ(list(root, "*.tmp", true, true), QStringList({"kept", "1.tmp", "2.tmp", "a_sub", "a_sub/3.tmp",
                                                            "a_sub/deep", "a_sub/deep/4.tmp", "b_sub", "b_sub/5.tmp"}));
}

TEST_F(FolderListing, MissingFolderAndTrailingSlash)
{
    // A folder that does not exist adds nothing and raises nothing.
    EXPECT_EQ(list(root + "/none", "*.*", true, true), QStringList({"kept"}));
    // dir is joined as given: a trailing "/" doubles the separator.
    QStringList out;
    GetFilesFromDirectory(root + "/b_sub/", "*.png", false, false, &out);
    EXPECT_EQ(out, QStringList({root + "/b_sub//y.png"}));
    GetFilesFromDirectory(root, "*.tmp", false, false, nullptr); // must not crash
}

TEST_F(FolderListing, LinksToFoldersAreNotFollowed)
{
    // a_sub/loop points back at root; following it would list the tree again without end, so the
    // result must equal the listing without the link.
    ASSERT_TRUE(QFile::link(root, root + "/a_sub/loop"));
    EXPECT_EQ(list(root, "*.tmp", true, false),
              QStringList({"kept", "1.tmp", "2.tmp", "a_sub/3.tmp", "a_sub/deep/4.tmp", "b_sub/5.tmp"}));
}
