#include "devservice/group_endpoints.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>

#include "app/im/im_client_platform.h"
#include "devservice/account_endpoints.h"
#include "devservice/group_admin_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/message_endpoints.h"

namespace {

const QLatin1String kGroupPrefix("io-im/api/group/");
const QLatin1String kPostGroupCardPath("io-im/api/zkim/group/category/queryGroupInfo");
const QLatin1String kAvatarPrefix("group_avatar/");
const QString kNotMember = QStringLiteral("您已不在该群中");
const QString kDissolved = QStringLiteral("该群已解散");
const QString kGroupBadRequest = QStringLiteral("参数错误");
const QString kGroupNotSignedIn = QStringLiteral("请先登录");
const QString kGroupGone = QStringLiteral("群聊不存在或已解散");
const QString kGroupNoRight = QStringLiteral("您没有权限进行此操作");
const QString kGroupFull = QStringLiteral("群成员已满");

QString groupText(const Json &params, const char *key)
{
    return json_util::idText(params, key);
}

// A new group's fields in the order the client writes them; the per-member keys hold what an outsider
// sees and are overwritten for each member.
Json defaultGroupFields(const QString &gid)
{
    Json g = Json::object();
    g["allPersonProhibitMsg"] = "2";
    g["beautifulAccount"] = false;
    g["create_time"] = "";
    g["create_user_name"] = "";
    g["g_id"] = gid;
    // A placeholder: group() replaces the count with the size of the member list each time the
    // fields are read.
    g["g_member_count"] = 0;
    g["g_name"] = "";
    g["g_owner_name"] = "";
    g["g_owner_user_uid"] = "";
    g["g_status"] = "1";
    g["groupNumber"] = "";
    g["groupingVerification"] = "2";
    g["imIsInGroup"] = "0";
    g["max_member_count"] = 500;
    g["privacyGroups"] = "2";
    g["voiceMode"] = "0";
    g["worldChat"] = false;
    g["g_notice_updatetime"] = "";
    g["g_notice_updateuid"] = "";
    g["g_notice_updatename"] = "";
    g["desc"] = "";
    g["isAdmin"] = "0";
    g["g_notice"] = "";
    g["nickname_ingroup"] = "";
    g["avatarUpdateTime"] = "";
    return g;
}

// Copies at the top level only: a nested object or array in fields replaces the one in target
// whole, and a null value is stored as null rather than removing the key. Anything but an object,
// such as the null Json of an omitted argument, leaves target as it was.
void mergeInto(Json &target, const Json &fields)
{
    if (!fields.is_object())
        return;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        target[it.key()] = it.value();
}

} // namespace

// Gives one instance per DevService: the object is looked up among the direct children and created
// on first use. The bare new does not leak, because the constructor hands the object to the
// DevService as its QObject parent.
GroupEndpoints &GroupEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<GroupEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new GroupEndpoints(dev);
}

// Passing &dev as the parent is what lets of() find this object again, and it ends its life
// together with the DevService. Times are read through m_clock, in milliseconds since the epoch.
GroupEndpoints::GroupEndpoints(DevService &dev)
    : QObject(&dev), m_dev(dev), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

// ---- Store ---------------------------------------------------------------------------------------

GroupEndpoints::Group &GroupEndpoints::ensureGroup(const QString &gid)
{
    // The id goes into m_order only when the group is really new, so repeated calls for one id
    // leave a single entry there. The returned reference points into the hash and must not be kept
    // across the insertion of another group.
    auto it = m_groups.find(gid);
    if (it != m_groups.end())
        return *it;
    m_order.append(gid);
    Group group;
    group.fields = defaultGroupFields(gid);
    return *m_groups.insert(gid, group);
}

// Starts the fields afresh from the defaults, so keys set earlier and not named in the new fields
// are lost. Members, avatar, refusals and join requests of an existing group stay, and a dissolved
// group is live again.
void GroupEndpoints::addGroup(const QString &gid, const Json &fields)
{
    Group &group = ensureGroup(gid);
    group.fields = defaultGroupFields(gid);
    mergeInto(group.fields, fields);
    group.fields["g_id"] = gid;
    group.dissolved = false;
}

// Changes only the named fields, unlike addGroup(), and does not create an unknown group.
void GroupEndpoints::updateGroup(const QString &gid, const Json &fields)
{
    auto it = m_groups.find(gid);
    if (it == m_groups.end())
        return;
    mergeInto(it->fields, fields);
    // The merged fields may carry a g_id of their own; it is put back so that the record agrees
    // with its key in m_groups.
    it->fields["g_id"] = gid;
}

// A linear search comparing ids as text. The index is good only until the member list next
// changes; -1 means no such member.
int GroupEndpoints::memberIndex(const Group &group, const QString &uid) const
{
    for (int i = 0; i < group.members.size(); ++i) {
        if (groupText(group.members[i], "user_uid") == uid)
            return i;
    }
    return -1;
}

// Adds a member or replaces the record of one already there. A replacement is whole, so an earlier
// mute or admin flag is gone unless extra repeats it, but the member keeps their place in the
// list.
void GroupEndpoints::addMember(const QString &gid, const QString &uid, const QString &nickname, bool admin,
                               const Json &extra)
{
    Group &group = ensureGroup(gid);
    Json member = Json::object();
    member["user_uid"] = uid;
    member["g_id"] = gid;
    member["nickname"] = nickname;
    member["userAvatarFileName"] = "";
    member["isAdmin"] = admin ? "1" : "0";
    member["prohibitMsg"] = "2";
    member["msgTimeEnd"] = 0;
    // Merged after the defaults, so extra wins over them; the lookup below still goes by the uid
    // argument.
    mergeInto(member, extra);
    const int at = memberIndex(group, uid);
    if (at >= 0)
        group.members[at] = member;
    else
        group.members.append(member);
    // Adding somebody brings a dissolved group back to life, since a group with members must not
    // read as dissolved.
    group.dissolved = false;
}

