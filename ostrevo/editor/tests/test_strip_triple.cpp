/*
 * Checks the editor's picture triple, a result file with "_foreground" and "_background"
 * companions beside it, from name derivation through opening, checking and saving, plus the
 * read-only settings file. tripleNames and saveNames derive the three names, and loadTriple turns
 * them into an OpenedTriple whose ok flag, messages and layers the cases inspect. checkSave is the
 * refusal step run before saveTriple writes anything. Fixtures such as tripleLayers and
 * writeTriple build the layers and files, and FullDisk supplies a folder whose space can run out.
 */
#include "editor_fixtures.h"
#include "editor_settings.h"
#include "full_disk.h"
#include "strip_triple.h"

#include <QDir>

#include <QFile>
#include <QTemporaryDir>

#include "output_set.h"
#include "picture_files.h"
#include "toolkit_reasons.h"

#include <unistd.h>

#include <gtest/gtest.h>

using namespace ostrevo_editor;
using namespace editor_fixtures;

TEST(EditorTriple, NamesFromTheResultFile)
{
    // Each row gives a result path and the extension, companion names and supported flag that
    // tripleNames must yield. The ending is lower-cased while the stem keeps its case, and only
    // the part after the last dot counts, so "a.b.png" keeps "a.b".
    struct Case {
        const char *file, *extension, *source, *background;
        bool supported;
    } cases[] = {
        {"/p/pano.jpg", ".jpg", "/p/pano_foreground.jpg", "/p/pano_background.jpg", true},
        {"/p/PANO.JPG", ".jpg", "/p/PANO_foreground.jpg", "/p/PANO_background.jpg", true},
        {"/p/a.b.png", ".png", "/p/a.b_foreground.png", "/p/a.b_background.png", true},
        {"/p/x.jpeg", "jpeg", "/p/x._foregroundjpeg", "/p/x._backgroundjpeg", false},
    };
    for (const Case &c : cases) {
        const TripleNames n = tripleNames(QString::fromUtf8(c.file));
        EXPECT_EQ(n.extension, QLatin1String(c.extension)) << c.file;
        EXPECT_EQ(n.source, QString::fromUtf8(c.source)) << c.file;
        EXPECT_EQ(n.background, QString::fromUtf8(c.background)) << c.file;
        // The ".jpeg" row is the one that supported() rejects.
        EXPECT_EQ(n.supported(), c.supported) << c.file;
    }
    // A save cuts the chosen ending only when the name already has it.
    EXPECT_EQ(saveNames(QStringLiteral("/p/PANO.JPG"), extensionOfFilter(1)).result, QStringLiteral("/p/PANO.jpg"));
    // Filter 2 is ".png" and "pano.jpg" ends otherwise, so the ending is added rather than
    // swapped, giving "pano.jpg.png".
    EXPECT_EQ(saveNames(QStringLiteral("/p/pano.jpg"), extensionOfFilter(2)).result, QStringLiteral("/p/pano.jpg.png"));
    // A name with no ending takes filter 3's ".bmp" for its companions too, here
    // "_background.bmp".
    EXPECT_EQ(saveNames(QStringLiteral("/p/pano"), extensionOfFilter(3)).background, QStringLiteral("/p/pano_background.bmp"));
    // filterOfExtension is the inverse of extensionOfFilter: ".png" maps back to filter 2.
    EXPECT_EQ(filterOfExtension(QStringLiteral(".png")), 2);
}

