#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "app/dynamics/entity/interaction_msg_count.h"
#include "app/provider/authed_info.h"

// A cached friend. Pages change remark, star and block flags on the record itself, so everyone holding
// it sees the change; the objects stay the same until the next reload replaces the list.
using FriendRecord = std::shared_ptr<AuthedInfo>;

// Interaction counters to overwrite locally (the notices page resets the tab it opens).
struct InteractionCounterChange {
    std::optional<int> comment = std::nullopt;
    std::optional<int> like = std::nullopt;
    std::optional<int> point = std::nullopt;
};

// The signed-in user's friend cache (process-wide): the friends in index-letter order ("#" last) with
// the scroll offset of each letter, the number of pending friend requests, the unread interaction
// counters and the friend last looked up. Filled from the service when the IM link comes up, kept current
// by friend frames and the user's own star and block changes, emptied at log-out.
class FriendVm : public QObject {
    Q_OBJECT
public:
    static FriendVm &instance();
    // The name the rest of the app knows the singleton by.
    static FriendVm &friendVm() { return instance(); }

    const QList<FriendRecord> &friendList() const { return m_friendList; }
    // Offset of the first row of each letter (a letter's first row is 80 high, others 50).
    const QMap<QString, double> &letterOffsets() const { return m_letterOffsets; }
    int unhandledFriendRequestCount() const { return m_unhandledCount; }
    const std::optional<InteractionMsgCount> &interactionCounts() const { return m_interactionCounts; }
    int interactionTotal() const { return m_interactionTotal; }
    bool isLoading() const { return m_isLoading; }
    // Never null: an empty record until a lookup finds someone.
    const FriendRecord &currentFriend() const { return m_currentFriend; }
    // The profile page shows this record (no notification).
    void setCurrentFriend(FriendRecord record);

    // Forgets everything (friends, offsets, request count, interaction counters, current friend) without
    // notifying, releases the reload guard and makes replies of requests started before it count for
    // nothing, so a reload in flight at log-out cannot bring the previous account's friends back.
    void clearAll();
    // Reloads the list. A call while one runs sends nothing beside it but one more reload after it (its reply
    // may predate the change that called). A failed request keeps the cache; a successful
    // reply without data empties it. A reply that is no list, or holds a record that does not read, keeps
    // the cache and ends in an error (after the guard is released).
    QCoro::Task<void> getFriendList();
    // Reloads the pending-request count, then starts the interaction refresh (not awaited). A reply that
    // is no list of requests ends in an error, without the refresh.
    QCoro::Task<void> getUnhandledFriendRequestCount();

    using CounterChange = InteractionCounterChange;
    // With refresh: fetches the counters (a counter that is no integer ends in an error and keeps them).
    // Without: overwrites the given counters when some were fetched; the total follows in both cases.
    QCoro::Task<void> updateInteractionMsgCount(bool refresh, CounterChange change = {});
    void resetUnhandledFriendRequestCount(int count);

    // The cached friend's remark, else its name, else ""; none for someone who is not a cached friend.
    std::optional<QString> getFriendRemarkName(const QString &userId) const;
    // The first cached friend with that id, or null.
    FriendRecord getFriendInfoByUid(const QString &userId) const;
    // The same; a friend found becomes the current friend.
    FriendRecord getFriendInfoByFakeUid(const QString &userId);
    bool isFriend(const QString &userId) const;
    // The starred friends, in list order.
    QList<FriendRecord> getStarList() const;
    // A record of a cached friend becomes the current friend; notifies in every case.
    void updateFriendInfo(const FriendRecord &record);

    // A friendship ended (frame): the other side leaves the cache. Frames that name neither side as the
    // signed-in user change nothing.
    void removeFriendFromDeleteEvent(const QString &friendUserUid, const QString &localUserUid);
    // A block changed (frame): someone blocking the signed-in user sets that friend's oppositeBlackmail;
    // the signed-in user's own block (another device) sets isBlackmail.
    void updateBlackStatusFromEvent(const QString &friendUserUid, const QString &isBlackmail,
                                    const QString &localUserUid);
    // Blocks ("1") or unblocks ("2"); on success updates a cached friend and calls done (also for
    // someone who is not a cached friend).
    QCoro::Task<void> setBlack(QString userId, bool add, std::function<void()> done);
    // Sets isStar ("1"/"0") on the record at once, then asks the service; a refusal puts the earlier
    // value back and notifies. Answers whether the service agreed.
    QCoro::Task<bool> setStar(FriendRecord record, bool star);

    // A friend-list reply taken apart: the friends to keep, sorted, and their letter offsets.
    struct FriendListReply {
        QList<FriendRecord> friends;
        QMap<QString, double> letterOffsets;
    };
    // Reads the deciphered data of a friend-list reply as the user `ownUid` sees it: elements without
    // an id or a name are left out, the service account too (except for itself), the rest sorted by
    // letter ("#" last, ties in reply order). Throws std::runtime_error when the data is no JSON list or a
    // kept element does not read as a user record.
    static FriendListReply readFriendList(const QString &plain, const QString &ownUid);

signals:
    void changed();

private:
    FriendVm();

    QString ownUid() const;

    QList<FriendRecord> m_friendList;
    QMap<QString, double> m_letterOffsets;
    int m_unhandledCount = 0;
    std::optional<InteractionMsgCount> m_interactionCounts;
    int m_interactionTotal = 0;
    bool m_isLoading = false;
    bool m_reloadAgain = false;
    FriendRecord m_currentFriend;
    // Bumped by clearAll; a reply whose request began under another generation is dropped.
    quint64 m_generation = 0;
};
