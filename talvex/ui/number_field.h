#pragma once
// Number fields of the dialogs: plain text edits holding decimal integers, put within their
// bounds when the user leaves them.

#include <QtGlobal>

class QLineEdit;
class QWidget;

namespace talvex {

// A right-aligned number field.
QLineEdit *newNumberField(QWidget *parent, int width);
// The field's number, or fallback when its text is not one.
qint64 fieldNumber(const QLineEdit *field, qint64 fallback);
// The field's number (fallback when not one) put within lowest .. highest, written back to the
// field and returned.
qint64 clampField(QLineEdit *field, qint64 fallback, qint64 lowest, qint64 highest);

} // namespace talvex
