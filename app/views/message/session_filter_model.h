#pragma once

#include <QSortFilterProxyModel>

#include <cstdint>
#include <optional>

#include "app/views/message/session_list_model.h"

// The conversation rows that the page's filter chips let through, in SessionVm's order. It keeps the
// list model's promise: one change of the list reaches the view as a row inserted, removed or a layout
// change, never as a reset, so selection, swipe state and scroll position survive reorders.
class SessionFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum class Filter { all, direct, group };
    Q_ENUM(Filter)

    enum Role {
        // The row's record (SessionEntity).
        SessionRole = SessionListModel::IdRole + 32,
    };

    explicit SessionFilterModel(SessionVm &vm = SessionVm::instance(), QObject *parent = nullptr);

    Filter filter() const { return m_filter; }
    void setFilter(Filter filter);

    // Direct: chat type 0 or missing; group: chat type 2; all: every record.
    static bool includes(Filter filter, const std::optional<std::int64_t> &chatType);
    bool includes(const SessionEntity &record) const { return includes(m_filter, record.chatType); }

    // The record behind a row of this model, null for an invalid index.
    const SessionEntity *sessionAt(const QModelIndex &index) const;
    // The row of the conversation with this cache key here, -1 when it is not shown.
    int rowOfKey(const QString &cacheKey) const;

    SessionListModel *listModel() const { return m_list; }
    SessionVm &vm() const { return m_vm; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    SessionVm &m_vm;
    SessionListModel *m_list = nullptr;
    Filter m_filter = Filter::all;
};
