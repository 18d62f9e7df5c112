// Draws Quellin's ten cell borders: 200 x 300 portrait pictures 1.jpg .. 10.jpg and their
// masks 1.bmp .. 10.bmp (1 bit a pixel, bottom-up, palette black then white; a clear bit
// where the border is drawn, a set bit where the cell's picture shows), written into the
// folder given as the only argument.
// Build once by hand:
//   g++ -std=c++20 -fPIC make_borders.cpp $(pkg-config --cflags --libs Qt6Gui) -o make_borders
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

namespace {

constexpr int W = 200, H = 300;

// The opening of border k: where the cell's picture shows.
QPainterPath opening(int k)
{
    QPainterPath p;
    switch (k) {
    case 0: p.addRect(14, 14, W - 28, H - 28); break;                      // plain frame
    case 1: p.addRoundedRect(18, 18, W - 36, H - 36, 24, 24); break;      // rounded
    case 2: p.addEllipse(QRectF(16, 20, W - 32, H - 40)); break;           // oval
    case 3: p.addRect(26, 26, W - 52, H - 52); break;                      // wide passe-partout
    case 4: {                                                              // arch on top
        p.moveTo(16, H - 16);
        p.lineTo(16, 100);
        p.arcTo(QRectF(16, 16, W - 32, 168), 180, -180);
        p.lineTo(W - 16, H - 16);
        p.closeSubpath();
        break;
    }
    case 5: {                                                              // cut corners
        const int c = 30, m = 14;
        p.moveTo(m + c, m);
        p.lineTo(W - m - c, m);
        p.lineTo(W - m, m + c);
        p.lineTo(W - m, H - m - c);
        p.lineTo(W - m - c, H - m);
        p.lineTo(m + c, H - m);
        p.lineTo(m, H - m - c);
        p.lineTo(m, m + c);
        p.closeSubpath();
        break;
    }
    case 6: p.addRoundedRect(10, 10, W - 20, H - 20, 60, 60); break;      // soft round
    case 7: {                                                              // scalloped oval
        const QPointF c(W / 2.0, H / 2.0);
        for (int i = 0; i <= 360; ++i) {
            const double a = i * M_PI / 180.0;
            const double r = 1.0 + 0.04 * std::sin(a * 16);
            const QPointF q(c.x() + (W / 2.0 - 20) * r * std::cos(a), c.y() + (H / 2.0 - 22) * r * std::sin(a));
            if (i == 0)
                p.moveTo(q);
            else
                p.lineTo(q);
        }
        p.closeSubpath();
        break;
    }
    case 8: p.addRect(8, 8, W - 16, H - 16); break;                        // thin frame
    default: p.addRoundedRect(22, 30, W - 44, H - 60, 12, 12); break;     // deep frame
    }
    return p;
}

void paintFrame(QPainter &g, int k)
{
    static const QColor base[10] = {QColor(120, 80, 40),  QColor(200, 160, 60), QColor(60, 60, 70),
                                    QColor(235, 230, 215), QColor(90, 40, 40),  QColor(40, 70, 110),
                                    QColor(30, 30, 30),   QColor(180, 150, 200), QColor(220, 220, 220),
                                    QColor(60, 100, 60)};
    QLinearGradient grad(0, 0, W, H);
    grad.setColorAt(0, base[k].lighter(150));
    grad.setColorAt(0.5, base[k]);
    grad.setColorAt(1, base[k].darker(160));
    g.fillRect(0, 0, W, H, grad);
    // A fine pattern so that the frames look carved, not flat.
    g.setPen(QPen(base[k].darker(130), 1));
    for (int i = -H; i < W + H; i += 6 + k % 3)
        g.drawLine(i, 0, i + H / 2, H);
    g.setPen(QPen(base[k].lighter(170), 2));
    g.setBrush(Qt::NoBrush);
    g.drawRect(1, 1, W - 3, H - 3);
    // A bevel along the opening.
    g.setPen(QPen(base[k].darker(200), 3));
    g.drawPath(opening(k));
}

bool writeMask(const QImage &open, const QString &name)
{
    const int stride = (W + 31) / 32 * 4;
    const int dataSize = stride * H;
    const int offset = 14 + 40 + 8;
    QByteArray bytes(offset + dataSize, '\0');
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(v >> (8 * i));
    };
    auto put16 = [&](int at, quint16 v) {
        bytes[at] = char(v);
        bytes[at + 1] = char(v >> 8);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, bytes.size());
    put32(10, offset);
    put32(14, 40);
    put32(18, W);
    put32(22, H);
    put16(26, 1);
    put16(28, 1);
    put32(34, dataSize);
    put32(46, 2);
    put32(54, 0x00000000);  // index 0: black, the border
    put32(58, 0x00FFFFFF);  // index 1: white, the picture
    for (int y = 0; y < H; ++y) {
        char *row = bytes.data() + offset + (H - 1 - y) * stride;
        const uchar *src = open.constScanLine(y);
        for (int x = 0; x < W; ++x)
            if (src[x] >= 128)
                row[x >> 3] = char(uchar(row[x >> 3]) | (0x80 >> (x & 7)));
    }
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_borders FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int k = 0; k < 10; ++k) {
        QImage picture(W, H, QImage::Format_RGB32);
        QPainter g(&picture);
        g.setRenderHint(QPainter::Antialiasing);
        paintFrame(g, k);
        g.end();

        QImage open(W, H, QImage::Format_Grayscale8);
        open.fill(0);
        QPainter m(&open);
        m.fillPath(opening(k), Qt::white);
        m.end();

        const QString n = folder + QLatin1Char('/') + QString::number(k + 1);
        if (!picture.save(n + QStringLiteral(".jpg"), "JPG", 92) || !writeMask(open, n + QStringLiteral(".bmp"))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(n));
            return 1;
        }
    }
    return 0;
}
