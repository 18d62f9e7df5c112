#include "editor_fixtures.h"
#include "memory_budget.h"
#include "small_file_system.h"
#include "snapshot_folder.h"
#include "strip_columns.h"
#include "strip_document.h"
#include "strip_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

using namespace ostrevo_editor;
using namespace editor_fixtures;

namespace {

// A document with a triple opened from real files in its own work folder.
struct Opened {
    QTemporaryDir dir;
    Layers original = tripleLayers(60, 20);
    std::unique_ptr<StripDocument> doc;
    explicit Opened(const QString &ext = QStringLiteral(".bmp"), const QString &work = QString())
    {
        writeTriple(dir.filePath(QStringLiteral("pano")), ext, original);
        doc = std::make_unique<StripDocument>(work.isEmpty() ? dir.path() : work);
        QStringList messages;
        EXPECT_TRUE(doc->open(dir.filePath(QStringLiteral("pano")) + ext, messages));
        EXPECT_TRUE(messages.isEmpty());
    }
    QStringList snapshots() const
    {
        doc->flushSnapshots();
        return filesIn(doc->snapshotFolder(), QStringLiteral("*.tmp"));
    }
    // One stroke of a plain mix at x across the middle row.
    void stroke(int x, EraserMode mode = EraserMode::Background)
    {
        doc->beginStroke();
        doc->addPoint(x, 10, mode, 100, makeBrush(4));
        doc->endStroke(QStringLiteral("eraser"));
    }
};

} // namespace

TEST(EditorHistory, ElevenSnapshotsKeepTheLastTen)
{
    Opened o;
    EXPECT_EQ(o.doc->undo(), UndoRedo::Outcome::Nothing); // right after opening
    for (int i = 0; i < 10; ++i)
        o.stroke(5 + i * 5);
    const QStringList &undo = o.doc->history().undoList();
    ASSERT_EQ(undo.size(), 10);
    EXPECT_EQ(undo.first(), QStringLiteral("eraser\t2"));
    EXPECT_EQ(undo.last(), QStringLiteral("eraser\t11"));
    // The opening's layers passed to entry 2, the oldest kept; number 1 left no file.
    EXPECT_EQ(o.snapshots(), QStringList({"10-1.tmp", "11-1.tmp", "2-1.tmp", "2-2.tmp", "2-3.tmp", "3-1.tmp",
                                          "4-1.tmp", "5-1.tmp", "6-1.tmp", "7-1.tmp", "8-1.tmp", "9-1.tmp"}));
    // All nine undos restore three layers of one size; the tenth beeps.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(o.doc->undo(), UndoRedo::Outcome::Restored) << i;
    EXPECT_EQ(o.doc->undo(), UndoRedo::Outcome::Nothing);
    EXPECT_TRUE(samePixels(o.doc->layers().source, o.original.source));
    EXPECT_TRUE(samePixels(o.doc->layers().background, o.original.background));
}

TEST(EditorHistory, TwelveStrokesThenNineUndos)
{
    Opened o;
    std::vector<QImage> results;
    for (int i = 0; i < 12; ++i) {
        o.stroke(4 + i * 4);
        results.push_back(o.doc->layers().result.copy());
    }
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(o.doc->undo(), UndoRedo::Outcome::Restored);
    EXPECT_TRUE(samePixels(o.doc->layers().result, results[2])); // the oldest kept entry
    EXPECT_EQ(o.doc->undo(), UndoRedo::Outcome::Nothing);
    EXPECT_EQ(o.doc->redo(), UndoRedo::Outcome::Restored);
    EXPECT_TRUE(samePixels(o.doc->layers().result, results[3]));
}

