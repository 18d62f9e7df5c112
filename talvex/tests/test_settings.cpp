// Talvex_3D.ini: defaults, ranges, letter case and the order the keys are written in.
#include "build_pano.h"
#include "file_pano.h"
#include "picture_fixtures.h"
#include "settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talvex;

namespace {

using fixtures::load_bytes;
using fixtures::save_bytes;

struct Values
{
    int bmp, jpg, gif, png, update, threads, gifInterval;
    // The defaulted comparison lets EXPECT_EQ compare all seven values at once.
    bool operator==(const Values &) const = default;
};

Values readFrom(const QString &file)
{
    FILE_PANO fp;
    // Sentinels that no read result uses: the defaults expected after a missing file must then
    // come from ReadSettings itself, not from values left over by an earlier test in these
    // process-wide globals.
    fp.LimitBMP = fp.LimitJPG = fp.LimitGIF = fp.LimitPNG = 1;
    UPDATE_INTERVAL = THREADS = GIF_INTERVAL = -1;
    ReadSettings(file, fp);
    return {fp.LimitBMP, fp.LimitJPG, fp.LimitGIF, fp.LimitPNG, UPDATE_INTERVAL, THREADS, GIF_INTERVAL};
}

} // namespace

TEST(Settings, ReadingTable)
{
    const Values defaults{65000, 65000, 16000, 65000, 3, 1, 1000};
    struct Case
    {
        const char *what;
        const char *text; // nullptr: no file
        Values expected;
    };
    // Section and key names are matched regardless of letter case. The width limits are kept as
    // written, even when negative, zero or huge. Update interval and threads are clamped to 1..10
    // and the GIF interval to 10..10000. A value that is not a number, or is too large for int,
    // leaves the default.
    const Case cases[] = {
        {"no file", nullptr, defaults},
        {"empty file", "", defaults},
        {"EXPORT without GIF_INTERVAL", "[EXPORT]\nOTHER=5\n", defaults},
        {"every key, other letter case",
         "[width_limit]\nbmp=-70000\nJpg=1000\nGIF=0\npng=2000000000\n[Process]\nupdate_interval=7\nthreads=4\n[export]\ngif_interval=250\n",
         {-70000, 1000, 0, 2000000000, 7, 4, 250}},
        {"below the ranges", "[PROCESS]\nUPDATE_INTERVAL=0\nTHREADS=-3\n[EXPORT]\nGIF_INTERVAL=5\n", {65000, 65000, 16000, 65000, 1, 1, 10}},
        {"above the ranges", "[PROCESS]\nUPDATE_INTERVAL=11\nTHREADS=50\n[EXPORT]\nGIF_INTERVAL=20000\n", {65000, 65000, 16000, 65000, 10, 10, 10000}},
        {"no numbers", "[WIDTH_LIMIT]\nBMP=wide\nJPG=99999999999\n[PROCESS]\nTHREADS=two\n", defaults},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(QStringLiteral("Talvex_3D.ini"));
        // The file is removed first, so a case without text really has no file rather than the
        // previous case's one.
        QFile::remove(file);
        if (c.text)
            save_bytes(file, c.text);
        EXPECT_EQ(readFrom(file), c.expected);
    }
}

TEST(Settings, WritingKeepsTheOrderAndWhatElseTheFileHolds)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Talvex_3D.ini"));
    FILE_PANO fp;
    UPDATE_INTERVAL = 3;
    THREADS = 1;
    GIF_INTERVAL = 1000;
    WriteSettings(file, fp);
    // Default FILE_PANO limits. Sections are written in a fixed order, separated by blank lines.
    EXPECT_EQ(load_bytes(file), QByteArray("[WIDTH_LIMIT]\nBMP=65000\nJPG=65000\nGIF=16000\nPNG=65000\n\n"
                                          "[PROCESS]\nUPDATE_INTERVAL=3\nTHREADS=1\n\n"
                                          "[EXPORT]\nGIF_INTERVAL=1000\n"));

    // The user's file has a comment, CRLF line ends and a key the program does not know.
    save_bytes(file, "; mine\r\n[EXPORT]\r\nGIF_INTERVAL=20\r\nLOOP=1\r\n");
    fp.LimitGIF = -16000;
    THREADS = 8;
    WriteSettings(file, fp);
    // The comment, the unknown key and the CRLF line ends stay. GIF_INTERVAL is rewritten in
    // place, and the missing sections are appended after a blank line.
    EXPECT_EQ(load_bytes(file), QByteArray("; mine\r\n[EXPORT]\r\nGIF_INTERVAL=1000\r\nLOOP=1\r\n\r\n"
                                          "[WIDTH_LIMIT]\r\nBMP=65000\r\nJPG=65000\r\nGIF=-16000\r\nPNG=65000\r\n\r\n"
                                          "[PROCESS]\r\nUPDATE_INTERVAL=3\r\nTHREADS=8\r\n"));
    EXPECT_EQ(readFrom(file), (Values{65000, 65000, -16000, 65000, 3, 8, 1000}));
}
