// Draws the survey form's picture: a tilted pie chart with one slice pulled out, 200 x 150,
// PNG with alpha, written as survey_pie.png into the folder given as the only argument.
// Build once by hand:
//   g++ -std=c++20 -fPIC make_survey_pie.cpp $(pkg-config --cflags --libs Qt6Gui) -o make_survey_pie
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>

namespace {

struct Slice {
    double share; // of the whole pie
    QColor colour;
    bool pulledOut;
};

const Slice kSlices[] = {
    {0.34, QColor(66, 133, 214), false},
    {0.22, QColor(236, 150, 48), true},
    {0.18, QColor(92, 178, 92), false},
    {0.15, QColor(206, 74, 74), false},
    {0.11, QColor(150, 110, 196), false},
};

constexpr double kPi = 3.14159265358979323846;
constexpr double kDepth = 18;       // height of the pie's side
constexpr double kPull = 10;        // how far the pulled-out slice stands off
const QRectF kTop(20, 22, 160, 96); // the top face seen at a slant

QPointF offsetFor(double midAngle, bool pulledOut)
{
    if (!pulledOut)
        return {};
    // Angles run anticlockwise from 3 o'clock, as QPainter's do; y grows downward.
    return {std::cos(midAngle * kPi / 180) * kPull, -std::sin(midAngle * kPi / 180) * kPull * kTop.height() / kTop.width()};
}

QPainterPath wedge(const QRectF &ellipse, double start, double span)
{
    QPainterPath path(ellipse.center());
    path.arcTo(ellipse, start, span);
    path.closeSubpath();
    return path;
}

} // namespace

static QImage drawPie()
{
    QImage img(200, 150, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // Soft shadow under the pie.
    QRadialGradient shadow(QPointF(100, 128), 90);
    shadow.setColorAt(0, QColor(0, 0, 0, 70));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QRectF(14, 104, 172, 40));

    // Sides first, from the back to the front, then the top faces over them.
    for (int pass = 0; pass < 2; ++pass) {
        double start = 90;
        for (const Slice &slice : kSlices) {
            const double span = -slice.share * 360;
            const QPointF shift = offsetFor(start + span / 2, slice.pulledOut);
            const QRectF top = kTop.translated(shift);
            if (pass == 0) {
                // The side is the wedge swept down by the depth, drawn in layers.
                const QColor side = slice.colour.darker(145);
                for (double d = kDepth; d > 0; d -= 1) {
                    p.setBrush(d == kDepth ? side.darker(115) : side);
                    p.drawPath(wedge(top.translated(0, d), start, span));
                }
            } else {
                QLinearGradient face(top.topLeft(), top.bottomRight());
                face.setColorAt(0, slice.colour.lighter(125));
                face.setColorAt(1, slice.colour);
                p.setBrush(face);
                p.setPen(QPen(slice.colour.darker(130), 0.8));
                p.drawPath(wedge(top, start, span));
                p.setPen(Qt::NoPen);
            }
            start += span;
        }
    }
    return img;
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_survey_pie FOLDER\n");
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]) + "/survey_pie.png";
    if (!drawPie().save(name, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        return 1;
    }
    return 0;
}
