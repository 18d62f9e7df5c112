#pragma once
// Controls made with the designer's names, which the caption table and the tests find them by.

#include <QLabel>
#include <QLatin1String>
#include <QPushButton>

namespace brimora {

inline QPushButton *namedButton(QWidget *parent, const char *name)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

inline QLabel *namedLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace brimora
