/*
 * Keeps the meeting rooms in memory and answers the client's meeting requests and the loopback
 * control route. handle picks the branch by path; route serves first the endpoints open to
 * everyone, then those that need a signed-in caller, then those that need an existing room, which
 * it passes on by reference. Each answered request, a refused one included, ends in a write of the
 * whole store and, when its parameters name a room, in a report through MediaRights, so that
 * listeners can ask mediaAccess afresh. Ended rooms stay as history until their owner needs the
 * space.
 */
#include "devservice/meeting_endpoints.h"

#include <QDateTime>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <openssl/crypto.h>

#include <algorithm>

#include "devservice/account_endpoints.h"
#include "devservice/json_params.h"
#include "devservice/page_window.h"

namespace {

const QLatin1String kMeetingRoomPrefix("io-live/api/voice/chat/room/");
// Lacks the io-live prefix of the other room paths, so handle matches it by itself and passes it
// to route as the banSpeech endpoint.
const QLatin1String kMeetingBanPath("api/voice/chat/room/banSpeech");
const QLatin1String kMeetingCheckText("io-im/api/chat/checkText");
const QLatin1String kMeetingControlPrefix("devservice/meetings/");

const QString kMeetingNotSignedIn = QStringLiteral("请先登录");
const QString kMeetingNoRoom = QStringLiteral("会议不存在");
const QString kMeetingEnded = QStringLiteral("会议已结束");
const QString kMeetingNotStarted = QStringLiteral("会议未开始");
const QString kMeetingNeedPassword = QStringLiteral("请输入会议密码");
const QString kMeetingKicked = QStringLiteral("您已被踢出房间");
const QString kMeetingCodeTaken = QStringLiteral("会议号已存在");
const QString kMeetingBadParams = QStringLiteral("参数错误");
const QString kMeetingNoRight = QStringLiteral("您没有权限");
const QString kMeetingOwnerOnly = QStringLiteral("仅房主可以操作");
const QString kMeetingNotInRoom = QStringLiteral("您不在会议中");
const QString kMeetingSeatLocked = QStringLiteral("麦位已锁定");
const QString kMeetingSeatTaken = QStringLiteral("麦位已有人");
const QString kMeetingOwnerNoSeat = QStringLiteral("房主不能上麦");
const QString kMeetingNoUser = QStringLiteral("用户不存在");
const QString kMeetingTooMany = QStringLiteral("会议数量已达上限");

// Written beside each stored digest. loadStore refuses a file whose count differs, so changing
// this number makes files that hold a room password unreadable.
constexpr int kMeetingPasswordIterations = 20000;
// Must stay divisible by 4, since setPassword fills the salt in 32-bit words.
constexpr int kMeetingSaltBytes = 16;
constexpr qint64 kMeetingMinute = 60 * 1000;
constexpr std::int64_t kMeetingDefaultPage = 20;
constexpr std::int64_t kMeetingMaxPage = 100;

const auto meetingInt = devservice_json::integerParam;

// Whether the text parameter `key`, when given, fits in `max` characters.
bool meetingFits(const Json &params, const char *key, qsizetype max)
{
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    return DevService::paramText(params, key).size() <= max;
}

// Whether every text a room keeps from `params` is within its bound.
bool meetingTextsFit(const Json &params)
{
    // Measured before meetingText trims, so surrounding spaces count against the bound. open and
    // setRoom ask this before they change anything, which keeps an oversized text out of the
    // store.
    return meetingFits(params, "roomCode", MeetingEndpoints::kCodeMax) &&
           meetingFits(params, "roomName", MeetingEndpoints::kNameMax) &&
           meetingFits(params, "roomNotice", MeetingEndpoints::kNoticeMax) &&
           meetingFits(params, "roomPassword", MeetingEndpoints::kPasswordMax) &&
           meetingFits(params, "roomType", MeetingEndpoints::kCodeMax) &&
           meetingFits(params, "backgroundImage", MeetingEndpoints::kAddressMax);
}

// For codes, ids, times and search words, where a stray space would make a comparison miss.
// Passwords and display texts are read with paramText directly, so their spaces are not trimmed
// here.
QString meetingText(const Json &params, const char *key)
{
    return DevService::paramText(params, key).trimmed();
}

DevService::Reply meetingOk(const Json &data = nullptr)
{
    return DevService::plainReply(MeetingEndpoints::kOk, data, QString());
}

// A refusal carries null data and a text for the user. Only join passes a status of its own,
// kPasswordNeeded, which sets the password case apart from the other refusals.
DevService::Reply meetingRefused(const QString &message, std::int64_t status = MeetingEndpoints::kRefused)
{
    return DevService::plainReply(status, nullptr, message);
}

// PBKDF2 over the UTF-8 password. The salt arrives as the hex text a room keeps and is decoded
// first; the 32 derived bytes come back as 64 hex characters, the form stored and compared.
QByteArray meetingDigest(const QString &password, const QByteArray &saltHex)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                              QByteArray::fromHex(saltHex), kMeetingPasswordIterations, 32)
        .toHex();
}

// Rooms keep an unset text as an empty string; the replies show it as null.
Json meetingOrNull(const QString &value)
{
    return value.isEmpty() ? Json(nullptr) : Json(value);
}

// A page of `all`: pageNo from 1, pageSize 1..100 (20 when not given); none past the page bounds.
std::optional<Json> meetingPage(const QList<Json> &all, const Json &params)
{
    const auto page =
        devservice_page::pageOf(params, {.defaultSize = kMeetingDefaultPage, .largestSize = kMeetingMaxPage});
    if (!page)
        return std::nullopt;
    Json out = Json::object();
    // The size of the whole list and not of this page, so a client can work out how many pages
    // there are: 45 records at 20 a page make 3.
    out["count"] = all.size();
    out["pageNo"] = page->no;
    out["pageSize"] = page->size;
    out["extend"] = nullptr;
    out["lists"] = page->of(all);
    return out;
}

} // namespace

// Finds the instance among dev's direct children or makes it on first use. dev is the parent and
// so owns it.
MeetingEndpoints &MeetingEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<MeetingEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new MeetingEndpoints(dev);
}

MeetingEndpoints::MeetingEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

// Status, bans and time stamps take the current time from here, so a clock set in m_clock shifts
// them together.
qint64 MeetingEndpoints::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

