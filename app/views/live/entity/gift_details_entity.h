#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace live {

// One gift of the catalogue.
struct GiftDetailsEntity {
    std::optional<QString> createTime;
    std::optional<std::int64_t> delFlag;
    std::optional<std::int64_t> giftCode; // the gift's id
    std::optional<QString> giftGif;       // the animation's URL
    std::optional<QString> giftName;
    std::optional<double> giftPrice; // in coins; a whole price may arrive as an integer
    std::optional<std::int64_t> giftType;
    std::optional<QString> giftUrl; // the picture's URL
    std::optional<std::int64_t> isEnable;
    std::optional<std::int64_t> sort;
    std::optional<QString> updateTime;

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static GiftDetailsEntity fromJson(const Json &json);
    static std::optional<GiftDetailsEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace live
