/*
 * Checks the platform helpers against the real file system and environment. userTempFolder must
 * give a folder named after the caller's name and user id under the temp base, created with mode
 * 0700 and returned unchanged on a second call. A link, a folder others can enter, or a plain file
 * in its place must instead yield an empty string. Tests that change TMPDIR, ZIRN_SITE or the
 * working folder restore them afterwards, so later tests see the environment they started with.
 */
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder name of its own per test, so parallel runs never meet.
QString uniqueName() { return "zirn-test-" + QUuid::createUuid().toString(QUuid::Id128); }
// The path userTempFolder is expected to return: the name and the user id joined by a dash under
// QDir::tempPath(), so uid 1000 gives "<temp>/<name>-1000".
QString expectedPath(const QString &name) { return QDir::tempPath() + '/' + name + '-' + QString::number(getuid()); }

mode_t modeOf(const QString &path)
{
    struct stat st {};
    // lstat rather than stat, so a symbolic link reports its own mode instead of its target's.
    EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode;
}

} // namespace

TEST(Platform, UserTempFolderIsCreatedPrivate)
{
    const QString name = uniqueName();
    const QString path = userTempFolder(name);
    ASSERT_EQ(path, expectedPath(name));
    const mode_t mode = modeOf(path);
    EXPECT_TRUE(S_ISDIR(mode));
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so only exactly 0700 passes.
    EXPECT_EQ(mode & 07777, 0700u);
    EXPECT_EQ(userTempFolder(name), path); // found again as it is
    QDir(path).removeRecursively();
}

TEST(Platform, UserTempFolderRefusesPlantedEntries)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // The link target is made private too, so the refusal below can only come from the entry being
    // a link, not from the target's mode.
    ASSERT_EQ(chmod(QFile::encodeName(elsewhere.path()).constData(), 0700), 0);

    // A link in its place, even to a private folder of ours.
    const QString linkName = uniqueName();
    ASSERT_TRUE(QFile::link(elsewhere.path(), expectedPath(linkName)));
    EXPECT_EQ(userTempFolder(linkName), QString());
    QFile::remove(expectedPath(linkName));

    // A folder others can enter.
    const QString openName = uniqueName();
    ASSERT_TRUE(QDir().mkpath(expectedPath(openName)));
    ASSERT_EQ(chmod(QFile::encodeName(expectedPath(openName)).constData(), 0755), 0);
    EXPECT_EQ(userTempFolder(openName), QString());
    QDir(expectedPath(openName)).removeRecursively();

    // A plain file.
    const QString fileName = uniqueName();
    QFile file(expectedPath(fileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(userTempFolder(fileName), QString());
    file.remove();
}

TEST(Platform, UserTempFolderNeverLandsInTheRootOrARelativeFolder)
{
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    const QByteArray saved = qgetenv("TMPDIR");
    const QString savedCwd = QDir::currentPath();
    // The guard runs on every exit, including a failed ASSERT, putting back TMPDIR (unset if it
    // was unset) and the working folder.
    const auto restore = qScopeGuard([&] {
        if (saved.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved);
        QDir::setCurrent(savedCwd);
    });
    // A relative TMPDIR that does name a folder from where the program runs.
    ASSERT_TRUE(QDir::setCurrent(own.path()));
    ASSERT_TRUE(QDir().mkdir("relative"));
    // A missing, relative, empty or root TMPDIR falls back to /tmp; an existing absolute folder
    // with a trailing slash is used with the slash dropped.
    struct Case { QByteArray tmpdir; QString base; } cases[] = {
        {QFile::encodeName(own.filePath("missing")), QStringLiteral("/tmp")},
        {"relative", QStringLiteral("/tmp")},
        {"", QStringLiteral("/tmp")},
        {"/", QStringLiteral("/tmp")},
        {QFile::encodeName(own.path() + "/"), own.path()},
    };
    for (const Case &c : cases) {
        qputenv("TMPDIR", c.tmpdir);
        const QString name = uniqueName();
        const QString path = userTempFolder(name);
        EXPECT_EQ(userTempBase(), c.base) << c.tmpdir.constData();
        EXPECT_EQ(path, c.base + '/' + name + '-' + QString::number(getuid())) << c.tmpdir.constData();
        QDir(path).removeRecursively();
    }
    // An empty relative folder shows the relative TMPDIR was never followed from the working
    // folder.
    EXPECT_EQ(QDir(own.filePath("relative")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

TEST(Platform, SiteUrl)
{
    const QByteArray saved = qgetenv("ZIRN_SITE");
    qunsetenv("ZIRN_SITE");
    // Unset gives the default; a trailing slash is dropped, while a path after the host is kept.
    EXPECT_EQ(siteUrl(), "https://zirn.example");
    qputenv("ZIRN_SITE", "http://127.0.0.1:8123/");
    EXPECT_EQ(siteUrl(), "http://127.0.0.1:8123");
    qputenv("ZIRN_SITE", "http://127.0.0.1:8123/base");
    EXPECT_EQ(siteUrl(), "http://127.0.0.1:8123/base");
    if (saved.isNull())
        qunsetenv("ZIRN_SITE");
    else
        qputenv("ZIRN_SITE", saved);
}

TEST(Platform, SettingsFileBesideAWritableProgram)
{
    // The test program's folder is the build tree, which is writable.
    EXPECT_EQ(settingsFilePath("Talvex_3D.ini"), programFolder() + "/Talvex_3D.ini");
}
