#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One member of a group as the member list gives it. The two action tiles of a group's member preview are
// records of this kind too, with an asset path as avatar.
struct GroupMemberInfoEntity {
    using Text = std::optional<QString>;

    Text user_uid;
    Text g_id;
    Text nickname; // the member's name in the group
    Text userAvatarFileName;
    int isAdmin = 0;  // 1 admin (the owner may be marked too)
    Text prohibitMsg; // "1": muted
    std::int64_t msgTimeEnd = 0;
    // Index letter of the nickname ("#" for none); derived, never written.
    QString indexLetter;

    QString uid() const { return user_uid.value_or(QString()); }

    // Throws ChatJsonError when the value is not an object or a key holds another kind of value. An
    // "isAdmin" that is missing or not a decimal text reads 0 (an integer is taken as it is), so that one
    // odd member does not make a whole member list unreadable.
    static GroupMemberInfoEntity read(const Json &json);
    // The same, answering none (and the reason in `error`) instead of throwing.
    static std::optional<GroupMemberInfoEntity> fromJson(const Json &json, QString *error = nullptr);
    Json toJson() const;

    bool operator==(const GroupMemberInfoEntity &) const = default;
};
