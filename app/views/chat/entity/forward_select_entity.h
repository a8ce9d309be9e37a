#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// A forward target chosen in the forward picker; kept in memory and only ever written.
class ForwardSelectEntity {
public:
    std::optional<QString> toId; // user id or group id
    std::optional<QString> name;
    std::optional<std::int64_t> chatType; // 0 friend, 2 group

    // Keys toId, msgType, chatType, name; the message type slot is never filled and is written as null.
    Json toJson() const;
};
