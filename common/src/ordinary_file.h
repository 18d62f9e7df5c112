#pragma once
// Files the toolkit reads and replaces are ordinary files. A name may also stand for a named
// pipe, a device or a folder: opening a pipe for reading waits for a writer for ever, and
// saving over a device through a file written aside would put an ordinary file in the
// device's place. Readers and savers check the name here first.

#include <QFile>
#include <QString>

// Opens file for reading over fileName when it is an ordinary file (a symbolic link to one is
// followed). Never waits: a pipe or a device is opened without blocking, seen for what it is
// and closed again. FileError (in the interface's language) otherwise.
void openOrdinaryFile(QFile &file, const QString &fileName);

// FileError unless fileName names nothing yet or an ordinary file, a symbolic link to one
// followed (the link's target is what a save replaces). A folder, a pipe, a device, or a link
// to one of them or to nothing, is refused.
void checkSaveTarget(const QString &fileName);

