// The group's own details as the stand-in service keeps them: my nickname in the group, the name, the
// description, the notice and the avatar upload right. Part of GroupEndpoints; every change is made as the
// proven caller (callerWithRole), never as the operator the parameters claim.

#include <QString>

#include "app/utils/json_util.h"
#include "devservice/account_endpoints.h"
#include "devservice/group_endpoints.h"

namespace {

// IM "typeu" of a group's new name, sent to every member session.
constexpr std::int64_t kGroupInfoRenameFrame = 51;
const QString kGroupInfoEmptyName = QStringLiteral("请输入群名称");

QString groupInfoText(const Json &params, const char *key)
{
    return json_util::idText(params, key);
}

} // namespace

// Each refusal is returned through the same optional that callerWithRole fills. An empty optional
// is kept for paths that are none of the five endpoints, so the two outcomes stay distinct.
std::optional<DevService::Reply> GroupEndpoints::handleInfoEdit(const DevService::Request &request,
                                                                const QString &endpoint)
{
    const bool nickname = endpoint == QLatin1String("updateGroupUserNickName");
    const bool name = endpoint == QLatin1String("updateGroupName");
    const bool desc = endpoint == QLatin1String("updateGroupDesc");
    const bool notice = endpoint == QLatin1String("updateGroupNotice");
    const bool avatar = endpoint == QLatin1String("groupAvatarUploader");
    if (!nickname && !name && !desc && !notice && !avatar)
        return std::nullopt;

    std::optional<DevService::Reply> refusal;
    // The avatar upload carries its values as request fields rather than in params(), so it is
    // settled before the parameters are read. The admin check has to pass before uploadAvatar
    // runs.
    if (avatar) {
        const QString operatorUid = request.field(QStringLiteral("uid")).value_or(QString());
        const QString gid = request.field(QStringLiteral("groupId")).value_or(QString());
        if (!callerWithRole(request, operatorUid, gid, GroupRole::admin, &refusal))
            return refusal;
        return uploadAvatar(request);
    }

    const Json params = request.params();
    // The notice endpoint names the group "g_id", the other three "gid"; reading the wrong key
    // would leave the group unknown and the call refused.
    const QString gid = groupInfoText(params, notice ? "g_id" : "gid");
    // Plain membership is enough here, because the change goes to the caller's own record and not
    // to the one "user_uid" names.
    if (nickname) {
        const auto caller =
            callerWithRole(request, groupInfoText(params, "user_uid"), gid, GroupRole::member, &refusal);
        if (!caller)
            return refusal;
        QString text = json_util::text(params, "nickname_ingroup");
        if (text.isEmpty()) {
            // An empty nickname in the group means the account's own nickname.
            const auto account = AccountEndpoints::of(m_dev).account(caller->uid);
            // Without an account the member's present nickname is kept, so an empty request does
            // not blank the record.
            text = account ? account->nickname
                           : json_util::text(memberOf(m_groups[gid], caller->uid), "nickname");
        }
        updateMember(gid, caller->uid, Json{{"nickname", text}});
        return m_dev.envelopeReply(10000, std::nullopt);
    }

    const auto caller =
        callerWithRole(request, groupInfoText(params, notice ? "g_notice_updateuid" : "modify_by_uid"), gid,
                       GroupRole::admin, &refusal);
    if (!caller)
        return refusal;
    // The role check comes first: an unknown group gives nobody a role, so operator[] finds an
    // existing entry here instead of inserting an empty group.
    Json &fields = m_groups[gid].fields;
    if (name) {
        const QString newName = json_util::text(params, "group_name");
        // An empty name is turned away before the field is touched, so the old name stays and no
        // rename frame goes out.
        if (newName.isEmpty())
            return m_dev.envelopeReply(kStatusNoRight, std::nullopt, kGroupInfoEmptyName);
        fields["g_name"] = newName;
        Json frame = Json::object();
        frame["nnewGroupName"] = newName;
        frame["gid"] = gid;
        sendToMembers(gid, kGroupInfoRenameFrame, json_util::dump(frame));
    } else if (desc) {
        QString text = json_util::text(params, "group_desc");
        // "group_desc" wins and "desc" serves when it is missing or empty. With both empty the
        // description becomes an empty string; the key is not erased.
        if (text.isEmpty())
            text = json_util::text(params, "desc");
        fields["desc"] = text;
    } else {
        const QString text = json_util::text(params, "g_notice");
        if (text.isEmpty()) {
            // Clearing the notice drops its editor and time with it; otherwise the group would
            // still show who last edited a notice that is gone.
            for (const char *key :
                 {"g_notice", "g_notice_updateuid", "g_notice_updatename", "g_notice_updatetime"})
                fields.erase(key);
        } else {
            const Json member = memberOf(m_groups[gid], caller->uid);
            // The editor is shown under the nickname held in the group; the name sent in the
            // parameters counts only when that one is empty.
            QString editorName = json_util::text(member, "nickname");
            if (editorName.isEmpty())
                editorName = json_util::text(params, "g_notice_updatename");
            fields["g_notice"] = text;
            fields["g_notice_updateuid"] = caller->uid;
            fields["g_notice_updatename"] = editorName;
            fields["g_notice_updatetime"] = QString::number(m_clock());
        }
    }
    return m_dev.envelopeReply(10000, std::nullopt);
}
