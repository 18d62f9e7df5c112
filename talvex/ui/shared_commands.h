#pragma once
// Commands that Talvex_3D's picture windows share: the save dialog of pictures, help and the
// about box.

#include <QString>

class QWidget;

namespace talvex {

// Runs the save dialog with the five picture filters (BMP, GIF, JPEG *.jpeg, JPEG *.jpg, PNG);
// the chosen name as typed, empty when cancelled, and in filterExt the chosen filter's
// extension. The name typed is never written as it stands (the writers add suffixes), so the
// dialog asks nothing about overwriting.
QString getPictureSaveName(QWidget *parent, QString &filterExt);
// Whether name, the name a save dialog gave, names no file once extension (the one the writers
// add, when given) is taken off: its own name is empty or blanks only, which would put the files
// in the folder as ".gif" or "_1.jpg". The user is then told so and nothing is written.
bool refuseNameless(QWidget *parent, const QString &name, const QString &extension = QString());
// "Справка": the help file beside the program.
void openHelpFile();
// "Сетевая справка (обновляется)": the help pages on the maker's site.
void openWebHelp();
// "О программе": the about box, modal.
void showAboutBox(QWidget *parent);

} // namespace talvex
