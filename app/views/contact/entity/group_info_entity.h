#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// One group as the signed-in user sees it. Every field may be null: an empty record stands for a group
// that a lookup did not find. The two counts and isAdmin are never null once read.
struct GroupInfoEntity {
    using Text = std::optional<QString>;

    Text allPersonProhibitMsg; // "1": only the owner and admins may write
    bool beautifulAccount = false;
    Text create_time;
    Text create_user_name;
    Text g_id;
    Text g_member_count; // the text form of the count; "null" when the service leaves it out
    Text g_name;
    Text g_owner_name;
    Text g_owner_user_uid;
    Text g_status; // "1" usable, "0" banned or refused to the user
    Text groupNumber;
    Text groupingVerification; // "1": invitations by ordinary members need approval
    Text imIsInGroup;          // "1": the signed-in user is a member
    Text max_member_count;     // as g_member_count
    Text privacyGroups;        // "1": members may not befriend each other from the group
    Text voiceMode;
    std::optional<bool> worldChat;
    Text g_notice_updatetime;
    Text g_notice_updateuid;
    Text g_notice_updatename;
    Text desc;
    Text isAdmin; // "1": the signed-in user is an admin here
    Text g_notice;
    Text nickname_ingroup;
    Text avatarUpdateTime;

    QString nicknameInGroup() const { return nickname_ingroup.value_or(QString()); }
    QString gid() const { return g_id.value_or(QString()); }
    bool hasId() const { return g_id.has_value() && !g_id->isEmpty(); }

    // Throws ChatJsonError when the value is not an object or a key holds another kind of value.
    static GroupInfoEntity read(const Json &json);
    // The same, answering none (and the reason in `error`) instead of throwing.
    static std::optional<GroupInfoEntity> fromJson(const Json &json, QString *error = nullptr);
    // The keys in the order of the wire, null values included.
    Json toJson() const;

    bool operator==(const GroupInfoEntity &) const = default;
};

Q_DECLARE_METATYPE(GroupInfoEntity)