// Local time to the second. parseTime reads the same form back as local time, so a time that goes
// through both loses its milliseconds.
QString MeetingEndpoints::timeText(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<qint64> MeetingEndpoints::parseTime(const QString &value)
{
    QDateTime t = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // ISO 8601 is the second choice and may carry an offset. Text that fits neither form, empty
    // text included, gives none.
    if (!t.isValid())
        t = QDateTime::fromString(value, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t.toMSecsSinceEpoch();
}

QString MeetingEndpoints::callerOf(const DevService::Request &request) const
{
    return AccountEndpoints::of(m_dev).callerOf(request, QString::fromUtf8(request.header("uid")));
}

// Finds a room by its code or, without one, by its number. When both are given they must belong to
// the same room, otherwise nothing is found. Codes are the hash's keys; a number needs a walk over
// the rooms. The pointer leads into m_rooms and must not be kept across an insertion or removal
// there.
MeetingEndpoints::Room *MeetingEndpoints::findRoom(const Json &params)
{
    const QString code = meetingText(params, "roomCode");
    const QString no = meetingText(params, "roomNo");
    if (!code.isEmpty()) {
        auto it = m_rooms.find(code);
        if (it == m_rooms.end() || (!no.isEmpty() && it->no != no))
            return nullptr;
        return &*it;
    }
    if (no.isEmpty())
        return nullptr;
    for (Room &room : m_rooms) {
        if (room.no == no)
            return &room;
    }
    return nullptr;
}

// The first match wins: owner, then admin, then member. Owner and admin hold without being in the
// room, while a member is one only as long as present lists the user. Code that needs someone to
// be in the room must therefore check present itself, as updateSeat does.
MeetingEndpoints::Role MeetingEndpoints::roleOf(const Room &room, const QString &uid) const
{
    if (uid.isEmpty())
        return Role::none;
    if (uid == room.owner)
        return Role::owner;
    if (room.admins.contains(uid))
        return Role::admin;
    return room.present.contains(uid) ? Role::member : Role::none;
}

// "3" is not started, "1" running, "2" ended. An override wins over closed, and closed wins over
// the clock. Without either, a meeting from 10:00 with lastEnd at 11:00 is "3" until 10:00, "1"
// from exactly 10:00 and "2" from exactly 11:00.
QString MeetingEndpoints::statusOf(const Room &room) const
{
    if (!room.statusOverride.isEmpty())
        return room.statusOverride;
    if (room.closed)
        return QStringLiteral("2");
    const qint64 t = now();
    if (t < room.start)
        return QStringLiteral("3");
    return t < room.lastEnd ? QStringLiteral("1") : QStringLiteral("2");
}

// A negative end means a ban without limit. A ban that has run out stays in the list but no longer
// counts, so callers ask this and not whether an entry exists.
bool MeetingEndpoints::banned(const Room &room, const QString &uid) const
{
    const auto it = room.bans.constFind(uid);
    return it != room.bans.constEnd() && (it->end < 0 || now() < it->end);
}

// Keeps a salted digest and never the password itself. Each call draws a new salt, so the same
// password set twice gives different digests. An empty password clears both fields, after which
// passwordMatches accepts nothing.
void MeetingEndpoints::setPassword(Room &room, const QString &password)
{
    if (password.isEmpty()) {
        room.salt.clear();
        room.digest.clear();
        return;
    }
    QByteArray salt(kMeetingSaltBytes, Qt::Uninitialized);
    // Four 32-bit words fill the 16 salt bytes, which were left uninitialized above.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kMeetingSaltBytes / 4);
    room.salt = salt.toHex();
    room.digest = meetingDigest(password, room.salt);
}

bool MeetingEndpoints::passwordMatches(const Room &room, const QString &password) const
{
    // A password past the bound is no room's (and its digest would cost the service for nothing).
    if (room.digest.isEmpty() || password.isEmpty() || password.size() > kPasswordMax)
        return false;
    const QByteArray given = meetingDigest(password, room.salt);
    // The sizes are compared first because CRYPTO_memcmp reads the given length from both buffers.
    // Its time does not depend on where the digests differ.
    return given.size() == room.digest.size() &&
           CRYPTO_memcmp(given.constData(), room.digest.constData(), size_t(given.size())) == 0;
}

// Takes the user out of present and off the seat, so that nobody holds a seat without being in the
// room. joined, joinedAt and admins stay: the meeting remains in the user's history, and an admin
// who returns is still one. Harmless for a user who is not there.
void MeetingEndpoints::leave(Room &room, const QString &uid)
{
    room.present.removeAll(uid);
    for (Seat &seat : room.seats) {
        if (seat.userId == uid)
            seat.userId.clear();
    }
}

// The account's nickname comes first, then the user record's; empty when neither has one.
QString MeetingEndpoints::nicknameOf(const QString &uid) const
{
    if (const auto account = AccountEndpoints::of(m_dev).account(uid);
        account && !account->nickname.isEmpty())
        return account->nickname;
    if (const auto record = m_dev.userRecord(uid))
        return json_util::text(*record, "nickname");
    return QString();
}

// ---- Records --------------------------------------------------------------------------------------

Json MeetingEndpoints::recordFor(const Room &room, const QString &uid) const
{
    Json seats = Json::array();
    for (int i = 0; i < room.seats.size(); ++i) {
        const Seat &s = room.seats[i];
        Json seat = Json::object();
        // Seats are numbered from 1 outside and from 0 here: the first entry is micId "1".
        // updateSeat and setSeatFlag subtract the 1 again when they read roomSeat.
        seat["micId"] = QString::number(i + 1);
        seat["userId"] = s.userId;
        seat["nickName"] = s.userId.isEmpty() ? QString() : nicknameOf(s.userId);
        seat["isSomeoneOnMic"] = !s.userId.isEmpty();
        seat["isMute"] = s.mute;
        seat["isLock"] = s.lock;
        seat["userVip"] = nullptr;
        seat["headFrameUrl"] = nullptr;
        seats.push_back(std::move(seat));
    }
    const bool ownerIn = room.present.contains(room.owner);
    Json r = Json::object();
    // The name kept when the meeting was opened, unlike the seats' names, which are looked up for
    // each record.
    r["nickname"] = room.ownerNickname;
    r["avatar"] = nullptr;
    r["userSex"] = nullptr;
    r["id"] = room.id;
    r["userId"] = room.owner;
    r["roomNo"] = room.no;
    r["roomCode"] = room.code;
    r["roomName"] = meetingOrNull(room.name);
    r["roomNotice"] = meetingOrNull(room.notice);
    r["roomType"] = meetingOrNull(room.roomType);
    r["roomCoverUrl"] = nullptr;
    r["status"] = statusOf(room);
    r["startTime"] = timeText(room.start);
    // The planned end. lastEndTime further down is the end that statusOf goes by, which close and
    // changeRoom can move: a 60-minute meeting from 10:00 that is closed at 10:20 shows endTime
    // 11:00 and lastEndTime 10:20.
    r["endTime"] = timeText(room.start + room.maxDuration * kMeetingMinute);
    r["duration"] = room.maxDuration;
    // Those in the room now, while the total counts everyone who ever joined. Someone who leaves
    // lowers the first number only.
    r["userCount"] = room.present.size();
    r["userTotalCount"] = room.joined.size();
    r["receiveIntegral"] = 0;
    r["receiveGiftCount"] = 0;
    r["sendGiftUserCount"] = 0;
    r["totalIncome"] = 0;
    r["createTime"] = timeText(room.created);
    r["updateTime"] = timeText(room.updated);
    r["delFlag"] = 0;
    r["isFollower"] = "0";
    // Tells admins from everyone else. setAdmins keeps the owner out of admins, so the owner reads
    // "3" here and is recognised by userId.
    r["identity"] = room.admins.contains(uid) ? "2" : "3";
    r["roomSeatLock"] = nullptr;
    r["roomSeatMute"] = nullptr;
    r["roomLock"] = room.roomLock;
    r["roomPassword"] = nullptr; // kept only as a digest
    r["backgroundImage"] = room.background;
    r["screenSpeech"] = room.screenSpeech;
    r["joinRoomNotice"] = room.joinRoomNotice;
    r["giftNotic"] = room.giftNotic;
    r["roomSeat"] = std::move(seats);
    r["borderColor"] = nullptr;
    r["userVip"] = nullptr;
    r["headFrameUrl"] = nullptr;
    // Speaks of the owner and not of uid: 1 when the owner is in the room, 2 when not.
    r["inRoom"] = ownerIn ? 1 : 2;
    r["lastEndTime"] = timeText(room.lastEnd);
    r["banSpeech"] = banned(room, uid) ? "1" : "0";
    r["initiator"] = room.ownerNickname;
    r["summary"] = meetingOrNull(room.summary);
    r["meetingType"] = room.meetingType;
    return r;
}

Json MeetingEndpoints::audienceRecord(const Room &room, const QString &uid) const
{
    const auto account = AccountEndpoints::of(m_dev).account(uid);
    const auto record = m_dev.userRecord(uid);
    QString seat;
    for (int i = 0; i < room.seats.size(); ++i) {
        if (room.seats[i].userId == uid)
            seat = QString::number(i + 1);
    }
    const auto ban = room.bans.constFind(uid);
    const bool isBanned = banned(room, uid);
    Json a = Json::object();
    // The position in joined, counted from 1. An admin who never joined gets 0, because indexOf
    // answers -1.
    a["audienceId"] = room.joined.indexOf(uid) + 1;
    a["nickname"] = nicknameOf(uid);
    a["avatar"] = nullptr;
    a["userSex"] = record ? Json(json_util::text(*record, "user_sex")) : Json(nullptr);
    a["roomNo"] = room.no;
    a["userId"] = uid;
    a["roomSeat"] = meetingOrNull(seat);
    // The latest join, since join overwrites the time on each entry. createTime and updateTime
    // repeat it below.
    a["joinRoomTime"] =
        room.joinedAt.contains(uid) ? Json(timeText(room.joinedAt.value(uid))) : Json(nullptr);
    a["outRoomTime"] = nullptr;
    a["audienceStatus"] = "1";
    a["isAdmin"] = room.admins.contains(uid) ? "1" : "0";
    a["banSpeech"] = isBanned ? "1" : "0";
    // ban may be dereferenced only under isBanned, which implies that an entry exists. An
    // unlimited ban has a type and a start but a null end.
    a["banType"] = isBanned ? Json(ban->type) : Json(nullptr);
    a["banStartTime"] = isBanned ? Json(timeText(ban->start)) : Json(nullptr);
    a["banEndTime"] = isBanned && ban->end >= 0 ? Json(timeText(ban->end)) : Json(nullptr);
    a["kicOut"] = "0";
    a["createTime"] = a["joinRoomTime"];
    a["updateTime"] = a["joinRoomTime"];
    a["delFlag"] = "0";
    // An existing account decides alone: when its number is empty the answer is null, and the user
    // record is not consulted.
    a["accountNumber"] = account ? meetingOrNull(account->accountNumber)
                                 : (record ? Json(json_util::text(*record, "accountNumber")) : Json(nullptr));
    return a;
}

// None means that no meeting has this code, which lets MediaRights go on to its next source. A
// meeting that has ended still answers, with ended set and nobody admitted. The owner is admitted
// without having joined; everyone else must be in present, which join fills after its password
// check. Speech bans play no part here: publishing depends on the seat.
std::optional<MediaRights::Access> MeetingEndpoints::mediaAccess(const QString &roomCode,
                                                                 const QString &uid) const
{
    const auto it = m_rooms.constFind(roomCode);
    if (it == m_rooms.constEnd())
        return std::nullopt;
    MediaRights::Access access;
    access.ended = statusOf(*it) == QLatin1String("2");
    access.admitted = !access.ended && !uid.isEmpty() && !it->kicked.contains(uid) &&
                      (uid == it->owner || it->present.contains(uid));
    // With an empty uid this would match any free seat. publish also requires admitted, which an
    // empty uid never gets.
    const bool seated = std::any_of(it->seats.cbegin(), it->seats.cend(), [&](const Seat &s) {
        return s.userId == uid && !s.mute && !s.lock;
    });
    access.publish = access.admitted && (uid == it->owner || seated);
    return access;
}

// Answers what uid would see without checking whether uid may see it. Only identity and banSpeech
// in the record depend on uid.
std::optional<Json> MeetingEndpoints::roomAs(const QString &roomCode, const QString &uid) const
{
    const auto it = m_rooms.constFind(roomCode);
    if (it == m_rooms.constEnd())
        return std::nullopt;
    return recordFor(*it, uid);
}

// ---- Requests -------------------------------------------------------------------------------------

std::optional<DevService::Reply> MeetingEndpoints::handle(const DevService::Request &request)
{
    Reply reply;
    if (request.path.startsWith(kMeetingControlPrefix))
        reply = control(request);
    else if (request.path == kMeetingBanPath)
        reply = route(request, QStringLiteral("banSpeech"));
    else if (request.path == kMeetingCheckText)
        reply = meetingOk();
    else if (request.path.startsWith(kMeetingRoomPrefix))
        reply = route(request, request.path.mid(kMeetingRoomPrefix.size()));
    // No reply means that the request is none of these endpoints, and then nothing is written or
    // reported.
    if (reply) {
        m_dataFile.write(storeJson());
        // Who is in the room, its seats or its end may have changed: the media room follows at once.
        const Json params = request.params();
        // Searched after the change, so a room that has just been opened is found too. A control
        // request names its room in the path instead, and changeRoom makes the report for it.
        if (const Room *room = findRoom(params))
            MediaRights::of(m_dev).changed(room->code);
    }
    return reply;
}

MeetingEndpoints::Reply MeetingEndpoints::route(const DevService::Request &request, const QString &endpoint)
{
    const Json params = request.params();
    // The room types and backgrounds are the same for everyone.
    if (endpoint == QLatin1String("type/list")) {
        Json types = Json::array();
        const char *names[] = {"例会", "培训", "研讨"};
        for (int i = 0; i < 3; ++i) {
            types.push_back(Json{{"typeId", i + 1},
                                 {"typeName", names[i]},
                                 {"typeDescription", nullptr},
                                 {"typeStatus", 1},
                                 {"sort", i + 1},
                                 {"createTime", nullptr},
                                 {"updateTime", nullptr},
                                 {"delFlag", 0},
                                 {"typeImg", nullptr}});
        }
        return meetingOk(types);
    }
    if (endpoint == QLatin1String("background")) {
        QList<Json> backgrounds;
        for (int i = 1; i <= 4; ++i) {
            const QString url = m_dev.baseUrl() + QStringLiteral("/meeting_bg/%1.png").arg(i);
            backgrounds.append(Json{{"id", i}, {"cover", url}, {"backgroundUrl", url}});
        }
        std::optional<Json> out = meetingPage(backgrounds, params);
        if (!out)
            return meetingRefused(kMeetingBadParams);
        // The paged helper adds extend for audience/list; this endpoint and list answer without
        // it.
        out->erase("extend");
        return meetingOk(*out);
    }
    // Placed before the caller check, so it is answered without signing in.
    if (endpoint == QLatin1String("user/info"))
        return userInfo(params);

    // Everything from here on needs a caller; an empty one means that the request is not signed
    // in.
    const QString caller = callerOf(request);
    if (caller.isEmpty())
        return meetingRefused(kMeetingNotSignedIn);
    // These three come before the room lookup: open makes its room, list spans many, and join
    // looks its room up by code alone.
    if (endpoint == QLatin1String("open"))
        return open(caller, params);
    if (endpoint == QLatin1String("list"))
        return list(caller, params);
    if (endpoint == QLatin1String("join/room"))
        return join(caller, params);

    // The pointer leads into m_rooms. The endpoints below change the room in place and neither add
    // nor remove rooms, which is what keeps it valid.
    Room *room = findRoom(params);
    if (!room)
        return meetingRefused(kMeetingNoRoom);
    const Role role = roleOf(*room, caller);
    if (endpoint == QLatin1String("info")) {
        // Those who joined once may read it after leaving; a kicked user may not.
        if (room->kicked.contains(caller) || (role == Role::none && !room->joined.contains(caller)))
            return meetingRefused(kMeetingNotInRoom);
        return meetingOk(recordFor(*room, caller));
    }
    if (endpoint == QLatin1String("leave/room")) {
        // Asks for no role, so leaving twice, or without having joined, is still answered as done.
        leave(*room, caller);
        return meetingOk();
    }
    if (endpoint == QLatin1String("close")) {
        if (role != Role::owner)
            return meetingRefused(kMeetingOwnerOnly);
        // Clearing the override is part of closing: statusOf asks it before closed, so an override
        // of "1" would keep the meeting running. lastEnd moves to now, which makes the records
        // show the real end.
        room->closed = true;
        room->statusOverride.clear();
        room->lastEnd = now();
        room->updated = now();
        // Walks over a copy, because leave removes entries from present itself. Emptying present
        // also lets roomForOneMore remove this meeting later.
        for (const QString &uid : QStringList(room->present))
            leave(*room, uid);
        return meetingOk();
    }
    if (endpoint == QLatin1String("update/seat"))
        return updateSeat(*room, caller, params);
    if (endpoint == QLatin1String("ban/seat"))
        return setSeatFlag(*room, caller, params, false);
    if (endpoint == QLatin1String("lock/seat"))
        return setSeatFlag(*room, caller, params, true);
    if (endpoint == QLatin1String("kicOut"))
        return kick(*room, caller, params);
    if (endpoint == QLatin1String("banSpeech"))
        return banSpeech(*room, caller, params);
    if (endpoint == QLatin1String("set/admin"))
        return setAdmins(*room, caller, params);
    if (endpoint == QLatin1String("set/room"))
        return setRoom(*room, caller, params);
    if (endpoint == QLatin1String("admin/list"))
        return people(*room, caller, params, true);
    if (endpoint == QLatin1String("audience/list"))
        return people(*room, caller, params, false);
    // An endpoint not named above gets no reply, so handle neither writes nor reports.
    return std::nullopt;
}

// Checks every parameter before anything changes, then builds the room and inserts it as the last
// step. The new room's status follows from its start time, so a meeting opened for later exists at
// once but join refuses it until then.
MeetingEndpoints::Reply MeetingEndpoints::open(const QString &caller, const Json &params)
{
    const QString code = meetingText(params, "roomCode");
    const auto start = parseTime(meetingText(params, "startTime"));
    const auto duration = meetingInt(params, "maxDuration");
    const auto lock = meetingInt(params, "roomLock");
    const auto type = meetingInt(params, "meetingType");
    const QString password = DevService::paramText(params, "roomPassword");
    // An empty optional differs from both 1 and 2, so a missing lock or type is refused here as
    // well. The dereferences below rely on that.
    if (code.isEmpty() || !start || !duration || *duration <= 0 || *duration > kDurationMax ||
        (lock != 1 && lock != 2) || (type != 1 && type != 2) || !meetingTextsFit(params))
        return meetingRefused(kMeetingBadParams);
    if (m_rooms.contains(code))
        return meetingRefused(kMeetingCodeTaken);
    if (*lock == 1 && password.isEmpty())
        return meetingRefused(kMeetingNeedPassword);
    // Asked last, because it may remove an ended meeting to make space. A request refused for
    // another reason must not cost the owner a piece of history.
    if (!roomForOneMore(caller))
        return meetingRefused(kMeetingTooMany);
    Room room;
    room.id = m_nextRoom++;
    room.code = code;
    // The number is derived from the id, so the room with id 7 is "M7". m_nextRoom only grows
    // while rooms are opened, so a removed room's number is not given out again.
    room.no = QStringLiteral("M%1").arg(room.id);
    room.owner = caller;
    room.ownerNickname = nicknameOf(caller);
    room.name = DevService::paramText(params, "roomName");
    room.meetingType = *type;
    room.roomLock = *lock;
    room.maxDuration = *duration;
    room.start = *start;
    // Minutes become milliseconds: 30 minutes add 1,800,000 to the start.
    room.lastEnd = *start + *duration * kMeetingMinute;
    room.created = room.updated = now();
    room.seats.resize(kSeatCount);
    // A password sent with roomLock 2 is not kept.
    if (*lock == 1)
        setPassword(room, password);
    // A quick meeting's owner goes straight into the room.
    if (room.meetingType == 2) {
        room.present.append(caller);
        room.joined.append(caller);
        room.joinedAt.insert(caller, now());
    }
    // Filled before the insertion below, which moves the room away.
    Json opened = Json::object();
    opened["roomCode"] = room.code;
    opened["roomNo"] = room.no;
    opened["startTime"] = timeText(room.start);
    opened["endTime"] = timeText(room.lastEnd);
    opened["duration"] = room.maxDuration;
    opened["userCount"] = room.present.size();
    opened["userTotalCount"] = room.joined.size();
    opened["receiveIntegral"] = 0;
    opened["receiveGiftCount"] = 0;
    opened["sendGiftUserCount"] = 0;
    opened["createTime"] = timeText(room.created);
    opened["updateTime"] = timeText(room.updated);
    opened["delFlag"] = 0;
    m_rooms.insert(code, std::move(room));
    return meetingOk(opened);
}

// True when owner may have another meeting. Below the limit nothing happens; at the limit one old
// meeting is deleted, so call this only when a room is certain to be added right after.
bool MeetingEndpoints::roomForOneMore(const QString &owner)
{
    QList<const Room *> owned;
    // The const view keeps the loop from detaching the hash, and the collected pointers stay valid
    // until the removal at the end.
    for (const Room &room : std::as_const(m_rooms)) {
        if (room.owner == owner)
            owned.append(&room);
    }
    if (owned.size() < kRoomsPerOwner)
        return true;
    // The owner's oldest meeting that has ended makes way; with none ended there is no room for another.
    const Room *oldest = nullptr;
    // Ended is not enough: people may still be present after the time has run out, and such a room
    // is kept. Of equal start times the lower id, opened earlier, goes first.
    for (const Room *room : std::as_const(owned)) {
        if (statusOf(*room) == QLatin1String("2") && room->present.isEmpty() &&
            (!oldest || room->start < oldest->start || (room->start == oldest->start && room->id < oldest->id)))
            oldest = room;
    }
    if (!oldest)
        return false;
    m_rooms.remove(oldest->code);
    return true;
}

// Adds a finished meeting to the history. It goes through open, so the same bounds, default seats
// and limit per owner apply, and then turns the running room into an ended one. False when the
// code is taken or open refused.
bool MeetingEndpoints::addPastMeeting(const QString &roomCode, const QString &owner, const QString &name,
                                      qint64 start, int minutes, const QStringList &attendees,
                                      const QString &summary)
{
    if (m_rooms.contains(roomCode))
        return false;
    Json params = Json::object();
    params["roomCode"] = roomCode.toStdString();
    params["startTime"] = timeText(start).toStdString();
    params["maxDuration"] = minutes;
    params["roomLock"] = 2;
    params["meetingType"] = 2;
    params["roomName"] = name.toStdString();
    open(owner, params);
    // open's reply is not looked at; whether the room now exists tells if it was accepted.
    if (!m_rooms.contains(roomCode))
        return false;
    Room &room = m_rooms[roomCode];
    // As a meeting of type 2 the room already lists its owner in joined, so the check avoids a
    // double entry when attendees name the owner too.
    for (const QString &uid : attendees) {
        if (!room.joined.contains(uid))
            room.joined.append(uid);
        room.joinedAt.insert(uid, start);
    }
    // Undoes the owner's automatic entry. closed ends the meeting whatever the clock says, even
    // when start plus minutes lies ahead.
    room.present.clear();
    room.closed = true;
    room.summary = summary;
    room.created = room.updated = start;
    m_dataFile.write(storeJson());
    return true;
}

// The caller's history: meetings owned or ever joined, narrowed by day and keyword, newest first.
// Filtering and sorting come before paging, so count covers all matches and not just the page.
MeetingEndpoints::Reply MeetingEndpoints::list(const QString &caller, const Json &params)
{
    const QString day = meetingText(params, "startTime");
    const QString keyword = meetingText(params, "keyword");
    QList<const Room *> rooms;
    for (const Room &room : m_rooms) {
        if (room.owner != caller && !room.joined.contains(caller))
            continue;
        // A prefix test on the time text: a full date picks one day, a year and month the whole
        // month. A meeting counts by its start, also when it runs past midnight.
        if (!day.isEmpty() && !timeText(room.start).startsWith(day))
            continue;
        if (!keyword.isEmpty()) {
            const auto has = [&](const QString &s) { return s.contains(keyword, Qt::CaseInsensitive); };
            // Name, remark, number, initiator: what the history's search offers; and the minutes.
            if (!has(room.name) && !has(room.notice) && !has(room.code) && !has(room.ownerNickname) &&
                !has(room.summary))
                continue;
        }
        rooms.append(&room);
    }
    // The hash has no fixed order, so without sorting the pages could overlap between requests.
    // The id settles equal start times and makes the order complete.
    std::sort(rooms.begin(), rooms.end(), [](const Room *a, const Room *b) {
        return a->start != b->start ? a->start > b->start : a->id > b->id;
    });
    QList<Json> records;
    for (const Room *room : rooms)
        records.append(recordFor(*room, caller));
    std::optional<Json> out = meetingPage(records, params);
    if (!out)
        return meetingRefused(kMeetingBadParams);
    out->erase("extend");
    return meetingOk(*out);
}

// Admits the caller once status, kicks and password allow it; this is where present gets its
// members, apart from the owner of a meeting of type 2. The checks run from the room to the
// caller, so an ended meeting says so to everyone, a kicked user included.
MeetingEndpoints::Reply MeetingEndpoints::join(const QString &caller, const Json &params)
{
    auto it = m_rooms.find(meetingText(params, "roomCode"));
    if (it == m_rooms.end())
        return meetingRefused(kMeetingNoRoom);
    Room &room = *it;
    const QString status = statusOf(room);
    if (status == QLatin1String("2"))
        return meetingRefused(kMeetingEnded);
    if (status == QLatin1String("3"))
        return meetingRefused(kMeetingNotStarted);
    if (room.kicked.contains(caller))
        return meetingRefused(kMeetingKicked);
    // The owner needs no password. A wrong and a missing one get the same reply, whose own status
    // lets the client ask for it. Only lock 1 counts: a digest kept while the lock is 2 is
    // ignored.
    if (room.roomLock == 1 && caller != room.owner &&
        !passwordMatches(room, DevService::paramText(params, "roomPassword")))
        return meetingRefused(kMeetingNeedPassword, kPasswordNeeded);
    // Both lists hold a user once, so joining again changes only the time below. joined also keeps
    // the order of first entry, which audienceRecord uses as an id.
    if (!room.present.contains(caller))
        room.present.append(caller);
    if (!room.joined.contains(caller))
        room.joined.append(caller);
    room.joinedAt.insert(caller, now());
    return meetingOk();
}

// isUpSeat 1 takes a seat, 2 leaves it and 3 moves to another. Without a userId the caller acts
// for himself; acting for someone else needs an admin or the owner. The owner publishes without a
// seat, so none is given to him.
MeetingEndpoints::Reply MeetingEndpoints::updateSeat(Room &room, const QString &caller, const Json &params)
{
    QString target = meetingText(params, "userId");
    if (target.isEmpty())
        target = caller;
    const Role role = roleOf(room, caller);
    const bool manager = role == Role::admin || role == Role::owner;
    if (target != caller && !manager)
        return meetingRefused(kMeetingNoRight);
    if (role == Role::none)
        return meetingRefused(kMeetingNotInRoom);
    if (target == room.owner)
        return meetingRefused(kMeetingOwnerNoSeat);
    // The role is not enough, because an admin counts as one even when outside the room. Whoever
    // is to sit must be present.
    if (!room.present.contains(target))
        return meetingRefused(kMeetingNotInRoom);
    const auto action = meetingInt(params, "isUpSeat");
    // A missing seat number becomes 0 and then index -1, which the range check refuses; seat 1 is
    // index 0.
    const int index = int(meetingInt(params, "roomSeat").value_or(0)) - 1;
    if (!action || *action < 1 || *action > 3 || index < 0 || index >= room.seats.size())
        return meetingRefused(kMeetingBadParams);
    Seat &seat = room.seats[index];
    // Handled before the lock check, so a user can leave a seat that was locked under him. The
    // seat named must really be the target's.
    if (*action == 2) {
        if (seat.userId != target)
            return meetingRefused(kMeetingBadParams);
        seat.userId.clear();
        return meetingOk();
    }
    if (seat.lock)
        return meetingRefused(kMeetingSeatLocked);
    if (!seat.userId.isEmpty() && seat.userId != target)
        return meetingRefused(kMeetingSeatTaken);
    const bool seated = std::any_of(room.seats.cbegin(), room.seats.cend(),
                                    [&](const Seat &s) { return s.userId == target; });
    // A move needs a seat to move from. Taking a seat while holding another works as a move too,
    // since the loop below clears the old one.
    if (*action == 3 && !seated)
        return meetingRefused(kMeetingBadParams);
    // Keeps a user on one seat at most. It runs only after all refusals, so a failed move leaves
    // the old seat untouched.
    for (Seat &s : room.seats) {
        if (s.userId == target)
            s.userId.clear();
    }
    seat.userId = target;
    return meetingOk();
}

// Sets the lock or the mute flag of one seat: isUpSeat 1 turns it on, 2 turns it off. Both flags
// belong to the seat and not to the person, so they outlast a change of occupant. Whoever sits
// there stays seated, but mediaAccess lets nobody publish from a muted or locked seat.
MeetingEndpoints::Reply MeetingEndpoints::setSeatFlag(Room &room, const QString &caller, const Json &params,
                                                      bool lock)
{
    const Role role = roleOf(room, caller);
    if (role != Role::admin && role != Role::owner)
        return meetingRefused(kMeetingNoRight);
    const auto action = meetingInt(params, "isUpSeat");
    const int index = int(meetingInt(params, "roomSeat").value_or(0)) - 1;
    // A missing action is an empty optional, which differs from both numbers and is refused.
    if ((action != 1 && action != 2) || index < 0 || index >= room.seats.size())
        return meetingRefused(kMeetingBadParams);
    (lock ? room.seats[index].lock : room.seats[index].mute) = *action == 1;
    return meetingOk();
}

// Shared by kick and banSpeech. The target need not be in the room, so someone can be barred
// before joining. An admin cannot act on another admin, nor on himself.
bool MeetingEndpoints::mayModerate(const Room &room, const QString &caller, const QString &target) const
{
    const Role role = roleOf(room, caller);
    if (role != Role::admin && role != Role::owner)
        return false;
    // Only the owner acts on an admin; nobody acts on the owner.
    const Role targetRole = roleOf(room, target);
    return !target.isEmpty() && targetRole != Role::owner &&
           (targetRole != Role::admin || role == Role::owner);
}

MeetingEndpoints::Reply MeetingEndpoints::kick(Room &room, const QString &caller, const Json &params)
{
    const QString target = meetingText(params, "userId");
    if (!mayModerate(room, caller, target))
        return meetingRefused(kMeetingNoRight);
    leave(room, target);
    // roleOf knows an admin without presence, so a kicked admin left in this list could go on
    // moderating from outside.
    room.admins.removeAll(target);
    // The lasting part of a kick: join, info and mediaAccess all ask this list. joined keeps the
    // user, who did take part.
    if (!room.kicked.contains(target))
        room.kicked.append(target);
    return meetingOk();
}

// Bars the target from speaking for a time, or lifts the ban with type 0. The result shows in the
// records as banSpeech. A new ban replaces the old one and counts from now, so it can also shorten
// it.
MeetingEndpoints::Reply MeetingEndpoints::banSpeech(Room &room, const QString &caller, const Json &params)
{
    const QString target = meetingText(params, "userId");
    if (!mayModerate(room, caller, target))
        return meetingRefused(kMeetingNoRight);
    const auto type = meetingInt(params, "banSpeechType");
    if (!type || *type < 0 || *type > 4)
        return meetingRefused(kMeetingBadParams);
    if (*type == 0) {
        room.bans.remove(target);
        return meetingOk();
    }
    // Indexed by type, in minutes, with -1 for no limit. Type 0 has returned above, so its entry
    // only keeps the positions right. Type 2 gives 60 minutes, an end 3,600,000 ms after the
    // start.
    static constexpr qint64 kMinutes[] = {0, 10, 60, 120, -1};
    Ban ban;
    ban.type = *type;
    ban.start = now();
    ban.end = kMinutes[*type] < 0 ? -1 : ban.start + kMinutes[*type] * kMeetingMinute;
    room.bans.insert(target, ban);
    return meetingOk();
}

// Takes two comma-separated lists, one of new admins and one of those who stop being admins. The
// ids are not checked against the room, so someone can be made an admin before joining.
MeetingEndpoints::Reply MeetingEndpoints::setAdmins(Room &room, const QString &caller, const Json &params)
{
    if (roleOf(room, caller) != Role::owner)
        return meetingRefused(kMeetingOwnerOnly);
    const auto ids = [&](const char *key) {
        QStringList out;
        for (const QString &id : meetingText(params, key).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // Blank pieces are skipped, and so is the owner, whose role stands above admin and
            // must not show up in the admin list.
            if (!id.trimmed().isEmpty() && id.trimmed() != room.owner)
                out << id.trimmed();
        }
        return out;
    };
    for (const QString &id : ids("adminUserIds")) {
        if (!room.admins.contains(id))
            room.admins.append(id);
    }
    // Removal comes second, so an id in both lists ends up without the role.
    for (const QString &id : ids("noAdminUserIds"))
        room.admins.removeAll(id);
    return meetingOk();
}

// Changes only the fields that are given; a missing or null one keeps its value. All checks come
// before the first assignment, so a refused request leaves the room as it was.
MeetingEndpoints::Reply MeetingEndpoints::setRoom(Room &room, const QString &caller, const Json &params)
{
    if (roleOf(room, caller) != Role::owner)
        return meetingRefused(kMeetingOwnerOnly);
    if (!meetingTextsFit(params))
        return meetingRefused(kMeetingBadParams);
    const auto has = [&](const char *key) { return params.contains(key) && !params[key].is_null(); };
    // Stays empty when no roomLock is given, which the steps below read as no change to the lock.
    const auto lock = has("roomLock") ? meetingInt(params, "roomLock") : std::optional<std::int64_t>();
    if (has("roomLock") && lock != 1 && lock != 2)
        return meetingRefused(kMeetingBadParams);
    for (const char *key : {"screenSpeech", "joinRoomNotice"}) {
        if (has(key) && meetingInt(params, key) != 1 && meetingInt(params, key) != 2)
            return meetingRefused(kMeetingBadParams);
    }
    const bool passwordGiven = has("roomPassword");
    const QString password = DevService::paramText(params, "roomPassword");
    // Looks ahead to the state after this request. A room with a stored password can be locked
    // without sending it again, while locking with an empty roomPassword in the same request is
    // refused.
    const bool willHavePassword = passwordGiven ? !password.isEmpty() : !room.digest.isEmpty();
    if (lock == 1 && !willHavePassword)
        return meetingRefused(kMeetingNeedPassword);
    if (passwordGiven)
        setPassword(room, password);
    if (has("roomType"))
        room.roomType = DevService::paramText(params, "roomType");
    if (has("backgroundImage"))
        room.background = DevService::paramText(params, "backgroundImage");
    if (has("screenSpeech"))
        room.screenSpeech = *meetingInt(params, "screenSpeech");
    if (has("joinRoomNotice"))
        room.joinRoomNotice = *meetingInt(params, "joinRoomNotice");
    if (has("roomName"))
        room.name = DevService::paramText(params, "roomName");
    if (has("roomNotice"))
        room.notice = DevService::paramText(params, "roomNotice");
    // Unlocking leaves the digest in place, so a later lock can use the old password. Those
    // already present stay in either case.
    if (lock)
        room.roomLock = *lock;
    room.updated = now();
    return meetingOk();
}

// Open to anyone with a role in the room. The admins come as one plain list, also those who are
// away; the audience is whoever is present now, in pages.
MeetingEndpoints::Reply MeetingEndpoints::people(const Room &room, const QString &caller, const Json &params,
                                                 bool adminsOnly) const
{
    if (roleOf(room, caller) == Role::none)
        return meetingRefused(kMeetingNotInRoom);
    if (adminsOnly) {
        Json admins = Json::array();
        for (const QString &uid : room.admins)
            admins.push_back(audienceRecord(room, uid));
        return meetingOk(admins);
    }
    QList<Json> all;
    for (const QString &uid : room.present)
        all.append(audienceRecord(room, uid));
    const std::optional<Json> page = meetingPage(all, params);
    return page ? meetingOk(*page) : meetingRefused(kMeetingBadParams);
}

MeetingEndpoints::Reply MeetingEndpoints::userInfo(const Json &params) const
{
    const QString uid = meetingText(params, "userId");
    const auto account = AccountEndpoints::of(m_dev).account(uid);
    const auto record = m_dev.userRecord(uid);
    // Either source is enough to make the user known: an account, or only a user record.
    if (uid.isEmpty() || (!account && !record))
        return meetingRefused(kMeetingNoUser);
    // Without a record every field reads as empty, which meetingOrNull turns into null.
    const auto field = [&](const char *key) {
        return record ? DevService::paramText(*record, key) : QString();
    };
    Json info = Json::object();
    info["nickname"] = nicknameOf(uid);
    info["userSex"] = meetingOrNull(field("user_sex"));
    info["userId"] = uid;
    info["accountNumber"] =
        account ? meetingOrNull(account->accountNumber) : meetingOrNull(field("accountNumber"));
    info["city"] = meetingOrNull(field("city"));
    // The record's key and the reply's key differ in case, so renaming one must leave the other
    // alone.
    info["whatSUp"] = meetingOrNull(field("whatsUp"));
    info["age"] = meetingOrNull(field("age"));
    info["isFollower"] = "0";
    return meetingOk(info);
}

// ---- Control --------------------------------------------------------------------------------------

bool MeetingEndpoints::changeRoom(const QString &roomCode, const Json &fields)
{
    auto it = m_rooms.find(roomCode);
    // False stands for an unknown room as well as for bad fields; control tells them apart by
    // looking for the room first.
    if (it == m_rooms.end() || !fields.is_object())
        return false;
    // All fields are parsed and checked before the first one is applied, so a false answer means
    // that nothing has changed.
    std::optional<qint64> lastEnd;
    if (fields.contains("lastEndTime")) {
        lastEnd = parseTime(DevService::paramText(fields, "lastEndTime"));
        if (!lastEnd)
            return false;
    }
    const QString status = DevService::paramText(fields, "status");
    // An empty status is allowed and removes the override, which hands the decision back to closed
    // and the clock. An override of "1" makes even a closed meeting run again.
    if (fields.contains("status") && !status.isEmpty() && status != QLatin1String("1") &&
        status != QLatin1String("2") && status != QLatin1String("3"))
        return false;
    if (!meetingFits(fields, "summary", kSummaryMax) || !meetingFits(fields, "background", kAddressMax))
        return false;
    std::optional<int> seatCount;
    if (fields.contains("seatCount")) {
        bool ok = false;
        // Read as text, so that a number and its text form can both be given; 0 is allowed and
        // leaves the room without seats.
        seatCount = DevService::paramText(fields, "seatCount").toInt(&ok);
        if (!ok || *seatCount < 0 || *seatCount > kSeatCount)
            return false;
    }
    std::optional<std::int64_t> screenSpeech;
    if (fields.contains("screenSpeech")) {
        bool ok = false;
        screenSpeech = DevService::paramText(fields, "screenSpeech").toLongLong(&ok);
        if (!ok || (*screenSpeech != 1 && *screenSpeech != 2))
            return false;
    }
    // For a closed meeting this changes only the time shown, since statusOf asks closed before
    // lastEnd.
    if (lastEnd)
        it->lastEnd = *lastEnd;
    if (screenSpeech)
        it->screenSpeech = *screenSpeech;
    if (fields.contains("status"))
        it->statusOverride = status;
    if (fields.contains("summary"))
        it->summary = DevService::paramText(fields, "summary");
    if (seatCount) {
        // A room of fewer (or more) seats: those past the new count are dropped with whoever sits there.
        const int count = *seatCount;
        while (it->seats.size() > count)
            it->seats.removeLast();
        while (it->seats.size() < count)
            it->seats.append(Seat{});
    }
    if (fields.contains("background"))
        it->background = DevService::paramText(fields, "background");
    it->updated = now();
    // Comes after all assignments, because whoever listens may ask mediaAccess at once and must
    // see the finished state. Direct callers do not pass through handle, so the report belongs
    // here.
    MediaRights::of(m_dev).changed(roomCode);
    return true;
}

MeetingEndpoints::Reply MeetingEndpoints::control(const DevService::Request &request)
{
    // Control changes any user's rooms: never for another machine.
    if (!request.peer.isLoopback())
        return DevService::jsonReply(Json{{"status", 403}, {"data", nullptr}, {"msg", "loopback only"}}, 403);
    if (request.method != "POST")
        return DevService::jsonReply(Json{{"status", 404}, {"data", nullptr}, {"msg", "no such operation"}},
                                     404);
    // The rest of the path is the room code; the fields to change come in the parameters.
    const QString code = request.path.mid(kMeetingControlPrefix.size());
    if (!m_rooms.contains(code))
        return meetingRefused(kMeetingNoRoom);
    if (!changeRoom(code, request.params()))
        return meetingRefused(kMeetingBadParams);
    // The changed room as its owner sees it. handle writes the store after this returns.
    return meetingOk(recordFor(m_rooms[code], m_rooms[code].owner));
}

// ---- Keeping the rooms ----------------------------------------------------------------------------

bool MeetingEndpoints::useDataFile(const QString &file, QString *error)
{
    // Hands over both directions: loadStore takes in what a file holds, storeJson gives what is to
    // be written.
    return m_dataFile.use(
        file, QStringLiteral("meetings"), [this](const Json &store) { return loadStore(store); },
        [this] { return storeJson(); }, error);
}

// The whole state as one JSON object. loadStore reads the same keys, so a field added here needs
// its counterpart there. present and the seats are included, so those in a room are still in it
// after loading.
Json MeetingEndpoints::storeJson() const
{
    const auto texts = [](const QStringList &list) {
        Json out = Json::array();
        for (const QString &s : list)
            out.push_back(s);
        return out;
    };
    QList<const Room *> ordered;
    for (const Room &room : m_rooms)
        ordered.append(&room);
    // Sorted by id because the hash's order can differ from run to run; the same rooms thus give
    // the same array.
    std::sort(ordered.begin(), ordered.end(), [](const Room *a, const Room *b) { return a->id < b->id; });
    Json rooms = Json::array();
    for (const Room *room : ordered) {
        Json r = Json::object();
        r["id"] = room->id;
        r["code"] = room->code;
        r["no"] = room->no;
        r["owner"] = room->owner;
        r["ownerNickname"] = room->ownerNickname;
        r["name"] = room->name;
        r["notice"] = room->notice;
        r["roomType"] = room->roomType;
        r["background"] = room->background;
        r["summary"] = room->summary;
        r["meetingType"] = room->meetingType;
        r["roomLock"] = room->roomLock;
        r["screenSpeech"] = room->screenSpeech;
        r["joinRoomNotice"] = room->joinRoomNotice;
        r["giftNotic"] = room->giftNotic;
        r["maxDuration"] = room->maxDuration;
        r["start"] = room->start;
        r["lastEnd"] = room->lastEnd;
        r["created"] = room->created;
        r["updated"] = room->updated;
        r["statusOverride"] = room->statusOverride;
        r["closed"] = room->closed;
        // Null for a room without a password. The iteration count goes along so that loadStore can
        // tell whether the digest still fits this code.
        r["password"] = room->digest.isEmpty() ? Json(nullptr)
                                               : Json{{"scheme", "pbkdf2-sha256"},
                                                      {"iterations", kMeetingPasswordIterations},
                                                      {"salt", QString::fromLatin1(room->salt)},
                                                      {"digest", QString::fromLatin1(room->digest)}};
        Json seats = Json::array();
        for (const Seat &s : room->seats)
            seats.push_back(Json{{"userId", s.userId}, {"mute", s.mute}, {"lock", s.lock}});
        r["seats"] = std::move(seats);
        r["present"] = texts(room->present);
        r["joined"] = texts(room->joined);
        Json joinedAt = Json::object();
        for (auto it = room->joinedAt.cbegin(); it != room->joinedAt.cend(); ++it)
            joinedAt[it.key().toStdString()] = it.value();
        r["joinedAt"] = std::move(joinedAt);
        r["admins"] = texts(room->admins);
        r["kicked"] = texts(room->kicked);
        Json bans = Json::object();
        for (auto it = room->bans.cbegin(); it != room->bans.cend(); ++it)
            bans[it.key().toStdString()] = Json{{"type", it->type}, {"start", it->start}, {"end", it->end}};
        r["bans"] = std::move(bans);
        rooms.push_back(std::move(r));
    }
    return Json{{"version", 1}, {"nextRoom", m_nextRoom}, {"rooms", std::move(rooms)}};
}

// Replaces all rooms with those of the store, or none of them. The rooms are gathered in a local
// hash that takes over only at the end, so a false return leaves the current rooms untouched. One
// unusable room refuses the whole store.
bool MeetingEndpoints::loadStore(const Json &store)
{
    if (!store.is_object() || !store.contains("rooms") || !store["rooms"].is_array())
        return false;
    const auto texts = [](const Json &value) {
        QStringList out;
        if (value.is_array()) {
            for (const Json &s : value) {
                if (s.is_string())
                    out << QString::fromStdString(s.get<std::string>());
            }
        }
        return out;
    };
    // A missing number reads as 0. For roomLock that means unlocked, since join asks for a
    // password only at 1.
    const auto number = [](const Json &o, const char *key) { return json_util::integer(o, key, 0); };
    QHash<QString, Room> rooms;
    for (const Json &r : store["rooms"]) {
        if (!r.is_object())
            return false;
        Room room;
        room.id = number(r, "id");
        room.code = json_util::text(r, "code");
        room.no = json_util::text(r, "no");
        room.owner = json_util::text(r, "owner");
        // Without a code the room could not be keyed, and without a number or an owner not be
        // found or governed. Other missing texts simply stay empty.
        if (room.code.isEmpty() || room.no.isEmpty() || room.owner.isEmpty())
            return false;
        room.ownerNickname = json_util::text(r, "ownerNickname");
        room.name = json_util::text(r, "name");
        room.notice = json_util::text(r, "notice");
        room.roomType = json_util::text(r, "roomType");
        room.background = json_util::text(r, "background");
        room.summary = json_util::text(r, "summary");
        room.meetingType = number(r, "meetingType");
        room.roomLock = number(r, "roomLock");
        room.screenSpeech = number(r, "screenSpeech");
        room.joinRoomNotice = number(r, "joinRoomNotice");
        room.giftNotic = number(r, "giftNotic");
        room.maxDuration = number(r, "maxDuration");
        room.start = number(r, "start");
        room.lastEnd = number(r, "lastEnd");
        room.created = number(r, "created");
        room.updated = number(r, "updated");
        room.statusOverride = json_util::text(r, "statusOverride");
        room.closed = json_util::flag(r, "closed");
        if (r.contains("password") && r["password"].is_object()) {
            const Json &p = r["password"];
            // A digest made with another count could never match what passwordMatches computes,
            // and the room would refuse every password.
            if (number(p, "iterations") != kMeetingPasswordIterations)
                return false;
            room.salt = json_util::text(p, "salt").toLatin1();
            room.digest = json_util::text(p, "digest").toLatin1();
        }
        if (r.contains("seats") && r["seats"].is_array()) {
            for (const Json &s : r["seats"])
                room.seats.append(Seat{json_util::text(s, "userId"), json_util::flag(s, "mute"),
                                       json_util::flag(s, "lock")});
        }
        room.seats.resize(kSeatCount);
        room.present = texts(r.value("present", Json()));
        room.joined = texts(r.value("joined", Json()));
        if (const Json at = r.value("joinedAt", Json()); at.is_object()) {
            for (auto it = at.begin(); it != at.end(); ++it) {
                // Entries that are not integers are skipped; such a user has no join time, which
                // audienceRecord shows as null.
                if (it->is_number_integer())
                    room.joinedAt.insert(QString::fromStdString(it.key()), it->get<qint64>());
            }
        }
        room.admins = texts(r.value("admins", Json()));
        room.kicked = texts(r.value("kicked", Json()));
        if (const Json bans = r.value("bans", Json()); bans.is_object()) {
            // A ban without an end reads as -1, which is unlimited. With 0 as the default it would
            // count as already over.
            for (auto it = bans.begin(); it != bans.end(); ++it)
                room.bans.insert(
                    QString::fromStdString(it.key()),
                    Ban{number(*it, "type"), number(*it, "start"), json_util::integer(*it, "end", -1)});
        }
        rooms.insert(room.code, std::move(room));
    }
    m_rooms = std::move(rooms);
    // At least 1, also when the store does not name it.
    m_nextRoom = std::max<qint64>(json_util::integer(store, "nextRoom", 1), 1);
    return true;
}
