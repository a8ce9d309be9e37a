#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

#include "devservice/dev_service.h"
#include "devservice/private_file.h"

// The group side of the stand-in service: groups with their fields, members in join order (group nickname,
// admin flag, mute flag and mute end), users refused a group's info, group avatars and mention records.
// Tests shape it through the in-process calls and read what the endpoints answer; the service-made group
// events go out on the IM side to every connection logged in as a member. One instance per DevService,
// made on first use.
class GroupEndpoints : public QObject {
    Q_OBJECT
public:
    static GroupEndpoints &of(DevService &dev);

    // Answers the group endpoints, "group_avatar/<gid>" and the group card of a post
    // (io-im/api/zkim/group/category/queryGroupInfo {groupId}: a plain reply with the group as the caller
    // sees it, "imIsInGroup" "1" or "0" and "g_member_count" as text; 10001 for an unknown or dissolved
    // group); none for any other path.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // ---- Keeping the groups between runs ---------------------------------------------------------
    // The groups (members, switches, pending requests, avatars) and the id counters live in `file` from
    // now on: what it holds is read first (false, with `error`, when it cannot be read or written). Without
    // one they last as long as the process.
    bool useDataFile(const QString &file, QString *error = nullptr);
    // Writes the groups to the data file when they changed since the last write (the service calls it
    // after each request). False when the write failed.
    bool flush();

    // Message type and IM "typeu" values the service uses for its own frames.
    static constexpr std::int64_t kChatFrame = 45;
    static constexpr std::int64_t kGroupAvatarFrame = 64;
    static constexpr std::int64_t kGroupChat = 2;
    static constexpr std::int64_t kJoinEvent = 92;
    static constexpr std::int64_t kStatusRefused = 50015;
    // cGroup of a type-92 event made by creating a group (not one of the three self-join kinds).
    static constexpr std::int64_t kCreatedKind = 1;

    // ---- The store -------------------------------------------------------------------------------
    // Adds (or replaces) a group: `fields` over the defaults of a new group; its "g_id" is `gid`. The
    // members stay as they were for a replaced group.
    void addGroup(const QString &gid, const Json &fields = Json::object());
    // Sets the given group fields; nothing for an unknown group.
    void updateGroup(const QString &gid, const Json &fields);
    // Appends a member in the service's member form (user_uid, g_id, nickname, userAvatarFileName,
    // isAdmin "1"/"0", prohibitMsg, msgTimeEnd; missing keys get defaults); a member already there is
    // replaced where it stands. Adds the group when it is unknown.
    void addMember(const QString &gid, const QString &uid, const QString &nickname, bool admin = false,
                   const Json &extra = Json::object());
    // Sets the given member keys; false when the group or member is unknown.
    bool updateMember(const QString &gid, const QString &uid, const Json &fields);
    bool removeMember(const QString &gid, const QString &uid);
    // The member records as given, answered verbatim (apart from the owner's admin mark), for lists that
    // tests shape by hand, odd forms included. Adds the group when it is unknown.
    void setMemberRecords(const QString &gid, const QList<Json> &records);
    // Forgets the group.
    void removeGroup(const QString &gid);
    // The group is dissolved: it has no members any more and refuses its info to everyone.
    void dissolveGroup(const QString &gid);
    // The service refuses the group's info to `uid` (status 50015 with `message`) while set; none lifts it.
    void setRefused(const QString &gid, const QString &uid, std::optional<QString> message);

    // Sends a service-made group message to every IM connection logged in as a member: "typeu" 45 from
    // "0", body {f actor, t gid, m payload text, cy 2, ty type, parentFp the record's fingerprint, ...};
    // the message is kept in the group's history first and shown in the members' conversation rows (not
    // for a removal or a dissolution). Answers the number of frames sent.
    int sendGroupEvent(const QString &gid, const QString &actorUid, std::int64_t type, const Json &payload);
    // Sends a frame of `typeu` from "0" with `content` to every connection logged in as a member.
    int sendToMembers(const QString &gid, std::int64_t typeu, const QString &content);

    // ---- Reading -----------------------------------------------------------------------------------
    bool hasGroup(const QString &gid) const { return m_groups.contains(gid); }
    bool isDissolved(const QString &gid) const;
    // Group ids in the order they were added.
    QStringList groupIds() const { return m_order; }
    // The group's fields (the per-member keys as an outsider sees them), none for an unknown group.
    std::optional<Json> group(const QString &gid) const;
    // The group as `uid` sees it: isAdmin, imIsInGroup and nickname_ingroup are that member's.
    Json groupAs(const QString &gid, const QString &uid) const;
    // The member records in join order, the owner marked as admin.
    QList<Json> members(const QString &gid) const;
    bool isMember(const QString &gid, const QString &uid) const;

