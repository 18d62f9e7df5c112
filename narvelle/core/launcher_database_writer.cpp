#include "launcher_database_writer.h"

#include "picture_codecs.h"
#include "sqlite_connection.h"

#include <QAtomicInt>
#include <QBuffer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace narvelle {

namespace {
// Each writer gets its own connection name, and the "writer" prefix keeps it apart from the
// reader's "narvelle-N" names, since connections are looked up by name.
QAtomicInt writerCounter;
}

QByteArray pngBytes(const QImage &image)
{
    // The picture is encoded into a memory buffer, and its bytes become a programs row's pic blob.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture_io::encode_png(image, false, buffer, QStringLiteral("card.png"));
    return buffer.data();
}

QByteArray jpegBytes(const QImage &image, int quality)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture_io::encode_jpeg(image, quality, buffer, QStringLiteral("slide.jpg"));
    return buffer.data();
}

LauncherDatabaseWriter::LauncherDatabaseWriter()
    : connection_(QStringLiteral("narvelle-writer-%1").arg(writerCounter.fetchAndAddRelaxed(1)))
{
}

LauncherDatabaseWriter::~LauncherDatabaseWriter()
{
    close();
}

bool LauncherDatabaseWriter::create(const QString &path)
{
    // Closing first lets one writer call create again, and removing the file makes the create
    // table statements start from an empty file.
    close();
    QFile::remove(path);
    QSqlDatabase db = addSqliteConnection(connection_, path, false);
    if (!db.open()) {
        error_ = db.lastError().text();
        return false;
    }
    // One short-lived file written at once: no journal on disk, no wait for each row.
    return exec(QStringLiteral("pragma journal_mode=memory")) && exec(QStringLiteral("pragma synchronous=off"))
        && exec(QStringLiteral("create table programs (id integer primary key, program text, exe text, help text, "
                               "help_url text, task text, result text, pic blob)"))
        && exec(QStringLiteral("create table images (program_id integer, order_id integer, pic blob, "
                               "comment text, url text)"));
}

bool LauncherDatabaseWriter::exec(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec(statement)) {
        error_ = query.lastError().text();
        return false;
    }
    return true;
}

bool LauncherDatabaseWriter::addProgram(const ProgramRow &row)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("insert into programs (id, program, exe, help, help_url, task, result, pic) "
                                 "values (?, ?, ?, ?, ?, ?, ?, ?)"));
    // addBindValue fills the ? placeholders in order, so this order must match the column list
    // above.
    query.addBindValue(row.id);
    query.addBindValue(row.program);
    query.addBindValue(row.exe);
    query.addBindValue(row.help);
    query.addBindValue(row.help_url);
    query.addBindValue(row.task);
    query.addBindValue(row.result);
    query.addBindValue(row.pic);
    if (!query.exec()) {
        error_ = query.lastError().text();
        return false;
    }
    return true;
}

bool LauncherDatabaseWriter::addSlide(const SlideRow &row)
{
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("insert into images (program_id, order_id, pic, comment, url) values (?, ?, ?, ?, ?)"));
    query.addBindValue(row.program_id);
    query.addBindValue(row.order_id);
    query.addBindValue(row.pic);
    query.addBindValue(row.comment);
    query.addBindValue(row.url);
    if (!query.exec()) {
        error_ = query.lastError().text();
        return false;
    }
    return true;
}

void LauncherDatabaseWriter::close()
{
    // The contains check makes a second close harmless. The handle from database() is a temporary
    // that is gone before removeDatabase, which would otherwise warn that the connection is still
    // in use.
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

} // namespace narvelle