// Merges into the existing record and keeps keys that are not named. False means that the group or
// the member is unknown and nothing was changed.
bool GroupEndpoints::updateMember(const QString &gid, const QString &uid, const Json &fields)
{
    auto it = m_groups.find(gid);
    if (it == m_groups.end())
        return false;
    const int at = memberIndex(*it, uid);
    if (at < 0)
        return false;
    mergeInto(it->members[at], fields);
    return true;
}

bool GroupEndpoints::removeMember(const QString &gid, const QString &uid)
{
    auto it = m_groups.find(gid);
    if (it == m_groups.end())
        return false;
    const int at = memberIndex(*it, uid);
    if (at < 0)
        return false;
    it->members.removeAt(at);
    return true;
}

// Replaces the whole member list with the records exactly as given: no defaults are filled in and
// duplicates are not removed, unlike with addMember().
void GroupEndpoints::setMemberRecords(const QString &gid, const QList<Json> &records)
{
    ensureGroup(gid).members = records;
}

// Forgets the group entirely, in the hash and in m_order, so later requests see an unknown id.
// dissolveGroup() differs in keeping the record, which lets queryGroupInfo tell the two cases
// apart.
void GroupEndpoints::removeGroup(const QString &gid)
{
    m_groups.remove(gid);
    m_order.removeAll(gid);
}

// Empties the member list and marks the group, but keeps its fields and its place in m_order. An
// event meant for the members has to be sent before this call, because afterwards there is nobody
// left to send it to.
void GroupEndpoints::dissolveGroup(const QString &gid)
{
    auto it = m_groups.find(gid);
    if (it == m_groups.end())
        return;
    it->members.clear();
    it->dissolved = true;
}

// Sets the message with which queryGroupInfo turns this one member away, or lifts it when message
// is empty of a value. An unknown group is created on the way, even when there is only something
// to lift.
void GroupEndpoints::setRefused(const QString &gid, const QString &uid, std::optional<QString> message)
{
    Group &group = ensureGroup(gid);
    if (message)
        group.refused.insert(uid, *message);
    else
        group.refused.remove(uid);
}

bool GroupEndpoints::isDissolved(const QString &gid) const
{
    const auto it = m_groups.constFind(gid);
    return it != m_groups.constEnd() && it->dissolved;
}

// Returns a copy of the fields with the live member count, so a stored g_member_count can never be
// seen through here. A dissolved group still answers, with a count of 0.
std::optional<Json> GroupEndpoints::group(const QString &gid) const
{
    const auto it = m_groups.constFind(gid);
    if (it == m_groups.constEnd())
        return std::nullopt;
    Json fields = it->fields;
    fields["g_member_count"] = it->members.size();
    return fields;
}

Json GroupEndpoints::memberOf(const Group &group, const QString &uid) const
{
    const int at = memberIndex(group, uid);
    return at >= 0 ? group.members[at] : Json();
}

bool GroupEndpoints::isMember(const QString &gid, const QString &uid) const
{
    const auto it = m_groups.constFind(gid);
    // The empty uid is refused explicitly: it stands for an unidentified caller and must not match
    // a member record whose id is blank.
    return it != m_groups.constEnd() && !uid.isEmpty() && memberIndex(*it, uid) >= 0;
}

// The group as one person sees it. A member gets their own isAdmin, nickname and imIsInGroup; an
// outsider gets the stored fields, which hold the outsider's values by default. An unknown group
// gives a null Json.
Json GroupEndpoints::groupAs(const QString &gid, const QString &uid) const
{
    const auto it = m_groups.constFind(gid);
    if (it == m_groups.constEnd())
        return Json();
    Json fields = *group(gid);
    const Json member = memberOf(*it, uid);
    if (member.is_null())
        return fields;
    const bool owner = !uid.isEmpty() && groupText(fields, "g_owner_user_uid") == uid;
    fields["imIsInGroup"] = "1";
    // The owner counts as an admin here whatever their member record says, in line with members().
    fields["isAdmin"] = (owner || groupText(member, "isAdmin") == QLatin1String("1")) ? "1" : "0";
    fields["nickname_ingroup"] = member.value("nickname", Json(""));
    return fields;
}

// Works on a copy, so marking the owner as admin changes the answer and not the store. If the
// owner's record says isAdmin "0", the list returned still says "1".
QList<Json> GroupEndpoints::members(const QString &gid) const
{
    const auto it = m_groups.constFind(gid);
    if (it == m_groups.constEnd())
        return {};
    QList<Json> list = it->members;
    const QString owner = groupText(it->fields, "g_owner_user_uid");
    if (!owner.isEmpty()) {
        for (Json &member : list) {
            if (groupText(member, "user_uid") == owner)
                member["isAdmin"] = "1";
        }
    }
    return list;
}

std::optional<GroupEndpoints::Avatar> GroupEndpoints::avatar(const QString &gid) const
{
    const auto it = m_groups.constFind(gid);
    return it == m_groups.constEnd() ? std::nullopt : it->avatar;
}

// ---- Keeping the groups between runs -------------------------------------------------------------

