#pragma once
// The picture routines that tune a turntable frame: cutting a turned and scaled rectangle out
// of a picture, the brightness / contrast / gamma curve, and the line-interlaced overlay that
// compares two frames. Pictures are 24-bit (Format_BGR888); a source in another format is read
// as if converted to it. threads: how many threads share the rows (0: one per core); the
// result is the same byte for byte whatever the count.

#include <QImage>
#include <QtGlobal>

#include <array>

namespace brimora {

// dst becomes w x h. Every pixel (j, i) samples the source point
//   sx = x + hw + s * ((j - hw) * cos a - (i - hh) * sin a)
//   sy = y + hh + s * ((j - hw) * sin a + (i - hh) * cos a)
// (hw = w / 2, hh = h / 2, a = angle in radians, s = 1000 / (1000 - scale) for a positive
// scale, (scale + 1000) / 1000 otherwise), truncated toward zero, so the rectangle turns and
// scales about its centre; points outside the source take colour (0x00BBGGRR). Scale 1000,
// where s has no value, gives the formula's limit: all colour. A positive angle shows the
// picture turned counter-clockwise, a positive scale shows it smaller.
// False, with dst made null, when w or h is below 1 or w x h pixels are more than a picture
// may have.
bool bitmapSet(const QImage &src, QImage &dst, int x, int y, int w, int h, quint32 colour, double angle,
               double scale, int threads = 1);

// Line-interlaced overlay of a and b stretched alike onto out, which keeps its size: output
// row i shows row i * (aH - 1) / (outH - 1) of a when i is odd and of b when i is even (so the
// top row comes from b); columns map the same way. b is taken cut or padded with black to a's
// size. An output one pixel high (wide) shows row (column) 0. Nothing is written when a or out
// has no pixels.
void bitmapMakeInterlace(const QImage &a, const QImage &b, QImage &out);

// The brightness / contrast / gamma curve of one colour byte (0 .. 255). All three exactly 0
// keep the byte; otherwise t = v / 255 is multiplied by (B + kb) / kb, stretched about 0.5 by
// (K + kk) / kk, held at 0 or above, raised to kg / (G + kg) (kb, kk = 100 for negative
// values, else 30; kg = 120 for a negative gamma, else 20), and turned back into a byte, 255
// above 1, truncated otherwise.
int curveByte(int v, double brightness, double contrast, double gamma);

// The curve applied to the three bytes of one pixel.
void getColor(int &c1, int &c2, int &c3, double brightness, double contrast, double gamma);

// The curve for all 256 byte values, worked out once for a set of values.
class ColorCurve
{
public:
    ColorCurve(double brightness, double contrast, double gamma);
    bool isIdentity() const { return m_identity; }
    const uchar *table() const { return m_table.data(); }
    uchar operator[](int v) const { return m_table[size_t(v)]; }

private:
    std::array<uchar, 256> m_table{};
    bool m_identity = true;
};

// bitmapSet followed by the curve, in one pass over the rows: the same bytes as bitmapSet and
// then bitmapColor, without reading the result back from memory.
bool bitmapSetWithCurve(const QImage &src, QImage &dst, int x, int y, int w, int h, quint32 colour, double angle,
                        double scale, const ColorCurve &curve, int threads = 1);

// bitmapRotate (0, 90, 180 or 270 degrees clockwise; any other angle leaves dst as it is) with
// the source's rows shared between threads (0: one per core): the same bytes, each band of
// source rows turned into its own band of dst.
void bitmapRotateInBands(const QImage &src, QImage &dst, int angle, int threads = 0);

// The curve applied to every byte of every pixel of bmp, in place. All three values exactly 0
// leave bmp as it is.
void bitmapColor(QImage &bmp, double brightness, double contrast, double gamma, int threads = 1);

} // namespace brimora
