#pragma once
// The list of projects saved or opened last, kept in a program's settings file and shown
// newest first in its "Reopen" menu.

#include <QString>
#include <QStringList>

class RecentProjects
{
public:
    static constexpr int kMax = 10;

    // A project was saved or opened: every entry equal to path (exact text) goes, path is
    // appended as the newest, and the oldest entries go while more than kMax remain.
    void add(const QString &path);
    // An entry read back from the settings file, appended as it stands: the settings keep
    // whatever was written there until the next add trims the list.
    void append(const QString &path) { m_items.append(path); }
    void clear() { m_items.clear(); }

    // Oldest first, as written to the settings file.
    const QStringList &items() const { return m_items; }
    // At most kMax entries, newest first: what the "Reopen" entries show, in their order.
    QStringList newestFirst() const;

    // The caption of a menu entry that shows path: every "&" doubled, so that the menu shows
    // it instead of taking it as the mark of a shortcut key.
    static QString menuCaption(const QString &path);

private:
    QStringList m_items;
};
