// The undo history on real BMP files in a temporary folder, and the locks that keep running
// copies from deleting each other's files.

#include "file_error.h"
#include "file_size_limit.h"
#include "picture_fixtures.h"
#include "small_file_system.h"
#include "undo_history.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace mirelka;

namespace {

QImage plain(int w, int h, int value)
{
    QImage image(w, h, QImage::Format_BGR888);
    image.fill(QColor(value, 255 - value, value / 2));
    return image;
}

void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

QStringList files(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(MirelkaUndo, CursorWalksTheEntries)
{
    QTemporaryDir dir;
    UNDO undo;
    undo.init(dir.path(), false);
    EXPECT_EQ(undo.folder, dir.path() + "/");
    undo.open();
    EXPECT_EQ(undo.current, -1);
    EXPECT_TRUE(undo.prefix.endsWith('_'));

    const QImage loaded = fixtures::photo_like(40, 30), stroke = plain(40, 30, 200), other = plain(40, 30, 10);
    undo.save(loaded);
    undo.save(stroke);
    EXPECT_EQ(undo.entries, 2);
    EXPECT_EQ(undo.current, 1);

    QImage shown = stroke;
    ASSERT_TRUE(undo.undo(shown));
    EXPECT_EQ(shown, loaded);
    EXPECT_FALSE(undo.undo(shown)); // entry 0 is the floor, silently
    EXPECT_EQ(undo.current, 0);
    ASSERT_TRUE(undo.redo(shown));
    EXPECT_EQ(shown, stroke);
    EXPECT_FALSE(undo.redo(shown));

    // A new change after an undo drops what redo could reach.
    ASSERT_TRUE(undo.undo(shown));
    undo.save(other);
    EXPECT_EQ(undo.entries, 2);
    EXPECT_FALSE(undo.redo(shown));
    ASSERT_TRUE(undo.undo(shown));
    ASSERT_TRUE(undo.redo(shown));
    EXPECT_EQ(shown, other);
}

TEST(MirelkaUndo, FolderGetsOneFinalSlash)
{
    for (const QString &given : {QStringLiteral("/tmp/a"), QStringLiteral("/tmp/a/")}) {
        UNDO undo;
        undo.init(given, false);
        EXPECT_EQ(undo.folder, "/tmp/a/") << given.toStdString();
    }
}

TEST(MirelkaUndo, CloseDeletesOnlyItsPrefix)
{
    QTemporaryDir dir;
    UNDO undo;
    undo.init(dir.path(), false);
    undo.prefix = "7_";
    for (const char *name : {"7_0.bmp", "7_12.bmp", "7_x.txt", "17_0.bmp", "70_1.bmp"})
        touch(dir.filePath(name));
    undo.close();
    EXPECT_EQ(files(dir.path()), (QStringList{"17_0.bmp", "70_1.bmp"}));
}

TEST(MirelkaUndo, ReadFailureKeepsCursorAndPicture)
{
    QTemporaryDir dir;
    UNDO undo;
    undo.init(dir.path(), false);
    undo.open();
    undo.save(plain(8, 8, 1));
    undo.save(plain(8, 8, 2));
    ASSERT_TRUE(QFile::remove(undo.entryName(0)));
    QImage shown = plain(8, 8, 2);
    EXPECT_THROW(undo.undo(shown), FileError);
    EXPECT_EQ(undo.current, 1);
    EXPECT_EQ(shown, plain(8, 8, 2));
}

TEST(MirelkaUndo, FailedWriteKeepsTheCursorAndEndsRedo)
{
    const QImage opened = plain(60, 60, 1), first = plain(60, 60, 2), failed = plain(60, 60, 3),
                 next = plain(60, 60, 4);
    // rounds: undo right after the failure; a good write after it, then undo to the opening;
    // a failure over an entry that redo reached; the opened picture's own entry failing.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        FullDisk full(128); // where no tmpfs can be mounted, writes are cut off at a file size
        UNDO undo;
        undo.init(full.folder(), false);
        undo.open();
        if (round == 3)
            ASSERT_TRUE(full.fill());
        else
            undo.save(opened);
        QImage shown = first;
        if (round == 3) {
            EXPECT_THROW(undo.save(opened), FileError);
        } else {
            undo.save(first);
            if (round == 2) {
                ASSERT_TRUE(undo.undo(shown)); // at entry 0, entry 1 ahead
            }
            ASSERT_TRUE(full.fill());
        }
        const int current = undo.current;
        EXPECT_THROW(undo.save(failed), FileError);
        full.makeRoom();
        EXPECT_EQ(undo.current, current);
        EXPECT_EQ(undo.entries, current + 1);
        EXPECT_EQ(files(full.folder()).filter(QStringLiteral(".part")), QStringList());
        shown = failed;
        if (round == 0) {
            // Back to the state before the change that could not be recorded, then on down.
            ASSERT_TRUE(undo.undo(shown));
            EXPECT_EQ(shown, first);
            ASSERT_TRUE(undo.undo(shown));
            EXPECT_EQ(shown, opened);
        } else if (round == 1 || round == 3) {
            undo.save(next); // records the picture then shown (after the opened one, if missing)
            const QList<QImage> below = round == 1 ? QList<QImage>{first, opened} : QList<QImage>{opened};
            EXPECT_EQ(undo.current, int(below.size()));
            EXPECT_EQ(undo.entries, int(below.size()) + 1);
            for (const QImage &expected : below) {
                ASSERT_TRUE(undo.undo(shown));
                EXPECT_EQ(shown, expected);
            }
            EXPECT_FALSE(undo.undo(shown));
            for (int i = 0; i < int(below.size()); ++i)
                ASSERT_TRUE(undo.redo(shown));
            EXPECT_EQ(shown, next);
        } else {
            // The newer picture is never replaced by the state it was painted over.
            EXPECT_FALSE(undo.redo(shown));
            EXPECT_EQ(shown, failed);
            ASSERT_TRUE(undo.undo(shown));
            EXPECT_EQ(shown, opened);
            EXPECT_FALSE(undo.redo(shown));
        }
        undo.close();
    }
}

TEST(MirelkaUndo, EntriesAreNotWrittenThroughLinks)
{
    QTemporaryDir dir, elsewhere;
    UNDO undo;
    undo.init(dir.path(), false);
    undo.open();
    const QString target = elsewhere.filePath("victim");
    touch(target);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(undo.entryName(0)).constData()), 0);
    EXPECT_THROW(undo.save(plain(8, 8, 1)), FileError);
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("x"));
}

