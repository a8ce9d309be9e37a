#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

namespace live {

// A gift to show in a live room, also the content of a gift message.
struct GiftMsgEntity {
    std::optional<QString> giftName;
    std::optional<QString> giftUrl; // the picture
    std::optional<QString> giftGif; // the animation's URL
    QString giftNum = QStringLiteral("null");

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static GiftMsgEntity fromJson(const Json &json);
    static std::optional<GiftMsgEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace live
