#pragma once
// A field's exit rule (its editingFinished handler: a range, a partner field kept in
// proportion) runs when the user presses Enter or leaves the field. A button that takes no
// focus, a tool button, a menu command or a shortcut leaves the field the user is typing into
// as it is, its rule not yet run. A command that reads fields calls this first: the field that
// has the focus in window, when the user edited it since it was last confirmed, runs its exit
// rule now; every other field is read as it stands.

#include <functional>

class QLineEdit;
class QObject;
class QWidget;

void confirmEditedField(QWidget *window);

// Puts rule on field's exit for text the user typed only: leaving a field, or pressing Enter
// in it, without an edit since its text was last set or confirmed runs nothing, so a value
// the program filled in (or a rule wrote) stays as it is. context ends the connection.
void onFieldExit(QLineEdit *field, QObject *context, std::function<void()> rule);
