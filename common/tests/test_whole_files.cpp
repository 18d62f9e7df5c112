// Every kind of file the toolkit writes, on a full disk and over names that are no ordinary
// files, and every kind it reads, from names that are no ordinary files: a failed save reports
// the system's reason and leaves the old file byte for byte, and nothing blocks.

#include "full_disk.h"
#include "gif_writer.h"
#include "ini_file.h"
#include "key_value_file.h"
#include "ordinary_file.h"
#include "output_set.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "text_template.h"
#include "toolkit_reasons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void putBytes(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The reason of the FileError that action raises; empty when it raises none.
QString refusal(const std::function<void()> &action)
{
    try {
        action();
    } catch (const FileError &e) {
        return e.reason();
    }
    return {};
}

KeyValueFile keyValueLines(int count)
{
    KeyValueFile file;
    for (int i = 0; i < count; ++i)
        file.add(QStringLiteral("SOURCE"), QStringLiteral("/pictures/picture %1.jpg").arg(i));
    return file;
}

struct Writer
{
    const char *name;
    const char *file;
    std::function<void(const QString &)> save;
};

std::vector<Writer> writers()
{
    return {
        {"key=value, 3 lines", "Quellin.ini", [](const QString &f) { keyValueLines(3).save(f); }},
        {"key=value, 50 lines", "project.qln", [](const QString &f) { keyValueLines(50).save(f); }},
        {"key=value, 300 lines", "project.brm", [](const QString &f) { keyValueLines(300).save(f); }},
        {"key=value, 20000 lines", "large.brm", [](const QString &f) { keyValueLines(20000).save(f); }},
        {"INI", "Program.ini",
         [](const QString &f) {
             IniFile ini;
             ini.writeInteger(QStringLiteral("SIZE"), QStringLiteral("WIDTH"), 640);
             ini.save(f);
         }},
        {"template page", "index.html",
         [](const QString &f) { writeTemplateText({QStringLiteral("<html>страница</html>\n"), true}, f, LineEnds::CrLf); }},
        {"whole file", "script.js", [](const QString &f) { writeWholeFile(f, QByteArray(5000, 'x')); }},
        {"PNG", "picture.png", [](const QString &f) { save_bitmap(fixtures::photo_like(40, 30), f, false, 90); }},
        {"BMP", "picture.bmp", [](const QString &f) { save_bitmap(fixtures::photo_like(40, 30), f, false, 90); }},
        {"JPEG", "picture.jpg", [](const QString &f) { save_bitmap(fixtures::photo_like(40, 30), f, false, 90); }},
        {"GIF", "picture.gif", [](const QString &f) { save_bitmap(fixtures::photo_like(40, 30), f, false, 90); }},
    };
}

} // namespace

TEST(WholeFiles, EveryWriterOnAFullDiskFailsAndKeepsTheOldFile)
{
    QTemporaryDir tmp;
    FullDisk disk(tmp.filePath(QStringLiteral("disk")));
    const std::vector<Writer> table = writers();
    for (const Writer &w : table)
        putBytes(disk(QString::fromLatin1(w.file)), QByteArray("old contents of ") + w.file);
    disk.fill();
    for (const Writer &w : table) {
        SCOPED_TRACE(w.name);
        const QString name = disk(QString::fromLatin1(w.file));
        const QString reason = refusal([&] { w.save(name); });
        EXPECT_TRUE(reason.startsWith(QStringLiteral("the file cannot be written: "))) << reason.toStdString();
        if (disk.isTmpfs()) {
            EXPECT_TRUE(reason.contains(QStringLiteral("No space left on device"))) << reason.toStdString();
        }
        EXPECT_EQ(bytesOf(name), QByteArray("old contents of ") + w.file);
    }
    EXPECT_EQ(disk.entries().size(), qsizetype(table.size())) << disk.entries().join(u' ').toStdString();

    // With room again the same saves succeed.
    disk.empty();
    keyValueLines(3).save(disk(QStringLiteral("Quellin.ini")));
    EXPECT_EQ(KeyValueFile::load(disk(QStringLiteral("Quellin.ini"))).count(), 3);
}

TEST(WholeFiles, FilesBesideAreNeverLeftAndTogetherMeansAllOrNone)
{
    QTemporaryDir tmp;
    FullDisk disk(tmp.filePath(QStringLiteral("disk")));
    const QString strip = disk(QStringLiteral("strip.bmp")), fore = disk(QStringLiteral("strip_foreground.bmp")),
                  back = disk(QStringLiteral("strip_background.bmp"));
    for (const QString &name : {strip, fore, back})
        putBytes(name, "old " + QFileInfo(name).fileName().toUtf8());
    {
        // The first two fit in the space left, the third does not.
        OutputSet out;
        writeWholeFile(out.path(strip, OutputSet::Last), "new");
        writeWholeFile(out.path(fore), "new");
        disk.fill(40000);
        EXPECT_FALSE(refusal([&] { writeWholeFile(out.path(back), QByteArray(disk.isTmpfs() ? 200000 : 50000, 'c')); })
                         .isEmpty());
    }
    for (const QString &name : {strip, fore, back})
        EXPECT_EQ(bytesOf(name), "old " + QFileInfo(name).fileName().toUtf8());
    EXPECT_EQ(disk.entries().size(), 3) << disk.entries().join(u' ').toStdString();

    disk.empty();
    OutputSet out;
    for (const QString &name : {strip, fore, back})
        writeWholeFile(out.path(name), "new");
    out.commit();
    for (const QString &name : {strip, fore, back})
        EXPECT_EQ(bytesOf(name), "new");
    EXPECT_EQ(disk.entries().size(), 3);
}

