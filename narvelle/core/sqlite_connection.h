#pragma once
// Every SQLite connection of the launcher answers within kBusyTimeoutMs when another program
// holds the database locked: the statement fails then, and the window tells its message,
// instead of the driver's own five seconds of waiting on the window thread.

#include <QString>

class QSqlDatabase;

namespace narvelle {

inline constexpr int kBusyTimeoutMs = 100;

// Adds a QSQLITE connection named `name` on `path` with the busy limit set, and read-only when
// asked; not yet opened.
QSqlDatabase addSqliteConnection(const QString &name, const QString &path, bool readOnly);

// The busy limit in force on an open connection, as SQLite reports it; -1 when it cannot be read.
int busyTimeoutOf(const QSqlDatabase &db);

} // namespace narvelle
