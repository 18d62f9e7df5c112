// Desaturation around a hue set: the rule at chosen distances, and the fast walk with any
// number of threads against the plain rule on a photo.

#include "desaturation.h"
#include "picture_fixtures.h"

#include <gtest/gtest.h>

using namespace mirelka;

namespace {

QImage onePixel(int r, int g, int b)
{
    QImage image(1, 1, QImage::Format_BGR888);
    uchar *p = image.scanLine(0);
    p[0] = uchar(b);
    p[1] = uchar(g);
    p[2] = uchar(r);
    return image;
}

Rgb pixel(const QImage &image)
{
    const uchar *p = image.constScanLine(0);
    return {p[2], p[1], p[0]};
}

} // namespace

TEST(MirelkaDesaturation, DistanceDecides)
{
    RCOLORS colors;
    colors.addTone(0, 100, 100, 100);
    const DesaturationSettings d{0, 100, 20, 30};
    struct Case {
        Rgb in, out;
    } cases[] = {
        {{120, 100, 100}, {120, 100, 100}}, // distance 20: kept
        {{130, 100, 100}, {130, 100, 100}}, // 30: the range's edge, kept
        {{140, 100, 100}, {140, 120, 120}}, // 40: half way in the band
        {{160, 100, 100}, {160, 160, 160}}, // 60: beyond, grey
    };
    for (const Case &c : cases) {
        QImage image = onePixel(c.in.red, c.in.green, c.in.blue);
        desaturate(colors, d, image, image);
        EXPECT_EQ(pixel(image), c.out) << int(c.in.red);
    }
    // Thirty percent of the way, and an empty set greys everything.
    QImage partly = onePixel(160, 100, 100);
    desaturate(colors, {0, 30, 20, 30}, partly, partly);
    EXPECT_EQ(pixel(partly), (Rgb{160, 118, 118}));
    QImage empty = onePixel(200, 10, 50);
    desaturate(colors, {1, 100, 20, 30}, empty, empty);
    EXPECT_EQ(pixel(empty), (Rgb{200, 200, 200}));
}

TEST(MirelkaDesaturation, FastWalkEqualsThePlainRule)
{
    const QImage photo = fixtures::photo_like(157, 93);
    RCOLORS colors;
    // Tones taken from the photo itself, so every distance class occurs, and a set of 100 (the
    // upper mask word) whose first tones are far away.
    for (int i = 0; i < 12; ++i) {
        const uchar *p = photo.constScanLine(i * 7) + 3 * (i * 13);
        colors.addTone(0, p[2], p[1], p[0]);
    }
    for (int i = 0; i < HueSet::MaxTones - 1; ++i)
        colors.addTone(1, 255 - i % 3, i % 7, 250);
    colors.addTone(1, 128, 128, 128);
    const DesaturationSettings settings[] = {{0, 100, 20, 30}, {0, 55, 0, 10}, {0, 100, 100, 0},
                                             {1, 80, 35, 40}, {2, 100, 30, 50}};
    for (const DesaturationSettings &d : settings) {
        QImage expected = photo.copy();
        desaturateDirect(colors, d, photo, expected);
        for (int threads : {1, 3, 8}) {
            QImage got = photo.copy();
            desaturate(colors, d, photo, got, threads);
            EXPECT_EQ(got, expected) << d.set << " " << d.softBand << " threads " << threads;
        }
        QImage inPlace = photo.copy();
        desaturate(colors, d, inPlace, inPlace);
        EXPECT_EQ(inPlace, expected);
    }
}