TEST(WholeFiles, OnlyOrdinaryFilesAreReadOrReplacedAndNothingBlocks)
{
    QTemporaryDir tmp;
    auto dir = [&](const char *name) { return tmp.filePath(QString::fromLatin1(name)); };
    // The names end in a picture extension so that the picture writers take them too.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir("fifo.bmp")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("folder.bmp")));
    ASSERT_TRUE(QFile::link(dir("nothing"), dir("broken.bmp")));
    // A device node of the test's own where it may make one, so that a save gone wrong never
    // replaces the system's /dev/null.
    QString device = dir("null-device");
    if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        device = QStringLiteral("/dev/null");
    ASSERT_TRUE(QFile::link(device, dir("device-link.bmp")));

    struct Reader {
        const char *name;
        std::function<void(const QString &)> read;
    } readers[] = {
        {"key=value settings or project", [](const QString &f) { KeyValueFile::load(f); }},
        {"INI settings", [](const QString &f) { IniFile().load(f); }},
        {"template", [](const QString &f) { readTemplate(f); }},
        {"whole file", [](const QString &f) { readOrdinaryFile(f, kMaxTextFileSize, Reason::FileTooLargeForTemplate); }},
        {"path for a library", [](const QString &f) { checkOrdinaryFile(f); }},
    };
    // No writer ever opens the pipe: a reader that waited for one would never return.
    for (const char *special : {"fifo.bmp", "folder.bmp", "device-link.bmp"})
        for (const Reader &r : readers) {
            SCOPED_TRACE(std::string(r.name) + " from " + special);
            const QString reason = refusal([&] { r.read(dir(special)); });
            EXPECT_TRUE(reason.contains(QStringLiteral("not an ordinary file"))) << reason.toStdString();
        }
    // A link to nothing is a missing file: INI settings read as empty, the rest say so.
    EXPECT_FALSE(IniFile().load(dir("broken.bmp")));
    EXPECT_TRUE(refusal([&] { KeyValueFile::load(dir("broken.bmp")); }).contains(QStringLiteral("No such file")));

    for (const char *special : {"fifo.bmp", "folder.bmp", "device-link.bmp", "broken.bmp"})
        for (const Writer &w : writers()) {
            SCOPED_TRACE(std::string(w.name) + " saved as " + special);
            const QString reason = refusal([&] { w.save(dir(special)); });
            EXPECT_TRUE(reason.contains(QStringLiteral("not to an ordinary file"))) << reason.toStdString();
        }
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(device).constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(lstat(QFile::encodeName(dir("fifo.bmp")).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(QFileInfo::exists(dir("nothing")));
    EXPECT_EQ(QDir(dir("folder.bmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);

    // A link to an ordinary file: the file is replaced, the link stays a link, the mode stays.
    putBytes(dir("settings.ini"), "OLD=1\r\n");
    ASSERT_EQ(chmod(QFile::encodeName(dir("settings.ini")).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(dir("settings.ini"), dir("link.ini")));
    keyValueLines(2).save(dir("link.ini"));
    EXPECT_TRUE(QFileInfo(dir("link.ini")).isSymLink());
    EXPECT_EQ(KeyValueFile::load(dir("settings.ini")).count(), 2);
    ASSERT_EQ(stat(QFile::encodeName(dir("settings.ini")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(WholeFiles, SettingsProjectsAndTemplatesBeyondTheLimitAreRefusedUnread)
{
    QTemporaryDir tmp;
    const QString name = tmp.filePath(QStringLiteral("huge.ini"));
    // Sparse: the size is claimed, not stored.
    putBytes(name, "A=1\r\n");
    ASSERT_EQ(truncate(QFile::encodeName(name).constData(), kMaxTextFileSize + 1), 0);
    EXPECT_TRUE(refusal([&] { KeyValueFile::load(name); }).contains(QStringLiteral("too large")));
    EXPECT_TRUE(refusal([&] { IniFile().load(name); }).contains(QStringLiteral("too large")));
    EXPECT_TRUE(refusal([&] { readTemplate(name); }).contains(QStringLiteral("too large")));
    // A real project of 20000 lines is far below it.
    keyValueLines(20000).save(name);
    EXPECT_EQ(KeyValueFile::load(name).count(), 20000);
}
