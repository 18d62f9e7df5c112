// Makes Narvelle.db, the launcher's cards and slides, from programs.txt: for each program its
// texts, a 160 x 270 card picture and its slides, all drawn here. Run by the build:
//   narvelle_make_db <programs.txt> <folder>/Narvelle.db
#include "launcher_database_writer.h"

#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <exception>

using namespace narvelle;

namespace {

// Card and slide sizes in pixels; the generated-database test expects every card at exactly 160 x
// 270.
constexpr int kCardWidth = 160;
constexpr int kCardHeight = 270;
constexpr int kSlideWidth = 440;
constexpr int kSlideHeight = 280;
constexpr double kPi = 3.14159265358979323846;

// One program block of programs.txt: the database row plus the colour, motif, tagline and slide
// texts used for drawing and for the slide rows.
struct Entry {
    ProgramRow row;
    QColor colour;
    QString motif;
    QString tagline;
    QList<QPair<QString, QString>> slides; // comment, link
};

// Blocks of "key: value" lines separated by blank lines; lines starting with # are skipped and do
// not end a block.
QList<Entry> readPrograms(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read " + path.toStdString());
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QList<Entry> entries;
    // Points at the entry being filled; null between blocks, so the next key line starts a new
    // entry.
    Entry *current = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('#')))
            continue;
        // A line of only whitespace counts as blank and closes the block.
        if (line.trimmed().isEmpty()) {
            current = nullptr;
            continue;
        }
        // Only the first colon splits, so a value such as a help address may keep colons of its
        // own.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            throw std::runtime_error("no key in line: " + line.toStdString());
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (!current) {
            entries.append(Entry());
            current = &entries.last();
            // Ids follow block order from 1, so the third block becomes program 3.
            current->row.id = int(entries.size());
        }
        ProgramRow &row = current->row;
        // A repeated key overwrites the earlier value; keys are compared exactly after trimming.
        if (key == QLatin1String("program")) row.program = value;
        else if (key == QLatin1String("exe")) row.exe = value;
        else if (key == QLatin1String("help")) row.help = value;
        else if (key == QLatin1String("help_url")) row.help_url = value;
        else if (key == QLatin1String("task")) row.task = value;
        else if (key == QLatin1String("result")) row.result = value;
        else if (key == QLatin1String("colour")) current->colour = QColor(value);
        else if (key == QLatin1String("motif")) current->motif = value;
        else if (key == QLatin1String("tagline")) current->tagline = value;
        else if (key == QLatin1String("slide")) {
            // A slide line is "comment | link"; without a bar, left(-1) yields the whole value as
            // the comment and the link stays empty.
            const qsizetype bar = value.indexOf(QLatin1Char('|'));
            current->slides.append({value.left(bar).trimmed(), bar < 0 ? QString() : value.mid(bar + 1).trimmed()});
        } else
            throw std::runtime_error("unknown key: " + key.toStdString());
    }
    return entries;
}

