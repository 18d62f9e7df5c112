#pragma once
// Captions of a program's windows in English and Russian, switched at run time.
//
// A caption table lists the controls of one window by their object names, each with its
// English and its Russian caption; applying it in a language sets every listed control's
// caption according to the control's kind:
//   ""                 the window's own title
//   a menu (QMenu)     its title
//   an action          its text (menu items, pop-up menu items)
//   a button, a check box, a label: its text; a group box: its title
//   a tab page         its tab's text in the tab widget that holds it
//   a choice list (QComboBox): its items, one per line of the caption; the selected index is
//                      kept and no signal is sent, so rebuilding the list runs no handler
//   "Grid#k"           the header of column k of the item view "Grid"
// Names are looked up in the window and the widgets inside it, not in other windows that it
// owns (dialogs parented to a main window keep their own tables).

#include "language.h"

#include <QString>
#include <QStringList>

#include <span>

class QWidget;

struct CaptionEntry {
    const char *control; // object name, "" for the window, "Name#k" for a column header
    const char *english;
    const char *russian;
};

using CaptionTable = std::span<const CaptionEntry>;

// Sets every caption of table in language on window. Returns the names of the controls that
// were not found or are of no kind above (empty when every entry was applied).
QStringList applyCaptions(QWidget *window, CaptionTable table, Language language);

// The caption that the control named control shows now, read the way applyCaptions writes it
// (a choice list's items joined by line feeds); a null string when there is no such control.
QString shownCaption(QWidget *window, const QString &control);
