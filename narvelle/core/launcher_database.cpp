#include "launcher_database.h"

#include "ordinary_file.h"
#include "picture_codecs.h"
#include "reduced_decoding.h"
#include "sqlite_connection.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace narvelle {

namespace {

QAtomicInt connectionCounter;

// A picture held in a blob, decoded by the toolkit's codecs: a card's PNG only as far as the
// card shows it, a slide's JPEG no larger than needed to fill box. A null image when the bytes
// are not a whole picture of that kind, or the picture is over the memory budget or what a read
// for a box may spend (picture_codecs.h).
QImage decodePicture(const QByteArray &bytes, bool png, QSize box = QSize())
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const QString name = QStringLiteral("Narvelle.db");
    try {
        if (png) {
            const picture_io::Reduction shown =
                picture_io::Reduction::topLeft(kCardPictureWidth, kCardPictureHeight);
            return picture_io::decode_png(data, bytes.size(), name, &shown);
        }
        return picture_io::decode_jpeg(data, bytes.size(), name, box.width(), box.height());
    } catch (const FileError &) {
        return QImage();
    }
}

} // namespace

void moreLight(QImage &bitmap, int light)
{
    if (bitmap.isNull())
        return;
    if (bitmap.format() != QImage::Format_RGB32 && bitmap.format() != QImage::Format_ARGB32)
        bitmap = bitmap.convertToFormat(bitmap.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Every byte value maps the same way: a table, then straight along each row.
    uchar table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = v >= 255 - light ? 255 : uchar(v + light);
    const int width = bitmap.width();
    for (int y = 0; y < bitmap.height(); ++y) {
        uchar *p = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            // QImage keeps 32-bit pixels as 0xAARRGGBB words: bytes blue, green, red, alpha
            // on this little-endian system; the alpha byte is left alone.
            p[0] = table[p[0]];
            p[1] = table[p[1]];
            p[2] = table[p[2]];
        }
    }
}

LauncherDatabase::LauncherDatabase()
    : connection_(QStringLiteral("narvelle-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

LauncherDatabase::~LauncherDatabase()
{
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

bool LauncherDatabase::open(const QString &path)
{
    if (isOpen())
        return true;
    // The driver would make an empty file for a missing one and wait on a pipe; a read-only
    // open refuses the first, and the toolkit's check refuses anything but an ordinary file.
    try {
        checkOrdinaryFile(path);
    } catch (const FileError &) {
        return false;
    }
    QSqlDatabase db = addSqliteConnection(connection_, path, true);
    if (!db.open())
        return false;
    // A file that is not SQLite opens without complaint; the first read tells.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        db.close();
        return false;
    }
    return true;
}

int LauncherDatabase::busyTimeout() const
{
    return busyTimeoutOf(QSqlDatabase::database(connection_, false));
}

bool LauncherDatabase::isOpen() const
{
    return QSqlDatabase::contains(connection_) && QSqlDatabase::database(connection_, false).isOpen();
}

CardsResult LauncherDatabase::loadCards(int light)
{
    StoredCards stored = storedCards();
    CardsResult result;
    result.ok = stored.ok;
    for (StoredCard &row : stored.rows) {
        if (!decodeCard(row.png, light, row.card)) {
            result.ok = false;
            break;
        }
        result.cards.append(std::move(row.card));
    }
    return result;
}

StoredCards LauncherDatabase::storedCards()
{
    StoredCards result;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select id,program,exe,help,help_url,pic,task,result from programs order by id"))) {
        result.ok = false;
        return result;
    }
    while (result.rows.size() < kMaxCards && query.next()) {
        StoredCard row;
        ProgramCard &card = row.card;
        card.id = query.value(0).toInt();
        card.program = query.value(1).toString();
        card.exe = query.value(2).toString();
        card.help = query.value(3).toString();
        card.help_url = query.value(4).toString();
        card.task = query.value(6).toString();
        card.result = query.value(7).toString();
        row.png = query.value(5).toByteArray();
        result.rows.append(std::move(row));
    }
    return result;
}

bool LauncherDatabase::decodeCard(const QByteArray &png, int light, ProgramCard &card)
{
    card.normal = decodePicture(png, true);
    if (card.normal.isNull())
        return false;
    card.light = card.normal;
    moreLight(card.light, light);
    return true;
}

bool LauncherDatabase::slideCount(int programId, int &count)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.prepare(QStringLiteral("select count(*) from images where program_id=:PROGRAM_ID")))
        return false;
    query.bindValue(QStringLiteral(":PROGRAM_ID"), programId);
    if (!query.exec())
        return false;
    if (query.next())
        count = std::max(0, query.value(0).toInt());
    return true;
}

bool LauncherDatabase::slide(int programId, int num, Slide &out, bool &found, QSize box)
{
    StoredSlide stored;
    if (!storedSlide(programId, num, stored, found))
        return false;
    if (!found)
        return true;
    Slide slide;
    slide.picture = decodeSlide(stored.jpeg, box);
    if (slide.picture.isNull()) {
        found = false;
        return false;
    }
    slide.comment = stored.comment;
    slide.url = stored.url;
    out = std::move(slide);
    return true;
}

QImage LauncherDatabase::decodeSlide(const QByteArray &jpeg, QSize box)
{
    return decodePicture(jpeg, false, box);
}

bool LauncherDatabase::storedSlide(int programId, int num, StoredSlide &out, bool &found)
{
    found = false;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.prepare(QStringLiteral(
            "select pic,comment,url from images where program_id=:PROGRAM_ID order by order_id limit :NUM,1")))
        return false;
    query.bindValue(QStringLiteral(":PROGRAM_ID"), programId);
    query.bindValue(QStringLiteral(":NUM"), num);
    if (!query.exec())
        return false;
    if (!query.next())
        return true;
    out.jpeg = query.value(0).toByteArray();
    out.comment = query.value(1).toString();
    out.url = query.value(2).toString();
    found = true;
    return true;
}

} // namespace narvelle
