/*
 * Carries out the administration of groups: join requests, verification and privacy switches,
 * admins, muting, transfer and dissolution. handle() picks the method by endpoint name, and each
 * method has callerWithRole() check the caller's role in the group before it judges the remaining
 * parameters. The group state lives in m_groups, not here. Changes that are announced go out
 * through sendGroupEvent() with a payload from payloadOf(), which reads the state at the moment of
 * the call, so its place among the updates matters. Lists of persons are checked in full before
 * the first member is changed.
 */
#include "devservice/group_admin_endpoints.h"

#include <QStringList>

#include <algorithm>

#include "devservice/group_endpoints.h"

namespace {

using AdminRole = GroupEndpoints::GroupRole;

const QString kAdminBadRequest = QStringLiteral("参数错误");
const QString kAdminNoRequest = QStringLiteral("该申请不存在或已处理");
const QString kAdminNoRight = QStringLiteral("您没有权限进行此操作");
const QString kAdminNotMember = QStringLiteral("该用户不在群中");
const QString kAdminTooMany = QStringLiteral("群最多支持设置3名管理员");

QString adminText(const Json &params, const char *key)
{
    return json_util::idText(params, key);
}

struct AdminPerson {
    QString uid;
    QString nickname;
};

// The "persons" array of {"userName", "userId"} objects; none when it is no such array.
std::optional<QList<AdminPerson>> adminPersons(const Json &params)
{
    const auto it = params.find("persons");
    // None and an empty list mean different things to the callers: none is a malformed request for
    // both of them, while mute() accepts an empty list when it mutes the whole group.
    if (it == params.end() || !it->is_array())
        return std::nullopt;
    QList<AdminPerson> out;
    for (const Json &entry : *it) {
        // One malformed entry rejects the whole list, so a request is not carried out for just
        // some of the people it names.
        if (!entry.is_object())
            return std::nullopt;
        const QString uid = json_util::idText(entry, "userId");
        if (uid.isEmpty())
            return std::nullopt;
        // A repeated user is kept once, with the name given first. setAdmins() depends on this: a
        // member named twice would otherwise count as two new admins.
        if (std::none_of(out.cbegin(), out.cend(), [&](const AdminPerson &p) { return p.uid == uid; }))
            out.append({uid, json_util::text(entry, "userName")});
    }
    return out;
}

} // namespace

DevService::Reply GroupAdminEndpoints::refuse(const QString &message) const
{
    return m_dev.envelopeReply(GroupEndpoints::kStatusNoRight, std::nullopt, message);
}

DevService::Reply GroupAdminEndpoints::ok() const
{
    return m_dev.envelopeReply(10000, std::nullopt);
}

Json GroupAdminEndpoints::memberOf(const QString &gid, const QString &uid) const
{
    // Answers a null Json when the user is not in the group. Callers either test is_object() or
    // have checked the role before they call value(), which needs an object.
    for (const Json &member : m_groups.members(gid)) {
        if (adminText(member, "user_uid") == uid)
            return member;
    }
    return Json();
}

// `actor` is the user the event is about to name as acting. `isAdmin` and `cGroup` are passed in
// because their meaning changes with the event, while isOwner is worked out from the role held
// right now.
Json GroupAdminEndpoints::payloadOf(const QString &gid, const QString &actor, std::int64_t isAdmin,
                                    std::int64_t cGroup) const
{
    const Json member = memberOf(gid, actor);
    const Json group = m_groups.group(gid).value_or(Json::object());
    Json payload = Json::object();
    payload["userId"] = actor;
    // An actor outside the group gets an empty nickname; agree() then fills it from the stored
    // request.
    payload["nickname"] = member.is_object() ? member.value("nickname", Json("")) : Json("");
    payload["isAdmin"] = isAdmin;
    payload["isOwner"] = m_groups.roleOf(gid, actor) == AdminRole::owner ? 1 : 0;
    payload["groupId"] = gid;
    payload["cGroup"] = cGroup;
    payload["groupName"] = json_util::text(group, "g_name");
    return payload;
}

std::optional<DevService::Reply> GroupAdminEndpoints::handle(const QString &endpoint,
                                                             const DevService::Request &request)
{
    if (endpoint == QLatin1String("inviteToGroupReqList"))
        return requestList(request);
    if (endpoint == QLatin1String("agreeGroup"))
        return agree(request);
    if (endpoint == QLatin1String("setGroupingVerification"))
        return setVerification(request);
    if (endpoint == QLatin1String("setPrivacyGroups"))
        return setPrivacy(request);
    if (endpoint == QLatin1String("dissolutionGroup"))
        return dissolve(request);
    if (endpoint == QLatin1String("groupSetAdminPerson"))
        return setAdmins(request);
    if (endpoint == QLatin1String("groupSetProhibitMsg"))
        return mute(request);
    if (endpoint == QLatin1String("transferenceGroup"))
        return transfer(request);
    return std::nullopt;
}

