#pragma once
// Image sets: the layers of a panorama written as ordinary picture files, each layer cut into
// vertical parts no wider than the width limit of its format. Layer L (from 1), part P (from
// 1, left to right) is the file base + "_" + L + "_" + P + ext, numbers in plain decimal,
// for example pano_1_1.jpg, pano_1_2.jpg, pano_2_1.jpg; the suffix is written for every set,
// also for one layer of one part. ext is ".bmp", ".png", ".jpg", ".jpeg" or ".gif".
//
// The split: with the limit Lim and a layer W pixels wide, ceil(W / Lim) parts; part k holds
// the columns (k-1)*Lim .. min(k*Lim, W) - 1 and all rows.

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace talvex {

// The limit taken when a stored limit is below 1: no split.
inline constexpr qint64 NoSplitLimit = 1000000000;

// The widest and highest picture a format holds: 65500 for JPEG, 65535 for GIF, and for BMP
// and PNG the widest picture the picture readers take back. 0 for other extensions.
qint64 FormatMaxSide(const QString &ext);
// The width at which layers are cut as ext for the stored limit (a hand-edited settings file
// can hold anything): NoSplitLimit for a limit below 1, otherwise the limit, never more than
// the format holds.
qint64 EffectiveLimit(const QString &ext, qint64 storedLimit);

struct PartSpan
{
    qint64 left = 0;
    qint64 width = 0;
};
// The parts of a layer `width` pixels wide cut at limit (at least 1).
std::vector<PartSpan> SplitParts(qint64 width, qint64 limit);
// base + "_" + layer + "_" + part + ext.
QString PartFileName(const QString &base, qint64 layer, qint64 part, const QString &ext);

class FILE_PANO
{
public:
    // Of the set found by the last GetPanoInfo: folder + "/" + base name without suffix and
    // extension; the extension of the chosen file (case kept); the text of the last failure.
    QString Base;
    QString Ext;
    QString Error;
    // Width: the sum of the widths of layer 1's parts; Height: the height of its parts.
    qint64 Width = 0;
    qint64 Height = 0;
    qint64 Layers = 0;
    qint64 Parts = 0; // parts of each layer (a set whose layers differ is not opened)
    int JpegQuality = 90;
    // Width limits per format: above 0 split at that width, below 1 no split (the magnitude
    // is kept for when splitting is switched on again).
    int LimitBMP = 65000;
    int LimitJPG = 65000; // ".jpg" and ".jpeg"
    int LimitGIF = 16000;
    int LimitPNG = 65000;

    // The stored limit of ext; 0 for an extension outside the table.
    int StoredLimit(const QString &ext) const;
    // Why layers of width x height cannot be written as ext with the present limits (a side
    // the format cannot hold); empty when they can.
    QString SizeProblem(const QString &ext, qint64 width, qint64 height) const;
    // The number of parts a layer of that width gives as ext.
    qint64 PartCount(const QString &ext, qint64 width) const;

    // Writes one layer (any QImage; BGR888 is read in place, part by part, without a copy) as
    // base_layer_1 ... base_layer_n + ext. False, writing nothing, for an extension outside
    // the table. Raises FileError naming the part file that could not be written; parts
    // written before it stay.
    bool Save(const QString &base, const QString &ext, int layer, int layerCount, const QImage &bitmap) const;
    // The picture whole as one JPEG file of quality JpegQuality.
    bool SaveJPEG(const QString &file, const QImage &bitmap) const;
    // The picture whole as one GIF file, without a transparent colour or looping.
    bool SaveGIF(const QString &file, const QImage &bitmap) const;
    // One layer as the parts prefix + P + ext; only ".png", ".jpg" and ".gif" are written.
    bool PublishPano(const QString &prefix, const QString &ext, const QImage &bitmap) const;

    // Finds the set that file belongs to (from any of its files), or takes file as a single
    // picture, and fills Base, Ext, Width, Height, Layers, Parts from the files' headers. False
    // with Error set when a file of the set is missing or unreadable or the size is empty.
    bool GetPanoInfo(const QString &file);
    // Reads every part of the set found by the last GetPanoInfo into buffer: Layers layers of
    // width x height pixels, 3 bytes blue, green, red, rows from the top. Pixels of a part
    // outside width x height are left out. False with Error set on a failure.
    bool Load(unsigned char *buffer, qint64 width, qint64 height);

private:
    // Writes bitmap cut at ext's limit, part P as nameOf(P).
    template <typename NameOf>
    void writeParts(const QString &ext, const QImage &bitmap, NameOf nameOf) const;
    void writePart(const QString &ext, const QImage &part, const QString &file) const;

    // The files of the set found, per layer, per part.
    std::vector<std::vector<QString>> m_files;
};

// The image-set module of the running program: created with the main window, deleted when
// it closes.
extern FILE_PANO *FP;

} // namespace talvex
