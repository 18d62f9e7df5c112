/*
 * Wraps QFileDialog's save dialog, keeping the filter choice as an index counted from 1 across
 * calls.
 */
#include "save_dialog.h"

#include <QFileDialog>

#include <algorithm>

QString askSaveFileName(QWidget *parent, const QString &caption, const QString &start,
                        const QStringList &filters, int &filterIndex)
{
    // An index out of range is clamped: 7 with three filters shows the third.
    QString selected = filters.value(std::clamp(filterIndex, 1, int(filters.size())) - 1);
    const QString name = QFileDialog::getSaveFileName(parent, caption, start, filters.join(QStringLiteral(";;")),
                                                      &selected, QFileDialog::DontConfirmOverwrite);
    if (!name.isEmpty())
        filterIndex = std::max(1, int(filters.indexOf(selected)) + 1);
    return name;
}