Json GroupEndpoints::storeJson() const
{
    Json groups = Json::object();
    for (auto it = m_groups.constBegin(); it != m_groups.constEnd(); ++it) {
        const Group &g = it.value();
        Json refused = Json::object();
        for (auto r = g.refused.constBegin(); r != g.refused.constEnd(); ++r)
            refused[r.key().toStdString()] = r.value().toStdString();
        Json avatar;
        if (g.avatar) {
            // The image is raw bytes, which JSON text cannot hold, hence base64. Without an avatar
            // the value stays null, and loadStore() reads that as none.
            avatar = Json{{"content", g.avatar->content.toBase64().toStdString()},
                          {"contentType", g.avatar->contentType.toStdString()},
                          {"stamp", g.avatar->stamp.toStdString()}};
        }
        groups[it.key().toStdString()] =
            Json{{"fields", g.fields},       {"members", Json(g.members)}, {"refused", refused},
                 {"dissolved", g.dissolved}, {"avatar", avatar},           {"requests", Json(g.requests)}};
    }
    Json order = Json::array();
    for (const QString &gid : m_order)
        order.push_back(gid.toStdString());
    return Json{{"nextId", m_nextId},
                {"nextNumber", m_nextNumber},
                {"nextRequest", m_nextRequest},
                {"order", order},
                {"groups", groups}};
}

// Reads the groups and their order into local variables and moves them in at the very end, so a
// store that is refused leaves the present groups as they are. The layout must match what
// storeJson() writes.
bool GroupEndpoints::loadStore(const Json &store)
{
    const auto number = [&](const char *key, qint64 &into) {
        const auto it = store.find(key);
        if (it == store.end() || !it->is_number_integer())
            return false;
        // A counter only moves up: with m_nextId at 120 and 100 in the file it stays at 120, and
        // with 150 in the file it becomes 150. Ids already given out in this run are therefore not
        // given out again.
        into = std::max(into, it->get<qint64>());
        return true;
    };
    const auto groups = store.find("groups");
    const auto order = store.find("order");
    // The two lookups above may run on something that is not an object, where they find nothing;
    // their results are used only once the shape has been checked here.
    if (!store.is_object() || groups == store.end() || !groups->is_object() || order == store.end() ||
        !order->is_array())
        return false;
    QHash<QString, Group> loaded;
    for (auto it = groups->begin(); it != groups->end(); ++it) {
        const Json &g = it.value();
        // One malformed group refuses the whole store rather than being dropped, so a load cannot
        // quietly lose a group.
        if (!g.is_object() || !g.value("fields", Json()).is_object() ||
            !g.value("members", Json()).is_array() || !g.value("requests", Json()).is_array())
            return false;
        Group group;
        group.fields = g["fields"];
        for (const Json &m : g["members"])
            group.members.append(m);
        for (const Json &r : g["requests"])
            group.requests.append(r);
        if (const Json refused = g.value("refused", Json::object()); refused.is_object()) {
            for (auto r = refused.begin(); r != refused.end(); ++r) {
                if (r.value().is_string())
                    group.refused.insert(QString::fromStdString(r.key()),
                                         QString::fromStdString(r.value().get<std::string>()));
            }
        }
        group.dissolved = g.value("dissolved", false);
        if (const Json avatar = g.value("avatar", Json()); avatar.is_object()) {
            group.avatar = Avatar{
                QByteArray::fromBase64(QByteArray::fromStdString(avatar.value("content", std::string()))),
                QByteArray::fromStdString(avatar.value("contentType", std::string())),
                QString::fromStdString(avatar.value("stamp", std::string()))};
        }
        loaded.insert(QString::fromStdString(it.key()), group);
    }
    QStringList loadedOrder;
    for (const Json &gid : *order) {
        // An id in the order without a group would later be looked up with m_groups[gid], which
        // creates an empty group, so such a store is refused.
        if (!gid.is_string() || !loaded.contains(QString::fromStdString(gid.get<std::string>())))
            return false;
        loadedOrder << QString::fromStdString(gid.get<std::string>());
    }
    if (!number("nextId", m_nextId) || !number("nextNumber", m_nextNumber) ||
        !number("nextRequest", m_nextRequest))
        return false;
    m_groups = std::move(loaded);
    m_order = std::move(loadedOrder);
    return true;
}

// Hands the data file two callbacks, one that takes in a store and one that produces it, so the
// file handling knows nothing of the layout of groups. Both capture this and are valid only as
// long as this object lives.
bool GroupEndpoints::useDataFile(const QString &file, QString *error)
{
    return m_dataFile.use(
        file, QStringLiteral("groups"), [this](const Json &store) { return loadStore(store); },
        [this] { return storeJson(); }, error);
}

bool GroupEndpoints::flush()
{
    // Who is in which group is the users' own business, like their conversations.
    return !m_dataFile.isSet() || m_dataFile.write(storeJson());
}

// Skips ids already in use, since addGroup() accepts ids of the caller's choosing. With m_nextId
// at 7 and a group "7" present, the result is "8" and the counter stands at 9.
QString GroupEndpoints::newGroupId()
{
    QString gid;
    do {
        gid = QString::number(m_nextId++);
    } while (m_groups.contains(gid));
    return gid;
}

// Group numbers come from a counter of their own and are not compared with the numbers groups
// already carry; only the counter keeps them apart.
QString GroupEndpoints::newGroupNumber()
{
    return QString::number(m_nextNumber++);
}

// ---- Who is calling ------------------------------------------------------------------------------

GroupEndpoints::GroupRole GroupEndpoints::roleOf(const QString &gid, const QString &uid) const
{
    const auto it = m_groups.constFind(gid);
    if (uid.isEmpty() || it == m_groups.constEnd() || it->dissolved)
        return GroupRole::none;
    const int at = memberIndex(*it, uid);
    if (at < 0)
        return GroupRole::none;
    // Ownership is tested before the admin flag, as the owner's record usually carries that flag
    // too and would otherwise read as admin. The owner must still be in the member list to get
    // this far.
    if (groupText(it->fields, "g_owner_user_uid") == uid)
        return GroupRole::owner;
    return groupText(it->members[at], "isAdmin") == QLatin1String("1") ? GroupRole::admin : GroupRole::member;
}

