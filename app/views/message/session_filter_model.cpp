/*
 * Narrows the conversation list to the chosen filter without copying records. The proxy owns its
 * source model, whose row numbers are positions in SessionVm's list, so a proxy index is mapped to
 * the source and the record is then read straight from that list.
 */
#include "app/views/message/session_filter_model.h"

SessionFilterModel::SessionFilterModel(SessionVm &vm, QObject *parent)
    : QSortFilterProxyModel(parent), m_vm(vm), m_list(new SessionListModel(vm, this))
{
    // The rows keep SessionVm's order; the proxy only filters.
    setDynamicSortFilter(true);
    setSourceModel(m_list);
}

void SessionFilterModel::setFilter(Filter filter)
{
    if (filter == m_filter)
        return;
    // Set before the invalidation, which calls filterAcceptsRow and so reads the new value.
    m_filter = filter;
    invalidateFilter();
}

// A record of type 3 shows only under `all`.
bool SessionFilterModel::includes(Filter filter, const std::optional<std::int64_t> &chatType)
{
    switch (filter) {
    case Filter::all:
        return true;
    case Filter::direct:
        return !chatType || *chatType == 0;
    case Filter::group:
        return chatType && *chatType == 2;
    }
    return true;
}

bool SessionFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid() || sourceRow < 0 || sourceRow >= m_vm.sessionList().size())
        return false;
    return includes(m_filter, m_vm.sessionList().at(sourceRow).chatType);
}

// The pointer leads into SessionVm's list, so use it before the list changes.
const SessionEntity *SessionFilterModel::sessionAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const int row = mapToSource(index).row();
    if (row < 0 || row >= m_vm.sessionList().size())
        return nullptr;
    return &m_vm.sessionList().at(row);
}

int SessionFilterModel::rowOfKey(const QString &cacheKey) const
{
    const int sourceRow = m_list->rowOfKey(cacheKey);
    if (sourceRow < 0)
        return -1;
    // A row that is filtered out maps to an invalid index, whose row() is -1.
    return mapFromSource(m_list->index(sourceRow)).row();
}

QVariant SessionFilterModel::data(const QModelIndex &index, int role) const
{
    if (role == SessionRole) {
        const SessionEntity *record = sessionAt(index);
        return record ? QVariant::fromValue(*record) : QVariant();
    }
    return QSortFilterProxyModel::data(index, role);
}
