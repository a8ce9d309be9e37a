#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

#include "devservice/dev_service.h"

// The circles: seeded in memory, listed, and followed per caller. Replies are plain like the notes
// service's; the caller is the user of the "uid" header whose "satoken" is one of that user's tokens.
//
//   GET  io-note/api/circle/index, io-note/api/circle/noLogin/index
//        data: the approved circles (no "auditStatus", or 1), in seeding order, each with "subscribes" its
//        seeded count plus the callers following it now
//   GET  io-note/api/circle/subscribe/list   data: the caller's followed circles, each as seeded (its
//        "auditStatus" included) with the same "subscribes"; refused without a caller
//   POST io-note/api/circle/subscribe {circleId}   toggles the caller's follow; an unknown circle or no
//        caller is refused; no state in the reply
//
//   GET  io-note/api/circle/detail {circleId}   data: the circle as the caller sees it: "subscribes" as
//        above, "isSubscribe" (whether the caller follows it), "isSign" (whether the caller signed in to it
//        today), "circlePlace" "1" for its leader (the seeded "circleMasterId"), "2" for a sub-leader (one of
//        the seeded "subLeaderIds", which never goes out), absent for anyone else, and "todayActive" the
//        seeded count (0 when absent) plus the members who signed in today; an unknown circle is refused
//   GET  io-note/api/post/getCirclePageList {pageNo, pageSize, circleId, searchType}
//        data {count, pageNo, pageSize, extend, lists}: the circle's posts of the notes service, sorted by
//        searchType: "1" most liked first, "2" newest first, anything else the pinned ("isTop" 1) first and
//        then newest first (newest: the later "createTime", then the higher id)
//   GET  io-note/api/circle/signIn {circleId}   the caller's daily sign-in, for followers only (others and
//        unknown circles are refused). The first sign-in of a day gains 5 experience and extends the streak
//        when the last one was the day before (else the streak starts again at 1); another on the same day
//        gains nothing. data {value, nextValue, level, nextLevel, getValue, signDay} with 100 experience a
//        level, or the reply set for that caller and circle
//
// Control routes:
//   POST devservice/circles {circles: [{"id", "name", ...}, ...]}   replaces the circles (integer ids);
//        data {"seeded": n}
//   POST devservice/circles/signin {circleId, uid, reply}   the data the sign-ins of `uid` to the circle
//        answer from now on (they still count as signed in); a null reply goes back to the computed one
//
// Administration (the caller must be the circle's leader, the seeded "circleMasterId", or one of its
// sub-leaders, "subLeaderIds"; anyone else is refused with 10001 and a message, and a sub-leader never acts
// on the leader):
//   GET  io-note/api/circleMaster/info {circleId}   data: the caller's role record {manageTime (whole days
//        since appointed), nickname, type (1 leader, 2 sub-leader), userAvatarFileName, userId}; null for
//        anyone without a role
//   GET  io-note/api/post/getCirclePostManPageList {circleId, pageNo, pageSize, searchType, keyword?}
//        managers; searchType "1" the circle's current posts, "0" those removed from it; keyword in title or
//        content; the pinned first, then newest first; the page as getCirclePageList's
//   GET  io-note/api/post/setTop, io-note/api/post/setRemove {circleId, postId}   managers; toggle a post of
//        that circle between pinned and not, current and removed (removed ones leave the circle's list)
//   POST io-note/api/circle/edit {id, profile | introduce | description}   managers; {id, notice} the leader
//   POST io-note/api/circle/modifyAvatar {circleId, avatar}   the leader; the circle's "img"
//   GET  io-note/api/circleUserBan/list {circleId, pageNo, pageSize, nickname?}   managers; the members (the
//        leader, the sub-leaders and the followers, ordered by id) with circlePlace and isBan, as a
//        paged record {total, list, pageNum, ...}
//   GET  io-note/api/circleUserBan/set {circleId, userId}   managers; toggles the member's ban
//   POST io-note/api/circleMaster/setMinMa {circleId, type, userIds "a,b"}   the leader; type 1 appoints
//        members as sub-leaders, 2 dismisses them (the leader cannot be dismissed)
//   GET  io-note/api/circleMaster/minMaList {circleId}   managers; the sub-leaders alone, as members
//
// Linked groups (groups of the group service):
//   GET  io-note/api/circle/groupList {circleId}   any signed-in caller; data: the circle's linked groups in
//        linking order {groupId, desc, gmemberCount, gname, isGroupMember (the caller's, 1 or 0),
//        groupingVerification (the group's approval switch, "1" on)}; groups gone or dissolved are left out
//   POST io-note/api/circle/bindGroup {circleId, groupIds [..]}   the leader; links groups they belong to
//        (an unknown group or one they are not in refuses the whole request); linked ones stay once
//   POST io-note/api/circle/deleteGroup {circleId, groupId}   the leader; unlinks the group
// The notes service's io-note/api/post/remove also lets the managers of a post's circle delete it.
class CircleEndpoints : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kRefusedStatus = 10001;

    static CircleEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // What the seeding route does, for in-process tests: replaces the circles (each an object with an integer
    // "id"); follows of circles no longer there are dropped.
    void setCircles(const QList<Json> &circles);
    // Toggles `uid`'s follow of a seeded circle; false for an unknown one.
    bool toggleFollow(std::int64_t circleId, const QString &uid);
    // The circles `uid` follows.
    QSet<std::int64_t> followedBy(const QString &uid) const;
    // The data of `uid`'s sign-ins to `circleId` from now on; a null `reply` goes back to the computed one.
    void setSignInReply(std::int64_t circleId, const QString &uid, const Json &reply);
    // The clock of the sign-in days (milliseconds since the epoch, days in UTC); tests inject one.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // The caller's role in a circle: 1 its leader, 2 a sub-leader, 0 none (also for an unknown circle).
    int placeOf(std::int64_t circleId, const QString &uid) const;
    bool manages(std::int64_t circleId, const QString &uid) const { return placeOf(circleId, uid) != 0; }
    bool isBanned(std::int64_t circleId, const QString &uid) const
    {
        return m_bans.value(circleId).contains(uid);
    }
    // The approved circles in seeding order, each with "subscribes" as the lists count it.
    QList<Json> approvedCircles() const;
    // Every circle, applications under review or refused included, as seeded.
    const QList<Json> &allCircles() const { return m_circles; }
    // A circle as the lists show it ("subscribes" counted).
    Json shown(const Json &circle) const { return view(circle); }
    // Adds the circle, or replaces the one of the same id.
    void putCircle(const Json &circle);
    // The ids of the groups linked to the circle, in linking order.
    QStringList linkedGroups(std::int64_t circleId) const;

