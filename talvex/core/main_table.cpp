// The panorama model's table view and resize.
#include "main_model.h"
#include "output_set.h"

#include "file_pano.h"
#include "picture_files.h"

#include <QImage>

#include <algorithm>
#include <cstring>

namespace talvex {

QString MAIN::PrepareTable(const TableParams &params, TableBuild &out) const
{
    // Refuses to build a table unless Buffer matches the sizes, there is at least one layer and a
    // panorama has been made or loaded; the model is read only, so nothing changes on refusal.
    if (!Consistent() || ViewPoints <= 0 || !HasData)
        return QStringLiteral("Нет данных");
    TableGeometry geometry;
    const QString problem = tableGeometry(PanoWidth, PanoHeight, params, geometry);
    if (!problem.isEmpty())
        return problem;
    // Both sizes go through PanoBytes, so an overflowing size gives -1; the test below rejects it,
    // and a zero size, as a lack of memory. E.g. width 800, table height 600, 3 layers: 1,440,000
    // bytes a layer, 4,320,000 in all.
    const qint64 layerBytes = PanoBytes(params.width, geometry.height, 1);
    const qint64 bytes = PanoBytes(params.width, geometry.height, ViewPoints);
    ByteBuffer pixels;
    if (bytes <= 0 || !pixels.allocate(bytes))
        return QString::fromLatin1(NoMemoryText);
    // The background is drawn once into layer 0 and copied to every other layer; l * layerBytes is
    // a 64-bit product.
    drawTableBackground(pixels.data(), params, geometry);
    for (int l = 1; l < ViewPoints; ++l)
        std::memcpy(pixels.data() + l * layerBytes, pixels.data(), size_t(layerBytes));
    // The source points into Buffer in place, so the panorama must not be edited or resized until
    // the build has run.
    out.source = Pixels();
    out.params = params;
    out.geometry = geometry;
    out.pixels = std::move(pixels);
    return QString();
}

void MAIN::AdoptTable(TableBuild &&build)
{
    // TableLayers comes from the source the build read, so later edits of the panorama leave the
    // table's layer count as it was.
    TableBuffer = std::move(build.pixels);
    TableWidth = build.params.width;
    TableHeight = build.geometry.height;
    TableLayers = build.source.layers;
}

bool MAIN::MakeTable(int width, int rowHeight, int border, int gap, int frame, quint32 backgroundColour,
                     quint32 frameColour)
{
    TableBuild build;
    const QString problem =
        PrepareTable({width, rowHeight, border, gap, frame, backgroundColour, frameColour}, build);
    if (!problem.isEmpty()) {
        if (ShowMessage)
            ShowMessage(problem);
        return false;
    }
    // Prepare, run and adopt follow each other with no edit between, so the source the build reads
    // is still the live buffer.
    build.Run(0);
    AdoptTable(std::move(build));
    return true;
}

bool MAIN::ShowTable(QImage &bitmap, int layer) const
{
    const PanoPixels table = TablePixels();
    // The stored sizes are checked against the buffer's length before any bytes are read.
    if (layer < 0 || layer >= table.layers || table.width <= 0 || table.height <= 0
        || TableBuffer.size() != PanoBytes(table.width, table.height, table.layers))
        return false;
    QImage picture(table.width, table.height, QImage::Format_BGR888);
    if (picture.isNull())
        return false;
    const unsigned char *rows = table.layer(layer);
    const size_t rowBytes = size_t(table.width) * 3;
    // Rows are copied one by one because QImage pads each scan line to a multiple of 4 bytes:
    // width 5 gives 15 bytes of pixels in a 16-byte line.
    for (int y = 0; y < table.height; ++y)
        std::memcpy(picture.scanLine(y), rows + y * rowBytes, rowBytes);
    // bitmap is replaced only here, after the picture is complete.
    bitmap = std::move(picture);
    return true;
}

namespace {

// The table pictures, each written into output.
void writeTables(const PanoPixels &table, const QString &name, const QString &ext, const FILE_PANO &writer,
                       OutputSet &output)
{
    // Files are numbered from 1 while layers count from 0: three layers named "t" with ".png" give
    // t_1.png, t_2.png and t_3.png; a single layer gives t.png.
    for (int i = 1; i <= table.layers; ++i) {
        const QString file = output.path(table.layers == 1 ? name + ext : name + QLatin1Char('_') + QString::number(i) + ext);
        // The layer's rows as they lie in the buffer; the writers read them in place.
        const QImage picture(table.layer(i - 1), table.width, table.height, qint64(table.width) * 3,
                             QImage::Format_BGR888);
        // ".bmp" and ".png" fall through to save_bitmap.
        if (ext == QLatin1String(".gif"))
            writer.SaveGIF(file, picture);
        else if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
            writer.SaveJPEG(file, picture);
        else
            save_bitmap(picture, file, false, writer.JpegQuality);
    }
}

} // namespace

bool MAIN::SaveTable(const QString &name, const QString &ext) const
{
    static const QStringList kExtensions = {QStringLiteral(".bmp"), QStringLiteral(".png"), QStringLiteral(".gif"),
                                            QStringLiteral(".jpg"), QStringLiteral(".jpeg")};
    const PanoPixels table = TablePixels();
    if (!kExtensions.contains(ext) || table.layers <= 0
        || TableBuffer.size() != PanoBytes(table.width, table.height, table.layers))
        return false;
    // The writers of the image sets: GIF without a transparent colour, JPEG of quality 90.
    const FILE_PANO writer;
    // The pictures are one set: put in place together once all are written, or none.
    OutputSet output;
    // Nothing is committed until every layer has been written; a FileError leaves the set
    // uncommitted and is rethrown as the set's own failure.
    try {
        writeTables(table, name, ext, writer, output);
        output.commit();
    } catch (const FileError &e) {
        throw output.failure(e); // the set, not committed, is discarded as it goes
    }
    return true;
}


QString MAIN::PrepareResize(int width, int height, ResizeBuild &out) const
{
    if (!Consistent() || ViewPoints <= 0)
        return QStringLiteral("Нет данных");
    // A side of 0 or below becomes 1, so the new buffer is never empty.
    width = std::max(width, 1);
    height = std::max(height, 1);
    ByteBuffer pixels;
    const qint64 bytes = PanoBytes(width, height, ViewPoints);
    if (bytes <= 0 || !pixels.allocate(bytes))
        return QString::fromLatin1(NoMemoryText);
    out.source = Pixels();
    out.width = width;
    out.height = height;
    out.pixels = std::move(pixels);
    return QString();
}

bool MAIN::AdoptResize(ResizeBuild &&build)
{
    const PanoPixels now = Pixels();
    // The build is adopted only if it was prepared from this very buffer, checked by its address
    // and sizes, and its pixels have the size of the new panorama.
    if (!Consistent() || now.data != build.source.data || now.width != build.source.width
        || now.height != build.source.height || now.layers != build.source.layers
        || build.pixels.size() != PanoBytes(build.width, build.height, build.source.layers))
        return false;
    // The old panorama becomes the undo copy as it is; the copy it replaces is freed.
    BackupBuffer.clear();
    BackupBuffer.swap(Buffer);
    BackupWidth = PanoWidth;
    BackupHeight = PanoHeight;
    BackupViewPoints = ViewPoints;
    m_hasBackup = true;
    Buffer = std::move(build.pixels);
    PanoWidth = build.width;
    PanoHeight = build.height;
    // The layer count is the same before and after a resize, so the next build's view points are
    // reset to it.
    BuildViewPoints = ViewPoints;
    HasData = true;
    return true;
}

bool MAIN::Resample(int width, int height)
{
    ResizeBuild build;
    const QString problem = PrepareResize(width, height, build);
    if (!problem.isEmpty()) {
        if (ShowMessage)
            ShowMessage(problem);
        return false;
    }
    build.Run(0);
    return AdoptResize(std::move(build));
}

} // namespace talvex
