#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// The body of a personal card (type 7): the user whose card is sent.
class CardMsgEntity {
public:
    std::optional<QString> userId;
    std::optional<QString> nickName;

    static CardMsgEntity fromJson(const Json &json); // throws ChatJsonError
    Json toJson() const;
};
