#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/utils/json_util.h"

// One goods entry the user links to a post. The editors use the product id, name and image; price and
// order number travel along.
struct SelectGoodsEntity {
    std::optional<std::int64_t> productId;
    std::optional<QString> image;
    std::optional<QString> name;
    std::optional<QString> price;
    std::optional<QString> orderNo;

    bool operator==(const SelectGoodsEntity &) const = default;

    // Tolerant: a missing or mistyped key stays none.
    static SelectGoodsEntity fromJson(const Json &json);
    // Every key, null where none.
    Json toJson() const;
};
