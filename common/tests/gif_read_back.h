#pragma once
// GIF files read back with giflib for tests: the whole file, each frame's control block,
// the looping extension and a frame's pixels.

#include <QImage>
#include <QString>

#include <gif_lib.h>

#include <cstring>
#include <memory>

namespace fixtures {

struct GifCloser
{
    void operator()(GifFileType *gif) const { DGifCloseFile(gif, nullptr); }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

// The whole file as giflib reads it; null when giflib cannot read it whole.
inline GifPtr slurp(const QString &path)
{
    int error = 0;
    GifPtr gif(DGifOpenFileName(path.toLocal8Bit().constData(), &error));
    if (gif && DGifSlurp(gif.get()) != GIF_OK)
        gif.reset();
    return gif;
}

inline GraphicsControlBlock control_of(GifFileType *gif, int frame)
{
    GraphicsControlBlock gcb{};
    gcb.DelayTime = -1; // no control block
    DGifSavedExtensionToGCB(gif, frame, &gcb);
    return gcb;
}

// The looping extension's count, or -1 when the first frame carries none.
inline int loop_count(GifFileType *gif)
{
    const SavedImage &first = gif->SavedImages[0];
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock &b = first.ExtensionBlocks[i];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11
            && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
            const ExtensionBlock &data = first.ExtensionBlocks[i + 1];
            return data.Bytes[1] | (data.Bytes[2] << 8);
        }
    }
    return -1;
}

// Frame pixels through its palette, alpha 0 for the transparent index.
inline QImage frame_picture(GifFileType *gif, int frame)
{
    const SavedImage &img = gif->SavedImages[frame];
    const ColorMapObject *map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
    const int transparent = control_of(gif, frame).TransparentColor;
    QImage out(img.ImageDesc.Width, img.ImageDesc.Height, QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const int i = img.RasterBits[y * out.width() + x];
            const GifColorType &c = map->Colors[i];
            out.setPixel(x, y, qRgba(c.Red, c.Green, c.Blue, i == transparent ? 0 : 255));
        }
    return out;
}

} // namespace fixtures
