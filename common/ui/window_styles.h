#pragma once
// Window styles by name. Every style is a style sheet compiled into the program (":/styles/")
// and applied on top of the Fusion style together with a matching palette, so that what the
// sheet leaves alone (check marks, arrows, dialogs' views) takes the same colours.

#include <QString>
#include <QStringList>

// The nine names of Ostrevo's style menu, in menu order; Ostrevo_Editor accepts the same.
const QStringList &ostrevoStyleNames();

// Every style the suite carries: the nine above, then "Ruby Graphite", "Amakrits",
// "Slate Classico".
const QStringList &windowStyleNames();

// The finished style sheet of a style (its colours filled into the common rules); empty for
// a name that is not one of windowStyleNames(). Names match exactly.
QString windowStyleSheet(const QString &name);

// The name applied last by ChangeStyle; empty before the first style.
QString currentWindowStyle();

// Switches the whole application to the named style. An unknown name leaves the current style
// and reports itself the way an unhandled error is reported: a message box naming the style.
// Returns whether the style was applied.
bool ChangeStyle(const QString &name);
