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
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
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

// A time long past, given to old files to see whether a save moved theirs.
constexpr time_t kOldTime = 1000000000;

void setModified(const QString &name, time_t time)
{
    const struct timespec times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, 0), 0);
}

time_t modified(const QString &name)
{
    struct stat st {};
    return ::stat(QFile::encodeName(name).constData(), &st) == 0 ? st.st_mtim.tv_sec : -1;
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

    // An earlier file replaced by a set keeps its owner, group and mode.
    const QByteArray native = QFile::encodeName(strip);
    const uid_t owner = ::geteuid() == 0 ? 1 : ::geteuid();
    ASSERT_EQ(::chown(native.constData(), owner, ::getegid()), 0);
    ASSERT_EQ(::chmod(native.constData(), 0640), 0);
    OutputSet again;
    writeWholeFile(again.path(strip), "newer");
    again.commit();
    struct stat st {};
    ASSERT_EQ(::stat(native.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(bytesOf(strip), "newer");
}

// A set's files land where the file system finds their names: "ld/../x" with ld a link to
// sub/deep is sub/x, for a file and for a folder the set makes, as for a single save.
TEST(WholeFiles, ASetPutsItsFilesWhereTheFileSystemFindsThem)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("sub/deep")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/sub/deep"), root + QStringLiteral("/ld")));
    OutputSet out;
    out.makeFolder(root + QStringLiteral("/ld/../pictures"));
    writeWholeFile(out.path(root + QStringLiteral("/ld/../page.html"), OutputSet::Last), "page");
    writeWholeFile(out.path(root + QStringLiteral("/ld/../pictures/1.jpg")), "picture");
    out.commit();
    EXPECT_EQ(bytesOf(root + QStringLiteral("/sub/page.html")), "page");
    EXPECT_EQ(bytesOf(root + QStringLiteral("/sub/pictures/1.jpg")), "picture");
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/page.html")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/pictures")));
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

