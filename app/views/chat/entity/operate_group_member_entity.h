#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/utils/json_util.h"
#include "app/views/chat/entity/operate_member_entity.h"

// The body of the service-made group events that name an actor and the members acted upon (joined or
// invited, removed, admin change, mute change, owner transfer, dissolved, banned or unbanned).
class OperateGroupMemberEntity {
public:
    std::optional<QString> userId;   // the actor
    std::optional<QString> nickname; // the actor's nickname
    // Admin change: 1 the members became admins, else they lost the role. Mute change: 1 the actor is
    // an admin, else the owner.
    std::optional<std::int64_t> isAdmin;
    std::optional<std::int64_t> isOwner; // carried, not interpreted
    std::optional<QString> groupId;
    // The kind of change within the type. Joined: 13 by QR code, 14 directly, 15 after a search, else
    // invited or created. Mute change: 8 whole group muted, 81 lifted, 4 members muted, else unmuted.
    // Banned or unbanned: 0 banned, any other value unbanned.
    std::optional<std::int64_t> cGroup;
    std::optional<QString> groupName;
    // In order; none when the key is missing (or null), which also means "nobody".
    std::optional<std::vector<OperateMemberEntity>> members;

    // The members, or an empty list when there are none.
    const std::vector<OperateMemberEntity> &memberList() const;

    static OperateGroupMemberEntity fromJson(const Json &json); // throws ChatJsonError
    // The keys in their wire order; "members" only when there is a list.
    Json toJson() const;
};
