#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/contact/entity/group_member_info_entity.h"

// Groups by id, in the order they were first stored; storing an id again replaces the record in place.
class GroupMap {
public:
    bool contains(const QString &gId) const { return m_records.contains(gId); }
    const GroupInfoEntity *find(const QString &gId) const;
    GroupInfoEntity *find(const QString &gId);
    void insert(const QString &gId, GroupInfoEntity record);
    bool remove(const QString &gId);
    void clear();
    const QStringList &keys() const { return m_order; }
    QList<GroupInfoEntity> values() const;
    qsizetype size() const { return m_order.size(); }
    bool isEmpty() const { return m_order.isEmpty(); }

private:
    QStringList m_order;
    QHash<QString, GroupInfoEntity> m_records;
};

// What the client knows about groups: the cache of the user's groups and the state of the one group whose
// chat is open. The open group is ChatVM's open conversation when it is a group chat; every open-group
// operation does nothing for any other group. Replies are applied only while the user who asked is still
// signed in and nothing cleared the cache in between (and, for open-group state, the group is still open).
class GroupVm : public QObject {
    Q_OBJECT
public:
    static GroupVm &instance();

    // The open group's state.
    bool hasGroup() const { return m_hasGroup; }
    bool amMuted() const { return m_amMuted; }
    bool amAdmin() const { return m_amAdmin; }
    const std::optional<QString> &groupStatus() const { return m_groupStatus; }
    const std::optional<GroupInfoEntity> &groupInfo() const { return m_groupInfo; }
    const QList<GroupMemberInfoEntity> &memberList() const { return m_memberList; }
    const QList<GroupMemberInfoEntity> &adminList() const { return m_adminList; }
    const QList<GroupMemberInfoEntity> &muteList() const { return m_muteList; }
    // The member tiles of the group info page: members, the invite tile, for the owner or an admin the
    // remove tile (tiles have user_uid "invite" / "remove" and an asset path as avatar).
    const QList<GroupMemberInfoEntity> &previewList() const { return m_previewList; }

    // The cache.
    const GroupMap &groupMap() const { return m_groupMap; }
    const QList<GroupInfoEntity> &groupList() const { return m_groupList; }
    const QHash<QString, bool> &muteCache() const { return m_muteCache; }
    // Bumped by clearAll; a running operation that sees another value drops its reply.
    quint64 generation() const { return m_generation; }

    static constexpr const char *kInviteTileAvatar = "assets/images/chat/icon_chat_info_invite.png";
    static constexpr const char *kRemoveTileAvatar = "assets/images/chat/icon_chat_info_remove.png";

    // Loads the user's groups into the cache in the reply's order (groups missing from the reply stay);
    // then calls `callback` and notifies. A failed or unreadable reply changes nothing and skips `callback`.
    QCoro::Task<void> getGroupList(std::function<void()> callback = {});
    // Stores a record that has an id (and makes it the open record when it is the open group); notifies.
    void updateGroupInfoByGroupInfoEntity(const GroupInfoEntity &record);
    // Drops the group from the cache; for the open group hasGroup becomes false. Notifies.
    QCoro::Task<void> removeGroup(QString gId);
    // My nickname in the group: the cached record's, else my own nickname, else "".
    QString getMyNickNameInGroup(const QString &gId) const;
    // The open record when it is that group's, else the cached one, else an empty record (not stored).
    GroupInfoEntity getGroupInfoEntity(const QString &gId) const;
    // The cached record, else an empty record (not stored).
    GroupInfoEntity queryGroupInfoEntity(const QString &gId) const;
    QString queryGroupAvatarUpdateTime(const QString &gId) const;
    // Sets the cached record's avatar stamp and notifies; a changed stamp also evicts the cached picture.
    // A group that is not cached is left alone.
    void updateGroupAvatarUpdateTime(const QString &gId, const QString &stamp);
    // Whether I own the group (false while nobody is signed in).
    bool isGroupOwner(const QString &gId) const;
    // Whether `uid` owns the group or administers it, as far as the client knows without asking (see
    // knownRole).
    bool isGroupOwnerOrAdmin(const QString &gId, const QString &uid) const;
    // The standing of `uid` in group `gId` that lets a revoker take back others' messages: kOwner, kAdmin or
    // kMember; none when the client does not know. Known from the cached group record (its owner) and from
    // the members last loaded for that group, whichever group's chat is open.
    static constexpr int kMember = 0;
    static constexpr int kOwner = 1;
    static constexpr int kAdmin = 2;
    std::optional<int> knownRole(const QString &gId, const QString &uid) const;
    // knownRole, asking the service for the group's record and members when it is not known. kMember when
    // the answer cannot be had (a failed request, or the user signed out meanwhile).
    QCoro::Task<int> memberRole(QString gId, QString uid);
    // The name of `uid` in group `gId` among the members last loaded for it; none when not known.
    std::optional<QString> knownMemberName(const QString &gId, const QString &uid) const;
    // The group's owner or admins changed: what was learnt of them is asked again when next needed.
    void forgetRoles(const QString &gId);
    // Uploads the group's avatar; on success calls `onDone` with "".
    QCoro::Task<void> updateGroupAvatar(QString groupId, QString filePath,
                                        std::function<void(QString)> onDone);
    // groupList = the groups I own or administer (tab 0), or all others (any other tab); notifies.
    void filterGroupListByGroupId(int tab);

