/*
 * Answers the HTTP requests of the live-broadcast API from rooms held in memory, and serves the
 * gift pictures and animations the catalogue links to. A request enters through handle(), which
 * sends control paths to control(), gift files to giftFile() and the rest to route(); an unset
 * reply means the path is not one served here. Most endpoints resolve the caller first, then the
 * room, then act on that Room in m_rooms, and handle() afterwards tells MediaRights that the room
 * may have changed. MediaRights::Access answers come from the same members and onAir state, so
 * joining, kicking and ending a live also decide who may enter the media room. Media tokens run on
 * a clock in seconds, rooms and bans on a separate one in milliseconds.
 */
#include "devservice/live_endpoints.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#include "devservice/account_endpoints.h"
#include "devservice/json_params.h"
#include "devservice/page_window.h"

namespace {

// These prefixes carry no leading slash because they are matched against request.path as it
// stands; giftPictureUrl() and giftAnimationUrl() add the slash after the base URL themselves.
const QLatin1String kLivePrefix("io-live/api/live/");
const QLatin1String kLiveControl("devservice/live/rooms");
const QLatin1String kGiftFiles("live-gifts/");

const QString kLiveNotSignedIn = QStringLiteral("请先登录");
const QString kLiveUnavailable = QStringLiteral("直播间暂不可用");
const QString kLiveBadParams = QStringLiteral("参数错误");
const QString kLiveNoRoom = QStringLiteral("直播间不存在");
const QString kLiveEnded = QStringLiteral("直播已结束");
const QString kLiveNoRight = QStringLiteral("您没有权限");

constexpr qint64 kLiveMinute = 60 * 1000;
// The next three are the page sizes used when a request names none; kLiveMaxPage bounds what a
// request may ask for.
constexpr std::int64_t kLiveListPage = 10;
constexpr std::int64_t kLiveAudiencePage = 20;
constexpr std::int64_t kLiveGiftPage = 100;
constexpr std::int64_t kLiveMaxPage = 100;

const auto liveInt = devservice_json::integerParam;

// Trimming matters because the result is used as a key or compared: " 20002 " has to find the same
// room or user as "20002".
QString liveText(const Json &params, const char *key)
{
    return DevService::paramText(params, key).trimmed();
}

// Takes milliseconds and formats them in the machine's local time zone, so the text differs
// between machines for the same instant.
QString liveTime(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A page of `all`: pageNo from 1, pageSize 1..100 (`pageSize` when not given); none past the page bounds.
std::optional<Json> livePage(const QList<Json> &all, const Json &params, std::int64_t pageSize)
{
    const auto page = devservice_page::pageOf(params, {.defaultSize = pageSize, .largestSize = kLiveMaxPage});
    if (!page)
        return std::nullopt;
    // The count is that of the whole list, not of the slice. With the six catalogue gifts,
    // pageSize 4 and pageNo 2, count stays 6 while lists holds the last two.
    Json out = Json::object();
    out["count"] = all.size();
    out["lists"] = page->of(all);
    out["pageNo"] = page->no;
    out["pageSize"] = page->size;
    return out;
}

// Adds `entry` to a record of what happened, which keeps the newest kRecordMax entries.
void liveRemember(QList<QString> &record, const QString &entry)
{
    // The oldest entry goes before the new one is added, so the record never grows past the bound
    // through this function.
    if (record.size() >= LiveEndpoints::kRecordMax)
        record.removeFirst();
    record.push_back(entry);
}

// The integer of a user id, for the records that type it so; null for an id that is not one.
Json idNumber(const QString &uid)
{
    bool ok = false;
    const qlonglong n = uid.toLongLong(&ok);
    return ok ? Json(std::int64_t(n)) : Json(nullptr);
}

// A gift's code is its position in kCatalogue counted from 1, in gifts() as well as in giftFile().
// Inserting or reordering entries therefore changes the codes and file URLs of the gifts behind
// them; append to keep existing codes stable.
struct CatalogueGift {
    const char *name;
    double price;
};
constexpr CatalogueGift kCatalogue[] = {{"小心心", 1},  {"棒棒糖", 2}, {"玫瑰", 5.2},
                                        {"冰淇淋", 10}, {"跑车", 188}, {"火箭", 520}};

// A minimal animation file: zlib of the movie record {version "2.0", params {200 x 200, 20 fps, 40
// frames}} with no sprites, in the protobuf wire form.
QByteArray giftAnimation()
{
    // A fixed 32-bit protobuf field: one tag byte, then the float's bits in little-endian order.
    // The memcpy reads those bits without breaking the aliasing rules, and the conversion keeps
    // the file identical on big-endian machines.
    const auto floatField = [](char tag, float value) {
        quint32 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        const quint32 le = qToLittleEndian(bits);
        return QByteArray(1, tag) + QByteArray(reinterpret_cast<const char *>(&le), sizeof le);
    };
    // A varint field written as a single byte, which is valid only for values from 0 to 127; 20
    // and 40 fit, a larger value would need continuation bytes.
    const auto smallField = [](char tag, char value) { return QByteArray(1, tag) + QByteArray(1, value); };
    const QByteArray params =
        floatField(0x0D, 200.0f) + floatField(0x15, 200.0f) + smallField(0x18, 20) + smallField(0x20, 40);
    // Both length prefixes are single bytes too. The params take 5 + 5 + 2 + 2 = 14 bytes, well
    // under the 127 that one varint byte can hold, so check this when adding fields.
    const QByteArray movie = QByteArray(1, 0x0A) + QByteArray(1, 3) + QByteArray("2.0") +
                             QByteArray(1, 0x12) + QByteArray(1, char(params.size())) + params;
    // qCompress puts the length in front of the zlib stream.
    return qCompress(movie).mid(4);
}

// The colour follows from the code, so a gift looks the same on each request. Codes 1 to 6 give
// the hues 53, 106, 159, 212, 265 and 318, which keeps the catalogue's pictures distinguishable.
QByteArray giftPicture(std::int64_t giftCode)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv(int(giftCode * 53 % 360), 160, 230));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

// Finds or creates the one instance attached to this DevService. The constructor makes dev the
// QObject parent, so a new instance is found by the next call and is deleted together with dev;
// callers must not delete it.
LiveEndpoints &LiveEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<LiveEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new LiveEndpoints(dev);
}

