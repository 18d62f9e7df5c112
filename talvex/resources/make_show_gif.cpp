// Draws show.gif, the preview of the GIF frame interval in the settings dialog: a small
// landscape panorama gliding past, twelve frames of 100 ms each that loop without a seam
// (the dialog plays it at the chosen interval by changing its speed). Run by the build:
//   talvex_make_show_gif <folder>/show.gif
#include "gif_writer.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <exception>

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 80;
constexpr int kFrames = 12;
constexpr int kPeriod = 120; // the landscape repeats every kPeriod pixels
constexpr double kPi = 3.14159265358979323846;

// A row of hills whose height repeats every kPeriod pixels.
QPainterPath hills(double shift, double base, double amplitude, int waves, double phase)
{
    QPainterPath path;
    path.moveTo(0, kHeight);
    for (int x = 0; x <= kWidth; ++x) {
        const double t = 2 * kPi * (x + shift) / kPeriod;
        path.lineTo(x, base - amplitude * (0.6 * std::sin(waves * t + phase) + 0.4 * std::sin((waves + 1) * t)));
    }
    path.lineTo(kWidth, kHeight);
    path.closeSubpath();
    return path;
}

QImage drawFrame(int frame)
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(70, 130, 210));
    sky.setColorAt(1, QColor(200, 225, 245));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 215, 80));
    p.drawEllipse(QPointF(92, 18), 9, 9);

    // Far hills move slowly, near ones fast: both by whole periods over the loop.
    const double step = double(kPeriod) / kFrames;
    p.setBrush(QColor(110, 150, 120));
    p.drawPath(hills(frame * step, 52, 10, 2, 1.0));
    p.setBrush(QColor(60, 125, 60));
    p.drawPath(hills(frame * step * 2, 64, 8, 3, 0.3));
    // Trees on the near hills, one per 40 pixels.
    for (int k = -1; k <= kWidth / 40 + 1; ++k) {
        const double x = k * 40 + 20 - std::fmod(frame * step * 2, 40.0);
        p.setBrush(QColor(100, 70, 40));
        p.drawRect(QRectF(x - 1, 60, 2, 8));
        p.setBrush(QColor(30, 95, 40));
        p.drawEllipse(QPointF(x, 57), 5, 7);
    }
    p.setBrush(QColor(90, 80, 70));
    p.drawRect(QRectF(0, 72, kWidth, 8));
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.gif>\n", argv[0]);
        return 2;
    }
    try {
        GifWriter gif;
        gif.open(QString::fromLocal8Bit(argv[1]), kWidth, kHeight);
        for (int f = 0; f < kFrames; ++f)
            gif.addFrame(drawFrame(f), 10);
        gif.close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
