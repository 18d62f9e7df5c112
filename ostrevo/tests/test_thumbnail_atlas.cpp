// The thumbnail atlas: its layout, the cells the worker fills from a frame folder, and passes
// that replace each other.
#include "bitmap.h"
#include "frame_folder_fixture.h"
#include "strip_pictures.h"
#include "thumbnail_atlas.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace ostrevo;
using namespace frame_folder_fixture;

TEST(OstrevoThumbnailAtlas, LayoutFillsFiftyRowsRowByRow)
{
    struct Case {
        int pictures, w, h;
        int sx, sy, cols;
    };
    // Each cell keeps the frame's aspect with its longer side 100, truncating the other side (1080
    // * 100 / 1920 = 56.25 gives 56) but never going below 1. cols is pictures / 50 rounded up and
    // at least 1, so no layout has more than 50 rows.
    const Case cases[] = {
        {3000, 1920, 1080, 100, 56, 60}, // 6000 x 2800 pixels in all
        {10, 720, 1280, 56, 100, 1},
        {101, 640, 480, 100, 75, 3},
        {50, 100, 100, 100, 100, 1},
        {51, 100, 100, 100, 100, 2},
        {7, 5000, 20, 100, 1, 1}, // more than 100 times wider than high: still one row of pixels
        {7, 20, 5000, 1, 100, 1},
        {0, 640, 480, 100, 75, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pictures << " frames of " << c.w << "x" << c.h);
        const AtlasLayout l = AtlasLayout::forFrames(c.pictures, c.w, c.h);
        EXPECT_EQ(l.sx, c.sx);
        EXPECT_EQ(l.sy, c.sy);
        EXPECT_EQ(l.cols, c.cols);
    }
    // 101 frames: frame 51 (index 50) lies in row 16, column 2.
    const AtlasLayout l = AtlasLayout::forFrames(101, 640, 480);
    // Cells go row by row across cols columns. With 3 columns, index 50 is in row 50 / 3 = 16 and
    // column 50 % 3 = 2, so its origin is (2 * 100, 16 * 75).
    EXPECT_EQ(l.row(50), 16);
    EXPECT_EQ(l.column(50), 2);
    EXPECT_EQ(l.cellOrigin(50), QPoint(200, 16 * 75));
}

TEST(OstrevoThumbnailAtlas, APassFillsEveryCellWithItsFrameScaled)
{
    ensureApplication();
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    writeFrames(folder, 101, 40, 30);
    // Frame file 7 is cell 6, since cells count from 0 and frame files from 1.
    breakFrame(folder, 7);
    Thumbnails thumbs;
    QSignalSpy progress(&thumbs, &Thumbnails::progressChanged);
    QSignalSpy finished(&thumbs, &Thumbnails::finished);
    QSignalSpy failed(&thumbs, &Thumbnails::failed);
    thumbs.open(std::make_shared<WorkFolderFrames>(folder), 40, 30);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    // There is one report per frame, the broken one included, and the reports carry the frame's
    // index, so the last is 100.
    EXPECT_EQ(progress.count(), 101);
    EXPECT_EQ(progress.last().at(0).toInt(), 100);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), unreadableFrameMessage(frameFileName(folder, 7)));

    const auto atlas = thumbs.atlas();
    EXPECT_FALSE(atlas->loaded(6)); // the unreadable frame keeps an empty cell
    EXPECT_TRUE(atlas->cell(6).isNull());
    for (int index : {0, 49, 50, 100}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(atlas->loaded(index));
        QImage expected(100, 75, QImage::Format_BGR888);
        // This is the 40 x 30 frame scaled into the 100 x 75 cell the layout gives it.
        bitmapCopyRect(frame(index + 1, 40, 30), expected);
        EXPECT_TRUE(strip_pictures::samePixels(atlas->cell(index), expected));
    }
    EXPECT_FALSE(atlas->loaded(101));
}

TEST(OstrevoThumbnailAtlas, NewFramesStopTheOldPassAndIgnoreItsLateReports)
{
    ensureApplication();
    QTemporaryDir first, second;
    const QString a = first.path() + QStringLiteral("/"), b = second.path() + QStringLiteral("/");
    writeFrames(a, 150, 120, 90);
    writeFrames(b, 5, 20, 10);
    Thumbnails thumbs;
    std::vector<int> seen;
    QObject::connect(&thumbs, &Thumbnails::progressChanged, [&](int p) { seen.push_back(p); });
    QSignalSpy finished(&thumbs, &Thumbnails::finished);
    thumbs.open(std::make_shared<WorkFolderFrames>(a), 120, 90);
    ASSERT_TRUE(waitFor([&] { return !seen.empty(); }));
    const quint64 firstPass = thumbs.pass();
    thumbs.open(std::make_shared<WorkFolderFrames>(b), 20, 10); // the old pass ends after its current frame
    // Each open raises the pass number by one.
    EXPECT_EQ(thumbs.pass(), firstPass + 1);
    seen.clear();
    finished.clear(); // the first pass may have ended before the second began
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    // This delivers reports still queued, so a late one from the first pass would show up in seen.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(thumbs.atlas()->layout().pictures, 5);
    // The atlas now holds the second folder's 20 x 10 frames.
    EXPECT_EQ(thumbs.atlas()->cell(0).pixel(0, 0), frame(1, 20, 10).pixel(0, 0));
}

TEST(OstrevoThumbnailAtlas, AStoppedPassReportsNothingMore)
{
    ensureApplication();
    QTemporaryDir folder;
    const QString a = folder.path() + QStringLiteral("/");
    writeFrames(a, 150, 120, 90);
    Thumbnails thumbs;
    int reports = 0;
    QObject::connect(&thumbs, &Thumbnails::progressChanged, [&] { ++reports; });
    thumbs.open(std::make_shared<WorkFolderFrames>(a), 120, 90);
    ASSERT_TRUE(waitFor([&] { return reports > 0; }));
    QThread::msleep(100); // reports pile up while the window thread is away
    // stop must also drop the reports that queued while the window thread slept; the events
    // processed next would deliver them.
    thumbs.stop();
    reports = 0;
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(reports, 0);
}
