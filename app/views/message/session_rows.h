#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "app/views/message/session_entity.h"

// The conversations of the list in their order. Each record lives in a row of its own and the order is a
// vector of row pointers, so a conversation moving up shifts pointers, not records; a conversation is found
// by its chat type and id through a hash of ids, without a scan (a group and a user may share an id). The
// unread total and the place of the last pinned row are kept up to date by the operations below.
//
// A record reached through the mutable operator[] may have its fields changed, except its id (the hash
// would no longer find it): replace() is the way to put a different conversation at a row. Such a write
// makes the container count the unread total and the pinned rows afresh when they are next asked for.
class SessionRows {
    struct Row {
        SessionEntity record;
        qsizetype pos = 0;
        Row *sameId = nullptr;
    };

public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = SessionEntity;
        using difference_type = std::ptrdiff_t;
        using pointer = const SessionEntity *;
        using reference = const SessionEntity &;

        const_iterator() = default;
        reference operator*() const { return (*m_it)->record; }
        pointer operator->() const { return &(*m_it)->record; }
        reference operator[](difference_type n) const { return m_it[n]->record; }
        const_iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(m_it++); }
        const_iterator &operator--()
        {
            --m_it;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(m_it--); }
        const_iterator &operator+=(difference_type n)
        {
            m_it += n;
            return *this;
        }
        const_iterator &operator-=(difference_type n)
        {
            m_it -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b)
        {
            return a.m_it - b.m_it;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) = default;
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) = default;

    private:
        friend class SessionRows;
        explicit const_iterator(std::vector<Row *>::const_iterator it) : m_it(it) {}
        std::vector<Row *>::const_iterator m_it;
    };

    SessionRows() = default;
    ~SessionRows();
    SessionRows(const SessionRows &) = delete;
    SessionRows &operator=(const SessionRows &) = delete;

    qsizetype size() const { return qsizetype(m_order.size()); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return m_order.empty(); }
    bool empty() const { return m_order.empty(); }

    const SessionEntity &at(qsizetype i) const { return m_order[std::size_t(i)]->record; }
    const SessionEntity &operator[](qsizetype i) const { return at(i); }
    // A record to change in place; its id must stay as it is.
    SessionEntity &operator[](qsizetype i);
    const SessionEntity &first() const { return at(0); }
    const SessionEntity &front() const { return at(0); }
    const SessionEntity &last() const { return at(size() - 1); }
    const SessionEntity &back() const { return at(size() - 1); }
    // A copy of the record at `i`, an empty record outside the list.
    SessionEntity value(qsizetype i) const;

    const_iterator begin() const;
    const_iterator end() const;
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // A snapshot of the records in order.
    QList<SessionEntity> toList() const;
    operator QList<SessionEntity>() const { return toList(); }

    // The row of the conversation with this id and chat type (a missing chat type counts 0), -1 when none.
    int indexOf(const QString &id, std::int64_t chatType) const;
    // The row of the conversation with this cache key, -1 when none.
    int indexOfKey(const QString &cacheKey) const;
    // One past the last pinned row (0 when none is pinned).
    int pinnedEnd() const;
    // The sum of the unread counts (missing counts 0).
    std::int64_t unreadTotal() const;

    void insert(qsizetype i, SessionEntity record);
    void prepend(SessionEntity record) { insert(0, std::move(record)); }
    void append(SessionEntity record) { insert(size(), std::move(record)); }
    SessionEntity takeAt(qsizetype i);
    // The row at `from` ends at `to` (an index of the list after the move); the rows between shift by one.
    void move(qsizetype from, qsizetype to);
    // Puts `record` at row `i` in place of what is there (the id may differ).
    void replace(qsizetype i, SessionEntity record);
    // The records of `list` in its order, in place of all rows.
    void assign(QList<SessionEntity> list);
    void clear();

private:
    Row *rowAt(qsizetype i) const;
    void link(Row *row);
    void unlink(Row *row);
    void renumber(qsizetype first, qsizetype last);
    qsizetype pinnedEndBefore(qsizetype end) const;
    void recount() const;
    void rowLeaving(const Row *row);
    void rowEntering(const Row *row);

    std::vector<Row *> m_order;
    // The rows of each id, chained through Row::sameId (unordered; a chain is almost always one row).
    QHash<QString, Row *> m_byId;
    // Kept while `m_countsKnown`; a write through operator[] makes them unknown until recounted.
    mutable bool m_countsKnown = true;
    mutable std::int64_t m_unread = 0;
    mutable qsizetype m_pinnedEnd = 0;
};