// A landscape: sky, sun, two rows of hills and a few houses; `phase` moves it sideways.
void drawLandscape(QPainter &p, const QRectF &r, double phase, const QColor &sky)
{
    // The sky runs from the darker colour at the top to the lighter one at the bottom.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, sky.darker(130));
    g.setColorAt(1, sky.lighter(170));
    p.fillRect(r, g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 214, 90));
    // The sun sits 78 % across and 22 % down with a radius of 8 % of the height; the drawing motif
    // outlines the same circle.
    p.drawEllipse(QPointF(r.left() + r.width() * 0.78, r.top() + r.height() * 0.22), r.height() * 0.08, r.height() * 0.08);
    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath path;
        // Back hills at 62 % of the height swinging 10 %, front hills at 78 % swinging 6 %; on a
        // 280-pixel slide the bases are 173.6 and 218.4.
        const double base = r.top() + r.height() * (layer == 0 ? 0.62 : 0.78);
        const double amp = r.height() * (layer == 0 ? 0.10 : 0.06);
        path.moveTo(r.left(), r.bottom());
        for (int x = 0; x <= int(r.width()); x += 2) {
            // The phase moves the front layer twice as far as the back one, so the two rows shift
            // against each other.
            const double t = 2 * kPi * x / r.width() + phase * (layer + 1);
            // The weights 0.6 and 0.4 add to 1, so no crest rises more than amp above its base.
            path.lineTo(r.left() + x, base - amp * (0.6 * std::sin(2 * t + layer) + 0.4 * std::sin(5 * t)));
        }
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.setBrush(layer == 0 ? QColor(96, 140, 110) : QColor(58, 118, 62));
        p.drawPath(path);
    }
    for (int k = 0; k < 4; ++k) {
        // Houses start a quarter width apart and move 40 pixels per unit of phase, wrapping at the
        // right edge; on a 440-wide slide with phase 0.9, house 3 sits at 330 + 36 = 366.
        const double x = r.left() + std::fmod(k * r.width() / 4 + phase * 40, r.width());
        const double y = r.top() + r.height() * 0.8;
        const double s = r.height() * 0.07;
        p.setBrush(QColor(230, 220, 200));
        p.drawRect(QRectF(x, y - s, s * 1.4, s));
        p.setBrush(QColor(170, 60, 50));
        QPolygonF roof;
        roof << QPointF(x - s * 0.2, y - s) << QPointF(x + s * 0.7, y - s * 1.7) << QPointF(x + s * 1.6, y - s);
        p.drawPolygon(roof);
    }
}