TEST(EditorHistory, UndoOfARowDeletionRestoresAllThreeLayers)
{
    Opened o;
    o.stroke(30);
    const Layers before{o.doc->layers().result.copy(), o.doc->layers().source.copy(),
                        o.doc->layers().background.copy()};
    Layers &layers = o.doc->editLayers();
    for (QImage *layer : {&layers.result, &layers.source, &layers.background})
        ASSERT_TRUE(ostrevo::bitmapDeleteRows(*layer, 5, 8));
    o.doc->snapshot(QStringLiteral("del_row"));
    ASSERT_EQ(o.doc->size(), QSize(60, 12));
    ASSERT_EQ(o.doc->undo(), UndoRedo::Outcome::Restored);
    EXPECT_TRUE(sameLayers(o.doc->layers(), before));
    ASSERT_EQ(o.doc->redo(), UndoRedo::Outcome::Restored);
    EXPECT_EQ(o.doc->layers().background.size(), QSize(60, 12));
    // A new command after an undo drops the redo entry and its files.
    ASSERT_EQ(o.doc->undo(), UndoRedo::Outcome::Restored);
    EXPECT_TRUE(o.snapshots().contains(QStringLiteral("3-2.tmp")));
    o.stroke(10);
    EXPECT_TRUE(o.doc->history().redoList().isEmpty());
    EXPECT_FALSE(o.snapshots().contains(QStringLiteral("3-1.tmp")));
    EXPECT_FALSE(o.snapshots().contains(QStringLiteral("3-2.tmp")));
    EXPECT_EQ(o.doc->redo(), UndoRedo::Outcome::Nothing);
}

// A column or row insertion is accepted only when its layers fit beside the undo snapshot's
// copies of them, so that every insertion made is recorded and one undo takes it back.
TEST(EditorHistory, AnInsertionIsRefusedOrRecorded)
{
    Opened o;
    o.stroke(30);
    const Layers before{o.doc->layers().result.copy(), o.doc->layers().source.copy(),
                        o.doc->layers().background.copy()};
    const auto restore = qScopeGuard([] { setMemoryBudget(0); });
    // 40 columns more: three layers of 100 x 20 and their three copies, 36000 bytes. Beside the
    // three old layers alone (28800 bytes) they would fit one byte less.
    setMemoryBudget(36000 - 1);
    EXPECT_EQ(addColumns(o.doc->editLayersToResize(), 59, 40), ToolOutcome::NoMemory);
    EXPECT_EQ(addRows(o.doc->editLayersToResize(), 19, 20), ToolOutcome::NoMemory); // 60 x 40
    EXPECT_EQ(accelerate(o.doc->editLayersToResize(), std::vector<float>(60, 2.0f)), ToolOutcome::NoMemory); // 120 x 20
    EXPECT_TRUE(sameLayers(o.doc->layers(), before));
    EXPECT_EQ(o.doc->history().undoList().size(), 2);

    setMemoryBudget(36000);
    ASSERT_EQ(addColumns(o.doc->editLayersToResize(), 59, 40), ToolOutcome::Changed);
    o.doc->snapshot(QStringLiteral("add_column"));
    EXPECT_EQ(o.doc->history().undoList().size(), 3);
    ASSERT_EQ(o.doc->undo(), UndoRedo::Outcome::Restored);
    EXPECT_TRUE(sameLayers(o.doc->layers(), before));
}

TEST(EditorHistory, ErasingAfterASizeChangeAndUndoStaysInsideTheLayers)
{
    Opened o;
    Layers &layers = o.doc->editLayers();
    for (QImage *layer : {&layers.result, &layers.source, &layers.background})
        ASSERT_TRUE(ostrevo::bitmapInsertCols(*layer, 59, 40));
    o.doc->snapshot(QStringLiteral("add_column"));
    o.stroke(95, EraserMode::Smooth);
    ASSERT_EQ(o.doc->undo(), UndoRedo::Outcome::Restored);
    ASSERT_EQ(o.doc->undo(), UndoRedo::Outcome::Restored);
    ASSERT_EQ(o.doc->size(), QSize(60, 20));
    // Points meant for the wider picture, at and past every edge.
    o.doc->beginStroke();
    for (int x : {-20, 0, 59, 62, 95})
        for (EraserMode mode : {EraserMode::Mix, EraserMode::Smooth})
            o.doc->addPoint(x, x == 0 ? 19 : 10, mode, 50, makeBrush(10));
    o.doc->endStroke(QStringLiteral("eraser"));
    EXPECT_EQ(o.doc->layers().source.size(), QSize(60, 20));
    EXPECT_TRUE(samePixels(o.doc->layers().source, o.original.source));
}

