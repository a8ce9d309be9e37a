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
#include "devservice/private_file.h"

// The meeting rooms of the stand-in service: rooms keyed by their 8-digit code, each with its own meeting
// number ("M" and a sequence, never the code), eight seats, the people in it, admins, kicked users and chat
// bans. Plain parameters and plain replies. One instance per DevService, made on first use.
//
// Every request acts as its caller: the "uid" header when its "satoken" header is one of that user's tokens
// (while the service has no account at all, scripted tests with made-up ids, the "uid" header alone). A
// change the caller's standing in the room does not allow is refused with 10001 and the reason. Room
// passwords are kept only as salted digests and never handed out. Every text a room keeps has a bound (its
// code and type kCodeMax, name kNameMax, notice kNoticeMax, password kPasswordMax, background address
// kAddressMax, minutes kSummaryMax characters; the length at most kDurationMax minutes): "参数错误" past one.
// An owner keeps at most kRoomsPerOwner rooms: the oldest that has ended makes way for a new one, and with
// none ended a new one is refused ("会议数量已达上限").
//
//   POST io-live/api/voice/chat/room/open          open a room owned by the caller (a quick meeting, type
//                                                   2, has its owner in it at once)
//   GET  io-live/api/voice/chat/room/list          the caller's rooms (owned or joined), newest first; a
//                                                   "keyword" matches name, remark, code, owner or minutes
//   POST io-live/api/voice/chat/room/join/room     41012 for a locked room without its password
//   GET  io-live/api/voice/chat/room/info          the room as the caller sees it (owner and joiners)
//   POST .../leave/room, .../close                 leave (seats freed); close (owner only)
//   POST .../update/seat, .../ban/seat, .../lock/seat, .../kicOut, api/voice/chat/room/banSpeech
//                                                   managers (owner and admins); taking or leaving one's
//                                                   own seat is for every member
//   POST .../set/admin, .../set/room               owner only
//   GET  .../admin/list, .../audience/list         people of the room as audience records
//   GET  .../user/info, .../type/list, .../background
//   POST io-im/api/chat/checkText                  passes (refusals through the failure switches)
//   POST devservice/meetings/<code>                {lastEndTime?, status?, summary?, seatCount?,
//   screenSpeech?,
//                                                   background?}
//   for tests (loopback)
class MeetingEndpoints : public QObject {
    Q_OBJECT
public:
    static MeetingEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    static constexpr char kDataFileName[] = "meetings.json";
    static constexpr std::int64_t kOk = 10000;
    static constexpr std::int64_t kRefused = 10001;
    static constexpr std::int64_t kPasswordNeeded = 41012;
    static constexpr int kSeatCount = 8;
    static constexpr qsizetype kCodeMax = 32;
    static constexpr qsizetype kNameMax = 64;
    static constexpr qsizetype kNoticeMax = 512;
    static constexpr qsizetype kPasswordMax = 32;
    static constexpr qsizetype kAddressMax = 2048;
    static constexpr qsizetype kSummaryMax = 10000;
    static constexpr std::int64_t kDurationMax = 7 * 24 * 60;
    static constexpr qsizetype kRoomsPerOwner = 100;

    // The rooms live in `file` from now on: what it holds is read first (false, with `error`, when it
    // cannot be read or written). Without one they last as long as the process.
    bool useDataFile(const QString &file, QString *error = nullptr);

    // The clock of start and end times and chat bans (milliseconds since the epoch); tests inject one.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // What the control route sets: "lastEndTime" (date-time text), "status" ("1", "2", "3"; kept until set
    // again), "summary" (text), "seatCount" (0 … kSeatCount), "screenSpeech" (1 public chat on, 2 off) and
    // "background" (picture address). False for
    // an unknown room or a value that does not read.
    bool changeRoom(const QString &roomCode, const Json &fields);
    bool hasRoom(const QString &roomCode) const { return m_rooms.contains(roomCode); }
    // A meeting held before: `owner` opened the quick meeting `roomCode` at `start` (milliseconds) for
    // `minutes`, `attendees` joined it and it was closed, with `summary` as its minutes. False when the code
    // is taken (a meeting kept from an earlier run) or the start does not read.
    bool addPastMeeting(const QString &roomCode, const QString &owner, const QString &name, qint64 start,
                        int minutes, const QStringList &attendees, const QString &summary);
    // The room record as `uid` sees it; none for an unknown room.
    std::optional<Json> roomAs(const QString &roomCode, const QString &uid) const;
    // What `uid` may do in the meeting's media room (named by its code): the owner and those present
    // (admitted by the join route, not kicked) are in it until the meeting ends; the owner and the holder of
    // an unlocked, unmuted seat publish. None for an unknown room. Every change of these goes to
    // MediaRights::changed as it is made.
    std::optional<MediaRights::Access> mediaAccess(const QString &roomCode, const QString &uid) const;

