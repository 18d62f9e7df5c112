#pragma once
// The save dialog of the programs whose file types add an ending to the typed name.

#include <QString>
#include <QStringList>

class QWidget;

// Asks for a name to save under, with filterIndex (from 1) as the type shown first and, on
// return, the type chosen. The dialog does not ask about replacing a file: the name typed is
// not the name written when the type adds its ending, so the caller asks about the files it
// will really write. "" when the user cancels (filterIndex is then left as it was).
QString askSaveFileName(QWidget *parent, const QString &caption, const QString &start,
                        const QStringList &filters, int &filterIndex);
