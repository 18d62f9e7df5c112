/*
 * Keeps project paths oldest first; add moves a path to the end and trims the front, and
 * newestFirst reads the list backwards.
 */
#include "recent_projects.h"

#include "shown_text.h"

void RecentProjects::add(const QString &path)
{
    m_items.removeAll(path);
    m_items.append(path);
    while (m_items.size() > kMax)
        m_items.removeFirst();
}

QStringList RecentProjects::newestFirst() const
{
    QStringList out;
    // The cap also holds when append has loaded more than kMax entries from the settings.
    for (qsizetype i = m_items.size() - 1; i >= 0 && out.size() < kMax; --i)
        out.append(m_items[i]);
    return out;
}

QString RecentProjects::menuCaption(const QString &path)
{
    return literalCaption(path);
}