// What each program does, drawn over or in place of the landscape.
void drawMotif(QPainter &p, const QRectF &r, const QString &motif, double phase, const QColor &colour)
{
    // Every motif starts from the landscape; drawing and frame then paint over all of it.
    drawLandscape(p, r, phase, colour);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = r.center();
    const double s = std::min(r.width(), r.height());
    if (motif == QLatin1String("panorama") || motif == QLatin1String("shift")) {
        // A curved band: the panorama wrapped round the viewer, with arrows along it.
        p.setPen(QPen(QColor(255, 255, 255, 220), s * 0.025));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree counterclockwise from three o'clock, so 200°
        // through 340° is the lower curve of a flattened ellipse.
        p.drawArc(QRectF(c.x() - s * 0.38, c.y() - s * 0.18, s * 0.76, s * 0.36), 200 * 16, 140 * 16);
        // shift mirrors the arrowhead to the band's left end, pointing left.
        const double dir = motif == QLatin1String("shift") ? -1 : 1;
        QPolygonF arrow;
        const QPointF tip(c.x() + dir * s * 0.36, c.y() + s * 0.08);
        arrow << tip << tip + QPointF(-dir * s * 0.08, -s * 0.05) << tip + QPointF(-dir * s * 0.06, s * 0.06);
        p.setBrush(Qt::white);
        p.drawPolygon(arrow);
    } else if (motif == QLatin1String("strip")) {
        // Frames side by side, as cut from the video.
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        // Five frames 15 % wide in 18 % steps from 6 %, so the last ends at 93 % of the width.
        for (int k = 0; k < 5; ++k)
            p.drawRect(QRectF(r.left() + r.width() * (0.06 + k * 0.18), r.top() + r.height() * 0.35, r.width() * 0.15, r.height() * 0.3));
    } else if (motif == QLatin1String("turntable")) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40, 160));
        p.drawEllipse(QPointF(c.x(), c.y() + s * 0.2), s * 0.3, s * 0.08);
        p.setBrush(colour.lighter(140));
        // phase moves the block sideways by at most 3 % of s, so each slide shows it in a slightly
        // different place.
        p.drawRoundedRect(QRectF(c.x() - s * 0.12 + s * 0.03 * std::sin(phase * 3), c.y() - s * 0.18, s * 0.24, s * 0.36), 12, 12);
    } else if (motif == QLatin1String("grid")) {
        p.setPen(QPen(Qt::white, 2));
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                // Nine faces in a 3 x 3 grid, 26 % of s apart round the centre.
                const QPointF f(c.x() + (col - 1) * s * 0.26, c.y() + (row - 1) * s * 0.26);
                p.setBrush(QColor(240, 200, 170));
                p.drawEllipse(f, s * 0.1, s * 0.1);
                p.setBrush(Qt::black);
                // Pupils shift with the face's place in the grid: outer faces look outward, the
                // middle one straight ahead.
                const QPointF look((col - 1) * s * 0.025, (row - 1) * s * 0.025);
                p.drawEllipse(f + QPointF(-s * 0.035, -s * 0.02) + look, s * 0.012, s * 0.012);
                p.drawEllipse(f + QPointF(s * 0.035, -s * 0.02) + look, s * 0.012, s * 0.012);
            }
    } else if (motif == QLatin1String("accent")) {
        // Everything grey except a red umbrella.
        QImage grey = p.device()->devType() == QInternal::Image ? static_cast<QImage *>(p.device())->copy(r.toRect()) : QImage();
        // Greying reads back the pixels already painted, so it happens only when the painter draws
        // on a QImage; on any other device just the umbrella is added.
        if (!grey.isNull()) {
            // Back to RGB32 after greying, the format of the card and slide images.
            grey = grey.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
            p.drawImage(r.topLeft(), grey);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 30, 40));
        p.drawPie(QRectF(c.x() - s * 0.22, c.y() - s * 0.2, s * 0.44, s * 0.36), 0, 180 * 16);
        p.setPen(QPen(QColor(40, 40, 40), 3));
        p.drawLine(QPointF(c.x(), c.y() - s * 0.02), QPointF(c.x(), c.y() + s * 0.22));
    } else if (motif == QLatin1String("drawing")) {
        // Paper with pencil strokes.
        p.fillRect(r, QColor(246, 243, 236));
        // The paper hides the landscape entirely; the sun comes back as a pencil circle in the
        // same place.
        p.setPen(QPen(QColor(60, 60, 60), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(r.left() + r.width() * 0.78, r.top() + r.height() * 0.22), r.height() * 0.08, r.height() * 0.08);
        for (int k = 0; k < 6; ++k) {
            QPainterPath path;
            // Six strokes from 55 % of the height down in 7 % steps; k % 3 gives one, two or three
            // waves across.
            const double y = r.top() + r.height() * (0.55 + k * 0.07);
            path.moveTo(r.left() + 4, y);
            for (int x = 0; x <= int(r.width()); x += 6)
                path.lineTo(r.left() + x, y - r.height() * 0.05 * std::sin(2 * kPi * x / r.width() * (1 + k % 3) + phase + k));
            p.drawPath(path);
        }
    } else if (motif == QLatin1String("frame")) {
        // The photo is 60 % by 44 % of s round the centre, over a shadow offset by 3 % of s and an
        // 8-pixel white border, with the landscape redrawn inside it.
        const QRectF photo(c.x() - s * 0.3, c.y() - s * 0.22, s * 0.6, s * 0.44);
        p.fillRect(r, QColor(120, 90, 60));
        p.fillRect(photo.translated(s * 0.03, s * 0.03), QColor(0, 0, 0, 110));
        p.fillRect(photo.adjusted(-8, -8, 8, 8), Qt::white);
        drawLandscape(p, photo, phase, colour);
    }
}

