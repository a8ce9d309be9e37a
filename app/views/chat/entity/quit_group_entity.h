#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// The body of a member-quit event: who left the group.
class QuitGroupEntity {
public:
    std::optional<QString> userId;
    std::optional<QString> nickname;

    static QuitGroupEntity fromJson(const Json &json); // throws ChatJsonError
    Json toJson() const;
};
