#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

#include "app/utils/json_util.h"
#include "app/views/contact/entity/group_member_info_entity.h"

// The group cache of the signed-in user, keyed by group id (process-wide). The groups subsystem fills
// the loading from the service; until then the cache stays empty and unchanged.
class GroupVm : public QObject {
    Q_OBJECT
public:
    static GroupVm &instance();

    const QMap<QString, Json> &groups() const { return m_groups; }

    // Reloads the groups; on success calls `callback` and notifies; on failure leaves the cache unchanged.
    QCoro::Task<void> getGroupList(std::function<void()> callback = {});
    void clearAll();

    // The open group chat and its members as last loaded (no group open: empty id, no members). The
    // people pickers read the members to leave them out of an invitation.
    QString openGroupId() const { return m_openGroupId; }
    const QList<GroupMemberInfoEntity> &groupMemberList() const { return m_groupMemberList; }
    // Makes `gId` the open group with these members; notifies.
    void applyOpenGroupMembers(QString gId, QList<GroupMemberInfoEntity> members);
    // Reloads the members when `gId` is the open group, and notifies; for any other group nothing happens.
    // A failed or unreadable reply keeps the members.
    QCoro::Task<void> getGroupMemberList(QString gId);

signals:
    void changed();

private:
    GroupVm() = default;

    QMap<QString, Json> m_groups;
    QString m_openGroupId;
    QList<GroupMemberInfoEntity> m_groupMemberList;
};
