/*
 * Turns a group's JSON into a record and back. The read is strict for keys that go through
 * chat_json, where a wrong kind of value throws, and lenient for the good-number mark, which falls
 * back to false. Writing emits one normal form, so the output can differ from the input in the
 * kind of a value or the name of a key.
 */
#include "app/views/contact/entity/group_info_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

namespace {

// The good-number mark arrives as a flag, a number or a text, depending on the endpoint.
bool readGoodNumber(const Json &obj)
{
    // Has its own reader because several kinds of value are accepted here, and an unexpected one
    // must not make the whole group unreadable.
    const auto it = obj.find("beautifulAccount");
    if (it == obj.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    // Only exactly one counts: 1 and 1.0 give true, 2 and 1.5 give false.
    if (it->is_number())
        return it->is_number_integer() ? it->get<std::int64_t>() == 1 : it->get<double>() == 1.0;
    if (it->is_string()) {
        const QString text = QString::fromStdString(it->get_ref<const std::string &>());
        // The word is compared without regard to case, so "TRUE" is true as well; "0", "yes" and
        // an empty text are false.
        return text == QLatin1String("1") || text.toLower() == QLatin1String("true");
    }
    return false;
}

} // namespace

// A new field needs a line here and one in toJson, or it is lost on a round trip. For the admin
// mark, "isAdmin" wins whenever the key is present, even with a null value; "is_admin" is looked
// at only when it is absent, and with neither the mark is "0".
GroupInfoEntity GroupInfoEntity::read(const Json &json)
{
    const Json &obj = chat_json::requireObject(json, "group");
    GroupInfoEntity g;
    g.allPersonProhibitMsg = chat_json::text(obj, "allPersonProhibitMsg");
    g.beautifulAccount = readGoodNumber(obj);
    g.create_time = chat_json::text(obj, "create_time");
    g.create_user_name = chat_json::text(obj, "create_user_name");
    g.g_id = chat_json::text(obj, "g_id");
    // Counts go through textForm, not text, so a missing count still yields a value and the field
    // is set after a read.
    g.g_member_count = chat_json::textForm(obj, "g_member_count");
    g.g_name = chat_json::text(obj, "g_name");
    g.g_owner_name = chat_json::text(obj, "g_owner_name");
    g.g_owner_user_uid = chat_json::text(obj, "g_owner_user_uid");
    g.g_status = chat_json::text(obj, "g_status");
    g.groupNumber = chat_json::text(obj, "groupNumber");
    g.groupingVerification = chat_json::text(obj, "groupingVerification");
    g.imIsInGroup = chat_json::text(obj, "imIsInGroup");
    g.max_member_count = chat_json::textForm(obj, "max_member_count");
    g.privacyGroups = chat_json::text(obj, "privacyGroups");
    g.voiceMode = chat_json::text(obj, "voiceMode");
    // Three states: true, false and unset. Testing the optional itself only tells whether a value
    // is held, not whether it is true.
    g.worldChat = chat_json::flag(obj, "worldChat");
    g.g_notice_updatetime = chat_json::text(obj, "g_notice_updatetime");
    g.g_notice_updateuid = chat_json::text(obj, "g_notice_updateuid");
    g.g_notice_updatename = chat_json::text(obj, "g_notice_updatename");
    g.desc = chat_json::text(obj, "desc");
    // Older endpoints name the admin mark "is_admin".
    if (obj.contains("isAdmin"))
        g.isAdmin = chat_json::textForm(obj, "isAdmin");
    else if (obj.contains("is_admin"))
        g.isAdmin = chat_json::textForm(obj, "is_admin");
    else
        g.isAdmin = QStringLiteral("0");
    g.g_notice = chat_json::text(obj, "g_notice");
    g.nickname_ingroup = chat_json::text(obj, "nickname_ingroup");
    g.avatarUpdateTime = chat_json::text(obj, "avatarUpdateTime");
    return g;
}

// Only ChatJsonError is turned into an empty result; another exception would pass through. `error`
// is left untouched on success.
std::optional<GroupInfoEntity> GroupInfoEntity::fromJson(const Json &json, QString *error)
{
    try {
        return read(json);
    } catch (const ChatJsonError &e) {
        if (error)
            *error = e.reason();
        return std::nullopt;
    }
}

Json GroupInfoEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["allPersonProhibitMsg"] = orNull(allPersonProhibitMsg);
    // Written as a boolean whatever form it came in: a group read with "1" is written with true.
    j["beautifulAccount"] = beautifulAccount;
    j["create_time"] = orNull(create_time);
    j["create_user_name"] = orNull(create_user_name);
    j["g_id"] = orNull(g_id);
    j["g_member_count"] = orNull(g_member_count);
    j["g_name"] = orNull(g_name);
    j["g_owner_name"] = orNull(g_owner_name);
    j["g_owner_user_uid"] = orNull(g_owner_user_uid);
    j["g_status"] = orNull(g_status);
    j["groupNumber"] = orNull(groupNumber);
    j["groupingVerification"] = orNull(groupingVerification);
    j["imIsInGroup"] = orNull(imIsInGroup);
    j["max_member_count"] = orNull(max_member_count);
    j["privacyGroups"] = orNull(privacyGroups);
    j["voiceMode"] = orNull(voiceMode);
    j["worldChat"] = orNull(worldChat);
    j["g_notice_updatetime"] = orNull(g_notice_updatetime);
    j["g_notice_updateuid"] = orNull(g_notice_updateuid);
    j["g_notice_updatename"] = orNull(g_notice_updatename);
    j["desc"] = orNull(desc);
    // Goes out under "isAdmin" even when it was read from the older "is_admin".
    j["isAdmin"] = orNull(isAdmin);
    j["g_notice"] = orNull(g_notice);
    j["nickname_ingroup"] = orNull(nickname_ingroup);
    j["avatarUpdateTime"] = orNull(avatarUpdateTime);
    return j;
}