// Copies are played by separate lock opens in this one process, whose flocks conflict as
// those of separate processes do.
TEST(MirelkaUndo, RunningCopiesKeepTheirFiles)
{
    QTemporaryDir dir;
    const QString locksFolder = dir.filePath("locks");
    touch(dir.filePath("3_0.bmp")); // left behind by a copy that ended without cleaning up
    touch(dir.filePath("stray.txt"));

    CopyLocks lockA, lockB, lockC;
    UNDO a, b, c;
    ASSERT_TRUE(lockA.start(locksFolder));
    EXPECT_TRUE(lockA.isFirst());
    a.locks = &lockA;
    a.init(dir.path(), lockA.isFirst());
    EXPECT_EQ(files(dir.path()), QStringList{}); // the first copy empties the folder
    a.open();
    a.save(plain(4, 4, 1));

    ASSERT_TRUE(lockB.start(locksFolder));
    EXPECT_FALSE(lockB.isFirst());
    b.locks = &lockB;
    b.init(dir.path(), lockB.isFirst());
    b.open();
    EXPECT_NE(b.prefix, a.prefix); // a number held by a running copy is never drawn twice
    b.save(plain(4, 4, 2));
    b.save(plain(4, 4, 3));

    a.close();
    lockA.stop();

    // C starts while B still runs: it is not the first, and even a clean-up spares B.
    ASSERT_TRUE(lockC.start(locksFolder));
    EXPECT_FALSE(lockC.isFirst());
    c.locks = &lockC;
    touch(dir.filePath("999_0.bmp"));
    c.init(dir.path(), true);
    EXPECT_EQ(files(dir.path()), (QStringList{b.prefix + "0.bmp", b.prefix + "1.bmp"}));
    EXPECT_TRUE(QDir(locksFolder).exists());

    QImage shown;
    ASSERT_TRUE(b.undo(shown));
    EXPECT_EQ(shown, plain(4, 4, 2));

    // Once B has gone too, a new copy is the first again.
    b.close();
    lockB.stop();
    lockC.stop();
    CopyLocks lockD;
    ASSERT_TRUE(lockD.start(locksFolder));
    EXPECT_TRUE(lockD.isFirst());
}