    // Open-group operations; nothing happens for a group that is not open.
    // Called when a group chat opens: resets the state when another group was open before and applies the
    // cached record and the stored mute flag, then reloads the record and the members.
    QCoro::Task<void> prepareCurrentGroupState(QString gId);
    QCoro::Task<void> getGroupInfo(QString gId);
    // Reloads the record into the open state and the cache; status 50015 marks the group refused.
    QCoro::Task<void> updateGroupInfo(QString gId);
    QCoro::Task<void> getGroupMemberList(QString gId);
    QCoro::Task<void> applyLocalMuteCache(QString gId);
    // The handling of a successful member-list reply (its decrypted text) for the open group `gId`: members,
    // admins, preview tiles, muted members and my own standing; answers the mute flag to store (my own mute,
    // the whole-group mute left out), which the caller stores before it notifies. None, changing nothing,
    // when the text is no readable member list.
    std::optional<bool> applyMemberListReply(const QString &gId, const QString &decrypted);

    // The open group's record is forgotten (a group chat left by a system back); the next open applies
    // the cached record again. Notifies.
    void clearCurrentGroupRecord();

    // Back to the initial state (the stored per-user mute flags stay); running operations drop their
    // replies. Notifies.
    void clearAll();

    // The members of the open group, as the people pickers read them.
    const QList<GroupMemberInfoEntity> &groupMemberList() const { return m_memberList; }
    // Opens `gId` as a group chat (through ChatVM) with these members, without a request; notifies. For
    // pickers and their tests that need an open group with known members.
    void applyOpenGroupMembers(QString gId, QList<GroupMemberInfoEntity> members);

    // The two action tiles of previewList.
    static GroupMemberInfoEntity inviteTile();
    static GroupMemberInfoEntity removeTile();

signals:
    void changed();

private:
    GroupVm() = default;

    bool isCurrentGroup(const QString &gId) const;
    void applyCurrentGroupInfo(const QString &gId, const std::optional<GroupInfoEntity> &info = std::nullopt);
    // The user's mute state in the group. With `wholeGroup` false the whole-group mute is left out: that is
    // the user's own standing, which is what the mute cache keeps (a kept whole-group mute would outlive
    // its release until the next member reload).
    bool resolveMuteState(const QString &gId, bool fallback,
                          const GroupMemberInfoEntity *selfMember = nullptr, bool wholeGroup = true) const;
    bool cachedMute(const QString &gId) const;
    QCoro::Task<void> saveGroupMuteCache(QString gId, bool value);
    // Still the same user and no clear since `generation` was read.
    bool stillFor(const QString &uid, quint64 generation) const;

    bool m_hasGroup = true;
    bool m_amMuted = false;
    bool m_amAdmin = false;
    std::optional<QString> m_groupStatus = QStringLiteral("1");
    GroupMap m_groupMap;
    QList<GroupInfoEntity> m_groupList;
    std::optional<GroupInfoEntity> m_groupInfo;
    QList<GroupMemberInfoEntity> m_memberList;
    QList<GroupMemberInfoEntity> m_adminList;
    QList<GroupMemberInfoEntity> m_muteList;
    QHash<QString, bool> m_muteCache;
    QList<GroupMemberInfoEntity> m_previewList;
    // Per group: its owner and its admins as last loaded (either may be unknown).
    struct Roles {
        std::optional<QString> owner;
        std::optional<QSet<QString>> admins;
        QHash<QString, QString> names; // uid -> name in the group, of the members last loaded
    };
    QHash<QString, Roles> m_roles;
    quint64 m_generation = 0;
};