TEST(EditorHistory, MirrorThenStrokeThenUndo)
{
    Opened o;
    o.doc->mirror();
    EXPECT_EQ(o.doc->layers().source.constScanLine(0)[0], 59); // column 59 now first
    o.stroke(20);
    EXPECT_TRUE(o.snapshots().contains(QStringLiteral("2-2.tmp"))); // the mirror changed all three
    ASSERT_EQ(o.doc->undo(), UndoRedo::Outcome::Restored);
    EXPECT_TRUE(samePixels(o.doc->layers().result, o.original.result));
    EXPECT_TRUE(samePixels(o.doc->layers().source, o.original.source));
    EXPECT_TRUE(samePixels(o.doc->layers().background, o.original.background));
    ASSERT_EQ(o.doc->redo(), UndoRedo::Outcome::Restored);
    EXPECT_EQ(o.doc->layers().background.constScanLine(0)[0], 59);
}

TEST(EditorHistory, AnUnreadableSnapshotLeavesTheHistoryWhereItWas)
{
    Opened o;
    o.stroke(20);
    const QImage painted = o.doc->layers().result.copy();
    QFile(o.doc->snapshotFolder() + QStringLiteral("1-1.tmp")).resize(100);
    EXPECT_EQ(o.doc->undo(), UndoRedo::Outcome::Failed);
    EXPECT_TRUE(o.doc->errorText().contains(QStringLiteral("1-1.tmp")));
    EXPECT_EQ(o.doc->history().undoList().size(), 2);
    EXPECT_TRUE(samePixels(o.doc->layers().result, painted));
}

// A snapshot that cannot be written leaves the history as it was before it; the next one
// records the layers with the lost step in them.
TEST(EditorHistory, ASnapshotThatCannotBeWrittenLeavesTheHistoryAsItWas)
{
    enum Round { UndoAtOnce, NextSnapshotThenUndo, RedoStillReached };
    for (const Round round : {UndoAtOnce, NextSnapshotThenUndo, RedoStillReached}) {
        SCOPED_TRACE(int(round));
        FullDisk full(512);
        Opened o(QStringLiteral(".bmp"), full.folder());
        o.stroke(10);
        const QImage first = o.doc->layers().result.copy();
        if (round == RedoStillReached) {
            ASSERT_EQ(o.doc->undo(), UndoRedo::Outcome::Restored);
        }
        const QStringList undoBefore = o.doc->history().undoList(), redoBefore = o.doc->history().redoList();
        const QStringList filesBefore = o.snapshots();

        // The lost step deletes rows, so the snapshot after it must store all three layers.
        ASSERT_TRUE(full.fill());
        Layers &layers = o.doc->editLayers();
        for (QImage *layer : {&layers.result, &layers.source, &layers.background})
            ASSERT_TRUE(ostrevo::bitmapDeleteRows(*layer, 5, 8));
        o.doc->snapshot(QStringLiteral("del_row"));
        o.doc->flushSnapshots();
        full.makeRoom();
        EXPECT_EQ(o.doc->history().undoList(), undoBefore);
        EXPECT_EQ(o.doc->history().redoList(), redoBefore);
        EXPECT_EQ(o.snapshots(), filesBefore);
        EXPECT_EQ(filesIn(o.doc->snapshotFolder(), QStringLiteral("*.part")), QStringList());

        if (round == UndoAtOnce) {
            // Back to the state before the lost step.
            ASSERT_EQ(o.doc->undo(), UndoRedo::Outcome::Restored);
            EXPECT_TRUE(samePixels(o.doc->layers().result, first));
            EXPECT_EQ(o.doc->layers().source.size(), QSize(60, 20));
        } else if (round == NextSnapshotThenUndo) {
            o.stroke(30);
            const Layers last{o.doc->layers().result.copy(), o.doc->layers().source.copy(),
                              o.doc->layers().background.copy()};
            ASSERT_EQ(o.doc->undo(), UndoRedo::Outcome::Restored);
            EXPECT_TRUE(samePixels(o.doc->layers().result, first));
            EXPECT_EQ(o.doc->layers().source.size(), QSize(60, 20));
            ASSERT_EQ(o.doc->undo(), UndoRedo::Outcome::Restored);
            EXPECT_TRUE(sameLayers(o.doc->layers(), o.original));
            EXPECT_EQ(o.doc->undo(), UndoRedo::Outcome::Nothing);
            ASSERT_EQ(o.doc->redo(), UndoRedo::Outcome::Restored);
            ASSERT_EQ(o.doc->redo(), UndoRedo::Outcome::Restored);
            EXPECT_TRUE(sameLayers(o.doc->layers(), last));
        } else {
            ASSERT_EQ(o.doc->redo(), UndoRedo::Outcome::Restored);
            EXPECT_TRUE(samePixels(o.doc->layers().result, first));
            EXPECT_EQ(o.doc->layers().source.size(), QSize(60, 20));
        }
        o.doc.reset();
    }
}