QString GroupEndpoints::callerOf(const DevService::Request &request, const QString &operatorUid) const
{
    return AccountEndpoints::of(m_dev).callerOf(request, operatorUid);
}

// Gives the caller with their role, or no value when the request must be turned away, in which
// case refusal, if not null, receives the finished reply. The checks run from the general to the
// particular: signed in, group exists, role high enough. The message thus names the first thing
// that is missing.
std::optional<GroupEndpoints::Caller>
GroupEndpoints::callerWithRole(const DevService::Request &request, const QString &operatorUid,
                               const QString &gid, GroupRole least, std::optional<DevService::Reply> *refusal)
{
    auto refuse = [&](const QString &message) -> std::optional<Caller> {
        if (refusal)
            *refusal = m_dev.envelopeReply(kStatusNoRight, std::nullopt, message);
        return std::nullopt;
    };
    const QString uid = callerOf(request, operatorUid);
    if (uid.isEmpty())
        return refuse(kGroupNotSignedIn);
    if (!m_groups.contains(gid) || isDissolved(gid))
        return refuse(kGroupGone);
    const GroupRole role = roleOf(gid, uid);
    // A role below least has two readings: none means not a member, anything higher means a member
    // without the right.
    if (role < least)
        return refuse(role == GroupRole::none ? kNotMember : kGroupNoRight);
    return Caller{uid, role};
}

// ---- Join requests -------------------------------------------------------------------------------

QList<Json> GroupEndpoints::pendingRequests(const QString &gid) const
{
    const auto it = m_groups.constFind(gid);
    return it == m_groups.constEnd() ? QList<Json>() : it->requests;
}

// Files a request and returns its id. The counter is shared by the groups, so an id is not
// repeated in another group.
qint64 GroupEndpoints::addPendingRequest(const QString &gid, Json request)
{
    Group &group = ensureGroup(gid);
    const qint64 id = m_nextRequest++;
    if (!request.is_object())
        request = Json::object();
    // Set after the caller's fields are in place, so an id or groupId that came with the request
    // cannot override these.
    request["id"] = id;
    request["groupId"] = gid;
    group.requests.append(std::move(request));
    return id;
}

// Removes the first request with this id within the given group; false means that the group or the
// request is not there.
bool GroupEndpoints::removePendingRequest(const QString &gid, qint64 id)
{
    auto it = m_groups.find(gid);
    if (it == m_groups.end())
        return false;
    for (int i = 0; i < it->requests.size(); ++i) {
        if (it->requests[i].value("id", Json(-1)) == Json(id)) {
            it->requests.removeAt(i);
            return true;
        }
    }
    return false;
}

// Sends a notice to the owner and the admins on each of their open connections. It is neither
// stored nor repeated, so an approver who is offline finds the request only in the pending list.
void GroupEndpoints::notifyApprovers(const QString &gid)
{
    Json count = Json::object();
    count["groupId"] = gid;
    count["notifyCount"] = 1;
    const QString content = json_util::dump(count);
    for (const Json &member : members(gid)) {
        const QString uid = groupText(member, "user_uid");
        // roleOf() also returns none for a dissolved group, so nobody is notified there.
        if (roleOf(gid, uid) < GroupRole::admin)
            continue;
        for (int connection : connectionsOf(uid)) {
            const QString fp = QUuid::createUuid().toString(QUuid::WithoutBraces);
            m_dev.im().sendData(connection, m_dev.im().sessionOf(connection), QStringLiteral("0"), fp,
                                kJoinRequestFrame, true, content);
        }
    }
}

// ---- IM fan-out ----------------------------------------------------------------------------------

QList<int> GroupEndpoints::connectionsOf(const QString &uid)
{
    QList<int> out;
    if (uid.isEmpty())
        return out;
    ImService &im = m_dev.im();
    // A connection may be logged in under the bare uid or under the session id the desktop
    // platform derives from it. Both belong to the same person, so both are compared.
    const QString session = ImClientPlatform::desktop.sessionIdFor(uid);
    for (int connection : im.openConnections()) {
        const QString loggedIn = im.sessionOf(connection);
        if (loggedIn == uid || loggedIn == session)
            out.append(connection);
    }
    return out;
}

// Sends a bare frame without leaving a trace in the history. The result counts deliveries, not
// people: a member with two open connections adds 2, an offline one adds 0.
int GroupEndpoints::sendToMembers(const QString &gid, std::int64_t typeu, const QString &content)
{
    int sent = 0;
    for (const Json &member : members(gid)) {
        for (int connection : connectionsOf(groupText(member, "user_uid"))) {
            const QString fp = QUuid::createUuid().toString(QUuid::WithoutBraces);
            if (m_dev.im().sendData(connection, m_dev.im().sessionOf(connection), QStringLiteral("0"), fp,
                                    typeu, true, content))
                ++sent;
        }
    }
    return sent;
}

