#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace voice_live {

// A gift shown in a meeting room (also an entrance effect, which carries only giftGif).
struct GiftMsgEntity {
    std::optional<QString> giftName;
    std::optional<QString> giftUrl; // still image of the flights
    std::optional<QString> giftGif; // SVGA effect
    std::optional<QString> giftNum; // a number sent is kept as its decimal text
    std::optional<QString> fromUserId;
    std::optional<QString> toUserId; // joined by ","
    std::optional<QString> fromUserName;
    std::optional<QString> toUserName; // joined by ",", in the order of toUserId

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static GiftMsgEntity fromJson(const Json &json);
    static std::optional<GiftMsgEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace voice_live