// The writer reports a failure once, until a snapshot is written whole again.
TEST(EditorHistory, TheWriterReportsAFailureOnceUntilAWriteWorks)
{
    QTemporaryDir dir;
    SaveBitmaps writer;
    std::atomic<int> reports{0};
    QObject::connect(&writer, &SaveBitmaps::writeFailed, &writer, [&] { ++reports; }, Qt::DirectConnection);
    const QImage picture = tripleLayers(8, 4).result;
    const auto hand = [&](const QString &name) {
        writer.hand({SaveBitmaps::Item{picture, dir.filePath(name)}, {}, {}});
        writer.waitIdle();
        return writer.takeFailure();
    };
    EXPECT_TRUE(hand(QStringLiteral("missing/1-1.tmp")));
    EXPECT_TRUE(hand(QStringLiteral("missing/2-1.tmp")));
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(hand(QStringLiteral("3-1.tmp")));
    EXPECT_TRUE(hand(QStringLiteral("missing/4-1.tmp")));
    EXPECT_EQ(reports, 2);
}

TEST(EditorHistory, EditorsKeepTheirOwnFoldersAndClearAbandonedOnes)
{
    QTemporaryDir work;
    const Layers layers = tripleLayers(20, 6);
    writeTriple(work.filePath(QStringLiteral("p")), QStringLiteral(".bmp"), layers);
    // A folder left by an editor that crashed, with a file someone else put there, and a
    // stranger's file in the work folder itself.
    const QString crashed = work.filePath(QStringLiteral("Ostrevo_Editor-abcdef"));
    ASSERT_TRUE(QDir().mkpath(crashed));
    for (const char *name : {"editor.lock", "3-1.tmp", "3-2.tmp.Xy12Ab"})
        QFile(crashed + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly);
    QFile(work.filePath(QStringLiteral("notes.tmp"))).open(QIODevice::WriteOnly);
    const QString crashedAlone = work.filePath(QStringLiteral("Ostrevo_Editor-ghijkl"));
    ASSERT_TRUE(QDir().mkpath(crashedAlone));
    QFile(crashedAlone + QStringLiteral("/editor.lock")).open(QIODevice::WriteOnly);
    QFile(crashed + QStringLiteral("/keep.txt")).open(QIODevice::WriteOnly);

    QString folderA, folderB;
    {
        StripDocument a(work.path()), b(work.path());
        folderA = a.snapshotFolder();
        folderB = b.snapshotFolder();
        ASSERT_NE(folderA, folderB);
        EXPECT_TRUE(a.folderMessage().isEmpty());
        QStringList messages;
        ASSERT_TRUE(a.open(work.filePath(QStringLiteral("p.bmp")), messages));
        ASSERT_TRUE(b.open(work.filePath(QStringLiteral("p.bmp")), messages));
        a.mirror();
        a.snapshot(QStringLiteral("eraser"));
        // A third editor starting now leaves both running editors' folders alone.
        StripDocument c(work.path());
        a.flushSnapshots();
        b.flushSnapshots();
        EXPECT_EQ(filesIn(folderA, QStringLiteral("*.tmp")).size(), 6);
        EXPECT_EQ(filesIn(folderB, QStringLiteral("*.tmp")).size(), 3);
        EXPECT_EQ(b.undo(), UndoRedo::Outcome::Nothing);
        ASSERT_EQ(a.undo(), UndoRedo::Outcome::Restored);
        EXPECT_TRUE(sameLayers(a.layers(), layers));
    }
    // The abandoned folders lost the editor's files; the stranger's files stayed.
    EXPECT_EQ(filesIn(crashed), QStringList({"keep.txt"}));
    EXPECT_FALSE(QFileInfo::exists(crashedAlone));
    EXPECT_TRUE(QFileInfo::exists(work.filePath(QStringLiteral("notes.tmp"))));
    // Closed editors take their folders with them.
    EXPECT_FALSE(QFileInfo::exists(folderA));
    EXPECT_FALSE(QFileInfo::exists(folderB));
}