// The recipients are read from the member list at the time of the call. Whoever should hear the
// event must be in the list by then: newcomers are added before the call and removed members taken
// out after it.
int GroupEndpoints::sendGroupEvent(const QString &gid, const QString &actorUid, std::int64_t type,
                                   const Json &payload)
{
    const auto it = m_groups.constFind(gid);
    const Json actor = it == m_groups.constEnd() ? Json() : memberOf(*it, actorUid);
    // The name is empty when the actor is not in the list, as with a member who has just left; the
    // payload then has to carry the nickname.
    const QString actorName = actor.is_object() ? json_util::text(actor, "nickname") : QString();
    // One record of the group's history, as a member's message is: whoever opens the chat later (or was
    // offline now) reads the event there. Each delivery below has a frame fingerprint of its own and
    // carries the record's in parentFp.
    MessageEndpoints::Message record;
    record.fp = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.chatType = int(kGroupChat);
    record.senderId = actorUid;
    record.targetId = gid;
    record.senderDisplayName = actorName;
    record.msgType = int(type);
    record.text = json_util::dump(payload);
    // Taken from the same clock as the creation and avatar times, so the records stay comparable
    // when the clock is replaced.
    record.date = m_clock();
    record.parentFp = record.fp;
    MessageEndpoints &history = MessageEndpoints::of(m_dev);
    // The members' conversation rows show it too (a member who is offline finds the group in the list),
    // except for a removal or a dissolution: the rows those end are not brought back.
    if (history.storeMessages({record}) == 1 && type != kRemoveEvent &&
        type != GroupAdminEndpoints::kDissolveEvent)
        history.updateConversations(record);
    int sent = 0;
    for (const Json &member : members(gid)) {
        for (int connection : connectionsOf(groupText(member, "user_uid"))) {
            const QString fp = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // The chat body in the client's key order.
            Json body = Json::object();
            body["f"] = actorUid;
            body["t"] = gid;
            // The payload goes in as text, not as an object: it is JSON inside a JSON string, and
            // a reader has to parse it a second time.
            body["m"] = record.text.toStdString();
            body["m2"] = "";
            body["m3"] = "2";
            body["cy"] = kGroupChat;
            body["ty"] = type;
            body["nickName"] = actorName.toStdString();
            body["parentFp"] = record.fp.toStdString();
            body["airbubblesType"] = -1;
            if (m_dev.im().sendData(connection, m_dev.im().sessionOf(connection), QStringLiteral("0"), fp,
                                    kChatFrame, true, json_util::dump(body)))
                ++sent;
        }
    }
    return sent;
}

// ---- Endpoints -----------------------------------------------------------------------------------

std::optional<DevService::Reply> GroupEndpoints::createGroup(const DevService::Request &request)
{
    const Json params = request.params();
    const QString owner = groupText(params, "owner_uid");
    const QString ownerNickname = json_util::text(params, "owner_nickname");
    const std::optional<Json> listed = json_util::parse(json_util::text(params, "members"));
    if (owner.isEmpty() || !listed || !listed->is_array())
        return m_dev.envelopeReply(10001, std::nullopt, kGroupBadRequest);

    struct Pick {
        QString uid;
        QString nickname;
    };
    // The owner is put first and stays there; the code below relies on index 0 being the owner.
    QList<Pick> picks{{owner, ownerNickname}};
    for (const Json &entry : *listed) {
        const QString uid = groupText(entry, "user_uid");
        if (uid.isEmpty())
            return m_dev.envelopeReply(10001, std::nullopt, kGroupBadRequest);
        const QString nickname = json_util::text(entry, "nickname");
        // The owner may also be in the list, which supplies at most a nickname. With owner 1 and
        // the list 2, 1, 2 the picks are 1 and 2: the owner is not added again and the second 2 is
        // dropped.
        if (uid == owner) {
            if (!nickname.isEmpty())
                picks.first().nickname = nickname;
            continue;
        }
        const bool seen =
            std::any_of(picks.cbegin(), picks.cend(), [&](const Pick &p) { return p.uid == uid; });
        if (!seen)
            picks.append({uid, nickname});
    }

    const QString gid = newGroupId();
    QStringList names;
    for (const Pick &p : picks)
        names.append(p.nickname);
    Json fields = Json::object();
    fields["create_time"] = QString::number(m_clock());
    fields["create_user_name"] = picks.first().nickname;
    // A new group is named after its members, the owner first, in the order of the picks.
    fields["g_name"] = names.join(QStringLiteral("、"));
    fields["g_owner_name"] = picks.first().nickname;
    fields["g_owner_user_uid"] = owner;
    fields["groupNumber"] = newGroupNumber();
    addGroup(gid, fields);
    // Only index 0, the owner, gets the admin flag. The members must be in before the join event
    // is sent, or it would reach nobody.
    for (int i = 0; i < picks.size(); ++i)
        addMember(gid, picks[i].uid, picks[i].nickname, i == 0);

    // Everyone learns of the new group from one join event made by the owner.
    Json payload = Json::object();
    payload["userId"] = owner;
    payload["nickname"] = picks.first().nickname;
    payload["isAdmin"] = 0;
    payload["isOwner"] = 1;
    payload["groupId"] = gid;
    payload["cGroup"] = kCreatedKind;
    payload["groupName"] = json_util::text(*group(gid), "g_name");
    // A group of the owner alone sends the event without a members key rather than with an empty
    // list.
    if (picks.size() > 1) {
        Json others = Json::array();
        for (int i = 1; i < picks.size(); ++i)
            others.push_back(
                Json{{"user_uid", picks[i].uid}, {"nickname", picks[i].nickname}, {"isAdmin", "0"}});
        payload["members"] = others;
    }
    sendGroupEvent(gid, owner, kJoinEvent, payload);
    return m_dev.envelopeReply(10000, groupAs(gid, owner));
}