LiveEndpoints::LiveEndpoints(DevService &dev) : QObject(&dev), m_dev(dev), m_secret(media_token::newSecret())
{
}

// Seconds since the epoch, for media tokens only. Room times use roomNow(), in milliseconds;
// mixing the two would put times off by a factor of 1000.
qint64 LiveEndpoints::now() const
{
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

QByteArray LiveEndpoints::mediaToken(const media_token::Grant &grant) const
{
    return media_token::sign(m_secret, grant);
}

// The grant is valid from the moment it is made. expires is computed from notBefore rather than
// from a second clock reading, so the lifetime is exactly kLifetimeSeconds.
media_token::Grant LiveEndpoints::grantFor(const QString &identity, const QString &name,
                                           const QString &room) const
{
    media_token::Grant grant;
    grant.identity = identity;
    grant.name = name;
    grant.room = room;
    grant.notBefore = now();
    grant.expires = grant.notBefore + media_token::kLifetimeSeconds;
    return grant;
}

// Uses the same secret and the same clock as mediaToken() and grantFor(), so moving m_clock
// forward is enough to make an issued token expire.
media_token::Checked LiveEndpoints::checkMediaToken(const QByteArray &token) const
{
    return media_token::verify(m_secret, token, now());
}

DevService::Reply LiveEndpoints::ok(const std::optional<Json> &data) const
{
    return m_dev.envelopeReply(kOk, data);
}

DevService::Reply LiveEndpoints::refused(const QString &message) const
{
    return m_dev.envelopeReply(kRefused, std::nullopt, message);
}

// Milliseconds, for start times, join times and ban ends. A replaced m_roomClock moves these
// together, without touching token lifetimes.
qint64 LiveEndpoints::roomNow() const
{
    return m_roomClock ? m_roomClock() : QDateTime::currentMSecsSinceEpoch();
}

// The "uid" header is the user the request claims to be; AccountEndpoints decides who the caller
// is. An empty result is treated as not signed in by route() and join().
QString LiveEndpoints::callerOf(const DevService::Request &request) const
{
    return AccountEndpoints::of(m_dev).callerOf(request, QString::fromUtf8(request.header("uid")));
}

// An account's nickname wins if it is not empty; otherwise the user record is asked, and a user
// with neither gets an empty text.
QString LiveEndpoints::nicknameOf(const QString &uid) const
{
    if (const auto account = AccountEndpoints::of(m_dev).account(uid);
        account && !account->nickname.isEmpty())
        return account->nickname;
    const auto record = m_dev.userRecord(uid);
    return record ? json_util::text(*record, "nickname") : QString();
}

QString LiveEndpoints::giftPictureUrl(std::int64_t giftCode) const
{
    return m_dev.baseUrl() + QLatin1Char('/') + kGiftFiles + QString::number(giftCode) +
           QStringLiteral(".png");
}

QString LiveEndpoints::giftAnimationUrl(std::int64_t giftCode) const
{
    return m_dev.baseUrl() + QLatin1Char('/') + kGiftFiles + QString::number(giftCode) +
           QStringLiteral(".svga");
}

// The room code selects the room; a room number is optional but must match when given, so a right
// code with a wrong number finds nothing. The result points into m_rooms: use it within the
// request and do not keep it across a change of that container.
LiveEndpoints::Room *LiveEndpoints::findRoom(const Json &params)
{
    auto it = m_rooms.find(liveText(params, "liveRoomCode"));
    if (it == m_rooms.end())
        return nullptr;
    const QString no = liveText(params, "liveRoomNo");
    return no.isEmpty() || no == it->no ? &*it : nullptr;
}

// The streamer counts as a moderator without being listed in admins, from which addRoom() leaves
// the streamer out.
bool LiveEndpoints::isModerator(const Room &room, const QString &uid) const
{
    return !uid.isEmpty() && (uid == room.streamer || room.admins.contains(uid));
}

// A negative end means a ban without end. Timed bans are not removed when they run out, they just
// stop counting here: a ban ending at 600000 holds at 599999 and is over at 600000. Ask this
// method rather than looking for the user in banEnds.
bool LiveEndpoints::banned(const Room &room, const QString &uid) const
{
    const auto it = room.banEnds.constFind(uid);
    return it != room.banEnds.constEnd() && (*it < 0 || roomNow() < *it);
}

// ---- Records --------------------------------------------------------------------------------------

Json LiveEndpoints::recordFor(const Room &room, const QString &caller) const
{
    // Followers are kept per streamer, not per room, so rooms of the same streamer show the same
    // fansCount and isFollower.
    const QSet<QString> followers = m_followers.value(room.streamer);
    Json r = Json::object();
    r["avatar"] = nullptr;
    r["createTime"] = liveTime(room.started);
    r["delFlag"] = 0;
    r["likeCount"] = room.likes;
    r["liveCoverUrl"] = room.cover;
    r["liveDescription"] = room.description;
    r["liveId"] = room.id;
    r["liveRoomCode"] = room.code;
    r["liveRoomNo"] = room.no;
    r["liveRoomTitle"] = room.title;
    r["liveStartTime"] = liveTime(room.started);
    // Flags in this record use 1 for yes and 2 for no, here and in isFollower, unlike the 1 and 0
    // of settingsFor().
    r["liveStatus"] = room.onAir ? 1 : 2;
    r["liveUserCount"] = room.members.size();
    r["liveUserId"] = room.streamer;
    r["nickname"] = room.nickname;
    r["receiveGiftCount"] = 0;
    r["receiveIntegral"] = 0;
    r["sendGiftUserCount"] = 0;
    r["updateTime"] = liveTime(room.started);
    r["userSex"] = nullptr;
    r["commodityIncome"] = "0";
    r["totalIncome"] = "0";
    r["orderCount"] = "0";
    r["fansCount"] = QString::number(followers.size());
    r["isFollower"] = followers.contains(caller) ? 1 : 2;
    r["merId"] = room.merId ? Json(*room.merId) : Json(nullptr);
    // everJoined keeps people who left or were removed, so this total can exceed liveUserCount,
    // which counts the present members.
    r["liveUserTotalCount"] = room.everJoined.size();
    return r;
}

Json LiveEndpoints::settingsFor(const Room &room, const QString &caller) const
{
    Json admins = Json::array();
    for (const QString &uid : room.admins)
        admins.push_back(Json{{"userId", uid}, {"nickName", nicknameOf(uid)}});
    Json s = Json::object();
    s["bulletScreen"] = room.bulletScreen;
    s["isStreamer"] = caller == room.streamer ? 1 : 0;
    s["liveRoomCode"] = room.code;
    s["specialEffects"] = 0;
    s["uninterested"] = 0;
    s["userId"] = idNumber(caller);
    s["securityCamera"] = room.securityCamera;
    s["mike"] = 0;
    s["givingGifts"] = 1;
    s["bulletScreenDisable"] = room.bulletScreenDisable;
    // The administrators travel as JSON text inside a string field, not as a nested array, so a
    // reader has to parse this value a second time.
    s["roomAdmin"] = json_util::dump(admins);
    s["banSpeech"] = banned(room, caller) ? "1" : "0";
    return s;
}

Json LiveEndpoints::audienceRecord(const Room &room, const QString &uid) const
{
    const auto record = m_dev.userRecord(uid);
    const QString sex = record ? json_util::text(*record, "user_sex") : QString();
    // Null for a user with no recorded join. Joining again overwrites the time, so this is the
    // latest join, not the first.
    const Json joined =
        room.joinedAt.contains(uid) ? Json(liveTime(room.joinedAt.value(uid))) : Json(nullptr);
    Json a = Json::object();
    a["audienceStatus"] = 1;
    a["avatar"] = nullptr;
    a["banSpeech"] = banned(room, uid) ? "1" : "0";
    a["createTime"] = joined;
    a["delFlag"] = 0;
    a["isAdmin"] = room.admins.contains(uid) ? 1 : 0;
    a["joinRoomTime"] = joined;
    a["kicOut"] = "0";
    a["liveRoomCode"] = room.code;
    a["nickname"] = nicknameOf(uid);
    a["outRoomTime"] = nullptr;
    a["updateTime"] = joined;
    a["userId"] = uid;
    // A missing user record leaves sex empty, which does not parse as a number, so the field
    // becomes null rather than 0.
    a["userSex"] = idNumber(sex);
    a["liveGiftIncome"] = room.incomes.value(uid, 0.0);
    return a;
}

// ---- Requests -------------------------------------------------------------------------------------

std::optional<DevService::Reply> LiveEndpoints::handle(const DevService::Request &request)
{
    // Matches the control path itself or something below it after a slash; a longer name that
    // merely begins with the same letters is not taken for control.
    if (request.path == kLiveControl || request.path.startsWith(kLiveControl + QLatin1Char('/')))
        return control(request);
    if (request.method == "GET" && request.path.startsWith(kGiftFiles))
        return giftFile(request.path.mid(kGiftFiles.size()));
    if (!request.path.startsWith(kLivePrefix))
        return std::nullopt;
    Reply reply = route(request, request.path.mid(kLivePrefix.size()));
    // Joins, leaves, kicks and the end of a live change who may be in its media room: applied at once.
    if (reply) {
        // Runs after route() so that MediaRights sees the new state. It depends on a reply being
        // present, not on its success, so refusals and plain reads trigger it too. A closed live
        // is still found because closing leaves the room in m_rooms.
        if (const Room *room = findRoom(request.params()))
            MediaRights::of(m_dev).changed(room->code);
    }
    return reply;
}

// Unset for an unknown code, so the asker can tell "not a live room" from "no access". While on
// air the streamer is admitted without joining and others only as members; once the live ends
// nobody is admitted. Publishing is for the streamer alone.
std::optional<MediaRights::Access> LiveEndpoints::mediaAccess(const QString &liveRoomCode,
                                                              const QString &uid) const
{
    const auto it = m_rooms.constFind(liveRoomCode);
    if (it == m_rooms.constEnd())
        return std::nullopt;
    MediaRights::Access access;
    access.ended = !it->onAir;
    access.admitted = it->onAir && !uid.isEmpty() && (uid == it->streamer || it->members.contains(uid));
    access.publish = access.admitted && uid == it->streamer;
    return access;
}

LiveEndpoints::Reply LiveEndpoints::route(const DevService::Request &request, const QString &endpoint)
{
    const Json params = request.params();
    // token and join/room come before the common caller check because they do their own: token
    // compares the caller with the userId parameter, and join has its failure switch to answer
    // first.
    if (endpoint == QLatin1String("token"))
        return token(request, params);
    if (endpoint == QLatin1String("join/room"))
        return join(request, params);
    static const QStringList kKnown = {
        QStringLiteral("queryLivingList"),    QStringLiteral("queryUnLivingList"),
        QStringLiteral("gift/list"),          QStringLiteral("user/account"),
        QStringLiteral("set/query/function"), QStringLiteral("info"),
        QStringLiteral("leave/room"),         QStringLiteral("close/broadcasting"),
        QStringLiteral("set/kicOut"),         QStringLiteral("set/banSpeech"),
        QStringLiteral("follow/user"),        QStringLiteral("like"),
        QStringLiteral("queryAudienceList")};
    // Unknown names leave before the sign-in check, so they yield no reply instead of "not signed
    // in". A new endpoint needs an entry in kKnown as well as a branch below; with the entry alone
    // it ends in moderate(), which gives no reply.
    if (!kKnown.contains(endpoint))
        return std::nullopt;
    const QString caller = callerOf(request);
    if (caller.isEmpty())
        return refused(kLiveNotSignedIn);
    if (endpoint == QLatin1String("queryLivingList") || endpoint == QLatin1String("queryUnLivingList"))
        return list(caller, params);
    if (endpoint == QLatin1String("gift/list"))
        return gifts(params);
    if (endpoint == QLatin1String("user/account"))
        return ok(Json(kBalance));

    // The endpoints above work without a room; from here on the room must exist, and the branches
    // rely on the pointer being non-null.
    Room *room = findRoom(params);
    if (!room)
        return refused(kLiveNoRoom);
    if (endpoint == QLatin1String("set/query/function"))
        return ok(settingsFor(*room, caller));
    if (endpoint == QLatin1String("info"))
        return ok(recordFor(*room, caller));
    if (endpoint == QLatin1String("leave/room")) {
        // Leaving twice, or without having joined, changes nothing and still succeeds. everJoined
        // keeps the user.
        room->members.removeAll(caller);
        return ok();
    }
    if (endpoint == QLatin1String("follow/user"))
        return follow(*room, caller, params);
    if (endpoint == QLatin1String("like")) {
        // A missing, non-integer, zero or negative count is refused, as is one above
        // kMaxLikesPerSend, so a single request adds a bounded, positive amount.
        const auto count = liveInt(params, "likeCount");
        if (!count || *count < 1 || *count > kMaxLikesPerSend)
            return refused(kLiveBadParams);
        if (!room->onAir)
            return refused(kLiveEnded);
        // The total stops at its bound: it never wraps.
        room->likes = std::min(kMaxLikes, room->likes + *count);
        return ok();
    }
    if (endpoint == QLatin1String("queryAudienceList"))
        return audience(*room, params);
    return moderate(*room, caller, endpoint, params);
}

LiveEndpoints::Reply LiveEndpoints::token(const DevService::Request &request, const Json &params)
{
    const QString room = DevService::paramText(params, "roomName");
    const QString user = DevService::paramText(params, "userId");
    const QString name = DevService::paramText(params, "userName");
    // The failure switch is checked ahead of the parameters and the caller, so while it is on each
    // token request gets the same refusal. Replies of this endpoint use plainReply, not the
    // envelope of ok() and refused().
    if (m_tokenFails)
        return DevService::plainReply(kRefused, nullptr, kLiveUnavailable);
    if (room.isEmpty() || user.isEmpty())
        return DevService::plainReply(kRefused, nullptr, kLiveBadParams);
    // The token lets its holder into the room as `user`: only that user gets one.
    if (AccountEndpoints::of(m_dev).callerOf(request, user) != user)
        return DevService::plainReply(kRefused, nullptr, kLiveNotSignedIn);
    // Only to whom the room is for: a call's parties, those a meeting or live admitted.
    if (const std::optional<QString> refusal = MediaRights::of(m_dev).tokenRefusal(room, user))
        return DevService::plainReply(kRefused, nullptr, *refusal);
    // Recorded only after the checks have passed, so m_tokens lists tokens granted, not tokens
    // asked for.
    liveRemember(m_tokens, room + QLatin1Char('/') + user + QLatin1Char('/') + name);
    Json data = Json::object();
    data["token"] = QString::fromLatin1(mediaToken(grantFor(user, name, room)));
    return DevService::plainReply(kOk, data);
}

LiveEndpoints::Reply LiveEndpoints::join(const DevService::Request &request, const Json &params)
{
    if (m_joinFails)
        return refused(kLiveUnavailable);
    const QString caller = callerOf(request);
    if (caller.isEmpty())
        return refused(kLiveNotSignedIn);
    const QString no = liveText(params, "liveRoomNo");
    // Stricter than findRoom(), which accepts a request without a room number; joining requires
    // one, and it also goes into the m_joins entry.
    if (no.isEmpty())
        return refused(kLiveBadParams);
    Room *room = findRoom(params);
    if (!room)
        return refused(kLiveNoRoom);
    if (!room->onAir)
        return refused(kLiveEnded);
    // Both lists hold a user once, in order of first arrival, so joining again does not inflate
    // the counts. The join time and the m_joins entry below are still renewed on each join.
    if (!room->members.contains(caller))
        room->members.append(caller);
    if (!room->everJoined.contains(caller))
        room->everJoined.append(caller);
    room->joinedAt.insert(caller, roomNow());
    liveRemember(m_joins, no + QLatin1Char('/') + caller);
    return ok();
}

LiveEndpoints::Reply LiveEndpoints::list(const QString &caller, const Json &params) const
{
    const QString keyword = liveText(params, "keyword");
    QList<const Room *> rooms;
    for (const Room &room : m_rooms) {
        if (!room.onAir)
            continue;
        if (!keyword.isEmpty() && !room.title.contains(keyword, Qt::CaseInsensitive) &&
            !room.nickname.contains(keyword, Qt::CaseInsensitive))
            continue;
        rooms.append(&room);
    }
    // Ids are handed out in increasing order by addRoom(), so this lists the oldest room first and
    // keeps pages consistent between requests, whatever order m_rooms iterates in.
    std::sort(rooms.begin(), rooms.end(), [](const Room *a, const Room *b) { return a->id < b->id; });
    QList<Json> records;
    for (const Room *room : rooms)
        records.append(recordFor(*room, caller));
    const std::optional<Json> page = livePage(records, params, kLiveListPage);
    return page ? ok(*page) : refused(kLiveBadParams);
}

LiveEndpoints::Reply LiveEndpoints::moderate(Room &room, const QString &caller, const QString &endpoint,
                                             const Json &params)
{
    // This is where route() lands when no earlier branch took the endpoint, so other names must be
    // turned away before the rights check.
    if (endpoint != QLatin1String("close/broadcasting") && endpoint != QLatin1String("set/kicOut") &&
        endpoint != QLatin1String("set/banSpeech"))
        return std::nullopt;
    if (!isModerator(room, caller))
        return refused(kLiveNoRight);
    if (endpoint == QLatin1String("close/broadcasting")) {
        room.onAir = false;
        room.liveDuration = std::max<std::int64_t>(0, liveInt(params, "liveDuration").value_or(0));
        // The order matters: onAir is cleared first so the summary reports liveStatus 2, and the
        // members are cleared last so liveUserCount still shows how many were present at the end.
        const Json summary = recordFor(room, caller);
        room.members.clear();
        return ok(summary);
    }
    const QString target = liveText(params, "userId");
    if (target.isEmpty())
        return refused(kLiveBadParams);
    // An administrator cannot remove or mute the streamer, nor can the streamers do it to
    // themselves.
    if (target == room.streamer)
        return refused(kLiveNoRight);
    if (endpoint == QLatin1String("set/kicOut")) {
        room.members.removeAll(target);
        return ok();
    }
    const auto type = liveInt(params, "banSpeechType");
    // The range check guards the index into kMinutes below, which has exactly the entries 0 to 4.
    if (!type || *type < 0 || *type > 4)
        return refused(kLiveBadParams);
    if (*type == 0) {
        room.banEnds.remove(target);
        room.banTypes.remove(target);
        return ok();
    }
    static constexpr qint64 kMinutes[] = {0, 10, 60, 120, -1};
    // Type 2 at room time 1000000 stores 1000000 + 60 * 60000 = 4600000; type 4 stores -1, which
    // banned() reads as endless. A new ban replaces the earlier one, so it can shorten it as well
    // as extend it. banEnds and banTypes must be changed together.
    room.banEnds.insert(target, kMinutes[*type] < 0 ? -1 : roomNow() + kMinutes[*type] * kLiveMinute);
    room.banTypes.insert(target, *type);
    return ok();
}

// A toggle: the first call follows, the second unfollows, so a repeated request undoes the first.
// The userId must name this room's streamer, and streamers cannot follow themselves.
LiveEndpoints::Reply LiveEndpoints::follow(const Room &room, const QString &caller, const Json &params)
{
    const QString streamer = liveText(params, "userId");
    if (streamer != room.streamer || caller == streamer)
        return refused(kLiveBadParams);
    QSet<QString> &followers = m_followers[streamer];
    if (followers.contains(caller))
        followers.remove(caller);
    else
        followers.insert(caller);
    return ok();
}

LiveEndpoints::Reply LiveEndpoints::audience(const Room &room, const Json &params) const
{
    QStringList ranked = room.members;
    // Highest gift income first. The stable sort keeps join order among equals: members A, B, C
    // with incomes 0, 5.2 and 0 come out as B, A, C. It sorts a copy, leaving room.members in join
    // order.
    std::stable_sort(ranked.begin(), ranked.end(), [&room](const QString &a, const QString &b) {
        return room.incomes.value(a, 0.0) > room.incomes.value(b, 0.0);
    });
    QList<Json> records;
    for (const QString &uid : ranked)
        records.append(audienceRecord(room, uid));
    const std::optional<Json> page = livePage(records, params, kLiveAudiencePage);
    return page ? ok(*page) : refused(kLiveBadParams);
}

LiveEndpoints::Reply LiveEndpoints::gifts(const Json &params) const
{
    QList<Json> all;
    std::int64_t code = 0;
    for (const CatalogueGift &gift : kCatalogue) {
        ++code;
        Json g = Json::object();
        g["createTime"] = "2026-01-01 00:00:00";
        g["delFlag"] = 0;
        g["giftCode"] = code;
        g["giftGif"] = giftAnimationUrl(code);
        g["giftName"] = gift.name;
        g["giftPrice"] = gift.price;
        g["giftType"] = 1;
        g["giftUrl"] = giftPictureUrl(code);
        g["isEnable"] = 1;
        g["sort"] = code;
        g["updateTime"] = "2026-01-01 00:00:00";
        all.append(std::move(g));
    }
    const std::optional<Json> page = livePage(all, params, kLiveGiftPage);
    return page ? ok(*page) : refused(kLiveBadParams);
}

// Takes names such as "3.svga": the part before the last dot must be a catalogue code, here 1 to
// 6. Without a dot, dot is -1 and the name is rejected even if it is all digits; other extensions
// are rejected at the end.
std::optional<DevService::Reply> LiveEndpoints::giftFile(const QString &name) const
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    bool numeric = false;
    const qlonglong code = name.left(dot).toLongLong(&numeric);
    if (dot <= 0 || !numeric || code < 1 || code > qlonglong(std::size(kCatalogue)))
        return std::nullopt;
    const QString kind = name.mid(dot + 1);
    if (kind == QLatin1String("svga"))
        return DevService::textReply(giftAnimation(), "application/octet-stream");
    if (kind == QLatin1String("png"))
        return DevService::textReply(giftPicture(code), "image/png");
    return std::nullopt;
}

