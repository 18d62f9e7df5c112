// The eraser and the snapshot writer under ThreadSanitizer: strokes queued while the worker
// paints, the view reading the result between points, release, undo and redo.
#include "editor_fixtures.h"
#include "strip_document.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ostrevo_editor;
using namespace editor_fixtures;

TEST(EditorThreads, StrokeReleaseUndoWhileTheViewReads)
{
    QTemporaryDir dir;
    writeTriple(dir.filePath(QStringLiteral("t")), QStringLiteral(".bmp"), tripleLayers(400, 120));
    StripDocument doc(dir.path());
    QStringList messages;
    ASSERT_TRUE(doc.open(dir.filePath(QStringLiteral("t.bmp")), messages));
    for (int stroke = 0; stroke < 4; ++stroke) {
        doc.beginStroke();
        auto brush = makeBrush(6 + stroke);
        for (int i = 0; i < 60; ++i) {
            doc.addPoint(10 + i * 6, 30 + stroke * 20, EraserMode(1 + (i + stroke) % 4), 50, brush);
            if (i % 7 == 0) {
                doc.wakeEraser();
                brush = makeBrush(3 + i % 5); // "Радиус" moved while points wait
            }
            // What a paint of the view does: read the result between points.
            std::lock_guard<std::mutex> lock(doc.paintLock());
            const QImage &result = doc.layers().result;
            volatile uchar sink = result.constScanLine(60)[i * 3];
            (void)sink;
        }
        doc.endStroke(QStringLiteral("eraser"));
    }
    const QImage painted = doc.layers().result.copy();
    ASSERT_EQ(doc.undo(), UndoRedo::Outcome::Restored);
    ASSERT_EQ(doc.redo(), UndoRedo::Outcome::Restored);
    EXPECT_TRUE(samePixels(doc.layers().result, painted));
    // A stroke right after undo paints into the restored layers.
    ASSERT_EQ(doc.undo(), UndoRedo::Outcome::Restored);
    doc.beginStroke();
    doc.addPoint(200, 60, EraserMode::Smooth, 80, makeBrush(20));
    doc.wakeEraser();
    doc.mirror(); // waits for the point first
    doc.snapshot(QStringLiteral("eraser"));
    EXPECT_EQ(doc.history().undoList().size(), 5);
}