DevService::Reply GroupEndpoints::postGroupCard(const DevService::Request &request) const
{
    const QString gid = json_util::text(request.params(), "groupId");
    if (gid.isEmpty() || !m_groups.contains(gid) || isDissolved(gid))
        return DevService::plainReply(kStatusNoRight, nullptr, kGroupGone);
    const QString caller = callerOf(request, QString());
    Json card = groupAs(gid, caller);
    // Set outright for both cases, so the card does not depend on what the stored field holds for
    // an outsider.
    card["imIsInGroup"] = isMember(gid, caller) ? "1" : "0";
    // This reply carries the count as text, whereas group() gives a number.
    card["g_member_count"] = QString::number(m_groups[gid].members.size());
    return DevService::plainReply(10000, card, QString());
}

std::optional<DevService::Reply> GroupEndpoints::groupByNumber(const DevService::Request &request)
{
    const Json params = request.params();
    const QString number = json_util::text(params, "group_number").trimmed();
    const QString caller = callerOf(request, groupText(params, "my_user_id"));
    // Groups start with an empty groupNumber, so an empty search text would match the first group
    // without a number; it is kept out of the loop.
    if (!number.isEmpty()) {
        for (const QString &gid : m_order) {
            const Group &group = m_groups[gid];
            if (!group.dissolved && groupText(group.fields, "groupNumber") == number)
                return m_dev.envelopeReply(10000, groupAs(gid, caller));
        }
    }
    // Finding nothing is not an error here: the status is still 10000 and the data is the string
    // "null", not a JSON null.
    return m_dev.envelopeReply(10000, Json("null"));
}

// Serves two cases told apart by src_from: a person joining by themself, and a member bringing in
// others. Each case settles whether people join at once or wait for approval; from there on both
// share the code for the queue and for the join event.
std::optional<DevService::Reply> GroupEndpoints::inviteToGroup(const DevService::Request &request)
{
    const Json params = request.params();
    const QString gid = groupText(params, "invite_to_gid");
    const QString srcFrom = json_util::text(params, "src_from");
    const QString caller = callerOf(request, groupText(params, "invite_uid"));
    if (caller.isEmpty())
        return m_dev.envelopeReply(kStatusNoRight, std::nullopt, kGroupNotSignedIn);
    if (!m_groups.contains(gid) || isDissolved(gid))
        return m_dev.envelopeReply(kStatusNoRight, std::nullopt, kGroupGone);
    // [[gid, uid, nickname], ...] as text.
    struct Invitee {
        QString uid;
        QString nickname;
    };
    QList<Invitee> invitees;
    const std::optional<Json> listed = json_util::parse(json_util::text(params, "members"));
    if (!listed || !listed->is_array())
        return m_dev.envelopeReply(10001, std::nullopt, kGroupBadRequest);
    for (const Json &triple : *listed) {
        if (!triple.is_array() || triple.size() < 3 || !triple[1].is_string())
            return m_dev.envelopeReply(10001, std::nullopt, kGroupBadRequest);
        const QString uid = QString::fromStdString(triple[1].get<std::string>());
        const QString nickname =
            triple[2].is_string() ? QString::fromStdString(triple[2].get<std::string>()) : QString();
        if (uid.isEmpty())
            return m_dev.envelopeReply(10001, std::nullopt, kGroupBadRequest);
        // People already in the group are dropped silently, so inviting one of them again succeeds
        // without an event and does not reset their record through addMember().
        if (isMember(gid, uid))
            continue; // already in
        if (std::none_of(invitees.cbegin(), invitees.cend(), [&](const Invitee &i) { return i.uid == uid; }))
            invitees.append({uid, nickname});
    }

    Group &group = m_groups[gid];
    const bool approval = groupText(group.fields, "groupingVerification") == QLatin1String("1");
    const GroupRole role = roleOf(gid, caller);
    const bool selfJoin = srcFrom == QLatin1String("4") || srcFrom == QLatin1String("3");
    std::int64_t kind = 0;
    bool joinNow = false;
    if (selfJoin) {
        // A join from a group card: the caller asks for themself alone.
        if (role != GroupRole::none)
            return ok10000();
        if (invitees.size() != 1 || invitees.first().uid != caller)
            return m_dev.envelopeReply(kStatusNoRight, std::nullopt, kGroupNoRight);
        joinNow = !approval;
        kind = srcFrom == QLatin1String("4") ? kJoinedBySearch : kJoinedDirectly;
    } else {
        if (role == GroupRole::none)
            return m_dev.envelopeReply(kStatusNoRight, std::nullopt, kNotMember);
        // Approval holds back only ordinary members; an invitation by an admin or the owner takes
        // effect at once even with the switch on.
        joinNow = !approval || role >= GroupRole::admin;
    }
    if (invitees.isEmpty())
        return ok10000();
    // A limit that is missing or not an integer counts as 500.
    const qint64 limit = group.fields.value("max_member_count", Json(500)).is_number_integer()
                             ? group.fields.value("max_member_count", Json(500)).get<qint64>()
                             : 500;
    // The whole batch is weighed at once, so nobody joins if not everybody fits. With a limit of
    // 500 and 499 members one invitee is accepted, 499 + 1 = 500, and two are refused. Queued
    // requests are not measured here.
    if (joinNow && group.members.size() + invitees.size() > limit)
        return m_dev.envelopeReply(kStatusNoRight, std::nullopt, kGroupFull);

    if (!joinNow) {
        const Json inviter = memberOf(group, caller);
        for (const Invitee &invitee : invitees) {
            Json entry = Json::object();
            // userUid is the person asking and beUserUid the one who would join; in a self-join
            // they are the same.
            entry["userUid"] = caller;
            entry["beUserUid"] = invitee.uid;
            entry["beNickname"] = invitee.nickname;
            // A self-joiner has no member record yet, so the nickname comes from the request
            // instead.
            entry["nickname"] = inviter.is_object() ? inviter.value("nickname", Json(""))
                                                    : Json(json_util::text(params, "invite_nickname"));
            entry["avatar"] = "";
            entry["beTimestamp"] = QString::number(m_clock());
            entry["beDesc"] = json_util::text(params, "desc");
            // Keeps the way the request came about: src_from as a number, 3 or 4, for a self-join
            // and 0 for an invitation.
            entry["status"] = selfJoin ? srcFrom.toLongLong() : 0;
            addPendingRequest(gid, entry);
        }
        notifyApprovers(gid);
        return ok10000();
    }

    for (const Invitee &invitee : invitees)
        addMember(gid, invitee.uid, invitee.nickname);
    // Looked up after the members were added, so that a self-joiner is found too. The role used
    // below is the one held before the join, hence 0 for both flags in that case.
    const Json actor = memberOf(m_groups[gid], caller);
    Json payload = Json::object();
    payload["userId"] = caller;
    payload["nickname"] = actor.is_object() ? actor.value("nickname", Json("")) : Json("");
    payload["isAdmin"] = role == GroupRole::admin ? 1 : 0;
    payload["isOwner"] = role == GroupRole::owner ? 1 : 0;
    payload["groupId"] = gid;
    payload["cGroup"] = kind;
    payload["groupName"] = json_util::text(m_groups[gid].fields, "g_name");
    Json joined = Json::array();
    for (const Invitee &invitee : invitees)
        joined.push_back(Json{{"user_uid", invitee.uid}, {"nickname", invitee.nickname}, {"isAdmin", "0"}});
    payload["members"] = joined;
    sendGroupEvent(gid, caller, kJoinEvent, payload);
    return ok10000();
}

