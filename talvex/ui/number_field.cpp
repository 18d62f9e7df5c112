/*
 * Helpers for right-aligned integer fields: fieldNumber parses the trimmed decimal text and
 * returns the fallback when the text is not a number, and clampField bounds that value and writes
 * it back, so the field shows exactly what is returned.
 */
#include "number_field.h"

#include <QLineEdit>

#include <algorithm>

namespace talvex {

QLineEdit *newNumberField(QWidget *parent, int width)
{
    auto *field = new QLineEdit(parent);
    field->setAlignment(Qt::AlignRight);
    field->setFixedWidth(width);
    return field;
}

qint64 fieldNumber(const QLineEdit *field, qint64 fallback)
{
    bool ok = false;
    const qint64 value = field->text().trimmed().toLongLong(&ok);
    return ok ? value : fallback;
}

qint64 clampField(QLineEdit *field, qint64 fallback, qint64 lowest, qint64 highest)
{
    const qint64 value = std::clamp(fieldNumber(field, fallback), lowest, highest);
    field->setText(QString::number(value));
    return value;
}

} // namespace talvex
