#pragma once
// Launcher databases made by the tests: n programs with plain card pictures, and slides.
#include "launcher_database_writer.h"
#include "sqlite_connection.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace narvelle::testing {

// The SQL driver is a plugin, found through the application object: one for the whole
// test program, made by the first test that needs it.
inline QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "narvelle_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

inline QImage plainPicture(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline ProgramRow programRow(int id)
{
    ProgramRow row;
    row.id = id;
    row.program = QStringLiteral("Программа %1").arg(id);
    row.exe = QStringLiteral("prog%1").arg(id);
    row.help = QStringLiteral("prog%1.chm").arg(id);
    row.help_url = QStringLiteral("/help/prog%1.html").arg(id);
    row.task = QStringLiteral("Задача %1").arg(id);
    row.result = QStringLiteral("Результат %1").arg(id);
    row.pic = pngBytes(plainPicture(160, 270, QColor(100, 40 + id, 200)));
    return row;
}

// A slide whose grey level tells which one it is: 40 x (order_id).
inline SlideRow slideRow(int programId, int orderId, const QString &url = QString())
{
    return SlideRow{programId, orderId, jpegBytes(plainPicture(64, 48, QColor(40 * orderId, 40 * orderId, 40 * orderId)), 95),
                    QStringLiteral("Слайд %1").arg(orderId), url};
}

// Programs 1..programs; slides[k] slides for program k + 1 (order_ids written backwards, so
// that only "order by order_id" puts them right).
inline bool makeDatabase(const QString &path, int programs, const QList<int> &slides = {})
{
    LauncherDatabaseWriter db;
    if (!db.create(path))
        return false;
    for (int id = 1; id <= programs; ++id)
        if (!db.addProgram(programRow(id)))
            return false;
    for (int k = 0; k < slides.size(); ++k)
        for (int order = slides[k]; order >= 1; --order)
            if (!db.addSlide(slideRow(k + 1, order, QStringLiteral("/gallery/%1_%2.html").arg(k + 1).arg(order))))
                return false;
    db.close();
    return true;
}

// Another connection holding the database's write lock for as long as it lives, as a program
// writing to the file would: every reader is refused until it goes.
class DatabaseLock
{
public:
    explicit DatabaseLock(const QString &path)
    {
        QSqlDatabase db = addSqliteConnection(name_, path, false);
        locked_ = db.open() && QSqlQuery(db).exec(QStringLiteral("begin exclusive"));
    }
    ~DatabaseLock()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            QSqlQuery(db).exec(QStringLiteral("rollback"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    bool locked() const { return locked_; }

private:
    QString name_ = QStringLiteral("narvelle-test-lock");
    bool locked_ = false;
};

} // namespace narvelle::testing
