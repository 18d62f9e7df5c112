/*
 * Applies a window's caption table in one language and reads captions back. applyCaptions takes
 * each entry's text from inLanguage and passes it to setCaption. setCaption resolves the name:
 * empty for the window title, "Name#k" through headerOf to an item view column, otherwise
 * findControl's depth-first search. It then writes according to the control's type. shownCaption
 * follows the same resolution and type order to read, so a caption written by one reads back the
 * same through the other.
 */
#include "caption_tables.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// The object named name among root's children, depth first, without entering other windows
// (a dialog owned by root); menus are windows too but belong to root's captions.
QObject *findControl(QObject *root, const QString &name)
{
    // The search is pre-order: a child is matched before its own descendants, and those before its
    // later siblings, so the first match in that order wins among duplicate names.
    for (QObject *child : root->children()) {
        if (child->objectName() == name)
            return child;
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && widget->isWindow() && !qobject_cast<QMenu *>(widget))
            continue;
        if (QObject *found = findControl(child, name))
            return found;
    }
    return nullptr;
}

// The tab widget that shows page as one of its tabs, or null.
QTabWidget *tabOf(QWidget *page, int *index)
{
    // Walks up from the page because a tab's page usually sits inside the tab widget's internal
    // stack rather than directly under it. The nearest tab widget decides the result: if the page
    // is not one of its tabs, the search stops with null.
    for (QWidget *w = page->parentWidget(); w; w = w->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            *index = tabs->indexOf(page);
            return *index >= 0 ? tabs : nullptr;
        }
    }
    return nullptr;
}

// Splits "Grid#3" into the view and the column; false for a name without a column.
bool headerOf(QWidget *window, const QString &name, QAbstractItemView **view, int *column)
{
    // lastIndexOf keeps earlier '#' characters in the view's name: "A#B#2" gives view "A#B" and
    // column 2.
    const qsizetype hash = name.lastIndexOf(QLatin1Char('#'));
    if (hash < 0)
        return false;
    bool ok = false;
    *column = name.mid(hash + 1).toInt(&ok);
    *view = qobject_cast<QAbstractItemView *>(findControl(window, name.left(hash)));
    // The column must be numeric and inside the model: "Grid#3" fails for a view with 3 columns
    // (0..2), and "Grid#x" fails on toInt. A failed parse makes the name fall through to the
    // ordinary control lookup.
    return ok && *column >= 0 && *view && (*view)->model() && *column < (*view)->model()->columnCount();
}

bool setCaption(QWidget *window, const QString &name, const QString &text)
{
    if (name.isEmpty()) {
        window->setWindowTitle(text);
        return true;
    }
    QAbstractItemView *view = nullptr;
    int column = 0;
    if (headerOf(window, name, &view, &column)) {
        // A table widget keeps its headers as items, so the text goes into the column's header
        // item, created first when the column has none.
        if (auto *table = qobject_cast<QTableWidget *>(view)) {
            if (!table->horizontalHeaderItem(column))
                table->setHorizontalHeaderItem(column, new QTableWidgetItem);
            table->horizontalHeaderItem(column)->setText(text);
        } else {
            view->model()->setHeaderData(column, Qt::Horizontal, text);
        }
        return true;
    }
    QObject *control = findControl(window, name);
    if (!control)
        return false;
    if (auto *menu = qobject_cast<QMenu *>(control)) {
        menu->setTitle(text);
    } else if (auto *action = qobject_cast<QAction *>(control)) {
        action->setText(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        button->setText(text);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        label->setText(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
        group->setTitle(text);
    } else if (auto *choice = qobject_cast<QComboBox *>(control)) {
        const QSignalBlocker quiet(choice);
        const int selected = choice->currentIndex();
        choice->clear();
        choice->addItems(text.split(QLatin1Char('\n')));
        // The old selection survives only if it is still in range. Example: item 4 was selected
        // and the new caption has three lines, so the list ends with no selection (-1).
        choice->setCurrentIndex(selected < choice->count() ? selected : -1);
    } else if (auto *page = qobject_cast<QWidget *>(control)) {
        int index = -1;
        QTabWidget *tabs = tabOf(page, &index);
        if (!tabs)
            return false;
        tabs->setTabText(index, text);
    } else {
        return false;
    }
    return true;
}

} // namespace

QStringList applyCaptions(QWidget *window, CaptionTable table, Language language)
{
    QStringList missing;
    for (const CaptionEntry &entry : table) {
        const QString name = QString::fromLatin1(entry.control);
        // A failed entry does not stop the loop; every remaining entry is still applied, and the
        // failed names are returned in table order.
        if (!setCaption(window, name, inLanguage(language, entry.english, entry.russian)))
            missing.append(name);
    }
    return missing;
}

QString shownCaption(QWidget *window, const QString &name)
{
    if (name.isEmpty())
        return window->windowTitle();
    QAbstractItemView *view = nullptr;
    int column = 0;
    if (headerOf(window, name, &view, &column))
        return view->model()->headerData(column, Qt::Horizontal).toString();
    // With no control of that name, every cast below gets null and the function ends with a null
    // string.
    QObject *control = findControl(window, name);
    if (auto *menu = qobject_cast<QMenu *>(control))
        return menu->title();
    if (auto *action = qobject_cast<QAction *>(control))
        return action->text();
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    if (auto *group = qobject_cast<QGroupBox *>(control))
        return group->title();
    if (auto *choice = qobject_cast<QComboBox *>(control)) {
        QStringList items;
        for (int i = 0; i < choice->count(); ++i)
            items.append(choice->itemText(i));
        // Joining with line feeds mirrors the split in setCaption, so a read caption can be
        // written back unchanged.
        return items.join(QLatin1Char('\n'));
    }
    if (auto *page = qobject_cast<QWidget *>(control)) {
        int index = -1;
        if (QTabWidget *tabs = tabOf(page, &index))
            return tabs->tabText(index);
    }
    return QString();
}
