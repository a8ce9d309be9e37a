/*
 * Keeps a row's regions in the order they were added and answers two kinds of question from that
 * one list. Look-ups by name go through find() from the front, while regionAt() searches from the
 * back so that the topmost region wins.
 */
#include "app/components/list/row_layout.h"

#include <QStringList>

void RowLayout::add(const QString &name, const QRect &rect, const QString &text)
{
    m_regions.append(Region{name, rect, text});
}

QRect RowLayout::rect(const QString &name) const
{
    const Region *region = find(name);
    return region ? region->rect : QRect();
}

QString RowLayout::text(const QString &name) const
{
    const Region *region = find(name);
    return region ? region->text : QString();
}

QString RowLayout::regionAt(const QPoint &point) const
{
    // With "bubble" added first and "button" on top of it, a point inside both reaches "button"
    // first.
    for (auto it = m_regions.crbegin(); it != m_regions.crend(); ++it) {
        if (it->rect.contains(point))
            return it->name;
    }
    return QString();
}

QStringList RowLayout::names() const
{
    QStringList names;
    names.reserve(m_regions.size());
    for (const Region &region : m_regions)
        names.append(region.name);
    return names;
}

const RowLayout::Region *RowLayout::find(const QString &name) const
{
    // If a name was added twice, the first one answers. The pointer refers into m_regions, so it
    // must not be kept across an add().
    for (const Region &region : m_regions) {
        if (region.name == name)
            return &region;
    }
    return nullptr;
}
