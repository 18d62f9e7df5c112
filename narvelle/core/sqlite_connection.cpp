/*
 * Sets up the launcher's SQLite connections with a busy limit and an optional read-only mode, and
 * reads back the limit SQLite reports once a connection is open.
 */
#include "sqlite_connection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace narvelle {

QSqlDatabase addSqliteConnection(const QString &name, const QString &path, bool readOnly)
{
    // Looking up a name already registered keeps addDatabase from replacing that connection; the
    // false leaves it unopened.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // For a reader the options become "QSQLITE_BUSY_TIMEOUT=100;QSQLITE_OPEN_READONLY"; they take
    // effect at open.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    return db;
}

int busyTimeoutOf(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("pragma busy_timeout")) || !query.next())
        return -1;
    bool ok = false;
    const int value = query.value(0).toInt(&ok);
    return ok ? value : -1;
}

} // namespace narvelle