// Covers both leaving and removing others. Membership is enough to get in here, because leaving
// needs no more; the admin role is demanded further down, for removals only.
std::optional<DevService::Reply> GroupEndpoints::deletePersons(const DevService::Request &request)
{
    const Json params = request.params();
    const QString gid = groupText(params, "gid");
    std::optional<DevService::Reply> refusal;
    const auto caller =
        callerWithRole(request, groupText(params, "del_opr_uid"), gid, GroupRole::member, &refusal);
    if (!caller)
        return refusal;
    QStringList removed;
    const std::optional<Json> listed = json_util::parse(json_util::text(params, "members"));
    if (!listed || !listed->is_array() || listed->empty())
        return m_dev.envelopeReply(10001, std::nullopt, kGroupBadRequest);
    for (const Json &triple : *listed) {
        if (!triple.is_array() || triple.size() < 2 || !triple[1].is_string())
            return m_dev.envelopeReply(10001, std::nullopt, kGroupBadRequest);
        const QString uid = QString::fromStdString(triple[1].get<std::string>());
        if (!removed.contains(uid))
            removed.append(uid);
    }
    const Json actor = memberOf(m_groups[gid], caller->uid);
    const Json actorName = actor.is_object() ? actor.value("nickname", Json("")) : Json("");

    // Leaving means a list of exactly the caller. If caller 7 sends 7 and 8 together, it is
    // treated as a removal and refused, since nobody may remove themself that way.
    if (removed.size() == 1 && removed.first() == caller->uid) {
        // Leaving: everyone but the owner may; the others learn it from a type-93 message.
        if (caller->role == GroupRole::owner)
            return m_dev.envelopeReply(kStatusNoRight, std::nullopt, kGroupNoRight);
        // Taken out before the event is sent, so only the remaining members receive it; the
        // nickname was read above while the record still existed.
        removeMember(gid, caller->uid);
        Json payload = Json::object();
        payload["userId"] = caller->uid;
        payload["nickname"] = actorName;
        sendGroupEvent(gid, caller->uid, kQuitEvent, payload);
        return ok10000();
    }

    if (caller->role < GroupRole::admin)
        return m_dev.envelopeReply(kStatusNoRight, std::nullopt, kGroupNoRight);
    Json gone = Json::array();
    // Collects first and removes later, so one target that may not be removed refuses the request
    // with the group unchanged. An admin can remove ordinary members, and only the owner can
    // remove an admin.
    for (const QString &uid : removed) {
        const GroupRole target = roleOf(gid, uid);
        if (target == GroupRole::none)
            continue; // not (or no longer) a member
        if (target == GroupRole::owner || uid == caller->uid ||
            (caller->role == GroupRole::admin && target == GroupRole::admin))
            return m_dev.envelopeReply(kStatusNoRight, std::nullopt, kGroupNoRight);
        const Json member = memberOf(m_groups[gid], uid);
        gone.push_back(
            Json{{"user_uid", uid}, {"nickname", member.value("nickname", Json(""))}, {"isAdmin", "0"}});
    }
    // If none of those named is a member any more, the request succeeds without an event, so
    // repeating a removal does no harm.
    if (gone.empty())
        return ok10000();
    Json payload = Json::object();
    payload["userId"] = caller->uid;
    payload["nickname"] = actorName;
    payload["isAdmin"] = caller->role == GroupRole::admin ? 1 : 0;
    payload["isOwner"] = caller->role == GroupRole::owner ? 1 : 0;
    payload["groupId"] = gid;
    payload["cGroup"] = 0;
    payload["groupName"] = json_util::text(m_groups[gid].fields, "g_name");
    payload["members"] = gone;
    // Every member hears it, the removed included; then they leave.
    sendGroupEvent(gid, caller->uid, kRemoveEvent, payload);
    for (const Json &member : gone)
        removeMember(gid, groupText(member, "user_uid"));
    return ok10000();
}

