#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/utils/json_util.h"

// The body of the group events that name members (joined, removed, admin change, mute change, owner
// transfer, banned or unbanned). Only the fields the client reads so far.
class OperateGroupMemberEntity {
public:
    struct Member {
        std::optional<QString> user_uid;
    };

    std::optional<QString> groupId;
    std::optional<QString> groupName;
    // Mute change: 8 whole group muted, 81 lifted, 4 members muted, 41 members unmuted.
    // Banned or unbanned: 0 banned, any other value unbanned.
    std::optional<std::int64_t> cGroup;
    std::vector<Member> members; // a missing list reads empty

    static OperateGroupMemberEntity fromJson(const Json &json); // throws ChatJsonError
    Json toJson() const;
};
