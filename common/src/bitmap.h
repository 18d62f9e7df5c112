#pragma once
// Row-by-row operations on 24-bit pictures and the packed pixel matrix.
//
// A 24-bit picture is a QImage in Format_BGR888 (bytes blue, green, red; rows from the top);
// a source in another format is read as if converted to it. A source's rows may lie packed
// without padding (a PixelMatrix wrapped in a QImage): no byte past its last pixel is read.
// A function that sets its destination to a size makes it a Format_BGR888 picture of that
// size, reusing the destination's buffer when it already is one. Source and destination may
// be the same QImage: the source is read as it was before the call.

#include <QImage>
#include <QRect>

#include <atomic>

// A packed buffer of width x height pixels, rows from the top, no padding between rows:
// 3 bytes per pixel (blue, green, red), pixel (x, y) at byte (y * width + x) * 3; the 32-bit
// form, accepted by makeBitmapFromMatrix only, has 4 bytes (blue, green, red, alpha).
// The caller owns the buffer; width and height travel beside it.
using PixelMatrix = unsigned char *;

struct RectColor {
    unsigned char b, g, r;
};

// angle 0: a copy; 90: turned clockwise, dst(x, y) = src(y, srcH - 1 - x); 180: turned half
// round; 270: turned counter-clockwise, dst(x, y) = src(srcW - 1 - y, x). Any other angle
// leaves dst as it is.
void bitmapRotate(const QImage &src, QImage &dst, int angle);
// Upside down: dst row i = src row H - 1 - i.
void bitmapMirrorHor(const QImage &src, QImage &dst);
// Left to right: dst(x, y) = src(W - 1 - x, y).
void bitmapMirrorVert(const QImage &src, QImage &dst);
// dst becomes w x h with the pixels of src from (x, y). Pixels of the rectangle that fall
// outside src are black.
void bitmapCut(const QImage &src, int x, int y, int w, int h, QImage &dst);
// The rectangle clamped into src (x, y into the picture, w, h at least 1 and cut at the
// right and bottom edges); dst becomes the clamped size and receives those pixels.
void bitmapCrop(const QImage &src, QImage &dst, int x, int y, int w, int h);
// dst becomes w x h as given; dst(i, j) = src(x + i, y + j) inside src, color elsewhere.
// color is 0x00BBGGRR (red in the low byte).
void bitmapCrop(const QImage &src, QImage &dst, int x, int y, int w, int h, quint32 color);
// Nearest-neighbour stretch of all of src onto all of dst at dst's current size; the first
// and last rows and columns of dst take the first and last of src. A dst one pixel wide
// (high) takes src's first column (row). When stop is given and becomes true, the stretch ends
// early with part of dst written and false is returned.
bool bitmapCopyRect(const QImage &src, QImage &dst, const std::atomic<bool> *stop = nullptr);
// Copies columns r.left() to r.right() and rows r.top() to r.bottom() of src, both bounds
// included, to dst with the rectangle's top-left pixel at (x, y). dst keeps its size; pixels
// outside either picture are skipped. Build r as QRect(QPoint(left, top), QPoint(right, bottom)).
void bitmapCopyRect(QImage &dst, int x, int y, const QImage &src, QRect r);
// Size (outW x outH) and offset (x, y, zero or negative) that make a w x h picture cover a
// boxW x boxH box at its own aspect ratio, centred. mode 1 is the only mode.
void get_rect_with_aspect(int w, int h, int boxW, int boxH, int mode, int &outW, int &outH, int &x, int &y);
// Area-weighted mean colour of [x1, x2] x [y1, y2] in a 3-byte matrix (0 <= x1 <= x2 <= width,
// 0 <= y1 <= y2 <= height; parts outside the matrix count as black). A rectangle of zero
// area gives white.
RectColor getRectColor(const unsigned char *matrix, int width, int height, double x1, double y1, double x2,
                       double y2);
// The same, written to bgrOut[0..2] (blue, green, red).
void getRectColor(const unsigned char *matrix, int width, int height, double x1, double y1, double x2, double y2,
                  unsigned char *bgrOut);
// bits 24: bmp becomes a width x height Format_BGR888 picture of the 3-byte matrix; bits 32:
// a Format_ARGB32 picture of the 4-byte matrix. Any other bits leaves bmp as it is.
void makeBitmapFromMatrix(QImage &bmp, const unsigned char *matrix, int width, int height, int bits);
// Copies the 24-bit pixels of bmp into matrix, which holds at least width x height x 3 bytes.
void makeMatrixFromBitmap(const QImage &bmp, unsigned char *matrix);