// ---- Control --------------------------------------------------------------------------------------

bool LiveEndpoints::addRoom(const Json &fields, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!fields.is_object())
        return fail(QStringLiteral("the room is not a JSON object"));
    Room room;
    room.code = liveText(fields, "liveRoomCode");
    room.no = liveText(fields, "liveRoomNo");
    room.streamer = liveText(fields, "streamer");
    if (room.code.isEmpty() || room.no.isEmpty() || room.streamer.isEmpty())
        return fail(QStringLiteral("liveRoomCode, liveRoomNo and streamer are required"));
    if (m_rooms.contains(room.code))
        return fail(QStringLiteral("the room code is taken"));
    // Tells two cases apart: an absent or null switch takes the fallback, while a present value
    // that is not an integer gives none and fails the room.
    const auto number = [&](const char *key, std::int64_t fallback) -> std::optional<std::int64_t> {
        if (!fields.contains(key) || fields[key].is_null())
            return fallback;
        return liveInt(fields, key);
    };
    const auto camera = number("securityCamera", 1);
    const auto bullet = number("bulletScreen", 1);
    const auto disable = number("bulletScreenDisable", 0);
    if (!camera || !bullet || !disable)
        return fail(QStringLiteral("a switch is not an integer"));
    if (fields.contains("merId") && !fields["merId"].is_null()) {
        room.merId = liveInt(fields, "merId");
        if (!room.merId)
            return fail(QStringLiteral("merId is not an integer"));
    }
    if (fields.contains("admins") && !fields["admins"].is_null()) {
        if (!fields["admins"].is_array())
            return fail(QStringLiteral("admins is not a list"));
        for (const Json &admin : fields["admins"]) {
            // Wrapping the entry in an object lets paramText() turn it into text, so 20002 and
            // "20002" name the same user. The type check after it rejects other JSON kinds that
            // might also yield a text.
            const QString uid = DevService::paramText(Json{{"id", admin}}, "id").trimmed();
            if (uid.isEmpty() || !(admin.is_string() || admin.is_number_integer()))
                return fail(QStringLiteral("an admin is not a user id"));
            if (uid != room.streamer && !room.admins.contains(uid))
                room.admins.append(uid);
        }
    }
    room.securityCamera = *camera;
    room.bulletScreen = *bullet;
    room.bulletScreenDisable = *disable;
    // Without a given nickname the streamer's current one is copied in; a later change of nickname
    // does not reach the room.
    room.nickname =
        fields.contains("nickname") ? DevService::paramText(fields, "nickname") : nicknameOf(room.streamer);
    room.title = DevService::paramText(fields, "title");
    room.description = DevService::paramText(fields, "description");
    room.cover = DevService::paramText(fields, "cover");
    room.id = m_nextRoom++;
    room.started = roomNow();
    m_rooms.insert(room.code, std::move(room));
    return true;
}