TEST(EditorTriple, ResultOnlyTripleMakesUpItsCompanions)
{
    QTemporaryDir dir;
    const Layers layers = tripleLayers(40, 12);
    // Upper-case ending: the companions are looked for with ".jpg".
    save_bitmap(layers.result, dir.filePath(QStringLiteral("pano.BMP")), false, 100);
    // The "r" argument leaves strip.png without companions, as the two not-found messages below
    // require. The ".BMP" result beside it is checked at the end.
    writeTriple(dir.filePath(QStringLiteral("strip")), QStringLiteral(".png"), layers, QStringLiteral("r"));

    const OpenedTriple opened = loadTriple(dir.filePath(QStringLiteral("strip.png")));
    ASSERT_TRUE(opened.ok);
    // Missing companions are not a refusal: opening succeeds with one message for each, foreground
    // first.
    ASSERT_EQ(opened.messages.size(), 2);
    EXPECT_EQ(opened.messages[0], fileNotFoundMessage(dir.filePath(QStringLiteral("strip_foreground.png"))));
    EXPECT_EQ(opened.messages[1], fileNotFoundMessage(dir.filePath(QStringLiteral("strip_background.png"))));
    // A made-up foreground is the result's own pixels.
    EXPECT_TRUE(samePixels(opened.layers.source, layers.result));
    // Every row of the background takes the colour of the row's first pixel.
    ASSERT_EQ(opened.layers.background.size(), layers.result.size());
    // Layers hold three bytes per pixel, so pixel x of background row y starts at x*3 and must
    // equal bytes 0..2 of the result row, which are its first pixel.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(0, memcmp(opened.layers.background.constScanLine(y) + x * 3, layers.result.constScanLine(y), 3));

    const OpenedTriple upper = loadTriple(dir.filePath(QStringLiteral("pano.BMP")));
    ASSERT_TRUE(upper.ok);
    // The result's ending is lower-cased for the companions, so "pano.BMP" looks for
    // "pano_foreground.bmp".
    EXPECT_EQ(upper.messages[0], fileNotFoundMessage(dir.filePath(QStringLiteral("pano_foreground.bmp"))));
}

TEST(EditorTriple, OpenRefusesOrRepairsBadFiles)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("t"));
    const Layers layers = tripleLayers(30, 10);
    writeTriple(base, QStringLiteral(".bmp"), layers);
    // A full triple opens silently, each layer from its own file.
    OpenedTriple opened = loadTriple(base + QStringLiteral(".bmp"));
    ASSERT_TRUE(opened.ok);
    EXPECT_TRUE(opened.messages.isEmpty());
    EXPECT_TRUE(sameLayers(opened.layers, layers));

    // A background of another size is left over from another picture: made up anew.
    save_bitmap(tagged(31, 10, 30), base + QStringLiteral("_background.bmp"), false, 100);
    opened = loadTriple(base + QStringLiteral(".bmp"));
    ASSERT_TRUE(opened.ok);
    // There is exactly one message, naming the replaced background, and the foreground still loads
    // from its own file.
    ASSERT_EQ(opened.messages.size(), 1);
    EXPECT_TRUE(opened.messages[0].contains(base + QStringLiteral("_background.bmp")));
    EXPECT_TRUE(samePixels(opened.layers.background, backgroundFromRows(layers.result)));

    // A companion with alpha becomes a 24-bit layer.
    QImage withAlpha = layers.source.convertToFormat(QImage::Format_ARGB32);
    // A non-opaque pixel makes sure the saved companion really carries alpha.
    withAlpha.setPixel(0, 0, qRgba(1, 2, 3, 4));
    save_bitmap(withAlpha, dir.filePath(QStringLiteral("a_foreground.png")), true, 100);
    save_bitmap(layers.result, dir.filePath(QStringLiteral("a.png")), false, 100);
    opened = loadTriple(dir.filePath(QStringLiteral("a.png")));
    ASSERT_TRUE(opened.ok);
    // Loaded layers come out as 24-bit BGR888 whatever format the file held.
    EXPECT_EQ(opened.layers.source.format(), QImage::Format_BGR888);
    EXPECT_EQ(opened.layers.source.size(), layers.result.size());

    // Refused: a missing result, an unknown ending, a damaged companion.
    EXPECT_FALSE(loadTriple(dir.filePath(QStringLiteral("none.bmp"))).ok);
    // The bytes are a valid BMP, yet the ".jpeg" ending alone refuses the file, with a single
    // message.
    QFile::copy(base + QStringLiteral(".bmp"), dir.filePath(QStringLiteral("t2.jpeg")));
    opened = loadTriple(dir.filePath(QStringLiteral("t2.jpeg")));
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.messages.size(), 1);
    QFile damaged(base + QStringLiteral("_foreground.bmp"));
    // Cut to 60 bytes, the foreground no longer reads. Unlike a missing companion, this refuses
    // the whole triple and names the file in the last message.
    ASSERT_TRUE(damaged.resize(60));
    opened = loadTriple(base + QStringLiteral(".bmp"));
    EXPECT_FALSE(opened.ok);
    EXPECT_TRUE(opened.messages.last().contains(QStringLiteral("_foreground.bmp")));
}