std::optional<DevService::Reply> GroupAdminEndpoints::requestList(const DevService::Request &request)
{
    const Json params = request.params();
    const QString gid = adminText(params, "groupId");
    std::optional<DevService::Reply> refusal;
    // When the check fails, callerWithRole() answers nothing and leaves the reply to send in
    // `refusal`. The other methods follow the same pattern.
    if (!m_groups.callerWithRole(request, adminText(params, "uid"), gid, AdminRole::admin, &refusal))
        return refusal;
    Json list = Json::array();
    for (const Json &entry : m_groups.pendingRequests(gid))
        list.push_back(entry);
    // The list travels plain (not enciphered).
    return DevService::plainReply(10000, list, QString());
}

std::optional<DevService::Reply> GroupAdminEndpoints::agree(const DevService::Request &request)
{
    const Json params = request.params();
    const QString gid = adminText(params, "gid");
    std::optional<DevService::Reply> refusal;
    // The approver is the signed-in caller; the parameters name only the inviter and the invitee.
    if (!m_groups.callerWithRole(request, QString::fromUtf8(request.header("uid")), gid, AdminRole::admin,
                                 &refusal))
        return refusal;
    const QString inviter = adminText(params, "inviteUid");
    const QString invitee = adminText(params, "uid");
    std::optional<Json> found;
    for (const Json &entry : m_groups.pendingRequests(gid)) {
        // Both ids have to match, as one invitee may have requests from several inviters. The
        // first match is taken.
        if (adminText(entry, "userUid") == inviter && adminText(entry, "beUserUid") == invitee) {
            found = entry;
            break;
        }
    }
    if (!found)
        return refuse(kAdminNoRequest);
    // The request is used up before the membership test, so one whose invitee has joined in the
    // meantime leaves the list as well. An id that is missing or no integer is passed as -1.
    m_groups.removePendingRequest(gid, found->value("id", Json(-1)).is_number_integer()
                                           ? found->value("id", Json(-1)).get<qint64>()
                                           : -1);
    // The approval still succeeds for someone who is already a member, but nobody is added twice
    // and no second join event goes out.
    if (m_groups.isMember(gid, invitee))
        return ok();
    const Json statusValue = found->value("status", Json(0));
    const std::int64_t status = statusValue.is_number_integer() ? statusValue.get<std::int64_t>() : 0;
    // The stored request's status decides how the join is reported: 4 as a join by search, 3 as a
    // direct one. Any other status, or one that is no integer, gives 0.
    const std::int64_t kind = status == 4   ? GroupEndpoints::kJoinedBySearch
                              : status == 3 ? GroupEndpoints::kJoinedDirectly
                                            : 0;
    const QString nickname = json_util::text(*found, "beNickname");
    m_groups.addMember(gid, invitee, nickname);
    const AdminRole inviterRole = m_groups.roleOf(gid, inviter);
    // The isAdmin flag is 1 for an admin alone. An owner who invited gets 0 here and is told apart
    // by isOwner.
    Json payload = payloadOf(gid, inviter, inviterRole == AdminRole::admin ? 1 : 0, kind);
    // The inviter may not be in the group when the request is approved; the name kept in the
    // request then replaces the empty one.
    if (!memberOf(gid, inviter).is_object())
        payload["nickname"] = found->value("nickname", Json(""));
    Json joined = Json::array();
    joined.push_back(Json{{"user_uid", invitee}, {"nickname", nickname}, {"isAdmin", "0"}});
    payload["members"] = joined;
    m_groups.sendGroupEvent(gid, inviter, GroupEndpoints::kJoinEvent, payload);
    return ok();
}

std::optional<DevService::Reply> GroupAdminEndpoints::setVerification(const DevService::Request &request)
{
    const Json params = request.params();
    const QString gid = adminText(params, "groupId");
    std::optional<DevService::Reply> refusal;
    if (!m_groups.callerWithRole(request, adminText(params, "ownerUid"), gid, AdminRole::admin, &refusal))
        return refusal;
    // The switch travels as the integer 1 or 2, never as text.
    const auto it = params.find("groupingVerification");
    // The type is tested before the value, so the text "1" is refused. What is stored is text all
    // the same: the integer 2 ends up as "2".
    if (it == params.end() || !it->is_number_integer() || (*it != 1 && *it != 2))
        return refuse(kAdminBadRequest);
    m_groups.updateGroup(gid, Json{{"groupingVerification", *it == 1 ? "1" : "2"}});
    return ok();
}

