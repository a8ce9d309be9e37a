#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "app/im/protocol.h"
#include "devservice/dev_service.h"
#include "devservice/private_file.h"

// The friend side of the stand-in service: per-user friends (with the per-friendship remark, star and
// block flags), pending requests, the black list, the follow lists and interaction counters of the notes
// service; group member lists live in the group store (GroupEndpoints). One instance per DevService,
// made with it (it listens to the IM side). With a data file (useDataFile) the users' records, the
// friendships, the pending requests and the black lists outlive the process; the follow lists, raw friend
// lists and counters set by tests do not.
//
// Friend frames on the IM side (data frames to "0"), each counted only when the body's own uid is the user
// whose session sent it (anything else is refused and listed in refusedFrames()):
//   5  {"localUserUid", "friendUserUid", "desc"}: a pending request of localUserUid to friendUserUid (it
//      replaces an earlier one between them; "ex1" = desc, "ex10" = when), and a typeu 7 notice from the
//      service identity to the asked user; nothing when they are friends already or the user is unknown;
//   8  {"srcUserUid", "localUserUid", "localUserNickName"}: accepts the pending request of srcUserUid: both
//      are friends, the request is gone, and a typeu 8 notice goes to each; nothing without such a request;
//   9  the same body: the request of srcUserUid is gone (no notice).
class ContactEndpoints : public QObject {
    Q_OBJECT
public:
    static ContactEndpoints &of(DevService &dev);

    // Answers the friend, notes and member endpoints; none for any other path (or a getFriendsInfo by id of
    // a user registered only with the DevService, which answers it itself).
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // ---- Keeping the users between runs ----------------------------------------------------------
    // What the store keeps lives in `file` from now on: what it holds is read first, and the users it
    // names are registered with the DevService (false, with `error`, when it cannot be read or written).
    bool useDataFile(const QString &file, QString *error = nullptr);
    // Writes the store when it changed since the last write; true without a data file.
    bool flush();

    // A user of the service (the record's user_uid is its key); also registered with the DevService.
    void addUser(const Json &record);
    // Replaces the record of a user this store knows (after a change of the own profile); others are left.
    void updateUser(const Json &record);
    // `owner` lists `friendUid` as a friend; `relation` holds the friendship's own keys (friendRemark,
    // friendMoreDesc, isStar, isBlackmail, oppositeBlackmail). One-sided: call it twice for both sides.
    void addFriend(const QString &owner, const QString &friendUid, const Json &relation = Json::object());
    // The raw elements queryFriendsList answers for `owner`, replacing its friends (for malformed lists).
    void setRawFriendList(const QString &owner, const Json &elements);
    // `from` asked `to` to become friends.
    void addFriendRequest(const QString &to, const QString &from, const QString &message, qint64 timeMs);
    // addFriendsCheckCount answers this status and message while set (refusal); none allows.
    void setCheckCountRefusal(std::optional<std::pair<qint64, QString>> refusal);
    // The counters getUnreadMessageNumber answers (a plain object) from now on; until then it answers the
    // caller's unread interaction notices of the notes service.
    void setInteractionCounts(const Json &counts) { m_interaction = counts; }
    // The users `owner` follows, in page order (each: userId, nickname, ...).
    void setFollows(const QString &owner, const QList<Json> &users) { m_follows[owner] = users; }
    // The members of a group, in the service's order: the group store keeps them (GroupEndpoints).
    void setGroupMembers(const QString &gId, const QList<Json> &members);

    // The friendship keys as they stand (an empty object when `friendUid` is not `owner`'s friend).
    Json relation(const QString &owner, const QString &friendUid) const;
    bool isFriend(const QString &owner, const QString &friendUid) const;
    bool hasUser(const QString &uid) const { return m_users.contains(uid); }
    // The uids whose requests wait for `owner`'s answer, oldest first.
    QStringList pendingRequestsFor(const QString &owner) const;
    // The friend frames refused so far, each with why.
    const QStringList &refusedFrames() const { return m_refusedFrames; }
    // The clock of request times (milliseconds since the epoch); tests inject one.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    QStringList blackList(const QString &owner) const { return m_black.value(owner); }

private:
    explicit ContactEndpoints(DevService &dev);

    struct Friend {
        QString uid;
        Json relation;
    };
    Json friendRecord(const QString &owner, const QString &friendUid) const;
    Friend *findFriend(const QString &owner, const QString &friendUid);
    std::optional<Json> findUserBy(const QString &text) const;
    void onDataFrame(int connection, const Protocol &frame);
    void refuseFrame(const QString &why) { m_refusedFrames << why; }
    Json storeJson() const;
    bool loadStore(const Json &store);

    DevService &m_dev;
    JsonStoreFile m_dataFile;
    QHash<QString, Json> m_users;
    QList<QString> m_userOrder;
    QHash<QString, QList<Friend>> m_friends;
    QHash<QString, Json> m_rawFriends;
    QHash<QString, QList<Json>> m_requests;
    QHash<QString, QStringList> m_black;
    QHash<QString, QList<Json>> m_follows;
    std::optional<std::pair<qint64, QString>> m_checkRefusal;
    std::optional<Json> m_interaction;
    QStringList m_refusedFrames;
    std::function<qint64()> m_clock;
};