TEST(EditorTriple, SaveWritesAllThreeOrNothing)
{
    QTemporaryDir dir;
    const Layers layers = tripleLayers(25, 8);
    // Each supported ending must round-trip. checkSave and saveTriple return an empty string on
    // success, and the reopened triple opens without messages.
    for (const char *ext : {".png", ".bmp", ".jpg"}) {
        const TripleNames names = saveNames(dir.filePath(QStringLiteral("out")), QLatin1String(ext));
        ASSERT_EQ(checkSave(layers, names), QString());
        ASSERT_EQ(saveTriple(layers, names), QString());
        const OpenedTriple back = loadTriple(names.result);
        ASSERT_TRUE(back.ok) << ext;
        EXPECT_TRUE(back.messages.isEmpty()) << ext;
        // JPEG is lossy, so pixel equality is checked only for PNG and BMP.
        if (QLatin1String(ext) != QLatin1String(".jpg")) {
            EXPECT_TRUE(sameLayers(back.layers, layers)) << ext;
        }
    }
    // Too wide for JPEG: nothing is written.
    Layers wide = tripleLayers(65501, 1);
    const TripleNames names = saveNames(dir.filePath(QStringLiteral("wide")), QStringLiteral(".jpg"));
    // checkSave only inspects, so its refusal names the file that would fail and nothing is
    // written. The 5 by 5 case shows the refusal is about width, not about the ending.
    EXPECT_TRUE(checkSave(wide, names).contains(names.result));
    EXPECT_TRUE(checkSave(tripleLayers(5, 5), names).isEmpty());
    Layers noBackground = tripleLayers(5, 5);
    noBackground.background = QImage();
    // A null background layer is refused by naming the background file.
    EXPECT_TRUE(checkSave(noBackground, names).contains(names.background));

    // A name that is empty or blanks only, as a save dialog may give: nothing is written, here or
    // in the current folder.
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    // The expected refusal is the NameNotGiven reason with the file-name field label filled into
    // its placeholder.
    const QString refusal = reasonText(Reason::NameNotGiven).arg(QStringLiteral("Имя файла"));
    // Empty, blanks only, a blank file name in a real folder, and a folder path ending in a slash
    // all count as no name, both for the triple and for a single picture.
    for (const QString &chosen : {QString(), QStringLiteral("  "), dir.filePath(QStringLiteral(" ")), dir.path() + QLatin1Char('/')}) {
        const TripleNames blank = saveNames(chosen, QStringLiteral(".png"));
        EXPECT_EQ(checkSave(tripleLayers(5, 5), blank), refusal) << chosen.toStdString();
        EXPECT_EQ(checkSavePicture(tripleLayers(5, 5).result, blank.result, blank.extension), refusal);
    }
    // The current folder was switched to an empty one, so any file created from a relative blank
    // name would show up here, hidden ones included.
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QDir::setCurrent(before);
    // A name of one blank between others is a name.
    EXPECT_EQ(checkSave(tripleLayers(5, 5), saveNames(dir.filePath(QStringLiteral("a b")), QStringLiteral(".png"))), QString());
}

