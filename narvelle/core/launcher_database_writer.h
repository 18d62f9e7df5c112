#pragma once
// Writes a launcher database: the tables the launcher reads and their rows. Used by the build
// to make Narvelle.db and by tests to make their own.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace narvelle {

struct ProgramRow {
    int id = 0;
    QString program, exe, help, help_url, task, result;
    QByteArray pic; // PNG data
};

struct SlideRow {
    int program_id = 0;
    int order_id = 0;
    QByteArray pic; // JPEG data
    QString comment, url;
};

// A card picture as PNG data and a slide as JPEG data, by the toolkit's encoders.
QByteArray pngBytes(const QImage &image);
QByteArray jpegBytes(const QImage &image, int quality = 88);

class LauncherDatabaseWriter
{
public:
    LauncherDatabaseWriter();
    ~LauncherDatabaseWriter();
    LauncherDatabaseWriter(const LauncherDatabaseWriter &) = delete;
    LauncherDatabaseWriter &operator=(const LauncherDatabaseWriter &) = delete;

    // Makes a new database at path (an existing file there is replaced) with empty tables.
    bool create(const QString &path);

    bool addProgram(const ProgramRow &row);
    bool addSlide(const SlideRow &row);

    // Runs one statement of the caller's (a test breaking the tables on purpose).
    bool exec(const QString &statement);

    // Writes everything and closes the file.
    void close();

    QString lastError() const { return error_; }

private:
    QString connection_;
    QString error_;
};

} // namespace narvelle