std::optional<Json> LiveEndpoints::roomState(const QString &liveRoomCode) const
{
    const auto it = m_rooms.constFind(liveRoomCode);
    if (it == m_rooms.constEnd())
        return std::nullopt;
    const auto texts = [](const QStringList &list) {
        Json out = Json::array();
        for (const QString &s : list)
            out.push_back(s);
        return out;
    };
    Json bans = Json::object();
    // Expired bans are still in banTypes, so each is checked with banned() and only those in force
    // are shown, with their type from 1 to 4.
    for (auto b = it->banTypes.cbegin(); b != it->banTypes.cend(); ++b) {
        if (banned(*it, b.key()))
            bans[b.key().toStdString()] = b.value();
    }
    QStringList followers(m_followers.value(it->streamer).cbegin(), m_followers.value(it->streamer).cend());
    // A QSet has no fixed order; sorting makes the returned state comparable from one call to the
    // next.
    followers.sort();
    Json s = Json::object();
    s["liveRoomCode"] = it->code;
    s["liveRoomNo"] = it->no;
    s["streamer"] = it->streamer;
    s["onAir"] = it->onAir;
    s["members"] = texts(it->members);
    s["everJoined"] = texts(it->everJoined);
    s["admins"] = texts(it->admins);
    s["likes"] = it->likes;
    s["liveDuration"] = it->liveDuration;
    s["bans"] = std::move(bans);
    s["follows"] = texts(followers);
    return s;
}