    // "yyyy-MM-dd HH:mm:ss" in local time, the form the client sends and reads.
    static QString timeText(qint64 msecs);
    // That form, or ISO-8601; none when neither reads.
    static std::optional<qint64> parseTime(const QString &text);

private:
    explicit MeetingEndpoints(DevService &dev);

    struct Seat {
        QString userId;
        bool mute = false;
        bool lock = false;
    };
    struct Ban {
        std::int64_t type = 0;
        qint64 start = 0;
        qint64 end = -1; // -1: no end
    };
    struct Room {
        qint64 id = 0;
        QString code;
        QString no;
        QString owner;
        QString ownerNickname;
        QString name;
        QString notice;
        QString roomType;
        QString background;
        QString summary;
        std::int64_t meetingType = 2;
        std::int64_t roomLock = 2;
        std::int64_t screenSpeech = 1;
        std::int64_t joinRoomNotice = 1;
        std::int64_t giftNotic = 1;
        std::int64_t maxDuration = 0; // minutes
        qint64 start = 0;
        qint64 lastEnd = 0;
        qint64 created = 0;
        qint64 updated = 0;
        QString statusOverride;
        bool closed = false;
        QByteArray salt;   // hex; empty with no password
        QByteArray digest; // hex
        QList<Seat> seats;
        QStringList present; // in the room now, in joining order
        QStringList joined;  // everyone who ever joined, for the room lists
        QHash<QString, qint64> joinedAt;
        QStringList admins;
        QStringList kicked;
        QHash<QString, Ban> bans;
    };
    enum class Role { none, member, admin, owner };

    using Reply = std::optional<DevService::Reply>;
    Reply route(const DevService::Request &request, const QString &endpoint);
    Reply control(const DevService::Request &request);

    Reply open(const QString &caller, const Json &params);
    // Whether `owner` may open one more room: below kRoomsPerOwner rooms, or the oldest of theirs that has
    // ended and is empty is forgotten to make way.
    bool roomForOneMore(const QString &owner);
    Reply list(const QString &caller, const Json &params);
    Reply join(const QString &caller, const Json &params);
    Reply updateSeat(Room &room, const QString &caller, const Json &params);
    Reply setSeatFlag(Room &room, const QString &caller, const Json &params, bool lock);
    // Whether `caller` may kick or ban `target`: managers may, on participants; the owner also on admins.
    bool mayModerate(const Room &room, const QString &caller, const QString &target) const;
    Reply kick(Room &room, const QString &caller, const Json &params);
    Reply banSpeech(Room &room, const QString &caller, const Json &params);
    Reply setAdmins(Room &room, const QString &caller, const Json &params);
    Reply setRoom(Room &room, const QString &caller, const Json &params);
    Reply people(const Room &room, const QString &caller, const Json &params, bool adminsOnly) const;
    Reply userInfo(const Json &params) const;

    qint64 now() const;
    QString callerOf(const DevService::Request &request) const;
    // The room the parameters name: by roomCode, by roomNo, or both (which must then be the same room).
    Room *findRoom(const Json &params);
    Role roleOf(const Room &room, const QString &uid) const;
    QString statusOf(const Room &room) const;
    bool banned(const Room &room, const QString &uid) const;
    void setPassword(Room &room, const QString &password);
    bool passwordMatches(const Room &room, const QString &password) const;
    void leave(Room &room, const QString &uid);
    Json recordFor(const Room &room, const QString &uid) const;
    Json audienceRecord(const Room &room, const QString &uid) const;
    QString nicknameOf(const QString &uid) const;

    Json storeJson() const;
    bool loadStore(const Json &store);

    DevService &m_dev;
    JsonStoreFile m_dataFile;
    QHash<QString, Room> m_rooms; // by code
    qint64 m_nextRoom = 1;
    std::function<qint64()> m_clock;
};
