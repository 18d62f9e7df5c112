// Pictures read for a box: JPEGs decoded at the smallest library scale that still holds the
// fitted picture, everything else fitted by the nearest pixels, and the file's own size
// reported either way.

#include "picture_files.h"
#include "picture_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(PictureForBox, JpegScaleIsTheSmallestThatHoldsTheFit)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    struct Case { int w, h, boxW, boxH; QSize expected; };
    const Case cases[] = {
        {1600, 1200, 150, 150, {200, 150}},  // 1/8 holds 150 x 112
        {1601, 1201, 150, 150, {201, 151}},  // sides rounded up
        {1600, 1200, 500, 500, {800, 600}},  // 1/4 = 400 x 300 is below 500 x 375
        {1600, 1200, 1600, 1600, {1600, 1200}},
        {300, 1200, 100, 100, {38, 150}},     // portrait: the height decides (25 x 100 fit)
        {1600, 1200, 0, 0, {1600, 1200}},     // no box: whole
    };
    for (const Case &c : cases) {
        const QString path = tmp.filePath(QStringLiteral("p%1x%2.JPG").arg(c.w).arg(c.h));
        if (!QFile::exists(path)) {
            ASSERT_TRUE(save_bitmap(fixtures::photo_like(c.w, c.h), path, false, 90));
        }
        QImage img;
        QSize full;
        ASSERT_TRUE(read_bitmap_for_box(img, path, c.boxW, c.boxH, full));
        EXPECT_EQ(img.size(), c.expected) << c.w << "x" << c.h << " in " << c.boxW;
        EXPECT_EQ(full, QSize(c.w, c.h));
        EXPECT_EQ(img.format(), QImage::Format_BGR888);
    }
}

TEST(PictureForBox, ScaledJpegKeepsTheColoursAndOtherFormatsComeFitted)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QImage photo = fixtures::photo_like(800, 640);
    const QString jpg = tmp.filePath("a.jpeg"), png = tmp.filePath("a.png");
    ASSERT_TRUE(save_bitmap(photo, jpg, false, 95));
    ASSERT_TRUE(save_bitmap(photo, png, false, 95));

    QImage img;
    QSize full;
    ASSERT_TRUE(read_bitmap_for_box(img, jpg, 100, 100, full));
    ASSERT_EQ(img.size(), QSize(100, 80));
    // A pixel of the small picture is the mean of its 8 x 8 block; the photo is smooth there.
    const QImage reference = photo.scaled(100, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(std::abs(qRed(img.pixel(10, 40)) - qRed(reference.pixel(10, 40))), 12);
    EXPECT_LT(std::abs(qGreen(img.pixel(90, 70)) - qGreen(reference.pixel(90, 70))), 12);

    // Other formats come fitted by the nearest pixels (reduced_decoding tests them in full).
    ASSERT_TRUE(read_bitmap_for_box(img, png, 100, 100, full));
    EXPECT_EQ(img.size(), QSize(100, 80));
    EXPECT_EQ(img.pixel(99, 79), photo.pixel(792, 632));
    EXPECT_EQ(full, QSize(800, 640));

    const QImage before = img;
    full = QSize(1, 2);
    EXPECT_FALSE(read_bitmap_for_box(img, tmp.filePath("a.txt"), 100, 100, full));
    EXPECT_EQ(full, QSize(1, 2));
    EXPECT_THROW(read_bitmap_for_box(img, tmp.filePath("missing.jpg"), 100, 100, full), FileError);
    EXPECT_EQ(img, before);
}
