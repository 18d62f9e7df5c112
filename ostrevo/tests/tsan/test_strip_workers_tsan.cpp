// The ten-frame workers and the thumbnail worker under ThreadSanitizer: the workers write
// their slots and cells while the window thread reads the panorama it may show, the busy
// state and the loaded thumbnails.

#include "frame_folder_fixture.h"
#include "strip_engine.h"
#include "thumbnail_atlas.h"

#include <gtest/gtest.h>

using namespace ostrevo;
using namespace frame_folder_fixture;

namespace {

// What the window's painting reads: every byte of a picture.
int checksum(const QImage &img)
{
    int sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width() * 3; ++x)
            sum += img.constScanLine(y)[x];
    return sum;
}

} // namespace

TEST(OstrevoStripWorkersThreads, TenFrameStepsRaceFree)
{
    ensureApplication();
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    writeFrames(folder, 30, 240, 180); // wide enough for the masks to split into row bands
    BackgroundSeparation separation;
    StripEngine engine(separation);
    engine.SpinEdit1Change(25);
    ASSERT_TRUE(engine.openFrames(std::make_shared<WorkFolderFrames>(folder)));
    separation.makeBackgroundFrame();
    engine.N1002Click(); // ten runs, two of them steps
    long seen = 0;
    while (engine.busy()) {
        seen += checksum(engine.resultPanorama()) + checksum(engine.sourcePanorama());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    EXPECT_GT(seen, 0);
    EXPECT_EQ(engine.position(), 21);
    EXPECT_EQ(engine.frames(), 22);
    EXPECT_GT(checksum(engine.resultPanorama()), 0);
}

TEST(OstrevoStripWorkersThreads, ThumbnailPassRaceFree)
{
    ensureApplication();
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    writeFrames(folder, 120, 40, 30);
    Thumbnails thumbs;
    bool finished = false;
    QObject::connect(&thumbs, &Thumbnails::finished, [&] { finished = true; });
    thumbs.open(std::make_shared<WorkFolderFrames>(folder), 40, 30);
    long cells = 0;
    while (!finished) {
        const auto atlas = thumbs.atlas();
        for (int i = 0; i < 120; ++i)
            if (atlas->loaded(i))
                cells += checksum(atlas->cell(i)) > 0;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    EXPECT_GT(cells, 0);
    // A second pass replaces one still running.
    thumbs.open(std::make_shared<WorkFolderFrames>(folder), 40, 30);
    thumbs.open(std::make_shared<WorkFolderFrames>(folder), 40, 30);
    thumbs.stop();
}
