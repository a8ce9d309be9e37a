/*
 * Serves the routes that list, link and unlink the groups of a circle, as the part of
 * CircleEndpoints that handle reaches through groupRoute. The checks narrow step by step: path,
 * signed-in caller, known circle, and then the leader role for changes. Group ids are all that is
 * stored here, in m_linkedGroups; names, member counts and membership are read from GroupEndpoints
 * for each reply, so they follow the group's current state.
 */
#include "devservice/circle_endpoints.h"
#include "devservice/group_endpoints.h"
#include "devservice/notes_params.h"

namespace circle_group_endpoints {

const QLatin1String kGroupListPath("io-note/api/circle/groupList");
const QLatin1String kBindGroupPath("io-note/api/circle/bindGroup");
const QLatin1String kDeleteGroupPath("io-note/api/circle/deleteGroup");

DevService::Reply linkRefused(const QString &message)
{
    return notes_params::notesRefused(CircleEndpoints::kRefusedStatus, message);
}

// The ids of a "groupIds" parameter: an array of texts, or one text joined by ",".
QStringList groupIdsOf(const Json &params)
{
    QStringList ids;
    const auto it = params.find("groupIds");
    if (it == params.end())
        return ids;
    if (it->is_array()) {
        // An element that is not a string is taken as its JSON text, so the number 42 becomes the
        // id "42".
        for (const Json &id : *it)
            ids << (id.is_string() ? QString::fromStdString(id.get<std::string>())
                                   : QString::fromStdString(id.dump()));
    } else {
        ids = notes_params::notesParam(params, "groupIds").split(QLatin1Char(','));
    }
    // Ids are trimmed, and blanks and repeats dropped, in order of first appearance: " 7,8,,7"
    // gives 7 and 8.
    QStringList out;
    for (const QString &id : std::as_const(ids)) {
        if (!id.trimmed().isEmpty() && !out.contains(id.trimmed()))
            out << id.trimmed();
    }
    return out;
}

} // namespace circle_group_endpoints

using namespace circle_group_endpoints;

// Returns the stored ids unfiltered, dissolved groups included; a circle without links gives an
// empty list and gains no entry.
QStringList CircleEndpoints::linkedGroups(std::int64_t circleId) const
{
    return m_linkedGroups.value(circleId);
}

Json CircleEndpoints::linkedGroupRecord(const QString &gid, const QString &uid) const
{
    GroupEndpoints &groups = GroupEndpoints::of(m_dev);
    // An unknown group reads as an empty object, so the record can be built without a stored group
    // behind it.
    const Json fields = groups.group(gid).value_or(Json::object());
    return Json{{"groupId", gid},
                {"desc", json_util::text(fields, "desc")},
                {"gmemberCount", json_util::integer(fields, "g_member_count")},
                {"gname", json_util::text(fields, "g_name")},
                {"isGroupMember", groups.isMember(gid, uid) ? 1 : 0},
                {"groupingVerification", json_util::text(fields, "groupingVerification")}};
}

std::optional<DevService::Reply> CircleEndpoints::groupRoute(const DevService::Request &request)
{
    const QString &path = request.path;
    // The path is tested before the caller, so that requests for other routes pass through instead
    // of being refused for lacking a sign-in.
    if (path != kGroupListPath && path != kBindGroupPath && path != kDeleteGroupPath)
        return std::nullopt;
    const QString uid = caller(request);
    if (uid.isEmpty())
        return linkRefused(QStringLiteral("请先登录"));
    const Json params = request.params();
    const std::optional<std::int64_t> id = notes_params::notesInteger(params, "circleId");
    if (!id || !find(*id))
        return linkRefused(QStringLiteral("该圈子不存在"));
    GroupEndpoints &groups = GroupEndpoints::of(m_dev);
    // A reference, so the edits below change the stored list directly. Indexing creates an empty
    // list on first use, which is why the circle is checked beforehand.
    QStringList &linked = m_linkedGroups[*id];
    if (path == kGroupListPath) {
        Json list = Json::array();
        for (const QString &gid : std::as_const(linked)) {
            // A dissolved group is skipped in the reply but its link is kept.
            if (groups.hasGroup(gid) && !groups.isDissolved(gid))
                list.push_back(linkedGroupRecord(gid, uid));
        }
        return notes_params::notesOk(list);
    }
    // Listing has already returned above, so this limits linking and unlinking to role 1, the
    // leader; sub-leaders are refused.
    if (placeOf(*id, uid) != 1)
        return linkRefused(QStringLiteral("只有圈主可以关联群聊"));
    if (path == kDeleteGroupPath) {
        const QString gid = notes_params::notesParam(params, "groupId");
        // removeAll returns how many entries went, so zero means the group was not linked.
        if (!linked.removeAll(gid))
            return linkRefused(QStringLiteral("该群聊未关联此圈子"));
        return notes_params::notesOk(nullptr);
    }
    const QStringList ids = groupIdsOf(params);
    if (ids.isEmpty())
        return linkRefused(QStringLiteral("请选择群聊"));
    // Only groups the leader belongs to can be linked: the circle must not advertise someone else's group.
    for (const QString &gid : ids) {
        if (!groups.hasGroup(gid) || groups.isDissolved(gid))
            return linkRefused(QStringLiteral("群聊不存在"));
        if (!groups.isMember(gid, uid))
            return linkRefused(QStringLiteral("只能关联自己所在的群聊"));
    }
    // Linking starts once all the ids have passed the loop above, so a refusal on the third id
    // leaves the first two unlinked as well.
    for (const QString &gid : ids) {
        if (!linked.contains(gid))
            linked << gid;
    }
    return notes_params::notesOk(nullptr);
}
