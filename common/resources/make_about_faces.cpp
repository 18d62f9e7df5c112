// Draws the nine about-box pictures: one face looking up-left, up, up-right, left, at the
// viewer, right, down-left, down, down-right. 100 x 100 PNGs with alpha, written into the
// folder given as the only argument (about_face_1.png .. about_face_9.png).
// Build once by hand:
//   g++ -std=c++20 -fPIC make_about_faces.cpp $(pkg-config --cflags --libs Qt6Gui) -o make_about_faces
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

static QImage drawFace(int dx, int dy)
{
    QImage img(100, 100, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The head turns a little toward where it looks.
    const QPointF c(50 + dx * 3, 54 + dy * 2);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 45, 30));               // hair behind the head
    p.drawEllipse(QPointF(50, 48), 40, 42);
    p.setBrush(QColor(244, 200, 160));            // face
    p.setPen(QPen(QColor(150, 100, 70), 1.5));
    p.drawEllipse(c, 31, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 45, 30));               // fringe
    QPainterPath fringe;
    fringe.moveTo(c.x() - 33, c.y() - 8);
    fringe.cubicTo(c.x() - 30, c.y() - 48, c.x() + 30, c.y() - 48, c.x() + 33, c.y() - 8);
    fringe.cubicTo(c.x() + 15, c.y() - 26, c.x() - 10, c.y() - 20, c.x() - 33, c.y() - 8);
    p.drawPath(fringe);

    for (int side : {-1, 1}) {
        const QPointF eye(c.x() + side * 12, c.y() - 2);
        p.setPen(QPen(QColor(60, 40, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(eye.x() - 7, eye.y() - 10 + dy), QPointF(eye.x() + 7, eye.y() - 11 + dy));
        p.setPen(QPen(QColor(90, 60, 40), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(eye, 8, 6);
        p.setPen(Qt::NoPen);
        const QPointF pupil(eye.x() + dx * 4.5, eye.y() + dy * 3.0);
        p.setBrush(QColor(40, 90, 140));
        p.drawEllipse(pupil, 3.6, 3.6);
        p.setBrush(Qt::black);
        p.drawEllipse(pupil, 1.8, 1.8);
        p.setBrush(Qt::white);
        p.drawEllipse(pupil + QPointF(-1, -1), 0.8, 0.8);
    }
    p.setPen(QPen(QColor(170, 110, 80), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() + dx * 2, c.y() + 3), QPointF(c.x() + dx * 4, c.y() + 12));
    p.setPen(QPen(QColor(180, 60, 60), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - 10 + dx * 2, c.y() + 10, 20, 10), 200 * 16, 140 * 16);
    return img;
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_about_faces FOLDER\n");
        return 2;
    }
    int n = 1;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx, ++n) {
            const QString name = QString::fromLocal8Bit(argv[1]) + "/about_face_" + QString::number(n) + ".png";
            if (!drawFace(dx, dy).save(name, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
                return 1;
            }
        }
    return 0;
}
