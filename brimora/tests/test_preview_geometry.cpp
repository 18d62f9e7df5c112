// Where a picture lies in a preview, the crop rectangle drawn over it, the crop values the
// previews take from the fields, and the turn's range with its pair steps.
#include "key_frames.h"
#include "preview_geometry.h"
#include "turn_range.h"

#include <gtest/gtest.h>

using namespace brimora;

TEST(PreviewFit, ShownAreaScaleAndPicturePixels)
{
    struct Case {
        QSize picture, control;
        QSize shown;
        double scale;
        QPoint point;
        std::optional<QPoint> pixel;
    };
    const Case cases[] = {
        // A narrow control: the picture fills its width.
        // Shown smaller: the last shown column and row give the picture's last.
        {{800, 600}, {400, 400}, {400, 300}, 0.5, {399, 299}, QPoint(799, 599)},
        {{800, 600}, {400, 400}, {400, 300}, 0.5, {398, 298}, QPoint(796, 596)},
        {{800, 600}, {400, 400}, {400, 300}, 0.5, {10, 300}, std::nullopt},
        // A wide control: the picture fills its height, from the left edge.
        {{800, 600}, {1000, 300}, {400, 300}, 0.5, {399, 10}, QPoint(799, 20)},
        {{800, 600}, {1000, 300}, {400, 300}, 0.5, {400, 10}, std::nullopt},
        // Enlarged: the last shown pixel stays inside the picture.
        {{3, 3}, {10, 10}, {10, 10}, 10.0 / 3, {9, 9}, QPoint(2, 2)},
        {{3, 3}, {10, 10}, {10, 10}, 10.0 / 3, {-1, 0}, std::nullopt},
        // Nothing to show.
        {{0, 0}, {400, 300}, {}, 0.0, {0, 0}, std::nullopt},
        {{800, 600}, {0, 300}, {}, 0.0, {0, 0}, std::nullopt},
    };
    for (const Case &c : cases) {
        const PreviewFit fit{c.picture, c.control};
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " in "
                                        << c.control.width() << "x" << c.control.height());
        EXPECT_EQ(fit.shownSize(), c.shown);
        EXPECT_DOUBLE_EQ(fit.scale(), c.scale);
        EXPECT_EQ(fit.toPicture(c.point), c.pixel);
    }
    // A picture far wider than its box fits to no rows at all rather than to a wrong shape.
    EXPECT_TRUE(fitSize({10000, 1}, {100, 100}).isEmpty());
}

TEST(CropRect, DraggedFromBottomRightToTopLeftEndsOrdered)
{
    CropRect crop{700, 500, 700, 500};
    crop.x2 = 100;
    crop.y2 = 50;
    crop.normalize();
    EXPECT_EQ(crop.x1, 100);
    EXPECT_EQ(crop.y1, 50);
    EXPECT_EQ(crop.x2, 700);
    EXPECT_EQ(crop.y2, 500);
    const std::array<QString, 4> fields{"100", "50", "601", "451"};
    EXPECT_EQ(crop.fields(), fields);
    EXPECT_EQ(crop.frame(0.5), QRect(50, 25, 300, 225));

    // Moving the frame moves the whole rectangle, its size kept.
    crop.moveFrameTo({100, 90}, 0.5);
    EXPECT_EQ(crop.x1, 200);
    EXPECT_EQ(crop.y1, 180);
    EXPECT_EQ(crop.x2, 800);
    EXPECT_EQ(crop.y2, 630);
}

TEST(CropValues, FirstLastAndTunedFrame)
{
    const QSize source(800, 600);
    struct Case {
        CropFields fields;
        QRect firstLast;
        QRect tune;
    };
    const Case cases[] = {
        {{"", "", "", ""}, {0, 0, 800, 600}, {0, 0, 800, 600}},
        {{"10", "20", "300", "200"}, {10, 20, 300, 200}, {10, 20, 300, 200}},
        // Texts that are no integers: 0 for the corner; 200 (first/last) or 100 (tuned) for the size.
        {{"a", "5", "x", "7"}, {0, 5, 200, 7}, {0, 5, 100, 7}},
        // One empty field: the first/last preview takes the rest field by field, the tuned frame
        // the whole source.
        {{"10", "20", "", "200"}, {10, 20, 800, 200}, {0, 0, 800, 600}},
        {{"-1", "0", "50", "50"}, {-1, 0, 50, 50}, {-1, 0, 50, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringList(c.fields.begin(), c.fields.end()).join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(firstLastCrop(c.fields, source), c.firstLast);
        bool whole = true;
        EXPECT_EQ(tuneCrop(c.fields, source, whole), c.tune);
        EXPECT_FALSE(whole);
    }
    // No source picture: the frames keep their own size.
    EXPECT_EQ(firstLastCrop({"", "", "", ""}, QSize()), QRect(0, 0, -1, -1));
    bool whole = false;
    tuneCrop({"", "", "", ""}, QSize(), whole);
    EXPECT_TRUE(whole);
}

TEST(TurnRange, HeldInsideTheListAndMovedByPairs)
{
    TurnRange r;
    r.setAll(36);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, 35);
    EXPECT_EQ(r.frames(), 36);

    r.setLast(40, 36); // past the list
    EXPECT_EQ(r.last, 35);
    EXPECT_FALSE(r.nextPair(36)); // at the list's end
    EXPECT_EQ(r.first, 0);
    EXPECT_FALSE(r.previousPair()); // at its start
    EXPECT_EQ(r.last, 35);

    r.setLast(10, 36);
    r.setFirst(-4);
    EXPECT_EQ(r.first, 0);
    r.setFirst(50); // above last: a one-frame turn
    EXPECT_EQ(r.first, 10);
    EXPECT_EQ(r.frames(), 1);
    r.setLast(3, 36); // below first
    EXPECT_EQ(r.last, 10);

    EXPECT_TRUE(r.nextPair(36));
    EXPECT_EQ(r.first, 11);
    EXPECT_EQ(r.last, 11);
    EXPECT_TRUE(r.previousPair());
    EXPECT_EQ(r.first, 10);

    r.limitTo(0); // every entry deleted
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, 0);
}

TEST(TurnRange, OneFrameTurnHasOneRowWhoseValuesAreEveryFramesValues)
{
    QStringList pictures;
    for (int i = 0; i < 5; ++i)
        pictures << QStringLiteral("/turn/%1.png").arg(i);
    TurnTuning turn;
    turn.setTurn(pictures, 3, 3);
    ASSERT_EQ(turn.grid().frameCount(), 1);
    ASSERT_TRUE(turn.setParameter(0, Alpha, 30));
    EXPECT_EQ(turn.grid().frameTexts(0)[Alpha], "30");
    EXPECT_EQ(turn.framePicture(0), "/turn/3.png");
    EXPECT_TRUE(turn.framePicture(1).isEmpty());
}

TEST(DragScale, ThirtyPixelsOnAPreviewAtHalfSizeAddSixtyToDx)
{
    QStringList pictures{"/turn/a.png", "/turn/b.png"};
    TurnTuning turn;
    turn.setTurn(pictures, 0, 1);
    const double m = PreviewFit{{400, 300}, {200, 150}}.scale();
    ASSERT_DOUBLE_EQ(m, 0.5);
    ASSERT_TRUE(turn.dragFrame(1, 30 / m, -7 / m));
    EXPECT_EQ(turn.grid().frameTexts(1)[DX], " 60.00");
    EXPECT_EQ(turn.grid().frameTexts(1)[DY], "-14.00");
    EXPECT_TRUE(turn.grid().isKey(1));
}
