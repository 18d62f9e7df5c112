#include "picture_files.h"
#include "picture_fixtures.h"
#include "picture_size.h"
#include "process_usage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

struct Dir
{
    QTemporaryDir tmp;
    QString operator()(const QString &name) const { return tmp.path() + '/' + name; }
};

// The size the header gives must be the size the decoder gives.
void expectSameSizeAsDecoded(const QString &path)
{
    SCOPED_TRACE(path.toStdString());
    QImage decoded;
    ASSERT_TRUE(read_bitmap(decoded, path));
    QSize size;
    ASSERT_TRUE(read_picture_size(size, path));
    EXPECT_EQ(size, decoded.size());
}

} // namespace

TEST(PictureSize, HeaderGivesTheDecodedSize)
{
    Dir dir;
    // Our own writers, odd sizes, wide and tall.
    for (const char *ext : {".png", ".jpg", ".JPEG", ".gif", ".bmp"})
        for (QSize s : {QSize(1, 1), QSize(37, 5), QSize(3, 301)}) {
            const QString path = dir(QStringLiteral("p%1x%2%3").arg(s.width()).arg(s.height()).arg(ext));
            ASSERT_TRUE(save_bitmap(photo_like(s.width(), s.height()), path, false, 90));
            expectSameSizeAsDecoded(path);
        }
    // Files from other writers: a progressive JPEG behind an application segment (the test
    // writer adds JFIF), an interlaced PNG, top-down and old-header BMPs, a GIF whose first
    // frame is smaller than its screen.
    std::vector<uchar> grey(40 * 24, 128);
    write_jpeg_raw(dir("prog.jpg"), grey, 40, 24, JCS_GRAYSCALE, 1, 80, true);
    expectSameSizeAsDecoded(dir("prog.jpg"));
    write_png(dir("inter.png"), PngKind{"rgb interlaced", PNG_COLOR_TYPE_RGB, 8, true, false}, 33, 17);
    expectSameSizeAsDecoded(dir("inter.png"));
    write_bmp(dir("down.bmp"), BmpKind{"24 top-down", 24, true, 40, false}, 13, 9);
    expectSameSizeAsDecoded(dir("down.bmp"));
    write_bmp(dir("core.bmp"), BmpKind{"24 core", 24, false, 12, false}, 11, 7);
    expectSameSizeAsDecoded(dir("core.bmp"));
    write_gif(dir("frame.gif"), GifKind{"inset", 30, 20, 4, 3, 10, 8, false, -1});
    expectSameSizeAsDecoded(dir("frame.gif"));
}

TEST(PictureSize, BadFilesRaiseAndUnknownExtensionsAreRefused)
{
    Dir dir;
    QSize size(5, 5);
    EXPECT_FALSE(read_picture_size(size, dir("a.tif")));
    EXPECT_EQ(size, QSize(5, 5));

    ASSERT_TRUE(save_bitmap(photo_like(8, 8), dir("real.png"), false, 90));
    const QByteArray png = load_bytes(dir("real.png"));
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"missing.png", QByteArray()},
        {"empty.jpg", ""},
        {"text.gif", "hello, this is not a GIF"},
        {"png-named.bmp", png},
        {"cut.png", png.left(20)},
        {"no-frame.jpg", QByteArray("\xFF\xD8\xFF\xE0\x00\x04zz\xFF\xD9", 10)},
        {"zero-width.gif", QByteArray("GIF89a\x00\x00\x05\x00", 10)},
        // A start marker, then 40 MB without a marker: walked to its end, no frame header found.
        {"no-marker.jpg", QByteArray("\xFF\xD8", 2) + QByteArray(40 << 20, '\0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.isNull())
            save_bytes(dir(c.name), c.bytes);
        try {
            read_picture_size(size, dir(c.name));
            ADD_FAILURE() << "no FileError";
        } catch (const FileError &e) {
            EXPECT_EQ(e.fileName(), dir(c.name));
            if (QLatin1String(c.name) == QLatin1String("no-marker.jpg"))
                EXPECT_EQ(e.reason(), reasonText(Reason::JpegNoFrameHeader));
        }
        EXPECT_EQ(size, QSize(5, 5));
    }
}

TEST(PictureSize, AJpegFrameHeaderIsFoundBehindAnyAmountOfSegments)
{
    // 300 comment segments of 64 KB (20 MB of metadata, as large EXIF or XMP blocks make) before
    // the frame header: the size is found and the picture loads.
    Dir dir;
    ASSERT_TRUE(save_bitmap(photo_like(64, 48), dir("plain.jpg"), false, 90));
    const QByteArray plain = load_bytes(dir("plain.jpg"));
    const QByteArray comment = QByteArray("\xFF\xFE\xFF\xFF", 4) + QByteArray(65533, 'c');
    QByteArray metadata;
    for (int i = 0; i < 300; ++i)
        metadata += comment;
    save_bytes(dir("metadata.jpg"), plain.left(2) + metadata + plain.mid(2));
    QSize size;
    ASSERT_TRUE(read_picture_size(size, dir("metadata.jpg")));
    EXPECT_EQ(size, QSize(64, 48));
    QImage withMetadata, without;
    ASSERT_TRUE(read_bitmap(withMetadata, dir("metadata.jpg")));
    ASSERT_TRUE(read_bitmap(without, dir("plain.jpg")));
    EXPECT_EQ(withMetadata, without);

    // 256 MB of comment segments, or 128 MB of nothing, and no frame header (sparse: no room on
    // the disk): refused, the segments skipped by their lengths, holding a few kilobytes.
    const qint64 segments = 4096, length = 2 + 65535;
    {
        QFile f(dir("comments.jpg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(2 + segments * length));
        ASSERT_EQ(f.write("\xFF\xD8", 2), 2);
        for (qint64 k = 0; k < segments; ++k)
            ASSERT_TRUE(f.seek(2 + k * length) && f.write("\xFF\xFE\xFF\xFF", 4) == 4);
    }
    save_bytes(dir("nothing.jpg"), QByteArray("\xFF\xD8", 2));
    {
        QFile f(dir("nothing.jpg"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.resize(qint64(128) << 20));
    }
    for (const char *name : {"comments.jpg", "nothing.jpg"}) {
        SCOPED_TRACE(name);
        QString sizeReason, readReason;
        const usage::Cost cost = usage::cost_of([&] {
            try {
                read_picture_size(size, dir(name));
            } catch (const FileError &e) {
                sizeReason = e.reason();
            }
        });
        try {
            QImage img;
            read_bitmap(img, dir(name));
        } catch (const FileError &e) {
            readReason = e.reason();
        }
        EXPECT_EQ(sizeReason, reasonText(Reason::JpegNoFrameHeader));
        EXPECT_EQ(readReason, reasonText(Reason::JpegNoFrameHeader));
        if (cost.peakRise >= 0) {
            EXPECT_LT(cost.peakRise, qint64(8) << 20);
        }
        if (cost.read >= 0 && QLatin1String(name) == QLatin1String("comments.jpg")) {
            EXPECT_LT(cost.read, segments * length / 8);
        }
    }
}