std::optional<DevService::Reply> GroupAdminEndpoints::setPrivacy(const DevService::Request &request)
{
    const Json params = request.params();
    const QString gid = adminText(params, "groupId");
    std::optional<DevService::Reply> refusal;
    // This switch takes the owner, whereas setVerification() lets an admin through.
    if (!m_groups.callerWithRole(request, adminText(params, "ownerUid"), gid, AdminRole::owner, &refusal))
        return refusal;
    const auto it = params.find("privacyGroups");
    // Here the value has to be text, the reverse of setVerification(): "1" passes and the integer
    // 1 is refused. It is stored just as it came.
    if (it == params.end() || !it->is_string() || (*it != "1" && *it != "2"))
        return refuse(kAdminBadRequest);
    m_groups.updateGroup(gid, Json{{"privacyGroups", *it}});
    return ok();
}

std::optional<DevService::Reply> GroupAdminEndpoints::dissolve(const DevService::Request &request)
{
    const Json params = request.params();
    const QString gid = adminText(params, "g_id");
    std::optional<DevService::Reply> refusal;
    const auto caller =
        m_groups.callerWithRole(request, adminText(params, "owner_uid"), gid, AdminRole::owner, &refusal);
    if (!caller)
        return refusal;
    // The payload takes the group's name and the actor's role from m_groups, so the event is built
    // and sent while the group still exists; dissolveGroup() has to come last.
    m_groups.sendGroupEvent(gid, caller->uid, kDissolveEvent, payloadOf(gid, caller->uid, 0, 0));
    m_groups.dissolveGroup(gid);
    return ok();
}

std::optional<DevService::Reply> GroupAdminEndpoints::setAdmins(const DevService::Request &request)
{
    const Json params = request.params();
    const QString gid = adminText(params, "groupId");
    std::optional<DevService::Reply> refusal;
    const auto caller =
        m_groups.callerWithRole(request, adminText(params, "ownerUid"), gid, AdminRole::owner, &refusal);
    if (!caller)
        return refusal;
    const QString isAdmin = json_util::text(params, "isAdmin");
    const std::optional<QList<AdminPerson>> persons = adminPersons(params);
    if ((isAdmin != QLatin1String("1") && isAdmin != QLatin1String("2")) || !persons || persons->isEmpty())
        return refuse(kAdminBadRequest);
    // The request says "1" for promote and "2" for demote, while the member record stores "1" and
    // "0". The event's member entries repeat the request's value, so a demoted member is listed
    // with "2".
    const bool promote = isAdmin == QLatin1String("1");
    // Counts the admins the group has now. The owner is left out, because roleOf() reports a role
    // of its own for them.
    int admins = 0;
    for (const Json &member : m_groups.members(gid))
        admins += m_groups.roleOf(gid, adminText(member, "user_uid")) == AdminRole::admin ? 1 : 0;
    Json named = Json::array();
    // This pass only checks and collects, and the writes wait for the second loop. If the third
    // person is refused, the first two are still unchanged.
    for (const AdminPerson &person : *persons) {
        const AdminRole role = m_groups.roleOf(gid, person.uid);
        if (role == AdminRole::none)
            return refuse(kAdminNotMember);
        if (role == AdminRole::owner)
            return refuse(kAdminNoRight);
        // Naming someone who is an admin already adds nothing: with two admins, a request for one
        // of them and one plain member comes to three, not four.
        if (promote && role == AdminRole::member)
            ++admins;
        const Json member = memberOf(gid, person.uid);
        named.push_back(Json{{"user_uid", person.uid},
                             {"nickname", member.value("nickname", Json(""))},
                             {"isAdmin", isAdmin}});
    }
    // The limit is tested against the total after the whole request, and demotions are exempt from
    // it.
    if (promote && admins > kMaxAdmins)
        return refuse(kAdminTooMany);
    for (const AdminPerson &person : *persons)
        m_groups.updateMember(gid, person.uid, Json{{"isAdmin", promote ? "1" : "0"}});
    // In this event isAdmin tells the action, 1 for promoted and 2 for demoted, and not the
    // actor's own role as in mute().
    Json payload = payloadOf(gid, caller->uid, promote ? 1 : 2, 0);
    payload["members"] = named;
    m_groups.sendGroupEvent(gid, caller->uid, kAdminEvent, payload);
    return ok();
}