// A save over a file keeps what the file had: its owner and group (as root, a file of
// daemon:nogroup that daemon may still read), then its mode; a file of two names (a hard link)
// is written in place, so that both names show the new picture.
TEST(WholeFiles, ASaveKeepsOwnerGroupModeAndEveryNameOfTheOldFile)
{
    QTemporaryDir tmp;
    const QString picture = tmp.filePath(QStringLiteral("picture.png"));
    const QByteArray path = QFile::encodeName(picture);
    ASSERT_TRUE(save_bitmap(fixtures::photo_like(40, 30), picture, false, 90));
    uid_t owner = ::geteuid();
    gid_t group = ::getegid();
    if (owner == 0) {
        const passwd *daemon = ::getpwnam("daemon");
        const struct group *nogroup = ::getgrnam("nogroup");
        owner = daemon ? daemon->pw_uid : 1;
        group = nogroup ? nogroup->gr_gid : 65534;
    } else {
        // Another group of the user's, where there is one, to be kept.
        gid_t groups[256];
        const int count = ::getgroups(256, groups);
        for (int i = 0; i < count; ++i)
            if (groups[i] != group) {
                group = groups[i];
                break;
            }
    }
    ASSERT_EQ(::chown(path.constData(), owner, group), 0);
    ASSERT_EQ(::chmod(path.constData(), 0640), 0);
    const auto expectKept = [&] {
        struct stat st {};
        ASSERT_EQ(::stat(path.constData(), &st), 0);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    };
    ASSERT_TRUE(save_bitmap(fixtures::photo_like(60, 50), picture, false, 90));
    expectKept();
    QImage back;
    ASSERT_TRUE(read_bitmap(back, picture));
    EXPECT_EQ(back.size(), QSize(60, 50));

    const QString other = tmp.filePath(QStringLiteral("other name.png"));
    ASSERT_EQ(::link(path.constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_TRUE(save_bitmap(fixtures::photo_like(70, 20), picture, false, 90));
    ASSERT_TRUE(read_bitmap(back, other));
    EXPECT_EQ(back.size(), QSize(70, 20));
    expectKept();
    struct stat a {}, b {};
    ASSERT_EQ(::stat(path.constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    // Smaller than before: nothing of the old picture is left after the new one.
    writeWholeFile(other, "short");
    EXPECT_EQ(bytesOf(picture), "short");
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

// Written in place on a full disk, the space is reserved before a byte of the old file is
// overwritten: the save fails saying the old file is unchanged, and every name shows it whole.
TEST(WholeFiles, AFileWrittenInPlaceOnAFullDiskStaysWhole)
{
    QTemporaryDir tmp;
    FullDisk disk(tmp.filePath(QStringLiteral("disk")));
    const QString name = disk(QStringLiteral("script.js")), other = disk(QStringLiteral("copy.js"));
    putBytes(name, "old script");
    ASSERT_EQ(::link(QFile::encodeName(name).constData(), QFile::encodeName(other).constData()), 0);
    setModified(name, kOldTime);
    disk.fill();
    const QString reason = refusal([&] { writeWholeFile(name, QByteArray(200000, 'n')); });
    EXPECT_TRUE(reason.startsWith(QStringLiteral("the file cannot be written: "))) << reason.toStdString();
    EXPECT_TRUE(reason.endsWith(QStringLiteral("; the old file is unchanged"))) << reason.toStdString();
    EXPECT_EQ(bytesOf(name), "old script");
    EXPECT_EQ(bytesOf(other), "old script");
    EXPECT_EQ(modified(name), kOldTime) << "the failed save moved the file's time";
    EXPECT_EQ(disk.entries().size(), 2) << disk.entries().join(u' ').toStdString();
    disk.empty();
    writeWholeFile(name, "new script");
    EXPECT_EQ(bytesOf(other), "new script");
}

namespace {

// What saves by the user uid (group gid) over names give: for each, empty when it was saved,
// else the reason it was refused. Another user's saves are made in a child process that has
// become that user, so that the modes stop it as they stop any user. Nothing when the child
// could not become the user (a root without the right to), and an empty list when it failed.
std::optional<QStringList> savesAs(uid_t uid, gid_t gid, const QStringList &names)
{
    const auto saveAll = [&] {
        QStringList reasons;
        for (const QString &name : names)
            reasons << refusal([&] {
                if (name.endsWith(QLatin1String(".png")))
                    save_bitmap(fixtures::photo_like(8, 6), name, false, 90);
                else
                    writeWholeFile(name, "new " + QFile::encodeName(name));
            });
        return reasons;
    };
    if (uid == ::geteuid())
        return saveAll();
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        int status = 2;
        if (::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0) {
            const QByteArray text = saveAll().join(u'\n').toUtf8();
            status = ::write(out[1], text.constData(), size_t(text.size())) == text.size() ? 0 : 1;
        }
        ::_exit(status);
    }
    ::close(out[1]);
    QByteArray text;
    char block[4096];
    for (ssize_t n; (n = ::read(out[0], block, sizeof block)) != 0;) {
        if (n > 0)
            text.append(block, n);
        else if (errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return QStringList();
    if (WEXITSTATUS(status) == 2)
        return std::nullopt;
    if (WEXITSTATUS(status) != 0)
        return QStringList();
    return QString::fromUtf8(text).split(u'\n');
}

} // namespace

// A file its user may not write where it stands is not replaced, although the folder is the
// user's: a file made read-only (also through a link, or one of several names) and another
// user's file are refused with the reason, their content, owner, mode and time as they were.
// The files the user may write are saved: their own, a new one, through a link, one of several
// names, another user's that the user may write (which stays that user's), one in a read-only
// folder. Root, whom modes do not stop, is stopped by a file that no one may write; run as
// root, the user's saves are daemon's, made in a child process.
TEST(WholeFiles, AFileTheUserMayNotWriteWhereItStandsIsRefusedUntouched)
{
    QTemporaryDir tmp;
    const bool root = ::geteuid() == 0;
    const passwd *daemon = root ? ::getpwnam("daemon") : nullptr;
    const uid_t user = !root ? ::geteuid() : daemon ? daemon->pw_uid : 1;
    const gid_t group = !root ? ::getegid() : daemon ? daemon->pw_gid : 1;
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    for (const char *folder : {"mine", "kept"}) {
        ASSERT_TRUE(QDir(tmp.path()).mkdir(QString::fromLatin1(folder)));
        ASSERT_EQ(::chown(QFile::encodeName(tmp.filePath(QString::fromLatin1(folder))).constData(), user, group), 0);
    }

    enum Kind { New, File, Link, HardLink };
    enum Owner { TheUser, Root };
    enum Saver { ByTheUser, ByRoot };
    struct Case
    {
        const char *name; // kept/: a folder the user may not write
        Kind kind;
        mode_t mode;
        Owner owner;
        Saver saver;
        bool saved;
    };
    const Case cases[] = {
        {"mine/own.txt", File, 0644, TheUser, ByTheUser, true},
        {"mine/new.txt", New, 0, TheUser, ByTheUser, true},
        {"mine/link to own.txt", Link, 0600, TheUser, ByTheUser, true},
        {"mine/two names.txt", HardLink, 0644, TheUser, ByTheUser, true},
        {"mine/others writable.txt", File, 0666, Root, ByTheUser, true},
        {"kept/own.txt", File, 0644, TheUser, ByTheUser, true},
        {"mine/read-only.txt", File, 0444, TheUser, ByTheUser, false},
        {"mine/read-only.png", File, 0444, TheUser, ByTheUser, false},
        {"mine/link to read-only.txt", Link, 0444, TheUser, ByTheUser, false},
        {"mine/two names read-only.txt", HardLink, 0444, TheUser, ByTheUser, false},
        {"mine/others.txt", File, 0644, Root, ByTheUser, false},
        {"mine/others.png", File, 0640, Root, ByTheUser, false},
        {"kept/read-only.txt", File, 0444, TheUser, ByTheUser, false},
        {"mine/roots read-only.txt", File, 0444, Root, ByRoot, false},
        {"mine/read-only to its owner.png", File, 0400, TheUser, ByRoot, false},
        {"mine/the users own to root.txt", File, 0600, TheUser, ByRoot, true},
    };
    // The file a save replaces: the link's target for a link.
    const auto fileOf = [&](const Case &c) {
        return tmp.filePath(QString::fromUtf8(c.name)) + (c.kind == Link ? QStringLiteral(".target") : QString());
    };
    QStringList usersNames, rootsNames;
    std::vector<const Case *> usersCases, rootsCases;
    for (const Case &c : cases) {
        // Without root no file of another user can be made, and no save is root's.
        if (!root && (c.owner == Root || c.saver == ByRoot))
            continue;
        const QString name = tmp.filePath(QString::fromUtf8(c.name)), file = fileOf(c);
        (c.saver == ByRoot ? rootsNames : usersNames) << name;
        (c.saver == ByRoot ? rootsCases : usersCases).push_back(&c);
        if (c.kind == New)
            continue;
        putBytes(file, "old " + QFile::encodeName(name));
        const QByteArray path = QFile::encodeName(file);
        ASSERT_EQ(::chown(path.constData(), c.owner == Root ? 0 : user, c.owner == Root ? 0 : group), 0);
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        if (c.kind == Link) {
            ASSERT_EQ(::symlink(QFile::encodeName(QFileInfo(file).fileName()).constData(), QFile::encodeName(name).constData()), 0);
        }
        if (c.kind == HardLink) {
            ASSERT_EQ(::link(path.constData(), QFile::encodeName(name + QStringLiteral(".2")).constData()), 0);
        }
        setModified(file, kOldTime);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.filePath(QStringLiteral("kept"))).constData(), 0555), 0);
    const auto restore = qScopeGuard([&] { ::chmod(QFile::encodeName(tmp.filePath(QStringLiteral("kept"))).constData(), 0755); });
    if (!root && QFile(tmp.filePath(QStringLiteral("kept/probe"))).open(QIODevice::WriteOnly))
        GTEST_SKIP() << "modes do not stop this user";

    const std::optional<QStringList> saves = savesAs(user, group, usersNames);
    if (!saves)
        GTEST_SKIP() << "root may not become user " << user << " here";
    const QStringList &usersReasons = *saves;
    ASSERT_EQ(usersReasons.size(), usersNames.size()) << "the saves as user " << user << " failed";
    const QStringList rootsReasons = *savesAs(::geteuid(), ::getegid(), rootsNames);
    const auto check = [&](const Case &c, const QString &reason) {
        SCOPED_TRACE(c.name);
        const QString name = tmp.filePath(QString::fromUtf8(c.name)), file = fileOf(c);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        if (c.kind == Link) {
            struct stat link {};
            ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &link), 0);
            EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced by a file";
        }
        const QByteArray old = "old " + QFile::encodeName(name);
        if (c.kind != New) {
            EXPECT_EQ(st.st_mode & 07777, c.mode);
            EXPECT_EQ(st.st_uid, c.owner == Root ? 0 : user);
        }
        if (!c.saved) {
            EXPECT_TRUE(reason.startsWith(QStringLiteral("the file is protected from writing ("))) << reason.toStdString();
            EXPECT_EQ(bytesOf(file).toStdString(), old.toStdString());
            EXPECT_EQ(modified(file), kOldTime);
            return;
        }
        EXPECT_EQ(reason.toStdString(), "");
        EXPECT_EQ(bytesOf(file).toStdString(), ("new " + QFile::encodeName(name)).toStdString());
        if (c.kind == HardLink) {
            EXPECT_EQ(bytesOf(name + QStringLiteral(".2")), bytesOf(file));
        }
    };
    for (size_t i = 0; i < usersCases.size(); ++i)
        check(*usersCases[i], usersReasons[qsizetype(i)]);
    for (size_t i = 0; i < rootsCases.size(); ++i)
        check(*rootsCases[i], rootsReasons[qsizetype(i)]);
    // Nothing beside them is left.
    for (const char *folder : {"mine", "kept"})
        for (const QString &entry : QDir(tmp.filePath(QString::fromLatin1(folder))).entryList(QDir::Hidden | QDir::Files))
            EXPECT_FALSE(entry.startsWith(u'.')) << entry.toStdString();
}

// A writable file in a folder where no file can be made beside it is saved in place: a folder
// of mode 0555, or for root, whom modes do not stop, a folder made immutable.
TEST(WholeFiles, AWritableFileInAFolderThatCannotBeWrittenIsSaved)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString picture = folder + QStringLiteral("/picture.png");
    ASSERT_TRUE(save_bitmap(fixtures::photo_like(40, 30), picture, false, 90));
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool root = ::geteuid() == 0;
    const auto restore = qScopeGuard([&] {
        if (root && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::fchmod(fd, 0755);
        ::close(fd);
    });
    if (root) {
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
            GTEST_SKIP() << "the file system of " << folder.toStdString() << " keeps no immutable flag";
        flags |= FS_IMMUTABLE_FL;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            GTEST_SKIP() << "a folder cannot be made immutable here: " << std::strerror(errno);
    } else {
        ASSERT_EQ(::fchmod(fd, 0555), 0);
    }
    QFile probe(folder + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "files can still be made in " << folder.toStdString();

    ASSERT_TRUE(save_bitmap(fixtures::photo_like(60, 50), picture, false, 90));
    QImage back;
    ASSERT_TRUE(read_bitmap(back, picture));
    EXPECT_EQ(back.size(), QSize(60, 50));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("picture.png")});
}

// The file beside has a short name of its own: a name of 244 bytes (120 Cyrillic letters and
// ".png") or of 255, the longest the file system allows, is saved new and over itself.
TEST(WholeFiles, AnyNameTheFileSystemAllowsIsSaved)
{
    QTemporaryDir tmp;
    const QString names[] = {QString(120, QChar(0x0436)) + QStringLiteral(".png"),
                             QString(125, QChar(0x0436)) + QStringLiteral("a.png")};
    ASSERT_EQ(QFile::encodeName(names[1]).size(), 255);
    for (const QString &name : names) {
        SCOPED_TRACE(QFile::encodeName(name).size());
        const QString picture = tmp.filePath(name);
        ASSERT_TRUE(save_bitmap(fixtures::photo_like(40, 30), picture, false, 90));
        ASSERT_TRUE(save_bitmap(fixtures::photo_like(60, 50), picture, false, 90));
        QImage back;
        ASSERT_TRUE(read_bitmap(back, picture));
        EXPECT_EQ(back.size(), QSize(60, 50));
    }
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}