std::optional<DevService::Reply> GroupEndpoints::ok10000()
{
    return m_dev.envelopeReply(10000, std::nullopt);
}

std::optional<DevService::Reply> GroupEndpoints::uploadAvatar(const DevService::Request &request)
{
    const QString uid = request.field(QStringLiteral("uid")).value_or(QString());
    const QString gid = request.field(QStringLiteral("groupId")).value_or(QString());
    const DevService::FormPart *file = nullptr;
    // Takes a part named "file" that has a file name and content; if several qualify, the last one
    // counts.
    for (const auto &part : request.parts) {
        if (part.name == QLatin1String("file") && part.fileName && !part.content.isEmpty())
            file = &part;
    }
    if (!file || !isMember(gid, uid))
        return m_dev.envelopeReply(10001, std::nullopt, QStringLiteral("上传失败"));
    // isMember() has shown that the group exists, so the operator[] cannot create one here.
    Group &group = m_groups[gid];
    const QString stamp = QString::number(m_clock());
    group.avatar = Avatar{
        file->content,
        file->contentType.isEmpty() ? QByteArray("application/octet-stream") : file->contentType, stamp};
    // The same stamp goes into the avatar, the group's fields and the notice, so the three agree
    // on which picture is meant.
    group.fields["avatarUpdateTime"] = stamp;
    Json notice = Json::object();
    notice["avatarUpdateTime"] = stamp;
    notice["gId"] = gid;
    sendToMembers(gid, kGroupAvatarFrame, json_util::dump(notice));
    return m_dev.envelopeReply(10000, std::nullopt);
}

// Routes a request by its path. No value means that the request does not belong here or that no
// avatar is stored for the group asked about; a refusal is a reply like any other.
std::optional<DevService::Reply> GroupEndpoints::handle(const DevService::Request &request)
{
    const QString &path = request.path;
    if (request.method == "GET" && path.startsWith(kAvatarPrefix)) {
        const auto stored = avatar(path.mid(kAvatarPrefix.size()));
        if (!stored)
            return std::nullopt;
        return DevService::textReply(stored->content, stored->contentType);
    }
    if (path == QLatin1String("io-im/api/cloudMessagesRecord/at")) {
        m_mentions.append(request.params());
        return m_dev.envelopeReply(10000, std::nullopt);
    }
    // This path does not begin with kGroupPrefix, so it has to be matched before the prefix check
    // turns it away.
    if (path == kPostGroupCardPath)
        return postGroupCard(request);
    if (!path.startsWith(kGroupPrefix))
        return std::nullopt;
    const QString endpoint = path.mid(kGroupPrefix.size());
    const Json params = request.params();
    auto ok = [&](const std::optional<Json> &data = std::nullopt) {
        return m_dev.envelopeReply(10000, data);
    };
    // Edits of group information get the first look; without an answer the request goes on to the
    // routes below.
    if (auto edited = handleInfoEdit(request, endpoint))
        return edited;

    if (endpoint == QLatin1String("queryGroupList")) {
        // The bare-uid form: the deciphered newData is the uid itself.
        const QString uid = request.newDataPlain.value_or(QString());
        Json list = Json::array();
        for (const QString &gid : m_order) {
            // A dissolved group drops out by itself, as its member list is empty. An empty uid
            // matches nothing and gives an empty list.
            if (isMember(gid, uid))
                list.push_back(groupAs(gid, uid));
        }
        return ok(list);
    }
    if (endpoint == QLatin1String("queryGroupInfo")) {
        const QString uid = groupText(params, "my_user_id");
        const QString gid = groupText(params, "gid");
        const auto it = m_groups.constFind(gid);
        // Must come before the membership test: dissolving empties the member list, so the caller
        // would otherwise be told that they are no longer in the group.
        if (it != m_groups.constEnd() && it->dissolved)
            return m_dev.envelopeReply(kStatusRefused, std::nullopt, kDissolved);
        if (!isMember(gid, uid))
            return m_dev.envelopeReply(kStatusRefused, std::nullopt, kNotMember);
        // Reached only by members of an existing group, which makes it valid to use here. A
        // message set with setRefused() applies to this route alone and leaves the membership as
        // it is.
        if (const auto refusal = it->refused.constFind(uid); refusal != it->refused.constEnd())
            return m_dev.envelopeReply(kStatusRefused, std::nullopt, *refusal);
        return ok(groupAs(gid, uid));
    }
    if (endpoint == QLatin1String("queryGroupPersonList")) {
        const QString gid = groupText(params, "g_id");
        // Only an unknown id fails here. A dissolved group is still in the store and answers with
        // an empty list.
        if (!m_groups.contains(gid))
            return m_dev.envelopeReply(10001, std::nullopt, QStringLiteral("群不存在"));
        Json list = Json::array();
        for (const Json &member : members(gid))
            list.push_back(member);
        return ok(list);
    }
    if (endpoint == QLatin1String("createGroup"))
        return createGroup(request);
    if (endpoint == QLatin1String("queryGroupInfoByGroupNumber"))
        return groupByNumber(request);
    if (endpoint == QLatin1String("inviteToJoinTheGroup"))
        return inviteToGroup(request);
    if (endpoint == QLatin1String("deleteGroupPerson"))
        return deletePersons(request);
    if (endpoint == QLatin1String("groupAvatarUploader"))
        return uploadAvatar(request);
    // Join requests, switches, dissolution, admins, muting, transfer: devservice/group_admin_endpoints.cpp.
    if (auto answered = GroupAdminEndpoints(*this, m_dev).handle(endpoint, request))
        return answered;
    // Every other group request is recorded by the DevService and succeeds unless a test scripts it.
    return ok();
}
