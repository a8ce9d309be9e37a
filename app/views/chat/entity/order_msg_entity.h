#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// A goods record: the body of a goods-order message (type 14), and an entry the shop page hands back.
struct OrderMsgEntity {
    std::optional<std::int64_t> productId;
    std::optional<QString> image;
    std::optional<QString> name;
    std::optional<QString> price; // shown after "￥"
    std::optional<QString> orderNo;

    bool operator==(const OrderMsgEntity &) const = default;

    // productId must be an integer, the others texts; null or missing is absent. Throws ChatJsonError.
    static OrderMsgEntity fromJson(const Json &json);
    // All five keys in order, absent ones as null.
    Json toJson() const;
};
