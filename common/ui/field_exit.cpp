#include "field_exit.h"

#include <QLineEdit>
#include <QWidget>

void confirmEditedField(QWidget *window)
{
    auto *edit = qobject_cast<QLineEdit *>(window->focusWidget());
    if (!edit || !edit->isModified())
        return;
    emit edit->editingFinished();
    // Confirmed: a second command reads the field as the rule left it.
    edit->setModified(false);
}

void onFieldExit(QLineEdit *field, QObject *context, std::function<void()> rule)
{
    QObject::connect(field, &QLineEdit::editingFinished, context, [field, rule = std::move(rule)] {
        if (!field->isModified())
            return;
        field->setModified(false);
        rule();
    });
}