    struct Avatar {
        QByteArray content;
        QByteArray contentType;
        QString stamp;
    };
    std::optional<Avatar> avatar(const QString &gid) const;
    // The mention records of "cloudMessagesRecord/at", in arrival order (the parameters as sent).
    const QList<Json> &mentionRecords() const { return m_mentions; }

    // ---- Who is calling ------------------------------------------------------------------------------
    // A member's standing in a group, least first, so a rule reads `role >= GroupRole::admin`.
    enum class GroupRole { none, member, admin, owner };
    // `uid`'s role in the group: owner by g_owner_user_uid, admin by the member's isAdmin "1", none for a
    // non-member, an unknown or dissolved group or an empty uid.
    GroupRole roleOf(const QString &gid, const QString &uid) const;
    // The user a change is made as: the "uid" header when its "satoken" header is one of that user's tokens
    // (AccountEndpoints::tokenValid). While the service has no account at all (scripted tests with made-up
    // ids), `operatorUid` (the operator the parameters name). Empty when the request proves nobody.
    QString callerOf(const DevService::Request &request, const QString &operatorUid) const;
    struct Caller {
        QString uid;
        GroupRole role = GroupRole::none;
    };
    // The caller of `request` with their role in `gid`, when they hold at least `least`; otherwise none and
    // `refusal` (when given) is set to the 10001 reply with a message saying why.
    std::optional<Caller> callerWithRole(const DevService::Request &request, const QString &operatorUid,
                                         const QString &gid, GroupRole least,
                                         std::optional<DevService::Reply> *refusal = nullptr);
    static constexpr std::int64_t kStatusNoRight = 10001;

    // ---- Join requests waiting for the owner or an admin -----------------------------------------------
    // IM "typeu" of the count of new requests sent to the owner's and admins' sessions.
    static constexpr std::int64_t kJoinRequestFrame = 53;
    static constexpr std::int64_t kQuitEvent = 93;
    static constexpr std::int64_t kRemoveEvent = 94;
    // cGroup of a type-92 event made by a join from the group card ("4") or a post's or circle's card ("3").
    static constexpr std::int64_t kJoinedBySearch = 15;
    static constexpr std::int64_t kJoinedDirectly = 14;
    // The requests of a group, oldest first, in the request-list form (id, groupId, userUid, beUserUid,
    // beNickname, nickname, avatar, beTimestamp, beDesc, status: 0 a member's invitation, 4 / 3 a join
    // from the group card / a post's card).
    QList<Json> pendingRequests(const QString &gid) const;
    // Adds a request (its "id" is given here, its "groupId" set to `gid`); answers the id.
    qint64 addPendingRequest(const QString &gid, Json request);
    // Takes the request with that id away; false when there is none.
    bool removePendingRequest(const QString &gid, qint64 id);

    // The clock of creation times and avatar stamps (milliseconds since the epoch); tests inject one.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

private:
    explicit GroupEndpoints(DevService &dev);

    struct Group {
        Json fields;
        QList<Json> members;
        QHash<QString, QString> refused; // uid -> message
        bool dissolved = false;
        std::optional<Avatar> avatar;
        QList<Json> requests;
    };

    Group &ensureGroup(const QString &gid);
    Json memberOf(const Group &group, const QString &uid) const;
    int memberIndex(const Group &group, const QString &uid) const;
    QString newGroupId();
    QString newGroupNumber();
    // The IM connections whose login session is `uid`'s.
    QList<int> connectionsOf(const QString &uid);

    std::optional<DevService::Reply> createGroup(const DevService::Request &request);
    std::optional<DevService::Reply> groupByNumber(const DevService::Request &request);
    DevService::Reply postGroupCard(const DevService::Request &request) const;
    std::optional<DevService::Reply> inviteToGroup(const DevService::Request &request);
    std::optional<DevService::Reply> deletePersons(const DevService::Request &request);
    // typeu 53 {groupId, notifyCount 1} to the sessions of the group's owner and admins.
    void notifyApprovers(const QString &gid);
    std::optional<DevService::Reply> ok10000();
    std::optional<DevService::Reply> uploadAvatar(const DevService::Request &request);
    // The group's own details and my standing in it (group_info_endpoints.cpp): nickname in the group, name,
    // description, notice and who may upload the avatar. None for the other endpoints.
    std::optional<DevService::Reply> handleInfoEdit(const DevService::Request &request,
                                                    const QString &endpoint);

    Json storeJson() const;
    bool loadStore(const Json &store);

    DevService &m_dev;
    JsonStoreFile m_dataFile;
    QHash<QString, Group> m_groups;
    QStringList m_order;
    QList<Json> m_mentions;
    qint64 m_nextId = 30001;
    qint64 m_nextNumber = 6600001;
    qint64 m_nextRequest = 1;
    std::function<qint64()> m_clock;
};
