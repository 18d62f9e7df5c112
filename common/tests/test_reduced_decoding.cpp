// Reduced decoding: a picture read for a box, or only its top-left corner, holds exactly the
// pixels the whole picture has there, in every layout the readers know, and a picture over the
// memory budget is refused even though only a small part of it would be kept.

#include "memory_budget.h"
#include "picture_codecs.h"
#include "picture_files.h"
#include "picture_fixtures.h"
#include "reduced_decoding.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixtures;
using picture_io::Reduction;

namespace {

// Picture row H * r / h and column W * k / w of whole for each pixel of a w x h copy.
QImage nearest(const QImage &whole, QSize size)
{
    QImage out(size, whole.format());
    const qint64 W = whole.width(), H = whole.height();
    for (int r = 0; r < size.height(); ++r)
        for (int k = 0; k < size.width(); ++k)
            out.setPixel(k, r, whole.pixel(int(W * k / size.width()), int(H * r / size.height())));
    return out;
}

QImage decodeFile(const QString &path, const Reduction *reduction)
{
    const QByteArray bytes = load_bytes(path);
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    if (path.endsWith(QLatin1String(".png")))
        return picture_io::decode_png(data, bytes.size(), path, reduction);
    if (path.endsWith(QLatin1String(".gif")))
        return picture_io::decode_gif(data, bytes.size(), path, reduction);
    return picture_io::decode_bmp(data, bytes.size(), path, reduction);
}

// Run-length data of 8 bits a pixel: runs of three, a literal run, and a jump over a few
// pixels on one row, so that rows come whole, in pieces and partly skipped.
QByteArray rle8Data(int w, int h)
{
    QByteArray d;
    for (int line = 0; line < h; ++line) {
        int x = 0;
        if (line == 5) {
            d.append(char(0)).append(char(2)).append(char(7)).append(char(0)); // 7 right
            x = 7;
        }
        if (line == 6) {
            const char literal[4] = {char(3), char(9), char(12), char(1)};
            d.append(char(0)).append(char(4)).append(literal, 4);
            x = 4;
        }
        for (; x + 3 <= w; x += 3)
            d.append(char(3)).append(char((x / 3 + line) % 16));
        d.append(char(0)).append(char(0));
    }
    d.append(char(0)).append(char(1));
    return d;
}

} // namespace

TEST(ReducedDecoding, KeepsExactlyThePixelsOfTheWholePicture)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const int w = 97, h = 61;
    QStringList files;
    auto path = [&](const char *name) {
        files << tmp.filePath(QString::fromLatin1(name));
        return files.last();
    };
    write_png(path("rgb.png"), {"rgb", PNG_COLOR_TYPE_RGB, 8, false, false}, w, h);
    write_png(path("rgba16-interlaced.png"), {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false}, w, h);
    write_png(path("palette-trns.png"), {"pal", PNG_COLOR_TYPE_PALETTE, 4, false, true}, w, h);
    write_png(path("grey-interlaced.png"), {"grey", PNG_COLOR_TYPE_GRAY, 8, true, false}, w, h);
    write_gif(path("plain.gif"), {"plain", w, h, 0, 0, w, h, false, -1});
    write_gif(path("interlaced.gif"), {"interlaced", w, h, 0, 0, w, h, true, -1});
    // A frame inside a larger screen, with a transparent colour and one without.
    write_gif(path("frame.gif"), {"frame", w, h, 20, 9, 40, 30, true, 3, true});
    write_gif(path("frame-opaque.gif"), {"frame", w, h, 31, 2, 50, 50, false, -1});
    write_bmp(path("bgr24.bmp"), {"24", 24, false, 40, false}, w, h);
    write_bmp(path("topdown24.bmp"), {"24", 24, true, 40, false}, w, h);
    write_bmp(path("alpha32.bmp"), {"32", 32, false, 108, true}, w, h);
    write_bmp(path("p8.bmp"), {"8", 8, false, 40, false}, w, h);
    write_bmp(path("p1.bmp"), {"1", 1, true, 12, false}, w, h);
    write_bmp(path("w16.bmp"), {"16", 16, false, 40, true}, w, h);
    save_bytes(path("rle8.bmp"), rle_bmp(8, w, h, rle8Data(w, h)));

    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        QImage whole;
        ASSERT_TRUE(read_bitmap(whole, file));
        ASSERT_EQ(whole.size(), QSize(w, h));

        // Into boxes: wider, higher, tiny, and larger than the picture (kept whole).
        const QSize boxes[] = {{40, 40}, {30, 50}, {1, 1}, {200, 200}, {97, 10}};
        for (const QSize box : boxes) {
            QImage reduced;
            QSize full;
            ASSERT_TRUE(read_bitmap_for_box(reduced, file, box.width(), box.height(), full));
            EXPECT_EQ(full, QSize(w, h));
            const QSize kept = picture_io::fitted_size(w, h, box.width(), box.height()).boundedTo(whole.size());
            ASSERT_EQ(reduced.size(), kept) << box.width() << "x" << box.height();
            EXPECT_EQ(reduced.format(), whole.format());
            EXPECT_EQ(reduced, nearest(whole, kept)) << box.width() << "x" << box.height();
        }

        // The top-left corner, and a corner larger than the picture in one direction.
        const QSize corners[] = {{13, 9}, {w, 1}, {500, 20}, {1, 500}};
        for (const QSize corner : corners) {
            const Reduction topLeft = Reduction::topLeft(corner.width(), corner.height());
            const QImage part = decodeFile(file, &topLeft);
            EXPECT_EQ(part, whole.copy(QRect(QPoint(0, 0), corner.boundedTo(whole.size()))))
                << corner.width() << "x" << corner.height();
        }
    }
}

TEST(ReducedDecoding, PicturesOverTheBudgetAreRefusedWhateverIsKept)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    setMemoryBudget(qint64(4) << 20);
    const auto restore = qScopeGuard([] { setMemoryBudget(0); });

    const QString gif = tmp.filePath("bomb.gif");
    save_bytes(gif, gif_screen_bomb(46000, 46000));
    // Within the toolkit's own limits, over the budget: 1600 x 1000 x 3 bytes.
    const QString bmp = tmp.filePath("large.bmp");
    write_bmp(bmp, {"24", 24, false, 40, false}, 1600, 1000);
    const QString png = tmp.filePath("large.png");
    write_png(png, {"rgb", PNG_COLOR_TYPE_RGB, 8, false, false}, 1600, 1000);

    struct Case { QString path; QString size; } cases[] = {
        {gif, QStringLiteral("46000 x 46000")}, {bmp, QStringLiteral("1600 x 1000")}, {png, QStringLiteral("1600 x 1000")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QImage img;
        QSize full;
        try {
            read_bitmap_for_box(img, c.path, 150, 150, full);
            ADD_FAILURE() << "read";
        } catch (const FileError &e) {
            EXPECT_TRUE(QString::fromLocal8Bit(e.what()).contains(c.size)) << e.what();
        }
        const Reduction corner = Reduction::topLeft(160, 270);
        EXPECT_THROW(decodeFile(c.path, &corner), FileError);
        EXPECT_TRUE(img.isNull());
    }

    // Inside the budget the same large pictures come reduced.
    setMemoryBudget(qint64(8) << 20);
    for (const QString &file : {bmp, png}) {
        QImage img;
        QSize full;
        ASSERT_TRUE(read_bitmap_for_box(img, file, 150, 150, full));
        EXPECT_EQ(img.size(), QSize(150, 93));
        EXPECT_EQ(full, QSize(1600, 1000));
    }
}