// The triple replaces files that are symbolic links through the links, and files of several
// names in place: the link's target and the other name show the new triple.
TEST(EditorTriple, SaveWritesThroughLinksAndKeepsOtherNames)
{
    QTemporaryDir dir, elsewhere;
    const TripleNames names = saveNames(dir.filePath(QStringLiteral("strip")), QStringLiteral(".bmp"));
    const Layers earlier = tripleLayers(6, 4);
    ASSERT_EQ(saveTriple(earlier, names), QString());
    const QString target = elsewhere.filePath(QStringLiteral("strip.bmp")), other = elsewhere.filePath(QStringLiteral("fore.bmp"));
    // The result is moved away and replaced by a symbolic link to it, and the foreground then
    // gains a second hard-link name.
    ASSERT_TRUE(QFile::rename(names.result, target));
    ASSERT_TRUE(QFile::link(target, names.result));
    ASSERT_EQ(::link(QFile::encodeName(names.source).constData(), QFile::encodeName(other).constData()), 0);
    auto bytes = [](const QString &file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    const QByteArray oldSource = bytes(other);

    ASSERT_EQ(saveTriple(tripleLayers(9, 5), names), QString());
    // The save replaced neither the link nor the second name. The link stays a link, its target
    // holds the 9 by 5 picture, and the other name shows the new foreground bytes.
    EXPECT_TRUE(QFileInfo(names.result).isSymLink());
    QImage result;
    ASSERT_TRUE(read_bitmap(result, target));
    EXPECT_EQ(result.size(), QSize(9, 5));
    EXPECT_NE(bytes(other), oldSource);
    EXPECT_EQ(bytes(other), bytes(names.source));
}

TEST(EditorTriple, ASaveThatFailsOnAnyFileLeavesTheEarlierTripleWhole)
{
    QTemporaryDir tmp;
    FullDisk disk(tmp.filePath(QStringLiteral("disk")));
    // disk(name) gives a path inside the FullDisk folder, whose space fill() later uses up.
    const TripleNames names = saveNames(disk(QStringLiteral("strip")), QStringLiteral(".bmp"));
    ASSERT_EQ(saveTriple(tripleLayers(6, 4), names), QString());
    auto bytes = [&] {
        QByteArrayList all;
        for (const QString &file : {names.result, names.source, names.background}) {
            QFile f(file);
            all << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        }
        return all;
    };
    // These are byte copies of all three files, empty for any that cannot be read, taken so that
    // each failing save can be shown to change nothing.
    const QByteArrayList earlier = bytes();
    // The background's name taken by a folder: the first two must not be replaced either.
    ASSERT_TRUE(QFile::remove(names.background));
    // A folder under the background's name makes that write fail after the first two could already
    // have succeeded.
    ASSERT_TRUE(QDir().mkdir(names.background));
    EXPECT_TRUE(saveTriple(tripleLayers(9, 5), names).contains(names.background));
    EXPECT_EQ(bytes().mid(0, 2), earlier.mid(0, 2));
    ASSERT_TRUE(QDir().rmdir(names.background));
    // Saving the same 6 by 4 layers again yields byte-identical files, which restores the earlier
    // triple for the full-disk round.
    ASSERT_EQ(saveTriple(tripleLayers(6, 4), names), QString());
    ASSERT_EQ(bytes(), earlier);

    // A full disk: the same.
    disk.fill();
    // The refusal begins with the fixed save-failure text.
    EXPECT_TRUE(saveTriple(tripleLayers(40, 30), names).startsWith(QStringLiteral("Не удалось сохранить файл")));
    EXPECT_EQ(bytes(), earlier);
    // Exactly three entries remain, so a failed save leaves no partial or temporary files on the
    // disk.
    EXPECT_EQ(disk.entries().size(), 3) << disk.entries().join(u' ').toStdString();
}

TEST(EditorSettingsFile, ReadsWorkFolderAndStyleOnly)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Ostrevo.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A UTF-8 byte-order mark, CRLF line ends and an unrelated FFMPEG key must not disturb the
    // reading of TEMP_DIR and STYLE.
    f.write("\xEF\xBB\xBF[COMMON]\r\nFFMPEG=/usr/bin/ffmpeg\r\nTEMP_DIR=/data/work\r\n[FORM]\r\nSTYLE=Luna\r\n");
    f.close();
    auto bytes = [&] {
        QFile in(ini);
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    };
    const QByteArray before = bytes();
    const EditorSettings s = readEditorSettings(ini);
    // A trailing slash is added to the work folder when it is missing.
    EXPECT_EQ(s.workFolder, QStringLiteral("/data/work/"));
    EXPECT_EQ(s.style, QStringLiteral("Luna"));
    EXPECT_EQ(bytes(), before); // never written

    // Without STYLE the stored default.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[COMMON]\nTEMP_DIR=/w/\n");
    f.close();
    // With no STYLE key the style falls back to "Cyan Night", whereas a missing file leaves it
    // empty.
    EXPECT_EQ(readEditorSettings(ini).style, QStringLiteral("Cyan Night"));
    // Without the file the start-up style stays and the work folder is the per-user one.
    QTemporaryDir temp;
    const ScopedTmpDir tmpdir(temp.path());
    const EditorSettings none = readEditorSettings(dir.filePath(QStringLiteral("none.ini")));
    EXPECT_TRUE(none.style.isEmpty());
    // With ScopedTmpDir pointing at temp, the fallback work folder is the "Zirn-" entry under it.
    EXPECT_TRUE(none.workFolder.startsWith(temp.path() + QStringLiteral("/Zirn-"))) << none.workFolder.toStdString();
}
