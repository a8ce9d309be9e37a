#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// One user a group event acted upon (joined, removed, made admin, muted, handed the ownership).
class OperateMemberEntity {
public:
    std::optional<QString> user_uid;
    std::optional<QString> nickname;
    std::optional<QString> isAdmin; // a text on the wire ("1" admin)

    static OperateMemberEntity fromJson(const Json &json); // throws ChatJsonError
    // The three keys in their wire order.
    Json toJson() const;
};
