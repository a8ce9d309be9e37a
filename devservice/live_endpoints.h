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
#include "devservice/media_rights.h"
#include "devservice/media_token.h"

// The live rooms of the stand-in service. One instance per DevService, made on first use. Replies use the
// "newData" envelope (data and msg enciphered) except the token, which is plain.
//
// Every room request acts as its caller: the "uid" header when its "satoken" header is one of that user's
// tokens (while the service has no account at all, the "uid" header alone); without one it is refused with
// 10001 "请先登录". Kicks, chat bans and closing a live are for the streamer and the room's admins only, and
// nobody acts on the streamer.
//
//   POST io-live/api/live/queryLivingList, .../queryUnLivingList
//        {pageNo, pageSize (10), keyword}: the rooms on air whose title or streamer's nickname holds the
//        keyword, in the order they were added, as room records
//   POST .../join/room        {liveRoomCode, liveRoomNo}: the caller joins (10001 for an unknown or ended
//                             room, or without a room number)
//   GET  .../token            roomName, userId, userName: data {"token": the media room's access token
//                             (media_token::sign: sub userId, name userName, room roomName, valid from now
//                             for 6 h)} (plain); 10001 without a room name or user, when the request's
//                             headers do not prove userId (a token is handed out only to the user it names)
//                             and when MediaRights does not admit that user to the room ("无权进入该房间")
//   POST .../set/query/function  the room's settings as the caller sees them: roomAdmin is the JSON text
//                             of [{userId, nickName}], banSpeech "1" while the caller is banned, else "0"
//   POST .../info             the room record: liveUserCount the members now, liveUserTotalCount everyone
//                             who ever joined, isFollower 1 when the caller follows the streamer, else 2
//   POST .../leave/room       the caller leaves the members
//   POST .../close/broadcasting {liveDuration}: the summary record; the room is no longer listed
//   POST .../set/kicOut       {userId}: that user leaves the members
//   POST .../set/banSpeech    {liveRoomCode, banSpeechType, userId}: 1 ten minutes, 2 one hour, 3 two hours,
//                             4 without end, 0 lifts the ban
//   POST .../follow/user      {userId = the streamer}: toggles the caller's follow
//   POST .../like             {1 <= likeCount <= kMaxLikesPerSend}: added to the room's likes, whose total
//                             stops at kMaxLikes
//   POST .../queryAudienceList {pageNo, pageSize (20)}: the members by the gift value they gave, highest
//   first POST .../gift/list        {pageNo, pageSize (100)}: the gift catalogue; its pictures and animations
//   are
//                             served under live-gifts/
//   GET  .../user/account     the ciphertext of the caller's balance "100.0"
//   POST devservice/live/rooms        adds a room (see addRoom; loopback clients only)
//   GET  devservice/live/rooms/<code> the room's state (roomState; loopback clients only)
// A switch makes join or token refuse (10001, "直播间暂不可用") so tests see a caller stop at that step.
class LiveEndpoints : public QObject {
    Q_OBJECT
public:
    static LiveEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    static constexpr std::int64_t kOk = 10000;
    static constexpr std::int64_t kRefused = 10001;
    static constexpr char kBalance[] = "100.0";
    // The likes one report may add (what a viewer gathers between two reports), and a room's total.
    static constexpr std::int64_t kMaxLikesPerSend = 10'000;
    static constexpr std::int64_t kMaxLikes = std::int64_t(1) << 53;
    // The joins and tokens kept for tests: the newest this many.
    static constexpr qsizetype kRecordMax = 10'000;

    void setJoinFails(bool fails) { m_joinFails = fails; }
    void setTokenFails(bool fails) { m_tokenFails = fails; }

    // "<liveRoomNo>/<userId>" of every accepted join, in order (the newest kRecordMax).
    const QList<QString> &joins() const { return m_joins; }
    // "<roomName>/<userId>/<userName>" of every token handed out, in order (the newest kRecordMax).
    const QList<QString> &tokens() const { return m_tokens; }

    // The media room's tokens: signed with a secret made for this instance, read with the injected clock.
    QByteArray mediaToken(const media_token::Grant &grant) const;
    // A grant valid from now for kLifetimeSeconds.
    media_token::Grant grantFor(const QString &identity, const QString &name, const QString &room) const;
    media_token::Checked checkMediaToken(const QByteArray &token) const;
    // Seconds since the epoch; the system clock unless tests set one.
    qint64 now() const;
    void setClock(std::function<qint64()> secondsNow) { m_clock = std::move(secondsNow); }