TEST(EditorHistory, AnUnusableWorkFolderFallsBackWithAMessage)
{
    QTemporaryDir work, temp;
    const ScopedTmpDir tmpdir(temp.path());
    StripDocument doc(work.filePath(QStringLiteral("missing")));
    EXPECT_TRUE(doc.folderMessage().contains(work.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(doc.snapshotFolder().startsWith(temp.path())) << doc.snapshotFolder().toStdString();
}

TEST(EditorHistory, WithNoUsableFolderTheEditorRunsWithoutHistoryAndTouchesNothingElse)
{
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    // The temporary folder's place is taken by a file: no folder at all for the snapshots.
    ASSERT_TRUE(QDir().mkpath(own.filePath("tmp")));
    ASSERT_TRUE(QDir().mkpath(own.filePath("cwd")));
    QFile planted(own.filePath("tmp/Zirn-" + QString::number(getuid())));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.close();
    const ScopedTmpDir tmpdir(own.filePath("tmp"));
    const QString savedCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(own.filePath("cwd")));
    // Files named as snapshots where a history without a folder could reach: the root (when
    // this user may write there) and the working folder.
    const QString rootSentinel = "/" + QUuid::createUuid().toString(QUuid::Id128) + "-1.tmp";
    QFile root(rootSentinel);
    const bool rootWritable = root.open(QIODevice::WriteOnly);
    root.close();
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(savedCwd);
        if (rootWritable)
            QFile::remove(rootSentinel);
    });
    QFile kept(own.filePath("cwd/1-1.tmp"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
    kept.close();
    const QStringList rootBefore = filesIn("/"), ownBefore = filesIn(own.filePath("cwd"));

    const Layers original = tripleLayers(60, 20);
    writeTriple(own.filePath("pano"), ".bmp", original);
    {
        StripDocument doc(own.filePath("missing"));
        EXPECT_TRUE(doc.folderMessage().contains(QStringLiteral("Отмена и повтор работать не будут")))
            << doc.folderMessage().toStdString();
        EXPECT_EQ(doc.snapshotFolder(), QString());
        QStringList messages;
        ASSERT_TRUE(doc.open(own.filePath("pano.bmp"), messages));
        doc.beginStroke();
        doc.addPoint(30, 10, EraserMode::Background, 100, makeBrush(4));
        doc.endStroke(QStringLiteral("eraser"));
        doc.flushSnapshots();
        EXPECT_EQ(doc.undo(), UndoRedo::Outcome::Nothing);
        ASSERT_TRUE(doc.open(own.filePath("pano.bmp"), messages)); // the history's clean-up again
    }
    EXPECT_EQ(filesIn("/"), rootBefore);
    EXPECT_EQ(filesIn(own.filePath("cwd")), ownBefore);
    EXPECT_EQ(kept.size(), 4);
    if (rootWritable) {
        EXPECT_TRUE(QFileInfo::exists(rootSentinel));
    }
}
