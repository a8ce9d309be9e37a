#include "app/views/message/session_rows.h"

#include <algorithm>
#include <cstring>

namespace {

std::int64_t unreadOf(const SessionEntity &record)
{
    return record.unreadEntries.value_or(0);
}

} // namespace

SessionRows::~SessionRows()
{
    clear();
}

SessionEntity &SessionRows::operator[](qsizetype i)
{
    m_countsKnown = false;
    return m_order[std::size_t(i)]->record;
}

SessionEntity SessionRows::value(qsizetype i) const
{
    return i >= 0 && i < size() ? at(i) : SessionEntity();
}

SessionRows::const_iterator SessionRows::begin() const
{
    return const_iterator(m_order.cbegin());
}

SessionRows::const_iterator SessionRows::end() const
{
    return const_iterator(m_order.cend());
}

QList<SessionEntity> SessionRows::toList() const
{
    QList<SessionEntity> list;
    list.reserve(size());
    for (const Row *row : m_order)
        list.append(row->record);
    return list;
}

int SessionRows::indexOf(const QString &id, std::int64_t chatType) const
{
    const auto found = m_byId.constFind(id);
    if (found == m_byId.cend())
        return -1;
    // Rows without an id are chained under the empty text too; they are no match for it.
    qsizetype first = -1;
    for (const Row *row = *found; row; row = row->sameId) {
        if ((first < 0 || row->pos < first) && row->record.id == id &&
            row->record.chatType.value_or(0) == chatType)
            first = row->pos;
    }
    return int(first);
}

int SessionRows::indexOfKey(const QString &cacheKey) const
{
    // "chatType:id": the chat type holds no colon, the id may. A record without an id has "null" there.
    const qsizetype colon = cacheKey.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return -1;
    const QString id = cacheKey.mid(colon + 1);
    qsizetype first = -1;
    const QString listedAs[] = {id, QString()};
    const int places = id == QLatin1String("null") ? 2 : 1;
    for (int place = 0; place < places; ++place) {
        const auto found = m_byId.constFind(listedAs[place]);
        for (const Row *row = found == m_byId.cend() ? nullptr : *found; row; row = row->sameId) {
            if ((first < 0 || row->pos < first) && row->record.cacheKey() == cacheKey)
                first = row->pos;
        }
    }
    return int(first);
}

int SessionRows::pinnedEnd() const
{
    if (!m_countsKnown)
        recount();
    return int(m_pinnedEnd);
}

std::int64_t SessionRows::unreadTotal() const
{
    if (!m_countsKnown)
        recount();
    return m_unread;
}

void SessionRows::recount() const
{
    m_unread = 0;
    m_pinnedEnd = 0;
    for (const Row *row : m_order) {
        m_unread += unreadOf(row->record);
        if (row->record.isPinned())
            m_pinnedEnd = row->pos + 1;
    }
    m_countsKnown = true;
}

SessionRows::Row *SessionRows::rowAt(qsizetype i) const
{
    return m_order[std::size_t(i)];
}

void SessionRows::link(Row *row)
{
    Row *&head = m_byId[row->record.idText()];
    row->sameId = head;
    head = row;
}

void SessionRows::unlink(Row *row)
{
    const auto found = m_byId.find(row->record.idText());
    if (found == m_byId.end())
        return;
    Row **at = &found.value();
    while (*at && *at != row)
        at = &(*at)->sameId;
    if (*at)
        *at = row->sameId;
    row->sameId = nullptr;
    if (!found.value())
        m_byId.erase(found);
}

void SessionRows::renumber(qsizetype first, qsizetype last)
{
    for (qsizetype i = first; i <= last; ++i)
        m_order[std::size_t(i)]->pos = i;
}

// The counts as the row at `pos` leaves; the rows after it have not moved yet.
void SessionRows::rowLeaving(const Row *row)
{
    if (!m_countsKnown)
        return;
    m_unread -= unreadOf(row->record);
    if (row->pos + 1 < m_pinnedEnd)
        --m_pinnedEnd;
    else if (row->pos + 1 == m_pinnedEnd)
        m_pinnedEnd = pinnedEndBefore(row->pos);
}

// One past the last pinned row above row `end` (0 when none is).
qsizetype SessionRows::pinnedEndBefore(qsizetype end) const
{
    for (qsizetype i = end - 1; i >= 0; --i) {
        if (m_order[std::size_t(i)]->record.isPinned())
            return i + 1;
    }
    return 0;
}

// The counts as the row arrives at its `pos`, the rows from there on having moved one down.
void SessionRows::rowEntering(const Row *row)
{
    if (!m_countsKnown)
        return;
    m_unread += unreadOf(row->record);
    if (row->record.isPinned())
        m_pinnedEnd = std::max(m_pinnedEnd + (row->pos < m_pinnedEnd ? 1 : 0), row->pos + 1);
    else if (row->pos < m_pinnedEnd)
        ++m_pinnedEnd;
}

void SessionRows::insert(qsizetype i, SessionEntity record)
{
    i = std::clamp<qsizetype>(i, 0, size());
    Row *row = new Row{std::move(record), i, nullptr};
    m_order.insert(m_order.begin() + i, row);
    renumber(i + 1, size() - 1);
    link(row);
    rowEntering(row);
}

SessionEntity SessionRows::takeAt(qsizetype i)
{
    Row *row = rowAt(i);
    rowLeaving(row);
    unlink(row);
    m_order.erase(m_order.begin() + i);
    renumber(i, size() - 1);
    SessionEntity record = std::move(row->record);
    delete row;
    return record;
}

void SessionRows::move(qsizetype from, qsizetype to)
{
    if (from == to)
        return;
    Row *row = rowAt(from);
    rowLeaving(row);
    // The pointers between shift by one place; the records stay where they are.
    Row **order = m_order.data();
    if (to < from)
        std::memmove(order + to + 1, order + to, std::size_t(from - to) * sizeof(Row *));
    else
        std::memmove(order + from, order + from + 1, std::size_t(to - from) * sizeof(Row *));
    order[to] = row;
    renumber(std::min(from, to), std::max(from, to));
    rowEntering(row);
}

void SessionRows::replace(qsizetype i, SessionEntity record)
{
    Row *row = rowAt(i);
    const std::int64_t unreadBefore = unreadOf(row->record);
    const bool pinnedBefore = row->record.isPinned();
    const bool sameId = row->record.id == record.id;
    if (!sameId)
        unlink(row);
    row->record = std::move(record);
    if (!sameId)
        link(row);
    // Nothing moves: only this row's own counts change.
    if (m_countsKnown) {
        m_unread += unreadOf(row->record) - unreadBefore;
        if (row->record.isPinned())
            m_pinnedEnd = std::max(m_pinnedEnd, i + 1);
        else if (pinnedBefore && i + 1 == m_pinnedEnd)
            m_pinnedEnd = pinnedEndBefore(i);
    }
}

void SessionRows::assign(QList<SessionEntity> list)
{
    clear();
    m_order.reserve(std::size_t(list.size()));
    for (SessionEntity &record : list) {
        Row *row = new Row{std::move(record), size(), nullptr};
        m_order.push_back(row);
        link(row);
    }
    recount();
}

void SessionRows::clear()
{
    for (Row *row : m_order)
        delete row;
    m_order.clear();
    m_byId.clear();
    m_unread = 0;
    m_pinnedEnd = 0;
    m_countsKnown = true;
}
