#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include "app/views/message/session_vm.h"

// The rows of the conversation page over SessionVm's list. Each change of the list reaches the views as
// what it is (a row moved, inserted or removed, a layout change for a merge or re-sort), never as a reset
// for a single change, so selection and scroll position survive reorders. Only a clear resets.
class SessionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        PreviewRole,
        TimeTextRole,
        UnreadRole,
        PinnedRole,
        MutedRole,
        MentionRole,     // the row shows the mention marker
        JoinRequestRole, // pending join requests of a group (0 when none)
        ChatTypeRole,    // none when the record has no chat type
        CacheKeyRole,
        IdRole,
    };
    Q_ENUM(Role)

    explicit SessionListModel(SessionVm &vm = SessionVm::instance(), QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of the conversation with this cache key, -1 when it is not listed.
    int rowOfKey(const QString &cacheKey) const;

private:
    void onEditing(SessionVm::ListEdit edit, int from, int to);
    void onEdited(SessionVm::ListEdit edit, int from, int to);
    void onRowsUpdated(int first, int last);

    SessionVm &m_vm;
    // Persistent indexes kept across a layout change, by the cache key of their row.
    QModelIndexList m_layoutIndexes;
    QStringList m_layoutKeys;
    bool m_moving = false;
};
