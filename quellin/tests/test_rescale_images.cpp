/*
 * Runs ReScaleImages against a GridModel on picture files written into a temporary folder, and
 * checks what a rendering pass leaves in the model. The fixture writes namedPixels pictures, so
 * any pixel of a face tells where in its source it came from. renderAndWait resumes the worker and
 * polls busy under the Qt event loop, which delivers the worker's queued results. The cases cover
 * the crop fixed by a pass's first picture, cells marked again during a pass, failed loads, and
 * New or destruction while a pass runs.
 */
#include "rescale_images.h"
#include "test_support.h"

#include "picture_files.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace quellin;
using quellin_test::named;
using quellin_test::namedPixels;
using quellin_test::px;

namespace {

class ReScale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Creates the QCoreApplication once, for the event loop that QSignalSpy and qWait need to
        // receive the worker's queued signals.
        quellin_test::app();
        ASSERT_TRUE(dir.isValid());
    }

    QString picture(const char *name, int w, int h)
    {
        const QString path = dir.filePath(QLatin1String(name));
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(save_bitmap(namedPixels(w, h), path, false, 90));
        return path;
    }

    // Resumes the worker and waits until every pass it causes has ended.
    void renderAndWait(ReScaleImages &worker)
    {
        worker.resume();
        // A 30-second cap stops a hung worker from blocking the run; the ASSERT after the loop
        // then reports it.
        QDeadlineTimer deadline(30000);
        while (worker.busy() && !deadline.hasExpired())
            QTest::qWait(5);
        ASSERT_FALSE(worker.busy());
    }

    QTemporaryDir dir;
    GridModel model;
};

} // namespace

TEST_F(ReScale, TheFirstPictureOfAPassFixesTheCropForTheOthers)
{
    // Stretch insertion plus a green background let the test tell cut-off pixels from filled ones.
    model.data.settings.insertion = InsertStretch;
    model.data.settings.background = 0x00FF00;
    // Cell (0, 1) comes first in row order; the larger and the smaller picture follow.
    model.data.cells[cellIndex(0, 1)].picName = picture("first.png", 300, 200);
    model.data.cells[cellIndex(1, 0)].picName = picture("large.png", 500, 400);
    model.data.cells[cellIndex(2, 2)].picName = picture("small.png", 150, 100);
    model.data.cells[cellIndex(5, 5)].picName = picture("hidden.png", 10, 10); // not shown
    model.markShownForRender();
    ReScaleImages worker(model);
    QSignalSpy changed(&worker, &ReScaleImages::faceChanged);
    QSignalSpy shown(&worker, &ReScaleImages::Show);
    renderAndWait(worker);

    // The crop is the first picture's 300 x 200, not the size of the larger or the smaller one.
    EXPECT_EQ(QSize(model.data.settings.cropWidth, model.data.settings.cropHeight), QSize(300, 200));
    // One faceChanged per shown cell with a picture; the hidden cell adds none.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_GE(shown.count(), 1);
    const QImage &large = model.face(cellIndex(1, 0));
    // Faces come out at 200 x 200; pixel (199, 199) carries source (299, 199), the right edge of
    // the 300-wide crop.
    ASSERT_EQ(large.size(), QSize(200, 200));
    EXPECT_EQ(px(large, 199, 199), named(299, 199)); // cut to the first picture's size
    const QImage &small = model.face(cellIndex(2, 2));
    EXPECT_EQ(px(small, 0, 0), named(0, 0));
    EXPECT_EQ(px(small, 199, 199), 0x00FF00u); // filled with the background
    EXPECT_TRUE(model.face(cellIndex(5, 5)).isNull());
}

TEST_F(ReScale, ACellMarkedAgainDuringAPassEndsWithItsNewestPicture)
{
    model.data.settings.insertion = InsertStretch;
    for (int c = 0; c < 3; ++c)
        model.data.cells[c].picName = picture("big.png", 1200, 900);
    model.markShownForRender();
    ReScaleImages worker(model);
    // The worker is resumed without waiting, so the changes below may land while its pass is
    // running.
    worker.resume();
    // While the pass runs the user shifts cell 2 and picks another picture for cell 1.
    model.data.cells[2].shiftHoriz = 10;
    model.markForRender(2);
    model.data.cells[1].picName = picture("other.png", 1200, 900);
    model.markForRender(1);
    renderAndWait(worker);

    RenderSettings s = model.data.settings.renderSettings();
    QImage expected;
    // Cell 2's expected face, rendered directly with its new shift of 10: the face the worker must
    // end with.
    ASSERT_TRUE(renderCell(namedPixels(1200, 900), s, 10, 0, expected));
    EXPECT_EQ(model.face(2), expected);
    // Neither cell still needs rendering, so both new marks were served rather than lost behind
    // the running pass.
    EXPECT_FALSE(model.needsRender(1));
    EXPECT_FALSE(model.needsRender(2));
}

TEST_F(ReScale, AFailedLoadIsReportedAndShowsNoOtherCellsPicture)
{
    model.data.cells[0].picName = picture("good.png", 80, 60);
    // A GIF name that the loader refuses with "Wrong file type!"; cell 2's file does not exist at
    // all.
    model.data.cells[1].picName = picture("anim.gif", 80, 60);
    model.data.cells[2].picName = dir.filePath("missing.jpg");
    model.data.cells[cellIndex(1, 0)].picName = picture("after.png", 80, 60);
    model.markShownForRender();
    ReScaleImages worker(model);
    QSignalSpy failed(&worker, &ReScaleImages::loadFailed);
    renderAndWait(worker);

    // loadFailed carries the cell as its first argument and the reason as its third, and the
    // failures arrive in cell order.
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(failed[0][0].toInt(), 1);
    EXPECT_EQ(failed[0][2].toString(), "Wrong file type!");
    EXPECT_EQ(failed[1][0].toInt(), 2);
    EXPECT_TRUE(failed[1][2].toString().contains("missing.jpg"));
    EXPECT_FALSE(model.face(0).isNull());
    EXPECT_TRUE(model.face(1).isNull());
    EXPECT_TRUE(model.face(2).isNull());
    // The cell after the failures still gets its face, so a failed load does not end the pass.
    EXPECT_FALSE(model.face(cellIndex(1, 0)).isNull());
}

TEST_F(ReScale, NewDuringAPassDropsItsResultsAndTheWorkerStopsWhenDestroyed)
{
    for (int c = 0; c < 9; ++c)
        model.data.cells[cellIndex(c / 3, c % 3)].picName = picture("p.png", 800, 600);
    model.markShownForRender();
    {
        ReScaleImages worker(model);
        worker.resume();
        // New runs while the pass works; each face that pass delivers afterwards carries an old
        // generation and is refused.
        model.New();
        renderAndWait(worker);
        for (int i = 0; i < kCellCount; ++i)
            EXPECT_TRUE(model.face(i).isNull()) << i;
        // No crop is fixed by results refused after New.
        EXPECT_EQ(model.data.settings.cropWidth, 0);

        // Destroyed in the middle of a pass: it stops after the cell in hand and joins.
        for (int c = 0; c < 9; ++c)
            model.data.cells[c].picName = dir.filePath("p.png");
        model.markShownForRender();
        worker.resume();
    }
    // Runs any events the worker queued before it was destroyed, inside the test's scope.
    QCoreApplication::processEvents();
}