std::optional<DevService::Reply> GroupAdminEndpoints::mute(const DevService::Request &request)
{
    const Json params = request.params();
    const QString gid = adminText(params, "groupId");
    std::optional<DevService::Reply> refusal;
    const auto caller =
        m_groups.callerWithRole(request, adminText(params, "ownerUid"), gid, AdminRole::admin, &refusal);
    if (!caller)
        return refusal;
    const QString all = json_util::text(params, "allPersonProhibitMsg");
    const QString each = json_util::text(params, "prohibitMsg");
    const std::optional<QList<AdminPerson>> persons = adminPersons(params);
    // The array is required even when the whole group is muted, though it may be empty then.
    if (!persons)
        return refuse(kAdminBadRequest);
    const std::int64_t actorIsAdmin = caller->role == AdminRole::admin ? 1 : 0;

    // A value of "1" or "2" here takes precedence: prohibitMsg and the named persons are ignored.
    // Only the group's switch changes, so members muted one by one keep their own mark when the
    // group is opened again.
    if (all == QLatin1String("1") || all == QLatin1String("2")) {
        const bool on = all == QLatin1String("1");
        m_groups.updateGroup(gid, Json{{"allPersonProhibitMsg", on ? "1" : "2"}});
        m_groups.sendGroupEvent(gid, caller->uid, kMuteEvent,
                                payloadOf(gid, caller->uid, actorIsAdmin, on ? kMuteAllOn : kMuteAllOff));
        return ok();
    }
    // Muting single members needs allPersonProhibitMsg empty or absent; a value such as "0" is a
    // bad request and does not fall through to prohibitMsg.
    if (!all.isEmpty() || (each != QLatin1String("1") && each != QLatin1String("2")) || persons->isEmpty())
        return refuse(kAdminBadRequest);
    const bool muting = each == QLatin1String("1");
    Json named = Json::array();
    // As in setAdmins(), everyone is checked before anyone is changed.
    for (const AdminPerson &person : *persons) {
        const AdminRole role = m_groups.roleOf(gid, person.uid);
        if (role == AdminRole::none)
            return refuse(kAdminNotMember);
        // The owner and the admins are never muted.
        if (role != AdminRole::member)
            return refuse(kAdminNoRight);
        const Json member = memberOf(gid, person.uid);
        named.push_back(Json{
            {"user_uid", person.uid}, {"nickname", member.value("nickname", Json(""))}, {"isAdmin", "0"}});
    }
    for (const AdminPerson &person : *persons)
        m_groups.updateMember(gid, person.uid, Json{{"prohibitMsg", muting ? "1" : "2"}});
    // The last argument lets the client tell the four uses of this one event apart: all on, all
    // off, some muted, some unmuted.
    Json payload = payloadOf(gid, caller->uid, actorIsAdmin, muting ? kMuteMembers : kUnmuteMembers);
    payload["members"] = named;
    m_groups.sendGroupEvent(gid, caller->uid, kMuteEvent, payload);
    return ok();
}

std::optional<DevService::Reply> GroupAdminEndpoints::transfer(const DevService::Request &request)
{
    const Json params = request.params();
    const QString gid = adminText(params, "g_id");
    std::optional<DevService::Reply> refusal;
    const auto caller =
        m_groups.callerWithRole(request, adminText(params, "old_owner_uid"), gid, AdminRole::owner, &refusal);
    if (!caller)
        return refusal;
    const QString next = adminText(params, "new_owner_uid");
    const AdminRole role = m_groups.roleOf(gid, next);
    if (role == AdminRole::none)
        return refuse(kAdminNotMember);
    // The caller has passed the owner check, so this catches a transfer to oneself.
    if (role == AdminRole::owner)
        return refuse(kAdminBadRequest);
    // Member and payload are read before the updates below, because payloadOf() derives isOwner
    // from the role at the time of the call, and the old owner has to appear as owner.
    const Json member = memberOf(gid, next);
    // The event names the old owner as actor, with the role they held when they acted.
    Json payload = payloadOf(gid, caller->uid, 0, 0);
    Json named = Json::array();
    named.push_back(
        Json{{"user_uid", next}, {"nickname", member.value("nickname", Json(""))}, {"isAdmin", "0"}});
    payload["members"] = named;
    // Owner id and owner name are changed in one update, so the group does not show the new owner
    // under the old name.
    m_groups.updateGroup(
        gid, Json{{"g_owner_user_uid", next}, {"g_owner_name", member.value("nickname", Json(""))}});
    // The old owner stays as a plain member; the new owner's admin mark goes (the owner is marked anyway).
    m_groups.updateMember(gid, caller->uid, Json{{"isAdmin", "0"}});
    m_groups.updateMember(gid, next, Json{{"isAdmin", "0"}});
    m_groups.sendGroupEvent(gid, caller->uid, kTransferEvent, payload);
    return ok();
}