QImage cardPicture(const Entry &e)
{
    // An RGB32 card without alpha, shaded from the lightened colour at the top to the darkened one
    // at the bottom.
    QImage image(kCardWidth, kCardHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, kCardHeight);
    g.setColorAt(0, e.colour.lighter(150));
    g.setColorAt(1, e.colour.darker(140));
    p.fillRect(image.rect(), g);
    // The motif in a round window, the name's first letter and the tagline under it.
    QImage motif(120, 120, QImage::Format_RGB32);
    {
        // The motif gets its own 120 x 120 image, so the accent greying reads back only this
        // image; it is then clipped round onto the card.
        QPainter mp(&motif);
        drawMotif(mp, QRectF(motif.rect()), e.motif, 0.3, e.colour);
    }
    QPainterPath round;
    // At x 20 the 120-pixel circle is centred on the 160-wide card.
    round.addEllipse(QRectF(20, 24, 120, 120));
    p.save();
    p.setClipPath(round);
    p.drawImage(20, 24, motif);
    p.restore();
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(20, 24, 120, 120));
    QFont big(QStringLiteral("DejaVu Sans"), 30, QFont::Bold);
    p.setFont(big);
    // The letter fills the band from 150 to 200; an empty program name draws nothing.
    p.drawText(QRectF(0, 150, kCardWidth, 50), Qt::AlignCenter, e.row.program.left(1));
    QFont small(QStringLiteral("DejaVu Sans"), 10);
    p.setFont(small);
    p.drawText(QRectF(8, 200, kCardWidth - 16, 60), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, e.tagline);
    return image;
}

QImage slidePicture(const Entry &e, int index)
{
    QImage image(kSlideWidth, kSlideHeight, QImage::Format_RGB32);
    QPainter p(&image);
    // Each slide gets its own phase, 0.9, 2.6 and so on, and a hue 40° further round: a colour of
    // hue 340 gives the second slide hue 20.
    drawMotif(p, QRectF(image.rect()), e.motif, 0.9 + index * 1.7, QColor::fromHsv((e.colour.hue() + index * 40) % 360, 120, 200));
    // A translucent band over the top 40 pixels keeps the white title readable on any motif.
    p.fillRect(QRectF(0, 0, kSlideWidth, 40), QColor(0, 0, 0, 90));
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 11, QFont::Bold));
    p.drawText(QRectF(10, 8, kSlideWidth - 20, 24), Qt::AlignLeft | Qt::AlignVCenter,
               e.row.program + QStringLiteral(" — ") + QString::number(index + 1));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing text with QFont needs a QGuiApplication, so it exists before any picture is made.
    QGuiApplication app(argc, argv);
    // Exit status 2 for wrong usage, 1 for any failure below, 0 on success.
    if (argc != 3) {
        std::fprintf(stderr, "usage: narvelle_make_db <programs.txt> <Narvelle.db>\n");
        return 2;
    }
    try {
        // readPrograms throws on an unreadable file, a line without a colon or an unknown key;
        // every throw lands in the one handler below.
        const QList<Entry> entries = readPrograms(QString::fromLocal8Bit(argv[1]));
        // Written aside and renamed, so a failed run never leaves half a database.
        const QString target = QString::fromLocal8Bit(argv[2]);
        // For "out/Narvelle.db" the rows go to "out/Narvelle.db.new".
        const QString aside = target + QStringLiteral(".new");
        {
            // The writer lives only in this block, which ends before the file is moved.
            LauncherDatabaseWriter db;
            if (!db.create(aside))
                throw std::runtime_error(db.lastError().toStdString());
            for (const Entry &e : entries) {
                // A copy, since entries are const; the card picture is drawn and encoded here, not
                // while reading.
                ProgramRow row = e.row;
                row.pic = pngBytes(cardPicture(e));
                if (!db.addProgram(row))
                    throw std::runtime_error(db.lastError().toStdString());
                for (int k = 0; k < e.slides.size(); ++k) {
                    // order_id counts 1, 2, … in the file's order, and program_id is the entry's
                    // block number.
                    const SlideRow slide{row.id, k + 1, jpegBytes(slidePicture(e, k)), e.slides[k].first, e.slides[k].second};
                    if (!db.addSlide(slide))
                        throw std::runtime_error(db.lastError().toStdString());
                }
            }
            db.close();
        }
        // QFile::rename refuses an existing destination, so the old database is removed first.
        QFile::remove(target);
        if (!QFile::rename(aside, target))
            throw std::runtime_error("cannot write " + target.toStdString());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "narvelle_make_db: %s\n", e.what());
        return 1;
    }
    return 0;
}