    // Adds a room on air from {liveRoomCode, liveRoomNo, streamer (required), nickname (the streamer's own
    // when missing), title, description, cover, merId (none when missing or null), securityCamera (1),
    // bulletScreen (1), bulletScreenDisable (0), admins: [user id, ...]}. False with `error` for a code
    // already taken or a field that does not read.
    bool addRoom(const Json &fields, QString *error = nullptr);
    // {liveRoomCode, liveRoomNo, streamer, onAir, members, everJoined, admins, likes, liveDuration,
    // bans: {userId: type} (the bans in force), follows: the streamer's followers}; none for an unknown room.
    std::optional<Json> roomState(const QString &liveRoomCode) const;
    // What `uid` may do in the live room's media room: the streamer and the viewers in it now, while it is
    // on air; only the streamer publishes. None for an unknown room.
    std::optional<MediaRights::Access> mediaAccess(const QString &liveRoomCode, const QString &uid) const;
    // The gift value `userId` gave in the room, which orders its audience.
    void setGiftIncome(const QString &liveRoomCode, const QString &userId, double income);

    // The clock of chat bans (milliseconds since the epoch); tests inject one.
    void setRoomClock(std::function<qint64()> msecs) { m_roomClock = std::move(msecs); }

    // The demo live room of the trial accounts: user 20002 on air in the media room of this name, where the
    // devservice's media side is to publish the streamer's picture.
    static constexpr char kDemoRoomCode[] = "live20002";
    void seedDemo();

    // The URLs of a catalogue gift's picture and animation.
    QString giftPictureUrl(std::int64_t giftCode) const;
    QString giftAnimationUrl(std::int64_t giftCode) const;

private:
    explicit LiveEndpoints(DevService &dev);

    struct Room {
        qint64 id = 0;
        QString code;
        QString no;
        QString streamer;
        QString nickname;
        QString title;
        QString description;
        QString cover;
        std::optional<std::int64_t> merId;
        std::int64_t securityCamera = 1;
        std::int64_t bulletScreen = 1;
        std::int64_t bulletScreenDisable = 0;
        QStringList admins;
        QStringList members;    // in the room now, in joining order
        QStringList everJoined; // everyone who ever joined
        QHash<QString, qint64> joinedAt;
        QHash<QString, qint64> banEnds; // -1: no end
        QHash<QString, std::int64_t> banTypes;
        QHash<QString, double> incomes;
        std::int64_t likes = 0;
        std::int64_t liveDuration = 0;
        qint64 started = 0;
        bool onAir = true;
    };
    using Reply = std::optional<DevService::Reply>;

    Reply route(const DevService::Request &request, const QString &endpoint);
    Reply control(const DevService::Request &request);
    Reply join(const DevService::Request &request, const Json &params);
    Reply token(const DevService::Request &request, const Json &params);
    Reply list(const QString &caller, const Json &params) const;
    Reply moderate(Room &room, const QString &caller, const QString &endpoint, const Json &params);
    Reply follow(const Room &room, const QString &caller, const Json &params);
    Reply audience(const Room &room, const Json &params) const;
    Reply gifts(const Json &params) const;
    std::optional<DevService::Reply> giftFile(const QString &path) const;

    DevService::Reply ok(const std::optional<Json> &data = std::nullopt) const;
    DevService::Reply refused(const QString &message) const;
    qint64 roomNow() const;
    QString callerOf(const DevService::Request &request) const;
    QString nicknameOf(const QString &uid) const;
    // The room the params name by liveRoomCode, with liveRoomNo (when given) matching.
    Room *findRoom(const Json &params);
    bool isModerator(const Room &room, const QString &uid) const;
    bool banned(const Room &room, const QString &uid) const;
    Json recordFor(const Room &room, const QString &caller) const;
    Json settingsFor(const Room &room, const QString &caller) const;
    Json audienceRecord(const Room &room, const QString &uid) const;

    DevService &m_dev;
    QByteArray m_secret;
    std::function<qint64()> m_clock;

    bool m_joinFails = false;
    bool m_tokenFails = false;
    QList<QString> m_joins;
    QList<QString> m_tokens;
    QHash<QString, Room> m_rooms; // by code
    qint64 m_nextRoom = 1;
    QHash<QString, QSet<QString>> m_followers; // by streamer
    std::function<qint64()> m_roomClock;
};
