#pragma once
// The strip triple: a result picture B + E with its companions B + "_foreground" + E (the
// source strips before the background was replaced) and B + "_background" + E, all of one
// size, E one of ".jpg", ".png" and ".bmp".

#include <QImage>
#include <QString>
#include <QStringList>

namespace ostrevo_editor {

// The three layers of the editor, always of one size.
struct Layers {
    QImage result;
    QImage source;
    QImage background;
};

// The names of a triple as found from the result file's name: the ending is its last four
// characters in lower case, whatever case the file name has; the companions are named with
// that lower-case ending.
struct TripleNames {
    QString extension; // ".jpg", ".png", ".bmp" or whatever else the name ends with
    QString base;
    QString result, source, background;
    bool supported() const;
};
TripleNames tripleNames(const QString &resultFile);
// The names a save writes for the name of the save dialog and the ending its filter chose:
// the ending is cut from the name when the name already ends with it.
TripleNames saveNames(const QString &dialogName, const QString &extension);
// The question asked before a save replaces files: it names each of files that exists (the
// names with the ending the save adds, which the save dialog did not check); "" when none does.
QString replaceQuestion(const QStringList &files);
// ".jpg", ".png" or ".bmp" for filter index 1, 2 or anything else, and back (1, 2, 3).
QString extensionOfFilter(int filterIndex);
int filterOfExtension(const QString &extension);

// A made-up source: the result itself. A made-up background: the result with every pixel of
// a row in the colour of that row's first pixel.
QImage backgroundFromRows(const QImage &result);

// What opening a triple came to. Layers are filled only when ok; messages are shown in order
// either way.
struct OpenedTriple {
    bool ok = false;
    Layers layers;
    QStringList messages;
};
// Loads all three files aside, making up a missing companion or one whose size differs from
// the result's. Refuses (ok false) a missing result, an unknown ending and a file that fails
// to load.
OpenedTriple loadTriple(const QString &resultFile);

// Why one picture cannot be written as file with this ending, or "" when it can.
QString checkSavePicture(const QImage &picture, const QString &file, const QString &extension);
// Writes one picture whole or not at all; "" or the message why it failed.
QString savePicture(const QImage &picture, const QString &file);
// Why the layers cannot be written as these names, or "" when all three can.
QString checkSave(const Layers &layers, const TripleNames &names);
// Writes result, source and background together: all three replace the files of those names,
// or, when one fails, none does. Returns "" or the message for the file that failed.
QString saveTriple(const Layers &layers, const TripleNames &names);

// The quality JPEG files of the triple are written with.
constexpr int kJpegQuality = 90;

// Texts shown to the user.
QString fileNotFoundMessage(const QString &path);

} // namespace ostrevo_editor