// Sets the total rather than adding to it, and does nothing for an unknown room. The user need not
// be a member; the income shows in audienceRecord() and ranks audience() once they are.
void LiveEndpoints::setGiftIncome(const QString &liveRoomCode, const QString &userId, double income)
{
    auto it = m_rooms.find(liveRoomCode);
    if (it != m_rooms.end())
        it->incomes.insert(userId, income);
}

LiveEndpoints::Reply LiveEndpoints::control(const DevService::Request &request)
{
    // Control reads and adds any user's rooms: never for another machine.
    if (!request.peer.isLoopback())
        return DevService::jsonReply(Json{{"status", 403}, {"data", nullptr}, {"msg", "loopback only"}}, 403);
    if (request.method == "POST" && request.path == kLiveControl) {
        QString error;
        if (!addRoom(request.params(), &error))
            return DevService::plainReply(kRefused, nullptr, error);
        // Dereferencing is valid because addRoom() has just stored the room under this same
        // trimmed code.
        return DevService::plainReply(kOk, *roomState(liveText(request.params(), "liveRoomCode")));
    }
    // The extra 1 is the slash, so a path ending right after it has no code and falls through to
    // the 404 below.
    if (request.method == "GET" && request.path.size() > kLiveControl.size() + 1) {
        const auto state = roomState(request.path.mid(kLiveControl.size() + 1));
        if (!state)
            return DevService::plainReply(kRefused, nullptr, kLiveNoRoom);
        return DevService::plainReply(kOk, *state);
    }
    return DevService::jsonReply(Json{{"status", 404}, {"data", nullptr}, {"msg", "no such operation"}}, 404);
}

// Calling it again is harmless: addRoom() finds the code taken and leaves the existing room, with
// its members and likes, untouched.
void LiveEndpoints::seedDemo()
{
    // No picture yet: that is the media room's stream under kDemoRoomCode.
    addRoom(Json{{"liveRoomCode", kDemoRoomCode},
                 {"liveRoomNo", "20002"},
                 {"streamer", "20002"},
                 {"title", "陈思远的直播间"},
                 {"description", "欢迎来到直播间，文明聊天"},
                 {"cover", ""},
                 {"securityCamera", 1},
                 {"bulletScreen", 1},
                 {"admins", Json::array()}});
}