private:
    explicit CircleEndpoints(DevService &dev);

    QString caller(const DevService::Request &request) const;
    Json view(const Json &circle) const;
    DevService::Reply seed(const DevService::Request &request);
    DevService::Reply seedSignInReply(const DevService::Request &request);
    const Json *find(std::int64_t id) const;
    Json detail(const Json &circle, const QString &uid) const;
    DevService::Reply postPage(const Json &params, const QString &uid) const;
    DevService::Reply signIn(std::int64_t id, const QString &uid);
    qint64 today() const;
    // The administration routes above; none for any other path.
    std::optional<DevService::Reply> adminRoute(const DevService::Request &request);
    DevService::Reply managedPosts(std::int64_t id, const Json &params, const QString &uid) const;
    DevService::Reply togglePost(std::int64_t id, const Json &params, bool pin);
    DevService::Reply editCircle(const Json &params, const QString &uid);
    DevService::Reply members(std::int64_t id, const Json &params) const;
    DevService::Reply setSubLeaders(std::int64_t id, const Json &params, const QString &uid);
    Json memberRecord(std::int64_t id, const QString &uid) const;
    QStringList memberIds(std::int64_t id) const;
    Json *findMutable(std::int64_t id);
    // The linked-group routes above; none for any other path.
    std::optional<DevService::Reply> groupRoute(const DevService::Request &request);
    Json linkedGroupRecord(const QString &gid, const QString &uid) const;
    // A stored post as the circle shows it now: its pin as toggled here.
    Json circleView(Json post) const;

    struct Streak {
        qint64 lastDay = 0; // days since the epoch of the last sign-in
        std::int64_t days = 0;
        std::int64_t value = 0;
    };

    DevService &m_dev;
    QList<Json> m_circles;
    QHash<std::int64_t, QSet<QString>> m_followers;
    QHash<std::int64_t, QHash<QString, Streak>> m_streaks;
    QHash<std::int64_t, QHash<QString, Json>> m_signInReplies;
    std::function<qint64()> m_clock;
    QHash<std::int64_t, QSet<std::int64_t>> m_removedPosts; // by circle
    QHash<std::int64_t, bool> m_pins;                       // by post, once toggled here
    QHash<std::int64_t, QSet<QString>> m_bans;
    QHash<std::int64_t, QStringList> m_linkedGroups;
    QHash<std::int64_t, QHash<QString, qint64>> m_appointedDay; // by circle, then user; seeded roles: seeding
};
